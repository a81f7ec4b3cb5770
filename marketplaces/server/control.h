// What tests steer and read while the stand-in runs: planted faults, the calls it received, and
// the per-second call limits of the marketplaces.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marketplaces {

enum class FaultKind { Status, Delay, Drop, Burst429, Expired, Ip };

[[nodiscard]] std::optional<FaultKind> faultKindOf(std::string_view name);

struct Fault {
  std::string marketplace;  // "*" for all three
  std::string mName;        // "" for every account
  FaultKind kind = FaultKind::Status;
  int status = 503;
  int delayMs = 0;
  int count = 0;  // calls it applies to; 0 until cleared
};

class FaultTable {
 public:
  void add(Fault f);
  void clear();
  // The first fault planted for this account's call, counted as used.
  std::optional<Fault> take(std::string_view marketplace, std::string_view mName);

 private:
  std::mutex mu_;
  std::vector<Fault> faults_;
};

// One call as the test-control route shows it: never a header value, a body or a secret.
struct Received {
  std::string marketplace, method, path, query;
  int status = 0;  // 0 when the connection was dropped
};

class ReceivedLog {
 public:
  void add(Received r);
  void clear();
  [[nodiscard]] std::vector<Received> all();

 private:
  static constexpr std::size_t kKeep = 20000;  // enough for a benchmark run, bounded for a long one
  std::mutex mu_;
  std::deque<Received> calls_;
};

// Calls per key within the last second; a call over the limit is refused and not counted.
class RateLimiter {
 public:
  // True when the call may go on.
  bool admit(const std::string& key, int perSecond, std::int64_t nowMs);
  void clear();

 private:
  std::mutex mu_;
  std::map<std::string, std::deque<std::int64_t>> calls_;
};

}  // namespace marketplaces
