// A small strict XML reader for 11st's answers: elements by local name (a "ns2:" prefix or none),
// their text and children. Attributes (namespace declarations) are read and set aside. Anything
// outside well-formed XML without a DTD is an error, so a broken answer can never read as "no
// orders".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mall::live {

struct XmlElement {
  std::string name;  // local name: "order" for <ns2:order>
  std::string text;  // the element's own character data, entities and CDATA resolved
  std::vector<XmlElement> children;

  // The first child of that local name; null when none.
  [[nodiscard]] const XmlElement* child(std::string_view localName) const;
  [[nodiscard]] std::vector<const XmlElement*> childrenNamed(std::string_view localName) const;
};

// Parses UTF-8 XML text (the declaration, comments and processing instructions allowed; DOCTYPE
// refused). nullopt with the reason in `error` when the text is not well formed.
[[nodiscard]] std::optional<XmlElement> parseLocalNameXml(std::string_view text, std::string* error = nullptr);

// The encoding named in the XML declaration, lower-cased; "" when none is named.
[[nodiscard]] std::string declaredXmlEncoding(std::string_view text);

}  // namespace mall::live
