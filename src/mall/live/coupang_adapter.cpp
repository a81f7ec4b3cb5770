/*
 * Live Coupang adapter that reads ACCEPT order sheets by KST-day windows with nextToken paging,
 * pushes stock per vendor item, uploads invoices per order and acknowledges shipment boxes in
 * batches. Every request goes through send, which signs it with the account's keys and hands it to
 * the MarketCaller. Reading an order turns each box's vendor items into lines numbered
 * "<orderId>-<vendorItemId>" and gathers every "box/vendorItem" of each order into the line's
 * dispatchKey, which uploadInvoices later splits back. A 401, an IP refusal or a vendor mismatch
 * fails a whole stock or invoice run, while confirmation marks the remaining boxes for retry.
 */
#include "mall/live/coupang_adapter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "mall/live/confirm_answers.h"
#include "mall/live/coupang_signature.h"
#include "mall/live/kst_time.h"
#include "mall/live/live_json.h"
#include "util/strings.h"

namespace mall::live {

namespace {

using namespace std::chrono;

// Formats the KST calendar day of `t` as "YYYY-MM-DD", the form the order-sheet query takes.
std::string kstDate(TimePoint t) {
  const KstFields f = toKst(t);
  return util::format("%04d-%02d-%02d", f.year, f.month, f.day);
}

// Resume places are kept per mall type and account name; the caller in send is keyed by `mid`
// instead.
std::string accountKey(const Mall& account) { return "COUPANG\n" + account.mName; }

// Prices are numbers in v4; v5 answers may carry {currencyCode, units, nanos} instead.
std::optional<double> readPrice(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    // Price text must be a whole number: "12000" gives 12000.0, anything else gives nullopt.
    const auto n = wholeNumber(v);
    if (n) return static_cast<double>(*n);
    return std::nullopt;
  }
  if (v.is_object()) {
    const auto units = wholeNumber(memberOf(v, "units"));
    const auto& nanosValue = memberOf(v, "nanos");
    // A missing `nanos` counts as 0; units 12000 with nanos 500000000 gives 12000.5.
    const auto nanos = nanosValue.is_null() ? std::optional<std::int64_t>(0) : wholeNumber(nanosValue);
    if (!units || !nanos) return std::nullopt;
    return static_cast<double>(*units) + static_cast<double>(*nanos) / 1e9;
  }
  return std::nullopt;
}

// An absent optional count is 0, an absent required one is nullopt, and a present value that is
// not a whole number is nullopt either way.
std::optional<std::int64_t> countAt(const nlohmann::json& obj, std::string_view key, bool required) {
  const auto& v = memberOf(obj, key);
  if (v.is_null()) return required ? std::nullopt : std::optional<std::int64_t>(0);
  return wholeNumber(v);
}

// Returns false at the first unreadable field; lines of this box may already be in `out` and
// `keys`, which is harmless only because the caller then drops the whole page.
bool readBox(const nlohmann::json& box, const Mall& account, std::vector<OrderItem>& out, CoupangBoxKeys* keys) {
  const auto boxId = exactIdAt(box, "shipmentBoxId");
  const auto orderId = exactIdAt(box, "orderId");
  const auto orderedAtText = textAt(box, "orderedAt");
  const auto orderedAt = orderedAtText ? parseKstDateTime(*orderedAtText) : std::nullopt;
  const auto& orderer = memberOf(box, "orderer");
  const auto& receiver = memberOf(box, "receiver");
  const auto buyer = textOrEmptyAt(orderer, "name");
  const auto receiverName = textOrEmptyAt(receiver, "name");
  const auto phone = textOrEmptyAt(receiver, "safeNumber");
  const auto addr1 = textOrEmptyAt(receiver, "addr1");
  const auto addr2 = textOrEmptyAt(receiver, "addr2");
  const auto& lines = memberOf(box, "orderItems");
  if (!boxId || !orderId || !orderedAt || !receiver.is_object() || !buyer || !receiverName || !phone || !addr1 ||
      !addr2 || !lines.is_array() || lines.empty()) {
    return false;
  }
  for (const auto& line : lines) {
    const auto vendorItemId = exactIdAt(line, "vendorItemId");
    const auto sellerProductId = exactIdAt(line, "sellerProductId");
    const auto sku = textOrEmptyAt(line, "externalVendorSkuCode");
    const auto option = textOrEmptyAt(line, "sellerProductItemName");
    const auto shipping = countAt(line, "shippingCount", true);
    const auto cancelled = countAt(line, "cancelCount", false);
    const auto held = countAt(line, "holdCountForCancel", false);
    const auto price = readPrice(memberOf(line, "salesPrice"));
    if (!vendorItemId || !sellerProductId || !sku || !option || !shipping || !cancelled || !held || !price) {
      return false;
    }
    // For example, shipping 3, cancelled 1, held 0 leaves 2 to ship; a negative result makes the
    // box unreadable.
    const std::int64_t left = *shipping - *cancelled - *held;
    if (left < 0) return false;
    // The invoice call wants every vendor item of the box, cancelled ones included.
    if (keys) keys->emplace_back(*orderId, *boxId + "/" + *vendorItemId);
    if (left == 0) continue;  // cancelled (or held for cancelling) in full: nothing to ship
    OrderItem item;
    // One number per order line: the cloud keeps an order number once, and an order's lines are
    // its vendor items. The order number comes first, so staff find it by Coupang's number.
    item.mallOrderID = *orderId + "-" + *vendorItemId;
    item.mallName = account.mName;
    // The seller's own code when the item has one: that is what the ERP knows the goods by.
    item.productCode = sku->empty() ? *sellerProductId : *sku;
    item.optionName = *option;
    item.quantity = left;
    item.orderPrice = *price;
    item.buyerName = *buyer;
    item.receiver = *receiverName;
    item.phone = *phone;
    item.address = addr2->empty() ? *addr1 : *addr1 + " " + *addr2;
    item.orderedAt = *orderedAt;
    // Several lines of one box share this key, so one acknowledgement covers them all.
    item.confirmKey = *boxId;  // acknowledged per box
    out.push_back(std::move(item));
  }
  return true;
}

std::string messageOf(std::string_view body) {
  const auto v = parseJson(body);
  return textAt(v, "message").value_or("");
}

// What to name a refused answer by: its "code" when it has one other than success, else its status.
std::string answerCode(const net::HttpResult& answer) {
  // An answer whose code is "SUCCESS" or absent is named by its status, for example "HTTP 500".
  const std::string code = codeText(memberOf(parseJson(answer.body), "code"));
  if (!code.empty() && code != "SUCCESS") return code;
  return "HTTP " + std::to_string(answer.status);
}

// The Coupang order number of a line's "<orderId>-<vendorItemId>".
std::string orderIdOf(const std::string& mallOrderID) { return mallOrderID.substr(0, mallOrderID.find('-')); }

// Each line carries the boxes and vendor items of its whole order, read over every page: the invoice
// call wants them all, cancelled lines included.
std::vector<OrderItem> attachDispatchKeys(std::vector<OrderItem> orders,
                                          const std::map<std::string, std::vector<std::string>>& boxesOfOrder) {
  // Because boxesOfOrder is gathered over every page and window, a line read on the first page
  // also gets boxes read on later pages, joined by spaces as in "9/1 9/2".
  for (auto& o : orders) {
    const auto it = boxesOfOrder.find(orderIdOf(o.mallOrderID));
    if (it == boxesOfOrder.end()) continue;
    o.dispatchKey = util::join(it->second, " ");
  }
  return orders;
}

}  // namespace

