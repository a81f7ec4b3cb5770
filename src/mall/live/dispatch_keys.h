// What a marketplace's dispatch call needs beyond an order line's number, kept from collection:
// Coupang's shipment boxes and vendor items of an order, 11st's delivery number of a line. In
// memory per account, the most recent orders only; thread-safe.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mall::live {

// Orders remembered per account; the oldest are forgotten first.
inline constexpr std::size_t kDispatchKeysKept = 20000;

class DispatchKeys {
 public:
  void put(const std::string& account, const std::string& mallOrderID, std::vector<std::string> keys);
  [[nodiscard]] std::optional<std::vector<std::string>> find(const std::string& account,
                                                              const std::string& mallOrderID) const;

 private:
  struct Account {
    std::map<std::string, std::vector<std::string>> keys;
    std::deque<std::string> order;  // first seen first
  };
  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;
};

}  // namespace mall::live
