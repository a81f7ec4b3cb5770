// The WinHTTP side of net/http_client.h (Windows build): the system's TLS and certificate store, the
// user's proxy settings (manual, automatic detection or a configuration script, followed as they
// change), per-call time-outs, an idle limit on every read and cancellation through util::Context.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/build_config.h"
#include "net/client/http_client.h"
#include "platform/win32_text.h"
#include "util/strings.h"

namespace net {

namespace {

using platform::win32::narrow;
using platform::win32::widen;

struct InternetHandle {
  HINTERNET h = nullptr;
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET v) : h(v) {}
  ~InternetHandle() {
    if (h) ::WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

std::string winhttpErrorText(DWORD code) {
  if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return platform::win32::errorText(code);
  std::string text = platform::win32::errorText(code, ::GetModuleHandleW(L"winhttp.dll"));
  if (!util::startsWith(text, "error ")) return text;
  // Where the module carries no message table, the failures that matter get a text of their own.
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name or address could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "a connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection with the server was reset or terminated";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "the operation was canceled";
    case ERROR_WINHTTP_SECURE_FAILURE: return "a security error occurred (certificate)";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server response could not be parsed";
    default: return text;
  }
}

bool isLoopbackHost(const std::wstring& host) {
  const std::string h = util::toLower(narrow(host));
  return h == "localhost" || util::startsWith(h, "127.") || h == "::1" || h == "[::1]";
}

// The longest a read may wait for the next byte when the call has no limit of its own (the update
// download): a connection that dies without a word must not keep an update "in progress" for ever.
constexpr int kIdleReadLimitMs = 60000;
// Where proxy discovery has to be run by hand, it may take at most this long of a call without a
// limit (an unreachable configuration-script address would otherwise hold the call for a minute).
constexpr int kManualDiscoveryLimitMs = 10000;

// The user's proxy settings (Internet Options), read anew for every call so that a change made while
// the program runs is followed. Only used where WinHTTP's automatic proxy type is missing.
struct SystemProxy {
  bool autoDetect = false;
  std::wstring autoConfigUrl;
  std::wstring proxy;
  std::wstring bypass;
};

SystemProxy currentSystemProxy() {
  SystemProxy s;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (::WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
    s.autoDetect = ie.fAutoDetect != FALSE;
    if (ie.lpszAutoConfigUrl) s.autoConfigUrl = ie.lpszAutoConfigUrl;
    if (ie.lpszProxy) s.proxy = ie.lpszProxy;
    if (ie.lpszProxyBypass) s.bypass = ie.lpszProxyBypass;
    for (auto* p : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass}) {
      if (p) ::GlobalFree(p);
    }
  }
  return s;
}

void setNoProxy(HINTERNET request) {
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

// Puts the request behind the proxy that the user's settings choose for `url`, for a session that
// does not do so itself. Discovery runs in a session of its own whose time-outs are the call's
// limit, so it cannot outlast the call. Automatic detection and scripts fall back to the manual
// proxy, if any.
void applySystemProxy(HINTERNET request, const std::wstring& url, int limitMs) {
  const SystemProxy sys = currentSystemProxy();
  if (sys.autoDetect || !sys.autoConfigUrl.empty()) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!sys.autoConfigUrl.empty()) {
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = sys.autoConfigUrl.c_str();
    } else {
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    InternetHandle discovery(
        ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    WINHTTP_PROXY_INFO info{};
    if (discovery.h && ::WinHttpSetTimeouts(discovery.h, limitMs, limitMs, limitMs, limitMs) &&
        ::WinHttpGetProxyForUrl(discovery.h, url.c_str(), &options, &info)) {
      ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
      if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
      if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
      return;
    }
  }
  if (!sys.proxy.empty()) {
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = const_cast<LPWSTR>(sys.proxy.c_str());
    info.lpszProxyBypass = sys.bypass.empty() ? nullptr : const_cast<LPWSTR>(sys.bypass.c_str());
    ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  }
}

// A session that follows the system's proxy settings by itself (discovery, scripts, changes while
// the program runs, failover) where Windows offers it (8.1 and later); otherwise a plain session,
// and each call then applies the user's settings itself.
struct Session {
  InternetHandle handle;
  bool automaticProxy = false;
};

void openSession(Session& s, const std::wstring& userAgent) {
  const wchar_t* agent = userAgent.empty() ? nullptr : userAgent.c_str();
  s.handle.h =
      ::WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  s.automaticProxy = s.handle.h != nullptr;
  if (!s.handle.h) {
    s.handle.h = ::WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!s.handle.h) return;
  // TLS 1.2 (and 1.3 where the system has it) asked for by name: WinHTTP of Windows 7 and 8 offers
  // only TLS 1.0 by default, which the cloud server refuses; with this option those systems (given
  // their TLS 1.2 update for WinHTTP) reach it too. A system that does not know TLS 1.3 refuses the
  // whole option, so TLS 1.2 alone is asked for next; where that fails as well the defaults stay.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!::WinHttpSetOption(s.handle.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    ::WinHttpSetOption(s.handle.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
}

// "Name: value" lines after the status line of WinHTTP's raw head.
Headers parseRawHeaders(const std::wstring& raw) {
  Headers headers;
  const std::string text = narrow(raw);
  std::size_t start = text.find("\r\n");
  while (start != std::string::npos && start < text.size()) {
    start += 2;
    const auto end = text.find("\r\n", start);
    const std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      headers.add(canonicalHeaderName(util::trim(line.substr(0, colon))),
                  std::string(util::trim(line.substr(colon + 1))));
    }
    start = end;
  }
  return headers;
}

// Closes the request handle when the context ends first: a blocked WinHTTP call then returns at
// once with ERROR_WINHTTP_OPERATION_CANCELLED.
class Canceller {
 public:
  // Throws std::system_error when no thread can be started (see WinHttpClient::send).
  Canceller(const util::Context& ctx, HINTERNET request) : local_(ctx.withCancel()), request_(request) {
    thread_ = std::thread([this] {
      while (local_.sleepFor(std::chrono::hours(24))) {}
      std::lock_guard lock(mu_);
      if (!finished_) {
        fired_ = true;
        ::WinHttpCloseHandle(request_);
      }
    });
  }
  ~Canceller() { finish(); }
  // True when the handle was closed because the context ended (the caller must not close it again).
  bool finish() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    local_.cancel();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }
  [[nodiscard]] bool fired() {
    std::lock_guard lock(mu_);
    return fired_;
  }

