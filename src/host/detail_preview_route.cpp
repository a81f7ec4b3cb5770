/*
 * Serves the detail preview page. handleDetailPreview checks the method and the body, takes the
 * "html" field out of the urlencoded form through formField, and answers it as a page under the
 * policy passed in. detailPreviewPolicy builds that policy text.
 */
#include "host/detail_preview_route.h"

#include "net/local_answers.h"

namespace host {

std::string detailPreviewPolicy(std::string_view imageSource) {
  // imageSource is appended directly after "data:", so a non-empty source must start with a space.
  // An empty one leaves "img-src https: data:".
  return "sandbox; default-src 'none'; img-src https: data:" + std::string(imageSource) +
         "; style-src 'unsafe-inline' https:; font-src https: data:; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'self'";
}

std::optional<std::string> formField(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    // The last pair has no '&' after it, so the rest of the body is emptied and the loop ends
    // after this pair.
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    const auto eq = pair.find('=');
    // In a pair without '=', the whole pair is the name. The first pair with a matching name wins,
    // and a bare "html" gives an empty value.
    if (pair.substr(0, eq) != name) continue;
    std::string value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // '+' becomes a space before percent-decoding, so an escaped "%2B" still comes out as '+'.
    for (auto& c : value) {
      if (c == '+') c = ' ';
    }
    std::string decoded;
    if (!net::percentDecode(value, &decoded)) return std::nullopt;
    return decoded;
  }
  return std::nullopt;
}

net::Response handleDetailPreview(const net::Request& req, const std::optional<std::string>& body,
                                  const std::string& policy) {
  if (req.method != "POST") {
    net::Response resp = net::errorResponse(405, "Method not allowed");
    resp.headers.set("Allow", "POST");
    return resp;
  }
  // A nullopt body stands for both an unread body and an oversized one, and both are answered 413.
  if (!body) return net::errorResponse(413, "detail page too large");
  const auto html = formField(*body, "html");
  if (!html) return net::errorResponse(400, "invalid request");
  net::Response resp;
  resp.status = 200;
  resp.headers.set("Content-Type", "text/html; charset=utf-8");
  resp.headers.set("Content-Security-Policy", policy);
  // nosniff keeps the browser from reading the markup as another type. no-store keeps the
  // previewed page out of caches.
  resp.headers.set("X-Content-Type-Options", "nosniff");
  resp.headers.set("Referrer-Policy", "no-referrer");
  resp.headers.set("Cache-Control", "no-store");
  resp.body = *html;
  return resp;
}

}  // namespace host
