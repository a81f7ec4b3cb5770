// Packing-list workbooks and archives: Excel's cell forms read as text, the committed workbooks
// made by fixtures/make_workbooks.py, hostile uploads refused quickly, and the upload route
// reading .xlsx and .zip files end to end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/packing/workbook.h"
#include "zip_builder.h"

namespace devcloud_test {
namespace {

using devcloud::readUploadSheets;
using devcloud::SheetRows;

// Reads a file from the fixtures folder beside this source file. A missing or empty file adds a
// failure but still returns the empty string, so the caller's later checks fail too.
std::string fixture(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str().empty()) ADD_FAILURE() << "missing fixture " << path;
  return ss.str();
}

TEST(DevCloudWorkbook, excelCellFormsReadAsText) {
  // Shared strings with rich runs and a phonetic guide, a built-in and a custom date style, a
  // boolean, an inline string, a skipped column and a skipped row.
  const std::string shared =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
      R"(<si><t>스타일코드</t></si><si><r><t>니트 </t></r><r><rPr><b/></rPr><t>가디건</t></r><rPh sb="0" eb="1"><t>ニット</t></rPh></si>)"
      R"(<si><t xml:space="preserve"> 공백 </t></si></sst>)";
  // A cell's s picks a cellXfs entry. s=1 is built-in format 14 and reads as a date, and s=2 is
  // the custom date-time format 164. s=3 is the custom format 165, whose quoted text holds no date
  // codes, so its 12 reads as plain 12.
  const std::string styles =
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1">)"
      R"(<numFmt numFmtId="164" formatCode="yyyy\-mm\-dd\ hh:mm"/><numFmt numFmtId="165" formatCode="&quot;day&quot;\ 0"/></numFmts>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
      R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
  // Row 1 skips column B, and the rows jump from 1 to 3. The reader must fill these gaps with an
  // empty cell and an empty row.
  const std::string rows =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
      R"(<row r="3"><c r="A3"><v>39000</v></c><c r="B3"><v>7.5</v></c><c r="C3"><v>0.30000000000000004</v></c>)"
      R"(<c r="D3" s="1"><v>46357</v></c><c r="E3" s="2"><v>46357.5</v></c><c r="F3" s="3"><v>12</v></c>)"
      R"(<c r="G3" t="b"><v>1</v></c><c r="H3" t="inlineStr"><is><r><t>인라</t></r><r><t>인</t></r><rPh><t>イン</t></rPh></is></c><c r="I3" t="s"><v>2</v></c>)"
      R"(<c r="J3" t="str"><f>A1</f><v>식</v></c><c r="K3" s="1"/></row>)";
  // The second sheet has no rows and must come back as an empty list, after the first sheet in
  // workbook order.
  const auto zip = buildZip(workbookParts({{"시트A", sheetXml(rows)}, {"빈시트", sheetXml("")}}, shared, styles));
  std::string error;
  auto book = devcloud::readWorkbook(zip, &error);
  ASSERT_TRUE(book) << error;
  ASSERT_EQ(book->size(), 2u);
  EXPECT_EQ((*book)[0].first, "시트A");
  EXPECT_EQ((*book)[1].first, "빈시트");
  EXPECT_TRUE((*book)[1].second.empty());
  // Rich runs and inline runs are joined and their phonetic guides dropped, and
  // 0.30000000000000004 prints as 0.3. Serial 46357 reads as 2026-12-01 and 46357.5 as noon that
  // day, t="b" 1 as TRUE, and a formula cell gives its cached value. Preserved spaces stay, and
  // the valueless styled K3 adds no trailing column.
  const SheetRows want = {
      {"스타일코드", "", "니트 가디건"},
      {},
      {"39000", "7.5", "0.3", "2026-12-01", "2026-12-01 12:00:00", "12", "TRUE", "인라인", " 공백 ", "식"},
  };
  EXPECT_EQ((*book)[0].second, want);
}

TEST(DevCloudWorkbook, workbooksSavedByASpreadsheetLibrary) {
  std::string error;
  // One entry per sheet of the workbook, each carrying the upload's file name and its sheet name.
  auto known = readUploadSheets("pk.xlsx", fixture("packing_known.xlsx"), &error);
  ASSERT_TRUE(known) << error;
  ASSERT_EQ(known->size(), 2u);
  EXPECT_EQ((*known)[0].fileName, "pk.xlsx");
  EXPECT_EQ((*known)[0].sheetName, "입고내역");
  const auto& rows = (*known)[0].rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"XL26FW-001", "울 블렌드 코트", "르까프", "블랙", "95", "3", "189000", "2026-12-01"}));
  EXPECT_EQ(rows[4][5], "7") << "a whole number stored as 7.0";
  EXPECT_EQ(rows[4][7], "2026-12-02 09:30:00");

  // Inside a zip, each sheet is named by the archive name plus the member's path, and a CSV member
  // becomes a single sheet called Sheet1.
  auto zipped = readUploadSheets("lists.zip", fixture("packing_lists.zip"), &error);
  ASSERT_TRUE(zipped) << error;
  std::vector<std::string> keys;
  for (const auto& s : *zipped) keys.push_back(s.fileName + "|" + s.sheetName);
  EXPECT_EQ(keys, (std::vector<std::string>{"lists.zip/lists/packing_known.xlsx|입고내역",
                                            "lists.zip/lists/packing_known.xlsx|메모", "lists.zip/lists/extra.csv|Sheet1"}))
      << "the resource fork folder is passed over";
}

