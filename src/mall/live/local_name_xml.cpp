/*
 * Parses a whole XML text by recursive descent over one string_view with a byte cursor, into a
 * tree of elements named by local name. The reader checks the prolog, exactly one root element and
 * the trailing matter, in that order, and any misstep ends the parse with the first reason and its
 * byte offset. Attribute values and character references are checked for form; attributes are then
 * dropped while references are decoded to UTF-8 into the element's text. Elements nest through
 * recursion limited by depth, and each child is built in place inside its parent's vector.
 */
#include "mall/live/local_name_xml.h"

#include "util/strings.h"

namespace mall::live {

namespace {

// The root is depth 0, so at most 65 levels are read before the parse is refused.
constexpr int kMaxDepth = 64;

bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Every byte of 0x80 and above counts as a name byte, so UTF-8 names pass without being decoded.
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes a code point as one to four UTF-8 bytes; U+AC00 becomes 0xEA 0xB0 0x80.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // The root is only returned if nothing but whitespace, comments or processing instructions
  // follow it up to the last byte.
  std::optional<XmlElement> document() {
    if (!misc(true)) return std::nullopt;
    if (at_ >= s_.size() || s_[at_] != '<') return fail("no root element");
    XmlElement root;
    if (!element(root, 0)) return std::nullopt;
    if (!misc(false)) return std::nullopt;
    if (at_ != s_.size()) return fail("content after the root element");
    return root;
  }

  std::string error;

 private:
  std::nullopt_t fail(const char* why) {
    // Only the first reason is kept; the failures that unwind after it would otherwise overwrite
    // it with a vaguer one.
    if (error.empty()) error = util::format("%s at byte %llu", why, static_cast<unsigned long long>(at_));
    return std::nullopt;
  }
  bool bad(const char* why) {
    fail(why);
    return false;
  }

  bool starts(std::string_view p) const { return s_.substr(at_).starts_with(p); }

  // Moves the cursor past the first occurrence of `end`, or fails when it never appears.
  bool skipPast(std::string_view end) {
    const auto found = s_.find(end, at_);
    if (found == std::string_view::npos) return bad("unterminated markup");
    at_ = found + end.size();
    return true;
  }

  // Whitespace, comments and processing instructions around the root.
  bool misc(bool prolog) {
    // The XML declaration is itself a "<?...?>" and is skipped here like any processing
    // instruction.
    while (true) {
      while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
      if (starts("<?")) {
        if (!skipPast("?>")) return false;
      } else if (starts("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (starts("<!")) {
        // Any other "<!" is a DOCTYPE before the root or stray markup after it; `prolog` only
        // chooses the message.
        return bad(prolog ? "document type declarations are not read" : "markup after the root element");
      } else {
        return true;
      }
    }
  }

  bool name(std::string& out) {
    const std::size_t start = at_;
    while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
    if (at_ == start) return bad("name expected");
    out.assign(s_.substr(start, at_ - start));
    return true;
  }

  // Takes the text after the first colon: "ns2:order" gives "order", "order" stays as is.
  static std::string localName(const std::string& qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  }

  // Called with the cursor on '&'; the ';' must follow within 12 bytes, and the cursor ends just
  // past it.
  bool reference(std::string& out) {
    const auto end = s_.find(';', at_);
    if (end == std::string_view::npos || end - at_ > 12) return bad("bad character reference");
    const std::string_view ref = s_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      // Only a lower-case 'x' marks hex; "&#X41;" is read as decimal and fails the digit check.
      const bool hex = ref[1] == 'x';
      const std::string digits(ref.substr(hex ? 2 : 1));
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
        return bad("bad character reference");
      }
      const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
      // NUL, surrogate halves and values beyond U+10FFFF are not characters and are refused.
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad("bad character reference");
      appendUtf8(out, cp);
    } else {
      return bad("unknown entity");
    }
    return true;
  }

