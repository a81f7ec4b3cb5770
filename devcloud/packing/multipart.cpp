/*
 * Splits a multipart/form-data body into its parts. parseMultipart takes the boundary from the
 * Content-Type and walks the body from one delimiter to the next. For each part, headerParam reads
 * the name and filename from Content-Disposition, and the part's own Content-Type is kept as
 * written. The part's data is the bytes between the blank line and the CRLF before the next
 * delimiter. Any framing it cannot follow fails the whole parse and writes a message to error.
 */
#include "devcloud/packing/multipart.h"

#include "util/strings.h"

namespace devcloud {

namespace {

// The value of `param` in a header value like `form-data; name="files"; filename="a.csv"`.
std::string headerParam(std::string_view value, std::string_view param) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    // Parameters are read only after a semicolon, so the leading value such as form-data is never
    // taken as one.
    auto semi = value.find(';', pos);
    if (semi == std::string_view::npos) return {};
    pos = semi + 1;
    auto piece = util::trim(value.substr(pos));
    // The '=' must follow the name directly, so `name` does not match `names=...` or `name = x`.
    if (!util::startsWith(piece, param) || piece.size() <= param.size() || piece[param.size()] != '=') continue;
    auto v = piece.substr(param.size() + 1);
    // A quoted value runs to the next unescaped quote, and a backslash keeps the character after
    // it, so "a\"b" yields a"b. An unquoted value ends at the next ';'.
    if (!v.empty() && v.front() == '"') {
      std::string out;
      for (std::size_t i = 1; i < v.size() && v[i] != '"'; ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
      }
      return out;
    }
    return std::string(v.substr(0, v.find(';')));
  }
  return {};
}

}  // namespace

std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType, std::string_view body,
                                                    std::string* error) {
  // Only the media type is compared case-insensitively; the boundary is taken as written.
  if (!util::startsWith(util::toLower(contentType), "multipart/form-data")) {
    *error = "multipart/form-data 형식의 업로드가 아닙니다.";
    return std::nullopt;
  }
  const std::string boundary = headerParam(contentType, "boundary");
  if (boundary.empty()) {
    *error = "multipart 경계(boundary)가 없습니다.";
    return std::nullopt;
  }
  const std::string delimiter = "--" + boundary;
  std::vector<FormPart> parts;
  // Any preamble before the first delimiter is skipped.
  auto at = body.find(delimiter);
  if (at == std::string_view::npos) {
    *error = "multipart 본문의 형식이 올바르지 않습니다.";
    return std::nullopt;
  }
  for (;;) {
    at += delimiter.size();
    // After a delimiter, "--" ends the body with the parts read so far. CRLF starts a new part,
    // and anything else is a framing error.
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") break;
    at += 2;
    const auto headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) break;
    FormPart part;
    for (const auto& line : util::splitList(body.substr(at, headEnd - at), '\n')) {
      const auto colon = line.find(':');
      // Lines without a colon and headers other than these two are ignored. Header names compare
      // case-insensitively.
      if (colon == std::string::npos) continue;
      const auto name = util::toLower(util::trim(std::string_view(line).substr(0, colon)));
      const auto value = util::trim(std::string_view(line).substr(colon + 1));
      if (name == "content-disposition") {
        part.name = headerParam(value, "name");
        part.fileName = headerParam(value, "filename");
      } else if (name == "content-type") {
        part.contentType = std::string(value);
      }
    }
    const auto dataStart = headEnd + 4;
    // The CRLF before the next delimiter belongs to the framing, not the data. Setting `at` past
    // it leaves `at` on the delimiter for the next round.
    const auto next = body.find("\r\n" + delimiter, dataStart);
    if (next == std::string_view::npos) break;
    part.data = std::string(body.substr(dataStart, next - dataStart));
    parts.push_back(std::move(part));
    at = next + 2;
  }
  *error = "multipart 본문의 형식이 올바르지 않습니다.";
  return std::nullopt;
}

}  // namespace devcloud
