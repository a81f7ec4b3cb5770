// Product writes of the listing and price screens: transfer jobs that move from queued to their
// outcome, price lines naming unknown malls refused, the option name byte limit, and the bulk
// edit of pictures and prices with the changes it reports.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace devcloud_test {
namespace {

using nlohmann::json;

// Tests product writes through the HTTP routes, reading transfer jobs back through jobById, which
// scans the transfer-queue listing and returns a JSON null when the id is missing. Queuing a
// listing creates one job per mall. The first test replaces the fixture's clock with a shared
// Clock so job states step forward as time moves, and the status read back changes with no other
// call. Price lines, bundle option names and bulk edits each check what is refused, with the
// database left as it was, and what an accepted write reports.
json jobById(CloudFixture& cloud, std::int64_t id) {
  const json list = cloud.call("GET", "/api/v1/erp/products/transfer-queue").json();
  for (const auto& j : list["jobs"]) {
    if (j["job_id"] == id) return j;
  }
  return nullptr;
}

struct Clock {
  // A fixed starting time; the lambda below holds the shared_ptr, so bumping t here moves the
  // service's now.
  std::time_t t = 1'800'000'000;
};

TEST(DevCloudProductJobs, listingJobsMoveFromQueuedToDoneOrFailedPerMall) {
  CloudFixture cloud;
  auto clock = std::make_shared<Clock>();
  // Jobs take their state from this clock, so each read after t moves sees the next state.
  cloud.services().config.now = [clock] { return clock->t; };
  const std::string token = cloud.login("sales_kim", kStaffPassword);

  // Two malls give two jobs in the order of malls; the discounts give 10 to the first mall and 0
  // to the second.
  const json body{{"job_type", "REG_GOODS"},
                  {"malls", {"쿠팡", "11번가"}},
                  {"item_count", 1},
                  {"actor", "sales_kim"},
                  {"param_id", 1},
                  {"template", {{"template_name", "26SS 공통"}}},
                  {"gids", {"SPLSF38KU2"}},
                  {"discounts", {{"쿠팡", 10}, {"11번가", 0}}}};
  auto queued = cloud.post("/api/v1/erp/products/transfer-queue", body, token);
  ASSERT_EQ(queued.status, 200) << queued.body;
  const auto ids = queued.json()["job_ids"];
  ASSERT_EQ(ids.size(), 2u);
  auto coupang = jobById(cloud, ids[0]);
  EXPECT_EQ(coupang["status"], "QUEUED");
  EXPECT_EQ(coupang["mall_name"], "쿠팡");
  EXPECT_EQ(coupang["item_count"], 1);

  // One second after queueing the job reads RUNNING, and three seconds after it reads DONE.
  clock->t += 1;
  EXPECT_EQ(jobById(cloud, ids[0])["status"], "RUNNING");
  clock->t += 2;
  coupang = jobById(cloud, ids[0]);
  EXPECT_EQ(coupang["status"], "DONE");
  // The message carries the 10% discount and the template name; the second mall, at 0, gets no
  // discount text.
  const auto message = coupang["message"].get<std::string>();
  EXPECT_NE(message.find("할인율 10%"), std::string::npos) << message;
  EXPECT_NE(message.find("26SS 공통"), std::string::npos) << message;
  EXPECT_EQ(jobById(cloud, ids[1])["message"].get<std::string>().find("할인율"), std::string::npos);

  // A code the product master lacks fails the job on every mall, naming the code.
  auto bad = body;
  // Two codes, one unknown: every mall's job fails, and item_count follows the two gids rather
  // than the body's 1.
  bad["gids"] = {"SPLSF38KU2", "NOPE-404"};
  auto failedIds = cloud.post("/api/v1/erp/products/transfer-queue", bad, token).json()["job_ids"];
  clock->t += 3;
  for (const auto& id : failedIds) {
    auto j = jobById(cloud, id);
    EXPECT_EQ(j["status"], "FAILED");
    EXPECT_NE(j["message"].get<std::string>().find("NOPE-404"), std::string::npos);
    EXPECT_EQ(j["item_count"], 2);
  }

  struct Refused {
    const char* what;
    json body;
  };
  // Each body is refused with 400: no malls, a discount above 100, and a discount given as a
  // string rather than a number.
  const Refused refused[] = {
      {"no mall", {{"malls", json::array()}, {"item_count", 10}}},
      {"a discount over 100", {{"malls", {"쿠팡"}}, {"discounts", {{"쿠팡", 101}}}}},
      {"a discount as text", {{"malls", {"쿠팡"}}, {"discounts", {{"쿠팡", "10"}}}}},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(cloud.post("/api/v1/erp/products/transfer-queue", r.body, token).status, 400) << r.what;
  }
}

TEST(DevCloudProductJobs, priceLinesWithAnUnknownMallAreRefusedWhole) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  const auto before = cloud.db().queryOne("SELECT COUNT(*) AS n FROM channel_prices")->integer("n");
  // The first row names a known mall and the second names an unknown one.
  const json typo{{"rows", {{{"gid", "SPLSF38KU2"}, {"mall_name", "11번가"}, {"price", 25900}},
                            {{"gid", "SPLSF38KU2"}, {"mall_name", "쿠팡몰"}, {"price", 27900}}}},
                  {"actor", "sales_kim"}};
  auto refused = cloud.post("/api/v1/erp/products/bulk-channel-price", typo, token);
  // row_index counts from 0, so 1 points at the second row, which is echoed back and named in the
  // error.
  ASSERT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["row_index"], 1);
  EXPECT_EQ(refused.json()["row"]["mall_name"], "쿠팡몰");
  EXPECT_NE(refused.json()["error"].get<std::string>().find("쿠팡몰"), std::string::npos);
  EXPECT_EQ(cloud.db().queryOne("SELECT COUNT(*) AS n FROM channel_prices")->integer("n"), before) << "no new mapping";
  // The whole request is refused, so even the valid first row is not written.
  EXPECT_FALSE(cloud.db().queryOne("SELECT 1 FROM channel_prices WHERE gid = 'SPLSF38KU2' AND price = 25900"))
      << "the good line before it is not applied either";

  auto fixed = typo;
  fixed["rows"][1]["mall_name"] = "쿠팡";
  auto ok = cloud.post("/api/v1/erp/products/bulk-channel-price", fixed, token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  // Both rows are applied, and each of the two malls gets its own PRICE_EDIT job, still queued.
  EXPECT_EQ(ok.json()["updated"], 2);
  ASSERT_EQ(ok.json()["job_ids"].size(), 2u) << "one transfer job per mall";
  auto job = jobById(cloud, ok.json()["job_ids"][0]);
  EXPECT_EQ(job["job_type"], "PRICE_EDIT");
  EXPECT_EQ(job["status"], "QUEUED");
}

