// File: ServerOptions.cpp
// One row per option: its name, what kind of value it takes (with the range
// of a number) and where the value goes.
#include "ServerOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "HttpMapping.h"
#include "WsdlAddress.h"

#ifndef TESK_VERSION
// Used when the build defines no version; serverVersion then gives "tesk-server unknown".
#define TESK_VERSION "unknown"
#endif

namespace teskhost {
namespace {

// Accepts text that is a decimal number from its first character to its last and lies in
// minimum..maximum, both included. *out is written only on success. "8080" passes for a port;
// "80x", "" and "70000" do not.
bool parseNumber(const std::string& text, std::uint64_t minimum, std::uint64_t maximum, std::uint64_t* out) {
  // strtoull itself would skip leading blanks and take a sign, turning "-1" into the largest
  // value; asking for a digit first rules that out.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // *end is the first character not converted; anything but the terminator means trailing text.
  // The errno test catches numbers too large for 64 bits, which strtoull returns as its maximum.
  if (errno != 0 || end == nullptr || *end != '\0' || v < minimum || v > maximum) return false;
  *out = v;
  return true;
}

// 31536000, which fits the 32-bit unsigned fields that the rows for seconds cast to.
constexpr std::uint64_t kMaxSeconds = 24u * 3600 * 365;

// What apply receives depends on kind: a flag gets an empty text and 0, a text option its value
// and 0, a number option its value both as text and parsed. Range and syntax are checked before
// the call, so apply only stores.
struct OptionRow {
  const char* name;
  enum Kind { kText, kNumber, kFlag } kind;
  std::uint64_t lo, hi;  // kNumber: the range
  // A plain function pointer: the lambdas in the table capture nothing and therefore convert to
  // it.
  void (*apply)(ServerOptions& o, const std::string& text, std::uint64_t number);
};

// The ranges also guard the narrowing casts in the rows, so a wider limit needs a look at the type
// of its field: 65535 fits an int, for instance. --threads, --io-threads and --queue start at 1,
// which leaves 0 in their fields free to mean "not chosen"; parseServerOptions replaces it. Where
// 0 is a setting of its own, as for --port or --min-rate, the range starts at 0. An option given
// twice is applied twice, so its last value stays.
const OptionRow kOptions[] = {
    {"--help", OptionRow::kFlag, 0, 0, [](ServerOptions& o, const std::string&, std::uint64_t) { o.help = true; }},
    {"--lenient-deploy", OptionRow::kFlag, 0, 0,
     [](ServerOptions& o, const std::string&, std::uint64_t) { o.lenientDeploy = true; }},
    {"--version", OptionRow::kFlag, 0, 0,
     [](ServerOptions& o, const std::string&, std::uint64_t) { o.version = true; }},
    {"--home", OptionRow::kText, 0, 0, [](ServerOptions& o, const std::string& v, std::uint64_t) { o.home = v; }},
    {"--port", OptionRow::kNumber, 0, 65535,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.port = static_cast<int>(n); }},
    {"--bind", OptionRow::kText, 0, 0, [](ServerOptions& o, const std::string& v, std::uint64_t) { o.bind = v; }},
    {"--threads", OptionRow::kNumber, 1, 1024,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.threads = static_cast<unsigned>(n); }},
    {"--io-threads", OptionRow::kNumber, 1, 256,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.ioThreads = static_cast<unsigned>(n); }},
    {"--queue", OptionRow::kNumber, 1, 1000000,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.queue = static_cast<std::size_t>(n); }},
    {"--max-body", OptionRow::kNumber, 1, std::numeric_limits<std::uint32_t>::max(),
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.maxBody = n; }},
    {"--access-log", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) { o.accessLog = v; }},
    {"--timeout", OptionRow::kNumber, 1, kMaxSeconds,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.idleTimeout = static_cast<unsigned>(n); }},
    {"--header-timeout", OptionRow::kNumber, 1, kMaxSeconds,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.headerTimeout = static_cast<unsigned>(n); }},
    {"--request-timeout", OptionRow::kNumber, 1, kMaxSeconds,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.requestTimeout = static_cast<unsigned>(n); }},
    {"--min-rate", OptionRow::kNumber, 0, std::numeric_limits<std::uint32_t>::max(),
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.minRate = n; }},
    {"--max-connections", OptionRow::kNumber, 1, 10000000,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.maxConnections = static_cast<std::size_t>(n); }},
    {"--trusted-proxies", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) { o.trustedProxies = v; }},
    {"--public-url", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) { o.publicUrl = v; }},
    {"--gzip-min", OptionRow::kNumber, 0, std::numeric_limits<std::uint32_t>::max(),
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.gzipMin = static_cast<std::size_t>(n); }},
    {"--session-timeout", OptionRow::kNumber, 1, kMaxSeconds,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.sessionTimeout = static_cast<unsigned>(n); }},
    {"--max-sessions", OptionRow::kNumber, 1, 100000000,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.maxSessions = static_cast<std::size_t>(n); }},
    {"--node-id", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) {
       o.nodeId = v;
       // Remembers that the option was given at all, so that an empty ID is still put to the check
       // in parseServerOptions instead of passing for an absent option.
       o.bNodeId = true;
     }},
    {"--drain-delay", OptionRow::kNumber, 0, 3600,
     [](ServerOptions& o, const std::string&, std::uint64_t n) { o.drainDelay = static_cast<unsigned>(n); }},
    {"--tls-cert", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) { o.tlsCert = v; }},
    {"--tls-key", OptionRow::kText, 0, 0, [](ServerOptions& o, const std::string& v, std::uint64_t) { o.tlsKey = v; }},
    {"--tls-client-ca", OptionRow::kText, 0, 0,
     [](ServerOptions& o, const std::string& v, std::uint64_t) { o.tlsClientCa = v; }},
    {"--engine", OptionRow::kText, 0, 0, [](ServerOptions& o, const std::string& v, std::uint64_t) { o.engine = v; }},
};

