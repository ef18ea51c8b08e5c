// File: HttpServer.h
// The HTTP/1.1 side of tesk-server, on Boost.Beast over Asio. A few I/O
// threads (--io-threads), each with an event loop of its own, read requests
// and write replies; they never run the engine. A request whose body has
// arrived goes to the engine workers (EngineWorkers.h) and its connection
// waits for the reply, reading and writing nothing meanwhile. The reply's
// serializer buffers go to the socket as one gathered write and back to the
// engine once written.
//
// Every connection has one deadline at a time, according to where it is:
//   waiting for a new request    --timeout (kept-alive connections)
//   reading the head             --header-timeout from the accept or the
//                                first byte (408)
//   reading the body             --request-timeout; and after the first
//                                --header-timeout seconds, --min-rate bytes a
//                                second since the body began (408)
//   waiting for a worker         --request-timeout (503, the request unrun)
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
