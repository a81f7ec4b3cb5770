// The operating system's own name and version, as support asks for it ("Windows 10.0.19045").
#pragma once

#include <string>

namespace support {

// "" when the system does not say.
[[nodiscard]] std::string osText();

}  // namespace support