 private:
  util::Context local_;
  HINTERNET request_;
  std::mutex mu_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// Sends the head, then the body piece by piece as `bodySource` gives it: with its total length when
// known, else in chunks framed here (WinHTTP does not frame a request body itself).
bool sendStreamedBody(HINTERNET request, const HttpRequest& req) {
  const bool chunked = req.bodyLength < 0 || req.bodyLength > static_cast<long long>(MAXDWORD - 1);
  if (chunked) {
    static const wchar_t kChunked[] = L"Transfer-Encoding: chunked";
    ::WinHttpAddRequestHeaders(request, kChunked, DWORD(-1), WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  }
  const DWORD total = chunked ? WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH : static_cast<DWORD>(req.bodyLength);
  if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, total, 0)) {
    return false;
  }
  auto write = [&](const char* data, std::size_t size) {
    while (size > 0) {
      DWORD written = 0;
      if (!::WinHttpWriteData(request, data, static_cast<DWORD>(size), &written)) return false;
      data += written;
      size -= written;
    }
    return true;
  };
  // Room for a chunk's size line in front of the piece and its line end behind it.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string buf(kPiece + 16, '\0');
  for (;;) {
    const std::ptrdiff_t n = req.bodySource(buf.data() + 10, kPiece);
    if (n < 0) {
      ::SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
      return false;
    }
    if (!chunked) {
      if (n == 0) return true;
      if (!write(buf.data() + 10, static_cast<std::size_t>(n))) return false;
      continue;
    }
    if (n == 0) return write("0\r\n\r\n", 5);
    char head[12];
    const int headLen = std::snprintf(head, sizeof head, "%llx\r\n", static_cast<unsigned long long>(n));
    char* start = buf.data() + 10 - headLen;
    std::memcpy(start, head, static_cast<std::size_t>(headLen));
    std::memcpy(buf.data() + 10 + n, "\r\n", 2);
    if (!write(start, static_cast<std::size_t>(headLen + n + 2))) return false;
  }
}

