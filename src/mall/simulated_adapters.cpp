// Simulated Coupang, Naver SmartStore and 11st adapters with their sample product and buyer tables.
#include "mall/simulated_adapters.h"

#include <array>
#include <ctime>

#include "util/strings.h"
#include "util/time_format.h"

namespace mall {

namespace {

constexpr const char* kTomahawkRibsSet = "[산지직송] 국내산 한돈 돈마호크 & 돼지갈비 모둠 세트 2kg";
constexpr const char* kCampingTomahawk = "캠핑 바베큐 필수템 한돈 돈마호크 2kg 통뼈 숯불 스테이크";
constexpr const char* kTomahawkWithSauce = "[특제소스 증정] 한돈 돈마호크 2kg 두툼한 뼈등심 구이용";
constexpr const char* kStewRibs = "국내산 냉장 생돼지갈비 3kg 찜갈비용 손질 완료";
constexpr const char* kWideKnitPants = "캐시미어5% 울60% 하이웨스트 와이드 니트 팬츠";
constexpr const char* kOneTuckPants = "여성 코튼 원턱 와이드 슬랙스 사계절 데일리";
constexpr const char* kBandedPants = "여성 허리밴딩 일자 팬츠 편안한 데일리 바지";

// Seven sample products, each drawn with equal chance; their titles come from the shared constants
// above, which the Naver table reuses.
constexpr std::array kCoupangProducts{
    SampleProduct{"0000038733", kTomahawkRibsSet, "돈마호크 2kg", 19900},
    SampleProduct{"0000034345", kCampingTomahawk, "BEST 돈마호크 2kg", 19900},
    SampleProduct{"0000042185", kTomahawkWithSauce, "01.돈마호크 2kg+(증정 특제소스 300g)", 11900},
    SampleProduct{"0000035247", kStewRibs, "생돈갈비 2kg+2kg", 21900},
    SampleProduct{"0000000001", kWideKnitPants, "Black / L", 39900},
    SampleProduct{"0000000002", kOneTuckPants, "Black / M", 16900},
    SampleProduct{"0000000003", kBandedPants, "Gray / S", 23900},
};

// Eight sample buyers, each drawn with equal chance; a buyer's name fills both the buyer and the
// receiver of an order.
constexpr std::array kCoupangBuyers{
    SampleBuyer{"김민준", "010-4821-7735", "서울특별시 강남구 테헤란로 152 강남파이낸스센터 21층"},
    SampleBuyer{"이서연", "010-9174-2208", "경기도 성남시 분당구 판교역로 235 에이치스퀘어 N동 8층"},
    SampleBuyer{"박지호", "010-3356-9012", "부산광역시 해운대구 센텀중앙로 79 센텀사이언스파크 1102호"},
    SampleBuyer{"최유나", "010-6620-4417", "인천광역시 연수구 컨벤시아대로 165 포스코타워송도 B동 12층"},
    SampleBuyer{"정도윤", "010-2289-5563", "대구광역시 수성구 달구벌대로 2435 범어자이아파트 103동 1504호"},
    SampleBuyer{"강하은", "010-7741-3086", "광주광역시 서구 상무중앙로 110 우체국보험회관 6층"},
    SampleBuyer{"조현우", "010-5038-6621", "대전광역시 유성구 대학로 99 충남대학교 공과대학 2호관"},
    SampleBuyer{"윤서아", "010-8812-0457", "울산광역시 남구 삼산로 287 현대해상빌딩 9층 903호"},
};

// Four sample products, sharing titles and product codes with the Coupang table.
constexpr std::array kNaverProducts{
    SampleProduct{"0000038733", kTomahawkRibsSet, "돈마호크 2kg", 19900},
    SampleProduct{"0000042185", kTomahawkWithSauce, "01.돈마호크 2kg+(증정 특제소스 300g)", 11900},
    SampleProduct{"0000000001", kWideKnitPants, "Beige / M", 39900},
    SampleProduct{"0000000003", kBandedPants, "Gray / S", 23900},
};

constexpr std::array kNaverBuyers{
    SampleBuyer{"장예준", "010-3904-7718", "서울특별시 마포구 월드컵북로 396 누리꿈스퀘어 비즈니스타워 15층"},
    SampleBuyer{"임소율", "010-6157-2943", "경기도 고양시 일산동구 중앙로 1275 웨스턴돔 2단지 B블록 214호"},
    SampleBuyer{"한지안", "010-4473-8810", "제주특별자치도 제주시 첨단로 242 제주첨단과학기술단지 스마트빌딩 4층"},
    SampleBuyer{"오채원", "010-2068-5391", "경상남도 창원시 성산구 중앙대로 151 KB국민은행빌딩 7층"},
};

// The tag goes into each order number, and the last value bounds how far back an order is dated:
// 40 gives 0 to 39 minutes before now.
const SampleOrderTables kCoupangTables{"CP", kCoupangProducts, kCoupangBuyers, 40};
const SampleOrderTables kNaverTables{"NV", kNaverProducts, kNaverBuyers, 30};

// Every item is answered as a success with status 200, the message built for it and the current
// time, so retry stays false.
std::vector<SyncResult> acknowledge(const std::vector<StockItemToSync>& items,
                                    std::string (*message)(const StockItemToSync&)) {
  std::vector<SyncResult> results;
  results.reserve(items.size());
  for (const auto& item : items) {
    results.push_back(SyncResult{item.gid, item.mallGID, true, 200, message(item), std::chrono::system_clock::now()});
  }
  return results;
}

// Zero stock counts as sold out even when isSoldOut is false.
bool soldOut(const StockItemToSync& item) { return item.isSoldOut || item.stockAmount == 0; }

}  // namespace

// These give other code the same tables the adapters draw from.
const SampleOrderTables& coupangSamples() { return kCoupangTables; }
const SampleOrderTables& naverSamples() { return kNaverTables; }

// Gives at most one order per call. The draws run in a fixed order (chance, product, buyer,
// quantity, serial, minutes), so a source with a fixed seed repeats the same orders.
std::vector<OrderItem> drawSampleOrder(const SampleOrderTables& tables, const Mall& account, RandomSource& random,
                                       TimePoint now) {
  // Compared as a 32-bit float: an order comes when the draw is 0.4 or less.
  if (random.nextFloat32() > 0.4f) return {};
  // nextBelow(size) gives an index from 0 to size - 1, so it always lies inside the table.
  const SampleProduct& product = tables.products[static_cast<std::size_t>(random.nextBelow(
      static_cast<std::int64_t>(tables.products.size())))];
  const SampleBuyer& buyer =
      tables.buyers[static_cast<std::size_t>(random.nextBelow(static_cast<std::int64_t>(tables.buyers.size())))];
  // Quantity is 1 or 2.
  const std::int64_t quantity = 1 + random.nextBelow(2);

  // The order number's date is the local calendar date of now.
  const std::tm local = util::localTime(std::chrono::system_clock::to_time_t(now));
  // 10000 .. 99998: 89999 values.
  const std::int64_t serial = 10000 + random.nextBelow(89999);
  // The number takes the form year, month and day as eight digits, then the table's tag, then the
  // serial, for example "…-CP-12345".
  std::string orderNumber = util::format("%04d%02d%02d-%s-%lld", local.tm_year + 1900, local.tm_mon + 1,
                                         local.tm_mday, tables.orderTag, static_cast<long long>(serial));
  const auto minutesBack = random.nextBelow(tables.minutesBack);

  OrderItem order;
  order.mallOrderID = std::move(orderNumber);
  order.mallName = account.mName;
  order.productCode = product.productCode;
  // The option name shows the product title followed by its option in parentheses.
  order.optionName = util::format("%s (%s)", product.title, product.option);
  order.quantity = quantity;
  order.orderPrice = product.unitPrice;
  order.buyerName = buyer.name;
  // dispatchKey and confirmKey stay empty for simulated orders.
  order.receiver = buyer.name;
  order.phone = buyer.phone;
  order.address = buyer.address;
  // orderedAt lies up to minutesBack - 1 minutes before now.
  order.orderedAt = now - std::chrono::minutes(minutesBack);
  return {std::move(order)};
}

// Simulated marketplaces fail an invoice upload as a whole, so no per-line results come back.
Outcome<std::vector<InvoiceResult>> SimulatedAdapter::uploadInvoices(const util::Context&, const Mall&,
                                                                     const std::vector<InvoiceItem>&) {
  return Outcome<std::vector<InvoiceResult>>::failure("invoice upload is not available for a simulated marketplace");
}

// The context and since are ignored; each call is an independent draw against the wall clock.
Outcome<std::vector<OrderItem>> CoupangAdapter::fetchOrders(const util::Context&, const Mall& account, TimePoint) {
  return {drawSampleOrder(kCoupangTables, account, random_, std::chrono::system_clock::now()), std::nullopt};
}

Outcome<std::vector<SyncResult>> CoupangAdapter::syncStock(const util::Context&, const Mall&,
                                                           const std::vector<StockItemToSync>& items) {
  return {acknowledge(items,
                      [](const StockItemToSync& item) -> std::string {
                        // The wording depends only on soldOut; the amount isn't echoed back.
                        return soldOut(item) ? "Coupang inventory set to 0 (SOLDOUT)"
                                             : "Coupang inventory synced successfully";
                      }),
          std::nullopt};
}

Outcome<std::vector<OrderItem>> NaverCommerceAdapter::fetchOrders(const util::Context&, const Mall& account,
                                                                  TimePoint) {
  return {drawSampleOrder(kNaverTables, account, random_, std::chrono::system_clock::now()), std::nullopt};
}

Outcome<std::vector<SyncResult>> NaverCommerceAdapter::syncStock(const util::Context&, const Mall&,
                                                                 const std::vector<StockItemToSync>& items) {
  return {acknowledge(items,
                      [](const StockItemToSync& item) -> std::string {
                        // Naver's message echoes the amount sent unless the item counts as sold
                        // out.
                        return soldOut(item) ? std::string("Naver stock set to 0 (SOLDOUT)")
                                             : util::format("Naver stock updated to %lld",
                                                            static_cast<long long>(item.stockAmount));
                      }),
          std::nullopt};
}

// 11st never yields orders: an empty list without an error.
Outcome<std::vector<OrderItem>> ElevenStreetAdapter::fetchOrders(const util::Context&, const Mall&, TimePoint) {
  return {};
}

Outcome<std::vector<SyncResult>> ElevenStreetAdapter::syncStock(const util::Context&, const Mall&,
                                                                const std::vector<StockItemToSync>& items) {
  // 11st has no sold-out wording: the amount is confirmed as sent.
  return {acknowledge(items,
                      [](const StockItemToSync& item) {
                        // The amount is echoed even when it is zero.
                        return util::format("11st stock sync confirmed: %lld", static_cast<long long>(item.stockAmount));
                      }),
          std::nullopt};
}

// Each call creates a new adapter instance.
std::shared_ptr<MallAdapter> newCoupangAdapter() { return std::make_shared<CoupangAdapter>(); }
std::shared_ptr<MallAdapter> newNaverCommerceAdapter() { return std::make_shared<NaverCommerceAdapter>(); }
std::shared_ptr<MallAdapter> newElevenStreetAdapter() { return std::make_shared<ElevenStreetAdapter>(); }

}  // namespace mall
