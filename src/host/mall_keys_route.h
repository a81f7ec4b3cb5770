// "/api/local/mall-keys": the marketplace keys of this workstation's mall accounts. The page saves
// keys (POST), sees which accounts have them with the last four characters (GET) and removes them
// (DELETE ?m_name=). Only the page's own origin may call it, and nothing here goes to the cloud.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "mall/keys/key_store.h"
#include "net/exchange.h"
#include "net/http_message.h"

namespace host {

// A save holds a name and at most three short keys; anything near this is not one.
inline constexpr std::size_t kMaxMallKeysBodyBytes = std::size_t{64} << 10;

// The answer to one request; `body` is the POST body (nullopt when it could not be read or was too large).
[[nodiscard]] net::Response handleMallKeys(mall::KeyStore& store, const net::Request& req,
                                           const std::optional<std::string>& body, bool tooLarge);

[[nodiscard]] net::Handler makeMallKeysHandler(std::shared_ptr<mall::KeyStore> store);

}  // namespace host
