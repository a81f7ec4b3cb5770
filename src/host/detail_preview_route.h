// "/api/local/detail-preview": a product's detail page (outside markup the cloud stores) shown in the
// option master's preview frame under a policy of its own. A frame filled from the page itself
// (srcdoc) would run under the page's policy, which allows no inline styles and no images from
// marketplace hosts, so real detail pages showed unstyled with broken images.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/http_message.h"

namespace host {

// The largest form the route reads: detail pages are markup with image links, not images.
inline constexpr std::size_t kMaxPreviewFormBytes = 4u << 20;

// The policy of the preview's answer: a sandbox without any permission (no scripts, no forms, an
// origin of its own), inline styles, https images and those of `imageSource` (the build's image
// host as a policy source, " http://..." or ""), nothing else; framed only by the page.
[[nodiscard]] std::string detailPreviewPolicy(std::string_view imageSource);

// The value of `name` in an application/x-www-form-urlencoded body; nullopt when absent or when an
// escape in it is malformed.
[[nodiscard]] std::optional<std::string> formField(std::string_view body, std::string_view name);

// The answer to the page's form post (field "html") under `policy`; `body` is nullopt when the body
// could not be read or was too large.
[[nodiscard]] net::Response handleDetailPreview(const net::Request& req, const std::optional<std::string>& body,
                                                const std::string& policy);

}  // namespace host
