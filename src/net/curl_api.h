// libcurl, loaded at run time rather than at exec: its thirty-odd dependent libraries would
// otherwise delay the local server's first answer and stay resident in an instance that never
// calls out. The first caller that needs it loads it (40-70 ms on a busy small machine).
#pragma once

#include <curl/curl.h>

#include <chrono>

namespace net {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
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
};

// The loaded and initialised library. Ends the process with a log line if it cannot be loaded:
// every cloud call depends on it.
const CurlApi& curlApi();

// Loads it on a background thread after `delay`; returns at once. Loading takes the dynamic
// loader's lock, which new threads need too, so it waits until the server's first answers are out.
void preloadCurl(std::chrono::milliseconds delay);

}  // namespace net