  bool attributes(bool& selfClosing) {
    while (true) {
      // `before` marks where this round began; an attribute name reached without skipping any
      // whitespace is refused, so `<a b="1"c="2">` fails.
      const std::size_t before = at_;
      while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
      if (at_ >= s_.size()) return bad("unterminated tag");
      if (s_[at_] == '>') {
        ++at_;
        selfClosing = false;
        return true;
      }
      if (starts("/>")) {
        at_ += 2;
        selfClosing = true;
        return true;
      }
      if (at_ == before) return bad("space expected between attributes");
      std::string attr;
      if (!name(attr)) return false;
      while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
      if (at_ >= s_.size() || s_[at_] != '=') return bad("'=' expected");
      ++at_;
      while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return bad("quoted value expected");
      const char quote = s_[at_++];
      // References in attribute values are decoded only to check them; the result is thrown away.
      std::string ignored;
      while (at_ < s_.size() && s_[at_] != quote) {
        if (s_[at_] == '<') return bad("'<' in an attribute value");
        if (s_[at_] == '&') {
          if (!reference(ignored)) return false;
        } else {
          ++at_;
        }
      }
      if (at_ >= s_.size()) return bad("unterminated attribute value");
      ++at_;
    }
  }

  bool element(XmlElement& out, int depth) {
    // Depth is checked before reading anything, so a deep run of nested tags fails without further
    // recursion.
    if (depth > kMaxDepth) return bad("elements nested too deep");
    // The caller has already seen '<' at the cursor.
    ++at_;  // '<'
    std::string qualified;
    if (!name(qualified)) return false;
    out.name = localName(qualified);
    bool selfClosing = false;
    if (!attributes(selfClosing)) return false;
    if (selfClosing) return true;
    while (true) {
      if (at_ >= s_.size()) return bad("unterminated element");
      const char c = s_[at_];
      if (c == '&') {
        // All character data between children, including CDATA, accumulates into one text, so
        // "a<b/>c" gives the parent "ac".
        if (!reference(out.text)) return false;
      } else if (c != '<') {
        if (c == ']' && starts("]]>")) return bad("']]>' in text");
        out.text += c;
        ++at_;
      } else if (starts("</")) {
        at_ += 2;
        std::string closing;
        if (!name(closing)) return false;
        // The end tag must repeat the qualified name, prefix included; "</order>" does not close
        // "<ns2:order>".
        if (closing != qualified) return bad("mismatched end tag");
        while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
        if (at_ >= s_.size() || s_[at_] != '>') return bad("'>' expected");
        ++at_;
        return true;
      } else if (starts("<![CDATA[")) {
        const auto end = s_.find("]]>", at_);
        if (end == std::string_view::npos) return bad("unterminated CDATA");
        out.text.append(s_.substr(at_ + 9, end - at_ - 9));
        at_ = end + 3;
      } else if (starts("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (starts("<?")) {
        if (!skipPast("?>")) return false;
      } else if (starts("<!")) {
        return bad("declaration inside an element");
      } else {
        // The child is appended first and parsed in place; on failure the whole parse is
        // abandoned, so the partial child is never seen.
        out.children.emplace_back();
        if (!element(out.children.back(), depth + 1)) return false;
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

// Returns the first match in document order; the pointer lives as long as this element's children
// are not changed.
const XmlElement* XmlElement::child(std::string_view localName) const {
  for (const auto& c : children) {
    if (c.name == localName) return &c;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view localName) const {
  std::vector<const XmlElement*> out;
  for (const auto& c : children) {
    if (c.name == localName) out.push_back(&c);
  }
  return out;
}

std::optional<XmlElement> parseLocalNameXml(std::string_view text, std::string* error) {
  Reader reader(text);
  auto root = reader.document();
  // `error` is written only when the parse fails.
  if (!root && error) *error = reader.error;
  return root;
}

std::string declaredXmlEncoding(std::string_view text) {
  // Only a declaration at the very first byte counts.
  if (!text.starts_with("<?xml")) return "";
  const auto end = text.find("?>");
  // With no "?>", `end` is npos and the whole text is searched.
  const std::string_view decl = text.substr(0, end);
  const auto at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  const auto quote = decl.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return "";
  const auto close = decl.find(decl[quote], quote + 1);
  if (close == std::string_view::npos) return "";
  // `encoding="EUC-KR"` gives "euc-kr".
  return util::toLower(decl.substr(quote + 1, close - quote - 1));
}

}  // namespace mall::live
