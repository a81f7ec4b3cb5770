// Adapter resolution rules and the registry shared by many per-account tasks.
#include "mall/adapter_manager.h"

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mall/simulated_adapters.h"

// Per the cases, names are compared after Unicode upper-casing. The first rule beats every other
// rule, including the type. The type is checked only for naver and 11st. Anything unmatched,
// including Hangul-only and full-width names, gets the default key.
TEST(AdapterManager, resolutionRulesInOrder) {
  struct Case {
    const char* scmName;
    const char* mType;
    std::string_view key;
  };
  constexpr std::array cases{
      Case{"Coupang_본점", "NAVER", mall::kCoupangKey},
      Case{"Naver SmartStore", "", mall::kNaverKey},
      Case{"smartstore", "", mall::kNaverKey},
      Case{"네이버", "naver", mall::kNaverKey},
      Case{"11번가", "", mall::kElevenStreetKey},
      Case{"", "11st", mall::kElevenStreetKey},
      Case{"11ST 공식", "", mall::kElevenStreetKey},
      Case{"NAVER-COUPANG", "", mall::kCoupangKey},        // rule 1 comes first
      Case{"스마트스토어", "", mall::kCoupangKey},          // Hangul only: the default
      Case{"CJ몰", "SMARTSTORE", mall::kCoupangKey},       // the type is not tested for SMARTSTORE
      Case{"CJ몰", "11번가", mall::kCoupangKey},           // nor for 11번가
      Case{"", "coupang", mall::kCoupangKey},
      Case{"", "", mall::kCoupangKey},
      Case{"\xC5\xBFmartstore", "", mall::kNaverKey},      // U+017F long s capitalises to S
      Case{"ＮＡＶＥＲ", "", mall::kCoupangKey},           // full-width letters stay full-width
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mall::adapterKeyFor(c.scmName, c.mType), c.key) << "scm_name=" << c.scmName << " m_type=" << c.mType;
  }
}

TEST(AdapterManager, resolvesToTheRegisteredInstances) {
  auto coupang = mall::newCoupangAdapter();
  auto naver = mall::newNaverCommerceAdapter();
  auto eleven = mall::newElevenStreetAdapter();
  // The registry is built from three given instances and must hand back those same pointers, which
  // EXPECT_EQ compares by identity.
  const mall::AdapterManager registry(coupang, naver, eleven);
  mall::Mall m;
  // Only the Latin word decides this case, since the Hangul-only form alone resolves to the
  // default per the table above.
  m.scmName = "스마트스토어 naver";
  EXPECT_EQ(registry.resolveAdapter(m), naver);
  m.scmName = "11번가";
  EXPECT_EQ(registry.resolveAdapter(m), eleven);
  m.scmName = "알 수 없는 몰";
  EXPECT_EQ(registry.resolveAdapter(m), coupang);

  // newAdapterManager builds its own adapters, so each one is checked by the mall type it reports
  // rather than by pointer.
  auto product = mall::newAdapterManager();
  m.scmName = "";
  for (auto [type, mallType] : {std::pair{"coupang", "COUPANG"}, {"naver", "NAVER_SMARTSTORE"}, {"11st", "11ST"}}) {
    m.mType = type;
    EXPECT_EQ(product->resolveAdapter(m)->getMallType(), mallType) << type;
  }
}

TEST(AdapterManager, concurrentResolution) {
  auto registry = mall::newAdapterManager();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread builds its own Mall and shares only the registry. Odd threads resolve one name
    // and even threads the other, 500 times each.
    threads.emplace_back([&, t] {
      mall::Mall m;
      m.scmName = t % 2 ? "NAVER" : "11번가";
      for (int i = 0; i < 500; ++i) EXPECT_NE(registry->resolveAdapter(m), nullptr);
    });
  }
  for (auto& th : threads) th.join();
}
