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
// an error, never taken for an empty store. On success knownKeys_ holds what the file holds.
std::optional<KeyStoreError> KeyStore::refresh() const {
  if (platform::fileKind(file_) == platform::FileKind::Missing) {
    knownSealed_.reset();
    knownKeys_.clear();
    return std::nullopt;
  }
  auto sealed = platform::readFile(file_);
  if (!sealed) return KeyStoreError{KeyStoreError::Kind::Unreadable, "cannot read " + file_};
  if (knownSealed_ == *sealed) return std::nullopt;
  std::vector<MallKeys> keys;
  if (!sealed->empty()) {  // an empty file holds nothing that a save could lose
    std::string error;
    const auto plain = platform::unprotectForUser(*sealed, &error);
    if (!plain) return KeyStoreError{KeyStoreError::Kind::Unreadable, file_ + ": " + error};
    if (!readKeysDocument(nlohmann::json::parse(*plain, nullptr, false), keys)) {
      return KeyStoreError{KeyStoreError::Kind::Unreadable, file_ + ": not a keys document"};
    }
  }
  knownSealed_ = std::move(*sealed);
  knownKeys_ = std::move(keys);
  return std::nullopt;
}

std::optional<KeyStoreError> KeyStore::save(std::vector<MallKeys> keys) const {
  std::string error;
  auto sealed = platform::protectForUser(keysDocument(keys).dump(), &error);
  if (!sealed) return KeyStoreError{KeyStoreError::Kind::WriteFailed, error};
  // Through a temporary file and a rename: a crash mid-save keeps the previous keys.
  if (auto failed = platform::replaceFile(file_, *sealed, kKeysFileMode)) {
    return KeyStoreError{KeyStoreError::Kind::WriteFailed, *failed};
  }
  knownSealed_ = std::move(*sealed);
  knownKeys_ = std::move(keys);
  return std::nullopt;
}

std::optional<MallKeys> KeyStore::find(std::string_view mName) const {
  std::lock_guard lock(mu_);
  if (refresh()) return std::nullopt;
  const auto it = std::find_if(knownKeys_.begin(), knownKeys_.end(), byName(mName));
  return it == knownKeys_.end() ? std::nullopt : std::optional<MallKeys>(*it);
}

std::variant<std::vector<MallKeys>, KeyStoreError> KeyStore::list() const {
  std::lock_guard lock(mu_);
  if (auto error = refresh()) return *error;
  return knownKeys_;
}

std::optional<KeyStoreError> KeyStore::put(const MallKeys& keys) {
  std::lock_guard lock(mu_);
  if (auto error = refresh()) return *error;
  std::vector<MallKeys> all = knownKeys_;
  std::erase_if(all, byName(keys.mName));
  all.push_back(keys);
  // Kept in m_name order, so the listing does not move when an account's keys are replaced.
  std::sort(all.begin(), all.end(), [](const MallKeys& a, const MallKeys& b) { return a.mName < b.mName; });
  return save(std::move(all));
}

std::variant<bool, KeyStoreError> KeyStore::remove(std::string_view mName) {
  std::lock_guard lock(mu_);
  if (auto error = refresh()) return *error;
  std::vector<MallKeys> all = knownKeys_;
  if (std::erase_if(all, byName(mName)) == 0) return false;
  if (auto error = save(std::move(all))) return *error;
  return true;
}

}  // namespace mall
