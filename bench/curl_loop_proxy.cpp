// A reference point for the proxy figures, not part of the product: the least a forwarder built on
// libcurl can do per request. One event loop per CPU, as nginx runs one worker per CPU, each with its
// own listening socket on the port (SO_REUSEPORT), one epoll set holding its clients and libcurl's
// sockets, and one multi handle driving all its transfers (no thread per connection, no task switch
// per request); easy handles reused, answers kept whole in memory. It forwards only what wrk sends: GET without a
// body, answered with the upstream's status, Content-Type and body.
//
//   bench_curl_loop_proxy LISTEN_PORT UPSTREAM_ORIGIN      e.g. 18603 http://127.0.0.1:18600
//
// bench/run.sh runs it beside the product and nginx as a proxy; the gap between it and nginx is what
// libcurl itself costs per forwarded request on the machine, whatever drives it.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Kind { Listener, Client, Upstream };

// What an epoll entry points at.
struct Watch {
  Kind kind;
  int fd;
  struct Client* client = nullptr;
};

struct Client {
  explicit Client(int s) : watch{Kind::Client, s, this} {}
  Watch watch;
  std::string in;
  std::string out;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  long status = 0;
  std::string contentType;
  std::string body;
};

struct Loop {
  int epoll = -1;
  CURLM* multi = nullptr;
  long timerMs = -1;  // libcurl's deadline; one-shot
  std::string upstream;
  std::vector<CURL*> idle;
  // Watches libcurl let go of during a batch of events; a later event of the batch may still name one.
  std::vector<std::unique_ptr<Watch>> released;
};

int onSocket(CURL*, curl_socket_t s, int what, void* loopp, void* socketp) {
  auto* loop = static_cast<Loop*>(loopp);
  auto* watch = static_cast<Watch*>(socketp);
  if (what == CURL_POLL_REMOVE) {
    if (watch) {
      epoll_ctl(loop->epoll, EPOLL_CTL_DEL, s, nullptr);
      curl_multi_assign(loop->multi, s, nullptr);
      loop->released.emplace_back(watch);
    }
    return 0;
  }
  epoll_event ev{};
  ev.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
  if (!watch) {
    watch = new Watch{Kind::Upstream, s};
    curl_multi_assign(loop->multi, s, watch);
    ev.data.ptr = watch;
    epoll_ctl(loop->epoll, EPOLL_CTL_ADD, s, &ev);
  } else {
    ev.data.ptr = watch;
    epoll_ctl(loop->epoll, EPOLL_CTL_MOD, s, &ev);
  }
  return 0;
}

int onTimer(CURLM*, long ms, void* loopp) {
  static_cast<Loop*>(loopp)->timerMs = ms;
  return 0;
}

size_t onHeader(char* data, size_t size, size_t n, void* clientp) {
  auto* c = static_cast<Client*>(clientp);
  std::string_view line(data, size * n);
  constexpr std::string_view kType = "content-type:";
  if (line.size() > kType.size() && strncasecmp(data, kType.data(), kType.size()) == 0) {
    line.remove_prefix(kType.size());
    while (!line.empty() && (line.front() == ' ')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    c->contentType = line;
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* clientp) {
  static_cast<Client*>(clientp)->body.append(data, size * n);
  return size * n;
}

void flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t sent = send(c.watch.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0) return;  // wrk reads every answer at once; a full buffer is not expected here
    c.out.erase(0, static_cast<size_t>(sent));
  }
}

// Starts the next transfer when a whole request head is in and none is running.
void startNext(Loop& loop, Client& c) {
  if (c.easy) return;
  const auto end = c.in.find("\r\n\r\n");
  if (end == std::string::npos) return;
  const std::string head = c.in.substr(0, end);
  c.in.erase(0, end + 4);
  const auto sp1 = head.find(' ');
  const auto sp2 = head.find(' ', sp1 + 1);
  const std::string url = loop.upstream + head.substr(sp1 + 1, sp2 - sp1 - 1);
  // The page's headers pass through, as in the product, but Host and Connection.
  for (auto at = head.find("\r\n"); at != std::string::npos;) {
    const auto next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    at = next;
    if (strncasecmp(line.c_str(), "host:", 5) == 0 || strncasecmp(line.c_str(), "connection:", 11) == 0) continue;
    c.headers = curl_slist_append(c.headers, line.c_str());
  }
  CURL* e = nullptr;
  if (!loop.idle.empty()) {
    e = loop.idle.back();
    loop.idle.pop_back();
    curl_easy_reset(e);
  } else {
    e = curl_easy_init();
  }
  c.easy = e;
  c.status = 0;
  c.body.clear();
  c.contentType.clear();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, c.headers);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &c);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &c);
  curl_multi_add_handle(loop.multi, e);
}

