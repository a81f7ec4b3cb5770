// The support bundle's text: which facts it carries, in which order, how much of each log, and that
// no credential gets through, whether it was stored, logged or written into an error text.
#include "support/support_bundle.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// kSecretKey and kAccessKey are also listed in in.secrets, so the stored-secret search can mask
// them wherever they appear; kToken and kPassword are never listed, so only the rules for
// credential names, headers and URL user info can hide them.
constexpr const char* kSecretKey = "SECRET-XYZ-1234abcd";
constexpr const char* kAccessKey = "ACCESS-77aa-bb88";
constexpr const char* kToken = "LOGIN-TOKEN-5f5f5f5f";
constexpr const char* kPassword = "cloud-pass-!9876";

// A run where credentials turned up everywhere a careless line could have put them.
support::SupportInputs leakyRun() {
  support::SupportInputs in;
  in.generatedAt = "2026-12-17 09:30:00";
  in.version = "2.2.0";
  in.platform = "windows/amd64";
  in.osText = "Windows 10.0.19045";
  in.hostName = "OFFICE-PC-3";
  in.stateDir = "C:\\Users\\kim\\AppData\\Roaming\\Brimvault";
  // The cloud setting carries user info with a password and a token in its query; the bundle must
  // show it as scheme and host only. The empty third value must show as "(없음)".
  in.buildSettings = {{"BRIMVAULT_CLOUD_BASE_URL", std::string("https://admin:") + kPassword + "@erp.example.co.kr/api?token=" + kToken},
                      {"BRIMVAULT_COUPANG_BASE_URL", "https://api-gateway.coupang.com"},
                      {"BRIMVAULT_NAVER_BASE_URL", ""}};
  // A signed build shows "예"; the bare run in the last bundle test leaves this at its default and
  // expects "아니오".
  in.signedBuild = true;

  worker::WorkerStatus w;
  w.state = "IDLE";
  w.mode = "PROD";
  w.intervalMin = 10;
  w.lastSyncAt = "2026-12-17 09:20:00";
  w.nextSyncAt = "2026-12-17 09:30:00";
  w.ordersCount = 12;
  w.pendingOrders = 3;
  // The token follows "Authorization: Bearer", which the header rule masks to the end of the line,
  // taking the closing parenthesis with it.
  w.lastError = std::string("클라우드 인증 실패 (Authorization: Bearer ") + kToken + ")";
  // The 80 numbered lines plus the one pushed next make 81, and the bundle keeps the last 70. That
  // drops 81 − 70 = 11 lines, numbered 0 to 10, which the log-tail test checks.
  for (int i = 0; i < 80; ++i) w.logs.push_back("[09:20:" + std::to_string(i) + "] worker line " + std::to_string(i));
  // No credential name comes before this key, so only its listing in in.secrets can mask it.
  w.logs.push_back(std::string("[09:21:00] 쿠팡 호출 키 ") + kAccessKey);
  worker::MallResult good;
  good.position = 1;
  good.adapter = "COUPANG";
  good.mName = "쿠팡본점";
  good.fetchOk = true;
  good.orders = 12;
  good.live = true;
  worker::MallResult bad;
  bad.position = 2;
  bad.adapter = "NAVER_SMARTSTORE";
  bad.mName = "네이버스토어";
  // The secret sits behind "client_secret=" and is also a stored secret, so the expected line ends
  // in exactly one "[가림]".
  bad.error = std::string("인증 실패: client_secret=") + kSecretKey;
  w.lastCycleMalls = {good, bad};
  in.worker = w;

  update::UpdateSnapshot u;
  u.checked = true;
  u.announced = true;
  u.latestVersion = "2.3.0";
  // The Failed phase must print as "failed", followed by received and expected bytes, "1024 /
  // 4096".
  u.phase = update::InstallPhase::Failed;
  u.receivedBytes = 1024;
  u.expectedBytes = 4096;
  u.error = "다운로드 실패";
  in.update = u;

  // Going by the expected facts, a fourth member of true prints "읽힘", false prints "읽을 수 없음" and
  // nullopt adds nothing after the size. A second member of false prints only "없음".
  in.files = {{"workstation_erp_state.json", true, 2048, true},
              {"mall_keys.json", true, 300, false},
              {"pending_orders.jsonl", false, 0, std::nullopt},
              {"collect_cursors.json", true, 77, std::nullopt}};
  in.keyAccounts = {{"COUPANG", "쿠팡본점"}, {"11ST", "11번가몰"}};
  in.secrets = {kSecretKey, kAccessKey, "A0001234"};

  // An update attempt early in the log, far before the tail, then many ordinary lines.
  std::string log = "2026/12/17 08:00:00 [Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0)\n";
  // This token sits in a URL query. The line falls outside the 500-line tail, yet the update
  // section must still show it, as "token=[가림]".
  log += std::string("2026/12/17 08:00:01 [Updater] 다운로드 url=https://erp.example.co.kr/dl?token=") + kToken + "\n";
  for (int i = 0; i < 600; ++i) log += "2026/12/17 08:10:00 line " + std::to_string(i) + "\n";
  log += std::string("2026/12/17 09:00:00 POST /api/v1/login {\"user\":\"admin\",\"password\":\"") + kPassword + "\"}\n";
  // This line ends in "\r\n", and the tail must hold no '\r', so line splitting has to strip it.
  log += std::string("2026/12/17 09:00:01 Cookie: session=") + kToken + "; theme=dark\r\n";
  log += std::string("2026/12/17 09:00:02 [Mall Keys] stored ") + kSecretKey + " for 쿠팡본점\n";
  in.debugLog = log;
  return in;
}

