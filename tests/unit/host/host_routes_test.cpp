/*
 * Tests the host routes: the version answer, the choice of state folder, and the ErpStateRoute
 * that keeps one state document on disk. The ErpStateFile fixture gives each test its own
 * temporary folder. call() pushes one request through the route via a FakeExchange, with
 * std::nullopt standing for a body that cannot be read. File tests run their steps on one route
 * and one file in order, so each step sees what earlier ones stored. They pin the exact bytes
 * answered, the size limit, whole-file replacement, file permissions and the backup of unusable
 * documents.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "host/erp_state_route.h"
#include "host/version_route.h"
#include "support/fake_exchange.h"

using testing_support::FakeExchange;
using testing_support::makeRequest;

TEST(VersionRoute, answersThreeMembersInOrderWithLineEnd) {
  auto resp = host::handleVersion(makeRequest("GET", "/api/local/version"), "office-pc<1>");
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(resp.body, "{\"hostname\":\"office-pc\\u003c1\\u003e\",\"os\":\"windows/amd64\",\"version\":\"2.2.0\"}\n");
  EXPECT_EQ(resp.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin);
}

TEST(VersionRoute, unreadableHostNameIsEmptyAndOptionsIsBare) {
  EXPECT_EQ(host::handleVersion(makeRequest("GET", "/api/local/version"), "").body,
            "{\"hostname\":\"\",\"os\":\"windows/amd64\",\"version\":\"2.2.0\"}\n");
  auto options = host::handleVersion(makeRequest("OPTIONS", "/api/local/version"), "pc");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.body, "");
  // OPTIONS gets CORS headers only: 200, no body and no Content-Type.
  EXPECT_FALSE(options.headers.has("Content-Type"));
  EXPECT_EQ(options.headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
}

TEST(ErpState, stateFolderChoice) {
  struct Case {
    const char* appData;
    const char* expected;
  };
  // A trailing slash is dropped, an empty or current-folder value falls back to the second
  // argument, and a relative value is kept as given.
  constexpr std::array cases{
      Case{"/home/kim/AppData/Roaming", "/home/kim/AppData/Roaming/Brimvault"},
      Case{"/home/kim/AppData/Roaming/", "/home/kim/AppData/Roaming/Brimvault"},
      Case{"", "/tmp/x/Brimvault"},
      Case{".", "/tmp/x/Brimvault"},
      Case{"./", "/tmp/x/Brimvault"},
      Case{"rel", "rel/Brimvault"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::chooseStateDir(c.appData, "/tmp/x"), c.expected) << "APPDATA=" << c.appData;
}

class ErpStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name make the folder unique per test and per run, so parallel runs don't
    // share one.
    dir_ = std::filesystem::temp_directory_path() / ("erp-state-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string file() const { return (dir_ / "workstation_erp_state.json").string(); }

  // A body of std::nullopt stands for one that cannot be read, while the default "" is an empty
  // body.
  net::Response call(host::ErpStateRoute& route, const char* method, std::optional<std::string> body = "") {
    FakeExchange ex(makeRequest(method, "/api/local/erp-state"), std::move(body));
    route.serve(ex);
    return ex.answer;
  }

  std::filesystem::path dir_;
};

TEST_F(ErpStateFile, answersExactBytes) {
  host::ErpStateRoute route(file());
  struct Step {
    const char* name;
    const char* method;
    std::optional<std::string> body;
    int status;
    const char* answer;
  };
  // Steps share one file, so order matters. Every method but POST reads, even PUT with a body.
  // Stored bytes come back unchanged whether JSON or not, while a missing or empty file reads as
  // "{}". Successes are JSON without a line end; errors are plain text ending in one, and no
  // answer carries CORS.
  const std::vector<Step> steps{
      {"first read, no file", "GET", "", 200, "{}"},
      {"save of non-JSON", "POST", "abc", 200, "{\"success\":true}"},
      {"read back as stored", "GET", "", 200, "abc"},
      {"OPTIONS is a read", "OPTIONS", "", 200, "abc"},
      {"PUT is a read", "PUT", "ignored", 200, "abc"},
      {"save of a document", "POST", "{\"a\":1}", 200, "{\"success\":true}"},
      {"read the document", "GET", "", 200, "{\"a\":1}"},
      {"body that cannot be read", "POST", std::nullopt, 400, "{\"error\":\"read error\"}\n"},
      {"unchanged after the failed save", "GET", "", 200, "{\"a\":1}"},
      {"empty save", "POST", "", 200, "{\"success\":true}"},
      {"empty file reads as {}", "GET", "", 200, "{}"},
  };
  for (const auto& s : steps) {
    auto resp = call(route, s.method, s.body);
    EXPECT_EQ(resp.status, s.status) << s.name;
    EXPECT_EQ(resp.body, s.answer) << s.name;
    EXPECT_EQ(resp.headers.get("Content-Type"),
              s.status == 200 ? "application/json" : "text/plain; charset=utf-8")
        << s.name;
    EXPECT_FALSE(resp.headers.has("Access-Control-Allow-Origin")) << s.name;
  }
}

TEST_F(ErpStateFile, saveThatCannotBeWrittenIsAnErrorAndKeepsNothingHalfWritten) {
  // The path lies in a folder that does not exist, so the write fails.
  host::ErpStateRoute route((dir_ / "missing-folder" / "workstation_erp_state.json").string());
  auto resp = call(route, "POST", "{\"a\":1}");
  EXPECT_EQ(resp.status, 500);
  EXPECT_EQ(resp.body, "{\"error\":\"write error\"}\n");
  // The failed save leaves no file behind, so the read falls back to "{}".
  EXPECT_EQ(call(route, "GET").body, "{}");
}

TEST_F(ErpStateFile, saveReplacesWholeFileWithoutLeftovers) {
  host::ErpStateRoute route(file());
  // A short save after a long one shows that nothing of the longer file's tail remains.
  call(route, "POST", "{\"memo\":\"" + std::string(100000, 'x') + "\"}");
  call(route, "POST", "{}");
  std::ifstream in(file());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "{}");
  // Only the state file is left, so no temporary file survives the save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(ErpStateFile, saveOverTheLimitIsRefusedAndTheFileKeptWithItsBits) {
  host::ErpStateRoute route(file());
  ASSERT_EQ(call(route, "POST", "{\"kept\":1}").status, 200);
#ifndef _WIN32  // the per-user APPDATA of Windows needs no mode of its own
  // Elsewhere the saved file has owner read and write bits only.
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

  // The wrapper text {"m":" and "} is 8 bytes, so atLimit is exactly kMaxStateBytes long; one
  // added blank puts it one byte over.
  std::string atLimit = "{\"m\":\"" + std::string(host::kMaxStateBytes - 8, 'x') + "\"}";
  ASSERT_EQ(atLimit.size(), host::kMaxStateBytes);
  const auto refused = call(route, "POST", atLimit + " ");
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "{\"error\":\"too large\"}\n");
  // The refused save leaves the earlier document as it was.
  EXPECT_EQ(call(route, "GET").body, "{\"kept\":1}");
  EXPECT_EQ(call(route, "POST", atLimit).status, 200) << "the limit itself is allowed";
}

TEST_F(ErpStateFile, aDocumentThatCannotBeReadIsNeverSavedOver) {
  // A folder where the file should be: present, but nothing can read it.
  std::filesystem::create_directories(file());
  host::ErpStateRoute route(file());
  const auto read = call(route, "GET");
  EXPECT_EQ(read.status, 500);
  EXPECT_EQ(read.body, "{\"error\":\"unreadable\"}\n");
  const auto save = call(route, "POST", "{\"staffUsers\":[]}");
  EXPECT_EQ(save.status, 500);
  EXPECT_EQ(save.body, "{\"error\":\"unreadable\"}\n");
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(ErpStateFile, aDocumentThatIsNotJsonIsBackedUpBeforeTheSave) {
  // A cut-off object, plain text and an array: none of them is a JSON object.
  const std::vector<std::string> unusable{"{\"staffUsers\":[{\"user_id\":\"kim\"", "abc", "[1,2]"};
  for (const auto& stored : unusable) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(file(), std::ios::binary) << stored;
    host::ErpStateRoute route(file());
    EXPECT_EQ(call(route, "GET").body, stored) << "the page decides what it can use";
    // Saving over such a document first copies it to one backup whose name adds ".unreadable-",
    // eight digits, "-", six digits and ".bak".
    EXPECT_EQ(call(route, "POST", "{\"a\":1}").body, "{\"success\":true}") << stored;
    EXPECT_EQ(call(route, "GET").body, "{\"a\":1}") << stored;
    std::vector<std::filesystem::path> backups;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename() != "workstation_erp_state.json") backups.push_back(e.path());
    }
    ASSERT_EQ(backups.size(), 1u) << stored;
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex(R"(workstation_erp_state\.json\.unreadable-\d{8}-\d{6}\.bak)")))
        << backups[0];
    std::ifstream in(backups[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), stored);
    // A JSON object is replaced without a copy.
    EXPECT_EQ(call(route, "POST", "{\"a\":2}").body, "{\"success\":true}");
    // Two entries remain, the state file and the one backup, so this save made no new copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2);
  }
}

TEST(ErpStateDocument, jsonObjectsAndBackupNames) {
  struct Case {
    const char* bytes;
    bool object;
  };
  // White space around one object is allowed; two objects, an array, null or nothing are not
  // objects.
  for (const auto& c : {Case{"{}", true}, Case{" \n{\"a\":[1]}\r\n", true}, Case{"{\"a\":", false},
                        Case{"[]", false}, Case{"null", false}, Case{"{} {}", false}, Case{"", false}}) {
    EXPECT_EQ(host::isJsonObjectDocument(c.bytes), c.object) << c.bytes;
  }
  int asked = 0;
  // The callback answers whether a candidate name is taken: yes for the first two asks and no for
  // the third. The chosen name therefore ends in "-3.bak".
  const auto name = host::backupPathFor("/s/state.json", 0, [&](const std::string&) { return ++asked < 3; });
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(/s/state\.json\.unreadable-\d{8}-\d{6}-3\.bak)"))) << name;
}
