/*
 * Tests the two packing routes, agy-analyze and agy-status, by giving each handler a built
 * request, a body reader, the local CORS hook and a FakeTools set in place of the real tool. The
 * analyze tests check two things. A well-formed request answers 200 JSON whose errors read
 * "file[sheet]: message" and whose mappings are keyed "file|sheet". Refusals come as plain text in
 * a fixed order: method, then tool lookup, then body. Counters on the fakes (finds, body reads,
 * analyzed sheets) show which steps ran, and the status tests check that OPTIONS is answered
 * before any tool lookup.
 */
#include "agy/packing_routes.h"

#include <gtest/gtest.h>

#include "net/local_answers.h"
#include "support/fake_exchange.h"

namespace {

// Path, raw path and target all carry the same text. The bridge origin is the page origin, which
// every test expects back as Access-Control-Allow-Origin.
net::Request request(const char* method, const char* path) {
  net::Request r;
  r.bridgeOrigin = testing_support::kPageOrigin;
  r.method = method;
  r.path = r.rawPath = r.target = path;
  return r;
}

// The rows of one sheet as text: "null" or the cells joined by "," in brackets, rows joined by ";".
std::string describe(const agy::SampleRows& rows) {
  std::string out;
  for (const auto& row : rows) {
    if (!out.empty()) out += ';';
    if (!row) {
      out += "null";
      continue;
    }
    out += '[';
    // Cells are joined by "," with nothing before the first, so a row ["x", ""] shows as "[x,]"; a
    // null cell that reaches the tool as empty text looks the same.
    for (std::size_t i = 0; i < row->size(); ++i) out += (i ? "," : "") + (*row)[i];
    out += ']';
  }
  return out;
}

// Tools that find a binary (or not) and answer per sheet from the first cell of its first row:
// "fail:<msg>" fails with <msg>, anything else becomes the format title.
struct FakeTools {
  // Only this default path gets a version string from version(). Any other non-empty path stands
  // for a tool that printed none, and "" stands for no tool found.
  std::string binary = "/opt/agy/agy";
  // Counts find() calls, so a test can tell whether the route looked for the tool before refusing.
  int finds = 0;
  std::vector<std::string> analyzed;  // describe() of each sheet's rows, in call order

  agy::AgyTools tools() {
    agy::AgyTools t;
    t.find = [this] {
      ++finds;
      return binary;
    };
    t.version = [](const std::string& bin) { return bin == "/opt/agy/agy" ? "agy 1.4.2" : ""; };
    t.analyze = [this](const std::string&,
                       const agy::SampleRows& rows) -> std::variant<agy::LocalPackingColumnMapping, std::string> {
      // The key cell is "" when there are no rows, when the first row is null or when the first
      // row has no cells.
      const std::string first = rows.empty() || !rows[0] || rows[0]->empty() ? "" : (*rows[0])[0];
      analyzed.push_back(describe(rows));
      // rfind from position 0 is a prefix test, and substr(5) drops the five characters of
      // "fail:", so "fail:x" fails with "x".
      if (first.rfind("fail:", 0) == 0) return first.substr(5);
      agy::LocalPackingColumnMapping m;
      m.formatTitle = first;
      // box_col is -1 in mappingJson while every other member there is 0 or false, which the
      // default-built mapping has to serialize to.
      m.boxCol = -1;
      return m;
    };
    return t;
  }
};

// The exact JSON the route writes for one FakeTools mapping, members in serialized order, with
// only the title varying.
std::string mappingJson(const std::string& title) {
  return R"({"header_row_index":0,"style_col":0,"sku_col":0,"name_col":0,"brand_col":0,"color_col":0,"size_col":0,)"
         R"("qty_col":0,"tag_price_col":0,"cost_price_col":0,"supply_rate_col":0,"pallet_col":0,"box_col":-1,)"
         R"("restrict_col":0,"combined_sku_in_style":false,"format_title":")" +
         title + R"("})";
}

}  // namespace

