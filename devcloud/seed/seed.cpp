/*
 * Seeds a fresh database in three steps. beginSeed writes the accounts without hashes and a
 * seed_started mark in one transaction. writeSeedData then fills malls, warehouses, catalogue,
 * listings, orders, claims and jobs from a fixed-seed generator through a SlicedWrite, and
 * finishSeed writes the seeded_at mark. Password hashes come from PendingPasswords alongside and
 * are stored only where no hash is set yet. seedIfEmpty runs the whole sequence and waits for the
 * hashes before writing the end mark.
 */
#include "devcloud/seed/seed.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "devcloud/server/api.h"
#include "devcloud/products/codes.h"
#include "devcloud/orders/order_store.h"
#include "devcloud/auth/passwords.h"
#include "devcloud/seed/seed_catalog.h"
#include "devcloud/seed/sliced_write.h"
#include "devcloud/server/schema.h"
#include "util/strings.h"
#include "util/time_format.h"

namespace devcloud {

namespace {

// The department menu sets of the workstation, so a cloud login shows the same menus.
constexpr const char* kSalesMenus =
    R"(["home-worker","sales-daily","sales-product-report","stock-current","stock-assort","stock-option-master",)"
    R"("prod-search","prod-bundle","prod-mall-edit","prod-mall-reg","prod-unified-param","prod-bulk-edit",)"
    R"("prod-bulk-reg","prod-ai-class","prod-transfer","order-search","order-code-match","order-opt-match",)"
    R"("order-gift","design-thumb","design-change-log","setting-malls"])";
constexpr const char* kCsMenus =
    R"(["home-worker","order-search","order-dispatch","order-invoice","order-cancel","order-return","order-cs-down",)"
    R"("stock-option-master","prod-qna-down"])";
constexpr const char* kDesignMenus =
    R"(["design-thumb","design-req-history","design-deal-url","design-inspect","design-change-log","prod-search"])";

// menus is a JSON array text stored as allowed_menus. admin picks which of the two seed passwords
// the account gets and which list seededAccountIds puts it in.
struct SeedUser {
  const char *id, *name, *department, *role, *menus;
  bool admin;
};

// The same eight accounts the workstation seeds locally, in its order.
constexpr std::array<SeedUser, 8> kUsers{{
    {"superadmin", "최고관리자", "ADMIN", "SUPER_ADMIN", R"(["ALL"])", true},
    {"orbexcompany", "(주)오르벡스 관리자", "ADMIN", "TENANT_ADMIN", R"(["ALL"])", true},
    {"sales_kim", "1팀/김민준", "SALES", "STAFF", kSalesMenus, false},
    {"sales_lee", "1팀/이서연", "SALES", "STAFF", kSalesMenus, false},
    {"cs_park", "CS팀/박지훈", "CS", "STAFF", kCsMenus, false},
    {"cs_choi", "CS팀/최수아", "CS", "STAFF", kCsMenus, false},
    {"design_jung", "디자인팀/정하윤", "DESIGN", "STAFF", kDesignMenus, false},
    {"design_kang", "디자인팀/강도현", "DESIGN", "STAFF", kDesignMenus, false},
}};

// The accounts without their password hashes, which are stored as they are made.
void seedUsers(Db& db) {
  // password_hash starts NULL; storeSeededHash fills it only while it is still NULL.
  for (const auto& u : kUsers) {
    db.run("INSERT INTO users (user_id, password_hash, display_name, department, role, company_name, allowed_menus) "
           "VALUES (?, NULL, ?, ?, ?, '(주)오르벡스', ?)",
           {u.id, u.name, u.department, u.role, u.menus});
  }
}

// Returns the row count, seven. The last three rows have an empty mid and key and are the malls
// that seedListings gives listings.
int seedMalls(Db& db) {
  struct M {
    const char *name, *scm, *mid, *key, *type;
    int ratio;
    const char *status, *method, *error, *guide;
  };
  // The marketplace keys are made-up values of the marketplaces' forms. The three live accounts
  // have none here: their keys live on the workstation, matching the marketplace stand-in's.
  const std::array<M, 7> malls{{
      {"쿠팡_오르벡스본점", "COUPANG", "A00123456", "cp-7f3a19d2c0424e51", "COUPANG", 100, "CONNECTED", "OPEN_API", "", ""},
      {"스마트스토어_오르벡스", "Naver SmartStore", "orbex_store", "nv-2b8e61f09d7a", "NAVER", 100, "CONNECTED", "OPEN_API", "",
       ""},
      {"11번가_단품관", "11번가", "orbex11", "11st-5c0d93ab7e12", "11ST", 80, "CONNECTED", "OPEN_API", "", ""},
      {"쿠팡_아울렛관", "Coupang", "A00987654", "", "COUPANG", 60, "AUTH_REQUIRED", "WEB_SESSION",
       "판매자센터 로그인 세션 만료 (2단계 인증 필요)", "Wing에서 OpenAPI 키를 발급받아 등록하면 세션 인증 없이 자동 연동됩니다."},
      {"쿠팡 실연동", "쿠팡", "", "", "COUPANG", 100, "CONNECTED", "OPEN_API", "", ""},
      {"스마트스토어 실연동", "스마트스토어", "", "", "NAVER", 100, "CONNECTED", "OPEN_API", "", ""},
      {"11번가 실연동", "11번가", "", "", "11ST", 100, "CONNECTED", "OPEN_API", "", ""},
  }};
  for (const auto& m : malls) {
    db.run("INSERT INTO malls (m_name, scm_name, mid, mapikey, m_type, m_ratio, m_stock_type, sync_status, sync_method, "
           "error_reason, action_guide) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
           {m.name, m.scm, m.mid, m.key, m.type, m.ratio, m.status, m.method, m.error, m.guide});
  }
  return static_cast<int>(malls.size());
}

// The live accounts' listings: the first option of the first products, at the product and option ids
// the marketplace stand-in sells (its catalogue index p as in its fixtures).
void seedListings(Db& db) {
  // Reads first options in insertion order, so it must run after seedProducts; with fewer than
  // eight products, fewer listings are made.
  const auto options = db.query("SELECT goid FROM product_options WHERE position = 1 ORDER BY rowid LIMIT 8");
  for (std::size_t p = 0; p < options.size(); ++p) {
    const auto i = static_cast<long long>(p);
    const std::string goid = options[p].text("goid");
    // Example: p = 2 gives Coupang ids 13000002 and 80000000202 (80000000000 + 2*101), SmartStore
    // 9000000002 and 9100000002, and 11st 3000000002 and 30000000021.
    const std::array<std::array<std::string, 3>, 3> listings{{
        {"쿠팡 실연동", std::to_string(13000000 + i), std::to_string(80000000000LL + i * 101)},
        {"스마트스토어 실연동", std::to_string(9000000000LL + i), std::to_string(9100000000LL + i)},
        {"11번가 실연동", std::to_string(3000000000LL + i), std::to_string((3000000000LL + i) * 10 + 1)},
    }};
    for (const auto& [mall, product, option] : listings) {
      db.run("INSERT INTO mall_listings (m_name, goid, mall_gid, mall_opt_id) VALUES (?, ?, ?, ?)", {mall, goid, product, option});
    }
  }
}

void seedWarehouses(Db& db) {
  struct W {
    const char *code, *name, *system, *sync, *cutoff, *suffix, *notes;
  };
  const std::array<W, 9> rows{{
      {"TRG", "티알지 물류", "오클릭 (oclick.example.kr)", "AUTO_EXE", "09:00", "-T", "자체코드 -T 접미사 / O브랜드"},
      {"KJ", "케이제이어패럴", "EMP", "API_OR_EXCEL", "10:30", "-K", "제조사 기준 발주"},
      {"WTO", "더블유티오", "위드유 WMS-Pro", "API_OR_EXCEL", "10:30", "-W", "스트릿/캐주얼 13개 브랜드"},
      {"DONGKWANG", "동광인터내셔널", "동광 ERP (매일 16:30)", "DAILY_FILE", "10:30", "-D", "숲·비지트인뉴욕·스위트숲"},
      {"COMANGS", "꼬망스", "수동 발주 (엑셀)", "MANUAL_EXCEL", "10:30", "", "일일 발주"},
      {"FARMSCO", "팜스코", "수동 발주 (엑셀)", "MANUAL_EXCEL", "10:30", "", "식품 브랜드"},
      {"NONGHYUP", "농협", "수동 발주 (엑셀)", "MANUAL_EXCEL", "10:30", "", "행사 시 최대 1,700건"},
      {"GEUMGANG", "금강수림", "수동 발주 (엑셀)", "MANUAL_EXCEL", "10:30", "", "식품 브랜드"},
      {"SUMMERHOLIC", "썸머홀릭", "수동 발주 (엑셀)", "MANUAL_EXCEL", "10:30", "", "일일 발주"},
  }};
  // Positions run 1 to 9 in array order; writeSeedData reports a fixed 9, so that figure must
  // track the length of rows.
  int position = 0;
  for (const auto& w : rows) {
    db.run("INSERT INTO warehouses VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {w.code, w.name, w.system, w.sync, w.cutoff, w.suffix, w.notes, ++position});
  }
}

void seedProducts(Db& db, SlicedWrite& write, std::mt19937& rng, std::time_t now, SeedSummary& sum) {
  // seedCatalog draws from the shared rng before the orders do, so any change in its draws changes
  // every order and claim after it.
  for (const auto& p : seedCatalog(rng)) {
    write.next();
    db.run("INSERT INTO products (gid, gmodel, gbrand, gname, price_retail, price_selling, price_cost, warehouse_code, "
           "state, photo_path, desc_html, reg_day, sold_30d) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {p.gid, p.gmodel, p.brand, p.name, p.priceRetail, p.priceSelling, p.priceCost, p.warehouseCode, p.state,
            p.photoPath, p.descHtml, wireDate(now - static_cast<std::time_t>(p.regDaysAgo) * 86400), p.sold30d});
    int position = 0;
    for (const auto& o : p.options) {
      // Option ids are the gid plus a two-digit position from 01, and the same position is stored
      // in its own column, which seedListings filters on.
      db.run("INSERT INTO product_options (goid, gid, goname, goption, barcode, stock, position) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {util::format("%s-%02d", p.gid.c_str(), ++position), p.gid, o.goname, o.goption, nextBarcode(db), o.stock,
              position});
      ++sum.options;
      if (o.stock == 0) ++sum.soldOutOptions;
    }
    for (const auto& [mall, price] : p.channelPrices) {
      db.run("INSERT INTO channel_prices VALUES (?, ?, ?, ?)", {p.gid, mall, price, wireTime(now)});
    }
    ++sum.products;
  }
}

struct Person {
  const char *name, *address;
};

constexpr std::array<Person, 16> kPeople{{
    {"김도윤", "서울특별시 강남구 테헤란로 152 강남파이낸스센터 12층"},
    {"이하은", "경기도 성남시 분당구 판교역로 235 에이치스퀘어 N동 7층"},
    {"박서준", "부산광역시 해운대구 센텀중앙로 79 센텀사이언스파크 1203호"},
    {"최지아", "인천광역시 연수구 송도과학로 32 송도테크노파크 IT센터 S동 2층"},
    {"정우진", "대구광역시 수성구 달구벌대로 2435 수성빌딩 5층"},
    {"강예린", "광주광역시 서구 상무중앙로 110 우체국보험회관 8층"},
    {"조민호", "대전광역시 유성구 대학로 99 충남대학교 산학연교육연구관 301호"},
    {"윤채원", "서울특별시 마포구 월드컵북로 396 누리꿈스퀘어 비즈니스타워 15층"},
    {"장현우", "경기도 수원시 영통구 광교중앙로 170 광교푸르지오시티 B동 1104호"},
    {"임수빈", "울산광역시 남구 삼산로 282 롯데백화점 별관 4층"},
    {"한지호", "경기도 고양시 일산동구 중앙로 1275번길 38-10 101동 903호"},
    {"오서윤", "서울특별시 송파구 올림픽로 300 롯데월드타워 32층"},
    {"서준혁", "강원특별자치도 춘천시 중앙로 1 도청 별관 2층"},
    {"신나연", "충청북도 청주시 흥덕구 2순환로 1262 청주하이테크 703호"},
    {"권태민", "전북특별자치도 전주시 완산구 효자로 225 전북도청 민원동"},
    {"황보람", "제주특별자치도 제주시 첨단로 242 제주첨단과학기술단지 스마트빌딩 3층"},
}};

struct MallShare {
  const char* name;
  const char* orderPrefix;
  int weight;
};
// The weights sum to 100, so each one is the mall's percentage share of orders, for example 30%
// for the first Coupang store.
constexpr std::array<MallShare, 6> kOrderMalls{{
    {"쿠팡_오르벡스본점", "CP", 30},
    {"스마트스토어_오르벡스", "NV", 24},
    {"11번가_단품관", "11", 14},
    {"쿠팡_아울렛관", "CP", 8},
    {"G마켓2.0", "GM", 14},
    {"롯데ON", "LO", 10},
}};

constexpr std::array<const char*, 5> kCouriers{"CJ", "HANJIN", "LOTTE", "POST", "LOGEN"};
constexpr std::array<const char*, 5> kMemos{"고객 요청 금요일 출고 희망", "부재 시 경비실에 맡겨 주세요", "선물 포장 요청",
                                            "출고 전 사이즈 재확인 요청", "품절 안내 완료"};

int between(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string digits(std::mt19937& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + between(rng, 0, 9));
  return out;
}

std::string phone(std::mt19937& rng) { return "010-" + digits(rng, 4) + "-" + digits(rng, 4); }

// Gives each order's time, for the claims that follow them.
std::map<std::string, std::time_t> seedOrders(Db& db, SlicedWrite& write, std::mt19937& rng, std::time_t now,
                                              SeedSummary& sum) {
  std::map<std::string, std::time_t> timeOf;
  // Options that can be ordered: in stock, clothing and food alike.
  auto options = db.query("SELECT p.gid, p.gname, p.price_selling, o.goption FROM product_options o JOIN products p "
                          "USING (gid) WHERE o.stock > 0 AND p.state = 'Y' ORDER BY o.goid");
  // secondsToday is the local time since midnight, so now - secondsToday is today's local
  // midnight; at 14:30:00 it is 52,200.
  const std::tm today = util::localTime(now);
  const int secondsToday = today.tm_hour * 3600 + today.tm_min * 60 + today.tm_sec;
  std::vector<int> weights;
  for (const auto& m : kOrderMalls) weights.push_back(m.weight);
  std::discrete_distribution<int> mallPick(weights.begin(), weights.end());
  std::vector<std::time_t> times;
  // Sixty orders: the first six (i < 6) fall today and the rest on days 1 to 13 back.
  for (int i = 0; i < 60; ++i) {
    // About one in ten orders is from today; the rest spread over the thirteen days before.
    const int day = i < 6 ? 0 : between(rng, 1, 13);
    const std::time_t midnight = now - secondsToday - static_cast<std::time_t>(day) * 86400;
    // Today's orders fall between midnight and a minute before now, and max keeps the range at [0,
    // 0] just after midnight; earlier days fall between 08:00 and 23:00.
    const int second = day == 0 ? between(rng, 0, std::max(0, secondsToday - 60)) : between(rng, 8 * 3600, 23 * 3600);
    times.push_back(midnight + second);
  }
  // Sorting puts the generator's later draws and each day's sequence numbers in time order, so the
  // first order of a day is its earliest.
  std::sort(times.begin(), times.end());
  // Counts per date: the third order of a day gets the suffix -00003, so ids stay unique within
  // the run.
  std::map<std::string, int> perDay;
  for (std::size_t i = 0; i < times.size(); ++i) {
    write.next();
    const std::time_t t = times[i];
    const int daysAgo = static_cast<int>((now - t) / 86400);
    const auto& mall = kOrderMalls[static_cast<std::size_t>(mallPick(rng))];
    const auto& buyer = kPeople[static_cast<std::size_t>(between(rng, 0, kPeople.size() - 1))];
    const auto& receiver = between(rng, 0, 5) == 0 ? kPeople[static_cast<std::size_t>(between(rng, 0, kPeople.size() - 1))] : buyer;
    const std::string date = wireDate(t);
    NewOrder o;
    o.orderId = util::format("%s-%05d", (date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2)).c_str(), ++perDay[date]);
    o.mallOrderId = std::string(mall.orderPrefix) + digits(rng, 12);
    o.mallName = mall.name;
    o.orderTime = wireTime(t);
    o.buyerName = buyer.name;
    o.receiverName = receiver.name;
    o.receiverPhone = phone(rng);
    o.receiverAddr = receiver.address;
    // Four draws in six give one line; the rest give two or three lines.
    const int lines = between(rng, 1, 6) <= 4 ? 1 : between(rng, 2, 3);
    for (int l = 0; l < lines; ++l) {
      const auto& opt = options[static_cast<std::size_t>(between(rng, 0, static_cast<int>(options.size()) - 1))];
      NewOrderItem item;
      item.productCode = opt.text("gid");
      item.productName = opt.text("gname");
      item.optionName = opt.text("goption");
      item.quantity = between(rng, 1, 5) == 5 ? 2 : 1;
      // Some buyers used a marketplace coupon.
      item.unitPrice = static_cast<double>(opt.integer("price_selling") - 1000 * between(rng, 0, 1) * between(rng, 0, 2));
      o.totalAmount += item.unitPrice * static_cast<double>(item.quantity);
      o.items.push_back(std::move(item));
    }
    // Drawn for every order, including today's orders where it is unused, so the number of draws
    // per order does not depend on its day.
    const int roll = between(rng, 1, 100);
    if (daysAgo == 0) {
      // Today's orders are SHIPPED when their sorted index is a multiple of three and NEW
      // otherwise, so none of them is cancelled.
      o.status = i % 3 == 0 ? "SHIPPED" : "NEW";
    } else if (daysAgo <= 2) {
      // Last two days: 55% NEW, 40% SHIPPED, 5% CANCELLED; older orders: 15% NEW, 73% SHIPPED, 12%
      // CANCELLED.
      o.status = roll <= 55 ? "NEW" : roll <= 95 ? "SHIPPED" : "CANCELLED";
    } else {
      o.status = roll <= 15 ? "NEW" : roll <= 88 ? "SHIPPED" : "CANCELLED";
    }
    if (o.status == "SHIPPED") {
      o.courierCode = kCouriers[static_cast<std::size_t>(between(rng, 0, kCouriers.size() - 1))];
      o.trackingNumber = std::to_string(between(rng, 3, 6)) + digits(rng, 11);
      // Ships 2 to 26 hours after the order, clamped to now.
      o.shippedAt = wireTime(std::min(now, t + between(rng, 2, 26) * 3600));
    }
    // One order in eight carries a memo from kMemos.
    if (between(rng, 1, 8) == 1) o.memo = kMemos[static_cast<std::size_t>(between(rng, 0, kMemos.size() - 1))];
    o.mode = "PROD";
    o.source = "SEED";
    insertOrder(db, o);
    // Keyed by order id for seedClaims, which looks up each claimed order's time here.
    timeOf[o.orderId] = t;
    ++sum.orders;
  }
  return timeOf;
}

