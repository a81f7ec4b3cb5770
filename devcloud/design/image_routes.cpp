// The cloud as the image host of a development build: the /SS/ thumbnails, /SA/ detail pictures
// and /static/ files that product pictures point to.
#include <functional>

#include "devcloud/server/routes.h"
#include "net/http_message.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Every picture path of the host's layout answers a drawn card with the file's name, so screens
// show pictures offline; the colour follows the product code.
net::Response placeholderImage(const Call& call) {
  const std::string& path = call.req.path;
  const std::string file = path.substr(path.rfind('/') + 1);
  const std::size_t hue = std::hash<std::string>{}(file.substr(0, file.find('_'))) % 360;
  net::Response resp;
  resp.headers.set("Content-Type", "image/svg+xml");
  resp.headers.set("Cache-Control", "max-age=3600");
  resp.headers.set("X-Content-Type-Options", "nosniff");
  resp.body = util::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"600\" viewBox=\"0 0 600 600\">"
      "<rect width=\"600\" height=\"600\" fill=\"hsl(%zu,45%%,38%%)\"/>"
      "<rect x=\"150\" y=\"140\" width=\"300\" height=\"320\" rx=\"40\" fill=\"hsl(%zu,45%%,55%%)\"/>"
      "<text x=\"300\" y=\"540\" font-family=\"sans-serif\" font-size=\"34\" fill=\"#fff\" "
      "text-anchor=\"middle\">%s</text></svg>",
      hue, hue, net::htmlEscape(file).c_str());
  return resp;
}

}  // namespace

std::vector<Route> imageRoutes(Services&) {
  return {
      {"GET", "/SS/", Access::Open, [](Call& c) { return placeholderImage(c); }},
      {"GET", "/SA/", Access::Open, [](Call& c) { return placeholderImage(c); }},
      {"GET", "/static/", Access::Open, [](Call& c) { return placeholderImage(c); }},
  };
}

}  // namespace devcloud
