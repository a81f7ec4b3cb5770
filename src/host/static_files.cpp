// The front-end routes: static files under "/ui/" (index files, folder redirects, cleaned paths),
// and the page answered for every other path.
#include "host/static_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "net/clean_path.h"
#include "net/content_serving.h"
#include "net/local_answers.h"
#include "util/strings.h"

namespace net {
namespace {

constexpr std::string_view kPrefix = "/ui/";
constexpr std::string_view kNotFound = "404 page not found";

// Last element of a slash path, trailing slashes ignored ("/" for the root, "." for "").
std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.empty()) return "/";
  return std::string(path);
}

// Redirects relative to the request, so they stay right under the stripped prefix.
Response localRedirect(const Request& req, std::string location) {
  if (!req.rawQuery.empty()) location += "?" + req.rawQuery;
  Response resp;
  resp.status = 301;
  resp.headers.set("Location", std::move(location));
  return resp;
}

// A relative link to a listed name: '?' and '#' must not start a query or fragment, and a colon
// in the first segment would read as a scheme, hence "./".
std::string hrefFor(std::string_view name) {
  std::string out = escapePath(name);
  auto colon = out.find(':');
  if (colon != std::string::npos && out.substr(0, colon).find('/') == std::string::npos) out = "./" + out;
  return out;
}

Response directoryListing(const Request& req, const embed::EmbeddedFs& ui, const std::string& dir) {
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  for (auto& child : ui.list(dir)) {
    bool folder = !child.empty() && child.back() == '/';
    if (folder) child.pop_back();
    entries.push_back({std::move(child), folder});
  }
  // Sorted by bare name: "a/" must not sort after "a-b" because of its slash.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& entry : entries) {
    std::string shown = entry.folder ? entry.name + "/" : entry.name;
    body += "<a href=\"" + hrefFor(shown) + "\">" + htmlEscape(shown) + "</a>\n";
  }
  body += "</pre>\n";

  Response resp;
  resp.headers.set("Content-Type", "text/html; charset=utf-8");
  resp.headers.set("Content-Length", std::to_string(body.size()));
  if (req.method != "HEAD") resp.body = std::move(body);
  return resp;
}

}  // namespace

Response serveStaticFiles(const Request& req, const embed::EmbeddedFs& ui) {
  // Both the decoded and the raw path must carry the prefix; an escaped prefix is not the route.
  if (!util::startsWith(req.path, kPrefix) || (!req.rawPath.empty() && !util::startsWith(req.rawPath, kPrefix))) {
    return errorResponse(404, kNotFound);
  }
  std::string url(1, '/');
  url += std::string_view(req.path).substr(kPrefix.size());
  const std::string cleaned = cleanSegments(url);  // always rooted, so never "."
  const std::string name = cleaned == "/" ? std::string() : cleaned.substr(1);

  if (util::endsWith(url, "/index.html")) return localRedirect(req, "./");

  const embed::EmbeddedFile* file = name.empty() ? nullptr : ui.open(name);
  const bool folder = file == nullptr && ui.isDir(name);
  if (file == nullptr && !folder) return errorResponse(404, kNotFound);

  const bool trailingSlash = url.back() == '/';
  if (folder && !trailingSlash) return localRedirect(req, baseName(url) + "/");
  if (file != nullptr && trailingSlash) return localRedirect(req, "../" + baseName(url));

  if (folder) {
    const std::string index = name.empty() ? "index.html" : name + "/index.html";
    file = ui.open(index);
    if (file == nullptr) return directoryListing(req, ui, name);
  }
  // Embedded files have no modification time.
  return serveContent(req, baseName(file->name), std::nullopt, file->data);
}

Response servePage(const Request& req, const embed::EmbeddedFs& ui, std::time_t now) {
  const embed::EmbeddedFile* index = ui.open("index.html");
  if (index == nullptr) return errorResponse(404, "File not found");
  return serveContent(req, "index.html", now, index->data);
}

}  // namespace net
