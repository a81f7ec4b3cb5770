// The libcurl side of net/http_client.h.
#include "net/client/http_client.h"

#include "net/client/curl_api.h"

#include <cstring>
#include <mutex>

#include "app/build_config.h"
#include "util/strings.h"

namespace net {

namespace {

// State of one request, reached by all three callbacks through their userdata pointer. headDone
// records that onHead has had its turn, and aborted records that a receiver callback stopped the
// transfer.
struct Call {
  const HttpRequest& req;
  const util::Context& ctx;
  HttpResult result;
  bool headDone = false;
  bool aborted = false;
  long long expected = -1;
  long long received = 0;
};

size_t onHeader(char* data, size_t size, size_t n, void* userdata) {
  auto* c = static_cast<Call*>(userdata);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line starts a new head, because libcurl reports the head of every response it reads,
  // redirects included. Earlier headers are therefore dropped, so only the final answer's remain.
  // "HTTP/1.1 404 Not Found" yields 404 from the three characters after the first space.
  if (util::startsWith(line, "HTTP/")) {
    c->result.headers = Headers{};
    auto sp = line.find(' ');
    c->result.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    c->result.headers.add(canonicalHeaderName(util::trim(line.substr(0, colon))),
                          std::string(util::trim(line.substr(colon + 1))));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* userdata) {
  auto* c = static_cast<Call*>(userdata);
  std::string_view piece(data, size * n);
  // onHead runs once, at the first body piece, when the final head is complete. Returning 0 makes
  // libcurl end the transfer with a write error.
  if (!c->headDone) {
    c->headDone = true;
    if (c->req.onHead && !c->req.onHead(c->result.status, c->result.headers)) {
      c->aborted = true;
      return 0;
    }
  }
  // Content-Length is read once, before any byte is counted. Without it, expected stays -1.
  if (c->expected < 0 && c->received == 0) {
    if (auto cl = c->result.headers.find("Content-Length")) c->expected = std::atoll(cl->c_str());
  }
  c->received += static_cast<long long>(piece.size());
  if (c->req.onData) {
    if (!c->req.onData(piece)) {
      c->aborted = true;
      return 0;
    }
  } else {
    c->result.body.append(piece);
  }
  if (c->req.onProgress) c->req.onProgress(c->received, c->expected);
  return size * n;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, so an ended context stops a
// transfer already under way.
int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<Call*>(userdata);
  return c->ctx.done() ? 1 : 0;
}

class CurlHttpClient final : public HttpClient {
 public:
  HttpResult send(const HttpRequest& req, const util::Context& ctx) override {
    Call call{req, ctx, {}};
    const std::string prefix = callErrorPrefix(req.method, req.url);
    if (ctx.done()) {
      call.result.error = prefix + ctx.err();
      return call.result;
    }
    // The hold keeps libcurl loaded for the rest of send. The handle and header list are freed
    // before it ends.
    const CurlHold hold;
    CURL* h = curlApi().easy_init();
    if (!h) {
      call.result.error = prefix + "out of memory";
      return call.result;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* list = nullptr;
    for (const auto& f : req.headers) {
      // A header with an empty value goes to libcurl as "Name;", which libcurl sends as an empty
      // header, where "Name: " would drop it.
      list = curlApi().slist_append(list, (f.value.empty() ? f.name + ";" : f.name + ": " + f.value).c_str());
    }
    // A bare "Name:" removes a header libcurl would add by itself. Accept and Expect are
    // suppressed unless the caller set them, and so is Content-Type, so a POST body carries no
    // form type of libcurl's own.
    for (const char* name : {"Accept:", "Expect:"}) {
      std::string bare(name, std::strlen(name) - 1);
      if (!req.headers.has(bare)) list = curlApi().slist_append(list, name);
    }
    if (!req.headers.has("Content-Type")) list = curlApi().slist_append(list, "Content-Type:");
    curlApi().easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curlApi().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curlApi().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curlApi().easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curlApi().easy_setopt(h, CURLOPT_USERAGENT, app::kUserAgent.data());
    curlApi().easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curlApi().easy_setopt(h, CURLOPT_HEADERDATA, &call);
    curlApi().easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curlApi().easy_setopt(h, CURLOPT_WRITEDATA, &call);
    curlApi().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curlApi().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curlApi().easy_setopt(h, CURLOPT_XFERINFODATA, &call);
    // Up to 10 redirects are followed: the cloud may move a download, but a loop must end.
    curlApi().easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    curlApi().easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    if (req.timeout.count() > 0) curlApi().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    if (req.method == "HEAD") {
      curlApi().easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curlApi().easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      // POST, PUT and PATCH always get a body size, even 0, so an empty body goes out with a
      // length of zero.
      if (!req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
        curlApi().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curlApi().easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
      }
    }
    CURLcode rc = curlApi().easy_perform(h);
    curlApi().easy_cleanup(h);
    curlApi().slist_free_all(list);
    // An answer with no body never reached onBody, so onHead is called here. A refusal is turned
    // into a write error.
    if (rc == CURLE_OK && !call.headDone && req.onHead && !req.onHead(call.result.status, call.result.headers)) {
      call.aborted = true;
      rc = CURLE_WRITE_ERROR;
    }
    if (rc == CURLE_OK) {
      call.result.ok = true;
      return call.result;
    }
    // A failed call never carries a partial status.
    call.result.status = 0;
    // The checks run in order: the context's end is named first, then the time limit, then a stop
    // by the receiver, then libcurl's own text.
    if (rc == CURLE_ABORTED_BY_CALLBACK && ctx.done()) {
      call.result.error = prefix + ctx.err();
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
      call.result.error = prefix + std::string(kCallTimedOut);
    } else if (call.aborted) {
      call.result.error = prefix + "transfer stopped by the receiver";
    } else {
      call.result.error = prefix + (errbuf[0] ? std::string(errbuf) : std::string(curlApi().easy_strerror(rc)));
    }
    return call.result;
  }
};

}  // namespace

std::shared_ptr<HttpClient> makeCurlHttpClient() { return std::make_shared<CurlHttpClient>(); }

std::shared_ptr<HttpClient> makeSystemHttpClient() { return makeCurlHttpClient(); }

// Unloads only after 100 ms in which no hold began and none remains.
void releaseIdleHttpClient() { (void)releaseCurlWhenQuiet(std::chrono::milliseconds(100)); }

}  // namespace net