std::optional<std::vector<OrderItem>> readCoupangOrderPage(std::string_view body, const Mall& account,
                                                           std::string& nextToken, CoupangBoxKeys* keys) {
  const auto v = parseJson(body);
  const auto& code = memberOf(v, "code");
  // Samples disagree on the type of `code`; both forms are accepted.
  if (!(code == 200 || code == "200")) return std::nullopt;
  const auto& data = memberOf(v, "data");
  // `nextToken` must be there, even empty; its absence makes the page unreadable.
  const auto token = textOrEmptyAt(v, "nextToken");
  if (!data.is_array() || !token) return std::nullopt;
  std::vector<OrderItem> out;
  for (const auto& box : data) {
    // One unreadable box rejects the whole page, and `nextToken` is left untouched.
    if (!readBox(box, account, out, keys)) return std::nullopt;
  }
  nextToken = *token;
  return out;
}

MarketFault coupangFault(int status, std::string_view body) {
  const std::string message = messageOf(body);
  // For example, a 401 whose message holds "expired" and "Access key" is KeyExpired, while
  // "expired" alone points at the signing clock; statuses not listed, such as 500 or 429, are
  // Unreadable.
  switch (status) {
    case 401:
      if (message.find("expired") != std::string::npos) {
        return message.find("Access key") != std::string::npos ? MarketFault::KeyExpired : MarketFault::ClockRejected;
      }
      return MarketFault::KeysRefused;
    case 403:
      // A plain 403 without the IP message is Coupang's temporary block after many failing calls.
      return message.find("IP") != std::string::npos ? MarketFault::IpNotAllowed : MarketFault::RateLimited;
    case 404:
      return message.find("vendor") != std::string::npos ? MarketFault::AccountMismatch : MarketFault::Refused;
    case 400:
      return MarketFault::Refused;
    default:
      return MarketFault::Unreadable;
  }
}

