/*
 * Plans the read windows of a fetch and keeps each account's unfinished window in a map guarded by
 * one mutex. fetchKeepingPlace ties the two together: it hands the stored place to the fetch. It
 * then stores the window the fetch stopped in, or clears the place when the fetch read to the end.
 * On failure it returns the error and leaves the place as it was.
 */
#include "mall/live/resume_points.h"

namespace mall::live {

std::vector<ResumePoint> planWindows(const std::optional<ResumePoint>& resumed, TimePoint from, TimePoint to,
                                     TimePoint::duration span) {
  std::vector<ResumePoint> windows;
  // A resumed window that ends before from is dropped. One ending at or after from goes first and
  // moves from to its end.
  if (resumed && resumed->windowTo >= from) {
    windows.push_back(*resumed);
    from = resumed->windowTo;
  }
  // With from 0h, to 5h and span 2h, the windows are [0,2), [2,4) and [4,5), the last one cut
  // short by min.
  for (; from < to; from += span) windows.push_back(ResumePoint{from, std::min(to, from + span), "", ""});
  return windows;
}

std::optional<ResumePoint> ResumePoints::find(const std::string& account) const {
  std::lock_guard lock(mu_);
  const auto it = points_.find(account);
  if (it == points_.end()) return std::nullopt;
  return it->second;
}

void ResumePoints::put(const std::string& account, ResumePoint point) {
  std::lock_guard lock(mu_);
  points_[account] = std::move(point);
}

void ResumePoints::clear(const std::string& account) {
  std::lock_guard lock(mu_);
  points_.erase(account);
}

Outcome<std::vector<OrderItem>> fetchKeepingPlace(
    ResumePoints& places, const std::string& account,
    const std::function<Outcome<WindowedOrders>(const std::optional<ResumePoint>&)>& fetch) {
  // The fetch gets the account's stored place, or nullopt when none is kept.
  auto read = fetch(places.find(account));
  if (!read.ok()) return Outcome<std::vector<OrderItem>>::failure(std::move(*read.error));
  if (read.value.unfinished) {
    places.put(account, std::move(*read.value.unfinished));
  } else {
    places.clear(account);
  }
  // This is a success carrying the orders read, including those read before a deadline stopped the
  // fetch.
  return {std::move(read.value.orders), std::nullopt};
}

}  // namespace mall::live
