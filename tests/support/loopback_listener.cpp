#include "support/loopback_listener.h"

#include <stdexcept>
#include <string>

namespace testing_support {

platform::Listener listenOnLoopback() {
  std::string error;
  auto l = platform::listenTcp("127.0.0.1", 0, true, &error);
  if (!l) throw std::runtime_error(error);
  return std::move(*l);
}

}  // namespace testing_support
