// The fake cloud server of the worker tests.
#include "support/fake_cloud.h"

#include <cstdlib>
#include <stdexcept>

#include "json/encode.h"
#include "support/wire_reader.h"
#include "util/strings.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// A held answer gives up waiting after this long, so a broken test fails instead of hanging.
constexpr auto kHoldLimit = 30s;

// The method and target come from the first two spaces of the request line, so a line without two
// spaces is refused. Without Content-Length the body stays empty, and a length that is not a
// number reads as 0.
bool readRequest(WireReader& in, CloudRequest* req) {
  RequestHead head;
  if (!readRequestHead(in, &head)) return false;
  const auto sp1 = head.requestLine.find(' ');
  const auto sp2 = head.requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  req->method = head.requestLine.substr(0, sp1);
  req->target = head.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  req->headerLines = std::move(head.headerLines);
  req->headers = std::move(head.headers);
  if (auto length = req->headers.find("Content-Length")) {
    return in.bytes(std::strtoul(length->c_str(), nullptr, 10), &req->body);
  }
  return true;
}

// The front answer is popped only while another remains, so the last one repeats: scripting {500,
// 200} gives 500 once, then 200 for every later request.
CloudAnswer takeNext(std::deque<CloudAnswer>& script) {
  CloudAnswer a = script.front();
  if (script.size() > 1) script.pop_front();
  return a;
}

}  // namespace

// Keeps the default application/json content type.
CloudAnswer CloudAnswer::json(int status, std::string body) {
  CloudAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// Built on json, then only the content type changes.
CloudAnswer CloudAnswer::text(int status, std::string body) {
  CloudAnswer a = json(status, std::move(body));
  a.contentType = "text/plain; charset=utf-8";
  return a;
}

CloudAnswer CloudAnswer::dropped() {
  CloudAnswer a;
  a.drop = true;
  return a;
}

// after, held and cut return changed copies, so they chain onto a factory, e.g. json(200,
// body).held().
CloudAnswer CloudAnswer::after(std::chrono::milliseconds d) const {
  CloudAnswer a = *this;
  a.delay = d;
  return a;
}

CloudAnswer CloudAnswer::held() const {
  CloudAnswer a = *this;
  a.hold = true;
  return a;
}

CloudAnswer CloudAnswer::cut(long long bytes) const {
  CloudAnswer a = *this;
  a.cutAfter = bytes;
  return a;
}

// Defaults are set before start, so the first request already finds a script.
FakeCloud::FakeCloud() {
  malls_ = {CloudAnswer::json(200, "{\"malls\":[]}")};
  orders_ = {CloudAnswer::json(200, "{\"success\":true}")};
  host_.start([this](platform::Socket& sock) { serve(sock); });
}

FakeCloud::~FakeCloud() {
  {
    std::lock_guard lock(mu_);
    // stopping_ is set and waiters woken before the host stops, so handlers inside
    // waitBeforeAnswer return false and their threads can be joined.
    stopping_ = true;
  }
  changed_.notify_all();
  host_.stop();
}

void FakeCloud::scriptMalls(std::vector<CloudAnswer> answers) {
  std::lock_guard lock(mu_);
  malls_.assign(answers.begin(), answers.end());
}

void FakeCloud::scriptOrders(std::vector<CloudAnswer> answers) {
  std::lock_guard lock(mu_);
  orders_.assign(answers.begin(), answers.end());
}

void FakeCloud::release() {
  {
    std::lock_guard lock(mu_);
    // A count rather than a flag: each held request compares it with the count it saw on arrival,
    // so only releases made after it arrived let it go.
    ++releases_;
  }
  changed_.notify_all();
}

std::vector<CloudRequest> FakeCloud::received(const std::string& path) const {
  std::lock_guard lock(mu_);
  if (path.empty()) return requests_;
  std::vector<CloudRequest> out;
  for (const auto& r : requests_) {
    if (r.target == path) out.push_back(r);
  }
  return out;
}

bool FakeCloud::waitForRequests(const std::string& path, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // The predicate recounts matching requests on every wake-up; the result is false when the limit
  // passes first.
  return changed_.wait_for(lock, limit, [&] {
    std::size_t count = 0;
    for (const auto& r : requests_) count += (path.empty() || r.target == path) ? 1 : 0;
    return count >= n;
  });
}

int FakeCloud::abandoned() const {
  std::lock_guard lock(mu_);
  return abandoned_;
}

bool FakeCloud::waitForAbandoned(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return abandoned_ >= n; });
}

