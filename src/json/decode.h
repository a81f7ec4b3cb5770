// Strict typed reading of JSON documents into records: a member of the wrong JSON type fails the
// whole document, integer members take only whole numbers written without fraction or exponent,
// null leaves the member as the record initialises it (0, false, empty) and unknown members are
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/encode.h"

namespace json {

// Whether text may follow the first JSON value. Readers of request bodies and cloud answers read
// one value from the start and leave the rest unread; a whole-document check rejects the rest.
enum class Trailing { Allowed, Rejected };

// Parses the first JSON value of `text` into `out`. On failure returns false with an error text
// that names at most one character of the input, so no stored value (such as a password in a
// half-sent document) ends up in an error message or a log.
[[nodiscard]] bool parseDocument(std::string_view text, Trailing trailing, Sorted* out, std::string* error);

// The error text of a document that ends before its first value does (also an empty one).
inline constexpr std::string_view kTextEndsEarly = "the JSON text ends too early";

// "a string", "a number", "a boolean", "an array", "an object" or "null": the value's JSON kind as
// the error texts name it.
[[nodiscard]] std::string_view kindPhrase(const Sorted& value);

// "JSON: <where> is <found>, not <wanted>", the one form of every wrong-kind error text. The value
// itself is never quoted by the readers that use it: it may be a credential.
[[nodiscard]] std::string mismatchText(std::string_view where, std::string_view found, std::string_view wanted);

// Reads the members of one JSON object into typed fields. The first failure is kept and later
// reads do nothing, so a decoder reads all of its fields and then checks ok() once.
class ObjectReader {
 public:
  // `value` must be an object or null (null reads as an object without members). `record` names
  // the record in error texts ("Mall").
  ObjectReader(const Sorted& value, std::string_view record);

  void text(std::string_view key, std::string& out);
  void integer(std::string_view key, std::int64_t& out);
  void number(std::string_view key, double& out);
  void boolean(std::string_view key, bool& out);

  // A list member; `element(const Sorted& item, T& out, std::string* error)` reads one element,
  // which is given as null when the list holds null there. A missing or null list gives the empty list.
  template <typename T, typename ElementReader>
  void list(std::string_view key, std::string_view elementType, std::vector<T>& out, ElementReader element) {
    if (!error_.empty()) return;
    const Sorted* item = member(key);
    if (item == nullptr) {
      out.clear();  // missing or null: the empty list
      return;
    }
    if (!item->is_array()) return fail(key, *item, "an array of " + std::string(elementType));
    std::vector<T> values(item->size());
    for (std::size_t i = 0; i < item->size(); ++i) {
      std::string error;
      if (!element((*item)[i], values[i], &error)) {
        error_ = std::move(error);
        return;
      }
    }
    out = std::move(values);
  }

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  // The member's value, or nullptr when it is missing, null, or an earlier read failed.
  const Sorted* member(std::string_view key);
  void fail(std::string_view key, const Sorted& value, std::string_view wanted);

  const Sorted* object_ = nullptr;
  std::string record_;
  std::string error_;
};

}  // namespace json
