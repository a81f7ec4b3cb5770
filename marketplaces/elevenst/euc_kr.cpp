/*
 * Converts text between UTF-8 and EUC-KR with a single iconv call into a buffer sized up front,
 * and reports any failure as nullopt instead of returning part of the text.
 */
#include "marketplaces/elevenst/euc_kr.h"

#include <iconv.h>

namespace marketplaces {

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  // Every UTF-8 Hangul syllable (3 bytes) becomes 2 EUC-KR bytes and back: twice the input always fits.
  const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // An iconv error or input left unconsumed rejects the whole text, so callers never receive a
  // half-converted string.
  if (rc == static_cast<std::size_t>(-1) || srcLeft != 0) return std::nullopt;
  // Trims the buffer down to the bytes iconv actually wrote.
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::optional<std::string> utf8ToEucKr(std::string_view utf8) { return convert("EUC-KR", "UTF-8", utf8); }

std::optional<std::string> eucKrToUtf8(std::string_view eucKr) { return convert("UTF-8", "EUC-KR", eucKr); }

}  // namespace marketplaces
