// Whether a downloaded update may replace the program: the transport it came over and who signed
// it. Pure decisions; the facts come from net/ (the URL) and update/signature_reader (the file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// A host on this machine: localhost, 127.0.0.0/8 or [::1]. Only such a cloud may be spoken to in
// plain http (the development stand-in).
[[nodiscard]] bool isLoopbackUrl(std::string_view url);

// A build whose cloud is not on this machine downloads only over https. Returns the log reason
// when `url` may not be used, nullopt when it may.
[[nodiscard]] std::optional<std::string> downloadUrlRefusal(std::string_view url, bool httpsRequired);

// What the system said about the downloaded file's Authenticode signature.
struct SignatureFacts {
  bool readable = true;       // false: the check itself could not run (`problem` says why)
  std::string problem;
  long trustStatus = 0;       // WinVerifyTrust's result: 0 trusted, else an HRESULT
  std::string signerSha256;   // SHA-256 of the signer certificate (DER), lower-case hex; "" when unsigned
  std::string signerSubject;  // for the log line only
};

// The HRESULTs that decide.
inline constexpr long kTrustNoSignature = static_cast<long>(0x800B0100);   // TRUST_E_NOSIGNATURE
inline constexpr long kTrustUntrustedRoot = static_cast<long>(0x800B0109); // CERT_E_UNTRUSTEDROOT
inline constexpr long kTrustBadDigest = static_cast<long>(0x80096010);     // TRUST_E_BAD_DIGEST

// The pinned signers: SHA-256 thumbprints separated by ';' or ',' (blanks and colons ignored,
// letter case too), as the build writes them.
[[nodiscard]] std::vector<std::string> parsePinnedSigners(std::string_view list);

enum class SignerVerdict { Accepted, Unreadable, Unsigned, OtherSigner, Invalid };

struct SignerDecision {
  SignerVerdict verdict = SignerVerdict::Accepted;
  std::string reason;  // for the log line; "" when accepted
};

// The signer must be one of `pinned`. A chain that ends in a root this PC does not trust is accepted
// only because the pin names the certificate itself: the pin, fixed in the running program, is then
// the trust anchor (a private or self-signed code-signing certificate). Every other failure of the
// system's check refuses, whoever signed.
[[nodiscard]] SignerDecision decideSigner(const SignatureFacts& facts, const std::vector<std::string>& pinned);

// The update toast's text for a refusal.
[[nodiscard]] std::string signerToastText(const SignerDecision& decision);

}  // namespace update
