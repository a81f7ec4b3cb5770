/*
 * Turns row columns into JSON members according to their As kind, in the order given.
 */
#include "devcloud/server/columns.h"

#include <string>

namespace devcloud {

namespace {

json::Ordered valueOf(const Row& row, const Column& c) {
  switch (c.as) {
    case As::Text: return row.text(c.name);
    case As::Integer: return row.integer(c.name);
    case As::Real: return row.real(c.name);
    case As::Flag: return row.integer(c.name) != 0;
    case As::NullableText: return row.at(c.name).isNull() ? json::Ordered() : json::Ordered(row.text(c.name));
    // Parsed without exceptions, so stored text that is not JSON yields the library's discarded
    // value instead of failing the request.
    case As::Json: return json::Ordered::parse(row.text(c.name), nullptr, false);
  }
  return {};
}

}  // namespace

void copyColumns(json::Ordered& out, const Row& row, std::initializer_list<Column> columns) {
  for (const auto& c : columns) out[std::string(c.name)] = valueOf(row, c);
}

}  // namespace devcloud
