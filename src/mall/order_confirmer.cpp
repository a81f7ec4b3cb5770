#include "mall/order_confirmer.h"

#include <set>

namespace mall {

std::vector<std::vector<std::string>> confirmBatches(const std::vector<std::string>& keys, std::size_t batch) {
  if (batch == 0) batch = 1;
  std::vector<std::vector<std::string>> out;
  std::set<std::string> seen;
  for (const auto& key : keys) {
    if (!seen.insert(key).second) continue;  // lines of one Coupang box share its key
    if (out.empty() || out.back().size() >= batch) out.emplace_back();
    out.back().push_back(key);
  }
  return out;
}

}  // namespace mall