// The search restarts one byte past each hit, so occurrences that overlap are all counted.
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SupportBundle, noCredentialOfTheRunAppearsAnywhere) {
  const std::string bundle = support::assembleSupportBundle(leakyRun());
  for (const char* secret : {kSecretKey, kAccessKey, kToken, kPassword, "A0001234"}) {
    EXPECT_EQ(bundle.find(secret), std::string::npos) << secret << " is in the bundle:\n" << bundle;
  }
  // What was masked says so, so support knows something stood there.
  EXPECT_NE(bundle.find("client_secret=[가림]"), std::string::npos) << bundle;
  // The JSON rule replaces only the value and keeps its surrounding quotes.
  EXPECT_NE(bundle.find("\"password\":\"[가림]\""), std::string::npos) << bundle;
}

TEST(SupportBundle, sectionsInOrderWithTheFactsSupportAsksFor) {
  const std::string bundle = support::assembleSupportBundle(leakyRun());
  const std::array sections{"== 프로그램 ==",     "== 빌드 설정 ==", "== 수집기 ==",
                            "== 마켓 계정 ==",    "== 업데이트 ==",  "== 파일 ==",
                            "== 디버그 로그 (최근 500줄) =="};
  // Because last starts at 0 and the check is strictly greater, the first heading must start after
  // offset 0, so some text must come before it.
  std::size_t last = 0;
  for (const char* s : sections) {
    const auto at = bundle.find(s);
    // ASSERT ends the test on a missing heading, so npos is never compared as a position.
    ASSERT_NE(at, std::string::npos) << s << "\n" << bundle;
    EXPECT_GT(at, last) << s << " out of order";
    last = at;
  }
  for (const char* fact : {
           "버전: 2.2.0 (windows/amd64)\n",
           "운영체제: Windows 10.0.19045\n",
           "PC 이름: OFFICE-PC-3\n",
           // The host only: user info, path and query of a setting never show.
           "BRIMVAULT_CLOUD_BASE_URL: https://erp.example.co.kr\n",
           "BRIMVAULT_COUPANG_BASE_URL: https://api-gateway.coupang.com\n",
           "BRIMVAULT_NAVER_BASE_URL: (없음)\n",
           "서명된 빌드: 예\n",
           "상태: IDLE, 모드 PROD, 주기 10분\n",
           "클라우드에 아직 넘기지 못한 주문: 3\n",
           "1. COUPANG 쿠팡본점: 성공, 주문 12건, 이 PC의 키로 수집\n",
           "2. NAVER_SMARTSTORE 네이버스토어: 실패, 오류: 인증 실패: client_secret=[가림]\n",
           "COUPANG 쿠팡본점\n11ST 11번가몰\n",
           "알려진 새 버전: 2.3.0\n",
           "설치: failed, 받은 바이트 1024 / 4096\n",
           "설치 오류: 다운로드 실패\n",
           "workstation_erp_state.json: 2048 바이트, 읽힘\n",
           "mall_keys.json: 300 바이트, 읽을 수 없음\n",
           "pending_orders.jsonl: 없음\n",
           "collect_cursors.json: 77 바이트\n",
       }) {
    // Each fact includes its trailing newline, so it must end a line exactly, not just appear as a
    // prefix.
    EXPECT_NE(bundle.find(fact), std::string::npos) << "missing: " << fact << "\n" << bundle;
  }
}

