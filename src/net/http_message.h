// Plain HTTP message records shared by the server, the handlers and the proxy.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct Header {
  std::string name;
  std::string value;
};

// Header fields in arrival order; names compare without regard to letter case.
class Headers {
 public:
  [[nodiscard]] const std::string* find(std::string_view name) const;
  [[nodiscard]] std::string get(std::string_view name) const;  // "" when absent
  [[nodiscard]] bool has(std::string_view name) const { return find(name) != nullptr; }
  [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
  [[nodiscard]] std::size_t count(std::string_view name) const;
  void add(std::string name, std::string value);
  // Replaces every field of that name with one field.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  [[nodiscard]] bool empty() const { return fields_.empty(); }
  [[nodiscard]] const std::vector<Header>& fields() const { return fields_; }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<Header> fields_;
};

struct Request {
  std::string method;
  std::string target;    // request-target as received: raw path and query
  std::string path;      // decoded path
  std::string rawPath;   // still-encoded path
  std::string rawQuery;  // without the '?'
  Headers headers;
  int versionMajor = 1;
  int versionMinor = 1;
  std::string remoteAddr;  // "ip:port"
  // Set by the server's gates: the Origin when that caller may use the bridge routes (the page's
  // own origins or the cloud's), "" otherwise. The bridge's CORS answer names only this caller.
  std::string bridgeOrigin;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
};

// "OK", "Moved Permanently", ... ("" for unknown codes).
[[nodiscard]] std::string_view statusText(int status);

// Header name in the canonical form Content-Type, X-Orbex-Mode.
[[nodiscard]] std::string canonicalHeaderName(std::string_view name);

// Decodes %XX escapes; false when an escape is malformed.
[[nodiscard]] bool percentDecode(std::string_view in, std::string* out);

// Escapes a path for use in a URL: keeps letters, digits, "-_.~" and "$&+,/:;=@", escapes the rest.
[[nodiscard]] std::string escapePath(std::string_view path);

// Escapes text for HTML: & < > " '.
[[nodiscard]] std::string htmlEscape(std::string_view s);

}  // namespace net
