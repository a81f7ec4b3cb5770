// One account's fetch through its cursor.
#include "worker/account_fetch.h"

#include "util/strings.h"

namespace worker {

// An adapter that is not a WindowedOrderSource gets one plain fetch from now less the look-back,
// with no cursor to commit and no clip.
AccountFetch fetchAccountOrders(const util::Context& ctx, mall::MallAdapter& adapter, const mall::Mall& account,
                                const std::optional<CollectCursor>& cursor, mall::TimePoint now,
                                std::chrono::hours lookback) {
  auto* windowed = dynamic_cast<mall::live::WindowedOrderSource*>(&adapter);
  if (!windowed) return AccountFetch{adapter.fetchOrders(ctx, account, now - lookback), std::nullopt, std::nullopt};

  const FetchStart start = nextFetch(cursor, now, lookback, kCursorOverlap, windowed->maxLookback());
  auto read = windowed->fetchOrdersFrom(ctx, account, start.since, start.resumed);
  AccountFetch out{{}, std::nullopt, std::nullopt};
  // The reach is floored to whole days for the staff note, so a reach of 90 days and 12 hours
  // reads as 90.
  if (start.clipped) out.clippedTo = std::chrono::floor<std::chrono::days>(windowed->maxLookback());
  // A failed read leaves next empty, so the cycle commits nothing and the old place is read again.
  if (!read.ok()) {
    out.orders.error = std::move(read.error);
    return out;
  }
  out.next = advanced(start, read.value.readTo, std::move(read.value.unfinished));
  out.orders.value = std::move(read.value.orders);
  return out;
}

// Both day counts in each warning are the marketplace's reach, and the write-error line comes
// last.
std::vector<std::string> CursorNotes::lines() const {
  std::vector<std::string> out;
  for (const auto& [name, reach] : clipped) {
    out.push_back(util::format("⚠️ [%s] 마지막 수집 후 %lld일이 넘게 지나 최근 %lld일의 주문부터 수집합니다 (그 전 주문은 "
                               "마켓에서 확인하세요)",
                               name.c_str(), static_cast<long long>(reach.count()),
                               static_cast<long long>(reach.count())));
  }
  if (!writeError.empty()) {
    out.push_back("⚠️ 수집 위치 기록 실패 (다시 시작하면 이미 받은 주문을 한 번 더 확인합니다): " + writeError);
  }
  return out;
}

}  // namespace worker
