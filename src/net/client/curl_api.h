// libcurl, loaded at run time rather than at exec, and unloaded again once no call has used it for
// a while: its thirty-odd dependent libraries would otherwise delay the local server's first answer
// and stay resident (several MB) in an instance that calls out only now and then. The first call
// that needs it loads it (40-70 ms on a busy small machine).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace net {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_global_cleanup) global_cleanup;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  decltype(&::curl_easy_perform) easy_perform;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_send) easy_send;
  decltype(&::curl_easy_recv) easy_recv;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_wait) multi_wait;
  decltype(&::curl_multi_info_read) multi_info_read;
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  decltype(&::curl_multi_socket_action) multi_socket_action;
};

// Keeps the library loaded (loading it first when needed) for as long as it lives. Every use of
// libcurl, and every libcurl object (handle, header list), must sit inside the life of a hold.
// Ends the process with a log line if the library cannot be loaded: every cloud call depends on it.
class CurlHold {
 public:
  CurlHold();
  ~CurlHold();
  CurlHold(const CurlHold&) = delete;
  CurlHold& operator=(const CurlHold&) = delete;
};

// The loaded library's functions; valid only while the caller keeps a CurlHold.
const CurlApi& curlApi();

// Runs, under the library's lock and with no hold left, right before the library is unloaded: a
// component that keeps libcurl objects between calls (the proxy's pooled handles) lets go of them
// here. Registered for the life of this object.
class CurlUnloadHook {
 public:
  explicit CurlUnloadHook(std::function<void()> beforeUnload);
  ~CurlUnloadHook();
  CurlUnloadHook(const CurlUnloadHook&) = delete;
  CurlUnloadHook& operator=(const CurlUnloadHook&) = delete;

 private:
  std::uint64_t id_;
};

// How long the library stays loaded after the last hold ended (default kCurlIdleRelease).
inline constexpr std::chrono::milliseconds kCurlIdleRelease{5000};
void setCurlIdleRelease(std::chrono::milliseconds after);

// Unloads the library now when nothing holds it; true when it is unloaded afterwards.
bool releaseCurlIfIdle();

// Waits `quiet`, then unloads the library when no hold began in that time and none is left: a burst
// of calls from elsewhere (the page's, through the proxy) keeps it loaded. True when it is unloaded.
bool releaseCurlWhenQuiet(std::chrono::milliseconds quiet);

// Whether the library is loaded, and how often it has been loaded since the start.
[[nodiscard]] bool curlLoaded();
[[nodiscard]] int curlLoadCount();

}  // namespace net
