/*
 * Reads new paid product orders from the Naver Commerce API, pushes stock figures and tracking
 * numbers, and confirms orders. Every API request goes through `call`, which gets a bcrypt-signed
 * bearer token from `token` (cached in `tokens_` per client id and account id) and renews it once
 * when the marketplace refuses it. All requests, the token request included, are rate-limited by
 * `caller_` under one key per client id. `fetchOrders` keeps a resume point per account in
 * `resume_` and delegates to `fetchOrdersFrom`, which walks spans of changed statuses page by page
 * and reads each page's details in batches through `readNaverProductOrders`. A missing key, a
 * token fault or a 401/403 makes `syncStock` and `uploadInvoices` return a failure, while
 * `confirmOrders` marks the keys left for retry; problems with single lines go into the per-item
 * results.
 */
#include "mall/live/naver_adapter.h"

#include <map>
#include <set>

#include "mall/live/confirm_answers.h"
#include "mall/live/kst_time.h"
#include "mall/live/live_json.h"
#include "mall/live/naver_signature.h"
#include "util/strings.h"

namespace mall::live {

namespace {

using namespace std::chrono;

// These paths are appended to `settings_.naverBaseUrl`.
constexpr std::string_view kTokenPath = "/external/v1/oauth2/token";
constexpr std::string_view kChangedPath = "/external/v1/pay-order/seller/product-orders/last-changed-statuses";
constexpr std::string_view kQueryPath = "/external/v1/pay-order/seller/product-orders/query";

// Caches tokens per client id and account id, so a SELF token (empty `mid`) and seller tokens for
// different accounts never share a cache entry while neither part holds a newline.
std::string tokenKey(const Mall& account) { return account.mapiKey + "\n" + account.mid; }
// Resume points are kept per mall type and account name.
std::string accountKey(const Mall& account) { return "NAVER_SMARTSTORE\n" + account.mName; }

// Only the value is percent-encoded; every name passed here is a plain literal.
std::string formField(std::string_view name, std::string_view value) {
  return std::string(name) + "=" + percentEncode(value);
}

// A null amount is 0 when optional (the option price) but unreadable when required (the unit
// price). Any non-number, such as the string "1000", is unreadable.
std::optional<double> money(const nlohmann::json& v, bool required) {
  if (v.is_null()) return required ? std::nullopt : std::optional<double>(0);
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Returns false only when a field it needs cannot be read, and that makes the whole answer
// unreadable. Lines that are read but are not new orders return true and add nothing to `out`.
bool readLine(const nlohmann::json& entry, const Mall& account, std::set<std::string>& seen,
              std::vector<OrderItem>& out) {
  const auto& order = memberOf(entry, "order");
  const auto& line = memberOf(entry, "productOrder");
  const auto& address = memberOf(line, "shippingAddress");
  const auto id = exactIdAt(line, "productOrderId");
  const auto status = textAt(line, "productOrderStatus");
  const auto orderDateText = textAt(order, "orderDate");
  const auto orderedAt = orderDateText ? parseKstDateTime(*orderDateText) : std::nullopt;
  const auto quantity = wholeNumber(memberOf(line, "quantity"));
  const auto& remainValue = memberOf(line, "remainQuantity");
  // A missing or null `remainQuantity` falls back to the ordered quantity; a present value that is
  // not a whole number rejects the line.
  const auto remain = remainValue.is_null() ? quantity : wholeNumber(remainValue);
  const auto unitPrice = money(memberOf(line, "unitPrice"), true);
  const auto optionPrice = money(memberOf(line, "optionPrice"), false);
  const auto sellerCode = textOrEmptyAt(line, "sellerProductCode");
  // `originalProductId` is preferred over `productId`. It is used only as the product code when
  // `sellerProductCode` is empty.
  const auto productId = exactIdAt(line, "originalProductId") ? exactIdAt(line, "originalProductId")
                                                               : exactIdAt(line, "productId");
  const auto option = textOrEmptyAt(line, "productOption");
  const auto buyer = textOrEmptyAt(order, "ordererName");
  const auto receiver = textOrEmptyAt(address, "name");
  const auto phone = textOrEmptyAt(address, "tel1");
  const auto base = textOrEmptyAt(address, "baseAddress");
  const auto detail = textOrEmptyAt(address, "detailedAddress");
  // A negative remaining quantity rejects the line; zero is allowed and skipped below.
  if (!id || !status || !orderedAt || !quantity || !remain || !unitPrice || !optionPrice || !sellerCode ||
      !productId || !option || !buyer || !receiver || !phone || !base || !detail || *remain < 0) {
    return false;
  }
  // The id is recorded before the skips below, so lines that are skipped still count as answered
  // in the completeness check.
  seen.insert(*id);
  // Cancelled or moved on since it was paid, or no quantity left after claims: not a new order.
  if (*status != "PAYED" || *remain == 0) return true;
  // Confirmed already (발주 확인 keeps the status PAYED): taken on, no longer new.
  if (textOrEmptyAt(line, "placeOrderStatus").value_or("") == "OK") return true;
  OrderItem item;
  item.mallOrderID = *id;  // the product order number: dispatch is per product order
  item.mallName = account.mName;
  // For example, an empty seller code with original product id "123" gives product code "123".
  item.productCode = sellerCode->empty() ? *productId : *sellerCode;
  item.optionName = *option;
  // Uses the remaining quantity: 3 ordered with 1 taken back by a claim gives 2.
  item.quantity = *remain;
  // This is a unit price, not a line total: 10000 + option 2000 gives 12000 whatever the quantity.
  item.orderPrice = *unitPrice + *optionPrice;
  item.buyerName = *buyer;
  item.receiver = *receiver;
  item.phone = *phone;
  // The base address is used alone when the detail is empty; otherwise the two are joined by one
  // space.
  item.address = detail->empty() ? *base : *base + " " + *detail;
  item.orderedAt = *orderedAt;
  // The confirm key is the product order id, which is the form `confirmOrders` expects.
  item.confirmKey = *id;
  out.push_back(std::move(item));
  return true;
}

}  // namespace

// Formats the instant in KST; "%%2B" in the format prints a literal "%2B". For example,
// 01:02:03.000 UTC becomes "10:02:03.000%2B09:00" after the date.
std::string naverQueryTime(TimePoint t) {
  const KstFields f = toKst(t);
  return util::format("%04d-%02d-%02dT%02d:%02d:%02d.%03d%%2B09:00", f.year, f.month, f.day, f.hour, f.minute,
                      f.second, f.millis);
}

// Gateway codes are checked before HTTP statuses, so a 403 carrying GW.APP_EXPIRED is
// `KeyExpired`, not `IpNotAllowed`. A 400 is a clock fault only when the message mentions
// "timestamp". Statuses not named here, such as 404, give `Unreadable`.
MarketFault naverFault(int status, std::string_view body) {
  const auto v = parseJson(body);
  const std::string code = textAt(v, "code").value_or("");
  const std::string message = textAt(v, "message").value_or("");
  if (code == "GW.APP_EXPIRED") return MarketFault::KeyExpired;
  if (code == "GW.IP_NOT_ALLOWED") return MarketFault::IpNotAllowed;
  if (code == "GW.RATE_LIMIT" || status == 429) return MarketFault::RateLimited;
  if (code == "GW.AUTHN" || status == 401) return MarketFault::KeysRefused;
  if (status == 403) return MarketFault::IpNotAllowed;
  if (status == 400) {
    return message.find("timestamp") != std::string::npos ? MarketFault::ClockRejected : MarketFault::Refused;
  }
  if (status >= 500) return MarketFault::Unavailable;
  return MarketFault::Unreadable;
}

// A single unreadable line, or an asked id missing from the answer, rejects the whole batch. Lines
// for ids that were not asked for are still read and returned.
std::optional<std::vector<OrderItem>> readNaverProductOrders(std::string_view body, const Mall& account,
                                                             const std::vector<std::string>& asked) {
  const auto v = parseJson(body);
  const auto& data = memberOf(v, "data");
  // The answer must hold a `data` array; an empty array passes only when nothing was asked.
  if (!data.is_array()) return std::nullopt;
  std::vector<OrderItem> out;
  std::set<std::string> seen;
  for (const auto& entry : data) {
    if (!readLine(entry, account, seen, out)) return std::nullopt;
  }
  // An id left out of the answer would be an order lost without a word.
  for (const auto& id : asked) {
    if (!seen.contains(id)) return std::nullopt;
  }
  return out;
}

// `settings_` is declared before `caller_`, so it already holds the moved settings when `caller_`
// is built from it.
NaverLiveAdapter::NaverLiveAdapter(LiveSettings settings)
    : settings_(std::move(settings)), caller_(settings_, settings_.naverCallsPerSecond) {}

// Exactly one of three results: a token; `failed`, holding an unanswered token request, with no
// token and no fault; or a fault.
NaverLiveAdapter::TokenOutcome NaverLiveAdapter::token(const util::Context& ctx, const Mall& account) {
  const TimePoint now = settings_.now();
  // A cached token is reused until the expiry stored for it when it was fetched.
  if (auto cached = tokens_.find(tokenKey(account), now)) return TokenOutcome{std::move(cached), {}, std::nullopt};
  // The same millisecond value is both signed and sent, so the two always agree.
  const std::int64_t timestamp = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const auto sign = naverClientSecretSign(account.mapiKey, timestamp, account.mpwd);
  // An unusable secret fails here without any network request.
  if (!sign) return TokenOutcome{std::nullopt, {}, MarketFault::KeysRefused};  // the secret is no bcrypt salt
  std::string form = formField("client_id", account.mapiKey) + "&" + formField("timestamp", std::to_string(timestamp)) +
                     "&grant_type=client_credentials&" + formField("client_secret_sign", *sign);
  // An empty account id asks for a SELF token; otherwise a SELLER token for `account_id`.
  form += account.mid.empty() ? "&type=SELF" : "&type=SELLER&" + formField("account_id", account.mid);
  // Shares the rate-limit key "NAVER\n" + client id with the API requests in `call`, so token
  // requests count against the same limit.
  CallOutcome answer = caller_.call(ctx, "NAVER\n" + account.mapiKey, CallKind::Read, [&] {
    net::HttpRequest request;
    request.method = "POST";
    request.url = settings_.naverBaseUrl + std::string(kTokenPath);
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = form;
    return request;
  });
  // A stopped or failed request is handed back whole, so callers can tell `Stopped` from `Failed`.
  if (answer.kind != CallOutcome::Kind::Answered) return TokenOutcome{std::nullopt, std::move(answer), std::nullopt};
  if (answer.answer.status != 200) {
    return TokenOutcome{std::nullopt, {}, naverFault(answer.answer.status, answer.answer.body)};
  }
  const auto v = parseJson(answer.answer.body);
  const auto accessToken = textAt(v, "access_token");
  const auto expiresIn = wholeNumber(memberOf(v, "expires_in"));
  // An empty token or a lifetime of zero or less is treated as unreadable and is not cached.
  if (!accessToken || accessToken->empty() || !expiresIn || *expiresIn <= 0) {
    return TokenOutcome{std::nullopt, {}, MarketFault::Unreadable};
  }
  // Expiry is measured from `now`, which was read before the request. A 10800-second lifetime is
  // therefore cached to end three hours after that moment, slightly before the marketplace's own
  // expiry.
  tokens_.put(tokenKey(account), *accessToken, now + seconds(*expiresIn));
  return TokenOutcome{accessToken, {}, std::nullopt};
}

// `fault` is set only when no token could be had, and the returned outcome is then
// default-constructed. Callers must check `fault` before looking at the outcome.
CallOutcome NaverLiveAdapter::call(const util::Context& ctx, const Mall& account, CallKind kind,
                                   const std::string& method, const std::string& pathAndQuery, const std::string& body,
                                   std::optional<MarketFault>& fault) {
  // At most two attempts: a first 401 GW.AUTHN drops the token and loops once, and whatever the
  // second attempt gets is returned.
  for (int attempt = 0;; ++attempt) {
    TokenOutcome got = token(ctx, account);
    if (got.fault) {
      fault = got.fault;
      return {};
    }
    // The token request was stopped or failed; its outcome is returned in place of the API
    // request's.
    if (!got.token) return std::move(got.failed);
    CallOutcome answer = caller_.call(ctx, "NAVER\n" + account.mapiKey, kind, [&] {
      net::HttpRequest request;
      request.method = method;
      request.url = settings_.naverBaseUrl + pathAndQuery;
      request.headers.set("Authorization", "Bearer " + *got.token);
      // Content-Type is set only when there is a body, so GET requests go out without it.
      if (!body.empty()) request.headers.set("Content-Type", "application/json");
      request.body = body;
      return request;
    });
    // Only a 401 with code GW.AUTHN triggers a retry; other 401s are returned and later mapped by
    // `naverFault`.
    const bool tokenRefused = answer.kind == CallOutcome::Kind::Answered && answer.answer.status == 401 &&
                              textAt(parseJson(answer.answer.body), "code") == "GW.AUTHN";
    if (!tokenRefused || attempt > 0) return answer;
    // The refused token is dropped from the cache so the next pass through `token` fetches a new
    // one.
    tokens_.drop(tokenKey(account), *got.token);
  }
}

// The resume point is kept in `resume_` under `accountKey`, and `fetchKeepingPlace` hands the
// resumed point to `fetchOrdersFrom`.
Outcome<std::vector<OrderItem>> NaverLiveAdapter::fetchOrders(const util::Context& ctx, const Mall& account,
                                                              TimePoint since) {
  return fetchKeepingPlace(resume_, accountKey(account), [&](const std::optional<ResumePoint>& resumed) {
    return fetchOrdersFrom(ctx, account, since, resumed);
  });
}

Outcome<WindowedOrders> NaverLiveAdapter::fetchOrdersFrom(const util::Context& ctx, const Mall& account,
                                                          TimePoint since, const std::optional<ResumePoint>& resumed) {
  using Result = Outcome<WindowedOrders>;
  // Wraps a fault in the SmartStore-prefixed account text.
  const auto fail = [](MarketFault f) { return Result::failure(marketErrorText(kNaverName, f)); };
  // Both the client id and the secret are required; the account id is optional.
  if (account.mapiKey.empty() || account.mpwd.empty()) return fail(MarketFault::MissingKeys);
  const TimePoint now = settings_.now();

  // The spans come from `planWindows` and are read in order, each to its last page. A span's
  // `token` and `extra` carry its paging position (moreSequence and moreFrom).
  std::vector<ResumePoint> spans = planWindows(resumed, since, now, kNaverSpan);

  WindowedOrders read;
  bool anyPage = false;
  // If not one full page was read in this call, the result is a failure. Otherwise the orders read
  // so far are returned with `readTo` at the start of the unfinished span, and that span, still
  // carrying its paging position, is returned for a later call to continue.
  const auto stopped = [&](const ResumePoint& span) {
    if (!anyPage) return fail(MarketFault::Unavailable);
    read.readTo = span.windowFrom;
    read.unfinished = span;
    return Result{std::move(read), std::nullopt};
  };
  // A token fault comes first, then a transport failure's own fault, and otherwise the HTTP answer
  // is mapped by `naverFault`.
  const auto failed = [&](const CallOutcome& c, const std::optional<MarketFault>& f) {
    if (f) return fail(*f);
    if (c.kind == CallOutcome::Kind::Failed) return fail(c.fault);
    return fail(naverFault(c.answer.status, c.answer.body));
  };
  for (auto& span : spans) {
    while (true) {
      // `more` hands back where the next page starts: its moreFrom replaces lastChangedFrom.
      std::string query = std::string(kChangedPath) + "?lastChangedFrom=" +
                          (span.extra.empty() ? naverQueryTime(span.windowFrom) : percentEncode(span.extra)) +
                          "&lastChangedTo=" + naverQueryTime(span.windowTo) +
                          "&lastChangedType=PAYED&limitCount=" + std::to_string(kNaverPageSize);
      // `moreSequence` is sent only once an earlier page has handed one back.
      if (!span.token.empty()) query += "&moreSequence=" + percentEncode(span.token);
      std::optional<MarketFault> fault;
      const CallOutcome page = call(ctx, account, CallKind::Read, "GET", query, "", fault);
      // A stop with no fault yields the partial result; it is checked before the general failure
      // test below.
      if (!fault && page.kind == CallOutcome::Kind::Stopped) return stopped(span);
      if (fault || page.kind != CallOutcome::Kind::Answered || page.answer.status != 200) return failed(page, fault);

      const auto v = parseJson(page.answer.body);
      const auto& data = memberOf(v, "data");
      const auto& rows = memberOf(data, "lastChangeStatuses");
      const auto& more = memberOf(data, "more");
      // A null status list means nothing changed in the span and is read as an empty list.
      if (!data.is_object() || !(rows.is_array() || rows.is_null())) return fail(MarketFault::Unreadable);
      std::vector<std::string> ids;
      for (const auto& row : rows.is_array() ? rows : nlohmann::json::array()) {
        const auto id = exactIdAt(row, "productOrderId");
        if (!id) return fail(MarketFault::Unreadable);
        ids.push_back(*id);
      }
      std::optional<std::string> moreFrom, moreSequence;
      // `more` is present only when another page follows, and it must then carry both fields.
      if (!more.is_null()) {
        moreFrom = textAt(more, "moreFrom");
        moreSequence = textAt(more, "moreSequence");
        if (!moreFrom || !moreSequence) return fail(MarketFault::Unreadable);
      }

      std::vector<OrderItem> pageOrders;
      // Details are asked for at most `kNaverPageSize` ids at a time; for example, 650 ids go out
      // as 300, 300 and 50.
      for (std::size_t at = 0; at < ids.size(); at += kNaverPageSize) {
        const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                             ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kNaverPageSize)));
        const std::string body = nlohmann::json{{"productOrderIds", batch}, {"quantityClaimCompatibility", true}}.dump();
        // `fault` is still empty here, because any fault on the page request returned above.
        const CallOutcome details = call(ctx, account, CallKind::Read, "POST", std::string(kQueryPath), body, fault);
        // A stop here discards this page's details, since `pageOrders` is merged only after every
        // batch. The span's position still points at this page, so the page is read again later.
        if (!fault && details.kind == CallOutcome::Kind::Stopped) return stopped(span);
        if (fault || details.kind != CallOutcome::Kind::Answered || details.answer.status != 200) {
          return failed(details, fault);
        }
        // Passing the batch as the asked ids rejects an answer that leaves an order out.
        auto lines = readNaverProductOrders(details.answer.body, account, batch);
        if (!lines) return fail(MarketFault::Unreadable);
        pageOrders.insert(pageOrders.end(), lines->begin(), lines->end());
      }
      // A page counts as read only once all of its details have been read.
      anyPage = true;
      read.orders.insert(read.orders.end(), pageOrders.begin(), pageOrders.end());
      if (!moreSequence) break;
      // A `more` equal to the current position would ask for the same page forever, so it is
      // treated as unreadable.
      if (*moreSequence == span.token && *moreFrom == span.extra) return fail(MarketFault::Unreadable);
      span.token = *moreSequence;
      span.extra = *moreFrom;
    }
  }
  // Every span was read to its end, so the read reaches the time taken at the start of the call.
  read.readTo = now;
  return Result{std::move(read), std::nullopt};
}

