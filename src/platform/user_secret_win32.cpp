// DPAPI in user scope: CryptProtectData / CryptUnprotectData from crypt32.dll, which is loaded from
// the system folder only (never a crypt32.dll beside the executable) and looked up once.
#include <windows.h>
#include <dpapi.h>

#include <cstring>

#include "platform/system_dlls_win32.h"
#include "platform/user_secret.h"

namespace platform {

namespace {

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);

struct Crypt32 {
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
};

// Loaded on first use and kept for the life of the process.
const Crypt32& crypt32() {
  static const Crypt32 api = [] {
    Crypt32 out;
    if (HMODULE module = loadSystemLibrary("crypt32.dll")) {
      out.protect = reinterpret_cast<ProtectFn>(reinterpret_cast<void*>(::GetProcAddress(module, "CryptProtectData")));
      out.unprotect =
          reinterpret_cast<UnprotectFn>(reinterpret_cast<void*>(::GetProcAddress(module, "CryptUnprotectData")));
    }
    return out;
  }();
  return api;
}

// Ties the blobs to this program: another program of the same user calling CryptUnprotectData on
// the file without these bytes is refused.
constexpr char kEntropy[] = "Brimvault WorkStation mall keys";

DATA_BLOB blobOf(std::string_view bytes) {
  DATA_BLOB b;
  b.cbData = static_cast<DWORD>(bytes.size());
  b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return b;
}

std::string systemError(const char* what) {
  return std::string(what) + " failed (error " + std::to_string(::GetLastError()) + ")";
}

// Copies the system's output blob and frees it; plain text is wiped before it is freed.
std::string takeBlob(DATA_BLOB& out, bool wipe) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  if (wipe) ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return bytes;
}

}  // namespace

bool userSecretEncrypts() { return true; }

std::optional<std::string> protectForUser(std::string_view plain, std::string* error) {
  const Crypt32& api = crypt32();
  if (!api.protect) {
    if (error) *error = "crypt32.dll could not be loaded from the system folder";
    return std::nullopt;
  }
  DATA_BLOB in = blobOf(plain);
  DATA_BLOB entropy = blobOf(kEntropy);
  DATA_BLOB out{};
  // No description, no prompt: the program runs unattended and must never wait for a dialog.
  if (!api.protect(&in, L"", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    if (error) *error = systemError("CryptProtectData");
    return std::nullopt;
  }
  return takeBlob(out, false);
}

std::optional<std::string> unprotectForUser(std::string_view sealed, std::string* error) {
  const Crypt32& api = crypt32();
  if (!api.unprotect) {
    if (error) *error = "crypt32.dll could not be loaded from the system folder";
    return std::nullopt;
  }
  DATA_BLOB in = blobOf(sealed);
  DATA_BLOB entropy = blobOf(kEntropy);
  DATA_BLOB out{};
  if (!api.unprotect(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    if (error) *error = systemError("CryptUnprotectData");
    return std::nullopt;
  }
  return takeBlob(out, true);
}

}  // namespace platform
