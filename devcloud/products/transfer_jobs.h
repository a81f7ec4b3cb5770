// The transfer queue: jobs that send product data to one mall each. A job is written "QUEUED",
// runs a moment later and ends "DONE" or "FAILED"; the development cloud has no mall to talk to,
// so the steps advance with the clock whenever the queue is read, and the outcome is decided
// when the job is queued from what the request names (unknown product codes fail).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "devcloud/server/services.h"

namespace devcloud {

inline constexpr std::time_t kJobStartAfter = 1;  // seconds from queued to running
inline constexpr std::time_t kJobDoneAfter = 3;   // seconds from queued to its outcome

struct JobRequest {
  std::string type;         // "REG_GOODS", "PRICE_EDIT", "STOCK_RECALC", ...
  std::string mall;
  std::int64_t itemCount = 0;
  std::string authChannel;  // "OPEN_API", "OPEN_API_READY", "WEB_SESSION"
  std::string actor;
  std::string doneMessage;  // shown once the job is done
  std::string failure;      // non-empty: the job ends "FAILED" with this message
};

// Writes the job as "QUEUED" and returns its number.
std::int64_t queueJob(Services& s, const JobRequest& job);

// Moves every job whose time has come to its next status.
void advanceJobs(Services& s);

}  // namespace devcloud
