// 11st's refusals (HTTP 200 with a negative result_code), and its EUC-KR XML in both element spellings.
#include <gtest/gtest.h>

#include <iconv.h>

#include <regex>
#include <set>

#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

// Converts an EUC-KR body to UTF-8 and returns "" if conversion fails, which the tests read as
// "not EUC-KR". A two-byte Hangul syllable becomes three bytes and ASCII stays one, so twice the
// input size plus slack is enough room.
std::string toUtf8(const std::string& eucKr) {
  iconv_t cd = iconv_open("UTF-8", "EUC-KR");
  std::string out(eucKr.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(eucKr.data());
  std::size_t inLeft = eucKr.size(), outLeft = out.size();
  char* o = out.data();
  const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return "";
  // Trims the part of the buffer that iconv left unused.
  out.resize(out.size() - outLeft);
  return out;
}

std::string resultCode(const std::string& xml) {
  std::smatch m;
  // The first result_code found, or "" when the answer is order rows without a code.
  return std::regex_search(xml, m, std::regex("<result_code>(-?[0-9]+)</result_code>")) ? m[1].str() : "";
}

// 12 digits, yyyymmddHHMM in KST, the form the 11st path takes.
std::string compact(std::int64_t t) { return kstText(t, "%Y%m%d%H%M"); }

}  // namespace

// Every 11st answer is HTTP 200 EUC-KR XML; a refusal shows only as a negative result_code.
TEST(ElevenStContract, EachRefusalIsHitByAWrongRequestAndPassedByTheRightOne) {
  StandIn standIn;
  const auto account = standIn.account(marketplaces::kElevenSt);
  const std::int64_t now = standIn.nowMs() / 1000;
  const std::string key = "openapikey: " + account.apiKey;
  struct Case {
    const char* name;
    std::string header;
    std::string path;
    std::string code;  // "" = order rows
  };
  const std::string base = "/rest/ordservices/complete/";
  const std::vector<Case> cases{
      {"right request", key, base + compact(now - 86400) + "/" + compact(now), ""},
      {"exactly 7 days", key, base + compact(now - 7 * 86400) + "/" + compact(now), ""},
      {"no key", "", base + compact(now - 86400) + "/" + compact(now), "-1"},
      {"unknown key", "openapikey: 0123456789abcdef0123456789abcdef", base + compact(now - 86400) + "/" + compact(now), "-1"},
      {"7 days and a minute", key, base + compact(now - 7 * 86400 - 60) + "/" + compact(now), "-2"},
      {"end before start", key, base + compact(now) + "/" + compact(now - 3600), "-2"},
      {"10-digit times", key, base + compact(now - 3600).substr(0, 10) + "/" + compact(now).substr(0, 10), "-2"},
      {"dashed times", key, base + kstText(now - 3600, "%Y-%m-%d%H") + "/" + compact(now), "-2"},
      {"no window in the past year", key, base + compact(now - 300 * 86400) + "/" + compact(now - 299 * 86400), "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty header string means no header is sent at all.
    const Answer a = standIn.call("GET", c.path, c.header.empty() ? std::vector<std::string>{} : std::vector{c.header});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers.get("Content-Type"), "text/xml;charset=euc-kr");
    const std::string xml = toUtf8(a.body);
    ASSERT_FALSE(xml.empty()) << "not EUC-KR";
    EXPECT_EQ(resultCode(xml), c.code) << xml.substr(0, 400);
    if (c.code.empty()) {
      EXPECT_NE(xml.find("ordNo>"), std::string::npos);
    }
  }
}

TEST(ElevenStContract, OrdersComeInEucKrWithAndWithoutTheNs2PrefixOnTheChildren) {
  StandIn standIn;
  const auto account = standIn.account(marketplaces::kElevenSt);
  const std::int64_t now = standIn.nowMs() / 1000;
  const std::string path = "/rest/ordservices/complete/" + compact(now - 86400) + "/" + compact(now);
  std::set<bool> prefixed;
  // Two reads must, between them, show both spellings: with the ns2: prefix on the child elements
  // and without it.
  for (int i = 0; i < 2; ++i) {
    const Answer a = standIn.call("GET", path, {"openapikey: " + account.apiKey});
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.starts_with("<?xml version=\"1.0\" encoding=\"euc-kr\""));
    // The Hangul of the fixtures is in EUC-KR bytes (two per syllable), not UTF-8 (three).
    const std::string receiver = standIn.store().allLines(marketplaces::kElevenSt).front().receiver;
    const std::string xml = toUtf8(a.body);
    // The raw body must not contain the receiver's UTF-8 bytes; only the converted text may match.
    EXPECT_EQ(a.body.find(receiver), std::string::npos);
    EXPECT_NE(xml.find(receiver), std::string::npos);
    prefixed.insert(xml.find("<ns2:ordNo>") != std::string::npos);
    // Every paid line once.
    std::set<std::string> lines;
    // Matches either spelling and keys each row as order number plus line sequence, so each store
    // line must appear once.
    const std::regex row("ordNo>([0-9]+)</(?:ns2:)?ordNo><(?:ns2:)?ordPrdSeq>([0-9]+)<");
    for (std::sregex_iterator it(xml.begin(), xml.end(), row), end; it != end; ++it) lines.insert((*it)[1].str() + "-" + (*it)[2].str());
    EXPECT_EQ(lines.size(), standIn.store().allLines(marketplaces::kElevenSt).size());
  }
  EXPECT_EQ(prefixed, (std::set<bool>{false, true}));
}
