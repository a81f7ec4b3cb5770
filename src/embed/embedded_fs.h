// A read-only file tree compiled into the executable (the front end), with sub-tree views.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

struct EmbeddedFile {
  std::string_view name;  // slash-separated path inside the tree, no leading slash
  std::string_view data;
};

class EmbeddedFs {
 public:
  EmbeddedFs() = default;
  explicit EmbeddedFs(std::span<const EmbeddedFile> files) : files_(files.begin(), files.end()) {}
  explicit EmbeddedFs(std::vector<EmbeddedFile> files) : files_(std::move(files)) {}

  // The tree below folder `dir`, with names relative to it; nullopt when no file lies below it.
  [[nodiscard]] std::optional<EmbeddedFs> sub(std::string_view dir) const;

  // The file of that exact name, or nullptr.
  [[nodiscard]] const EmbeddedFile* open(std::string_view name) const;

  // Whether `name` is a folder of the tree ("" is the root).
  [[nodiscard]] bool isDir(std::string_view name) const;

  // Direct children of a folder, sorted, folders with a trailing slash.
  [[nodiscard]] std::vector<std::string> list(std::string_view dir) const;

  [[nodiscard]] const std::vector<EmbeddedFile>& files() const { return files_; }

 private:
  std::vector<EmbeddedFile> files_;
};

// The front-end tree that the build embeds ("ui/index.html", "ui/app.js", ...).
const EmbeddedFs& uiTree();

}  // namespace embed
