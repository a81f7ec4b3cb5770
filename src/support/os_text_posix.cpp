#include <sys/utsname.h>

#include <string>

#include "support/os_text.h"

namespace support {

std::string osText() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace support