// caller_ is built from the settings_ member, which works only because settings_ is declared first
// and so is already moved in.
CoupangLiveAdapter::CoupangLiveAdapter(LiveSettings settings)
    : settings_(std::move(settings)), caller_(settings_, settings_.coupangCallsPerSecond) {}

CallOutcome CoupangLiveAdapter::send(const util::Context& ctx, const Mall& account, CallKind kind,
                                     const std::string& method, const std::string& path, const std::string& query,
                                     const std::string& body) {
  // The signing date, the URL and the headers are made inside the builder; the signature covers
  // method, path and query exactly as they appear in the URL.
  return caller_.call(ctx, "COUPANG\n" + account.mid, kind, [&] {
    const std::string signedDate = coupangSignedDate(system_clock::to_time_t(settings_.now()));
    net::HttpRequest request;
    request.method = method;
    request.url = settings_.coupangBaseUrl + path + (query.empty() ? "" : "?" + query);
    request.headers.set("Authorization",
                        coupangAuthorization(account.mapiKey, signedDate,
                                             coupangSignature(account.mpwd, signedDate, method, path, query)));
    request.headers.set("X-Requested-By", account.mid);
    request.headers.set("Content-Type", "application/json;charset=UTF-8");
    request.body = body;
    return request;
  });
}

Outcome<std::vector<OrderItem>> CoupangLiveAdapter::fetchOrders(const util::Context& ctx, const Mall& account,
                                                                TimePoint since) {
  // resume_ remembers, per account, a window left unfinished, so a later call carries on where
  // this one stopped.
  return fetchKeepingPlace(resume_, accountKey(account), [&](const std::optional<ResumePoint>& resumed) {
    return fetchOrdersFrom(ctx, account, since, resumed);
  });
}