TEST(DevCloudWorkbook, hostileOrBrokenUploadsAreRefusedQuickly) {
  const std::string known = fixture("packing_known.xlsx");
  std::string manyRows;
  // 100,000 one-cell rows, to build a sheet larger than the reader accepts.
  for (int r = 1; r <= 100000; ++r) manyRows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
  // The sheet declares nested entities in its DOCTYPE, and the expected error names the DTD, so
  // the declaration itself is what gets refused.
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>)"
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>)";
  struct Case {
    const char* what;
    std::string fileName;
    std::string data;
    const char* errorHas;
  };
  // Each case names a fragment its error must contain. pk.xls is refused by its name even though
  // its bytes are a valid workbook. 80u << 20 is 83,886,080 zero bytes, and a row numbered
  // INT64_MIN must end in the same error as the 100,000-row sheet.
  const Case cases[] = {
      {"not a zip at all", "pk.xlsx", "스타일코드,수량\nA,1\n", "zip"},
      {"a workbook cut in half", "pk.xlsx", known.substr(0, known.size() / 2), "zip"},
      {"an old binary workbook", "pk.xls", known, "지원하지 않는 파일 형식"},
      {"a zip without a workbook", "pk.xlsx", buildZip({{"readme.txt", "hello"}}), "workbook.xml"},
      {"a member path that climbs out", "lists.zip", buildZip({{"../evil.csv", "a,b\n"}}), "허용되지 않는 경로"},
      {"an absolute member path", "lists.zip", buildZip({{"/etc/evil.csv", "a,b\n"}}), "허용되지 않는 경로"},
      {"a zip bomb", "lists.zip", buildZip({{"bomb.csv", std::string(80u << 20, '0')}}), "너무 큽니다"},
      {"a zip with nothing to read", "lists.zip", buildZip({{"photo.jpg", "jpeg"}}), "읽을 수 있는 패킹리스트"},
      {"a sheet of 100,000 rows", "big.xlsx", buildZip(workbookParts({{"S", sheetXml(manyRows)}})), "행이 너무 많습니다"},
      {"a row numbered below the first", "low.xlsx",
       buildZip(workbookParts({{"S", sheetXml(R"(<row r="-9223372036854775808"><c><v>1</v></c></row>)")}})),
       "행이 너무 많습니다"},
      {"entity declarations", "pk.xlsx", buildZip(workbookParts({{"S", laughs}})), "DTD"},
      {"a damaged sheet", "pk.xlsx", buildZip(workbookParts({{"S", "<worksheet><sheetData><row>"}})), "XML이 손상"},
      {"a CSV of 100,000 lines", "big.csv", std::string(100000, '\n'), "행이 너무 많습니다"},
  };
  // Each case is timed on steady_clock, which changes to the wall clock cannot affect. It must be
  // refused within 5 seconds, so a slow refusal still fails.
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    auto sheets = readUploadSheets(c.fileName, c.data, &error);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(sheets) << c.what;
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.what << ": " << error;
    EXPECT_LT(ms, 5000) << c.what << " took too long";
  }
}