// Names match only in full, dashes included; abbreviations find nothing. Returns a pointer into
// the static table, or nullptr for an unknown name.
const OptionRow* findOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace

// The line feed is part of the text, so it can be printed as it is.
std::string serverVersion() { return std::string("tesk-server ") + TESK_VERSION + "\n"; }

// Written by hand, not derived from kOptions: a new row, or a changed default or meaning, has to
// be entered here as well. Some defaults named here are worked out at the end of
// parseServerOptions, such as 64 queue places per thread.
std::string serverUsage() {
  return "Usage: tesk-server [OPTION]...\n"
         "Serves the web services deployed in a Tesk home over HTTP/1.1.\n"
         "\n"
         "  --home DIR             the Tesk home: DIR/tesk.conf names the deployment\n"
         "                         descriptor, the trace log and the libraries\n"
         "                         (default: $TESK_HOME); passed to the engine as TESK_HOME\n"
         "  --port N               TCP port, 0 for any free one (default 8080)\n"
         "  --bind ADDR            numeric IPv4 or IPv6 address to listen on (default 127.0.0.1)\n"
         "  --threads N            requests run by the engine at once (default: the number\n"
         "                         of cores)\n"
         "  --queue N              requests that may wait for a place in the engine;\n"
         "                         beyond, 503 with Retry-After at once (default: 64 per\n"
         "                         thread)\n"
         "  --io-threads N         event loops; each loop's thread reads and writes its\n"
         "                         connections and runs their requests itself while a\n"
         "                         place is free (default: --threads)\n"
         "  --max-body BYTES       largest request body, also once decoded; larger ones\n"
         "                         get 413 (default 16777216)\n"
         "  --max-connections N    connections held at most; beyond, new ones get 503 and\n"
         "                         are closed (default 10000, and never more than the\n"
         "                         descriptor limit allows, raised to its hard limit)\n"
         "  --header-timeout SECONDS\n"
         "                         a request's head must arrive within this (default 10)\n"
         "  --request-timeout SECONDS\n"
         "                         a request's body must arrive within this, and a request\n"
         "                         waiting longer for a worker is answered 503 unrun\n"
         "                         (default 60); also the longest wait for requests in\n"
         "                         flight at shutdown\n"
         "  --min-rate BYTES       after the first --header-timeout seconds of a body or\n"
         "                         of a reply, the client must keep up this many bytes\n"
         "                         per second or is cut (default 500; 0: no minimum)\n"
         "  --timeout SECONDS      close a kept-alive connection that sends no new request\n"
         "                         for this long (default 30)\n"
         "  --trusted-proxies LIST addresses and networks (\"10.0.0.0/8, ::1\") whose\n"
         "                         X-Forwarded-Proto, X-Forwarded-Host and Forwarded\n"
         "                         headers are believed (default: none)\n"
         "  --public-url URL       the address served WSDL documents give for their\n"
         "                         services: URL/tesk/NAME (default: the scheme, host and\n"
         "                         port the client used)\n"
         "  --gzip-min BYTES       replies larger than this go out gzip-encoded to clients\n"
         "                         that accept it (default 1024; 0: never)\n"
         "  --access-log FILE      append one line per request to FILE (default: none)\n"
         "  --session-timeout SECONDS\n"
         "                         end sessions idle for this long (default 1800)\n"
         "  --max-sessions N       sessions kept at most; beyond, the least recently used\n"
         "                         one is ended early (default 100000)\n"
         "  --node-id ID           begin every session key this server makes with \"ID.\",\n"
         "                         so that a proxy can send a session to its node (ID:\n"
         "                         1 to 64 letters, digits, '-' and '_')\n"
         "  --drain-delay SECONDS  at SIGTERM, /readyz answers 503 for this long before\n"
         "                         the server stops accepting (default 0; a second\n"
         "                         signal ends the delay)\n"
         "  --tls-cert FILE        serve https: the certificate chain (PEM), with\n"
         "  --tls-key FILE         its private key (PEM); TLS 1.2 and 1.3 only\n"
         "  --tls-client-ca FILE   with https: clients must show a certificate signed by\n"
         "                         a certificate in FILE (PEM); its subject is the\n"
         "                         request's user (transport property tesk.user)\n"
         "  --engine FILE          the engine library (default: ../lib/libserver_engine.so.0,\n"
         "                         else ../Tesk/libs/libserver_engine.so.0, next to this program)\n"
         "  --lenient-deploy       start although deployed service or handler libraries\n"
         "                         cannot be used (each is named on standard error);\n"
         "                         without it such a deployment stops the start-up\n"
         "  --version              print the version and exit\n"
         "  --help                 print this text and exit\n"
         "\n"
         "When ready it prints one line: listening on http://ADDR:PORT/ (https with TLS)\n"
         "\n"
         "Monitoring (not counted as requests):\n"
         "  GET /healthz           200 while the process runs\n"
         "  GET /readyz            200 once the engine has started, 503 while stopping\n"
         "  GET /metrics           counters and gauges in the Prometheus text format\n"
         "\n"
         "HTTP mapping (mount point /tesk):\n"
         "  POST /tesk/NAME        a SOAP request for service NAME (Content-Type text/xml,\n"
         "                         application/soap+xml or application/xml; Content-Encoding\n"
         "                         gzip or deflate is decoded). The operation is the\n"
         "                         SOAPAction header (SOAP 1.1) or the action parameter of\n"
         "                         Content-Type application/soap+xml (SOAP 1.2), quotes removed,\n"
         "                         after its last '#' or '/'; else the first element in the Body.\n"
         "  GET / and GET /tesk    the list of deployed services (links ./tesk/NAME?wsdl)\n"
         "  GET /tesk/             the same list (links ./NAME?wsdl)\n"
         "  GET /tesk/NAME[?wsdl]  the WSDL document of NAME, its soap:address and\n"
         "                         soap12:address set to where the client reached NAME\n"
         "  HEAD                   as GET, without the body\n"
         "  Status 200; 500 when the reply is a SOAP Fault (400 for a SOAP 1.2 Sender\n"
         "  fault); 400 malformed HTTP, a control character in the target, or a body\n"
         "  whose length is ambiguous (the connection is closed); 404 a path outside\n"
         "  /tesk, a service that is not deployed or has no WSDL; 405 other methods;\n"
         "  408 a head or body too slow; 413 a body over --max-body; 415 another\n"
         "  Content-Type or Content-Encoding; 503 all workers busy and the queue full.\n"
         "  The cookie TESK_SESSION carries the session key; a reply sets it when the\n"
         "  request had none.\n"
         "\n"
         "SIGINT and SIGTERM turn /readyz to 503, wait --drain-delay seconds (still\n"
         "serving), stop accepting connections, finish the requests in flight (those\n"
         "whose body has arrived; connections still sending one are closed), shut\n"
         "the engine down and exit 0. Exit status 1: the server could not start\n"
         "(the message names the cause); 2: a bad command line.\n";
}

