// Where an account's order window stopped when its fetch ran out of time, so that the next fetch
// continues from there instead of reading the window again from its start. In memory, per account
// (marketplace + account name); thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mall/mall_adapter.h"

namespace mall::live {

struct ResumePoint {
  TimePoint windowFrom{};  // the window being read, [windowFrom, windowTo)
  TimePoint windowTo{};
  std::string token;  // the marketplace's paging token, passed back unchanged ("" = window start)
  std::string extra;  // a second paging value where a marketplace has one (Naver's moreFrom)
};

// The windows [from, to) to read, each at most `span` long. A window left unfinished (`resumed`)
// comes first, from its token, and the fresh ones begin where it ends, so it is never read again
// from its start; one that has fallen out of the asked range is forgotten.
[[nodiscard]] std::vector<ResumePoint> planWindows(const std::optional<ResumePoint>& resumed, TimePoint from,
                                                   TimePoint to, TimePoint::duration span);

class ResumePoints {
 public:
  [[nodiscard]] std::optional<ResumePoint> find(const std::string& account) const;
  void put(const std::string& account, ResumePoint point);
  void clear(const std::string& account);

 private:
  mutable std::mutex mu_;
  std::map<std::string, ResumePoint> points_;
};

}  // namespace mall::live
