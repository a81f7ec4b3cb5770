// "/api/local/support-bundle": the support bundle as a file to save. The route only gathers and
// answers; what goes into the text is decided by support::assembleSupportBundle.
#pragma once

#include <functional>
#include <string>

#include "net/exchange.h"
#include "net/http_message.h"
#include "support/support_bundle.h"

namespace host {

// The answer for a request, given the bundle's inputs as gathered now and the local time stamp
// for the file name ("20261217-093000").
[[nodiscard]] net::Response handleSupportBundle(const net::Request& req, const support::SupportInputs& inputs,
                                                const std::string& stamp);

// The handler as the route table takes it; `gather` runs once per GET, on the serving task.
[[nodiscard]] net::Handler makeSupportBundleHandler(std::function<support::SupportInputs()> gather,
                                                    std::function<std::string()> stamp);

}  // namespace host
