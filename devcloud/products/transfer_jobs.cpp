/*
 * Writes each transfer job together with a job_steps row that already holds its start time, done
 * time and final outcome, then replays that schedule against the clock. queueJob fixes the outcome
 * at queue time from whether a failure message was given. advanceJobs runs in one transaction: it
 * first marks jobs inside their running window as RUNNING, then gives every unfinished job whose
 * done time has passed its stored final status and message.
 */
#include "devcloud/products/transfer_jobs.h"

#include "devcloud/server/api.h"

namespace devcloud {

std::int64_t queueJob(Services& s, const JobRequest& job) {
  const std::time_t now = s.now();
  s.db.run("INSERT INTO jobs (job_type, mall_name, item_count, status, auth_channel, message, created_by, created_at) "
           "VALUES (?, ?, ?, 'QUEUED', ?, ?, ?, ?)",
           {job.type, job.mall, job.itemCount, job.authChannel, "전송 대기 중 (채널별 독립 큐)", job.actor, wireTime(now)});
  const std::int64_t id = s.db.lastInsertId();
  const bool failed = !job.failure.empty();
  s.db.run("INSERT INTO job_steps (job_id, start_at, done_at, final_status, final_message) VALUES (?, ?, ?, ?, ?)",
           {id, static_cast<std::int64_t>(now + kJobStartAfter), static_cast<std::int64_t>(now + kJobDoneAfter),
            failed ? "FAILED" : "DONE", failed ? job.failure : job.doneMessage});
  return id;
}

void advanceJobs(Services& s) {
  const auto now = static_cast<std::int64_t>(s.now());
  Db::Transaction tx(s.db);
  s.db.run("UPDATE jobs SET status = 'RUNNING', message = '전송 중 (채널별 독립 스레드)' WHERE status = 'QUEUED' AND job_id IN "
           "(SELECT job_id FROM job_steps WHERE start_at <= ? AND done_at > ?)",
           {now, now});
  // A job read only after its done time skips RUNNING. For example, queued at 100 with done_at 103
  // and read at 104, the first update misses it and this loop settles it directly.
  for (const auto& step : s.db.query("SELECT j.job_id, st.final_status, st.final_message FROM jobs j JOIN job_steps st "
                                     "ON st.job_id = j.job_id WHERE j.status IN ('QUEUED', 'RUNNING') AND st.done_at <= ?",
                                     {now})) {
    s.db.run("UPDATE jobs SET status = ?, message = ? WHERE job_id = ?",
             {step.text("final_status"), step.text("final_message"), step.integer("job_id")});
  }
  tx.commit();
}

}  // namespace devcloud
