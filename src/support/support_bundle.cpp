#include "support/support_bundle.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "util/strings.h"

namespace support {

namespace {

// Names whose value is a credential wherever a log line or an error text writes "name=value",
// "name: value" or "\"name\":\"value\"". Matched inside the name in lower case, so "mpwd",
// "access_key", "X-Auth-Token" and "client_secret" are all caught; masking an ordinary word now and
// then is the price of never letting a credential through.
constexpr std::array<std::string_view, 8> kCredentialWords = {"pass", "pwd", "token", "secret",
                                                              "key", "cookie", "auth", "session"};
// Their value runs to the end of the line: a cookie header lists several pairs, an authorization
// header carries a scheme word before the credential.
constexpr std::array<std::string_view, 2> kRestOfLineWords = {"cookie", "authorization"};
// Shorter stored values are not searched for: they would mask ordinary words and numbers.
constexpr std::size_t kMinSecretLength = 6;

bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

bool containsAny(std::string_view lowerName, const auto& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return lowerName.find(w) != std::string_view::npos; });
}

bool valueEnd(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '&' || c == '"' || c == '\'' || c == ',' ||
         c == ';' || c == '}' || c == ')' || c == ']';
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Masks the values of credential-named fields, left to right.
std::string maskNamedValues(std::string_view line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    out += c;
    ++i;
    if (c != '=' && c != ':') continue;
    // The name just before the separator, past a closing quote.
    std::size_t end = out.size() - 1;
    if (end > 0 && out[end - 1] == '"') --end;
    std::size_t start = end;
    while (start > 0 && nameChar(out[start - 1])) --start;
    if (start == end) continue;
    const std::string name = util::toLower(std::string_view(out).substr(start, end - start));
    // A dotted name is a file or host ("mall_keys.json: ..."), not a field.
    if (name.find('.') != std::string::npos || !containsAny(name, kCredentialWords)) continue;
    // "://" after a name is a URL's scheme, not a value.
    if (c == ':' && line.substr(i).starts_with("//")) continue;
    while (i < line.size() && line[i] == ' ') out += line[i++];
    const bool quoted = i < line.size() && line[i] == '"';
    if (quoted) out += line[i++];
    if (line.substr(i).starts_with(kRedacted)) continue;  // a stored secret already masked there
    std::size_t valueStop = i;
    if (containsAny(name, kRestOfLineWords)) {
      valueStop = line.size();
    } else if (quoted) {
      while (valueStop < line.size() && line[valueStop] != '"') valueStop += line[valueStop] == '\\' ? 2 : 1;
      valueStop = std::min(valueStop, line.size());
    } else {
      while (valueStop < line.size() && !valueEnd(line[valueStop])) ++valueStop;
    }
    if (valueStop == i) continue;  // nothing there to hide
    out += kRedacted;
    i = valueStop;
  }
  return out;
}

// "scheme://user:password@host" in a logged URL: everything between "://" and the host is masked.
std::string maskUserInfo(std::string text) {
  for (auto scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < text.size() && !valueEnd(text[end]) && text[end] != '/' && text[end] != '@') ++end;
    if (end < text.size() && text[end] == '@' && end > start) text.replace(start, end - start, kRedacted);
  }
  return text;
}

std::string yesNo(bool v) { return v ? "예" : "아니오"; }

void heading(std::string& out, std::string_view title) {
  out += "\n== ";
  out += title;
  out += " ==\n";
}

void field(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value.empty() ? std::string_view("(없음)") : value;
  out += '\n';
}

void programSection(std::string& out, const SupportInputs& in) {
  heading(out, "프로그램");
  field(out, "버전", in.version + " (" + in.platform + ")");
  field(out, "운영체제", in.osText);
  field(out, "PC 이름", in.hostName);
  field(out, "상태 폴더", in.stateDir);
}

void buildSection(std::string& out, const SupportInputs& in) {
  heading(out, "빌드 설정");
  for (const auto& [name, value] : in.buildSettings) field(out, name, urlForDisplay(value));
  field(out, "서명된 빌드", yesNo(in.signedBuild));
}

void workerSection(std::string& out, const SupportInputs& in) {
  heading(out, "수집기");
  if (!in.worker) {
    out += "(이 프로그램에서 수집기가 돌지 않습니다)\n";
    return;
  }
  const auto& w = *in.worker;
  field(out, "상태", w.state + ", 모드 " + w.mode + ", 주기 " + std::to_string(w.intervalMin) + "분");
  field(out, "마지막 수집", w.lastSyncAt);
  field(out, "다음 수집", w.nextSyncAt);
  field(out, "지난 수집 건수",
        util::format("주문 %lld, CS %lld, 반품 %lld, 환불 %lld, 재고 %lld", static_cast<long long>(w.ordersCount),
                     static_cast<long long>(w.csCount), static_cast<long long>(w.returnsCount),
                     static_cast<long long>(w.refundsCount), static_cast<long long>(w.stockUpdated)));
  field(out, "클라우드에 아직 넘기지 못한 주문", std::to_string(w.pendingOrders));
  field(out, "마지막 오류", redactLine(w.lastError, in.secrets));
  out += "-- 수집기 로그 (최근 " + std::to_string(worker::kWorkerLogLines) + "줄) --\n";
  const std::size_t from = w.logs.size() > worker::kWorkerLogLines ? w.logs.size() - worker::kWorkerLogLines : 0;
  for (std::size_t i = from; i < w.logs.size(); ++i) out += redactLine(w.logs[i], in.secrets) + "\n";
}