// Gives one result per item in input order. Items with usable ids are grouped by origin product,
// and each product gets one PUT; `std::map` sends the products in id-text order.
Outcome<std::vector<SyncResult>> NaverLiveAdapter::syncStock(const util::Context& ctx, const Mall& account,
                                                             const std::vector<StockItemToSync>& items) {
  using Result = Outcome<std::vector<SyncResult>>;
  if (account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kNaverName, MarketFault::MissingKeys));
  }
  std::vector<SyncResult> results;
  // Each result starts as not successful, with status 0 and an empty message.
  for (const auto& item : items) results.push_back(SyncResult{item.gid, item.mallGID, false, 0, "", settings_.now()});
  // One call per origin product with all of its options in this batch; sold out is a stock of 0.
  std::map<std::string, std::vector<std::size_t>> byProduct;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Both ids must pass `exactId`; `std::stoll` below relies on this check for the option id.
    if (!exactId(nlohmann::json(items[i].mallGID)) || !exactId(nlohmann::json(items[i].mallOptID))) {
      results[i].message = itemErrorText(kNaverName, ItemFault::MissingId);
    } else {
      byProduct[items[i].mallGID].push_back(i);
    }
  }
  for (const auto& [product, lines] : byProduct) {
    nlohmann::json combinations = nlohmann::json::array();
    for (const std::size_t i : lines) {
      // Sold out sends 0, and a negative stock figure is raised to 0 (for example, -3 sends 0).
      const std::int64_t stock = items[i].isSoldOut ? 0 : std::max<std::int64_t>(0, items[i].stockAmount);
      combinations.push_back({{"id", std::stoll(items[i].mallOptID)}, {"stockQuantity", stock}});
    }
    const std::string body = nlohmann::json{{"optionInfo", {{"optionCombinations", combinations}}}}.dump();
    std::optional<MarketFault> fault;
    const CallOutcome c = call(ctx, account, CallKind::Write, "PUT",
                               "/external/v1/products/origin-products/" + product + "/option-stock", body, fault);
    // A token fault, 401 or 403 ends the whole sync with one account-wide failure, and no per-item
    // results are returned.
    if (fault) return Result::failure(marketErrorText(kNaverName, *fault));
    if (c.kind == CallOutcome::Kind::Answered && (c.answer.status == 401 || c.answer.status == 403)) {
      return Result::failure(marketErrorText(kNaverName, naverFault(c.answer.status, c.answer.body)));
    }
    for (const std::size_t i : lines) {
      SyncResult& r = results[i];
      // A request with no answer marks every line of the product through `markUnanswered`.
      if (c.kind != CallOutcome::Kind::Answered) {
        markUnanswered(r, kNaverName, c);
        continue;
      }
      r.statusCode = c.answer.status;
      // Only 200 counts as success. A 404 becomes `NotFound`, and any other status becomes
      // `Other`, labelled with the body's code or, for example, "HTTP 500".
      r.success = c.answer.status == 200;
      if (!r.success) {
        std::string code = codeText(memberOf(parseJson(c.answer.body), "code"));
        if (code.empty()) code = "HTTP " + std::to_string(c.answer.status);
        r.message = refusalText(kNaverName, c.answer.status == 404 ? LineRefusal::NotFound : LineRefusal::Other, code);
      }
    }
  }
  return Result{std::move(results), std::nullopt};
}