void seedClaims(Db& db, SlicedWrite& write, std::mt19937& rng, std::time_t now,
                const std::map<std::string, std::time_t>& orderTimes, SeedSummary& sum) {
  struct Kind {
    const char *type, *reason;
  };
  constexpr std::array<Kind, 6> kinds{{{"RETURN_PICKUP", "사이즈 교환/변심"},
                                       {"EXCHANGE", "색상 상이 (상세페이지와 다름)"},
                                       {"RETURN_PICKUP", "제품 불량 (봉제 불량)"},
                                       {"회수접수", "단순 변심"},
                                       {"반품입고", "물류창고 입고완료"},
                                       {"CANCEL", "배송 지연으로 취소 요청"}}};
  constexpr std::array<const char*, 4> statuses{"RECEIVED", "PICKUP_REQUESTED", "IN_PROGRESS", "COMPLETED"};
  // Only shipped or cancelled orders, oldest first. Each one must appear in orderTimes, since at()
  // throws for a missing id.
  auto orders = db.query("SELECT order_id, mall_name, buyer_name, order_time, order_status FROM orders WHERE "
                         "order_status IN ('SHIPPED', 'CANCELLED') ORDER BY order_time");
  int n = 0;
  for (const auto& o : orders) {
    write.next();
    const bool cancelled = o.text("order_status") == "CANCELLED";
    // Every cancelled order gets a claim; a shipped one gets a claim on one draw in three.
    if (!cancelled && between(rng, 1, 3) != 1) continue;
    // Cancelled orders always take the CANCEL kind (index 5); shipped ones draw among the first
    // five kinds.
    const auto& kind = cancelled ? kinds[5] : kinds[static_cast<std::size_t>(between(rng, 0, 4))];
    // The claim follows the order by a day or two, never later than now.
    const std::time_t at = std::min(now, orderTimes.at(o.text("order_id")) + between(rng, 20, 60) * 3600);
    const char* status = statuses[static_cast<std::size_t>(between(rng, 0, 3))];
    // Claim ids run CLM-000001 upward in order-time order, and sum.claims takes the final count.
    db.run("INSERT INTO claims VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {util::format("CLM-%06d", ++n), o.text("order_id"), o.text("mall_name"), o.text("buyer_name"), kind.type,
            kind.reason, status, wireTime(at)});
  }
  sum.claims = n;
}