// The multipart boundary. It must not occur inside any uploaded file's bytes, or the body would be
// split there.
constexpr const char* kBoundary = "----BrimvaultWorkbookBoundary";

// Builds the multipart body by hand: an optional inline_mappings_json part first, then one "files"
// part per upload, then the closing boundary with its trailing "--", every line ending in CRLF.
Answer uploadFiles(CloudFixture& cloud, const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& inlineMappings = "") {
  std::string body;
  if (!inlineMappings.empty()) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"inline_mappings_json\"\r\n\r\n" +
            inlineMappings + "\r\n";
  }
  for (const auto& [name, content] : files) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";
  return cloud.call("POST", "/api/v1/erp/packing-list/parse", body,
                    {std::string("Content-Type: multipart/form-data; boundary=") + kBoundary});
}

TEST(DevCloudWorkbook, uploadRouteReadsWorkbooksAndZips) {
  CloudFixture cloud;
  auto known = uploadFiles(cloud, {{"pk.xlsx", fixture("packing_known.xlsx")}});
  ASSERT_EQ(known.status, 200) << known.body;
  // The known workbook yields 2 styles totalling 12 pieces.
  EXPECT_EQ(known.json()["needs_agy_assist"], false) << "the blank second sheet is not asked about";
  EXPECT_EQ(known.json()["style_count"], 2);
  EXPECT_EQ(known.json()["total_qty"], 12);

  // The zip adds its CSV to the known workbook: 3 styles and 21 pieces.
  auto zipped = uploadFiles(cloud, {{"lists.zip", fixture("packing_lists.zip")}});
  ASSERT_EQ(zipped.status, 200) << zipped.body;
  EXPECT_EQ(zipped.json()["style_count"], 3);
  EXPECT_EQ(zipped.json()["total_qty"], 21);

  // An unrecognized sheet comes back with its file and sheet name and sample rows, so its columns
  // can be mapped by hand.
  auto unknown = uploadFiles(cloud, {{"uk.xlsx", fixture("packing_unknown.xlsx")}});
  ASSERT_EQ(unknown.status, 200) << unknown.body;
  auto u = unknown.json();
  EXPECT_EQ(u["needs_agy_assist"], true);
  ASSERT_EQ(u["unrecognized_sheets"].size(), 1u);
  EXPECT_EQ(u["unrecognized_sheets"][0]["file_name"], "uk.xlsx");
  EXPECT_EQ(u["unrecognized_sheets"][0]["sheet_name"], "PL");
  EXPECT_EQ(u["unrecognized_sheets"][0]["sample_rows"][1],
            nlohmann::json({"UK26-100", "코듀로이 셔츠", "베이지", "L", "4", "49000"}));

  // The key "file|sheet" matches the names the previous answer gave, and the column numbers are
  // zero-based with row 0 as the header, as sample row 1 shows the style in column 0. Sent with
  // the same file, it lets the sheet be read: 2 styles, 10 pieces.
  const nlohmann::json mappings{{"uk.xlsx|PL",
                                 {{"header_row_index", 0}, {"style_col", 0}, {"name_col", 1}, {"color_col", 2},
                                  {"size_col", 3}, {"qty_col", 4}, {"tag_price_col", 5}}}};
  auto second = uploadFiles(cloud, {{"uk.xlsx", fixture("packing_unknown.xlsx")}}, mappings.dump());
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.json()["needs_agy_assist"], false);
  EXPECT_EQ(second.json()["style_count"], 2);
  EXPECT_EQ(second.json()["total_qty"], 10);

  // The same 80 MiB member sent through the route gives a 400 carrying the reader's error.
  auto bomb = uploadFiles(cloud, {{"lists.zip", buildZip({{"bomb.csv", std::string(80u << 20, '0')}})}});
  EXPECT_EQ(bomb.status, 400);
  EXPECT_NE(bomb.json()["error"].get<std::string>().find("너무 큽니다"), std::string::npos) << bomb.body;
}

}  // namespace
}  // namespace devcloud_test
