/*
 * Answers lookups on a flat list of embedded files by scanning it linearly. Folders are not stored
 * but inferred from name prefixes, so a folder exists only while some file lies below it.
 */
#include "embed/embedded_fs.h"

#include <algorithm>
#include <set>

namespace embed {

std::optional<EmbeddedFs> EmbeddedFs::sub(std::string_view dir) const {
  std::string prefix(dir);
  // The added slash keeps "ui" from matching "uikit/x". An empty dir keeps an empty prefix, which
  // matches every file.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  EmbeddedFs out;
  for (const auto& f : files_) {
    if (f.name.size() > prefix.size() && f.name.substr(0, prefix.size()) == prefix) {
      // The new name is a view into the same characters as the original, and the data view is
      // carried over as is.
      out.files_.push_back({f.name.substr(prefix.size()), f.data});
    }
  }
  if (out.files_.empty()) return std::nullopt;
  return out;
}

const EmbeddedFile* EmbeddedFs::open(std::string_view name) const {
  for (const auto& f : files_) {
    // Only an exact name matches, so a folder name gives nullptr. With duplicate names, the first
    // one wins.
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool EmbeddedFs::isDir(std::string_view name) const {
  if (name.empty()) return true;
  std::string prefix(name);
  if (prefix.back() != '/') prefix += '/';
  return std::any_of(files_.begin(), files_.end(), [&](const EmbeddedFile& f) {
    return f.name.size() > prefix.size() && f.name.substr(0, prefix.size()) == prefix;
  });
}

std::vector<std::string> EmbeddedFs::list(std::string_view dir) const {
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::set<std::string> names;
  for (const auto& f : files_) {
    if (f.name.size() <= prefix.size() || f.name.substr(0, prefix.size()) != prefix) continue;
    auto rest = f.name.substr(prefix.size());
    // For dir "ui" and file "ui/js/app.js", rest is "js/app.js" and "js/" is kept. The set drops
    // repeats and sorts the names.
    auto slash = rest.find('/');
    names.insert(slash == std::string_view::npos ? std::string(rest) : std::string(rest.substr(0, slash + 1)));
  }
  return {names.begin(), names.end()};
}

}  // namespace embed
