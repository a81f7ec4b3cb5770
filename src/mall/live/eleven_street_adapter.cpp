/*
 * Reads 11st paid orders window by window with the account's openapikey and turns the XML answers,
 * EUC-KR unless UTF-8 is declared, into OrderItem rows. It also writes stock, invoices and order
 * confirmations, and every call goes through caller_ under a per-account key. Each write checks
 * its answer's HTTP status and result code. Account-level refusals (key refused, key expired,
 * address not allowed) end syncStock and uploadInvoices with a failure, while confirmOrders marks
 * the remaining lines Retry without calling again. resume_ lets fetchOrders pick up a window that
 * a deadline cut short.
 */
#include "mall/live/eleven_street_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "mall/live/confirm_answers.h"
#include "mall/live/euc_kr.h"
#include "mall/live/kst_time.h"
#include "mall/live/live_json.h"
#include "mall/live/local_name_xml.h"
#include "util/strings.h"

namespace mall::live {

namespace {

using namespace std::chrono;

// result_code values of the stand-in's refusals; the live service's codes are unconfirmed.
constexpr long kKeyRefusedCode = -1;
constexpr long kKeyExpiredCode = -997;
constexpr long kIpNotAllowedCode = -998;

// The "11ST" prefix and newline sit in front of the account name. The result is the key under
// which caller_ paces calls and resume_ keeps its place.
std::string accountKey(const Mall& account) { return "11ST\n" + account.mName; }

// Accepts an optional sign and digits, with whitespace trimmed first: " -997 " gives -997, while
// "12a", an empty string or an out-of-range value (ERANGE) gives nullopt.
std::optional<long long> integerText(std::string_view s) {
  s = util::trim(s);
  if (s.empty()) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// Only digits and dots pass, so a sign or exponent is refused. "12000" gives 12000.0, while
// "1.2.3" leaves strtod stopped at the second dot, so end misses the text's end and the result is
// nullopt.
std::optional<double> numberText(std::string_view s) {
  s = util::trim(s);
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// Only these three codes are account-level faults. Any other code, including other negatives, is a
// plain refusal.
MarketFault resultFault(long long code) {
  switch (code) {
    case kKeyRefusedCode:
      return MarketFault::KeysRefused;
    case kKeyExpiredCode:
      return MarketFault::KeyExpired;
    case kIpNotAllowedCode:
      return MarketFault::IpNotAllowed;
    default:
      return MarketFault::Refused;
  }
}

// The trimmed text of a required child; nullopt when it is missing.
std::optional<std::string> field(const XmlElement& row, std::string_view name) {
  const XmlElement* e = row.child(name);
  if (!e) return std::nullopt;
  return std::string(util::trim(e->text));
}

std::string optionalField(const XmlElement& row, std::string_view name) { return field(row, name).value_or(""); }

// Returns false for a malformed row, which makes the whole answer unreadable. It returns true when
// the row was appended or skipped for a zero quantity.
bool readRow(const XmlElement& row, const Mall& account, std::vector<OrderItem>& out) {
  const auto ordNo = field(row, "ordNo");
  const auto seq = field(row, "ordPrdSeq");
  const auto qtyText = field(row, "ordQty");
  const auto priceText = field(row, "selPrc");
  const auto orderedText = field(row, "ordDt");
  // A child that is present but empty passes this check for quantity, price and date, then fails
  // its conversion on the next lines.
  if (!ordNo || !seq || ordNo->empty() || seq->empty() || !qtyText || !priceText || !orderedText) return false;
  const auto qty = integerText(*qtyText);
  const auto price = numberText(*priceText);
  const auto orderedAt = parseKstDateTime(*orderedText);
  if (!qty || *qty < 0 || !price || !orderedAt) return false;
  if (*qty == 0) return true;  // nothing left to ship on this line
  OrderItem item;
  // ordNo "201" with ordPrdSeq "1" gives the line ID "201-1".
  item.mallOrderID = *ordNo + "-" + *seq;
  item.mallName = account.mName;
  const std::string sellerCode = optionalField(row, "sellerPrdCd");
  // The seller's own product code wins, and prdNo is used only when the seller code is absent or
  // empty.
  item.productCode = sellerCode.empty() ? optionalField(row, "prdNo") : sellerCode;
  item.optionName = optionalField(row, "slctPrdOptNm");
  item.quantity = *qty;
  item.orderPrice = *price;
  item.buyerName = optionalField(row, "ordNm");
  item.receiver = optionalField(row, "rcvrNm");
  item.phone = optionalField(row, "rcvrPrtblNo");
  const std::string base = optionalField(row, "rcvrBaseAddr"), detail = optionalField(row, "rcvrDtlsAddr");
  item.address = detail.empty() ? base : base + " " + detail;
  item.orderedAt = *orderedAt;
  item.dispatchKey = optionalField(row, "dlvNo");  // dispatch goes by delivery number
  // Becomes empty when any part is not purely alphanumeric. confirmOrders then rejects that line
  // as a missing ID.
  item.confirmKey = elevenStreetConfirmKey(*ordNo, *seq, optionalField(row, "addPrdYn"), optionalField(row, "addPrdNo"),
                                           optionalField(row, "dlvNo"));
  out.push_back(std::move(item));
  return true;
}

// The code of a write's answer: ClientMessage's resultCode (products) or result_code (orders).
std::optional<long long> resultCodeOf(const std::string& body) {
  // The body is decoded the same way readElevenStreetOrders does it. If both resultCode and
  // result_code are present, resultCode wins.
  const std::string encoding = declaredXmlEncoding(body);
  const auto text = encoding == "utf-8" ? std::optional<std::string>(body) : eucKrToUtf8(body);
  const auto root = text ? parseLocalNameXml(*text) : std::nullopt;
  if (!root) return std::nullopt;
  const XmlElement* code = root->child("resultCode");
  if (!code) code = root->child("result_code");
  return code ? integerText(code->text) : std::nullopt;
}

// Refusals that are the account's (key, expiry, address), not the line's.
bool accountRefusal(MarketFault fault) {
  return fault == MarketFault::KeysRefused || fault == MarketFault::KeyExpired || fault == MarketFault::IpNotAllowed;
}

// A write's answer: resultCode 200 (products), or result_code 0 (orders).
bool writeAccepted(const net::HttpResult& answer, MarketFault& fault) {
  // Unreadable is what stays when status is 200 but no code can be read.
  fault = MarketFault::Unreadable;
  if (answer.status != 200) {
    fault = MarketFault::Refused;
    return false;
  }
  const auto value = resultCodeOf(answer.body);
  if (!value) return false;
  if (*value == 200 || *value == 0) return true;
  // A positive code other than 200, such as 500, is Refused. A negative code goes through
  // resultFault.
  fault = *value < 0 ? resultFault(*value) : MarketFault::Refused;
  return false;
}

// The refusal of a write that was not accepted, named by its result code or else its status.
std::string refusedWriteText(const net::HttpResult& answer) {
  // The body is parsed only for a 200 answer, matching writeAccepted. A 500 is therefore reported
  // as "HTTP 500".
  const auto value = answer.status == 200 ? resultCodeOf(answer.body) : std::nullopt;
  return refusalText(kElevenStreetName, LineRefusal::Other,
                     value ? std::to_string(*value) : "HTTP " + std::to_string(answer.status));
}

// A path segment of the confirm call: letters and digits only.
bool pathWord(std::string_view s) {
  // ASCII letters and digits only, so a slash, a space or multibyte text can never reach the
  // request path.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

}  // namespace

std::string elevenStreetConfirmKey(std::string_view ordNo, std::string_view ordPrdSeq, std::string_view addPrdYn,
                                   std::string_view addPrdNo, std::string_view dlvNo) {
  // The add-on flag and number default to "N" and "0", but dlvNo does not. For example,
  // ("201","1","","","7") gives "201/1/N/0/7", and an empty dlvNo gives "".
  const std::string_view parts[] = {ordNo, ordPrdSeq, addPrdYn.empty() ? "N" : addPrdYn,
                                    addPrdNo.empty() ? "0" : addPrdNo, dlvNo};
  std::string key;
  for (const auto part : parts) {
    // One bad part voids the whole key rather than yielding a shorter path.
    if (!pathWord(part)) return "";
    if (!key.empty()) key += '/';
    key += part;
  }
  return key;
}

std::string elevenStreetPathTime(TimePoint t) {
  const KstFields f = toKst(t);
  // Seconds are dropped, which is why the fetch floors its bounds to whole minutes.
  return util::format("%04d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute);
}

std::optional<std::vector<OrderItem>> readElevenStreetOrders(std::string_view body, const Mall& account,
                                                             MarketFault& fault) {
  // The fault stays Unreadable on every early return except a negative result_code.
  fault = MarketFault::Unreadable;
  const std::string encoding = declaredXmlEncoding(body);
  // Any declared encoding other than exactly "utf-8" is decoded from EUC-KR.
  const auto text = encoding == "utf-8" ? std::optional<std::string>(std::string(body)) : eucKrToUtf8(body);
  if (!text) return std::nullopt;
  const auto root = parseLocalNameXml(*text);
  if (!root) return std::nullopt;
  // result_code is optional here. A code of zero or above falls through to reading rows, and text
  // that is not an integer makes the answer unreadable.
  if (const XmlElement* code = root->child("result_code")) {
    const auto value = integerText(code->text);
    if (!value) return std::nullopt;
    if (*value < 0) {
      fault = resultFault(*value);
      return std::nullopt;
    }
  }
  if (root->name != "orders") return std::nullopt;
  std::vector<OrderItem> out;
  for (const XmlElement* row : root->childrenNamed("order")) {
    // One bad row discards the whole answer, so a window is never half-read.
    if (!readRow(*row, account, out)) return std::nullopt;
  }
  return out;
}

ElevenStreetLiveAdapter::ElevenStreetLiveAdapter(LiveSettings settings)
    : settings_(std::move(settings)), caller_(settings_, settings_.elevenStreetCallsPerSecond) {}

Outcome<std::vector<OrderItem>> ElevenStreetLiveAdapter::fetchOrders(const util::Context& ctx, const Mall& account,
                                                                     TimePoint since) {
  // fetchKeepingPlace runs fetchOrdersFrom with whatever resume_ holds for this account key.
  return fetchKeepingPlace(resume_, accountKey(account), [&](const std::optional<ResumePoint>& resumed) {
    return fetchOrdersFrom(ctx, account, since, resumed);
  });
}

Outcome<WindowedOrders> ElevenStreetLiveAdapter::fetchOrdersFrom(const util::Context& ctx, const Mall& account,
                                                                 TimePoint since,
                                                                 const std::optional<ResumePoint>& resumed) {
  using Result = Outcome<WindowedOrders>;
  const auto fail = [](MarketFault f) { return Result::failure(marketErrorText(kElevenStreetName, f)); };
  // A missing key fails before any call is made.
  if (account.mapiKey.empty()) return fail(MarketFault::MissingKeys);
  const std::string key = accountKey(account);
  // The paths name whole minutes: windows run on minute bounds, so none is shorter than a minute.
  const TimePoint now = floor<minutes>(settings_.now());

  // No paging: a window cut short by the deadline is asked again whole, first, in the next call.
  std::vector<ResumePoint> windows = planWindows(resumed, floor<minutes>(since), now, kElevenStreetMaxWindow);

  WindowedOrders read;
  // This decides whether a stop returns a partial result or a failure.
  bool anyWindow = false;
  for (const auto& window : windows) {
    // Each window becomes two "YYYYMMDDhhmm" KST segments in the path.
    const std::string path = "/rest/ordservices/complete/" + elevenStreetPathTime(window.windowFrom) + "/" +
                             elevenStreetPathTime(window.windowTo);
    const CallOutcome call = caller_.call(ctx, key, CallKind::Read, [&] {
      net::HttpRequest request;
      request.url = settings_.elevenStreetBaseUrl + path;
      request.headers.set("openapikey", account.mapiKey);
      return request;
    });
    // A stop before any window is read is a failure. A later stop returns what was read, sets
    // readTo to the unread window's start and hands back the whole window to be asked first.
    if (call.kind == CallOutcome::Kind::Stopped) {
      if (!anyWindow) return fail(MarketFault::Unavailable);
      read.readTo = window.windowFrom;
      read.unfinished = window;
      return Result{std::move(read), std::nullopt};
    }
    // A Failed call ends the whole fetch and drops windows already read.
    if (call.kind == CallOutcome::Kind::Failed) return fail(call.fault);
    if (call.answer.status != 200) {
      const int s = call.answer.status;
      // Only 401, 403 and 400 get their own faults here. Any other non-200 status is Unreadable.
      return fail(s == 401 ? MarketFault::KeysRefused
                  : s == 403 ? MarketFault::IpNotAllowed
                  : s == 400 ? MarketFault::Refused
                             : MarketFault::Unreadable);
    }
    MarketFault fault = MarketFault::Unreadable;
    auto rows = readElevenStreetOrders(call.answer.body, account, fault);
    if (!rows) return fail(fault);
    anyWindow = true;
    read.orders.insert(read.orders.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  // Every window answered, so readTo reaches the minute-floored now.
  read.readTo = now;
  return Result{std::move(read), std::nullopt};
}

Outcome<std::vector<SyncResult>> ElevenStreetLiveAdapter::syncStock(const util::Context& ctx, const Mall& account,
                                                                    const std::vector<StockItemToSync>& items) {
  using Result = Outcome<std::vector<SyncResult>>;
  if (account.mapiKey.empty()) return Result::failure(marketErrorText(kElevenStreetName, MarketFault::MissingKeys));
  const std::string key = accountKey(account);
  std::vector<SyncResult> results;
  for (const auto& item : items) {
    // A result starts unsuccessful with status 0, which stays the value when no call is made.
    SyncResult r{item.gid, item.mallGID, false, 0, "", settings_.now()};
    // The product number must be an integer. The option number must also be one unless the item is
    // sold out, because stopping the display uses the product alone.
    const bool ids = integerText(item.mallGID) && (item.isSoldOut || integerText(item.mallOptID));
    if (!ids) {
      r.message = itemErrorText(kElevenStreetName, ItemFault::MissingId);
      results.push_back(std::move(r));
      continue;
    }
    // Sold out stops the display; a figure sets the option's stock (per prdStckNo, never the
    // whole option list, which would drop the options left out) and shows the product again.
    struct Put {
      std::string path, body;
    };
    std::vector<Put> puts;
    if (item.isSoldOut) {
      // A sold-out item takes a single PUT with no body.
      puts.push_back({"/rest/prodstatservice/stat/stopdisplay/" + item.mallGID, ""});
    } else {
      // A negative stock figure is sent as 0, so -3 becomes <stckQty>0</stckQty>.
      const auto body = utf8ToEucKr("<?xml version=\"1.0\" encoding=\"euc-kr\"?><ProductStock><prdNo>" + item.mallGID +
                                    "</prdNo><prdStckNo>" + item.mallOptID + "</prdStckNo><stckQty>" +
                                    std::to_string(std::max<std::int64_t>(0, item.stockAmount)) +
                                    "</stckQty></ProductStock>");
      // The stock is set first and display restarts only after that PUT is accepted, because the
      // loop below breaks on the first failure.
      puts.push_back({"/rest/prodservices/stockqty/" + item.mallOptID, body.value_or("")});
      puts.push_back({"/rest/prodstatservice/stat/restartdisplay/" + item.mallGID, ""});
    }
    // The result counts as a success until a PUT fails.
    r.success = true;
    for (const auto& put : puts) {
      const CallOutcome c = caller_.call(ctx, key, CallKind::Write, [&] {
        net::HttpRequest request;
        request.method = "PUT";
        request.url = settings_.elevenStreetBaseUrl + put.path;
        request.headers.set("openapikey", account.mapiKey);
        if (!put.body.empty()) request.headers.set("Content-Type", "text/xml;charset=euc-kr");
        request.body = put.body;
        return request;
      });
      // This holds the status of the last PUT attempted.
      r.statusCode = c.answer.status;
      // An unanswered PUT stops the remaining PUTs for this item, and its result carries the
      // caller's reason.
      if (c.kind != CallOutcome::Kind::Answered) {
        markUnanswered(r, kElevenStreetName, c);
        break;
      }
      MarketFault fault = MarketFault::Unreadable;
      if (!writeAccepted(c.answer, fault)) {
        // An account refusal fails the whole sync, and the results of items already sent are not
        // returned.
        if (fault == MarketFault::KeysRefused || fault == MarketFault::KeyExpired || fault == MarketFault::IpNotAllowed) {
          return Result::failure(marketErrorText(kElevenStreetName, fault));
        }
        r.success = false;
        r.message = refusedWriteText(c.answer);
        break;
      }
    }
    results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

Outcome<std::vector<InvoiceResult>> ElevenStreetLiveAdapter::uploadInvoices(const util::Context& ctx,
                                                                            const Mall& account,
                                                                            const std::vector<InvoiceItem>& items) {
  using Result = Outcome<std::vector<InvoiceResult>>;
  if (account.mapiKey.empty()) return Result::failure(marketErrorText(kElevenStreetName, MarketFault::MissingKeys));
  const std::string key = accountKey(account);
  // One send time serves every invoice in this upload.
  const std::string sendDt = elevenStreetPathTime(settings_.now());
  // Dispatch is per delivery number: lines bundled in one delivery share one call and its result.
  std::map<std::string, InvoiceResult> byDelivery;
  std::vector<InvoiceResult> results;
  for (const auto& item : items) {
    InvoiceResult r{item.mallOrderID, false, ""};
    const std::string& delivery = item.dispatchKey;
    // The dispatch key must be an integer delivery number, kept from collection.
    const bool known = integerText(delivery).has_value();
    // The courier code must be an integer, and the tracking number must be unchanged by
    // percent-encoding so it can go into the path as it is.
    const bool pathSafe = integerText(item.courierCode) && !item.trackingNumber.empty() &&
                          percentEncode(item.trackingNumber) == item.trackingNumber;
    if (!known || !pathSafe) {
      // A delivery number that is not an integer is reported as an unknown order. A bad courier
      // code or tracking number is reported as a missing ID.
      r.message = itemErrorText(kElevenStreetName, known ? ItemFault::MissingId : ItemFault::UnknownOrder);
      results.push_back(std::move(r));
      continue;
    }
    // A later line of the same delivery copies the first line's outcome, even an unanswered one,
    // so the delivery is never dispatched twice.
    if (const auto done = byDelivery.find(delivery); done != byDelivery.end()) {
      results.push_back(InvoiceResult{item.mallOrderID, done->second.success, done->second.message});
      continue;
    }
    // The path runs sendDt, "01", courier, tracking number, then delivery number.
    const std::string path = "/rest/ordservices/reqdelivery/" + sendDt + "/" + std::string(kElevenStreetParcelMethod) +
                             "/" + item.courierCode + "/" + item.trackingNumber + "/" + delivery;
    // A GET, but it dispatches: never sent again once it may have landed.
    const CallOutcome c = caller_.call(ctx, key, CallKind::Write, [&] {
      net::HttpRequest request;
      request.url = settings_.elevenStreetBaseUrl + path;
      request.headers.set("openapikey", account.mapiKey);
      return request;
    });
    if (c.kind != CallOutcome::Kind::Answered) {
      markUnanswered(r, kElevenStreetName, c);
    } else {
      MarketFault fault = MarketFault::Unreadable;
      r.success = writeAccepted(c.answer, fault);
      // An account refusal fails the whole upload, like in syncStock.
      if (!r.success && (fault == MarketFault::KeysRefused || fault == MarketFault::KeyExpired ||
                         fault == MarketFault::IpNotAllowed)) {
        return Result::failure(marketErrorText(kElevenStreetName, fault));
      }
      if (!r.success) r.message = refusedWriteText(c.answer);
    }
    // The outcome is stored whether it succeeded, failed or went unanswered.
    byDelivery[delivery] = r;
    results.push_back(std::move(r));
  }
  return Result{std::move(results), std::nullopt};
}

Outcome<std::vector<ConfirmResult>> ElevenStreetLiveAdapter::confirmOrders(const util::Context& ctx,
                                                                        const Mall& account,
                                                                        const std::vector<std::string>& confirmKeys) {
  using Result = Outcome<std::vector<ConfirmResult>>;
  if (account.mapiKey.empty()) return Result::failure(marketErrorText(kElevenStreetName, MarketFault::MissingKeys));
  const std::string key = accountKey(account);
  std::vector<ConfirmResult> results;
  // Once this is set, later valid lines are marked Retry with the same text and no call is made.
  std::optional<std::string> accountRefused;  // once set, the rest is not sent
  // Batching only groups the keys. Each line is still its own call.
  for (const auto& batch : confirmBatches(confirmKeys, kElevenStreetConfirmBatch)) {
    for (const auto& line : batch) {
      // Five path words, nothing else: the key goes into the path as it is.
      std::vector<std::string> words;
      // The split keeps empty words, so "201/1//0/7" yields five words, the third of them empty.
      for (std::size_t from = 0;;) {
        const auto slash = line.find('/', from);
        words.push_back(line.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
      }
      // Rebuilding the key and comparing rejects anything but five alphanumeric words.
      // "201/1//0/7" rebuilds as "201/1/N/0/7", which differs, so the line fails.
      if (words.size() != 5 || elevenStreetConfirmKey(words[0], words[1], words[2], words[3], words[4]) != line) {
        results.push_back({line, ConfirmState::Failed, itemErrorText(kElevenStreetName, ItemFault::MissingId)});
        continue;
      }
      if (accountRefused) {
        results.push_back({line, ConfirmState::Retry, *accountRefused});
        continue;
      }
      const CallOutcome c = caller_.call(ctx, key, CallKind::Write, [&] {
        net::HttpRequest request;
        request.url = settings_.elevenStreetBaseUrl + "/rest/ordservices/reqpackaging/" + line;
        request.headers.set("openapikey", account.mapiKey);
        return request;
      });
      if (c.kind != CallOutcome::Kind::Answered) {
        // An unanswered call affects only this line, and the loop goes on to the next.
        results.push_back(unansweredConfirm({line}, kElevenStreetName, c).front());
        continue;
      }
      const int status = c.answer.status;
      // A code is read only from a 200 answer.
      const auto code = status == 200 ? resultCodeOf(c.answer.body) : std::nullopt;
      // 401 and 403 take precedence, then negative codes go through resultFault. Everything else
      // is a line refusal.
      const MarketFault fault = status == 401 ? MarketFault::KeysRefused
                                : status == 403 ? MarketFault::IpNotAllowed
                                : code && *code < 0 ? resultFault(*code)
                                                    : MarketFault::Refused;
      if (accountRefusal(fault)) {
        accountRefused = marketErrorText(kElevenStreetName, fault);
        results.push_back({line, ConfirmState::Retry, *accountRefused});
      } else if (status == 200 && !code) {
        // An answer that cannot be read may still have been applied; confirming again is harmless.
        results.push_back({line, ConfirmState::Retry, itemErrorText(kElevenStreetName, ItemFault::TryAgainLater)});
      } else {
        // For a 200 answer, elevenStreetConfirmState decides the state from the code. Any other
        // status that is not 401 or 403 fails the line.
        const ConfirmState state = status == 200 ? elevenStreetConfirmState(*code) : ConfirmState::Failed;
        const ItemFault why = state == ConfirmState::Retry ? ItemFault::TryAgainLater : ItemFault::Refused;
        // Only a confirmed line carries an empty message.
        results.push_back({line, state, state == ConfirmState::Confirmed ? "" : itemErrorText(kElevenStreetName, why)});
      }
    }
  }
  return Result{std::move(results), std::nullopt};
}

}  // namespace mall::live