Outcome<std::vector<InvoiceResult>> NaverLiveAdapter::uploadInvoices(const util::Context& ctx, const Mall& account,
                                                                     const std::vector<InvoiceItem>& items) {
  using Result = Outcome<std::vector<InvoiceResult>>;
  if (account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kNaverName, MarketFault::MissingKeys));
  }
  std::vector<InvoiceResult> results;
  for (const auto& item : items) results.push_back(InvoiceResult{item.mallOrderID, false, ""});
  // `naverQueryTime` always writes "%2B", so the `find` below always locates it.
  std::string dispatchDate = naverQueryTime(settings_.now());
  dispatchDate.replace(dispatchDate.find("%2B"), 3, "+");  // JSON carries the offset as written
  std::vector<std::size_t> sendable;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The order id must pass `exactId`, and the courier code and tracking number must be
    // non-empty; otherwise the line is never sent.
    if (!exactId(nlohmann::json(items[i].mallOrderID)) || items[i].courierCode.empty() ||
        items[i].trackingNumber.empty()) {
      results[i].message = itemErrorText(kNaverName, ItemFault::MissingId);
    } else {
      sendable.push_back(i);
    }
  }
  // Lines are sent in batches of `kNaverDispatchBatch`; for example, 65 sendable lines go out as
  // 30, 30 and 5.
  for (std::size_t at = 0; at < sendable.size(); at += kNaverDispatchBatch) {
    const std::size_t end = std::min(sendable.size(), at + kNaverDispatchBatch);
    nlohmann::json orders = nlohmann::json::array();
    for (std::size_t k = at; k < end; ++k) {
      const auto& item = items[sendable[k]];
      orders.push_back({{"productOrderId", item.mallOrderID},
                        {"deliveryMethod", "DELIVERY"},
                        {"deliveryCompanyCode", item.courierCode},
                        {"trackingNumber", item.trackingNumber},
                        {"dispatchDate", dispatchDate}});
    }
    std::optional<MarketFault> fault;
    const CallOutcome c = call(ctx, account, CallKind::Write, "POST",
                               "/external/v1/pay-order/seller/product-orders/dispatch",
                               nlohmann::json{{"dispatchProductOrders", orders}}.dump(), fault);
    // A token fault, 401 or 403 ends the whole upload with one account-wide failure.
    if (fault) return Result::failure(marketErrorText(kNaverName, *fault));
    if (c.kind == CallOutcome::Kind::Answered && (c.answer.status == 401 || c.answer.status == 403)) {
      return Result::failure(marketErrorText(kNaverName, naverFault(c.answer.status, c.answer.body)));
    }
    std::set<std::string> succeeded;
    std::map<std::string, std::string> failed;  // product order id -> the marketplace's code
    // An answered non-200 leaves both sets empty, so every line of the batch is refused under
    // "HTTP <status>".
    if (c.kind == CallOutcome::Kind::Answered && c.answer.status == 200) {
      // HTTP 200 may still carry failures: each product order is judged by the lists.
      const auto answer = parseJson(c.answer.body);
      const auto& data = memberOf(answer, "data");
      for (const auto& id : memberOf(data, "successProductOrderIds")) {
        if (auto s = exactId(id)) succeeded.insert(*s);
      }
      for (const auto& info : memberOf(data, "failProductOrderInfos")) {
        if (auto s = exactIdAt(info, "productOrderId")) failed[*s] = codeText(memberOf(info, "code"));
      }
    }
    for (std::size_t k = at; k < end; ++k) {
      auto& r = results[sendable[k]];
      // A line succeeds only when its id is on the success list and not on the fail list. On a 200
      // that names the id in neither list, the code becomes "HTTP 200" and maps to `Other`.
      if (succeeded.contains(r.mallOrderID) && !failed.contains(r.mallOrderID)) {
        r.success = true;
      } else if (c.kind != CallOutcome::Kind::Answered) {
        markUnanswered(r, kNaverName, c);
      } else {
        const auto f = failed.find(r.mallOrderID);
        const std::string code = f != failed.end() ? f->second : "HTTP " + std::to_string(c.answer.status);
        // `naverRefusal` turns known codes such as "104121" into a specific kind; the code is
        // shown after the text either way.
        r.message = refusalText(kNaverName, naverRefusal(code), code);
      }
    }
  }
  return Result{std::move(results), std::nullopt};
}

