// Answers a GET/HEAD for one in-memory file by the usual HTTP content rules: content type from the
// name, Range requests (single and multiple ranges), conditional requests against a modification
// time compared to the second, and HEAD without a body.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

#include "net/http_message.h"

namespace net {

// Content type for a file name by its extension ("text/javascript; charset=utf-8" for .js,
// "text/html; charset=utf-8" for .html, "image/png", "image/x-icon" for .ico, ...).
// Unknown extensions are sniffed from the content.
[[nodiscard]] std::string contentTypeFor(std::string_view name, std::string_view content);

// `modTime` empty means the content has no modification time: no "Last-Modified", never 304/412 by date.
// The answer's body is empty for HEAD (Content-Length still tells the size).
[[nodiscard]] Response serveContent(const Request& req, std::string_view name, std::optional<std::time_t> modTime,
                                    std::string_view content);

}  // namespace net
