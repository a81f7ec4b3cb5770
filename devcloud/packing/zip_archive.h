// Read-only access to a zip archive held in memory (libzip), with every member read bounded: the
// archive's own size claims are not trusted, the bytes actually unpacked are counted.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace devcloud {

class ZipArchive {
 public:
  // Opens `data` (which must outlive the archive). nullopt and a reason when it is not a zip, has
  // more than `maxEntries` members or a member path that climbs out of the archive ("..", "/x").
  static std::optional<ZipArchive> open(std::string_view data, std::size_t maxEntries, std::string* error);

  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
  [[nodiscard]] bool has(const std::string& name) const;
  // Bytes unpacked by the reads so far.
  [[nodiscard]] std::size_t unpacked() const { return unpacked_; }

  // Streams member `name` to `sink` in chunks. Fails with a reason when the member is missing,
  // damaged or encrypted, when it unpacks to more than `maxBytes`, or when this archive has
  // unpacked more than `maxTotal` bytes in all; a sink returning false stops the read (the
  // sink's own error stands).
  bool read(const std::string& name, std::size_t maxBytes, std::size_t maxTotal,
            const std::function<bool(std::string_view)>& sink, std::string* error);
  // The whole member as one text, under the same bounds.
  std::optional<std::string> readAll(const std::string& name, std::size_t maxBytes, std::size_t maxTotal,
                                     std::string* error);

 private:
  struct Close {
    void operator()(zip* z) const;
  };
  std::unique_ptr<zip, Close> zip_;
  std::vector<std::string> names_;
  std::size_t unpacked_ = 0;
};

}  // namespace devcloud
