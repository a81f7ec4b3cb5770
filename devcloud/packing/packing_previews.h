// Packing-list previews between the upload and the commit, kept in memory: a preview is worth
// nothing after a restart, and the page starts over with a new upload.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devcloud {

// One goods line of a packing list.
struct PackingLine {
  std::string style;
  std::string name;
  std::string brand;
  std::string color;
  std::string size;
  std::int64_t qty = 0;
  std::int64_t tagPrice = 0;
  std::int64_t costPrice = 0;
  bool restricted = false;
};

struct PackingPreview {
  std::vector<PackingLine> lines;
  std::string warehouseCode;  // "" lets the warehouse rules decide
};

class PackingPreviews {
 public:
  // Stores the preview under a new random id and returns the id.
  std::string put(PackingPreview preview);
  [[nodiscard]] std::optional<PackingPreview> get(const std::string& id);

 private:
  std::mutex mu_;
  std::map<std::string, PackingPreview> previews_;
  std::vector<std::string> order_;  // oldest first, to bound memory
};

}  // namespace devcloud
