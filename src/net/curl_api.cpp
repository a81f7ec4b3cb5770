/*
 * Loads libcurl at run time by trying several library names and binds each needed function into a
 * CurlApi table, ending the process if the library or any symbol is missing. The table is built
 * once, on the first curlApi call, which also runs curl_global_init. preloadCurl can do that first
 * call early on a detached thread after a delay, so later callers find the table ready or wait for
 * it to finish.
 */
#include "net/curl_api.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "util/logger.h"

namespace net {

namespace {

template <class Fn>
void bind(void* lib, const char* name, Fn& into) {
  // Fn is deduced from the table member, so the cast yields exactly that member's function-pointer
  // type.
  void* sym = ::dlsym(lib, name);
  if (!sym) {
    util::logLine(std::string("Fatal: libcurl lacks ") + name);
    std::_Exit(1);
  }
  into = reinterpret_cast<Fn>(sym);
}

CurlApi load() {
  void* lib = nullptr;
  for (const char* name : {"libcurl.so.4", "libcurl.so", "libcurl-gnutls.so.4"}) {
    // RTLD_NOW resolves the library's symbols at load time, and RTLD_LOCAL keeps them out of the
    // global symbol namespace.
    if ((lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  }
  if (!lib) {
    util::logLine(std::string("Fatal: cannot load libcurl: ") + ::dlerror());
    std::_Exit(1);
  }
  CurlApi api{};
  bind(lib, "curl_global_init", api.global_init);
  bind(lib, "curl_easy_init", api.easy_init);
  bind(lib, "curl_easy_cleanup", api.easy_cleanup);
  bind(lib, "curl_easy_reset", api.easy_reset);
  bind(lib, "curl_easy_setopt", api.easy_setopt);
  bind(lib, "curl_easy_perform", api.easy_perform);
  bind(lib, "curl_easy_getinfo", api.easy_getinfo);
  bind(lib, "curl_easy_strerror", api.easy_strerror);
  bind(lib, "curl_easy_send", api.easy_send);
  bind(lib, "curl_easy_recv", api.easy_recv);
  bind(lib, "curl_slist_append", api.slist_append);
  bind(lib, "curl_slist_free_all", api.slist_free_all);
  // This runs only as part of the one-time load, so global initialisation happens once per
  // process.
  api.global_init(CURL_GLOBAL_DEFAULT);
  return api;
}

}  // namespace

const CurlApi& curlApi() {
  static const CurlApi api = load();  // thread-safe one-time load
  return api;
}

void preloadCurl(std::chrono::milliseconds delay) {
  // The thread is detached and only triggers the first load. A caller arriving during that load
  // blocks on the static initialisation until it completes.
  std::thread([delay] {
    std::this_thread::sleep_for(delay);
    (void)curlApi();
  }).detach();
}

}  // namespace net
