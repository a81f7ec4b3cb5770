/*
 * Normalises URL paths lexically. cleanSegments splits on slashes, drops empty and "." segments,
 * lets ".." remove the last kept segment, and joins the rest. cleanPath roots its input first and
 * keeps the original trailing slash.
 */
#include "net/clean_path.h"

#include <vector>

namespace net {

std::string cleanSegments(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t dotdots = 0;  // leading ".." that cannot be removed in a relative path
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto seg = path.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." pops only segments that are not themselves kept "..". "a/../../b" gives "../b",
      // while the rooted "/../b" drops the ".." and gives "/b".
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(seg);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(seg);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::string rooted;
  if (p.front() != '/') rooted = '/';
  rooted += p;
  std::string np = cleanSegments(rooted);
  // "a/b/" is cleaned to "/a/b" and gets its slash back as "/a/b/". A bare "/" is not doubled.
  if (rooted.back() == '/' && np != "/") np += '/';
  return np;
}

}  // namespace net