TEST(SupportBundle, logTailsKeepTheirLastLinesAndTheUpdateAttemptBeforeThem) {
  const std::string bundle = support::assembleSupportBundle(leakyRun());
  // Worker log: the last 70 of 81 lines.
  EXPECT_EQ(bundle.find("worker line 10\n"), std::string::npos);
  EXPECT_NE(bundle.find("worker line 11\n"), std::string::npos);
  EXPECT_NE(bundle.find("worker line 79\n"), std::string::npos);
  // Debug log: the last 500 of 605 lines; the two updater lines and "line 0" to "line 102" are left out.
  const std::string tail = bundle.substr(bundle.find("== 디버그 로그"));
  EXPECT_EQ(tail.find("line 102\n"), std::string::npos);
  EXPECT_NE(tail.find("line 103\n"), std::string::npos);
  // The 501 newlines are one for the heading and one for each of the 500 kept lines, so every kept
  // line, the last one included, ends in "\n".
  EXPECT_EQ(countOf(tail, "\n"), 500u + 1u) << "heading line plus 500 log lines";
  EXPECT_EQ(tail.find('\r'), std::string::npos);
  // The update attempt at the start of the log still shows in the update section.
  const std::string updates = bundle.substr(bundle.find("== 업데이트 =="), bundle.find("== 파일 ==") - bundle.find("== 업데이트 =="));
  EXPECT_NE(updates.find("[Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0)"), std::string::npos) << updates;
  EXPECT_NE(updates.find("token=[가림]"), std::string::npos) << updates;
}

TEST(SupportBundle, aRunWithoutWorkerUpdateOrLogSaysSo) {
  support::SupportInputs in;
  in.version = "2.2.0";
  // The worker and update inputs stay unset, and the debug log is replaced by this error text,
  // which prints after "읽을 수 없음: ".
  in.debugLogError = "/tmp/brimvault_client_debug.log";
  in.keyStoreError = "mall_keys.json: Permission denied";
  const std::string bundle = support::assembleSupportBundle(in);
  for (const char* fact : {"(이 프로그램에서 수집기가 돌지 않습니다)", "읽을 수 없음: /tmp/brimvault_client_debug.log",
                           "키 파일을 읽을 수 없음: mall_keys.json: Permission denied", "서명된 빌드: 아니오"}) {
    EXPECT_NE(bundle.find(fact), std::string::npos) << fact << "\n" << bundle;
  }
}

