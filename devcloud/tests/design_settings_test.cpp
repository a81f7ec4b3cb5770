// The image host's catalogue, mall keys and staff accounts as the design and settings screens use them.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace devcloud_test {
namespace {

// Cut numbers run from 01 up to the product's count of distinct option names; 00 and the next
// number answer 404. A mall-specific cut exists only for products priced on that mall. Every
// picture that exists is served as SVG.
TEST(DevCloudImages, onlyCataloguePicturesExist) {
  CloudFixture cloud;
  const auto colours =
      cloud.db().queryOne("SELECT COUNT(DISTINCT goname) AS n FROM product_options WHERE gid = 'SPLSF38KU2'")->integer("n");
  ASSERT_GE(colours, 1);
  // Picks one product sold on the mall and one that is not, so the mall-cut cases work with
  // whatever the seed holds.
  auto lf = cloud.db().queryOne("SELECT gid FROM channel_prices WHERE mall_name = 'LF몰' LIMIT 1");
  auto notLf = cloud.db().queryOne(
      "SELECT gid FROM products WHERE gid NOT IN (SELECT gid FROM channel_prices WHERE mall_name = 'LF몰') LIMIT 1");
  ASSERT_TRUE(lf && notLf);
  struct Case {
    std::string name, path;
    int status;
  };
  const std::vector<Case> cases{
      {"main thumbnail", "/SS/SPLSF38KU2_01.jpg", 200},
      {"last colour cut", "/SS/SPLSF38KU2_0" + std::to_string(colours) + ".jpg", 200},
      {"colour the product lacks", "/SS/SPLSF38KU2_0" + std::to_string(colours + 1) + ".jpg", 404},
      {"LF cut of a product on the LF mall", "/SS/" + lf->text("gid") + "_LF_01.jpg", 200},
      {"LF cut of a product elsewhere", "/SS/" + notLf->text("gid") + "_LF_01.jpg", 404},
      {"detail picture", "/SA/SPLSF38KU2.jpg", 200},
      {"unknown product", "/SS/NOSUCHCODE_01.jpg", 404},
      {"unknown detail picture", "/SA/NOSUCHCODE.jpg", 404},
      {"program icon", "/static/icon.png", 200},
      {"other static file", "/static/logo.png", 404},
      {"zero cut", "/SS/SPLSF38KU2_00.jpg", 404},
      {"other file type", "/SS/SPLSF38KU2_01.png", 404},
  };
  for (const auto& c : cases) {
    auto a = cloud.call("GET", c.path);
    EXPECT_EQ(a.status, c.status) << c.name;
    if (c.status == 200) {
      EXPECT_EQ(a.headers.get("Content-Type"), "image/svg+xml") << c.name;
    }
  }
}

// The account starts as a web-session link. Saving a key turns it into a connected open-interface
// link with empty error and guide texts, and the list shows only the key's last four characters.
TEST(DevCloudMalls, aKeySavedForAWebSessionAccountLinksItByTheOpenInterface) {
  CloudFixture cloud;
  const std::string token = cloud.login("superadmin", kAdminPassword);
  auto find = [&](const std::string& name) {
    const auto doc = cloud.call("GET", "/api/v1/malls").json();
    for (const auto& m : doc["malls"]) {
      if (m["m_name"] == name) return m;
    }
    return nlohmann::json();
  };
  ASSERT_EQ(find("쿠팡_아울렛관")["sync_method"], "WEB_SESSION");
  nlohmann::json save{{"m_name", "쿠팡_아울렛관"}, {"scm_name", "Coupang"}, {"mid", "A00987654"},
                      {"mapikey", "cp-new-key-12345678"}, {"m_stock_type", 1}};
  EXPECT_EQ(cloud.post("/api/v1/malls", save).status, 401) << "no token";
  ASSERT_EQ(cloud.post("/api/v1/malls", save, token).status, 200);
  auto linked = find("쿠팡_아울렛관");
  EXPECT_EQ(linked["sync_method"], "OPEN_API");
  EXPECT_EQ(linked["sync_status"], "CONNECTED");
  EXPECT_EQ(linked["error_reason"], "");
  EXPECT_EQ(linked["action_guide"], "");
  EXPECT_EQ(linked["mapikey"], "****5678") << "the list never shows the key";

  // Saving without a key keeps the key and the link; a new account without a key waits for one.
  save["mapikey"] = "";
  // An empty key keeps the stored key and the link; a new account saved without a key gets a
  // web-session link and an action guide.
  ASSERT_EQ(cloud.post("/api/v1/malls", save, token).status, 200);
  EXPECT_EQ(find("쿠팡_아울렛관")["mapikey"], "****5678");
  EXPECT_EQ(find("쿠팡_아울렛관")["sync_method"], "OPEN_API");
  nlohmann::json fresh{{"m_name", "CJ온스타일_본사"}, {"scm_name", "CJ몰"}, {"mid", "cj001"}, {"mapikey", ""}};
  ASSERT_EQ(cloud.post("/api/v1/malls", fresh, token).status, 200);
  EXPECT_EQ(find("CJ온스타일_본사")["sync_method"], "WEB_SESSION");
  EXPECT_NE(find("CJ온스타일_본사")["action_guide"], "");
  fresh["mid"] = "";
  // An empty seller id gets 400.
  EXPECT_EQ(cloud.post("/api/v1/malls", fresh, token).status, 400) << "seller id required";
}

// A staff account's save is refused with 403, and no login is created. The administrator's save
// then logs in with the sent display name, department and menus, and no hash appears in the
// answer.
TEST(DevCloudStaff, anAccountSavedByAnAdministratorLogsInWithWhatWasSent) {
  CloudFixture cloud;
  const nlohmann::json account{{"user_id", "design_han"},    {"password", "han-pass-7"},   {"display_name", "디자인팀/한소희"},
                               {"department", "DESIGN"},      {"company_name", "(주)오르벡스"}, {"role", "STAFF"},
                               {"can_edit", true},            {"allowed_menus", {"design-thumb", "design-inspect"}}};
  EXPECT_EQ(cloud.post("/api/v1/erp/admin/users", account, cloud.login("design_jung", kStaffPassword)).status, 403);
  EXPECT_TRUE(cloud.login("design_han", "han-pass-7").empty()) << "a refused save creates nothing";
  ASSERT_EQ(cloud.post("/api/v1/erp/admin/users", account, cloud.login("superadmin", kAdminPassword)).status, 200);
  auto login = cloud.post("/api/v1/auth/login", {{"username", "design_han"}, {"password", "han-pass-7"}});
  ASSERT_EQ(login.status, 200);
  const auto user = login.json()["user"];
  EXPECT_EQ(user["display_name"], "디자인팀/한소희");
  EXPECT_EQ(user["department"], "DESIGN");
  EXPECT_EQ(user["allowed_menus"], nlohmann::json({"design-thumb", "design-inspect"}));
  EXPECT_FALSE(user.contains("password_hash"));

  // A new password replaces the old one.
  auto changed = account;
  changed["password"] = "han-pass-8";
  // A tenant administrator changes the password; the old one stops working at once.
  ASSERT_EQ(cloud.post("/api/v1/erp/admin/users", changed, cloud.login("orbexcompany", kAdminPassword)).status, 200);
  EXPECT_TRUE(cloud.login("design_han", "han-pass-7").empty());
  EXPECT_FALSE(cloud.login("design_han", "han-pass-8").empty());
}

}  // namespace
}  // namespace devcloud_test

