// The two front-end routes: the static files under "/ui/" and the page served for every other path.
#pragma once

#include <ctime>

#include "embed/embedded_fs.h"
#include "net/http_message.h"

namespace net {

// Route "/ui/": strips the prefix and serves the named file of the "ui" sub-tree by the usual static
// file rules ("/ui/" serves index.html, "/ui/index.html" redirects to "./", a folder without a slash
// redirects to "name/", a folder is listed, a missing name is 404 "404 page not found").
[[nodiscard]] Response serveStaticFiles(const Request& req, const embed::EmbeddedFs& ui);

// Route "/": index.html of the sub-tree with `now` as its modification time, for any method;
// 404 "File not found" when the tree has no index.html.
[[nodiscard]] Response servePage(const Request& req, const embed::EmbeddedFs& ui, std::time_t now);

}  // namespace net
