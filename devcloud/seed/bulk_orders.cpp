/*
 * Generates n pseudo-random orders from the existing catalogue, with buyers, one to three items,
 * statuses and occasional claims, and writes them through a SlicedWrite. The Mersenne Twister is
 * seeded from n alone, so the draws repeat for the same n. The ids and times also depend on now,
 * so the orders repeat for the same n on the same day. An order that insertOrder refuses is
 * skipped without being counted, so a repeated call adds only what an earlier call left out.
 */
#include "devcloud/seed/bulk_orders.h"

#include <array>
#include <random>
#include <string>
#include <vector>

#include "devcloud/orders/order_store.h"
#include "devcloud/seed/sliced_write.h"
#include "devcloud/server/api.h"
#include "util/strings.h"

namespace devcloud {

namespace {

constexpr std::array<const char*, 12> kFamily{"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오"};
constexpr std::array<const char*, 16> kGiven{"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지우",
                                             "시우", "서윤", "주원", "하린", "지훈", "채원", "건우", "유나"};
constexpr std::array<const char*, 8> kCities{"서울특별시 강남구 테헤란로", "서울특별시 마포구 양화로", "부산광역시 해운대구 센텀중앙로",
                                             "인천광역시 연수구 송도과학로", "대구광역시 수성구 동대구로", "경기도 성남시 분당구 판교역로",
                                             "광주광역시 서구 상무중앙로", "대전광역시 유성구 대학로"};
constexpr std::array<const char*, 6> kMalls{"쿠팡_오르벡스본점", "스마트스토어_오르벡스", "11번가_단품관", "쿠팡_아울렛관", "G마켓2.0", "롯데ON"};
// Index-aligned with kMalls: one drawn index picks both the mall and the prefix of its marketplace
// order number, so both arrays must keep the same length and order.
constexpr std::array<const char*, 6> kPrefixes{"CP", "NV", "11", "CP", "GM", "LO"};
constexpr std::array<const char*, 5> kCouriers{"CJ", "HANJIN", "LOTTE", "POST", "LOGEN"};

// Inclusive on both ends. Every call advances rng, so adding, removing or reordering a draw
// changes every order that follows it.
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string digits(std::mt19937& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + pick(rng, 0, 9));
  return out;
}

}  // namespace