TEST(DevCloudProductJobs, bundleOptionNamesAreHeldTo25Bytes) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  auto deal = [](const std::string& option) {
    return json{{"deal_code", "DL-TEST1"}, {"deal_title", "묶음"}, {"guide_price", 19900}, {"stock_ratio_pct", 70},
                {"target_malls", "11번가,티딜"}, {"items", {{{"option_text", option}, {"target_gid", "SPLSF38KU2"}, {"delta_price", 0}}}},
                {"created_by", "sales_kim"}};
  };
  struct Case {
    std::string option;
    int status;
  };
  // Bytes as counted here: 1 for ASCII, 2 for a Korean syllable and 4 for a character beyond the
  // BMP; 25 passes and 26 is refused.
  const Case cases[] = {
      {"02_베이직맨투맨_네이비100", 200},   // exactly 25
      {"02_베이직맨투맨_네이비100X", 422},  // 26
      {"02_베이직맨투맨_네이비10가", 422},  // 26: a Korean syllable counts 2
      {"ABCDEFGHIJKLMNOPQRSTU😀", 200},    // 21 + 4 for a character beyond the BMP
      {"ABCDEFGHIJKLMNOPQRSTUV😀", 422},
  };
  for (const auto& c : cases) {
    auto answer = cloud.post("/api/v1/erp/products/bundles", deal(c.option), token);
    EXPECT_EQ(answer.status, c.status) << c.option << ": " << answer.body;
  }
  // Two of the five saves above were accepted, as versions 1 and 2, so this one is version 3 and
  // refused saves make no version.
  auto again = cloud.post("/api/v1/erp/products/bundles", deal("짧은옵션"), token);
  EXPECT_EQ(again.json()["version_no"], 3) << "each accepted save of the same deal code is a new version";
}

TEST(DevCloudProductJobs, bulkEditChangesPicturesAndPricesAndReportsEachChange) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  const auto price = cloud.db().queryOne("SELECT price_selling FROM products WHERE gid = 'SPLSF38KU2'")->integer("price_selling");
  // The known product changes thumbnail, detail image and selling price; the unknown code is
  // reported in not_found rather than failing the request.
  const json edit{{"rows",
                   {{{"gid", "SPLSF38KU2"}, {"thumbnail_url", "https://img.example.test/SS/a.jpg"},
                     {"detail_image_url", "https://img.example.test/SS/a_detail.jpg"}, {"price_selling", price + 1000}},
                    {{"gid", "NOPE-404"}, {"price_selling", 1000}}}},
                  {"actor", "sales_kim"}};
  auto answer = cloud.post("/api/v1/erp/products/bulk-edit", edit, token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto j = answer.json();
  EXPECT_EQ(j["updated"], 1);
  EXPECT_EQ(j["not_found"], json({"NOPE-404"}));
  // Three changes for the three changed fields of the known row, the thumbnail first and the
  // selling price last.
  ASSERT_EQ(j["changes"].size(), 3u);
  EXPECT_EQ(j["changes"][0]["changed_field"], "대표썸네일");
  EXPECT_EQ(j["changes"][2]["changed_field"], "판매가");
  EXPECT_EQ(cloud.db().queryOne("SELECT price_selling FROM products WHERE gid = 'SPLSF38KU2'")->integer("price_selling"), price + 1000);

  // Sending the same values again reports no changes, so only real differences are listed.
  auto again = cloud.post("/api/v1/erp/products/bulk-edit", edit, token);
  EXPECT_EQ(again.json()["changes"].size(), 0u) << "the same values again change nothing";

  // A javascript: URL as thumbnail is refused with 422.
  const json script{{"rows", {{{"gid", "SPLSF38KU2"}, {"thumbnail_url", "javascript:alert(1)"}}}}};
  auto refused = cloud.post("/api/v1/erp/products/bulk-edit", script, token);
  EXPECT_EQ(refused.status, 422) << refused.body;
  // Without a token the edit gets 401.
  EXPECT_EQ(cloud.post("/api/v1/erp/products/bulk-edit", edit).status, 401);
}

}  // namespace
}  // namespace devcloud_test
