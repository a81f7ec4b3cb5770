// The listening socket of an in-process test server.
#pragma once

#include "platform/socket.h"

namespace testing_support {

// Listens on 127.0.0.1 at a port of the system's choice, so that tests running side by side never
// meet; throws when it cannot.
[[nodiscard]] platform::Listener listenOnLoopback();

}  // namespace testing_support
