// Reads the options of a developer tool in order: "--name value" and "--name=value" alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devcloud {

class CommandLine {
 public:
  CommandLine(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  // Moves to the next argument; false after the last one.
  bool next();
  // The current argument without its "=value" part.
  [[nodiscard]] std::string_view name() const { return name_; }
  // The current option's value (inline, or the following argument); false and the reason in `error` without one.
  bool value(std::string* out, std::string* error);
  // The value as a whole number within [low, high].
  bool number(long long low, long long high, long long* out, std::string* error);

 private:
  int argc_;
  const char* const* argv_;
  int at_ = 0;
  std::string_view name_;
  std::optional<std::string> inline_;
};

}  // namespace devcloud
