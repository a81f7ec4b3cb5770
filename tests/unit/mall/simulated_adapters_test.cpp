// The simulated marketplaces: sample tables, order odds and forms, stock acknowledgements.
#include "mall/simulated_adapters.h"

#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "util/strings.h"
#include "util/time_format.h"

namespace {

using namespace std::chrono_literals;

// YYYYMMDD in the process's local time zone, the form the order numbers start with.
std::string localDate(mall::TimePoint t) {
  const std::tm tm = util::localTime(std::chrono::system_clock::to_time_t(t));
  return util::format("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Three Hangul syllables (U+AC00 .. U+D7A3), nothing else.
bool isThreeSyllableName(const std::string& s) {
  // Each syllable is a three-byte UTF-8 sequence, so three syllables take exactly nine bytes.
  if (s.size() != 9) return false;
  for (std::size_t i = 0; i < 9; i += 3) {
    const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
               b2 = static_cast<unsigned char>(s[i + 2]);
    // The lead byte must be 1110xxxx and each continuation byte 10xxxxxx.
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
    // For example, bytes EA B0 80 give (0xA << 12) | (0x30 << 6) | 0 = 0xAC00.
    const unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (cp < 0xAC00 || cp > 0xD7A3) return false;
  }
  return true;
}

// tag is the middle part of the order number. Orders may be dated up to minutesBack - 1 minutes
// before the call. productRows and buyerRows are the distinct product/option pairs and buyers that
// should all turn up.
struct OrderAdapterCase {
  const char* name;
  std::function<std::shared_ptr<mall::MallAdapter>(mall::RandomSource&)> make;
  const mall::SampleOrderTables& tables;
  const char* tag;
  int minutesBack;
  std::size_t productRows;
  std::size_t buyerRows;
};

}  // namespace

// Buyer names are three Hangul syllables and phones are 010 mobile numbers. Every Naver product
// code must also appear among the Coupang products with the same title.
TEST(SimulatedAdapters, sampleTablesHaveTheirShape) {
  const std::regex phone(R"(^010-\d{4}-\d{4}$)");
  for (const auto* tables : {&mall::coupangSamples(), &mall::naverSamples()}) {
    for (const auto& b : tables->buyers) {
      EXPECT_TRUE(isThreeSyllableName(b.name)) << b.name;
      EXPECT_TRUE(std::regex_match(b.phone, phone)) << b.phone;
      EXPECT_GT(std::string(b.address).size(), 20u) << b.address;
    }
  }
  // The Naver table repeats four Coupang products by code, with their titles.
  for (const auto& n : mall::naverSamples().products) {
    bool found = false;
    for (const auto& c : mall::coupangSamples().products) {
      if (std::string(c.productCode) == n.productCode) {
        found = true;
        EXPECT_STREQ(c.title, n.title) << n.productCode;
      }
    }
    EXPECT_TRUE(found) << n.productCode;
  }
  // No buyer is shared between the two tables.
  for (const auto& n : mall::naverSamples().buyers) {
    for (const auto& c : mall::coupangSamples().buyers) EXPECT_STRNE(n.name, c.name);
  }
}

// Over 4000 calls, each case must yield an order on between 36% and 44% of them (1440 to 1760).
// Every order must take one row of its table, and every row must be drawn at least once.
TEST(SimulatedAdapters, ordersComeAboutFortyPercentOfCallsInTheirForm) {
  const std::vector<OrderAdapterCase> cases{
      {"coupang", [](mall::RandomSource& r) { return std::make_shared<mall::CoupangAdapter>(r); },
       mall::coupangSamples(), "CP", 40, 7, 8},
      {"naver", [](mall::RandomSource& r) { return std::make_shared<mall::NaverCommerceAdapter>(r); },
       mall::naverSamples(), "NV", 30, 4, 4},
  };
  constexpr int kCalls = 4000;
  for (const auto& c : cases) {
    // The same seed each run keeps the drawn sequence fixed for this count.
    mall::RandomSource random(20261216);
    auto adapter = c.make(random);
    mall::Mall account;
    account.mName = "주말특가 스토어";
    // mallName must come from mName even though scmName names another platform.
    account.scmName = "11번가";  // the mall name comes from the display name whatever the platform
    const std::regex number(std::string(R"(^(\d{8})-)") + c.tag + R"(-(\d{5})$)");
    int withOrder = 0;
    std::set<std::string> products, buyers;
    std::set<long> minutesSeen;
    for (int i = 0; i < kCalls; ++i) {
      const auto before = std::chrono::system_clock::now();
      auto got = adapter->fetchOrders(util::Context::background(), account, before - 24h);
      const auto after = std::chrono::system_clock::now();
      ASSERT_TRUE(got.ok()) << c.name;
      ASSERT_LE(got.value.size(), 1u) << c.name;
      if (got.value.empty()) continue;
      ++withOrder;
      const mall::OrderItem& o = got.value.front();
      std::smatch m;
      ASSERT_TRUE(std::regex_match(o.mallOrderID, m, number)) << c.name << ": " << o.mallOrderID;
      // Midnight may pass between the two clock readings, so either date is accepted.
      EXPECT_TRUE(m[1] == localDate(before) || m[1] == localDate(after)) << c.name << ": " << o.mallOrderID;
      const int serial = std::stoi(m[2]);
      EXPECT_TRUE(serial >= 10000 && serial <= 99998) << c.name << ": " << o.mallOrderID;
      EXPECT_EQ(o.mallName, account.mName) << c.name;
      EXPECT_EQ(o.receiver, o.buyerName) << c.name;
      EXPECT_TRUE(o.quantity == 1 || o.quantity == 2) << c.name;
      EXPECT_LE(o.orderedAt, after) << c.name;
      EXPECT_GE(o.orderedAt, before - std::chrono::minutes(c.minutesBack - 1)) << c.name;
      // The offset is rounded to whole minutes. The first and last entries of the set must be 0
      // and minutesBack - 1, so both ends of the range occur.
      minutesSeen.insert(std::lround(std::chrono::duration<double>(before - o.orderedAt).count() / 60.0));

      bool productFound = false;
      for (const auto& p : c.tables.products) {
        // optionName is the product title followed by its option in parentheses.
        if (o.productCode == p.productCode && o.optionName == std::string(p.title) + " (" + p.option + ")") {
          productFound = true;
          EXPECT_EQ(o.orderPrice, p.unitPrice) << c.name << ": " << o.productCode;
        }
      }
      EXPECT_TRUE(productFound) << c.name << ": " << o.productCode << " " << o.optionName;
      bool buyerFound = false;
      for (const auto& b : c.tables.buyers) {
        buyerFound |= o.buyerName == b.name && o.phone == b.phone && o.address == b.address;
      }
      EXPECT_TRUE(buyerFound) << c.name << ": " << o.buyerName;
      products.insert(o.productCode + o.optionName);
      buyers.insert(o.buyerName);
    }
    EXPECT_GT(withOrder, kCalls * 36 / 100) << c.name;
    EXPECT_LT(withOrder, kCalls * 44 / 100) << c.name;
    EXPECT_EQ(products.size(), c.productRows) << c.name;
    EXPECT_EQ(buyers.size(), c.buyerRows) << c.name;
    EXPECT_EQ(*minutesSeen.begin(), 0) << c.name;
    EXPECT_EQ(*minutesSeen.rbegin(), c.minutesBack - 1) << c.name;
  }
}

// The simulated 11st adapter returns an empty success on every call, here 500 calls.
TEST(SimulatedAdapters, elevenStreetNeverHasOrders) {
  mall::ElevenStreetAdapter adapter;
  mall::Mall account;
  for (int i = 0; i < 500; ++i) {
    auto got = adapter.fetchOrders(util::Context::background(), account, std::chrono::system_clock::now());
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(got.value.empty());
  }
}

// For Coupang and Naver, a sold-out line or a zero amount gives the SOLDOUT wording. 11st reports
// the amount even for a sold-out line. An empty push succeeds with no results.
TEST(SimulatedAdapters, stockPushesAreAcknowledgedLineByLine) {
  mall::CoupangAdapter coupang;
  mall::NaverCommerceAdapter naver;
  mall::ElevenStreetAdapter eleven;
  struct Case {
    const char* name;
    mall::MallAdapter& adapter;
    bool soldOut;
    std::int64_t amount;
    const char* message;
  };
  const std::vector<Case> cases{
      {"coupang sold out", coupang, true, 7, "Coupang inventory set to 0 (SOLDOUT)"},
      {"coupang zero", coupang, false, 0, "Coupang inventory set to 0 (SOLDOUT)"},
      {"coupang stock", coupang, false, 7, "Coupang inventory synced successfully"},
      {"naver sold out", naver, true, 7, "Naver stock set to 0 (SOLDOUT)"},
      {"naver zero", naver, false, 0, "Naver stock set to 0 (SOLDOUT)"},
      {"naver stock", naver, false, 7, "Naver stock updated to 7"},
      {"11st sold out has no wording", eleven, true, 5, "11st stock sync confirmed: 5"},
      {"11st zero", eleven, false, 0, "11st stock sync confirmed: 0"},
      {"11st stock", eleven, false, 42, "11st stock sync confirmed: 42"},
  };
  mall::Mall account;
  for (const auto& c : cases) {
    // The second line checks that results follow the input order.
    const std::vector<mall::StockItemToSync> lines{{"GD-1", "MALL-1", "OPT-1", c.amount, c.soldOut},
                                                   {"GD-2", "MALL-2", "OPT-2", 3, false}};
    const auto before = std::chrono::system_clock::now();
    auto got = c.adapter.syncStock(util::Context::background(), account, lines);
    ASSERT_TRUE(got.ok()) << c.name;
    ASSERT_EQ(got.value.size(), 2u) << c.name;
    const auto& r = got.value[0];
    EXPECT_EQ(r.gid, "GD-1") << c.name;
    EXPECT_EQ(r.mallGID, "MALL-1") << c.name;
    EXPECT_TRUE(r.success) << c.name;
    EXPECT_EQ(r.statusCode, 200) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_GE(r.syncedAt, before) << c.name;
    EXPECT_EQ(got.value[1].gid, "GD-2") << c.name;
    auto none = c.adapter.syncStock(util::Context::background(), account, {});
    EXPECT_TRUE(none.ok() && none.value.empty()) << c.name;
  }
}

// The shared global source is drawn from four threads at once, and every draw must land in [0, 1)
// or [0, 89999).
TEST(RandomSource, drawsStayInRangeFromManyThreads) {
  auto& random = mall::RandomSource::global();
  std::vector<std::thread> threads;
  // Atomic, because all four threads may increment it.
  std::atomic<int> outOfRange{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const float f = random.nextFloat32();
        const auto n = random.nextBelow(89999);
        if (f < 0 || f >= 1 || n < 0 || n >= 89999) ++outOfRange;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(outOfRange, 0);
}