Outcome<WindowedOrders> CoupangLiveAdapter::fetchOrdersFrom(const util::Context& ctx, const Mall& account,
                                                            TimePoint since, const std::optional<ResumePoint>& resumed) {
  using Result = Outcome<WindowedOrders>;
  if (account.mid.empty() || account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kCoupangName, MarketFault::MissingKeys));
  }
  const std::string key = accountKey(account);
  const std::string path = "/v2/providers/openapi/apis/api/v5/vendors/" + percentEncode(account.mid) + "/ordersheets";
  const TimePoint started = settings_.now();
  const TimePoint today = kstDayStart(started);

  // Whole KST days: each window ends at a midnight, and the query names its first and last day.
  std::vector<ResumePoint> windows =
      planWindows(resumed, kstDayStart(since), today + days(1), days(kCoupangMaxWindowDays));

  WindowedOrders read;
  std::map<std::string, std::vector<std::string>> boxesOfOrder;  // "shipmentBoxId/vendorItemId" per order
  bool anyPage = false;
  for (auto& window : windows) {
    while (true) {
      // Both query ends are inclusive days, so the window's end midnight is moved back one day: a
      // window from day 1 to the midnight starting day 4 asks for day 1 to day 3; "%2B09:00" is
      // the encoded "+09:00" offset.
      std::string query = "createdAtFrom=" + kstDate(window.windowFrom) + "%2B09:00&createdAtTo=" +
                          kstDate(window.windowTo - days(1)) + "%2B09:00&maxPerPage=" + std::to_string(kCoupangPageSize) +
                          "&status=" + std::string(kCoupangNewOrderStatus);
      if (!window.token.empty()) query += "&nextToken=" + percentEncode(window.token);
      const CallOutcome call = send(ctx, account, CallKind::Read, "GET", path, query, "");
      // A stop before any page is a failure. After some pages, the orders read so far are kept,
      // and this window, with its current token, is handed back so the next fetch resumes at the
      // page not yet read.
      if (call.kind == CallOutcome::Kind::Stopped) {
        if (!anyPage) return Result::failure(marketErrorText(kCoupangName, MarketFault::Unavailable));
        read.readTo = window.windowFrom;
        read.unfinished = window;
        read.orders = attachDispatchKeys(std::move(read.orders), boxesOfOrder);
        return Result{std::move(read), std::nullopt};
      }
      // A failed call or a non-200 answer drops every page already read.
      if (call.kind == CallOutcome::Kind::Failed) return Result::failure(marketErrorText(kCoupangName, call.fault));
      if (call.answer.status != 200) {
        return Result::failure(marketErrorText(kCoupangName, coupangFault(call.answer.status, call.answer.body)));
      }
      std::string next;
      CoupangBoxKeys keys;
      auto page = readCoupangOrderPage(call.answer.body, account, next, &keys);
      if (!page) return Result::failure(marketErrorText(kCoupangName, MarketFault::Unreadable));
      // Box keys from every page and window are merged per order before lines are given their
      // dispatch keys.
      for (const auto& [orderId, boxItem] : keys) boxesOfOrder[orderId].push_back(boxItem);
      anyPage = true;
      read.orders.insert(read.orders.end(), std::make_move_iterator(page->begin()), std::make_move_iterator(page->end()));
      if (next.empty()) break;
      // A token equal to the one just sent would repeat the same page forever, so the answer is
      // treated as unreadable.
      if (next == window.token) return Result::failure(marketErrorText(kCoupangName, MarketFault::Unreadable));
      window.token = std::move(next);
    }
  }
  // Today's window ends at the coming midnight, but only what was there when the fetch began is read.
  read.readTo = started;
  read.orders = attachDispatchKeys(std::move(read.orders), boxesOfOrder);
  return Result{std::move(read), std::nullopt};
}

