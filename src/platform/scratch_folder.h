// A folder of one's own for a child process that must not see anything else: made empty under a
// parent folder with a name nobody else holds, removed with everything in it when done.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ScratchFolder {
 public:
  // Creates "<parent>/<prefix><random>" (owner-only where the system has modes). The error text
  // when no folder could be made.
  [[nodiscard]] static std::optional<std::string> create(const std::string& parent, std::string_view prefix,
                                                         ScratchFolder* out);

  ScratchFolder() = default;
  ~ScratchFolder() { remove(); }
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // Deletes the folder and what the child left in it; a part that cannot be deleted stays.
  void remove();

 private:
  std::string path_;
};

}  // namespace platform
