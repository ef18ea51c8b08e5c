// File: HttpServer.h
// The HTTP/1.1 side of tesk-server, on libmicrohttpd in thread-pool mode with
// epoll: every worker thread owns its connections, reads a request whole
// (Content-Length or chunked, at most --max-body bytes) and then runs
// process_request for it on the same thread. The reply's serializer buffers go
// to the socket as an I/O vector and back to the engine when the library is
// done with them.
//
// Connections: TCP_NODELAY on every one (a reply never waits for a delayed
// acknowledgement), keep-alive, closed after --timeout seconds without a byte
// and when a request body is still incomplete after --request-timeout seconds.
#ifndef TESK_HOST_HTTPSERVER_H
#define TESK_HOST_HTTPSERVER_H

#include <atomic>
#include <chrono>
#include <string>

#include "AccessLog.h"
#include "EngineLibrary.h"
#include "ServerOptions.h"
#include "SessionRegistry.h"

struct MHD_Daemon;

namespace teskhost {

class HttpServer {
 public:
  // Nothing is owned; everything must outlive the server.
  HttpServer(const ServerOptions& options, EngineLibrary& engine, SessionRegistry& sessions,
             AccessLog& accessLog);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (a busy port fails here, before the engine starts).
  bool listen(std::string* error);
  // Starts the worker threads; requests are served from now on.
  bool start(std::string* error);
  // Stops accepting, waits up to drain for the requests in flight (those handed
  // to the engine whose reply has not gone out yet), then closes every
  // connection, also those still sending a request, and stops the workers.
  void stop(std::chrono::milliseconds drain);

  int port() const { return m_iPort; }
  std::string url() const;

  // Used by the libmicrohttpd callbacks.
  struct Request;
  const ServerOptions& options() const { return m_Options; }
  EngineLibrary& engine() { return m_Engine; }
  SessionRegistry& sessions() { return m_Sessions; }
  AccessLog& accessLog() { return m_AccessLog; }
  bool stopping() const { return m_bStopping.load(std::memory_order_relaxed); }
  void requestBegan() { m_iInFlight.fetch_add(1, std::memory_order_relaxed); }
  void requestEnded() { m_iInFlight.fetch_sub(1, std::memory_order_relaxed); }

 private:
  const ServerOptions& m_Options;
  EngineLibrary& m_Engine;
  SessionRegistry& m_Sessions;
  AccessLog& m_AccessLog;
  int m_iListenFd = -1;  // owned until the daemon is quiesced
  bool m_bIPv6 = false;
  int m_iPort = 0;
  MHD_Daemon* m_pDaemon = nullptr;  // owned
  std::atomic<bool> m_bStopping{false};
  std::atomic<int> m_iInFlight{0};
};

}  // namespace teskhost

#endif
