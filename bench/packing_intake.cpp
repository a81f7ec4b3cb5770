// Benchmark of the packing-list analysis in the development cloud: a workbook of 5,000 goods lines
// (shared strings, numbers, as a spreadsheet program writes it) read on its own, and uploaded to the
// analysis route over loopback. Prints the median and worst of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cloud_fixture.h"
#include "devcloud/packing/workbook.h"
#include "zip_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times how long one generated workbook of goods lines takes to read through the workbook reader
// directly, and then to go through the multipart analysis route of an in-process cloud fixture.
// workbook() writes the sheet XML and a shared-string table that the cells point into, then zips
// them into the workbook parts. main reads the workbook kRuns times and requires the header plus
// every line back each time. It then posts the workbook the same number of times and requires
// status 200 and the expected option count. Any failed check ends the program with 1.
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The table starts with the seven headers, so header cells take indices 0-6 and data strings are
// appended after them.
std::string workbook(int lines) {
  const char* header[] = {"스타일코드", "상품명", "브랜드", "컬러", "사이즈", "수량", "TAG가"};
  const char* colors[] = {"블랙", "화이트", "네이비", "그레이"};
  const char* sizes[] = {"S", "M", "L", "XL"};
  std::vector<std::string> strings(header, header + 7);
  // Returns a string's existing index or appends it, by linear search. In the first data line,
  // BN26-0 becomes 7, its product name 8, the brand 9, the color 10 and the size 11.
  auto sharedIndex = [&](const std::string& s) {
    auto it = std::find(strings.begin(), strings.end(), s);
    if (it != strings.end()) return static_cast<int>(it - strings.begin());
    strings.push_back(s);
    return static_cast<int>(strings.size()) - 1;
  };
  std::string rows = "<row r=\"1\">";
  // Builds the header row, cells A1 to G1, each a shared-string cell holding index c.
  for (int c = 0; c < 7; ++c) rows += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + "1\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  rows += "</row>";
  for (int i = 0; i < lines; ++i) {
    // Data rows start at 2 because row 1 holds the header.
    const std::string r = std::to_string(i + 2);
    const std::string style = "BN26-" + std::to_string(i / 16);
    auto s = [&](char col, const std::string& v) { return "<c r=\"" + std::string(1, col) + r + "\" t=\"s\"><v>" + std::to_string(sharedIndex(v)) + "</v></c>"; };
    auto n = [&](char col, long v) { return "<c r=\"" + std::string(1, col) + r + "\"><v>" + std::to_string(v) + "</v></c>"; };
    // Color changes every line and size every four lines, so a style's 16 lines cover each color
    // and size pair once, and no two lines share style, color and size. Quantity runs 1-9 and the
    // price 29000-35000 in steps of 1000.
    rows += "<row r=\"" + r + "\">" + s('A', style) + s('B', "벤치 상품 " + std::to_string(i / 16)) + s('C', "스파오") +
            s('D', colors[i % 4]) + s('E', sizes[(i / 4) % 4]) + n('F', 1 + i % 9) + n('G', 29000 + (i % 7) * 1000) + "</row>";
  }
  // Written after the rows, because building the rows is what fills the table; strings go in
  // without escaping.
  std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (const auto& str : strings) sst += "<si><t>" + str + "</t></si>";
  sst += "</sst>";
  return devcloud_test::buildZip(devcloud_test::workbookParts({{"입고", devcloud_test::sheetXml(rows)}}, sst));
}

// Takes the vector by value so sorting leaves the caller's copy alone. With 9 runs the median is
// index 4, the fifth smallest.
void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %8.1f ms  worst %8.1f ms  (%zu runs)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main() {
  constexpr int kLines = 5000;
  constexpr int kRuns = 9;
  const std::string book = workbook(kLines);
  std::printf("workbook: %d goods lines, %zu bytes packed\n", kLines, book.size());

  std::vector<double> read;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = Clock::now();
    std::string error;
    auto sheets = devcloud::readUploadSheets("bench.xlsx", book, &error);
    read.push_back(msSince(t));
    // Expects kLines + 1 rows in the first sheet: the header plus each goods line.
    if (!sheets || (*sheets)[0].rows.size() != kLines + 1) {
      std::fprintf(stderr, "workbook not read: %s\n", error.c_str());
      return 1;
    }
  }
  report("read the workbook (zip + XML)", read);

  devcloud_test::CloudFixture cloud;
  const std::string boundary = "----BrimvaultBench";
  // One form part named files carrying the raw zip bytes, closed by the boundary followed by two
  // dashes.
  const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"bench.xlsx\"\r\n" +
                           "Content-Type: application/octet-stream\r\n\r\n" + book + "\r\n--" + boundary + "--\r\n";
  std::vector<double> route;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = Clock::now();
    auto answer = cloud.call("POST", "/api/v1/erp/packing-list/parse", body, {"Content-Type: multipart/form-data; boundary=" + boundary});
    route.push_back(msSince(t));
    // Each line is a distinct style, color and size combination, so the route must count exactly
    // kLines options.
    if (answer.status != 200 || answer.json()["option_count"] != kLines) {
      std::fprintf(stderr, "analysis failed: %d %s\n", answer.status, answer.body.substr(0, 300).c_str());
      return 1;
    }
  }
  report("upload and analysis route (loopback)", route);
  return 0;
}
