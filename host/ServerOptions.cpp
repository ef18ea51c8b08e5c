// File: ServerOptions.cpp
#include "ServerOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace teskhost {
namespace {

bool parseNumber(const std::string& text, std::uint64_t minimum, std::uint64_t maximum,
                 std::uint64_t* out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || v < minimum || v > maximum) return false;
  *out = v;
  return true;
}

}  // namespace

std::string serverUsage() {
  return
      "Usage: tesk-server [OPTION]...\n"
      "Serves the web services deployed in a Tesk home over HTTP/1.1.\n"
      "\n"
      "  --home DIR             the Tesk home: DIR/tesk.conf names the deployment\n"
      "                         descriptor, the trace log and the libraries\n"
      "                         (default: $TESK_HOME); passed to the engine as TESK_HOME\n"
      "  --port N               TCP port, 0 for any free one (default 8080)\n"
      "  --bind ADDR            numeric IPv4 or IPv6 address to listen on (default 127.0.0.1)\n"
      "  --threads N            worker threads (default: the number of cores)\n"
      "  --max-body BYTES       largest request body; larger ones get 413 (default 16777216)\n"
      "  --access-log FILE      append one line per request to FILE (default: none)\n"
      "  --timeout SECONDS      close a connection that sends nothing for this long (default 30)\n"
      "  --request-timeout SECONDS\n"
      "                         close a connection whose request body has not arrived\n"
      "                         whole after this long (default 60); also the longest wait\n"
      "                         for requests in flight at shutdown\n"
      "  --session-timeout SECONDS\n"
      "                         end sessions idle for this long (default 1800)\n"
      "  --max-sessions N       sessions kept at most; beyond, the least recently used\n"
      "                         one is ended early (default 100000)\n"
      "  --engine FILE          the engine library (default: ../lib/libserver_engine.so.0,\n"
      "                         else ../Tesk/libs/libserver_engine.so.0, next to this program)\n"
      "  --lenient-deploy       start although deployed service or handler libraries\n"
      "                         cannot be used (each is named on standard error);\n"
      "                         without it such a deployment stops the start-up\n"
      "  --help                 print this text and exit\n"
      "\n"
      "When ready it prints one line: listening on http://ADDR:PORT/\n"
      "\n"
      "HTTP mapping (mount point /tesk):\n"
      "  POST /tesk/NAME        a SOAP request for service NAME. The operation is the\n"
      "                         SOAPAction header (SOAP 1.1) or the action parameter of\n"
      "                         Content-Type application/soap+xml (SOAP 1.2), quotes removed,\n"
      "                         after its last '#' or '/'; else the first element in the Body.\n"
      "  GET / and GET /tesk    the list of deployed services (links ./tesk/NAME?wsdl)\n"
      "  GET /tesk/             the same list (links ./NAME?wsdl)\n"
      "  GET /tesk/NAME[?wsdl]  the WSDL document of NAME\n"
      "  Status 200; 500 when the reply is a SOAP Fault; 400 malformed HTTP; 404 a path\n"
      "  outside /tesk; 405 other methods; 413 a body over --max-body.\n"
      "  The cookie TESK_SESSION carries the session key; a reply sets it when the\n"
      "  request had none.\n"
      "\n"
      "SIGINT and SIGTERM stop accepting connections, finish the requests in flight\n"
      "(those whose body has arrived; connections still sending one are closed),\n"
      "shut the engine down and exit 0. Exit status 1: the server could not start\n"
      "(the message names the cause); 2: a bad command line.\n";
}

bool parseServerOptions(int argc, char** argv, ServerOptions* o, std::string* error) {
  const char* envHome = std::getenv("TESK_HOME");
  if (envHome != nullptr) o->home = envHome;
  bool bThreadsGiven = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o->help = true;
      return true;
    }
    if (arg == "--lenient-deploy") {
      o->lenientDeploy = true;
      continue;
    }
    std::string name = arg, value;
    bool bHasValue = false;
    std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      bHasValue = true;
    }
    static const char* const kKnown[] = {"--home", "--port", "--bind", "--threads", "--max-body",
                                         "--access-log", "--timeout", "--request-timeout",
                                         "--session-timeout", "--max-sessions", "--engine"};
    bool bKnown = false;
    for (const char* k : kKnown) bKnown = bKnown || name == k;
    if (!bKnown) {
      *error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    if (!bHasValue) {
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
    }

    std::uint64_t n = 0;
    auto number = [&](std::uint64_t lo, std::uint64_t hi) {
      if (parseNumber(value, lo, hi, &n)) return true;
      *error = "option " + name + ": '" + value + "' is not a number from " + std::to_string(lo) +
               " to " + std::to_string(hi);
      return false;
    };
    const std::uint64_t kMaxSeconds = 24u * 3600 * 365;
    if (name == "--home") {
      o->home = value;
    } else if (name == "--bind") {
      o->bind = value;
    } else if (name == "--access-log") {
      o->accessLog = value;
    } else if (name == "--engine") {
      o->engine = value;
    } else if (name == "--port") {
      if (!number(0, 65535)) return false;
      o->port = static_cast<int>(n);
    } else if (name == "--threads") {
      if (!number(1, 1024)) return false;
      o->threads = static_cast<unsigned>(n);
      bThreadsGiven = true;
    } else if (name == "--max-body") {
      if (!number(1, std::numeric_limits<std::uint32_t>::max())) return false;
      o->maxBody = n;
    } else if (name == "--timeout") {
      if (!number(1, kMaxSeconds)) return false;
      o->idleTimeout = static_cast<unsigned>(n);
    } else if (name == "--request-timeout") {
      if (!number(1, kMaxSeconds)) return false;
      o->requestTimeout = static_cast<unsigned>(n);
    } else if (name == "--session-timeout") {
      if (!number(1, kMaxSeconds)) return false;
      o->sessionTimeout = static_cast<unsigned>(n);
    } else if (name == "--max-sessions") {
      if (!number(1, 100000000)) return false;
      o->maxSessions = static_cast<std::size_t>(n);
    }
  }
  if (!bThreadsGiven) {
    o->threads = std::thread::hardware_concurrency();
    if (o->threads == 0) o->threads = 1;
  }
  return true;
}

}  // namespace teskhost
