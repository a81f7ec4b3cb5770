// WinVerifyTrust for the verdict, CryptQueryObject for the signer's certificate. Both DLLs are
// loaded at run time from the system folder, so nothing is linked in and no search order applies.
#include <windows.h>
#include <wincrypt.h>
#include <softpub.h>
#include <wintrust.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/system_dlls_win32.h"
#include "platform/win32_text.h"
#include "update/sha256.h"
#include "update/signature_reader.h"

namespace update {

namespace {

using platform::win32::narrow;
using platform::win32::widen;

// Owns a DLL handle from platform::loadSystemLibrary and frees it on destruction; after a failed
// load every get() returns null, so callers test the function pointers rather than the library.
struct Library {
  HMODULE handle = nullptr;
  explicit Library(const char* name) : handle(platform::loadSystemLibrary(name)) {}
  ~Library() {
    if (handle) ::FreeLibrary(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Fn>
  Fn get(const char* symbol) const {
    // GetProcAddress also gives null for a missing export, so a wrong symbol name looks the same
    // as a failed load.
    return handle ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(handle, symbol))) : nullptr;
  }
};

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
using CryptQueryObjectFn = BOOL(WINAPI*)(DWORD, const void*, DWORD, DWORD, DWORD, DWORD*, DWORD*, DWORD*,
                                         HCERTSTORE*, HCRYPTMSG*, const void**);
using CryptMsgGetParamFn = BOOL(WINAPI*)(HCRYPTMSG, DWORD, DWORD, void*, DWORD*);
using CryptMsgCloseFn = BOOL(WINAPI*)(HCRYPTMSG);
using CertFindCertificateInStoreFn = PCCERT_CONTEXT(WINAPI*)(HCERTSTORE, DWORD, DWORD, DWORD, const void*,
                                                             PCCERT_CONTEXT);
using CertFreeCertificateContextFn = BOOL(WINAPI*)(PCCERT_CONTEXT);
using CertCloseStoreFn = BOOL(WINAPI*)(HCERTSTORE, DWORD);
using CertGetNameStringWFn = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);

// Returns WinVerifyTrust's status, 0 when the signature verifies, or -1 with `problem` set when
// the function cannot be found; readSignature tells these apart by `problem`, not by the number.
long verifyTrust(const Library& wintrust, const std::wstring& path, std::string& problem) {
  auto winVerifyTrust = wintrust.get<WinVerifyTrustFn>("WinVerifyTrust");
  if (!winVerifyTrust) {
    problem = "wintrust.dll could not be loaded from the system folder";
    return -1;
  }
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation lookups: an office PC without a way to the CA's servers must still update; the
  // pinned signer and the announced digest bound what a revoked certificate could do.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // The VERIFY call leaves state data in `data`; the CLOSE call on the same structure releases it,
  // and its result is ignored because the verdict is already in `status`.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = winVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  (void)winVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

// The signer certificate's SHA-256 and name; both empty when the file carries no signature.
void readSigner(const Library& crypt32, const std::wstring& path, SignatureFacts& facts) {
  auto queryObject = crypt32.get<CryptQueryObjectFn>("CryptQueryObject");
  auto msgGetParam = crypt32.get<CryptMsgGetParamFn>("CryptMsgGetParam");
  auto msgClose = crypt32.get<CryptMsgCloseFn>("CryptMsgClose");
  auto findCert = crypt32.get<CertFindCertificateInStoreFn>("CertFindCertificateInStore");
  auto freeCert = crypt32.get<CertFreeCertificateContextFn>("CertFreeCertificateContext");
  auto closeStore = crypt32.get<CertCloseStoreFn>("CertCloseStore");
  auto nameString = crypt32.get<CertGetNameStringWFn>("CertGetNameStringW");
  // All seven exports must be found; one missing export marks the facts unreadable, while the
  // trust status already read stays in them.
  if (!queryObject || !msgGetParam || !msgClose || !findCert || !freeCert || !closeStore || !nameString) {
    facts.readable = false;
    facts.problem = "crypt32.dll could not be loaded from the system folder";
    return;
  }
  DWORD encoding = 0, contentType = 0, formatType = 0;
  HCERTSTORE store = nullptr;
  HCRYPTMSG msg = nullptr;
  // Only an embedded binary PKCS#7 signature is asked for; without one the signer fields stay
  // empty and the trust status alone shows the file is unsigned.
  if (!queryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                   CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store, &msg, nullptr)) {
    return;  // no embedded signature
  }
  DWORD size = 0;
  // The first call only reports the signer info's size; the second fills a buffer of that size.
  if (msgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<unsigned char> buf(size);
    if (msgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, buf.data(), &size)) {
      const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buf.data());
      CERT_INFO wanted{};
      wanted.Issuer = signer->Issuer;
      wanted.SerialNumber = signer->SerialNumber;
      if (PCCERT_CONTEXT cert = findCert(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
                                         &wanted, nullptr)) {
        // The thumbprint is the SHA-256 over the certificate's whole encoding, the form that the
        // installer's pinned signers take.
        facts.signerSha256 = sha256Hex(std::string_view(reinterpret_cast<const char*>(cert->pbCertEncoded),
                                                        cert->cbCertEncoded));
        wchar_t name[256] = {};
        // n counts the terminating null, so n = 1 means an empty name; "abc" gives n = 4 and a
        // three-character subject.
        const DWORD n = nameString(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
        if (n > 1) facts.signerSubject = narrow(std::wstring_view(name, n - 1));
        freeCert(cert);
      }
    }
  }
  // Reached on every path after queryObject succeeded, so the message and store are always closed.
  msgClose(msg);
  closeStore(store, 0);
}

}  // namespace

// Both DLLs stay loaded until the facts are built; a failed trust-check lookup returns before the
// signer is read, leaving only the problem and a status of -1.
SignatureFacts readSignature(const std::string& path) {
  SignatureFacts facts;
  const std::wstring wpath = widen(path);
  Library wintrust("wintrust.dll");
  Library crypt32("crypt32.dll");
  facts.trustStatus = verifyTrust(wintrust, wpath, facts.problem);
  if (!facts.problem.empty()) {
    facts.readable = false;
    return facts;
  }
  readSigner(crypt32, wpath, facts);
  return facts;
}

}  // namespace update
