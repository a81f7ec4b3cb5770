/*
 * Serves the support bundle as a plain-text download for GET and HEAD, and answers 405 to any
 * other method. The handler calls gather and stamp only for GET and HEAD; other methods pass empty
 * inputs, which the 405 branch ignores.
 */
#include "host/support_bundle_route.h"

#include "net/local_answers.h"

namespace host {

net::Response handleSupportBundle(const net::Request& req, const support::SupportInputs& inputs,
                                  const std::string& stamp) {
  net::Response resp;
  // HEAD also builds the full bundle text.
  if (req.method != "GET" && req.method != "HEAD") {
    net::writeError(resp, 405, "허용되지 않는 요청 방식입니다.");
    resp.headers.set("Allow", "GET");
  } else {
    resp.headers.set("Content-Type", "text/plain; charset=utf-8");
    resp.headers.set("X-Content-Type-Options", "nosniff");
    // The file name is built from the host name and the stamp.
    resp.headers.set("Content-Disposition",
                     "attachment; filename=\"" + support::bundleFileName(inputs.hostName, stamp) + "\"");
    resp.body = support::assembleSupportBundle(inputs);
  }
  // Logs and account names of this PC: kept out of every cache.
  resp.headers.set("Cache-Control", "no-store");
  return resp;
}

net::Handler makeSupportBundleHandler(std::function<support::SupportInputs()> gather,
                                      std::function<std::string()> stamp) {
  return [gather = std::move(gather), stamp = std::move(stamp)](net::Exchange& ex) {
    const auto& req = ex.request();
    if (req.method != "GET" && req.method != "HEAD") return ex.respond(handleSupportBundle(req, {}, ""));
    ex.respond(handleSupportBundle(req, gather(), stamp()));
  };
}

}  // namespace host
