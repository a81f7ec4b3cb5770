// EUC-KR conversion through glibc's iconv ("CP949").
#include <iconv.h>

#include <cerrno>

#include "mall/live/euc_kr.h"

namespace mall::live {

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t written = 0;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = out.data() + written;
    std::size_t dstLeft = out.size() - written;
    const std::size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    written = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: a byte sequence the code page does not have, or cut short
    break;
  }
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace

std::optional<std::string> eucKrToUtf8(std::string_view eucKr) { return convert("UTF-8", "CP949", eucKr); }

std::optional<std::string> utf8ToEucKr(std::string_view utf8) { return convert("CP949", "UTF-8", utf8); }

}  // namespace mall::live
