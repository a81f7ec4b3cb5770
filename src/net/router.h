// The request router: exact and subtree patterns, longest subtree wins, clean-path and
// subtree-slash redirects. It never answers 404 itself when a "/" pattern is registered.
#pragma once

#include <string>
#include <vector>

#include "net/exchange.h"

namespace net {

struct RouteMatch {
  enum class Kind { Route, Redirect, NotFound };
  Kind kind = Kind::NotFound;
  int index = -1;        // position in the table for Kind::Route
  std::string location;  // for Kind::Redirect (query not yet added)
};

class Router {
 public:
  // A pattern ending in "/" matches its whole subtree; any other matches only itself.
  void handle(std::string pattern, Handler handler);

  // Pure matching of a decoded request path.
  [[nodiscard]] RouteMatch match(const std::string& path) const;

  // Matches and runs the handler, or answers the redirect (or 404 when nothing matches).
  void serve(Exchange& ex) const;

  [[nodiscard]] const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  [[nodiscard]] int find(const std::string& path) const;
  std::vector<std::string> patterns_;
  std::vector<Handler> handlers_;
};

}  // namespace net