TEST(AgyAnalyzeRoute, answersPerSheet) {
  struct Case {
    const char* name;
    std::string body;
    std::string answer;
    std::vector<std::string> analyzed;
  };
  // Each case gives the body, the whole answer without its line end, and the describe() text of
  // each sheet the tool saw, in call order. In these cases success is true only when a mapping
  // came back, and errors is null, not [], when nothing failed. "B|<s>" sorts before "z|y|s"
  // because 'B' is below 'z' byte-wise, and '<' and '>' come escaped. A sheet without names gets
  // key "|" and title "", and its null sample_rows reach the tool as no rows.
  const std::vector<Case> cases{
      {"no sheets", R"({"sheets":[]})", R"({"errors":null,"mappings":{},"success":false})", {}},
      {"missing sheets member", R"({})", R"({"errors":null,"mappings":{},"success":false})", {}},
      {"one fails, one succeeds",
       R"({"sheets":[{"file_name":"pk.xlsx","sheet_name":"Sheet1","sample_rows":[["fail:agy 분석 미완료: "]]},)"
       R"({"file_name":"pk.xlsx","sheet_name":"Sheet2","sample_rows":[["A"]]}]})",
       R"({"errors":["pk.xlsx[Sheet1]: agy 분석 미완료: "],"mappings":{"pk.xlsx|Sheet2":)" + mappingJson("A") +
           R"(},"success":true})",
       {"[fail:agy 분석 미완료: ]", "[A]"}},
      {"same key: the later sheet wins",
       R"({"sheets":[{"file_name":"a","sheet_name":"s","sample_rows":[["first"]]},)"
       R"({"file_name":"a","sheet_name":"s","sample_rows":[["second"]]}]})",
       R"({"errors":null,"mappings":{"a|s":)" + mappingJson("second") + R"(},"success":true})",
       {"[first]", "[second]"}},
      {"separator inside a name, keys in byte order",
       R"({"sheets":[{"file_name":"z|y","sheet_name":"s","sample_rows":[["Z"]]},)"
       R"({"file_name":"B","sheet_name":"<s>","sample_rows":[["B"]]}]})",
       R"({"errors":null,"mappings":{"B|\u003cs\u003e":)" + mappingJson("B") + R"(,"z|y|s":)" + mappingJson("Z") +
           R"(},"success":true})",
       {"[Z]", "[B]"}},
      {"every sheet fails: still 200",
       R"({"sheets":[{"file_name":"f","sheet_name":"1","sample_rows":[["fail:x"]]},)"
       R"({"file_name":"f","sheet_name":"2","sample_rows":[["fail:y"]]}]})",
       R"({"errors":["f[1]: x","f[2]: y"],"mappings":{},"success":false})",
       {"[fail:x]", "[fail:y]"}},
      {"failure beside a sheet without names",
       R"({"sheets":[{"file_name":"f","sheet_name":"1","sample_rows":[["fail:x"]]},{"sample_rows":null}]})",
       R"({"errors":["f[1]: x"],"mappings":{"|":)" + mappingJson("") + R"(},"success":true})",
       {"[fail:x]", ""}},
      {"null rows and cells, unknown members, trailing data not read",
       R"({"sheets":[{"file_name":"f","sheet_name":"s","sample_rows":[null,["x",null],[]],"x":1}],"y":2} trailing)",
       R"({"errors":null,"mappings":{"f|s":)" + mappingJson("") + R"(},"success":true})",
       {"null;[x,];[]"}},
  };
  for (const auto& c : cases) {
    FakeTools fake;
    // The body reader hands back the case body as a present value.
    auto resp = agy::handleAgyAnalyze(request("POST", "/api/local/packing/agy-analyze"),
                                      [&] { return std::optional<std::string>(c.body); }, &net::setLocalBridgeCORS,
                                      fake.tools());
    EXPECT_EQ(resp.status, 200) << c.name;
    EXPECT_EQ(resp.headers.get("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin) << c.name;
    // Every answer ends with a line feed after the JSON.
    EXPECT_EQ(resp.body, c.answer + "\n") << c.name;
    // Both sheets with the same file and sheet name are sent to the tool; only the mappings object
    // keeps just the later one.
    EXPECT_EQ(fake.analyzed, c.analyzed) << c.name;
  }
}

TEST(AgyAnalyzeRoute, refusalsArePlainTextAndComeInOrder) {
  struct Case {
    const char* name;
    const char* method;
    std::string binary;
    std::optional<std::string> body;
    int status;
    std::string message;
    int finds;
    int bodyReads;
  };
  // Order is fixed. A GET gets 405 before the tool is looked for, and a missing tool gets 404
  // before the body is read. Only then do bad JSON, an empty or unreadable body, a non-text cell,
  // a sheets member that is no list, or a numeric file name give 400.
  const std::vector<Case> cases{
      {"GET", "GET", "/opt/agy/agy", "{}", 405, R"({"error":"Method not allowed"})", 0, 0},
      {"no tool: found out before the body is read", "POST", "", "not json", 404,
       R"({"error":"로컬 PC에서 Antigravity CLI(agy.exe)를 찾을 수 없습니다."})", 1, 0},
      {"not JSON", "POST", "/opt/agy/agy", "sheets", 400, R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"empty body", "POST", "/opt/agy/agy", "", 400, R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"body that cannot be read", "POST", "/opt/agy/agy", std::nullopt, 400, R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"a cell that is a number", "POST", "/opt/agy/agy", R"({"sheets":[{"sample_rows":[["a",1]]}]})", 400,
       R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"a cell that is an object", "POST", "/opt/agy/agy", R"({"sheets":[{"sample_rows":[[{}]]}]})", 400,
       R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"sheets not a list", "POST", "/opt/agy/agy", R"({"sheets":{}})", 400, R"({"error":"잘못된 요청입니다."})", 1, 1},
      {"file name a number", "POST", "/opt/agy/agy", R"({"sheets":[{"file_name":7}]})", 400,
       R"({"error":"잘못된 요청입니다."})", 1, 1},
  };
  for (const auto& c : cases) {
    FakeTools fake;
    fake.binary = c.binary;
    // Counts body reads; the 405 and 404 cases need it to stay 0.
    int bodyReads = 0;
    auto resp = agy::handleAgyAnalyze(
        request(c.method, "/api/local/packing/agy-analyze"),
        [&] {
          ++bodyReads;
          return c.body;
        },
        &net::setLocalBridgeCORS, fake.tools());
    EXPECT_EQ(resp.status, c.status) << c.name;
    // Refusal bodies are written as JSON text but go out as plain text with nosniff.
    EXPECT_EQ(resp.headers.get("Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin) << c.name;
    EXPECT_EQ(resp.body, c.message + "\n") << c.name;
    EXPECT_EQ(fake.finds, c.finds) << c.name;
    EXPECT_EQ(bodyReads, c.bodyReads) << c.name;
    // No refusal reaches the tool.
    EXPECT_TRUE(fake.analyzed.empty()) << c.name;
  }
}

TEST(AgyStatusRoute, availabilityBinaryAndVersion) {
  struct Case {
    const char* name;
    const char* method;
    std::string binary;
    int status;
    std::string body;
    int finds;
  };
  // POST is answered like GET. "Not found" answers only available:false, with no binary or version
  // members. OPTIONS gets 200 and an empty body from the CORS hook alone, and never calls find().
  const std::vector<Case> cases{
      {"found", "GET", "/opt/agy/agy", 200, R"({"available":true,"binary":"/opt/agy/agy","version":"agy 1.4.2"})" "\n", 1},
      {"found, printed no version", "POST", "/usr/bin/agy", 200,
       R"({"available":true,"binary":"/usr/bin/agy","version":""})" "\n", 1},
      {"not found", "GET", "", 200, R"({"available":false})" "\n", 1},
      {"OPTIONS answered by CORS alone", "OPTIONS", "/opt/agy/agy", 200, "", 0},
  };
  for (const auto& c : cases) {
    FakeTools fake;
    fake.binary = c.binary;
    auto resp = agy::handleAgyStatus(request(c.method, "/api/local/packing/agy-status"), &net::setLocalBridgeCORS,
                                     fake.tools());
    EXPECT_EQ(resp.status, c.status) << c.name;
    EXPECT_EQ(resp.body, c.body) << c.name;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin) << c.name;
    EXPECT_EQ(fake.finds, c.finds) << c.name;
  }
  // The analyze route keeps the same preflight rule.
  FakeTools fake;
  auto preflight = agy::handleAgyAnalyze(request("OPTIONS", "/api/local/packing/agy-analyze"),
                                         [] { return std::optional<std::string>("{}"); }, &net::setLocalBridgeCORS,
                                         fake.tools());
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.body, "");
  EXPECT_EQ(fake.finds, 0) << "OPTIONS looks for no tool";
}
