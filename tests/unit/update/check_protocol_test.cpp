/*
 * Unit tests for the update check's wire format: the plain-text version comparison, the request
 * body built from the computer name, and response decoding together with the decision whether the
 * response offers an update. The decoded response feeds offersUpdate with the running version
 * "2.2.0".
 */
#include "update/check_protocol.h"

#include <array>

#include <gtest/gtest.h>

// The comparison is byte by byte, not numeric, so the offer counts as newer only when its text
// sorts above the current version.
TEST(UpdateVersion, comparesAsPlainText) {
  struct Case {
    const char* offered;
    bool newer;
  };
  // "10.0.0" loses because '1' < '2' at the first byte; "3", "v2.3.0" and "2.2.0 " win because
  // their first differing byte, or their extra length, sorts higher.
  constexpr std::array cases{
      Case{"2.3.0", true},     Case{"2.2.1", true},    Case{"2.2.0.1", true},  // longer with "2.2.0" as its start
      Case{"2.2.0", false},    Case{"2.10.0", false},  // '1' < '2' at the third byte
      Case{"2.2", false},      Case{"", false},        Case{"10.0.0", false},
      Case{"3", true},         Case{"2.2.0 ", true},   Case{"v2.3.0", true},
      Case{"2.2.\xc3\xa9", true},  // bytes above 0x7f sort high, not negative
  };
  for (const auto& c : cases) EXPECT_EQ(update::isNewerVersion(c.offered, "2.2.0"), c.newer) << c.offered;
}

TEST(UpdateCheckRequest, membersInOrderAndClientId) {
  struct Case {
    const char* name;
    std::optional<std::string> computerName;
    const char* body;
  };
  // The client id is "HOST-" followed by the name. An unset or empty name leaves just "HOST-".
  // Members keep their declared order instead of being sorted.
  const std::array cases{
      Case{"named PC", "OFFICE-07",
           R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-OFFICE-07"})"},
      Case{"variable unset", std::nullopt,
           R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-"})"},
      Case{"variable empty", "", R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-"})"},
      Case{"escaped name", "A<B>&C",
           R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-A\u003cB\u003e\u0026C"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::encodeCheckRequest(update::makeCheckRequest(c.computerName)), c.body) << c.name;
  }
}

TEST(UpdateCheckResponse, decoding) {
  struct Case {
    const char* name;
    const char* body;
    bool decodes;
    bool offers;  // with the program version 2.2.0
  };
  // Decoding fails whenever a known member has the wrong type, but null members stay empty. An
  // update is offered only when update_needed is true, the download URL is non-empty and the
  // version is newer as text.
  constexpr std::array cases{
      Case{"full offer",
           R"({"latest_version":"2.3.0","update_needed":true,"download_url":"/d","sha256":"ab","mandatory":true,"changelog":"x"})",
           true, true},
      Case{"unknown members ignored", R"({"latest_version":"2.3.0","update_needed":true,"download_url":"/d","extra":[1]})",
           true, true},
      Case{"null members stay empty", R"({"latest_version":"2.3.0","update_needed":true,"download_url":null})", true,
           false},
      Case{"empty download url", R"({"latest_version":"2.3.0","update_needed":true,"download_url":""})", true, false},
      Case{"not needed", R"({"latest_version":"2.3.0","update_needed":false,"download_url":"/d"})", true, false},
      Case{"same version", R"({"latest_version":"2.2.0","update_needed":true,"download_url":"/d"})", true, false},
      Case{"2.10.0 is lower as text", R"({"latest_version":"2.10.0","update_needed":true,"download_url":"/d"})", true,
           false},
      Case{"trailing data after the object is not read",
           R"({"latest_version":"2.3.0","update_needed":true,"download_url":"/d"} trailing)", true, true},
      Case{"null document", "null", true, false},
      Case{"needed as a string", R"({"latest_version":"2.3.0","update_needed":"true","download_url":"/d"})", false,
           false},
      Case{"version as a number", R"({"latest_version":2.3,"update_needed":true,"download_url":"/d"})", false, false},
      Case{"array", R"([1,2])", false, false},
      Case{"empty body", "", false, false},
      Case{"html error page", "<html>502</html>", false, false},
  };
  for (const auto& c : cases) {
    auto resp = update::decodeCheckResponse(c.body);
    ASSERT_EQ(resp.has_value(), c.decodes) << c.name;
    if (resp) {
      EXPECT_EQ(update::offersUpdate(*resp, "2.2.0"), c.offers) << c.name;
    }
  }
  // The first case is decoded again so that the members the table does not check can be read.
  auto full = update::decodeCheckResponse(cases[0].body);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->sha256, "ab");
  EXPECT_EQ(full->downloadUrl, "/d");
  EXPECT_TRUE(full->mandatory);
  EXPECT_EQ(full->changelog, "x");
}
