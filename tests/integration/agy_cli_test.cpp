// The sheet-analysis bridge against a real child process: the project's fake CLI records how it was
// started and answers from files beside it; the routes are reached through the real route table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "agy/packing_routes.h"
#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "net/http_server.h"
#include "net/proxy/reverse_proxy.h"
#include "support/raw_http.h"
#include "support/served_router.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
// A Windows program needs its extension to be started by path.
constexpr const char* kToolName = "agy.exe";
#else
constexpr const char* kToolName = "agy";
#endif
// The error text a run gets when the fake tool is still running at its time limit, whether or not
// it printed an answer or closed its output first.
constexpr const char* kKilled = "agy 실행 실패: stopped at its time limit";

// A path as the product takes it: UTF-8 text (fs::path::string() would use the ANSI code page on Windows).
std::string utf8(const fs::path& p) {
  // With C++20 u8string() yields char8_t text, so its bytes are copied one by one into a plain
  // std::string the product's functions accept.
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The path as a JSON text carries it (Windows paths have backslashes).
std::string jsonEscaped(const std::string& text) {
  // Only backslash and double quote are escaped, enough for a temporary-folder path compared
  // against the status body; for example C:\a becomes C:\\a.
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The fake tool prints this from answer.txt: the response wraps a fenced JSON block, and its
// qty_col of 7 is what a successful analysis must hand back.
const char* kSuccess = R"({"status":"SUCCESS","response":"```json\n{\"header_row_index\":1,\"qty_col\":7}\n```"})";

class AgyCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests apart; remove_all
    // clears anything left by an earlier run that died before TearDown.
    dir_ = fs::temp_directory_path() / ("agy-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // A non-ASCII folder name with a space in it, and a space in the working folder, check that
    // paths reach the child unchanged.
    toolDir_ = dir_ / fs::path(u8"도구 folder");
    workDir_ = dir_ / "work dir";
    fs::create_directories(toolDir_);
    fs::create_directories(workDir_);
    fs::copy_file(FAKE_AGY_EXE, toolDir_ / kToolName);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string tool() const { return utf8(toolDir_ / kToolName); }
  // Writes a control file beside the tool; the fake CLI reads these to choose its answer, exit
  // status or hang.
  void script(const std::string& name, const std::string& content) const {
    std::ofstream(toolDir_ / name, std::ios::binary) << content;
  }
  std::string recorded(const std::string& name) const {
    std::ifstream in(toolDir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // record.args holds each argument followed by a NUL, so "a\0b\0" gives {"a","b"}; text after the
  // last NUL would be dropped.
  std::vector<std::string> recordedArgs() const {
    std::vector<std::string> args;
    std::string all = recorded("record.args");
    std::size_t start = 0;
    for (std::size_t nul; (nul = all.find('\0', start)) != std::string::npos; start = nul + 1) {
      args.push_back(all.substr(start, nul - start));
    }
    return args;
  }
  std::variant<agy::LocalPackingColumnMapping, std::string> analyze(const agy::SampleRows& rows,
                                                                    std::chrono::milliseconds limit = 20s) {
    return agy::runLocalAgyAnalyzeSheet(tool(), rows, utf8(workDir_), limit);
  }

  fs::path dir_, toolDir_, workDir_;
};

// An empty string stands for a mapping, so one EXPECT_EQ covers both outcomes.
std::string errorOf(const std::variant<agy::LocalPackingColumnMapping, std::string>& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
}

}  // namespace

TEST_F(AgyCli, argumentsArriveUnchangedInTheWorkingFolder) {
  script("answer.txt", kSuccess);
  // Shell syntax in cells must reach the tool as plain text inside the one prompt argument.
  const agy::SampleRows rows{std::vector<std::string>{"$(touch pwned)", "`touch pwned`; echo \"q\" > x", "a'b"},
                             std::vector<std::string>{"* ?", "%PATH%", "줄\n바꿈"}};
  auto result = analyze(rows);
  ASSERT_EQ(errorOf(result), "");
  EXPECT_EQ(std::get<agy::LocalPackingColumnMapping>(result).qtyCol, 7);
  // The recorded argument list must equal what analyzeArguments builds for the same rows, so
  // quotes, backquotes, $(...), % and newlines arrive as data.
  EXPECT_EQ(recordedArgs(), agy::analyzeArguments(rows));
  EXPECT_EQ(recordedArgs().size(), 9u);
  EXPECT_EQ(recorded("record.cwd"), utf8(workDir_));
  // No shell ran the cells: neither folder gained the file their commands would have made.
  EXPECT_FALSE(fs::exists(workDir_ / "pwned"));
  EXPECT_FALSE(fs::exists(toolDir_ / "pwned"));
}

TEST_F(AgyCli, exitStatusTimeOutAndStartFailure) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;  // "" = mapping
  };
  const std::vector<Case> cases{
      {"exit 1, nothing printed", {{"exit_status", "1"}}, "agy 실행 실패: exit status 1"},
      {"exit 1 after a complete answer", {{"exit_status", "1"}, {"answer.txt", kSuccess}}, "agy 실행 실패: exit status 1"},
      {"still running at the limit, nothing printed", {{"hang", ""}}, kKilled},
      {"still running after printing the answer", {{"hang", ""}, {"answer.txt", kSuccess}}, kKilled},
      {"output closed but still running", {{"hang_closed", ""}}, kKilled},
      {"answer without SUCCESS", {{"answer.txt", R"({"status":"FAILED","error":"login required"})"}},
       "agy 분석 미완료: login required"},
  };
  for (const auto& c : cases) {
    // Each case first removes every control file a previous case may have written, so cases do not
    // leak into one another.
    for (const char* f : {"exit_status", "hang", "hang_closed", "answer.txt"}) fs::remove(toolDir_ / f);
    for (const auto& [name, content] : c.files) script(name, content);
    // A 700 ms limit keeps the hanging cases short; the exit-status cases show that a nonzero exit
    // wins over a complete printed answer.
    EXPECT_EQ(errorOf(analyze({}, 700ms)), c.error) << c.name;
  }

#ifndef _WIN32  // Windows has no execute permission to take away
  ::chmod(tool().c_str(), 0644);
  EXPECT_EQ(errorOf(analyze({})), "agy 실행 실패: start " + tool() + ": permission denied");
#endif
}

TEST_F(AgyCli, eachAnalysisRunsInAnEmptyFolderOfItsOwnRemovedAfterwards) {
  // The parent stands for the temporary folder, which also holds the debug log and the browser profile.
  std::ofstream(workDir_ / "brimvault_client_debug.log") << "log";
  fs::create_directories(workDir_ / "brimvault_edge_profile");
  const auto parentHoldsOnlyItsOwn = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(workDir_)) names.push_back(utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names == std::vector<std::string>{"brimvault_client_debug.log", "brimvault_edge_profile"};
  };
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string error;
  };
  const std::vector<Case> cases{
      {"answer, leaving a file behind", {"answer.txt", "litter"}, ""},
      {"second answer", {"answer.txt", "litter"}, ""},
      {"killed at the limit", {"hang", "litter"}, kKilled},
  };
  std::set<std::string> folders;
  for (const auto& c : cases) {
    // record.cwd is removed too, so a case cannot pass by reading the folder an earlier run
    // recorded.
    for (const char* f : {"hang", "answer.txt", "litter", "record.cwd"}) fs::remove(toolDir_ / f);
    for (const auto& f : c.files) script(f, f == std::string("answer.txt") ? kSuccess : "");
    EXPECT_EQ(errorOf(agy::runAgyAnalyzeInScratchFolder(tool(), {}, utf8(workDir_), 700ms)), c.error) << c.name;
    // The fake records its working folder, and how many entries it held at start, which must be
    // "0".
    const fs::path cwd = fs::u8path(recorded("record.cwd"));
    EXPECT_EQ(utf8(cwd.parent_path()), utf8(workDir_)) << c.name;
    EXPECT_TRUE(utf8(cwd.filename()).starts_with("brimvault_agy_")) << c.name;
    EXPECT_EQ(recorded("record.cwd_entries"), "0") << c.name;
    EXPECT_TRUE(parentHoldsOnlyItsOwn()) << c.name;
    folders.insert(utf8(cwd));
  }
  // Three runs, three distinct folder names: no scratch folder is reused.
  EXPECT_EQ(folders.size(), cases.size());

  // No folder, no run.
  fs::remove(toolDir_ / "record.cwd");
  // A parent that does not exist means the scratch folder cannot be made, and the tool is never
  // started, so no record.cwd appears.
  const auto error = errorOf(agy::runAgyAnalyzeInScratchFolder(tool(), {}, utf8(dir_ / "missing"), 700ms));
  EXPECT_TRUE(error.starts_with("agy 실행 실패: 작업 폴더를 만들 수 없음: ")) << error;
  EXPECT_FALSE(fs::exists(toolDir_ / "record.cwd"));
}