// Results are grouped by batch, with a batch's unusable keys listed before its answered ones, so
// they need not follow input order. Once the account is refused, later batches are not sent and
// their keys get `Retry` with the same text.
Outcome<std::vector<ConfirmResult>> NaverLiveAdapter::confirmOrders(const util::Context& ctx, const Mall& account,
                                                                 const std::vector<std::string>& confirmKeys) {
  using Result = Outcome<std::vector<ConfirmResult>>;
  if (account.mapiKey.empty() || account.mpwd.empty()) {
    return Result::failure(marketErrorText(kNaverName, MarketFault::MissingKeys));
  }
  std::vector<ConfirmResult> results;
  std::optional<std::string> accountRefused;  // once set, the rest is not sent
  for (const auto& batch : confirmBatches(confirmKeys, kNaverConfirmBatch)) {
    std::vector<std::string> ids;
    for (const auto& key : batch) {
      if (exactId(nlohmann::json(key))) {
        ids.push_back(key);
      } else {
        results.push_back({key, ConfirmState::Failed, itemErrorText(kNaverName, ItemFault::MissingId)});
      }
    }
    // A batch with no usable ids sends no request.
    if (ids.empty()) continue;
    if (accountRefused) {
      for (auto& r : confirmResultsAll(ids, ConfirmState::Retry, *accountRefused)) results.push_back(std::move(r));
      continue;
    }
    std::optional<MarketFault> fault;
    const CallOutcome c = call(ctx, account, CallKind::Write, "POST",
                               "/external/v1/pay-order/seller/product-orders/confirm",
                               nlohmann::json{{"productOrderIds", ids}}.dump(), fault);
    // A 401 or 403 is treated like a token fault: the account as a whole was refused.
    if (!fault && c.kind == CallOutcome::Kind::Answered && (c.answer.status == 401 || c.answer.status == 403)) {
      fault = naverFault(c.answer.status, c.answer.body);
    }
    std::vector<ConfirmResult> answered;
    if (fault) {
      // No token, or the application refused: nothing about the orders was judged.
      accountRefused = marketErrorText(kNaverName, *fault);
      answered = confirmResultsAll(ids, ConfirmState::Retry, *accountRefused);
    } else if (c.kind != CallOutcome::Kind::Answered) {
      // A stop or transport failure is worded by `unansweredConfirm`.
      answered = unansweredConfirm(ids, kNaverName, c);
    } else if (c.answer.status == 200) {
      // `readNaverConfirm` gives the result for each id from the 200 answer.
      answered = readNaverConfirm(c.answer.body, ids);
    } else {
      // Any other status marks the whole batch `Failed` with the general refusal text.
      answered = confirmResultsAll(ids, ConfirmState::Failed, itemErrorText(kNaverName, ItemFault::Refused));
    }
    for (auto& r : answered) results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

}  // namespace mall::live