BulkSeedSummary seedBulkOrders(Db& db, std::time_t now, int n, bool letOthersIn) {
  BulkSeedSummary sum;
  auto options = db.query("SELECT p.gid, p.gname, p.price_selling, o.goption FROM product_options o JOIN products p "
                          "USING (gid) ORDER BY o.goid");
  // An empty catalogue or a non-positive n writes nothing and returns zero counts, before the
  // claim count is read or any write begins.
  if (options.empty() || n <= 0) return sum;
  std::mt19937 rng(static_cast<std::uint32_t>(n) * 2654435761u);
  SlicedWrite write(db, letOthersIn);
  // Claim ids continue from the current row count: with 40 claims already stored, the first claim
  // added here is CLM-B000041.
  auto claimNo = db.queryOne("SELECT COUNT(*) AS n FROM claims")->integer("n");
  for (int i = 1; i <= n; ++i) {
    // Marks an order boundary for the sliced write, so that with letOthersIn a slice can end
    // between two orders rather than inside one.
    write.next();
    // Spread evenly over 60 days, newest first, at shop hours.
    const std::time_t t = now - static_cast<std::time_t>((static_cast<long long>(i) * 60 * 86400) / (n + 1)) -
                          pick(rng, 0, 3600);
    // Example: with n = 99 and i = 50, t is 50*60*86400/100 = 2,592,000 seconds (30 days) plus up
    // to an hour before now, so daysAgo is 30.
    const int daysAgo = static_cast<int>((now - t) / 86400);
    const std::size_t mall = static_cast<std::size_t>(pick(rng, 0, kMalls.size() - 1));
    const std::string name = std::string(kFamily[static_cast<std::size_t>(pick(rng, 0, kFamily.size() - 1))]) +
                             kGiven[static_cast<std::size_t>(pick(rng, 0, kGiven.size() - 1))];
    const std::string date = wireDate(t);
    NewOrder o;
    // The substrings at offsets 0, 5 and 8 of wireDate's text drop its separators, giving the
    // YYYYMMDD part; the -B suffix uses i, so the id depends on the day and on n.
    o.orderId = util::format("%s-B%06d", (date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)).c_str(), i);
    o.mallOrderId = std::string(kPrefixes[mall]) + digits(rng, 12);
    o.mallName = kMalls[mall];
    o.orderTime = wireTime(t);
    o.buyerName = o.receiverName = name;
    o.receiverPhone = "010-" + digits(rng, 4) + "-" + digits(rng, 4);
    o.receiverAddr = util::format("%s %d", kCities[static_cast<std::size_t>(pick(rng, 0, kCities.size() - 1))], pick(rng, 1, 400));
    // Seven draws in ten give one line; the other three give two or three lines.
    const int lines = pick(rng, 1, 10) <= 7 ? 1 : pick(rng, 2, 3);
    for (int l = 0; l < lines; ++l) {
      const auto& opt = options[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(options.size()) - 1))];
      NewOrderItem item;
      item.productCode = opt.text("gid");
      item.productName = opt.text("gname");
      item.optionName = opt.text("goption");
      // One draw in six orders two of the item.
      item.quantity = pick(rng, 1, 6) == 6 ? 2 : 1;
      item.unitPrice = static_cast<double>(opt.integer("price_selling"));
      o.totalAmount += item.unitPrice * static_cast<double>(item.quantity);
      o.items.push_back(std::move(item));
    }
    const int roll = pick(rng, 1, 100);
    // Orders from the last two days are 60% NEW, 35% SHIPPED and 5% CANCELLED; older ones are 8%
    // NEW, 82% SHIPPED and 10% CANCELLED.
    o.status = daysAgo <= 2 ? (roll <= 60 ? "NEW" : roll <= 95 ? "SHIPPED" : "CANCELLED")
                            : (roll <= 8 ? "NEW" : roll <= 90 ? "SHIPPED" : "CANCELLED");
    if (o.status == "SHIPPED") {
      o.courierCode = kCouriers[static_cast<std::size_t>(pick(rng, 0, kCouriers.size() - 1))];
      o.trackingNumber = std::to_string(pick(rng, 3, 6)) + digits(rng, 11);
      // Ships 2 to 30 hours after the order, clamped to now so a recent order never ships in the
      // future.
      o.shippedAt = wireTime(std::min(now, t + pick(rng, 2, 30) * 3600));
    }
    o.mode = "PROD";
    o.source = "SEED";
    // About one order in eight has a claim a day or two later. Drawn before the order is stored, so
    // an order already there takes its draws too and the orders after it stay the same.
    const bool claimed = o.status != "NEW" && pick(rng, 1, 8) == 1;
    const int claimHours = claimed ? pick(rng, 20, 60) : 0;
    // When the order is not stored, neither counter moves and no claim is written; claimNo
    // advances only for claims actually inserted.
    if (!insertOrder(db, o)) continue;
    ++sum.orders;
    if (claimed) {
      const bool cancelled = o.status == "CANCELLED";
      // The claim type follows the order: a cancelled order gets a CANCEL claim and a shipped one
      // a return pickup. Its time is clamped to now, like shippedAt.
      db.run("INSERT INTO claims VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             {util::format("CLM-B%06lld", static_cast<long long>(++claimNo)), o.orderId, o.mallName, o.buyerName,
              std::string(cancelled ? "CANCEL" : "RETURN_PICKUP"),
              std::string(cancelled ? "배송 지연으로 취소 요청" : "사이즈 교환/변심"), std::string("RECEIVED"),
              wireTime(std::min(now, t + claimHours * 3600))});
      ++sum.claims;
    }
  }
  write.commit();
  return sum;
}

}  // namespace devcloud
