// Authenticode exists on Windows only; the POSIX build is never signed and never pins a signer.
#include "update/signature_reader.h"

namespace update {

SignatureFacts readSignature(const std::string&) {
  SignatureFacts facts;
  facts.readable = false;
  facts.problem = "Authenticode signatures can be checked on Windows only";
  return facts;
}

}  // namespace update
