#include "mall/keys/key_store.h"

#include <algorithm>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/user_secret.h"

namespace mall {

namespace {

auto byName(std::string_view mName) {
  return [mName](const MallKeys& k) { return k.mName == mName; };
}

}  // namespace

// No file yet is an empty store; a file that is there but cannot be read, opened or understood is
// an error, never taken for an empty store.
std::variant<std::vector<MallKeys>, KeyStoreError> KeyStore::load() const {
  if (platform::fileKind(file_) == platform::FileKind::Missing) return std::vector<MallKeys>{};
  const auto sealed = platform::readFile(file_);
  if (!sealed) return KeyStoreError{KeyStoreError::Kind::Unreadable, "cannot read " + file_};
  if (sealed->empty()) return std::vector<MallKeys>{};  // holds nothing that a save could lose
  std::string error;
  const auto plain = platform::unprotectForUser(*sealed, &error);
  if (!plain) return KeyStoreError{KeyStoreError::Kind::Unreadable, file_ + ": " + error};
  std::vector<MallKeys> keys;
  if (!readKeysDocument(nlohmann::json::parse(*plain, nullptr, false), keys)) {
    return KeyStoreError{KeyStoreError::Kind::Unreadable, file_ + ": not a keys document"};
  }
  return keys;
}

std::optional<KeyStoreError> KeyStore::save(const std::vector<MallKeys>& keys) const {
  std::string error;
  const auto sealed = platform::protectForUser(keysDocument(keys).dump(), &error);
  if (!sealed) return KeyStoreError{KeyStoreError::Kind::WriteFailed, error};
  // Through a temporary file and a rename: a crash mid-save keeps the previous keys.
  if (auto failed = platform::replaceFile(file_, *sealed, kKeysFileMode)) {
    return KeyStoreError{KeyStoreError::Kind::WriteFailed, *failed};
  }
  return std::nullopt;
}

std::optional<MallKeys> KeyStore::find(std::string_view mName) const {
  std::lock_guard lock(mu_);
  auto loaded = load();
  const auto* keys = std::get_if<std::vector<MallKeys>>(&loaded);
  if (!keys) return std::nullopt;
  const auto it = std::find_if(keys->begin(), keys->end(), byName(mName));
  return it == keys->end() ? std::nullopt : std::optional<MallKeys>(*it);
}

std::variant<std::vector<MallKeys>, KeyStoreError> KeyStore::list() const {
  std::lock_guard lock(mu_);
  return load();
}

std::optional<KeyStoreError> KeyStore::put(const MallKeys& keys) {
  std::lock_guard lock(mu_);
  auto loaded = load();
  if (auto* error = std::get_if<KeyStoreError>(&loaded)) return *error;
  auto& all = std::get<std::vector<MallKeys>>(loaded);
  std::erase_if(all, byName(keys.mName));
  all.push_back(keys);
  // Kept in m_name order, so the listing does not move when an account's keys are replaced.
  std::sort(all.begin(), all.end(), [](const MallKeys& a, const MallKeys& b) { return a.mName < b.mName; });
  return save(all);
}

std::variant<bool, KeyStoreError> KeyStore::remove(std::string_view mName) {
  std::lock_guard lock(mu_);
  auto loaded = load();
  if (auto* error = std::get_if<KeyStoreError>(&loaded)) return *error;
  auto& all = std::get<std::vector<MallKeys>>(loaded);
  if (std::erase_if(all, byName(mName)) == 0) return false;
  if (auto error = save(all)) return *error;
  return true;
}

}  // namespace mall
