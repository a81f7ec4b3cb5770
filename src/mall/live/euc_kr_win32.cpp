// EUC-KR conversion through the system's code page 949 tables.
#include <windows.h>

#include "mall/live/euc_kr.h"

namespace mall::live {

namespace {

constexpr UINT kCodePage949 = 949;

std::optional<std::wstring> toWide(UINT codePage, std::string_view in) {
  if (in.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), wide.data(), n);
  return wide;
}

std::optional<std::string> fromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  BOOL lossy = FALSE;
  // UTF-8 takes no default-character check (the call fails when it is asked for one).
  const bool utf8 = codePage == CP_UTF8;
  const int n = ::WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : 0, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
  if (n <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : 0, wide.data(), static_cast<int>(wide.size()),
                        out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::optional<std::string> eucKrToUtf8(std::string_view eucKr) {
  const auto wide = toWide(kCodePage949, eucKr);
  if (!wide) return std::nullopt;
  return fromWide(CP_UTF8, *wide);
}

std::optional<std::string> utf8ToEucKr(std::string_view utf8) {
  const auto wide = toWide(CP_UTF8, utf8);
  if (!wide) return std::nullopt;
  return fromWide(kCodePage949, *wide);
}

}  // namespace mall::live
