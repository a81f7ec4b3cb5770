/*
 * Maps request paths to handlers kept in two parallel vectors filled by handle(), so a pattern and
 * its handler share an index. match() cleans the path, decides between a redirect and a route, and
 * uses find() for the lookup. serve() turns the result into a handler call, a redirect with the
 * query put back, or a 404.
 */
#include "net/router.h"

#include "net/clean_path.h"
#include "net/local_answers.h"
#include "util/strings.h"

namespace net {

void Router::handle(std::string pattern, Handler handler) {
  patterns_.push_back(std::move(pattern));
  handlers_.push_back(std::move(handler));
}

int Router::find(const std::string& path) const {
  int best = -1;
  std::size_t bestLen = 0;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    const auto& p = patterns_[i];
    // An exact pattern wins at once. Among subtree patterns the longest prefix wins: with "/" and
    // "/api/", the path "/api/x" goes to "/api/" because 5 > 1. The strict > keeps the earlier of
    // two equal patterns.
    if (p == path) return static_cast<int>(i);
    if (!p.empty() && p.back() == '/' && util::startsWith(path, p) && p.size() > bestLen) {
      best = static_cast<int>(i);
      bestLen = p.size();
    }
  }
  return best;
}

RouteMatch Router::match(const std::string& path) const {
  const std::string clean = cleanPath(path);
  // "/ui" names the subtree "/ui/" when no exact route takes it.
  if (clean.back() != '/') {
    bool exact = false, subtree = false;
    const std::string dir = clean + "/";  // made once: per pattern it was an allocation per request
    for (const auto& p : patterns_) {
      exact = exact || p == clean;
      subtree = subtree || p == dir;
    }
    if (subtree && !exact) return {RouteMatch::Kind::Redirect, -1, clean + "/"};
  }
  // When cleaning changed the path, the client is sent to the cleaned form instead of being served
  // under the uncleaned one.
  if (clean != path) return {RouteMatch::Kind::Redirect, -1, clean};
  int i = find(path);
  if (i < 0) return {};
  return {RouteMatch::Kind::Route, i, {}};
}

void Router::serve(Exchange& ex) const {
  const Request& req = ex.request();
  RouteMatch m = match(req.path);
  switch (m.kind) {
    case RouteMatch::Kind::Route:
      handlers_[static_cast<std::size_t>(m.index)](ex);
      return;
    case RouteMatch::Kind::Redirect: {
      // The location is escaped again because routing worked on the decoded path. The query is
      // appended as it was sent.
      std::string location = escapePath(m.location);
      if (!req.rawQuery.empty()) location += "?" + req.rawQuery;
      ex.respond(redirectResponse(req, location));
      return;
    }
    case RouteMatch::Kind::NotFound:
      ex.respond(errorResponse(404, "404 page not found"));
      return;
  }
}

}  // namespace net
