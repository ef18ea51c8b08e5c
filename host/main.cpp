// File: main.cpp
// tesk-server: checks the home, listens, starts the engine, serves until
// SIGINT or SIGTERM, then drains the requests in flight and shuts the engine
// down. See --help.
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "EngineLibrary.h"
#include "HttpServer.h"
#include "ServerOptions.h"
#include "SessionRegistry.h"
#include "StartupCheck.h"
#include "WsdlAddress.h"

namespace {

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "tesk-server: %s\n", message.c_str());
  return status;
}

// Raises the descriptor limit to its hard limit and answers how many
// connections fit below it, besides what the server itself keeps open
// (libraries, logs, event loops, files the engine reads).
std::size_t connectionsWithinTheFileLimit(const teskhost::ServerOptions& o) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return o.maxConnections;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t reserve = 64 + 4 * static_cast<rlim_t>(o.ioThreads) + 2 * static_cast<rlim_t>(o.threads);
  const rlim_t room = limit.rlim_cur == RLIM_INFINITY ? o.maxConnections
                      : limit.rlim_cur > reserve      ? limit.rlim_cur - reserve
                                                      : 1;
  if (room >= o.maxConnections) return o.maxConnections;
  std::fprintf(stderr,
               "tesk-server: the descriptor limit (%llu) leaves room for %llu connections, not --max-connections "
               "%zu; holding at most %llu\n",
               static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(room), o.maxConnections,
               static_cast<unsigned long long>(room));
  return static_cast<std::size_t>(room);
}

// A path as given, made absolute against the working directory.
std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return std::string(cwd.data()) + "/" + path;
}

// A text for a line of the terminal: control characters as '?'.
std::string printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// The deployed services, by name.
std::vector<std::string> deployedServices(const teskhost::EngineLibrary& engine) {
  std::vector<std::string> names;
  teskhost::EngineLibrary::VisitDeploymentFn visit = engine.visitDeployment();
  if (visit == nullptr) return names;
  visit(
      [](void* context, const TESK_DEPLOYED_ITEM* item) {
        if (item->kind != nullptr && std::string(item->kind) == "service" && item->name != nullptr) {
          static_cast<std::vector<std::string>*>(context)->push_back(item->name);
        }
      },
      &names);
  std::sort(names.begin(), names.end());
  return names;
}

// What the server serves, after the line "listening on URL" (which scripts
// wait for and which stays the first): the home, the trace log, the access
// log and each deployed service with its address.
std::string startupLines(const teskhost::ServerOptions& options, const teskhost::HomeCheck& home,
                         const teskhost::EngineLibrary& engine, const std::string& url) {
  std::string out;
  out += "home: " + printable(home.home) + "\n";
  out += "trace log: " + printable(absolute(home.value("LogPath"))) + "\n";
  out += "access log: " +
         (options.accessLog.empty() ? std::string("off (--access-log FILE turns it on)")
                                    : printable(absolute(options.accessLog))) +
         "\n";
  std::string base = options.publicUrl.empty() ? url : options.publicUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::vector<std::string> services = deployedServices(engine);
  if (engine.visitDeployment() != nullptr && services.empty()) out += "no service is deployed\n";
  for (const std::string& name : services) {
    out += "service " + printable(name) + ": " + teskhost::serviceAddress(base, name) + " (WSDL: ?wsdl)\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace teskhost;

  ServerOptions options;
  std::string error;
  if (!parseServerOptions(argc, argv, &options, &error)) return fail(error, 2);
  if (options.help) {
    std::fputs(serverUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(serverVersion().c_str(), stdout);
    return 0;
  }

  // Every thread started from here on inherits the mask; the signals are
  // taken by sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  HomeCheck home;
  if (!checkHome(options.home, &home, &error)) return fail(error, 1);
  // The engine finds its configuration through the environment alone.
  setenv("TESK_HOME", home.home.c_str(), 1);

  AccessLog accessLog;
  if (!options.accessLog.empty() && !accessLog.open(options.accessLog, &error)) return fail(error, 1);

  EngineLibrary engine;
  const std::string enginePath = options.engine.empty() ? defaultEnginePath() : options.engine;
  if (!engine.open(enginePath, &error)) return fail(error, 1);

  SessionRegistry sessions(engine.endSessionHook(), std::chrono::seconds(options.sessionTimeout), options.maxSessions);
  HttpServer server(options, engine, sessions, accessLog);
  if (!server.listen(&error)) return fail(error, 1);

  bool bRaised = false;
  if (!engine.initialize(&error, &bRaised)) {
    return fail(bRaised ? "the engine could not start: " + error : describeInitFailure(home), 1);
  }
  std::string warnings;
  if (!checkDeployment(engine, options.lenientDeploy, &error, &warnings)) {
    engine.uninitialize();
    return fail(error, 1);
  }
  std::fputs(warnings.c_str(), stderr);
  if (!server.start(connectionsWithinTheFileLimit(options), &error)) {
    engine.uninitialize();
    return fail(error, 1);
  }
  sessions.startReaper();

  std::printf("listening on %s\n", server.url().c_str());
  std::fputs(startupLines(options, home, engine, server.url()).c_str(), stdout);
  std::fflush(stdout);

  int sig = 0;
  while (sigwait(&stopSignals, &sig) != 0) {
  }

  // Balancers that check /readyz see 503 and stop sending; those in the
  // middle of a request are still served until the delay is over.
  server.beginDrain();
  // A second SIGINT or SIGTERM cuts the delay short.
  if (options.drainDelay > 0) {
    const timespec delay{static_cast<time_t>(options.drainDelay), 0};
    while (sigtimedwait(&stopSignals, nullptr, &delay) < 0 && errno == EINTR) {
    }
  }
  server.stop(std::chrono::seconds(options.requestTimeout));
  sessions.stopReaper();
  engine.uninitialize();
  return 0;
}
