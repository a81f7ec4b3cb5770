// "/api/local/version": the program's version, platform and host name.
#pragma once

#include <string>

#include "net/http_message.h"

namespace host {

// The answer for a request; `hostName` is what the OS reported ("" when it could not be read).
[[nodiscard]] net::Response handleVersion(const net::Request& req, const std::string& hostName);

}  // namespace host