// Answers a proxy's 407 with the Windows logon of the user running the program, as the browsers of
// an office network do: Negotiate (Kerberos) or NTLM with the default credentials, allowed for this
// one request only (the autologon policy), never for the cloud server, which gets no challenge
// answered. A proxy that asks only for Basic or Digest wants a password this program does not have:
// false, and the 407 is reported.
bool logonToProxy(HINTERNET request) {
  DWORD supported = 0;
  DWORD first = 0;
  DWORD target = 0;
  if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY) {
    return false;
  }
  DWORD scheme = 0;
  if (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) {
    scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
  } else if (supported & WINHTTP_AUTH_SCHEME_NTLM) {
    scheme = WINHTTP_AUTH_SCHEME_NTLM;
  } else {
    return false;
  }
  DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
  ::WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
  return ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) != FALSE;
}

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(const std::wstring& userAgent) { openSession(session_, userAgent); }

  HttpResult send(const HttpRequest& req, const util::Context& ctx) override {
    HttpResult result;
    const std::string prefix = callErrorPrefix(req.method, req.url);
    auto fail = [&](const std::string& why) {
      result = HttpResult{};
      result.error = prefix + why;
      return result;
    };
    if (ctx.done()) return fail(ctx.err());
    if (!session_.handle.h) return fail(winhttpErrorText(::GetLastError()));

    // The call's own limit and the caller's context end the call alike.
    const util::Context callCtx = req.timeout.count() > 0 ? ctx.withTimeout(req.timeout) : ctx.withCancel();

    const std::wstring wurl = widen(req.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
    if (!::WinHttpCrackUrl(wurl.c_str(), 0, 0, &parts)) return fail("unsupported URL");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    InternetHandle connection(::WinHttpConnect(session_.handle.h, host.c_str(), parts.nPort, 0));
    if (!connection.h) return fail(winhttpErrorText(::GetLastError()));
    // The path and query go out exactly as given: they are already percent-encoded.
    const DWORD flags =
        (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    HINTERNET request = ::WinHttpOpenRequest(connection.h, widen(req.method).c_str(), object.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!request) return fail(winhttpErrorText(::GetLastError()));

    const int limitMs = req.timeout.count() > 0 ? static_cast<int>(std::min<long long>(req.timeout.count(), INT_MAX))
                                                : kManualDiscoveryLimitMs;
    if (isLoopbackHost(host)) {
      setNoProxy(request);  // a loopback target never goes through a proxy
    } else if (!session_.automaticProxy) {
      applySystemProxy(request, wurl, limitMs);
    }
    if (req.timeout.count() > 0) {
      ::WinHttpSetTimeouts(request, limitMs, limitMs, limitMs, limitMs);
    } else {
      // No limit of the call's own (the download, passed-on calls): each wait for the next bytes
      // still ends after a minute of silence.
      ::WinHttpSetTimeouts(request, 0, 60000, kIdleReadLimitMs, kIdleReadLimitMs);
    }
    if (!req.followRedirects) {
      DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
      ::WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    }
    for (const auto& f : req.headers) {
      const std::wstring line = widen(f.name + ": " + f.value);
      const DWORD mode = util::iequals(f.name, "Host") ? WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE
                                                       : WINHTTP_ADDREQ_FLAG_ADD;
      ::WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()), mode);
    }

    std::optional<Canceller> watcher;
    try {
      watcher.emplace(callCtx, request);
    } catch (const std::system_error& e) {
      // Out of threads: a call that could not be cancelled or bounded is not made at all.
      ::WinHttpCloseHandle(request);
      return fail(std::string("no thread for the call's time limit: ") + e.what());
    }
    Canceller& canceller = *watcher;
    auto closeRequest = [&] {
      if (!canceller.finish()) ::WinHttpCloseHandle(request);
    };
    auto failed = [&](DWORD code) {
      const bool cancelled = canceller.fired();
      closeRequest();
      if (cancelled || callCtx.done()) {
        // The call's own limit reads as the client time-out, the caller's context as its own error.
        if (req.timeout.count() > 0 && !ctx.done()) {
          return fail(std::string(kCallTimedOut));
        }
        return fail(ctx.err().empty() ? "cancelled" : ctx.err());
      }
      if (code == ERROR_WINHTTP_TIMEOUT) {
        if (req.timeout.count() == 0) return fail("no data from the server for 60 s (connection given up)");
        return fail(std::string(kCallTimedOut));
      }
      return fail(winhttpErrorText(code));
    };

    auto sendAndReceive = [&] {
      if (req.bodySource) {
        if (!sendStreamedBody(request, req)) return false;
      } else {
        const bool sendsBody =
            !req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        const DWORD bodySize = static_cast<DWORD>(req.body.size());
        if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                  sendsBody && bodySize ? const_cast<char*>(req.body.data()) : WINHTTP_NO_REQUEST_DATA,
                                  sendsBody ? bodySize : 0, sendsBody ? bodySize : 0, 0)) {
          return false;
        }
      }
      return ::WinHttpReceiveResponse(request, nullptr) != FALSE;
    };
    auto statusCode = [&] {
      DWORD status = 0;
      DWORD size = sizeof status;
      ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
      return status;
    };
    if (!sendAndReceive()) return failed(::GetLastError());
    DWORD status = statusCode();
    // A streamed body has gone and cannot be sent a second time; a held one can.
    if (status == 407 && !req.bodySource && logonToProxy(request)) {
      if (!sendAndReceive()) return failed(::GetLastError());
      status = statusCode();
    }

    DWORD size = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (size && ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                                      &size, WINHTTP_NO_HEADER_INDEX)) {
      raw.resize(size / sizeof(wchar_t));
    }
    if (status == 407) {
      // The PC's proxy, not the server, refused the call: said so, instead of passing its page on.
      closeRequest();
      return fail(
          "the proxy server asks for a login (407 Proxy Authentication Required); "
          "check the proxy settings of this PC");
    }
    result.status = static_cast<int>(status);
    result.headers = parseRawHeaders(raw);
    if (req.onHead && !req.onHead(result.status, result.headers)) {
      closeRequest();
      return fail("transfer stopped by the receiver");
    }

    long long expected = -1;
    if (auto cl = result.headers.find("Content-Length")) expected = std::atoll(cl->c_str());
    long long received = 0;
    char buf[16384];
    for (;;) {
      // Waits for the next piece and takes only what has arrived: a read for a full buffer could
      // hold back an event stream's pieces until later ones fill it.
      DWORD avail = 0;
      if (!::WinHttpQueryDataAvailable(request, &avail)) return failed(::GetLastError());
      if (avail == 0) break;
      DWORD n = 0;
      if (!::WinHttpReadData(request, buf, std::min<DWORD>(avail, sizeof buf), &n)) return failed(::GetLastError());
      if (n == 0) break;
      received += n;
      if (req.onData) {
        if (!req.onData(std::string_view(buf, n))) {
          closeRequest();
          return fail("transfer stopped by the receiver");
        }
      } else {
        result.body.append(buf, n);
      }
      if (req.onProgress) req.onProgress(received, expected);
    }
    closeRequest();
    result.ok = true;
    return result;
  }

 private:
  Session session_;
};

}  // namespace

std::shared_ptr<HttpClient> makeSystemHttpClient() {
  // One session for the process: WinHTTP keeps its connections to the cloud server alive in it.
  static const auto client = std::make_shared<WinHttpClient>(widen(app::kUserAgent));
  return client;
}

// Passed-through requests carry the page's own User-Agent, or none.
std::shared_ptr<HttpClient> makeProxyHttpClient() {
  static const auto client = std::make_shared<WinHttpClient>(L"");
  return client;
}

void releaseIdleHttpClient() {
  // WinHTTP is linked and loaded with the program; nothing to let go of.
}

}  // namespace net
