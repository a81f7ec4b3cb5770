#include "net/client/curl_api.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "log/logger.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// The holds are counted in `users`: a hold taken while others exist only increments it (the proxy
// under load never touches the lock); the first hold after none takes the lock and loads the library
// when needed. Unloading swaps 0 for -1 under the lock, so no hold can start while it runs.
struct Library {
  std::mutex mu;
  std::atomic<int> users{0};
  std::atomic<std::uint64_t> holdsBegun{0};
  std::atomic<Clock::rep> idleSince{0};  // when the last hold ended
  std::atomic<Clock::rep> idleRelease{std::chrono::duration_cast<Clock::duration>(kCurlIdleRelease).count()};
  void* handle = nullptr;        // under mu
  CurlApi api{};                 // written under mu while nothing holds the library
  std::condition_variable wake;  // a watcher's wait ends early: unloaded, or a new release delay
  int loads = 0;                 // under mu; also tells a watcher which load it watches
  std::uint64_t nextHookId = 1;
  std::map<std::uint64_t, std::function<void()>> hooks;  // under mu
};

// Never destroyed: holds may end on detached threads while the process exits.
Library& lib() {
  static Library* l = new Library;
  return *l;
}

template <class Fn>
void bind(void* handle, const char* name, Fn& into) {
  void* sym = ::dlsym(handle, name);
  if (!sym) {
    logging::logLine(std::string("Fatal: libcurl lacks ") + name);
    std::_Exit(1);
  }
  into = reinterpret_cast<Fn>(sym);
}

void loadLocked(Library& l) {
  void* handle = nullptr;
  for (const char* name : {"libcurl.so.4", "libcurl.so", "libcurl-gnutls.so.4"}) {
    if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  }
  if (!handle) {
    logging::logLine(std::string("Fatal: cannot load libcurl: ") + ::dlerror());
    std::_Exit(1);
  }
  CurlApi api{};
  bind(handle, "curl_global_init", api.global_init);
  bind(handle, "curl_global_cleanup", api.global_cleanup);
  bind(handle, "curl_easy_init", api.easy_init);
  bind(handle, "curl_easy_cleanup", api.easy_cleanup);
  bind(handle, "curl_easy_reset", api.easy_reset);
  bind(handle, "curl_easy_setopt", api.easy_setopt);
  bind(handle, "curl_easy_perform", api.easy_perform);
  bind(handle, "curl_easy_getinfo", api.easy_getinfo);
  bind(handle, "curl_easy_strerror", api.easy_strerror);
  bind(handle, "curl_easy_send", api.easy_send);
  bind(handle, "curl_easy_recv", api.easy_recv);
  bind(handle, "curl_slist_append", api.slist_append);
  bind(handle, "curl_slist_free_all", api.slist_free_all);
  bind(handle, "curl_multi_init", api.multi_init);
  bind(handle, "curl_multi_cleanup", api.multi_cleanup);
  bind(handle, "curl_multi_add_handle", api.multi_add_handle);
  bind(handle, "curl_multi_remove_handle", api.multi_remove_handle);
  bind(handle, "curl_multi_perform", api.multi_perform);
  bind(handle, "curl_multi_wait", api.multi_wait);
  bind(handle, "curl_multi_info_read", api.multi_info_read);
  bind(handle, "curl_multi_setopt", api.multi_setopt);
  bind(handle, "curl_multi_socket_action", api.multi_socket_action);
  // curl_global_init is not thread-safe: it runs here under the lock, before any hold exists.
  api.global_init(CURL_GLOBAL_DEFAULT);
  l.api = api;
  l.handle = handle;
  ++l.loads;
}

// Unloads when nothing holds the library. OpenSSL and p11-kit are marked to stay loaded, so they
// (about 4 MB) stay; libcurl and the rest of its libraries go.
bool unloadIfIdleLocked(Library& l) {
  if (!l.handle) return true;
  int idle = 0;
  if (!l.users.compare_exchange_strong(idle, -1)) return false;
  for (auto& [id, hook] : l.hooks) hook();
  l.api.global_cleanup();
  ::dlclose(l.handle);
  l.handle = nullptr;
  l.api = CurlApi{};
  l.users.store(0);
  l.wake.notify_all();
  return true;
}

// Watches one load of the library and unloads it once no hold has existed for the release delay.
void watch(int load) {
  Library& l = lib();
  std::unique_lock lock(l.mu);
  for (;;) {
    if (!l.handle || l.loads != load) return;  // unloaded already
    const Clock::duration after{l.idleRelease.load()};
    const Clock::duration idleFor = Clock::now() - Clock::time_point(Clock::duration(l.idleSince.load()));
    const bool idle = l.users.load() == 0;
    if (idle && idleFor >= after && unloadIfIdleLocked(l)) return;
    l.wake.wait_for(lock, idle && idleFor < after ? after - idleFor : after);
  }
}

}  // namespace

CurlHold::CurlHold() {
  Library& l = lib();
  l.holdsBegun.fetch_add(1, std::memory_order_relaxed);
  int users = l.users.load();
  while (users > 0) {
    if (l.users.compare_exchange_weak(users, users + 1)) return;
  }
  std::lock_guard lock(l.mu);
  if (!l.handle) {
    loadLocked(l);
    try {
      std::thread(watch, l.loads).detach();  // waits for the lock, so it sees this hold
    } catch (const std::system_error&) {
      // No thread to be had: the library stays until releaseCurlIfIdle.
    }
  }
  l.users.fetch_add(1);  // only now may holds start without the lock
}

CurlHold::~CurlHold() {
  Library& l = lib();
  // Stamped before the count drops, so a watcher that sees no hold also sees this one's end.
  l.idleSince.store(Clock::now().time_since_epoch().count());
  l.users.fetch_sub(1);
}

const CurlApi& curlApi() { return lib().api; }

CurlUnloadHook::CurlUnloadHook(std::function<void()> beforeUnload) {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  id_ = l.nextHookId++;
  l.hooks.emplace(id_, std::move(beforeUnload));
}

CurlUnloadHook::~CurlUnloadHook() {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  l.hooks.erase(id_);
}

void setCurlIdleRelease(std::chrono::milliseconds after) {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  l.idleRelease.store(std::chrono::duration_cast<Clock::duration>(after).count());
  l.wake.notify_all();
}

bool releaseCurlIfIdle() {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  return unloadIfIdleLocked(l);
}

bool releaseCurlWhenQuiet(std::chrono::milliseconds quiet) {
  Library& l = lib();
  const std::uint64_t begun = l.holdsBegun.load();
  std::this_thread::sleep_for(quiet);
  std::lock_guard lock(l.mu);
  if (l.holdsBegun.load() != begun) return l.handle == nullptr;  // in use: the watcher decides later
  return unloadIfIdleLocked(l);
}

bool curlLoaded() {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  return l.handle != nullptr;
}

int curlLoadCount() {
  Library& l = lib();
  std::lock_guard lock(l.mu);
  return l.loads;
}

}  // namespace net
