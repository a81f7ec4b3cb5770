/*
 * Turns facts about a download into decisions. The URL's scheme and host decide whether the
 * transport is allowed. The signer facts, compared with thumbprints parsed from the pinned list,
 * give a verdict with a log reason and a toast text.
 */
#include "update/update_trust.h"

#include <algorithm>
#include <cstdio>

#include "util/strings.h"

namespace update {

namespace {

// The host part of scheme://[user@]host[:port][/...], lower-cased; brackets kept for IPv6.
std::string hostOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 literal keeps its brackets, so [::1]:8080 gives [::1]; with no ']' find gives npos,
  // npos + 1 wraps to 0 and the host comes out empty.
  if (!rest.empty() && rest.front() == '[') return util::toLower(rest.substr(0, rest.find(']') + 1));
  return util::toLower(rest.substr(0, rest.find(':')));
}

bool isIpv4Loopback(std::string_view host) {
  // Four decimal parts of 0..255, the first 127.
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    auto end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view part = host.substr(start, end - start);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    start = end + 1;
  }
  return parts == 4;
}

std::string hex8(long status) {
  char buf[16];
  // Masking to 32 bits makes a status such as kTrustUntrustedRoot print as 0x800B0109 even where
  // long is 64-bit and the value negative.
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(status) & 0xFFFFFFFFul);
  return buf;
}

}  // namespace

bool isLoopbackUrl(std::string_view url) {
  const std::string host = hostOf(url);
  return host == "localhost" || host == "[::1]" || isIpv4Loopback(host);
}

std::optional<std::string> downloadUrlRefusal(std::string_view url, bool httpsRequired) {
  const std::string lower = util::toLower(url.substr(0, 8));
  if (util::startsWith(lower, "https://")) return std::nullopt;
  if (!httpsRequired && util::startsWith(lower, "http://")) return std::nullopt;
  return "only https downloads are accepted from a cloud server that is not on this PC";
}

std::vector<std::string> parsePinnedSigners(std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  for (char c : list) {
    if (c == ';' || c == ',') {
      flush();
    } else if (c != ' ' && c != ':' && c != '\t') {
      current += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
  }
  flush();
  return out;
}

SignerDecision decideSigner(const SignatureFacts& facts, const std::vector<std::string>& pinned) {
  if (!facts.readable) return {SignerVerdict::Unreadable, "the signature could not be checked: " + facts.problem};
  if (facts.trustStatus == kTrustNoSignature || facts.signerSha256.empty()) {
    return {SignerVerdict::Unsigned, "the downloaded file carries no Authenticode signature"};
  }
  // The signer is lower-cased so it compares equal to the lower-cased pins.
  const std::string signer = util::toLower(facts.signerSha256);
  if (std::find(pinned.begin(), pinned.end(), signer) == pinned.end()) {
    return {SignerVerdict::OtherSigner,
            "the downloaded file is signed by another signer (" + facts.signerSubject + ", SHA-256 " + signer + ")"};
  }
  // Any other non-zero status, a bad digest included, refuses as Invalid even for a pinned signer.
  if (facts.trustStatus == 0 || facts.trustStatus == kTrustUntrustedRoot) return {SignerVerdict::Accepted, ""};
  return {SignerVerdict::Invalid, "the downloaded file's signature is not valid (WinVerifyTrust " +
                                      hex8(facts.trustStatus) + ")"};
}

std::string signerToastText(const SignerDecision& decision) {
  switch (decision.verdict) {
    case SignerVerdict::Accepted: return "";
    case SignerVerdict::Unreadable: return "다운로드한 파일의 디지털 서명을 확인할 수 없어 업데이트를 중단했습니다.";
    case SignerVerdict::Unsigned: return "다운로드한 파일에 디지털 서명이 없어 업데이트를 중단했습니다.";
    case SignerVerdict::OtherSigner:
      return "다운로드한 파일의 서명자가 이 프로그램의 서명자와 달라 업데이트를 중단했습니다.";
    case SignerVerdict::Invalid: return "다운로드한 파일의 디지털 서명이 유효하지 않아 업데이트를 중단했습니다.";
  }
  return "";
}

}  // namespace update