// Three completed jobs placed 3 days, 25.5 hours (86400 + 5400 seconds) and 2 hours before now.
void seedJobs(Db& db, std::time_t now) {
  db.run("INSERT INTO jobs (job_type, mall_name, item_count, status, auth_channel, message, created_by, created_at) VALUES "
         "('REG_GOODS', 'CJ온스타일 (OpenAPI 전환대기)', 120, 'COMPLETED', 'OPEN_API_READY', "
         "'백그라운드 독립 큐 처리 완료 (타 몰 블로킹 없음)', '시스템', ?), "
         "('REG_GOODS', '11번가', 45, 'COMPLETED', 'OPEN_API', '상품 45건 전송 완료 (채널별 독립 큐, 타 몰 블로킹 없음)', "
         "'sales_kim', ?), "
         "('STOCK_SOLDOUT', '전 쇼핑몰 일괄', 2, 'COMPLETED', 'OPEN_API', 'SPLSF38KU2, LC26SS-004-K 전몰 재고 0 강제품절 완료', "
         "'sales_lee', ?)",
         {wireTime(now - 3 * 86400), wireTime(now - 86400 - 5400), wireTime(now - 7200)});
}

}  // namespace

// Returns false and writes nothing when seeded_at exists; otherwise commits the accounts and the
// start mark together.
bool beginSeed(Db& db, std::time_t now) {
  Db::Transaction tx(db);
  // Checked inside the transaction, so the check and the writes after it form one step.
  if (db.queryOne("SELECT 1 FROM meta WHERE key = 'seeded_at'")) return false;
  // A seed cut off half way: nothing but the seed and logins has written since it began (every other
  // route waits for the whole seed), so it starts again on empty tables.
  if (db.queryOne("SELECT 1 FROM meta WHERE key = 'seed_started'")) {
    dropSchema(db);
    createSchema(db);
  }
  seedUsers(db);
  // Committed together with the users, so a start cut off after this point finds seed_started
  // without seeded_at and seeds again.
  db.run("INSERT INTO meta (key, value) VALUES ('seed_started', ?)", {wireTime(now)});
  tx.commit();
  return true;
}

