// The cloud as the image host of a development build: the /SS/ thumbnails, /SA/ detail pictures
// and /static/ files that product pictures point to. Only pictures of the catalogue exist; any
// other name answers 404, as a real image host does, so the pages' missing-picture paths show.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devcloud/server/routes.h"
#include "net/http_message.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// A thumbnail file name: "<code>_01.jpg" (the main cut), "<code>_02.jpg"... (other colours) or
// "<code>_LF_01.jpg" (the LF mall's format).
struct ThumbName {
  std::string gid;
  int colour = 0;     // 1.. for a colour cut
  bool lf = false;
};

std::optional<ThumbName> parseThumb(std::string_view file) {
  if (!util::endsWith(file, ".jpg")) return std::nullopt;
  std::string_view stem = file.substr(0, file.size() - 4);
  if (util::endsWith(stem, "_LF_01")) {
    const auto gid = stem.substr(0, stem.size() - 6);
    if (gid.empty()) return std::nullopt;
    return ThumbName{std::string(gid), 0, true};
  }
  if (stem.size() < 4 || stem[stem.size() - 3] != '_') return std::nullopt;
  const char tens = stem[stem.size() - 2], ones = stem[stem.size() - 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  const int n = (tens - '0') * 10 + (ones - '0');
  if (n == 0) return std::nullopt;
  return ThumbName{std::string(stem.substr(0, stem.size() - 3)), n, false};
}

// Whether the image host has this picture. The catalogue's pictures: a product's main thumbnail,
// one cut per colour of its options, the LF-format cut of products sold on the LF mall, the detail
// picture its detail page shows, and the program icon.
bool catalogueHasImage(Db& db, std::string_view path) {
  if (path == "/static/icon.png") return true;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = path.substr(0, slash + 1);
  const std::string_view file = path.substr(slash + 1);
  if (file.empty()) return false;
  if (folder == "/SA/") {
    if (!util::endsWith(file, ".jpg")) return false;
    const std::string gid(file.substr(0, file.size() - 4));
    return db.queryOne("SELECT 1 FROM products WHERE gid = ? AND instr(desc_html, ?) > 0",
                       {gid, "{{IMG}}" + std::string(path)})
        .has_value();
  }
  if (folder != "/SS/") return false;
  const auto thumb = parseThumb(file);
  if (!thumb) return false;
  if (thumb->lf) {
    return db.queryOne("SELECT 1 FROM channel_prices WHERE gid = ? AND mall_name = 'LF몰'", {thumb->gid}).has_value();
  }
  if (!db.queryOne("SELECT 1 FROM products WHERE gid = ?", {thumb->gid})) return false;
  auto colours = db.queryOne("SELECT COUNT(DISTINCT goname) AS n FROM product_options WHERE gid = ?", {thumb->gid});
  const std::int64_t n = colours ? std::max<std::int64_t>(1, colours->integer("n")) : 1;
  return thumb->colour <= n;
}

// A drawn card with the file's name, so screens show pictures offline; the colour follows the
// product code.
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

net::Response image(Services& s, Call& call) {
  if (!catalogueHasImage(s.db, call.req.path)) return errorAnswer(404, "이미지 서버에 없는 파일입니다.");
  return placeholderImage(call);
}

}  // namespace

std::span<const Route> imageRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/SS/", Access::Open, image},
      {"GET", "/SA/", Access::Open, image},
      {"GET", "/static/", Access::Open, image},
  };
  return kRoutes;
}

}  // namespace devcloud