void accountsSection(std::string& out, const SupportInputs& in) {
  heading(out, "마켓 계정");
  out += "-- 지난 수집 --\n";
  if (!in.worker || in.worker->lastCycleMalls.empty()) out += "(없음)\n";
  if (in.worker) {
    for (const auto& m : in.worker->lastCycleMalls) {
      std::string line = util::format("%lld. %s %s: ", static_cast<long long>(m.position), m.adapter.c_str(),
                                      m.mName.c_str());
      line += m.fetchOk ? util::format("성공, 주문 %lld건", static_cast<long long>(m.orders)) : "실패";
      if (m.live) line += ", 이 PC의 키로 수집";
      if (!m.error.empty()) line += ", 오류: " + redactLine(m.error, in.secrets);
      out += line + "\n";
    }
  }
  out += "-- 이 PC에 키가 저장된 계정 --\n";
  if (!in.keyStoreError.empty()) out += "키 파일을 읽을 수 없음: " + redactLine(in.keyStoreError, in.secrets) + "\n";
  if (in.keyStoreError.empty() && in.keyAccounts.empty()) out += "(없음)\n";
  for (const auto& a : in.keyAccounts) out += a.marketplace + " " + a.mName + "\n";
}

void updateSection(std::string& out, const SupportInputs& in) {
  heading(out, "업데이트");
  if (in.update) {
    const auto& u = *in.update;
    field(out, "확인 응답 받음", yesNo(u.checked));
    field(out, "알려진 새 버전", u.announced ? u.latestVersion : "");
    std::string install = update::phaseName(u.phase);
    if (u.updating || u.receivedBytes > 0) {
      install += util::format(", 받은 바이트 %lld", u.receivedBytes);
      if (u.expectedBytes >= 0) install += util::format(" / %lld", u.expectedBytes);
    }
    field(out, "설치", install);
    field(out, "설치 오류", redactLine(u.error, in.secrets));
  }
  out += "-- 업데이트 기록 (디버그 로그) --\n";
  std::vector<std::string_view> updater;
  for (auto line : lastLines(in.debugLog, static_cast<std::size_t>(-1))) {
    if (line.find("[Updater]") != std::string_view::npos) updater.push_back(line);
  }
  if (updater.empty()) out += "(없음)\n";
  const std::size_t from = updater.size() > kUpdaterLines ? updater.size() - kUpdaterLines : 0;
  for (std::size_t i = from; i < updater.size(); ++i) out += redactLine(updater[i], in.secrets) + "\n";
}

void filesSection(std::string& out, const SupportInputs& in) {
  heading(out, "파일");
  for (const auto& f : in.files) {
    std::string facts = f.present ? util::format("%llu 바이트", static_cast<unsigned long long>(f.bytes)) : "없음";
    if (f.present && f.readable) facts += *f.readable ? ", 읽힘" : ", 읽을 수 없음";
    field(out, f.name, facts);
  }
}

void debugLogSection(std::string& out, const SupportInputs& in) {
  heading(out, "디버그 로그 (최근 " + std::to_string(kDebugLogLines) + "줄)");
  if (!in.debugLogError.empty()) out += "읽을 수 없음: " + in.debugLogError + "\n";
  for (auto line : lastLines(in.debugLog, kDebugLogLines)) out += redactLine(line, in.secrets) + "\n";
}

}  // namespace

std::string redactLine(std::string_view line, const std::vector<std::string>& secrets) {
  std::string text(line);
  for (const auto& s : secrets) {
    if (s.size() >= kMinSecretLength) replaceAll(text, s, kRedacted);
  }
  return maskNamedValues(maskUserInfo(text));
}

std::string urlForDisplay(std::string_view url) {
  if (url.empty()) return {};
  const auto scheme = url.find("://");
  const std::string lowerScheme = scheme == std::string_view::npos ? "" : util::toLower(url.substr(0, scheme));
  if (lowerScheme != "http" && lowerScheme != "https") return "(설정 형식 오류)";
  std::string_view rest = url.substr(scheme + 3);
  // Past the last '@' first: a password may hold '/', '?' or '#' itself.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty()) return "(설정 형식 오류)";
  return lowerScheme + "://" + std::string(rest);
}

std::vector<std::string_view> lastLines(std::string_view text, std::size_t n) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

std::string bundleFileName(std::string_view hostName, std::string_view stamp) {
  std::string host;
  for (char c : hostName) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_') host += c;
  }
  if (host.empty()) host = "pc";
  return "brimvault-support-" + host + "-" + std::string(stamp) + ".txt";
}

std::string assembleSupportBundle(const SupportInputs& in) {
  std::string out = "Brimvault WorkStation 진단 정보\n";
  out += "만든 때: " + in.generatedAt + "\n";
  out += "이 파일에는 비밀번호, 토큰, 쿠키, 마켓 API 키, 상태 파일의 내용이 들어 있지 않습니다.\n";
  programSection(out, in);
  buildSection(out, in);
  workerSection(out, in);
  accountsSection(out, in);
  updateSection(out, in);
  filesSection(out, in);
  debugLogSection(out, in);
  return out;
}

}  // namespace support