SeedSummary writeSeedData(Db& db, std::time_t now, bool letOthersIn) {
  SlicedWrite write(db, letOthersIn);
  // A fixed seed: every fresh database holds the same catalogue, orders and claims.
  std::mt19937 rng(20261124);
  SeedSummary sum;
  sum.users = static_cast<int>(kUsers.size());
  sum.malls = seedMalls(db);
  seedWarehouses(db);
  // Fixed to the nine rows seedWarehouses inserts.
  sum.warehouses = 9;
  // The order matters: listings read the products' options, orders read in-stock options, and
  // claims read the orders and their times.
  seedProducts(db, write, rng, now, sum);
  seedListings(db);
  const auto orderTimes = seedOrders(db, write, rng, now, sum);
  seedClaims(db, write, rng, now, orderTimes, sum);
  seedJobs(db, now);
  write.commit();
  return sum;
}

// Written alone, without its own transaction; the callers call it only after the data is written
// and every hash has been waited for.
void finishSeed(Db& db, std::time_t now) {
  db.run("INSERT INTO meta (key, value) VALUES ('seeded_at', ?)", {wireTime(now)});
}

std::vector<PendingPasswords::Account> seededAccounts(const SeedPasswords& passwords) {
  std::vector<PendingPasswords::Account> out;
  for (const auto& u : kUsers) {
    // Admins take passwords.admin and staff take passwords.staff. An empty password leaves those
    // accounts out, so their hash stays NULL.
    const std::string& password = u.admin ? passwords.admin : passwords.staff;
    if (!password.empty()) out.push_back({u.id, password});
  }
  return out;
}