void release(Loop& loop, Client& c) {
  curl_multi_remove_handle(loop.multi, c.easy);
  loop.idle.push_back(c.easy);
  c.easy = nullptr;
  curl_slist_free_all(c.headers);
  c.headers = nullptr;
}

void finishDone(Loop& loop) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(loop.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Client* c = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &c);
    if (msg->data.result == CURLE_OK) curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &c->status);
    release(loop, *c);
    if (c->status == 0) {
      c->out += "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    } else {
      char head[512];
      const int n = std::snprintf(head, sizeof head, "HTTP/1.1 %ld X\r\nContent-Type: %s\r\nContent-Length: %zu\r\n\r\n",
                                  c->status, c->contentType.c_str(), c->body.size());
      c->out.append(head, static_cast<size_t>(n));
      c->out += c->body;
    }
    flush(*c);
    startNext(loop, *c);
  }
}

void drop(Loop& loop, Client* c) {
  if (c->easy) release(loop, *c);
  epoll_ctl(loop.epoll, EPOLL_CTL_DEL, c->watch.fd, nullptr);
  close(c->watch.fd);
  delete c;
}

int listenOn(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 1024) != 0) {
    std::perror("bench_curl_loop_proxy: listen");
    std::exit(1);
  }
  return s;
}

[[noreturn]] void runLoop(int port, const std::string& upstream) {
  Loop loop;
  loop.upstream = upstream;
  loop.epoll = epoll_create1(0);
  loop.multi = curl_multi_init();
  curl_multi_setopt(loop.multi, CURLMOPT_SOCKETFUNCTION, onSocket);
  curl_multi_setopt(loop.multi, CURLMOPT_SOCKETDATA, &loop);
  curl_multi_setopt(loop.multi, CURLMOPT_TIMERFUNCTION, onTimer);
  curl_multi_setopt(loop.multi, CURLMOPT_TIMERDATA, &loop);

  Watch listener{Kind::Listener, listenOn(port)};
  epoll_event lev{};
  lev.events = EPOLLIN;
  lev.data.ptr = &listener;
  epoll_ctl(loop.epoll, EPOLL_CTL_ADD, listener.fd, &lev);

  epoll_event events[64];
  int running = 0;
  for (;;) {
    const int n = epoll_wait(loop.epoll, events, 64, loop.timerMs < 0 ? 1000 : static_cast<int>(loop.timerMs));
    if (n == 0 && loop.timerMs >= 0) {
      loop.timerMs = -1;
      curl_multi_socket_action(loop.multi, CURL_SOCKET_TIMEOUT, 0, &running);
      finishDone(loop);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      auto* w = static_cast<Watch*>(events[i].data.ptr);
      switch (w->kind) {
        case Kind::Listener: {
          const int s = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK);
          if (s < 0) break;
          const int one = 1;
          setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto* c = new Client(s);
          epoll_event ev{};
          ev.events = EPOLLIN;
          ev.data.ptr = &c->watch;
          epoll_ctl(loop.epoll, EPOLL_CTL_ADD, s, &ev);
          break;
        }
        case Kind::Client: {
          Client* c = w->client;
          char buf[16384];
          const ssize_t got = recv(c->watch.fd, buf, sizeof buf, 0);
          if (got <= 0) {
            drop(loop, c);
            break;
          }
          c->in.append(buf, static_cast<size_t>(got));
          startNext(loop, *c);
          curl_multi_socket_action(loop.multi, CURL_SOCKET_TIMEOUT, 0, &running);
          finishDone(loop);
          break;
        }
        case Kind::Upstream: {
          const int bits = ((events[i].events & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                           ((events[i].events & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                           ((events[i].events & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
          curl_multi_socket_action(loop.multi, w->fd, bits, &running);
          finishDone(loop);
          break;
        }
      }
    }
    loop.released.clear();
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LISTEN_PORT UPSTREAM_ORIGIN\n", argv[0]);
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int port = std::atoi(argv[1]);
  const std::string upstream = argv[2];
  const unsigned loops = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < loops; ++i) threads.emplace_back([&] { runLoop(port, upstream); });
  runLoop(port, upstream);
}
