// multipart/form-data bodies (the packing-list upload).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devcloud {

struct FormPart {
  std::string name;
  std::string fileName;  // empty for a plain field
  std::string contentType;
  std::string data;
};

// The parts of the body, in order; nullopt (and the reason) when the type has no boundary or the
// body is not framed by it.
[[nodiscard]] std::optional<std::vector<FormPart>> parseMultipart(std::string_view contentType, std::string_view body,
                                                                  std::string* error);

}  // namespace devcloud
