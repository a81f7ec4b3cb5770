/*
 * Checks the update trust rules as plain functions over strings and facts. They decide which URLs
 * name this machine's loopback, when a download URL is refused for its scheme, how a pinned-signer
 * list is normalized, and how the facts of a signature check become a verdict, a reason and a
 * toast text. Each test runs a table of cases through one function and names the failing case in
 * its message, so nothing here touches the network or the disk.
 */
#include "update/update_trust.h"

#include <gtest/gtest.h>

namespace {

// Two 64-character fingerprints that differ in every character, so one can never be taken for the
// other.
const std::string kPin(64, 'a');
const std::string kOther(64, 'b');

}  // namespace

TEST(UpdateTrust, loopbackHostsAreOnlyThoseOfThisMachine) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:18600", true},
      {"http://127.8.9.10", true},
      {"http://LOCALHOST:18600/", true},
      {"http://[::1]:18600", true},
      {"https://erp.example.co.kr", false},
      {"http://128.0.0.1", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.1@evil.example", false},  // user info: the host is evil.example
      {"http://evil.example@127.0.0.1", true},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.256", false},
      {"http://[::2]", false},
      {"127.0.0.1", false},  // no scheme: not a URL this build accepts
  };
  for (const auto& c : cases) EXPECT_EQ(update::isLoopbackUrl(c.url), c.loopback) << c.url;
}

TEST(UpdateTrust, downloadOverPlainHttpOnlyWhereHttpsIsNotRequired) {
  struct Case {
    const char* url;
    bool httpsRequired;
    bool allowed;
  };
  // The scheme is matched without regard to case. Plain http passes only when httpsRequired is
  // false, and any other scheme or a bare path is refused even then.
  const Case cases[] = {
      {"https://erp.example.co.kr/download/Brimvault.exe", true, true},
      {"HTTPS://erp.example.co.kr/download/Brimvault.exe", true, true},
      {"http://erp.example.co.kr/download/Brimvault.exe", true, false},
      {"http://127.0.0.1:18600/download/Brimvault.exe", false, true},
      {"ftp://erp.example.co.kr/Brimvault.exe", false, false},
      {"/download/Brimvault.exe", false, false},
  };
  for (const auto& c : cases) {
    // downloadUrlRefusal returns a value only when it refuses, so an empty optional means the
    // download may go ahead.
    EXPECT_EQ(!update::downloadUrlRefusal(c.url, c.httpsRequired).has_value(), c.allowed) << c.url;
  }
}

TEST(UpdateTrust, pinnedSignersAreReadInAnySpelling) {
  EXPECT_EQ(update::parsePinnedSigners(""), std::vector<std::string>{});
  // Semicolons and commas split entries, colons inside an entry are dropped, blanks are trimmed,
  // upper case is lowered and empty entries vanish: "AB:CD; ef01 ,," gives abcd and ef01.
  EXPECT_EQ(update::parsePinnedSigners("AB:CD; ef01 ,,"), (std::vector<std::string>{"abcd", "ef01"}));
}

TEST(UpdateTrust, signerDecision) {
  using update::SignerVerdict;
  struct Case {
    const char* name;
    update::SignatureFacts facts;
    SignerVerdict verdict;
  };
  // Builds the facts of a readable check from a status and a fingerprint; the subject is the same
  // in every case, so only those two vary.
  auto facts = [](long status, std::string signer) {
    update::SignatureFacts f;
    f.trustStatus = status;
    f.signerSha256 = std::move(signer);
    f.signerSubject = "CN=Test";
    return f;
  };
  // A default SignatureFacts with readable cleared stands for a check that could not run at all.
  update::SignatureFacts unreadable;
  unreadable.readable = false;
  unreadable.problem = "wintrust.dll could not be loaded";
  // A pinned signer outweighs an untrusted root, but no pin rescues a bad digest or the expired
  // case. The pin vouches for who signed, not for an intact file.
  const std::vector<Case> cases{
      {"trusted chain, pinned signer", facts(0, kPin), SignerVerdict::Accepted},
      {"pin in upper case in the file", facts(0, std::string(64, 'A')), SignerVerdict::Accepted},
      {"untrusted root is the pin's to vouch for", facts(update::kTrustUntrustedRoot, kPin), SignerVerdict::Accepted},
      {"untrusted root, other signer", facts(update::kTrustUntrustedRoot, kOther), SignerVerdict::OtherSigner},
      {"trusted chain, other signer", facts(0, kOther), SignerVerdict::OtherSigner},
      {"no signature", facts(update::kTrustNoSignature, ""), SignerVerdict::Unsigned},
      {"changed after signing, pinned signer", facts(update::kTrustBadDigest, kPin), SignerVerdict::Invalid},
      {"expired certificate without time stamp", facts(static_cast<long>(0x800B0101), kPin), SignerVerdict::Invalid},
      {"check could not run", unreadable, SignerVerdict::Unreadable},
  };
  for (const auto& c : cases) {
    // The pin list holds only a 10-character prefix of kOther, so kOther never matches; a pin must
    // match whole. An upper-case fingerprint still matches kPin.
    const auto d = update::decideSigner(c.facts, {kOther.substr(0, 10), kPin});
    EXPECT_EQ(d.verdict, c.verdict) << c.name << ": " << d.reason;
    // Only an accepted verdict has an empty reason and an empty toast, so every refusal carries
    // text for the user.
    EXPECT_EQ(d.reason.empty(), c.verdict == SignerVerdict::Accepted) << c.name;
    EXPECT_EQ(update::signerToastText(d).empty(), c.verdict == SignerVerdict::Accepted) << c.name;
  }
  // The reason is fixed word for word, with the status written as 0x and eight hex digits.
  EXPECT_EQ(update::decideSigner(facts(update::kTrustBadDigest, kPin), {kPin}).reason,
            "the downloaded file's signature is not valid (WinVerifyTrust 0x80096010)");
}