namespace devcloud_test {
namespace {

// Thumbnail, request and deal-image writes each need a login. A second URL for the same deal code
// reports one earlier entry expired.
TEST(DevCloudDesign, designRecordsAreStored) {
  CloudFixture cloud;
  const std::string token = cloud.login("design_jung", kStaffPassword);
  EXPECT_EQ(cloud.post("/api/v1/erp/design/thumbnails",
                       {{"gid", "SPLSF38KU2"}, {"selected_url", cloud.baseUrl() + "/SS/SPLSF38KU2_01.jpg"}}, token)
                .status,
            200);
  EXPECT_EQ(cloud.post("/api/v1/erp/design/requests", {{"gid", "SPLSF38KU2"}, {"req_detail", "교체"}}, token).status, 200);
  auto first = cloud.post("/api/v1/erp/design/deal-urls", {{"deal_code", "D1"}, {"image_url", "https://x/1.jpg"}}, token);
  ASSERT_EQ(first.status, 200) << first.body;
  auto second = cloud.post("/api/v1/erp/design/deal-urls", {{"deal_code", "D1"}, {"image_url", "https://x/2.jpg"}}, token);
  EXPECT_EQ(second.json()["expired"], 1);
}

}  // namespace
}  // namespace devcloud_test

namespace devcloud_test {
namespace {

// The preview reads "[이미지]" for a page of pictures only and puts it before a short line. Longer
// text is shown alone, and so is text on a page without pictures.
TEST(DevCloudProducts, aDetailPageOfPicturesNamesThemInItsPreview) {
  CloudFixture cloud;
  const std::string token = cloud.login("superadmin", kAdminPassword);
  struct Case {
    const char* name;
    const char* html;
    const char* preview;
  };
  const std::vector<Case> cases{
      {"pictures only", "<div><img src=\"a.jpg\"><img src=\"b.jpg\"></div>", "[이미지]"},
      {"pictures and a short line", "<img src=\"a.jpg\"><p>준비중</p>", "[이미지] 준비중"},
      {"text long enough", "<img src=\"a.jpg\"><p>소재와 사이즈 안내</p>", "소재와 사이즈 안내"},
      {"short text without pictures", "<p>준비중</p>", "준비중"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case saves under its own model code, so the keyword search finds exactly one product.
    const std::string model = "PREVIEWCASE" + std::to_string(++n);
    ASSERT_EQ(cloud.post("/api/v1/products/manage/save",
                         {{"gmodel", model}, {"gbrand", "테스트"}, {"gname", c.name}, {"full_desc_html", c.html}}, token)
                  .status,
              200)
        << c.name;
    auto items = cloud.call("GET", "/api/v1/products/manage/list?keyword=" + model).json()["items"];
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0]["desc_preview"], c.preview) << c.name;
  }
}

}  // namespace
}  // namespace devcloud_test