Outcome<std::vector<SyncResult>> CoupangLiveAdapter::syncStock(const util::Context& ctx, const Mall& account,
                                                               const std::vector<StockItemToSync>& items) {
  using Result = Outcome<std::vector<SyncResult>>;
  if (account.mid.empty() || account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kCoupangName, MarketFault::MissingKeys));
  }
  std::vector<SyncResult> results;
  for (const auto& item : items) {
    SyncResult r{item.gid, item.mallGID, false, 0, "", settings_.now()};
    // A line without an exact vendor item id fails alone, and nothing is sent for it.
    if (!exactId(nlohmann::json(item.mallOptID))) {
      r.message = itemErrorText(kCoupangName, ItemFault::MissingId);
      results.push_back(std::move(r));
      continue;
    }
    // Sold out stops the sale; a figure sets the quantity and resumes a sale stopped before.
    const std::string base = "/v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/" + item.mallOptID;
    std::vector<std::string> paths;
    if (item.isSoldOut) {
      paths.push_back(base + "/sales/stop");
    } else {
      // A negative stock is sent as 0: -3 becomes ".../quantities/0", then the resume call
      // follows.
      paths.push_back(base + "/quantities/" + std::to_string(std::max<std::int64_t>(0, item.stockAmount)));
      paths.push_back(base + "/sales/resume");
    }
    // The line counts as done unless a call goes unanswered or is refused; the first such call
    // stops the rest of its paths, so a failed quantity call means resume is never sent.
    r.success = true;
    for (const auto& path : paths) {
      const CallOutcome c = send(ctx, account, CallKind::Write, "PUT", path, "", "");
      if (c.kind != CallOutcome::Kind::Answered) {
        markUnanswered(r, kCoupangName, c);
        break;
      }
      // When both calls are made, this is the status of the last call.
      r.statusCode = c.answer.status;
      const MarketFault fault = coupangFault(c.answer.status, c.answer.body);
      // Refused keys, address or vendor refuse every line alike: the account's error.
      if (c.answer.status == 401 || fault == MarketFault::IpNotAllowed || fault == MarketFault::AccountMismatch) {
        return Result::failure(marketErrorText(kCoupangName, fault));
      }
      // A 200 is not enough: the body's "code" must also be "SUCCESS".
      if (c.answer.status != 200 || textAt(parseJson(c.answer.body), "code") != "SUCCESS") {
        r.success = false;
        r.message = refusalText(kCoupangName, LineRefusal::Other, answerCode(c.answer));
        break;
      }
    }
    results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

Outcome<std::vector<InvoiceResult>> CoupangLiveAdapter::uploadInvoices(const util::Context& ctx, const Mall& account,
                                                                       const std::vector<InvoiceItem>& items) {
  using Result = Outcome<std::vector<InvoiceResult>>;
  if (account.mid.empty() || account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kCoupangName, MarketFault::MissingKeys));
  }
  const std::string path = "/v2/providers/openapi/apis/api/v4/vendors/" + percentEncode(account.mid) + "/orders/invoices";
  std::vector<InvoiceResult> results;
  // One call per order: its result is the order's, and a lost answer leaves only that order open.
  for (const auto& item : items) {
    InvoiceResult r{item.mallOrderID, false, ""};
    // "<orderId>-<vendorItemId>" as collected: the invoice goes to the whole order, every box line
    // of which the order line brought along.
    const std::string orderId = orderIdOf(item.mallOrderID);
    std::vector<std::string> boxItems;
    // Only dispatch key parts shaped "box/vendorItem" are used; other parts are skipped.
    for (const auto& part : util::splitList(item.dispatchKey, ' ')) {
      if (part.find('/') != std::string::npos) boxItems.emplace_back(part);
    }
    // No box keys means the order was not read with its boxes (UnknownOrder); with boxes but no
    // courier or tracking number, the fault is MissingId.
    if (boxItems.empty() || item.courierCode.empty() || item.trackingNumber.empty()) {
      r.message = itemErrorText(kCoupangName, boxItems.empty() ? ItemFault::UnknownOrder : ItemFault::MissingId);
      results.push_back(std::move(r));
      continue;
    }
    nlohmann::json dtos = nlohmann::json::array();
    // The set holds each box once, even when it has several vendor items, for the check below.
    std::set<std::string> boxes;
    for (const auto& boxItem : boxItems) {
      const auto slash = boxItem.find('/');
      const std::string box = boxItem.substr(0, slash), vendorItem = boxItem.substr(slash + 1);
      boxes.insert(box);
      dtos.push_back({{"shipmentBoxId", std::stoull(box)},
                      {"orderId", std::stoull(orderId)},
                      {"vendorItemId", std::stoull(vendorItem)},
                      {"deliveryCompanyCode", item.courierCode},
                      {"invoiceNumber", item.trackingNumber},
                      {"splitShipping", false},
                      {"preSplitShipped", false},
                      {"estimatedShippingDate", ""}});
    }
    const std::string body = nlohmann::json{{"vendorId", account.mid}, {"orderSheetInvoiceApplyDtos", dtos}}.dump();
    const CallOutcome c = send(ctx, account, CallKind::Write, "POST", path, "", body);
    if (c.kind != CallOutcome::Kind::Answered) {
      markUnanswered(r, kCoupangName, c);
      results.push_back(std::move(r));
      continue;
    }
    const MarketFault fault = coupangFault(c.answer.status, c.answer.body);
    if (c.answer.status == 401 || fault == MarketFault::IpNotAllowed || fault == MarketFault::AccountMismatch) {
      return Result::failure(marketErrorText(kCoupangName, fault));
    }
    // Every box of the order must say it succeeded.
    const auto answer = parseJson(c.answer.body);
    std::set<std::string> succeeded;
    std::string refusedCode;  // the first failing box's result code
    // Collects boxes the answer marks succeeded; the first entry that did not succeed supplies the
    // refusal code.
    for (const auto& entry : memberOf(memberOf(answer, "data"), "responseList")) {
      const auto box = exactIdAt(entry, "shipmentBoxId");
      if (box && memberOf(entry, "succeed") == true) {
        succeeded.insert(*box);
      } else if (refusedCode.empty()) {
        refusedCode = textAt(entry, "resultCode").value_or("");
      }
    }
    // Both sets are sorted, so includes checks that every box sent succeeded: boxes {7,8} with
    // only 7 succeeded fails the order.
    r.success = c.answer.status == 200 && std::includes(succeeded.begin(), succeeded.end(), boxes.begin(), boxes.end());
    if (!r.success) {
      // With no result code from any entry, the answer's own code or HTTP status names the
      // refusal.
      if (refusedCode.empty()) refusedCode = answerCode(c.answer);
      r.message = refusalText(kCoupangName, coupangRefusal(refusedCode), refusedCode);
    }
    results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

Outcome<std::vector<ConfirmResult>> CoupangLiveAdapter::confirmOrders(const util::Context& ctx, const Mall& account,
                                                                   const std::vector<std::string>& confirmKeys) {
  using Result = Outcome<std::vector<ConfirmResult>>;
  if (account.mid.empty() || account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kCoupangName, MarketFault::MissingKeys));
  }
  const std::string path =
      "/v2/providers/openapi/apis/api/v4/vendors/" + percentEncode(account.mid) + "/ordersheets/acknowledgement";
  std::vector<ConfirmResult> results;
  // Once set, later batches are not sent; their boxes get Retry with this same message.
  std::optional<std::string> accountRefused;  // once set, the rest is not sent
  for (const auto& batch : confirmBatches(confirmKeys, kCoupangConfirmBatch)) {
    std::vector<std::string> boxes;
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& key : batch) {
      // Keys that are not exact ids fail alone and are left out of the call.
      if (!exactId(nlohmann::json(key))) {
        results.push_back({key, ConfirmState::Failed, itemErrorText(kCoupangName, ItemFault::MissingId)});
      } else {
        boxes.push_back(key);
        ids.push_back(std::stoull(key));  // a number, exact past 2^53
      }
    }
    // A batch with no valid keys sends nothing.
    if (boxes.empty()) continue;
    if (accountRefused) {
      for (auto& r : confirmResultsAll(boxes, ConfirmState::Retry, *accountRefused)) results.push_back(std::move(r));
      continue;
    }
    const std::string body = nlohmann::json{{"vendorId", account.mid}, {"shipmentBoxIds", ids}}.dump();
    const CallOutcome c = send(ctx, account, CallKind::Write, "PATCH", path, "", body);
    std::vector<ConfirmResult> answered;
    if (c.kind != CallOutcome::Kind::Answered) {
      answered = unansweredConfirm(boxes, kCoupangName, c);
    } else if (c.answer.status == 200) {
      answered = readCoupangAcknowledgement(c.answer.body, boxes);
    } else {
      const MarketFault fault = coupangFault(c.answer.status, c.answer.body);
      // Keys, address or vendor refused: nothing about the boxes was judged; they wait for the
      // account to be put right.
      if (c.answer.status == 401 || fault == MarketFault::IpNotAllowed || fault == MarketFault::AccountMismatch ||
          fault == MarketFault::RateLimited) {
        accountRefused = marketErrorText(kCoupangName, fault);
        answered = confirmResultsAll(boxes, ConfirmState::Retry, *accountRefused);
      } else {
        // Any other refusal is final for every box of the batch.
        answered = confirmResultsAll(boxes, ConfirmState::Failed, itemErrorText(kCoupangName, ItemFault::Refused));
      }
    }
    for (auto& r : answered) results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

}  // namespace mall::live
