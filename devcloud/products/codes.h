// Codes the development cloud hands out: product codes, option ids, barcodes, plain-text previews.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devcloud/server/db.h"

namespace devcloud {

// The next value of a named counter kept in the meta table, starting at `first`.
std::int64_t nextCounter(Db& db, std::string_view name, std::int64_t first);

// A 13-digit EAN barcode: the 12 given digits and their check digit.
[[nodiscard]] std::string ean13(std::string_view twelveDigits);

// A fresh barcode of the house range (880 = Korea, then our own numbers).
std::string nextBarcode(Db& db);

// The next option id of a product: its code, "-" and a two-digit position not yet taken.
std::string nextOptionId(Db& db, const std::string& gid);

// The visible text of an HTML fragment, blanks collapsed, cut to at most `maxChars` characters.
[[nodiscard]] std::string plainTextPreview(std::string_view html, std::size_t maxChars);

}  // namespace devcloud
