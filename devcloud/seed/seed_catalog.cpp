/*
 * Builds the seeded product catalogue: the fixed products first, then each brand plan in order
 * yields its count of products with codes, prices, colour-by-size options, pictures, detail pages
 * and channel prices. All values come from draws on the one generator passed in, in a fixed order,
 * so the same generator state gives the same catalogue, and adding or moving a draw changes every
 * product after it. A serial running across all plans picks the products that are deliberately
 * odd.
 */
#include "devcloud/seed/seed_catalog.h"

#include <array>
#include <set>
#include <string_view>

#include "util/strings.h"

namespace devcloud {

namespace {

enum class Line { Men, Women, Kids, Shoes, Unisex };

// One brand's share of the catalogue. Codes are prefix + season + serial (or a style code of the
// brand's own form), and `suffixes` cycle over its products, so one brand can sit in several
// warehouses the way the multi-warehouse brands do.
struct BrandPlan {
  std::string_view brand;
  std::string_view prefix;
  Line line;
  // How many products the plan yields; the counts add up to 183, which with the 13 fixed products
  // makes 196.
  int count;
  // Inclusive bounds of the raw draw; the list price is that draw rounded to thousands minus 100,
  // e.g. 45321 becomes 44900.
  int priceMin;  // list price range, won
  int priceMax;
  // Picked by index modulo the list size, so a two-entry list alternates between its two suffixes.
  std::vector<std::string_view> suffixes;  // "" = none
  // Used only when the serial does not force KJ; only the last plan sets one.
  std::string_view storedWarehouse;         // "" = left to the rules
  // Used only for products no special case names; such a code is the prefix plus seven generated
  // characters.
  bool styleCodes = false;                  // codes like SPLSF38KU2 instead of LC26FW-012
};

const std::vector<BrandPlan>& plans() {
  static const std::vector<BrandPlan> p{
      {"스파오", "SP", Line::Unisex, 24, 19900, 89900, {"", "-T", "", "-W", "-T"}, "", true},
      {"르까프", "LC", Line::Men, 12, 29900, 129000, {"-T", "-K"}, ""},
      {"NFL", "NF", Line::Unisex, 10, 39900, 159000, {"-W", "-T", ""}, ""},
      {"미쏘", "MI", Line::Women, 12, 29900, 99900, {""}, "", true},
      {"에블린", "EV", Line::Women, 6, 19900, 59900, {""}, ""},
      {"로엠", "RO", Line::Women, 8, 39900, 139000, {""}, ""},
      {"슈펜", "SH", Line::Shoes, 6, 29900, 69900, {""}, ""},
      {"게스키즈", "GK", Line::Kids, 6, 29900, 79900, {""}, ""},
      {"뉴발란스키즈", "NK", Line::Kids, 6, 39900, 89900, {""}, ""},
      {"까스텔바작", "CB", Line::Men, 10, 89000, 259000, {"", "-K"}, ""},
      {"코몽트", "CM", Line::Men, 6, 39900, 99900, {""}, ""},
      {"트렉스타", "TS", Line::Shoes, 6, 79000, 169000, {""}, ""},
      {"타미힐피거", "TH", Line::Unisex, 6, 99000, 259000, {""}, ""},
      {"언더아머", "UA", Line::Unisex, 6, 49000, 129000, {""}, ""},
      {"머렐", "MR", Line::Shoes, 5, 99000, 189000, {""}, ""},
      {"팬암", "PA", Line::Unisex, 6, 49000, 129000, {""}, ""},
      {"풋볼스탠다드", "FS", Line::Men, 6, 39000, 99000, {""}, ""},
      {"오프닝프로젝트", "OP", Line::Unisex, 5, 39000, 89000, {""}, ""},
      {"볼란테", "VL", Line::Women, 4, 49000, 129000, {""}, ""},
      {"피스워커", "PW", Line::Men, 4, 39000, 99000, {""}, ""},
      {"숲", "SU", Line::Women, 6, 59000, 189000, {""}, ""},
      {"비지트인뉴욕", "VN", Line::Unisex, 6, 39000, 89000, {""}, ""},
      {"스위트숲", "SS", Line::Women, 4, 39000, 99000, {""}, ""},
      {"베이직하우스-O", "BH", Line::Men, 5, 29900, 89900, {""}, ""},
      {"탑텐", "", Line::Unisex, 8, 14900, 59900, {""}, "KJ"},
  };
  return p;
}

const std::vector<std::string_view>& namesOf(Line line) {
  static const std::vector<std::string_view> men{"베이직 기모 맨투맨", "오버핏 후드 티셔츠", "코튼 반팔 티셔츠", "옥스포드 셔츠",
                                                 "와이드 데님 팬츠",   "경량 패딩 점퍼",     "울 블렌드 코트",   "케이블 니트 스웨터",
                                                 "피케 카라티",        "테이퍼드 슬랙스",    "기본 긴팔티",      "바람막이 자켓"};
  static const std::vector<std::string_view> women{"린넨 블라우스",   "플리츠 스커트",  "플라워 원피스",   "크롭 가디건",
                                                   "하이웨스트 슬랙스", "여성 트위드 자켓", "여성 니트 원피스", "실크 블라우스",
                                                   "여성 롱 코트",     "여성 반팔 티셔츠"};
  static const std::vector<std::string_view> kids{"키즈 맨투맨", "아동 패딩 점퍼", "키즈 데님 팬츠", "주니어 반팔 티셔츠", "키즈 후드 집업"};
  static const std::vector<std::string_view> shoes{"러닝 운동화", "캔버스 스니커즈", "트레킹 슈즈", "슬립온 슈즈", "쿠션 스니커즈"};
  static const std::vector<std::string_view> unisex{"공용 후드 티셔츠", "공용 맨투맨",      "스탠다드 반팔 티셔츠", "코치 자켓",
                                                    "카고 팬츠",        "플리스 집업 자켓", "니트 가디건",          "다운 점퍼"};
  switch (line) {
    case Line::Men: return men;
    case Line::Women: return women;
    case Line::Kids: return kids;
    case Line::Shoes: return shoes;
    case Line::Unisex: return unisex;
  }
  return unisex;
}

std::vector<std::string_view> sizesOf(Line line) {
  switch (line) {
    case Line::Men: return {"95", "100", "105", "110"};
    case Line::Women: return {"55", "66", "77"};
    case Line::Kids: return {"110", "120", "130", "140"};
    case Line::Shoes: return {"235", "240", "250", "260", "270"};
    case Line::Unisex: return {"S", "M", "L", "XL"};
  }
  return {"FREE"};
}

// A product takes one to three consecutive colours from a random start, wrapping past the end.
constexpr std::array<std::string_view, 8> kColors{"블랙", "화이트", "아이보리", "네이비", "그레이", "베이지", "카키", "차콜"};
constexpr std::array<std::string_view, 13> kChannels{"쿠팡",       "스마트스토어", "11번가",           "G마켓2.0", "옥션2.0",
                                                     "롯데ON",     "SSG(신세계)",  "CJ온스타일",       "하프클럽", "패션플러스",
                                                     "지그재그(포스티)", "LF몰",   "티딜"};

int between(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Rounds half up to a multiple of unit by truncating after adding a half, which holds for the
// non-negative values used here; e.g. 8955 at 100 gives 90.05, truncated to 90, so 9000.
std::int64_t roundTo(double value, int unit) { return static_cast<std::int64_t>(value / unit + 0.5) * unit; }

// The letter set leaves out I, O and Q; the code is the prefix, three letters, a number from 10 to
// 99, a letter and a digit from 1 to 9, each from its own draw.
std::string styleCode(std::mt19937& rng, std::string_view prefix) {
  static constexpr std::string_view letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
  auto letter = [&] { return letters[static_cast<std::size_t>(between(rng, 0, static_cast<int>(letters.size()) - 1))]; };
  std::string code(prefix);
  for (int i = 0; i < 3; ++i) code += letter();
  code += std::to_string(between(rng, 10, 99));
  code += letter();
  code += static_cast<char>('0' + between(rng, 1, 9));
  return code;
}

// One table row per size; the fixed products pass no sizes, so their table has only its header
// row.
std::string detailHtml(const SeedProduct& p, const std::vector<std::string_view>& sizes) {
  std::string rows;
  for (auto size : sizes) rows += util::format("<tr><td>%.*s</td><td>정사이즈</td></tr>", static_cast<int>(size.size()), size.data());
  return util::format(
      "<div class=\"detail\"><img src=\"{{IMG}}/SA/%s.jpg\" alt=\"%s\"><h3>%s</h3><p>%s</p>"
      "<p>26FW 시즌 신상품. 데일리로 입기 좋은 기본 핏, 세탁 후에도 형태가 오래 유지됩니다.</p>"
      "<p>소재: 겉감 면 80%% · 폴리에스터 20%%</p><table><tr><th>사이즈</th><th>핏</th></tr>%s</table></div>",
      p.gid.c_str(), p.name.c_str(), p.name.c_str(), p.brand.c_str(), rows.c_str());
}

// Stock of one option: about one in seven is sold out.
std::int64_t stockLevel(std::mt19937& rng) { return between(rng, 0, 6) == 0 ? 0 : between(rng, 1, 40); }

// Draws indices into a set until it holds n distinct ones, which ends because the table has more
// than five entries; each is priced at 93 to 105 percent of the selling price rounded to 100, e.g.
// 29900 at 97 percent is 29003, so 29000.
void addChannels(std::mt19937& rng, SeedProduct& p) {
  std::set<int> picked;
  const int n = between(rng, 2, 5);
  while (static_cast<int>(picked.size()) < n) picked.insert(between(rng, 0, static_cast<int>(kChannels.size()) - 1));
  for (int i : picked) {
    p.channelPrices.emplace_back(std::string(kChannels[static_cast<std::size_t>(i)]),
                                 roundTo(static_cast<double>(p.priceSelling) * between(rng, 93, 105) / 100.0, 100));
  }
}

// Goods that the simulated marketplaces order, and food brands held by named warehouses: fixed
// codes and one option each (the food) or the exact option texts the adapters send.
std::vector<SeedProduct> fixedProducts() {
  struct Fixed {
    const char *gid, *brand, *name, *warehouse;
    std::int64_t retail, selling;
    std::vector<std::string_view> options;
  };
  const std::vector<Fixed> fixed{
      {"0000038733", "팜스코", "돈마호크 & 돈갈비 바베큐 세트 2kg", "FARMSCO", 29900, 19900, {"돈마호크 2kg"}},
      {"0000034345", "팜스코", "캠핑 바베큐 BEST 돈마호크 2kg", "FARMSCO", 29900, 19900, {"BEST 돈마호크 2kg"}},
      {"0000042185", "팜스코", "돈마호크 2kg + 특제소스 300g 증정", "FARMSCO", 19900, 11900, {"01.돈마호크 2kg+(증정 특제소스 300g)"}},
      {"0000035247", "팜스코", "찜용 생돈갈비 3kg", "FARMSCO", 32900, 21900, {"생돈갈비 2kg+2kg"}},
      {"0000000001", "썸머홀릭", "캐시미어5% 울60% 와이드 니트 팬츠", "SUMMERHOLIC", 69000, 39900, {"Black / L", "Black / M", "Beige / M", "Beige / L"}},
      {"0000000002", "꼬망스", "여성 코튼 원턱 팬츠", "COMANGS", 29900, 16900, {"Black / M", "Black / L", "Ivory / M"}},
      {"0000000003", "꼬망스", "여성 밴딩 와이드 팬츠", "COMANGS", 35900, 23900, {"Gray / S", "Gray / M", "Black / S"}},
      {"0000071001", "금강수림", "유기농 현미 4kg", "GEUMGANG", 32000, 25900, {"4kg"}},
      {"0000071002", "금강수림", "국산 들기름 350ml", "GEUMGANG", 18000, 14900, {"350ml"}},
      {"0000071003", "금강수림", "무농약 잡곡 혼합 2kg", "GEUMGANG", 21000, 16900, {"2kg"}},
      {"0000072001", "농협", "한우 불고기 세트 1.2kg", "NONGHYUP", 69000, 54900, {"1.2kg"}},
      {"0000072002", "농협", "제주 감귤 5kg", "NONGHYUP", 29900, 22900, {"5kg (중과)"}},
      {"0000072003", "농협", "한돈 삼겹살 1kg", "NONGHYUP", 32900, 26900, {"1kg"}},
  };
  std::vector<SeedProduct> out;
  for (const auto& f : fixed) {
    SeedProduct p;
    p.gid = p.gmodel = f.gid;
    p.brand = f.brand;
    p.name = f.name;
    p.warehouseCode = f.warehouse;
    p.priceRetail = f.retail;
    p.priceSelling = f.selling;
    // Cost is 45 percent of retail rounded to 100, e.g. 19900 gives 8955, so 9000.
    p.priceCost = roundTo(static_cast<double>(f.retail) * 0.45, 100);
    p.photoPath = "{{IMG}}/SS/" + p.gid + "_01.jpg";
    // The option name is the text before the spaced slash, or the whole text when it has none,
    // e.g. Black for Black / L and 4kg for 4kg; stock is set later by seedCatalog.
    for (auto o : f.options) p.options.push_back({std::string(o.substr(0, o.find(" / "))), std::string(o), 0});
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Fixed products' options always get 5 to 120 in stock, so none of them is sold out.
std::vector<SeedProduct> seedCatalog(std::mt19937& rng) {
  std::vector<SeedProduct> out = fixedProducts();
  for (auto& p : out) {
    for (auto& o : p.options) o.stock = between(rng, 5, 120);
    p.regDaysAgo = between(rng, 30, 200);
    p.sold30d = between(rng, 20, 300);
    p.descHtml = detailHtml(p, {});
  }
  // Codes already handed out; only the style-code loop consults it, redrawing until the new code
  // is not in it.
  std::set<std::string> taken;
  int serial = 0;
  for (const auto& plan : plans()) {
    const auto& names = namesOf(plan.line);
    const auto sizes = sizesOf(plan.line);
    for (int i = 0; i < plan.count; ++i, ++serial) {
      SeedProduct p;
      p.brand = plan.brand;
      // Codes named by the pages' sample data come first.
      if (plan.brand == "스파오" && i == 0) {
        p.gid = "SPLSF38KU2";
        p.name = "스파오 베이직 기모 맨투맨";
      } else if (plan.brand == "미쏘" && i == 0) {
        p.gid = "MIWKAE367T";
      } else if (plan.brand == "탑텐") {
        // This brand gets numeric codes of 20 plus the index, two digits wide, after a fixed stem:
        // index 0 gives 0000053120 and index 7 gives 0000053127.
        p.gid = util::format("00000531%02d", 20 + i);
      } else if (plan.styleCodes) {
        do p.gid = styleCode(rng, plan.prefix);
        while (taken.count(p.gid));
      } else {
        // Prefix, 26, FW on even and SS on odd indices, and the index plus one in three digits:
        // LC's first two products are LC26FW-001 and LC26SS-002.
        p.gid = util::format("%.*s26%s-%03d", static_cast<int>(plan.prefix.size()), plan.prefix.data(),
                             i % 2 == 0 ? "FW" : "SS", i + 1);
      }
      const std::string_view suffix = plan.suffixes[static_cast<std::size_t>(i) % plan.suffixes.size()];
      // Every third suffixed product carries the suffix on its model number only.
      p.gmodel = p.gid;
      // With suffix -T, index 0 ends as code LC26FW-001-T and model LC26FW-001, while index 2 ends
      // as code LC26FW-003 and model LC26FW-003-T; an empty suffix leaves code and model equal.
      if (!suffix.empty() && i % 3 == 2) {
        p.gmodel += suffix;
      } else {
        p.gid += suffix;
        p.gmodel = p.gid.substr(0, p.gid.size() - suffix.size());
      }
      taken.insert(p.gid);
      if (p.name.empty()) {
        p.name = std::string(plan.brand) + " " + std::string(names[static_cast<std::size_t>(i) % names.size()]);
      }
      p.priceRetail = roundTo(between(rng, plan.priceMin, plan.priceMax), 1000) - 100;
      // Selling price is 60 to 90 percent of retail rounded to 100, e.g. 44900 at 75 percent is
      // 33675, so 33700; cost is 30 percent, 13470, so 13500.
      p.priceSelling = roundTo(static_cast<double>(p.priceRetail) * between(rng, 60, 90) / 100.0, 100);
      p.priceCost = roundTo(static_cast<double>(p.priceRetail) * 0.3, 100);
      // A few products carry a warehouse on file that differs from what the rules would say.
      p.warehouseCode = serial % 11 == 5 ? "KJ" : std::string(plan.storedWarehouse);
      p.regDaysAgo = between(rng, 0, 180);
      p.sold30d = between(rng, 0, 4) == 0 ? 0 : between(rng, 3, 150);
      // Serials 36, 73, 110 and so on get state N instead of the default Y.
      if (serial % 37 == 36) p.state = "N";

      const int colorCount = between(rng, 1, 3);
      const int firstColor = between(rng, 0, static_cast<int>(kColors.size()) - 1);
      // Serials 7, 19, 31 and so on are sold out in every option; their options skip stockLevel,
      // so they use fewer draws than other products.
      const bool soldOut = serial % 12 == 7;
      for (int c = 0; c < colorCount; ++c) {
        const auto color = kColors[static_cast<std::size_t>(firstColor + c) % kColors.size()];
        for (auto size : sizes) {
          p.options.push_back({std::string(color), std::string(color) + "/" + std::string(size), soldOut ? 0 : stockLevel(rng)});
        }
      }
      // The image inspection screen has something to find: no picture, the placeholder icon, no
      // detail page or one too short to count.
      if (serial % 23 == 4) {
        p.photoPath = "";
      } else if (serial % 31 == 9) {
        p.photoPath = "{{IMG}}/static/icon.png";
      } else {
        p.photoPath = "{{IMG}}/SS/" + p.gid + "_01.jpg";
      }
      // Serials 3, 20, 37 and so on get no detail page and serials 11, 40, 69 and so on a stub,
      // unless the first test already matched.
      if (serial % 17 == 3) {
        p.descHtml = "";
      } else if (serial % 29 == 11) {
        p.descHtml = "<p>준비중</p>";
      } else {
        p.descHtml = detailHtml(p, sizes);
      }
      addChannels(rng, p);
      out.push_back(std::move(p));
    }
  }
  // Only the fixed products still lack channel prices here, so their draws come after all
  // generated products.
  for (auto& p : out) {
    if (p.channelPrices.empty()) addChannels(rng, p);
  }
  return out;
}

}  // namespace devcloud