TEST_F(AgyCli, versionProbe) {
  // Surrounding spaces and blank lines are trimmed from the printed version; text on stderr alone,
  // or a nonzero exit even with valid text, yields "".
  script("version.txt", "  agy version 1.4.2\n\n");
  EXPECT_EQ(agy::probeAgyVersion(tool(), 4s), "agy version 1.4.2");
  EXPECT_EQ(recordedArgs(), std::vector<std::string>{"--version"});
  fs::remove(toolDir_ / "version.txt");
  script("version.stderr", "agy 1.4.2\n");
  EXPECT_EQ(agy::probeAgyVersion(tool(), 4s), "");
  fs::remove(toolDir_ / "version.stderr");
  script("version.txt", "agy version 1.4.2\n");
  script("exit_status", "1");
  EXPECT_EQ(agy::probeAgyVersion(tool(), 4s), "");
  fs::remove(toolDir_ / "exit_status");
}

TEST_F(AgyCli, discoveryOnARealFileTree) {
  fs::create_directories(dir_ / "home/.gemini/bin");
  fs::create_directories(dir_ / "bin");
  fs::copy_file(tool(), dir_ / "bin/agy");
  // AGY_PATH naming a folder is passed over, and the nonexistent PATH entry is skipped before the
  // real bin folder.
  std::map<std::string, std::string> env{{"AGY_PATH", utf8(toolDir_)},  // a folder: passed over
                                         {"HOME", utf8(dir_ / "home")},
                                         {"PATH", "/nonexistent:" + utf8(dir_ / "bin")}};
  agy::AgySearchEnv search = agy::AgySearchEnv::system();
  // The lambda reads the map by reference, so the later change to AGY_PATH is seen by the next
  // search.
  search.env = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  EXPECT_EQ(agy::findAgyBinary(search), utf8(dir_ / "bin/agy"));
  std::ofstream(dir_ / "home/.gemini/bin/agy.exe") << "not even executable";
  // Once agy.exe exists under HOME's .gemini/bin it is chosen over the PATH copy, even though it
  // is not executable.
  EXPECT_EQ(agy::findAgyBinary(search), utf8(dir_ / "home/.gemini/bin/agy.exe"));
  env["AGY_PATH"] = tool();
  // AGY_PATH naming the tool file itself wins over both.
  EXPECT_EQ(agy::findAgyBinary(search), tool());
}