TEST(SupportBundle, redactLineMasksCredentialsAndLeavesOrdinaryLines) {
  // "short" is a stored secret, but the second case expects it left in place, so a five-character
  // secret is too short to be searched for.
  const std::vector<std::string> secrets{"SECRET-XYZ-1234abcd", "short"};
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases{
      {"stored secret anywhere", "got SECRET-XYZ-1234abcd twice: SECRET-XYZ-1234abcd.", "got [가림] twice: [가림]."},
      {"too short to search for", "a short line", "a short line"},
      {"query parameter", "GET /x?a=1&access_token=abc.def&b=2", "GET /x?a=1&access_token=[가림]&b=2"},
      {"json member", R"({"id":"kim","mpwd":"p@ss w0rd"})", R"({"id":"kim","mpwd":"[가림]"})"},
      {"json member with blank", R"({"password": "hunter22"})", R"({"password": "[가림]"})"},
      {"authorization header to the end", "Authorization: Bearer eyJ.abc.def (retry)", "Authorization: [가림]"},
      {"cookie header to the end", "set-cookie: sid=1; token=2", "set-cookie: [가림]"},
      {"header with credential word", "X-Api-Key: k-123", "X-Api-Key: [가림]"},
      {"url scheme is no value", "calling https://token.example.com/x", "calling https://token.example.com/x"},
      {"empty value stays", "password=&next=1", "password=&next=1"},
      {"user info in a url", "GET https://admin:pw@erp.example/a failed", "GET https://[가림]@erp.example/a failed"},
      {"escaped quote inside a value", R"({"token":"a\"b c","n":1})", R"({"token":"[가림]","n":1})"},
      {"log time and ordinary words", "2026/12/17 09:05:07 [Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0)",
       "2026/12/17 09:05:07 [Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0)"},
      {"korean name before colon", "쿠팡본점: 성공", "쿠팡본점: 성공"},
      {"file name before colon", "mall_keys.json: Permission denied", "mall_keys.json: Permission denied"},
      {"stored secret under a credential name", "client_secret=SECRET-XYZ-1234abcd]", "client_secret=[가림]]"},
  };
  // Every case uses the same secret list, so the "short" entry is present in every case.
  for (const auto& c : cases) EXPECT_EQ(support::redactLine(c.in, secrets), c.out) << c.name;
}

TEST(SupportBundle, urlForDisplayKeepsSchemeHostAndPortOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The scheme is lowercased, and port is kept while path, query, fragment and user info are
  // dropped, even when the user info holds '@', '/', '?' or '#'. An empty value stays empty; a
  // missing scheme, a scheme other than http or https, or an empty host gives the format-error
  // marker.
  const std::vector<Case> cases{
      {"https://erp.example.co.kr", "https://erp.example.co.kr"},
      {"HTTPS://erp.example.co.kr:8443/api/v1?token=x#y", "https://erp.example.co.kr:8443"},
      {"https://user:pa@ss@erp.example.co.kr/", "https://erp.example.co.kr"},
      {"https://user:p/a?s#s@erp.example.co.kr/x", "https://erp.example.co.kr"},
      {"http://127.0.0.1:18600", "http://127.0.0.1:18600"},
      {"", ""},
      {"erp.example.co.kr", "(설정 형식 오류)"},
      {"ftp://erp.example.co.kr", "(설정 형식 오류)"},
      {"https://", "(설정 형식 오류)"},
  };
  for (const auto& c : cases) EXPECT_EQ(support::urlForDisplay(c.in), c.out) << c.in;
}

TEST(SupportBundle, lastLinesAndFileName) {
  using Lines = std::vector<std::string_view>;
  // Stripped '\r', no empty last line after a final newline, inner empty lines kept: the results
  // are string_views into the given text, so that text must outlive them.
  EXPECT_EQ(support::lastLines("a\nb\r\nc\n", 2), (Lines{"b", "c"}));
  EXPECT_EQ(support::lastLines("a\nb", 5), (Lines{"a", "b"}));
  EXPECT_EQ(support::lastLines("", 5), Lines{});
  EXPECT_EQ(support::lastLines("a\n\nb\n", 3), (Lines{"a", "", "b"}));

  struct Case {
    const char* host;
    const char* name;
  };
  // Only ASCII letters, digits, '-' and '_' of the host name survive, in their original case.
  // Going by these cases, when nothing survives the name falls back to "pc".
  const std::vector<Case> cases{
      {"OFFICE-PC_3", "brimvault-support-OFFICE-PC_3-20261217-093000.txt"},
      {"영업팀 PC", "brimvault-support-PC-20261217-093000.txt"},
      {"디자인", "brimvault-support-pc-20261217-093000.txt"},
      {"a\"b;c\r\n", "brimvault-support-abc-20261217-093000.txt"},
  };
  // The timestamp is passed in as text and copied into the name unchanged.
  for (const auto& c : cases) EXPECT_EQ(support::bundleFileName(c.host, "20261217-093000"), c.name) << c.host;
}
