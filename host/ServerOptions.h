// File: ServerOptions.h
// The command line of tesk-server.
#ifndef TESK_HOST_SERVEROPTIONS_H
#define TESK_HOST_SERVEROPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace teskhost {

struct ServerOptions {
  std::string home;  // --home, else $TESK_HOME
  int port = 8080;   // --port; 0 picks a free port
  std::string bind = "127.0.0.1";
  unsigned threads = 0;    // --threads, engine workers; 0 until parsed: the number of cores
  unsigned ioThreads = 0;  // --io-threads; 0 until parsed: --threads
  std::size_t queue = 0;   // --queue, requests waiting for a worker; 0 until parsed: 64 per worker
  std::uint64_t maxBody = 16u * 1024 * 1024;
  std::string accessLog;               // --access-log; empty: none
  std::string engine;                  // --engine; empty: next to the executable
  unsigned idleTimeout = 30;           // --timeout, seconds a kept-alive connection may wait for its next request
  unsigned headerTimeout = 10;         // --header-timeout, seconds for a request's head
  unsigned requestTimeout = 60;        // --request-timeout, seconds for a body, and the longest wait in the queue
  std::uint64_t minRate = 500;         // --min-rate, bytes per second a client must keep up; 0: none
  std::size_t maxConnections = 10000;  // --max-connections
  std::string trustedProxies;          // --trusted-proxies, peers whose forwarding headers count
  std::string publicUrl;               // --public-url, fixes the address in served WSDL documents
  std::size_t gzipMin = 1024;          // --gzip-min, smallest reply sent compressed; 0: never
  unsigned sessionTimeout = 1800;      // --session-timeout, seconds a session may stay idle
  std::size_t maxSessions = 100000;    // --max-sessions
  std::string nodeId;                  // --node-id, begins every session key this server makes
  bool bNodeId = false;                // --node-id was given (an empty one is refused)
  unsigned drainDelay = 0;             // --drain-delay, seconds /readyz says 503 before the server stops
  std::string tlsCert, tlsKey;         // --tls-cert, --tls-key: https
  std::string tlsClientCa;             // --tls-client-ca: clients must show a certificate it signed
  bool lenientDeploy = false;          // --lenient-deploy: serve although deployed libraries are broken
  bool help = false;
  bool version = false;
};

// Parses argv (with argv[0]); false with a message when it is not usable.
// The environment gives the home when --home is absent.
bool parseServerOptions(int argc, char** argv, ServerOptions* options, std::string* error);

// The text of --help.
std::string serverUsage();

// The text of --version.
std::string serverVersion();

}  // namespace teskhost

#endif
