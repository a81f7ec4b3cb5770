// Packing-list upload: a real multipart body with CSV sheets, the known layouts read at once, an
// unknown one answered with sample rows and read with the mapping sent back, the commit booking
// goods and stock.
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/packing/packing_sheet.h"

namespace devcloud_test {
namespace {

// Drives the packing-list routes with hand-built multipart bodies and reads results back through
// the product detail route. A parse call answers with counts and a preview_id, and the commit
// route takes that id with stock options, needs a staff token, and books products, options and
// stock. A sheet whose layout is not recognised comes back under unrecognized_sheets with sample
// rows, and a second upload carrying a column mapping keyed by file name and sheet name reads it.
// extractLines is also tested on its own with a hand-filled ColumnMapping. The boundary marks each
// part of those bodies and must not occur inside any sheet.
constexpr const char* kBoundary = "----BrimvaultTestBoundary7MA4YWxk";

// The form fields and CSV files of one upload; each file is sent as a part named files with its
// own filename.
struct Upload {
  std::vector<std::pair<std::string, std::string>> files;   // name, content
  std::vector<std::pair<std::string, std::string>> fields;  // name, value
};

// Writes the fields first and then the files, each part opened by -- and the boundary with CRLF
// line ends, and closes the body with the boundary followed by --. The Content-Type header must
// carry the same boundary.
Answer upload(CloudFixture& cloud, const Upload& u) {
  std::string body;
  for (const auto& [name, value] : u.fields) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  for (const auto& [name, content] : u.files) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name +
            "\"\r\nContent-Type: text/csv\r\n\r\n" + content + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";
  return cloud.call("POST", "/api/v1/erp/packing-list/parse", body,
                    {std::string("Content-Type: multipart/form-data; boundary=") + kBoundary});
}

// Maps each option name (goption) to its stock from the detail route; looking up an absent option
// later through operator[] yields 0.
std::map<std::string, std::int64_t> stockByOption(CloudFixture& cloud, const std::string& gid) {
  std::map<std::string, std::int64_t> out;
  const auto detail = cloud.call("GET", "/api/v1/products/manage/detail?gid=" + gid).json();
  for (const auto& o : detail["options"]) {
    out[o["goption"].get<std::string>()] = o["stock"].get<std::int64_t>();
  }
  return out;
}

// A title row above the header, a byte order mark, CRLF lines, a quoted name with a comma, an
// option split over two pallets and a restricted line.
const std::string kKnownLayout =
    "\xEF\xBB\xBF""26FW 입고 패킹리스트,,,,,,,\r\n"
    "스타일코드,상품명,브랜드,컬러,사이즈,수량(PCS),TAG가,판매제한\r\n"
    "PK26FW-001,\"니트 가디건, 오버핏\",르까프,블랙,95,10,\"59,000\",\r\n"
    "PK26FW-001,\"니트 가디건, 오버핏\",르까프,블랙,95,5,\"59,000\",\r\n"
    "PK26FW-001,\"니트 가디건, 오버핏\",르까프,블랙,100,8,\"59,000\",\r\n"
    "PK26FW-002,코치 자켓,르까프,네이비,L,4,89000,Y\r\n";

// Numbers no 64-bit count or price can hold, and a header row at the end of the int range: no
// overflow, such a quantity skips its line and such a price reads as 0.
TEST(DevCloudPacking, numbersOutOfRangeReadAsNoNumber) {
  // 400 nines, beyond both 64-bit integers and the range of a double.
  const std::string huge(400, '9');
  // Row 0 is the header. A-1's quantity has 23 digits, past the 19-digit int64 limit, so its line
  // is dropped, while A-2 keeps quantity 3 and both of its prices read as 0.
  const devcloud::SheetRows rows = {{"sku", "qty", "tag", "cost"},
                                    {"A-1", "99999999999999999999999", "1000", "500"},
                                    {"A-2", "3", huge, huge}};
  devcloud::ColumnMapping m;
  m.headerRowIndex = 0;
  m.skuCol = 0;
  m.qtyCol = 1;
  m.tagPriceCol = 2;
  m.costPriceCol = 3;
  const auto lines = devcloud::extractLines(rows, m, std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].style, "A-2");
  EXPECT_EQ(lines[0].qty, 3);
  EXPECT_EQ(lines[0].tagPrice, 0);
  EXPECT_EQ(lines[0].costPrice, 0);
  // A third argument of 1e300 still leaves the out-of-range cost at 0.
  EXPECT_EQ(devcloud::extractLines(rows, m, 1e300)[0].costPrice, 0);

