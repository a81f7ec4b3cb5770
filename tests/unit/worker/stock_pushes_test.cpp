// Stock figures from the cloud's queue: how its list is read, what an adapter gets, and each
// marketplace answer turned into the cloud's state.
#include <gtest/gtest.h>

#include "worker/intake_client.h"
#include "worker/stock_pushes.h"

namespace {

using worker::StockPush;

// Any malformed element rejects the whole list rather than being skipped, and an empty list is
// valid; an element needs a numeric push_id, a non-empty m_name and a numeric quantity.
TEST(StockPushes, theCloudsListIsReadWholeOrNotAtAll) {
  const auto good = worker::decodeStockPushes(
      R"({"pushes":[{"push_id":7,"m_name":"쿠팡 실연동","gid":"G1","goid":"G1-01","mall_gid":"13000000",
          "mall_opt_id":"80000000000","quantity":5,"sold_out":false},
         {"push_id":8,"m_name":"11번가 실연동","gid":"G2","goid":"G2-01","mall_gid":"3000000001",
          "mall_opt_id":"30000000011","quantity":0,"sold_out":true}]})");
  ASSERT_TRUE(good.ok()) << *good.error;
  ASSERT_EQ(good.value.size(), 2u);
  EXPECT_EQ(good.value[0].pushId, 7);
  EXPECT_EQ(good.value[0].mallName, "쿠팡 실연동");
  EXPECT_EQ(good.value[0].mallOptId, "80000000000");
  EXPECT_EQ(good.value[0].quantity, 5);
  EXPECT_FALSE(good.value[0].soldOut);
  EXPECT_TRUE(good.value[1].soldOut);
  EXPECT_TRUE(worker::decodeStockPushes(R"({"pushes":[]})").ok());

  for (const char* bad : {"", "[]", R"({"pushes":{}})", R"({"pushes":[1]})",
                          R"({"pushes":[{"m_name":"a","quantity":1}]})",                 // no id
                          R"({"pushes":[{"push_id":"7","m_name":"a","quantity":1}]})",   // id as text
                          R"({"pushes":[{"push_id":7,"m_name":"","quantity":1}]})",      // no account
                          R"({"pushes":[{"push_id":7,"m_name":"a","quantity":"1"}]})"}) {  // quantity as text
    EXPECT_FALSE(worker::decodeStockPushes(bad).ok()) << bad;
  }
}

TEST(StockPushes, eachAnswerBecomesTheCloudsState) {
  const StockPush p{9, "스마트스토어 실연동", "G1", "G1-01", "9000000000", "9100000000", 4, false};
  // Takes pointers and copies each push's ids, quantity and sold-out flag into a sync item.
  const auto items = worker::stockItemsOf({&p});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].gid, "G1");
  EXPECT_EQ(items[0].mallGID, "9000000000");
  EXPECT_EQ(items[0].mallOptID, "9100000000");
  EXPECT_EQ(items[0].stockAmount, 4);
  EXPECT_FALSE(items[0].isSoldOut);

  struct Case {
    mall::SyncResult answer;
    const char* state;
  };
  // A success becomes SENT; a failure with its last flag set stays PENDING to be tried again, and
  // one without it becomes FAILED.
  const Case cases[] = {
      {{"G1", "9000000000", true, 200, "", {}, false}, "SENT"},
      {{"G1", "9000000000", false, 0, "스마트스토어: 응답을 받지 못했습니다.", {}, true}, "PENDING"},
      {{"G1", "9000000000", false, 404, "스마트스토어: 마켓에서 이 주문이나 상품을 찾을 수 없습니다.", {}, false}, "FAILED"},
  };
  for (const auto& c : cases) {
    const auto r = worker::stockResultOf(p, c.answer);
    EXPECT_EQ(r.pushId, 9);
    EXPECT_EQ(r.state, c.state) << c.answer.message;
    // A failure's message is passed on; a success carries none.
    EXPECT_EQ(r.message, c.answer.success ? "" : c.answer.message);
  }
  // A push that never reached the marketplace stays PENDING and keeps the given reason.
  const auto unsent = worker::unsentStock(p, "스마트스토어: API 키가 거절되었습니다.");
  EXPECT_EQ(unsent.state, "PENDING");
  EXPECT_EQ(unsent.message, "스마트스토어: API 키가 거절되었습니다.");
}

}  // namespace