CloudAnswer FakeCloud::nextAnswer(const std::string& path) {
  // Called with mu_ held. The target must match exactly, so a path carrying a query string gets
  // the 404.
  if (path == "/api/v1/malls") return takeNext(malls_);
  if (path == "/api/v1/orders") return takeNext(orders_);
  return CloudAnswer::text(404, "404 page not found\n");
}

bool FakeCloud::waitBeforeAnswer(platform::Socket& sock, const CloudAnswer& answer, int releaseMark) {
  const auto start = std::chrono::steady_clock::now();
  // A hold waits at most kHoldLimit and then answers anyway; a delay waits exactly its own length.
  const auto until = start + (answer.hold ? std::chrono::duration_cast<std::chrono::milliseconds>(kHoldLimit) : answer.delay);
  std::unique_lock lock(mu_);
  for (;;) {
    if (stopping_) return false;
    if (answer.hold && releases_ != releaseMark) return true;
    if (std::chrono::steady_clock::now() >= until) return true;
    // The lock is dropped around peerClosed so other connections and release() are not blocked by
    // this check.
    lock.unlock();
    const bool gone = sock.peerClosed();
    lock.lock();
    if (gone) {
      ++abandoned_;
      changed_.notify_all();
      return false;
    }
    // Wakes on release or stop, or after 5 ms to check the client again.
    changed_.wait_for(lock, 5ms);
  }
}

void FakeCloud::serve(platform::Socket& sock) {
  WireReader in(sock);
  for (;;) {
    CloudRequest req;
    if (!readRequest(in, &req)) break;
    CloudAnswer answer;
    int releaseMark;
    {
      // The answer, the recorded request and the release mark are taken under one lock, so a
      // release cannot fall between them.
      std::lock_guard lock(mu_);
      answer = nextAnswer(req.target);
      requests_.push_back(req);
      releaseMark = releases_;
    }
    changed_.notify_all();
    // A dropped answer closes the connection, yet the request is still recorded and counted by the
    // waiters.
    if (answer.drop) break;
    if ((answer.hold || answer.delay.count() > 0) && !waitBeforeAnswer(sock, answer, releaseMark)) break;
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      std::string(net::statusText(answer.status)) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    // The head declares the whole body, but only cutAfter bytes follow: a 100-byte body with
    // cut(10) declares 100, sends 10, then closes.
    if (answer.cutAfter >= 0) {
      out += answer.body.substr(0, static_cast<std::size_t>(answer.cutAfter));
      sock.writeAll(out);
      break;
    }
    out += answer.body;
    // A failed write ends the connection; otherwise the loop reads the next request on the same
    // connection.
    if (!sock.writeAll(out)) break;
  }
}

std::string mallListJson(const std::vector<CloudAccount>& list) {
  json::Ordered malls = json::Ordered::array();
  int i = 0;
  for (const auto& a : list) {
    // i starts at 1, so the k-th account's secrets are exactly secretsOf(k).
    ++i;
    const auto secrets = secretsOf(i);
    json::Ordered m;
    m["m_name"] = a.name;
    m["scm_name"] = a.platform;
    m["mid"] = secrets[0];
    m["mpwd"] = secrets[1];
    m["mapikey"] = secrets[2];
    m["m_type"] = a.type;
    m["m_gamount"] = 0;
    m["m_state"] = "Y";
    m["m_ratio"] = 0;
    m["m_stock_type"] = 1;
    m["sync_status"] = "OK";
    m["sync_method"] = "OPEN_API";
    m["error_reason"] = "";
    m["action_guide"] = "";
    malls.push_back(std::move(m));
  }
  json::Ordered doc;
  doc["malls"] = std::move(malls);
  return json::encode(doc);
}

std::vector<CloudAccount> accounts(int n, const std::string& platform) {
  std::vector<CloudAccount> out;
  // The type is left empty.
  for (int i = 1; i <= n; ++i) out.push_back({"계정 " + std::to_string(i), platform, ""});
  return out;
}

std::vector<std::string> secretsOf(int i) {
  // Four-digit zero padding: i = 7 gives seller-id-0007, pw-S3cret-0007 and apikey-7f3a-0007.
  return {util::format("seller-id-%04d", i), util::format("pw-S3cret-%04d", i), util::format("apikey-7f3a-%04d", i)};
}

}  // namespace testing_support