  // With the header at INT_MAX, the first data row would sit one past the int range; the call must
  // return no lines rather than wrap around.
  m.headerRowIndex = std::numeric_limits<int>::max();
  EXPECT_TRUE(devcloud::extractLines(rows, m, std::nullopt).empty());
}

TEST(DevCloudPacking, knownLayoutIsReadAndTheCommitBooksGoodsAndStock) {
  CloudFixture cloud;
  // Field values: warehouse kj and a supply rate of 30, which prices cost as 30% of each tag
  // price.
  auto parsed = upload(cloud, {{{"pk.csv", kKnownLayout}}, {{"warehouse_code", "kj"}, {"supply_rate_pct", "30"}}});
  ASSERT_EQ(parsed.status, 200) << parsed.body;
  auto p = parsed.json();
  EXPECT_EQ(p["needs_agy_assist"], false);
  // Two styles and three options (sizes 95 and 100 of the first style, L of the second); 27 = 10 +
  // 5 + 8 + 4, of which the last 4 are on the restricted line.
  EXPECT_EQ(p["style_count"], 2);
  EXPECT_EQ(p["new_style_count"], 2);
  EXPECT_EQ(p["option_count"], 3);
  EXPECT_EQ(p["total_qty"], 27);
  EXPECT_EQ(p["restricted_qty"], 4);
  // 23 units tagged 59,000 at 30% is 23 × 17,700; 4 units tagged 89,000 at 30% is 4 × 26,700.
  EXPECT_EQ(p["total_cost_amount"], 23 * 17700 + 4 * 26700);  // 30 % of the tag prices

  // exclude_restricted leaves the flagged second style out, and selling_rate_pct 35 sets the
  // selling price.
  const nlohmann::json commit{{"preview_id", p["preview_id"]}, {"stock_mode", "ADD"}, {"exclude_restricted", true},
                              {"update_existing_cost", true}, {"selling_rate_pct", 35}, {"actor", "sales_kim"}};
  // Without a token the commit gets 401 and books nothing; the first booked ADD below gives 15,
  // not 30.
  EXPECT_EQ(cloud.post("/api/v1/erp/packing-list/commit", commit).status, 401);
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  auto booked = cloud.post("/api/v1/erp/packing-list/commit", commit, token);
  ASSERT_EQ(booked.status, 200) << booked.body;
  EXPECT_TRUE(booked.json()["message"].is_string());

  auto detail = cloud.call("GET", "/api/v1/products/manage/detail?gid=PK26FW-001").json();
  EXPECT_EQ(detail["master"]["gname"], "니트 가디건, 오버핏");
  // The warehouse code kj from the upload is stored upper-cased.
  EXPECT_EQ(detail["master"]["warehouse_code"], "KJ");
  // 35% of 59,000 is 20,650, which rounds to 20,700.
  EXPECT_EQ(detail["master"]["price_selling"], 20700);  // 35 % of 59,000, to the hundred
  // The two pallet lines of size 95 add up to 15 on one option.
  EXPECT_EQ(stockByOption(cloud, "PK26FW-001"), (std::map<std::string, std::int64_t>{{"블랙/95", 15}, {"블랙/100", 8}}));
  EXPECT_EQ(cloud.call("GET", "/api/v1/products/manage/detail?gid=PK26FW-002").status, 404) << "restricted line left out";

  // Committing again adds; a REPLACE commit sets the sheet's quantities.
  ASSERT_EQ(cloud.post("/api/v1/erp/packing-list/commit", commit, token).status, 200);
  // ADD a second time: 15 + 15 = 30.
  EXPECT_EQ(stockByOption(cloud, "PK26FW-001")["블랙/95"], 30);
  auto replace = commit;
  replace["stock_mode"] = "REPLACE";
  ASSERT_EQ(cloud.post("/api/v1/erp/packing-list/commit", replace, token).status, 200);
  // REPLACE sets the sheet's summed quantity, so 30 goes back to 15 rather than on to 45.
  EXPECT_EQ(stockByOption(cloud, "PK26FW-001")["블랙/95"], 15);
}

TEST(DevCloudPacking, unknownLayoutAsksForHelpAndIsReadWithTheMappingSentBack) {
  CloudFixture cloud;
  // Semicolon-separated, with LF line ends and no known header, so it is not a known layout;
  // style, color and size sit together in the first column.
  const std::string sheet =
      "자재번호;자재내역;입고량;비고\n"
      "SPLSF38KU2-블랙-M;베이직 기모 맨투맨;12;\n"
      "ZZ26-777-아이보리-S;신규 스웨트셔츠;3;긴급\n";
  // Both files in one upload: the unknown sheet is set aside for help while the known one is still
  // counted.
  auto first = upload(cloud, {{{"new.csv", sheet}, {"pk.csv", kKnownLayout}}, {}});
  ASSERT_EQ(first.status, 200) << first.body;
  auto j = first.json();
  EXPECT_EQ(j["needs_agy_assist"], true);
  ASSERT_EQ(j["unrecognized_sheets"].size(), 1u);
  const auto& unknown = j["unrecognized_sheets"][0];
  EXPECT_EQ(unknown["file_name"], "new.csv");
  // A CSV file is reported as one sheet named Sheet1, which is also the second half of the
  // file|sheet mapping key.
  EXPECT_EQ(unknown["sheet_name"], "Sheet1");
  // Sample row 0 is the header, so index 1 is the first data row, with its empty last cell kept.
  EXPECT_EQ(unknown["sample_rows"][1], nlohmann::json({"SPLSF38KU2-블랙-M", "베이직 기모 맨투맨", "12", ""}));
  EXPECT_EQ(j["style_count"], 2) << "the known sheet is read all the same";

  // The mapping the workstation's analysis returns, keyed by file and sheet.
  const nlohmann::json mappings{{"new.csv|Sheet1",
                                 {{"header_row_index", 0}, {"style_col", 0}, {"sku_col", -1}, {"name_col", 1},
                                  {"brand_col", -1}, {"color_col", -1}, {"size_col", -1}, {"qty_col", 2},
                                  {"tag_price_col", -1}, {"cost_price_col", -1}, {"supply_rate_col", -1},
                                  {"pallet_col", -1}, {"box_col", -1}, {"restrict_col", -1},
                                  {"combined_sku_in_style", true}, {"format_title", "자재 입고표"}}}};
  // Only the unknown sheet is sent again, with the mapping as JSON text in inline_mappings_json;
  // -1 leaves a column unmapped, and combined_sku_in_style has the style cell split.
  auto second = upload(cloud, {{{"new.csv", sheet}}, {{"inline_mappings_json", mappings.dump()}}});
  ASSERT_EQ(second.status, 200) << second.body;
  auto k = second.json();
  EXPECT_EQ(k["needs_agy_assist"], false);
  EXPECT_EQ(k["style_count"], 2);
  EXPECT_EQ(k["existing_style_count"], 1) << "SPLSF38KU2 is in the catalogue";
  // 12 + 3 = 15 units over two styles.
  EXPECT_EQ(k["total_qty"], 15);

  const std::string token = cloud.login("sales_lee", kStaffPassword);
  const std::int64_t blackM = stockByOption(cloud, "SPLSF38KU2")["블랙/M"];  // 0 when the product lacks it
  ASSERT_EQ(cloud.post("/api/v1/erp/packing-list/commit", {{"preview_id", k["preview_id"]}, {"stock_mode", "ADD"}}, token).status, 200);
  // The combined cell ZZ26-777-아이보리-S becomes style ZZ26-777 with option 아이보리/S, so only the last
  // two hyphen parts are taken as color and size.
  EXPECT_EQ(stockByOption(cloud, "ZZ26-777"), (std::map<std::string, std::int64_t>{{"아이보리/S", 3}}));
  // Stock is added to whatever the existing option held before.
  EXPECT_EQ(stockByOption(cloud, "SPLSF38KU2")["블랙/M"], blackM + 12);

  // A four-byte body under an .xlsx name cannot be read as a workbook and gets 400.
  EXPECT_EQ(upload(cloud, {{{"pk.xlsx", "PK\x03\x04"}}, {}}).status, 400) << "a damaged workbook is refused";
}

}  // namespace
}  // namespace devcloud_test
