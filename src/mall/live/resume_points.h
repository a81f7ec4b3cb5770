// Where an account's order reading stands: the window a fetch stopped in (with its page token) and
// how far every window before it was read. The live adapters read in windows and report both; the
// caller decides where the next fetch starts and keeps the place (the worker keeps it on disk, in
// the collection cursor, and commits it only once the orders are in the journal).
#pragma once

#include <functional>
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

  bool operator==(const ResumePoint&) const = default;
};

// The windows [from, to) to read, each at most `span` long. A window left unfinished (`resumed`)
// comes first, from its token, and the fresh ones begin where it ends, so it is never read again
// from its start; one that has fallen out of the asked range is forgotten.
[[nodiscard]] std::vector<ResumePoint> planWindows(const std::optional<ResumePoint>& resumed, TimePoint from,
                                                   TimePoint to, TimePoint::duration span);

// What one windowed fetch read, and how far.
struct WindowedOrders {
  std::vector<OrderItem> orders;
  // Every window before this point was read to its end (never later than the fetch's start).
  TimePoint readTo{};
  // The window the fetch stopped in when its deadline came, from the page it would have asked next.
  std::optional<ResumePoint> unfinished;
};

// What the live adapters offer beside MallAdapter: a fetch that starts where the caller says and
// reports where it stopped, keeping no place of its own, so the caller can keep that place where it
// survives a restart and move it only once the orders are safe.
class WindowedOrderSource {
 public:
  virtual ~WindowedOrderSource() = default;

  // Orders from `since` on; `resumed` (a window an earlier fetch left) is read first, from its
  // token. Fails as fetchOrders does; a fetch stopped by its deadline after some pages succeeds with
  // what it read and the window it stopped in.
  [[nodiscard]] virtual Outcome<WindowedOrders> fetchOrdersFrom(const util::Context& ctx, const Mall& account,
                                                                TimePoint since,
                                                                const std::optional<ResumePoint>& resumed) = 0;
  // How far back a fetch may reach; an older place is given up for this (see nextFetch).
  [[nodiscard]] virtual TimePoint::duration maxLookback() const = 0;
};

// Places kept in memory, per account (marketplace + account name), for callers of the plain
// fetchOrders, which keep none of their own; thread-safe.
class ResumePoints {
 public:
  [[nodiscard]] std::optional<ResumePoint> find(const std::string& account) const;
  void put(const std::string& account, ResumePoint point);
  void clear(const std::string& account);

 private:
  mutable std::mutex mu_;
  std::map<std::string, ResumePoint> points_;
};

// fetchOrders through a windowed fetch, with the place kept in `places`: taken from there, and put
// back (or cleared) when the fetch succeeds. A failed fetch leaves the place as it was.
[[nodiscard]] Outcome<std::vector<OrderItem>> fetchKeepingPlace(
    ResumePoints& places, const std::string& account,
    const std::function<Outcome<WindowedOrders>(const std::optional<ResumePoint>&)>& fetch);

}  // namespace mall::live
