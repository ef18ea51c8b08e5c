// File: HttpServer.h
// The HTTP/1.1 side of tesk-server, on Boost.Beast over Asio. A few event
// loops (--io-threads, by default one per --threads), each with an owner
// thread, read requests and write replies. A request whose body has arrived
// runs in the engine on the owner thread itself when one of the engine's
// --threads places is free and no request waits for one; otherwise it goes
// to the engine workers (EngineWorkers.h) and its connection waits for the
// reply, reading and writing nothing meanwhile. Either way the reply's
// serializer buffers go to the socket as one gathered write and back to the
// engine once written.
//
// A loop whose owner has been in the engine for more than a millisecond is
// run by its standby thread until the owner is back, so that a long request
// delays the other connections of its loop by about a millisecond, not by
// its length; while the standby runs a loop, the loop's requests go to the
// workers. A loop that did some work looks for more without sleeping for
// 50 microseconds before it waits in epoll, so that a client that sends its
// next request at once finds the thread awake.
//
// Every connection has one deadline at a time, according to where it is:
//   waiting for a new request    --timeout (kept-alive connections)
//   reading the head             --header-timeout from the accept or the
//                                first byte (408)
//   reading the body             --request-timeout; and after the first
//                                --header-timeout seconds, --min-rate bytes a
//                                second since the body began (408)
//   waiting for a place in the   --request-timeout (503, the request unrun)
//   engine (queued for a worker)
//   writing the reply            after the first --header-timeout seconds,
//                                --min-rate bytes a second (or --timeout
//                                without progress when there is no minimum)
// A client that goes away is noticed at once: its connection closes, and a
// request of it still waiting for a worker is dropped unrun.
//
// At most --max-connections connections are held; one beyond is accepted,
// answered 503 and closed, so that it neither waits in the kernel's backlog
// nor costs those in progress anything.
//
// Requests whose length is ambiguous (two Content-Length headers, a
// Content-Length that is not plain decimal, Content-Length with
// Transfer-Encoding, a Transfer-Encoding other than chunked) are answered 400
// and the connection closed, so that no second request can hide in a body.
#ifndef TESK_HOST_HTTPSERVER_H
#define TESK_HOST_HTTPSERVER_H

#include <chrono>
#include <memory>
#include <string>

#include "AccessLog.h"
#include "EngineLibrary.h"
#include "ServerOptions.h"
#include "SessionRegistry.h"

namespace teskhost {

class HttpServer {
 public:
  // Nothing is owned; everything must outlive the server.
  HttpServer(const ServerOptions& options, EngineLibrary& engine, SessionRegistry& sessions, AccessLog& accessLog);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (a busy port fails here, before the engine starts).
  bool listen(std::string* error);
  // Starts the I/O threads and the engine workers; requests are served from
  // now on. maxConnections: what the descriptor limit leaves of
  // --max-connections.
  bool start(std::size_t maxConnections, std::string* error);
  // /readyz answers 503 from now on; everything else goes on as before (a
  // balancer that checks it stops sending new requests first).
  void beginDrain();
  // /readyz turns 503, then the server stops accepting, closes the connections that have no request in flight,
  // waits up to drain for those that have (handed to the engine, reply not
  // yet written), then closes everything and stops all threads. Every reply
  // buffer is back with the engine when it returns.
  void stop(std::chrono::milliseconds drain);

  int port() const;
  std::string url() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace teskhost

#endif
