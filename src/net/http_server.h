// The local HTTP/1.1 server. Connections that wait for a request head (new ones, and kept-alive
// ones between requests) are parked together in one poller thread, which reads their head bytes as
// they come; only a connection with a whole head gets a thread, which serves that request (and the
// next ones while they follow closely) and then parks the connection again. So many idle or slow
// connections cost a descriptor and a little memory each, not a thread, and cannot hold up a new
// request. Parked connections are bounded (ConnectionLimits): a head must end within its time-out,
// an idle connection closes after its own, and when the limit is reached the oldest parked idle
// connection makes room for a new one. A request being served is never cut by any of these.
// Every request passes the request gates, then the router. A fault in a handler ends only its own
// connection.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/parked_connections.h"
#include "net/request_gates.h"
#include "net/router.h"
#include "platform/poller.h"
#include "platform/socket.h"

namespace net {

class Connection;

class HttpServer {
 public:
  HttpServer(const Router& router, GateConfig gates, ConnectionLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Accepts connections until accepting fails; returns the error text. A shortage of descriptors
  // or memory is not a failure: accepting pauses and goes on.
  std::string serve(platform::Listener& listener);

  // Ends serving: stops accepting, closes parked connections, cuts those being served and waits
  // for their threads. The product never stops its server; tests do, so that no connection
  // outlives the objects it uses.
  void stop(platform::Listener& listener);

 private:
  void pollLoop();
  // Hands a connection with a whole head to a thread of its own.
  void dispatch(std::unique_ptr<Connection> conn);
  void serveOnThread(std::unique_ptr<Connection> conn, int fd);

  const Router& router_;
  GateConfig gates_;
  ConnectionLimits limits_;
  std::unique_ptr<platform::Poller> poller_;

  std::mutex mu_;
  std::condition_variable idle_;
  std::multiset<int> serving_;                          // descriptors of connections on a thread
  std::vector<platform::Socket> accepted_;              // new ones, for the poller to park
  std::vector<std::unique_ptr<Connection>> returned_;   // served ones waiting for their next head
  bool stopping_ = false;

  std::thread pollerThread_;  // last: started once everything above exists
};

}  // namespace net
