/*
 * Steps through argv one argument at a time, keeping the current name and any inline value.
 */
#include "devcloud/server/command_line.h"

#include <cstdlib>

namespace devcloud {

bool CommandLine::next() {
  // at_ starts at 0, so the first call skips argv[0].
  if (++at_ >= argc_) return false;
  name_ = argv_[at_];
  inline_.reset();
  // Only "--" options split at the first "=": "--port=80" gives the name "--port" and the value
  // "80", while "-h=x" stays whole.
  if (auto eq = name_.find('='); name_.starts_with("--") && eq != std::string_view::npos) {
    inline_ = std::string(name_.substr(eq + 1));
    name_ = name_.substr(0, eq);
  }
  return true;
}

bool CommandLine::value(std::string* out, std::string* error) {
  if (inline_) {
    *out = *inline_;
    return true;
  }
  if (at_ + 1 >= argc_) {
    *error = std::string(name_) + " needs a value";
    return false;
  }
  *out = argv_[++at_];
  return true;
}

bool CommandLine::number(long long low, long long high, long long* out, std::string* error) {
  std::string text;
  if (!value(&text, error)) return false;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // strtoll must consume the whole text, so "12a", "" and numbers outside [low, high] all give the
  // same error.
  if (text.empty() || *end != '\0' || n < low || n > high) {
    *error = std::string(name_) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  *out = n;
  return true;
}

}  // namespace devcloud
