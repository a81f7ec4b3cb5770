// Copying a database row's columns into an answer under the columns' own names, each with the JSON
// type the answer gives it.
#pragma once

#include <initializer_list>
#include <string_view>

#include "devcloud/server/db.h"
#include "json/encode.h"

namespace devcloud {

// What a column becomes in the answer.
enum class As {
  Text,          // a string; "" for NULL
  Integer,       // a whole number
  Real,          // a number
  Flag,          // true for a non-zero integer
  NullableText,  // a string, or null for NULL
  Json,          // the stored JSON text, parsed
};

struct Column {
  // A bare name is a text column, the most common kind.
  Column(const char* columnName, As kind = As::Text) : name(columnName), as(kind) {}
  std::string_view name;
  As as;
};

// The other kinds, by name: copyColumns(j, row, {"gid", asInteger("stock"), asFlag("sold_out")}).
inline Column asInteger(const char* name) { return {name, As::Integer}; }
inline Column asReal(const char* name) { return {name, As::Real}; }
inline Column asFlag(const char* name) { return {name, As::Flag}; }
inline Column asNullableText(const char* name) { return {name, As::NullableText}; }
inline Column asJson(const char* name) { return {name, As::Json}; }

// Sets out[name] for each column in the order given (a member already there keeps its place).
void copyColumns(json::Ordered& out, const Row& row, std::initializer_list<Column> columns);

}  // namespace devcloud
