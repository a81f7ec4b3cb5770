// Tracking numbers made ready for a marketplace, and its answers turned into the cloud's states.
#include <gtest/gtest.h>

#include "worker/invoice_uploads.h"

namespace {

using worker::PendingUpload;

// prepareInvoices sends only uploads with a courier the marketplace knows and a tracking number.
// Each courier is turned into the marketplace's own code (CJ becomes CJGLS, LOTTE becomes
// HYUNDAI), and sent lines up with items. The DHL upload and the one with an empty tracking number
// are settled as FAILED without being sent.
TEST(InvoiceUploads, couriersGoInTheMarketplacesCodesAndUnknownOnesAreNotSent) {
  const std::vector<PendingUpload> uploads = {
      {"C-1", "쿠팡 실연동", "9001-3001", "77/3001 77/3002", "CJ", "600012345678"},
      {"C-2", "쿠팡 실연동", "9002-3003", "78/3003", "LOTTE", "600012345679"},
      {"C-3", "쿠팡 실연동", "9003-3004", "79/3004", "DHL", "600012345670"},
      {"C-4", "쿠팡 실연동", "9004-3005", "80/3005", "CJ", ""},
  };
  // prepareInvoices takes pointers, so the uploads vector must outlive the batch.
  std::vector<const PendingUpload*> ptrs;
  for (const auto& u : uploads) ptrs.push_back(&u);
  const auto batch = worker::prepareInvoices("COUPANG", ptrs);
  ASSERT_EQ(batch.items.size(), 2u);
  EXPECT_EQ(batch.items[0].mallOrderID, "9001-3001");
  EXPECT_EQ(batch.items[0].courierCode, "CJGLS");
  EXPECT_EQ(batch.items[0].trackingNumber, "600012345678");
  EXPECT_EQ(batch.items[0].dispatchKey, "77/3001 77/3002");
  EXPECT_EQ(batch.items[1].courierCode, "HYUNDAI");
  EXPECT_EQ(batch.sent[1]->orderId, "C-2");
  ASSERT_EQ(batch.settled.size(), 2u);
  EXPECT_EQ(batch.settled[0].orderId, "C-3");
  EXPECT_EQ(batch.settled[0].state, "FAILED");
  EXPECT_EQ(batch.settled[0].message, "쿠팡: 이 마켓에 등록되지 않은 택배사 코드입니다 (DHL). 송장을 보내지 않았습니다.");
  EXPECT_EQ(batch.settled[1].orderId, "C-4");
  EXPECT_EQ(batch.settled[1].state, "FAILED");
}

// A success becomes SENT with an empty message. The failure whose last field is true stays
// PENDING, and the other failure becomes FAILED; a failure keeps the market's message. Order id
// and tracking number always come from the upload.
TEST(InvoiceUploads, eachAnswerBecomesTheCloudsState) {
  const PendingUpload u{"N-1", "스마트스토어 실연동", "2026121700001", "", "CJ", "600012345678"};
  struct Case {
    mall::InvoiceResult answer;
    const char* state;
  };
  const Case cases[] = {
      {{"2026121700001", true, "", false}, "SENT"},
      {{"2026121700001", false, "스마트스토어: 시간 안에 보내지 못했습니다.", true}, "PENDING"},
      {{"2026121700001", false, "스마트스토어: 마켓이 거절했습니다.", false}, "FAILED"},
  };
  for (const auto& c : cases) {
    const auto r = worker::uploadResultOf(u, c.answer);
    EXPECT_EQ(r.state, c.state) << c.answer.message;
    EXPECT_EQ(r.orderId, "N-1");
    EXPECT_EQ(r.trackingNumber, "600012345678");
    EXPECT_EQ(r.message, c.answer.success ? "" : c.answer.message);
  }
  // An upload that was never sent stays PENDING and carries the given reason as its message.
  const auto unsent = worker::unsentUpload(u, "스마트스토어: 키가 거절되었습니다.");
  EXPECT_EQ(unsent.state, "PENDING");
  EXPECT_EQ(unsent.message, "스마트스토어: 키가 거절되었습니다.");
}

}  // namespace
