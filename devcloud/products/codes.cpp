#include "devcloud/products/codes.h"

#include "util/strings.h"

namespace devcloud {

std::int64_t nextCounter(Db& db, std::string_view name, std::int64_t first) {
  Db::Transaction tx(db);
  const std::string key(name);
  auto row = db.queryOne("SELECT value FROM meta WHERE key = ?", {key});
  const std::int64_t value = row ? Value(row->text("value")).integer() : first;
  db.run("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         {key, std::to_string(value + 1)});
  tx.commit();
  return value;
}

std::string ean13(std::string_view digits) {
  int sum = 0;
  for (std::size_t i = 0; i < 12 && i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return std::string(digits.substr(0, 12)) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string nextBarcode(Db& db) {
  return ean13(util::format("880%09lld", static_cast<long long>(nextCounter(db, "next_barcode", 100000001))));
}

std::string nextOptionId(Db& db, const std::string& gid) {
  for (int i = 1;; ++i) {
    std::string id = gid + util::format("-%02d", i);
    if (!db.queryOne("SELECT 1 FROM product_options WHERE goid = ?", {id})) return id;
  }
}

std::string plainTextPreview(std::string_view html, std::size_t maxChars) {
  std::string text;
  bool inTag = false, blank = false;
  for (char c : html) {
    if (c == '<') {
      inTag = true;
      blank = true;
      continue;
    }
    if (c == '>') {
      inTag = false;
      continue;
    }
    if (inTag) continue;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !text.empty()) text += ' ';
    blank = false;
    text += c;
  }
  // Cut on a character boundary: count UTF-8 lead bytes only.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

}  // namespace devcloud
