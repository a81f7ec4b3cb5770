/*
 * Checks path cleaning and route matching against the product's own route table, built by
 * host::registerRoutes. cleanPath reduces a path to a rooted form without empty, "." or ".."
 * segments. Router::match then returns an index into the table in registration order, a redirect
 * with a Location, or NotFound. Since match results are indices, the last test pins the table's
 * order; the match expectations depend on it.
 */
#include "net/router.h"

#include <array>

#include <gtest/gtest.h>

#include "host/routes.h"
#include "net/clean_path.h"

namespace {

// The product's own table.
net::Router productTable() {
  // The state file path does not exist; it is only needed to construct the route, and these tests
  // only match paths, never run handlers.
  net::Router r;
  host::RouteDeps deps;
  deps.erpState = std::make_shared<host::ErpStateRoute>("/nonexistent/state.json");
  host::registerRoutes(r, std::move(deps));
  return r;
}

}  // namespace

TEST(CleanPath, matchesTheRouterRules) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A leading slash is added, repeated slashes collapse, "." segments go, and ".." removes the
  // segment before it but never climbs above "/". A trailing slash is kept when the input ends in
  // one, so "/a/b/../" gives "/a/" while "/a/b/.." gives "/a".
  constexpr std::array cases{
      Case{"", "/"},
      Case{"/", "/"},
      Case{"a/b", "/a/b"},
      Case{"/a//b", "/a/b"},
      Case{"/a/./b/", "/a/b/"},
      Case{"/a/../b", "/b"},
      Case{"/../../x", "/x"},
      Case{"/ui/../api/v1/", "/api/v1/"},
      Case{"/a/b/..", "/a"},
      Case{"/a/b/../", "/a/"},
      Case{"//", "/"},
      Case{"/.", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::cleanPath(c.in), c.out) << "path " << c.in;
}

TEST(Router, picksExactThenLongestSubtreeAndRedirects) {
  const net::Router r = productTable();
  using K = net::RouteMatch::Kind;
  struct Case {
    const char* path;
    K kind;
    int index;
    const char* location;
  };
  // Indices are positions in the registration order listed in productTableOrder. Patterns without
  // a final slash match only themselves. Patterns ending in "/" match their whole subtree, and the
  // longest one wins: "/uix" is not under "/ui/", so it falls to "/" at index 16.
  const std::array cases{
      Case{"/api/local/worker/status", K::Route, 0, ""},
      Case{"/api/local/worker/mode", K::Route, 4, ""},
      Case{"/api/local/version", K::Route, 5, ""},
      Case{"/api/local/updater/apply", K::Route, 9, ""},
      Case{"/api/local/updater/status", K::Route, 10, ""},
      Case{"/api/local/detail-preview", K::Route, 11, ""},
      Case{"/api/local/mall-keys", K::Route, 12, ""},
      Case{"/api/local/support-bundle", K::Route, 13, ""},
      // Near misses of exact routes fall to the proxy.
      Case{"/api/local/version/", K::Route, 14, ""},
      Case{"/api/local/unknown", K::Route, 14, ""},
      Case{"/api/local/", K::Route, 14, ""},
      Case{"/api/v1/orders", K::Route, 14, ""},
      Case{"/ui/", K::Route, 15, ""},
      Case{"/ui/app.js", K::Route, 15, ""},
      Case{"/ui/fonts/x.woff2", K::Route, 15, ""},
      Case{"/", K::Route, 16, ""},
      Case{"/index.html", K::Route, 16, ""},
      Case{"/uix", K::Route, 16, ""},
      Case{"/apix/v1", K::Route, 16, ""},
      // A subtree named without its slash.
      Case{"/ui", K::Redirect, -1, "/ui/"},
      Case{"/api", K::Redirect, -1, "/api/"},
      // Unclean paths are redirected before any handler runs.
      Case{"/ui/../api/local/version", K::Redirect, -1, "/api/local/version"},
      Case{"/api//local/version", K::Redirect, -1, "/api/local/version"},
      Case{"/./ui/app.js", K::Redirect, -1, "/ui/app.js"},
      Case{"/a/..", K::Redirect, -1, "/"},
  };
  // Matched routes carry an empty location, and redirects carry index -1.
  for (const auto& c : cases) {
    auto m = r.match(c.path);
    EXPECT_EQ(m.kind, c.kind) << c.path;
    EXPECT_EQ(m.index, c.index) << c.path;
    EXPECT_EQ(m.location, c.location) << c.path;
  }
}

TEST(Router, withoutCatchAllAnUnknownPathIsNotFound) {
  net::Router r;
  // The table has no "/" pattern to catch what nothing else matches.
  r.handle("/only", [](net::Exchange&) {});
  EXPECT_EQ(r.match("/other").kind, net::RouteMatch::Kind::NotFound);
}

TEST(Router, productTableOrder) {
  const std::vector<std::string> expected{
      "/api/local/worker/status", "/api/local/worker/trigger", "/api/local/worker/safe-pull",
      "/api/local/worker/interval", "/api/local/worker/mode", "/api/local/version",
      "/api/local/packing/agy-status", "/api/local/packing/agy-analyze", "/api/local/erp-state",
      "/api/local/updater/apply", "/api/local/updater/status", "/api/local/detail-preview", "/api/local/mall-keys",
      "/api/local/support-bundle", "/api/", "/ui/", "/"};
  // The order here is the order of the indices checked in the matching test above.
  EXPECT_EQ(productTable().patterns(), expected);
}