void storeSeededHash(Db& db, const std::string& userId, const std::string& hash) {
  // A password set in the meantime is not overwritten.
  db.run("UPDATE users SET password_hash = ? WHERE user_id = ? AND password_hash IS NULL", {hash, userId});
}

std::optional<SeedSummary> seedIfEmpty(Db& db, std::time_t now, const SeedPasswords& passwords,
                                       const PasswordCost& cost) {
  // An already seeded database returns nullopt and nothing is written.
  if (!beginSeed(db, now)) return std::nullopt;
  PendingPasswords hashes;
  // Hashing starts before the data is written, so the hashes are made while writeSeedData runs.
  hashes.start(seededAccounts(passwords), cost,
               [&db](const std::string& id, const std::string& hash) { storeSeededHash(db, id, hash); });
  const SeedSummary sum = writeSeedData(db, now, true);
  // The end mark follows the hashes, so no account is marked seeded while its hash is still
  // missing.
  hashes.waitAll();
  finishSeed(db, now);
  return sum;
}

void setSeededPasswords(Db& db, const SeedPasswords& passwords, const PasswordCost& cost) {
  PendingPasswords hashes;
  // Each account's hash is written unconditionally and its sessions deleted in one transaction, so
  // sessions from the old password end with the change.
  hashes.start(seededAccounts(passwords), cost, [&db](const std::string& id, const std::string& hash) {
    Db::Transaction tx(db);
    db.run("UPDATE users SET password_hash = ? WHERE user_id = ?", {hash, id});
    db.run("DELETE FROM sessions WHERE user_id = ?", {id});
    tx.commit();
  });
  // Returns only after every account's update has run.
  hashes.waitAll();
}

// true returns the two admin accounts and false the six staff accounts, in kUsers order.
std::vector<std::string> seededAccountIds(bool administrators) {
  std::vector<std::string> out;
  for (const auto& u : kUsers) {
    if (u.admin == administrators) out.emplace_back(u.id);
  }
  return out;
}

}  // namespace devcloud