// The routes as the page reaches them: through the real route table and the local server.
TEST_F(AgyCli, routesThroughTheLocalServer) {
  script("answer.txt", kSuccess);
  script("version.txt", "1.4.2\n");
  net::Router router;
  testing_support::ServedRouter served;
  const auto port = served.port();
  host::RouteDeps deps;
  // registerRoutes takes the whole dependency set, so the UI, proxy, state file, host name and
  // clock are filled in although only the agy routes are asked here.
  deps.ui = *embed::uiTree().sub("ui");
  deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse("http://127.0.0.1:9"));
  deps.erpState = std::make_shared<host::ErpStateRoute>(utf8(dir_ / "state.json"));
  deps.hostName = [] { return std::string("pc"); };
  deps.now = [] { return std::time(nullptr); };
  const std::string bin = tool();
  const std::string work = utf8(workDir_);
  // The agy routes are registered with the real version probe and analyzer, aimed at the fake tool
  // and the test's working folder.
  deps.registerAgyRoutes = [&](net::Router& r, host::CorsFn setCORS) {
    agy::AgyTools tools;
    tools.find = [bin] { return bin; };
    tools.version = [](const std::string& b) { return agy::probeAgyVersion(b, 4s); };
    tools.analyze = [work](const std::string& b, const agy::SampleRows& rows) {
      return agy::runLocalAgyAnalyzeSheet(b, rows, work, 20s);
    };
    agy::registerLocalAgyPackingRoutes(r, setCORS, tools);
  };
  host::registerRoutes(router, std::move(deps));
  served.serve(router, host::localGateConfig(port));

  const std::string own = served.baseUrl();
  // A GET carrying the server's own origin as Origin must get that origin echoed back in
  // Access-Control-Allow-Origin.
  auto status = testing_support::request(port, "GET", "/api/local/packing/agy-status", {"Origin: " + own});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  // The binary path appears JSON-escaped in the status body, and each body ends with a newline.
  EXPECT_EQ(status->body, R"({"available":true,"binary":")" + jsonEscaped(bin) + R"(","version":"1.4.2"})" "\n");
  EXPECT_EQ(status->headers.get("Access-Control-Allow-Origin"), own);

  const std::string body = R"({"sheets":[{"file_name":"pk.xlsx","sheet_name":"Sheet1","sample_rows":[["품번","수량"]]}]})";
  auto analysis = testing_support::request(port, "POST", "/api/local/packing/agy-analyze",
                                           {"Content-Type: application/json"}, body);
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->status, 200);
  // Mappings are keyed "file|sheet"; every column the answer left out comes back as 0, and qty_col
  // carries the tool's 7.
  EXPECT_EQ(analysis->body,
            R"({"errors":null,"mappings":{"pk.xlsx|Sheet1":{"header_row_index":1,"style_col":0,"sku_col":0,)"
            R"("name_col":0,"brand_col":0,"color_col":0,"size_col":0,"qty_col":7,"tag_price_col":0,)"
            R"("cost_price_col":0,"supply_rate_col":0,"pallet_col":0,"box_col":0,"restrict_col":0,)"
            R"("combined_sku_in_style":false,"format_title":""}},"success":true})"
            "\n");
  // The second argument given to the tool is the prompt built from the posted sample rows.
  EXPECT_EQ(recordedArgs().at(1), agy::buildAnalyzePrompt({std::vector<std::string>{"품번", "수량"}}));

  auto get = testing_support::request(port, "GET", "/api/local/packing/agy-analyze");
  ASSERT_TRUE(get);
  // The analysis route accepts only POST; a GET is refused with 405 and a JSON error.
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->body, "{\"error\":\"Method not allowed\"}\n");
}