// Works in four steps: the environment, the arguments from left to right, the defaults that depend
// on other options, then the checks that look at finished values. The first problem ends it with
// false and a message in *error; *o may be partly filled by then. After true the caller has to
// look at help and version first, because with either of them the last two steps were skipped.
bool parseServerOptions(int argc, char** argv, ServerOptions* o, std::string* error) {
  // Read before the arguments so that --home overrides it. A variable that is set but empty still
  // replaces the home already in *o.
  const char* envHome = std::getenv("TESK_HOME");
  if (envHome != nullptr) o->home = envHome;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The one short form; renamed here so that the table needs no second row for it.
    if (arg == "-h") arg = "--help";
    std::string name = arg, value;
    bool bHasValue = false;
    std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      bHasValue = true;
    }
    const OptionRow* row = findOption(name);
    // Arguments that are no options end here too, since the command line has no operands.
    if (row == nullptr) {
      *error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    if (row->kind == OptionRow::kFlag) {
      // A flag written as "--version=1" is refused, not taken as set.
      if (bHasValue) {
        *error = "option " + name + " takes no value";
        return false;
      }
      row->apply(*o, value, 0);
      // Returns before the rest is read or checked: "--help --bogus" succeeds, while "--bogus
      // --help" fails on its first argument.
      if (o->help || o->version) return true;
      continue;
    }
    // Without '=' the next argument is the value, whatever it looks like; advancing i keeps it
    // from being read as an option in the next round.
    if (!bHasValue) {
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // Stays 0 for a text option, whose apply ignores it.
    std::uint64_t n = 0;
    // The test of kind comes first, so a text value is never parsed as a number. The message takes
    // its limits from the row and so follows a change of the range.
    if (row->kind == OptionRow::kNumber && !parseNumber(value, row->lo, row->hi, &n)) {
      *error = "option " + name + ": '" + value + "' is not a number from " + std::to_string(row->lo) + " to " +
               std::to_string(row->hi);
      return false;
    }
    row->apply(*o, value, n);
  }

  // hardware_concurrency may return 0 when the number of cores cannot be told; one thread is the
  // least that is used. This has to come before the two defaults below, which are computed from
  // it: on 8 cores, with none of the three options given, the result is 8 threads, 8 event loops
  // and 512 queue places.
  if (o->threads == 0) o->threads = std::max(1u, std::thread::hardware_concurrency());
  // The cap equals the upper limit of --io-threads, so the default cannot exceed what the option
  // allows: --threads 400 gives 256 loops.
  if (o->ioThreads == 0) o->ioThreads = std::min(256u, o->threads);
  // 64 per worker: every keep-alive client of a busy server has one request
  // out, and a few hundred of them wait well under a millisecond each for a
  // small request; --request-timeout bounds the wait of large ones.
  if (o->queue == 0) o->queue = 64 * static_cast<std::size_t>(o->threads);
  // Parsed only to find mistakes now, while they can still be reported as a bad option; the list
  // is dropped on return and *o keeps the text.
  ProxyList proxies;
  std::string why;
  if (!proxies.parse(o->trustedProxies, &why)) {
    *error = "option --trusted-proxies: " + why;
    return false;
  }
  // Checked only if the option was given; without it the field stays as it was.
  if (o->bNodeId && !isUsableNodeId(o->nodeId)) {
    *error = "option --node-id: '" + o->nodeId + "' is not 1 to 64 letters, digits, '-' and '_'";
    return false;
  }
  // True when exactly one of the two is empty. Neither given passes, and so do both. An empty
  // value such as "--tls-cert=" counts as not given.
  if (o->tlsCert.empty() != o->tlsKey.empty()) {
    *error = "options --tls-cert and --tls-key go together";
    return false;
  }
  // Testing the certificate alone is enough: the check above has made sure that the key is present
  // or absent along with it.
  if (!o->tlsClientCa.empty() && o->tlsCert.empty()) {
    *error = "option --tls-client-ca needs --tls-cert and --tls-key";
    return false;
  }
  // A string of its own for the result, so that the value from the command line is replaced only
  // after it has been accepted.
  std::string url;
  if (!o->publicUrl.empty()) {
    if (!parsePublicUrl(o->publicUrl, &url, &why)) {
      *error = "option --public-url: " + why;
      return false;
    }
    // From here on the field holds the form parsePublicUrl produced, not the user's spelling.
    o->publicUrl = url;
  }
  // At this point threads, ioThreads and queue are all at least 1, whether chosen or derived.
  return true;
}

}  // namespace teskhost
