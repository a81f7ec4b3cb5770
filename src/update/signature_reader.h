// Reads the Authenticode facts of a file: what the system's trust check (WinVerifyTrust) says and
// which certificate signed it (CryptQueryObject), so that update/update_trust.h can decide.
#pragma once

#include <string>

#include "update/update_trust.h"

namespace update {

// Windows: wintrust.dll and crypt32.dll are loaded from the system folder only, never from the
// program's folder or PATH (a planted DLL beside a downloaded program must not answer the check).
// Elsewhere: not readable (this build is never signed, so the installer never asks).
[[nodiscard]] SignatureFacts readSignature(const std::string& path);

}  // namespace update
