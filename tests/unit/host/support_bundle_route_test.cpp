// "/api/local/support-bundle": a file to save, never kept in a cache, read only.
#include "host/support_bundle_route.h"

#include <gtest/gtest.h>

#include "support/fake_exchange.h"

using testing_support::makeRequest;

TEST(SupportBundleRoute, aReadIsAnAttachmentOutOfEveryCache) {
  support::SupportInputs in;
  in.version = "2.2.0";
  in.hostName = "OFFICE-PC";
  for (const char* method : {"GET", "HEAD"}) {
    // The last argument is the time text that goes into the file name. HEAD is expected to get the
    // full body here, the same as GET.
    const auto resp = host::handleSupportBundle(makeRequest(method, "/api/local/support-bundle"), in, "20261217-093000");
    EXPECT_EQ(resp.status, 200) << method;
    EXPECT_EQ(resp.headers.get("Content-Type"), "text/plain; charset=utf-8") << method;
    EXPECT_EQ(resp.headers.get("Content-Disposition"),
              "attachment; filename=\"brimvault-support-OFFICE-PC-20261217-093000.txt\"")
        << method;
    EXPECT_EQ(resp.headers.get("Cache-Control"), "no-store") << method;
    EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff") << method;
    // The body must equal exactly what assembleSupportBundle builds from the same inputs.
    EXPECT_EQ(resp.body, support::assembleSupportBundle(in)) << method;
  }
}

TEST(SupportBundleRoute, otherMethodsAreRefusedWithoutTheBundle) {
  support::SupportInputs in;
  in.hostName = "OFFICE-PC";
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    const auto resp = host::handleSupportBundle(makeRequest(method, "/api/local/support-bundle"), in, "x");
    EXPECT_EQ(resp.status, 405) << method;
    // Allow names only GET, even though HEAD is accepted by the test above.
    EXPECT_EQ(resp.headers.get("Allow"), "GET") << method;
    EXPECT_EQ(resp.headers.get("Cache-Control"), "no-store") << method;
    EXPECT_FALSE(resp.headers.has("Content-Disposition")) << method;
    // Searching the body for the host name shows that no bundle text reaches a refused request.
    EXPECT_EQ(resp.body.find("OFFICE-PC"), std::string::npos) << method;
  }
}
