// The marketplace keys this workstation holds, one entry per mall account, in one file in the state
// folder sealed for the signed-in user (platform/user_secret.h). Thread-safe: the settings route
// writes while the collector reads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mall/keys/mall_keys.h"

namespace mall {

// A DPAPI blob of the JSON document on Windows; the JSON itself, mode 0600, elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kKeysFileName = "mall_keys.bin";
#else
inline constexpr std::string_view kKeysFileName = "mall_keys.json";
#endif
inline constexpr int kKeysFileMode = 0600;

// A failure of the store, with the detail for the debug log (file path and system error, never a key).
struct KeyStoreError {
  enum class Kind { Unreadable, WriteFailed };
  Kind kind;
  std::string detail;
};

class KeyStore {
 public:
  explicit KeyStore(std::string file) : file_(std::move(file)) {}

  // The account's keys; nullopt when there are none or the file cannot be read.
  [[nodiscard]] std::optional<MallKeys> find(std::string_view mName) const;

  // Every stored entry, by m_name.
  [[nodiscard]] std::variant<std::vector<MallKeys>, KeyStoreError> list() const;

  // Stores the account's keys, replacing whatever it held. A file that cannot be read is never
  // written over: the keys of the other accounts may be in it.
  [[nodiscard]] std::optional<KeyStoreError> put(const MallKeys& keys);

  // false when the account had no keys.
  [[nodiscard]] std::variant<bool, KeyStoreError> remove(std::string_view mName);

  [[nodiscard]] const std::string& file() const { return file_; }

 private:
  // Reads the file into knownKeys_ unless its bytes are the ones known; the error when it cannot.
  [[nodiscard]] std::optional<KeyStoreError> refresh() const;
  [[nodiscard]] std::optional<KeyStoreError> save(std::vector<MallKeys> keys) const;

  std::string file_;
  mutable std::mutex mu_;
  // The file's bytes as last read or written (none: no file), and what they hold. The collector
  // looks up every live account's keys each cycle; unsealing (DPAPI on Windows) and parsing the
  // whole file for each cost more than the rest of the lookup. Other bytes are read again. Under mu_.
  mutable std::optional<std::string> knownSealed_;
  mutable std::vector<MallKeys> knownKeys_;
};

}  // namespace mall
