// File: ServerOptions.h
// The command line of tesk-server.
#ifndef TESK_HOST_SERVEROPTIONS_H
#define TESK_HOST_SERVEROPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace teskhost {

struct ServerOptions {
  std::string home;       // --home, else $TESK_HOME
  int port = 8080;        // --port; 0 picks a free port
  std::string bind = "127.0.0.1";
  unsigned threads = 0;   // --threads; 0 until parsed: the number of cores
  std::uint64_t maxBody = 16u * 1024 * 1024;
  std::string accessLog;  // --access-log; empty: none
  std::string engine;     // --engine; empty: next to the executable
  unsigned idleTimeout = 30;        // --timeout, seconds without a byte from the client
  unsigned requestTimeout = 60;     // --request-timeout, seconds for a whole request body
  unsigned sessionTimeout = 1800;   // --session-timeout, seconds a session may stay idle
  std::size_t maxSessions = 100000; // --max-sessions
  bool lenientDeploy = false;       // --lenient-deploy: serve although deployed libraries are broken
  bool help = false;
};

// Parses argv (with argv[0]); false with a message when it is not usable.
// The environment gives the home when --home is absent.
bool parseServerOptions(int argc, char** argv, ServerOptions* options, std::string* error);

// The text of --help.
std::string serverUsage();

}  // namespace teskhost

#endif
