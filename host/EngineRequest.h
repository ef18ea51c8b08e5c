// File: EngineRequest.h
// One complete request on its way through the engine, and the reply it comes
// back with; run by the thread of the loop that read it, or by an engine
// worker. Everything that costs CPU happens here, in run:
// decoding a compressed body, process_request, choosing the status, the
// deployment check and address rewriting of a WSDL document, compressing the
// reply. The connection that made the request only reads the fields below
// again once finish has handed the request back.
#ifndef TESK_HOST_ENGINEREQUEST_H
#define TESK_HOST_ENGINEREQUEST_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccessLog.h"
#include "BasicAuth.h"
#include "Compression.h"
#include "EngineLibrary.h"
#include "EngineWorkers.h"
#include "HostTransport.h"
#include "HttpMapping.h"
#include "ServedSchemas.h"
#include "Metrics.h"
#include "ServerOptions.h"
#include "SessionRegistry.h"
#include "WsdlAddress.h"

namespace teskhost {

// What every request shares; owned by the server, outlives every request.
struct EngineContext {
  const ServerOptions& options;
  EngineLibrary& engine;
  SessionRegistry& sessions;
  ProxyList proxies;
  // The users file (UsersFile in tesk.conf); null when none is named.
  std::shared_ptr<tesk_auth::CredentialsFile> users;
};

// A reply as the connection writes it.
struct Reply {
  int status = 0;
  const char* contentType = kTextPlain;
  std::unique_ptr<ReplyBody> body;  // null: no body
  bool bGzip = false;               // the body is gzip-encoded
  bool bVary = false;               // the encoding depended on Accept-Encoding
  bool bClose = false;              // close the connection afterwards
  bool bRetryAfter = false;         // Retry-After: 1
  const char* allow = nullptr;      // an Allow header
  std::string setCookie;            // a Set-Cookie header; empty: none
  bool bAuthenticate = false;       // WWW-Authenticate: Basic realm="tesk"

  std::size_t size() const { return body ? body->size() : 0; }
};

// An error reply: plain text saying what went wrong.
Reply errorReply(int status, std::string_view detail, bool bClose = false);

// The Date header's value (formatted once a second per thread).
const std::string& httpDate();

// The status line and headers of a reply, with the blank line that ends them.
std::string replyHead(const Reply& reply, bool bCloseAfter, bool bHttp10);

class EngineRequest : public EngineJob {
 public:
  explicit EngineRequest(EngineContext& context) : m_Context(context) {}

  // ---- filled by the connection before the request is queued
  bool bSoap = false;           // a POST for a service; else a page or a WSDL
  bool bHead = false;           // HEAD: the reply goes out without its body
  std::string service;          // the service name, or the page's service path
  bool bSoap12 = false;         // Content-Type application/soap+xml
  std::vector<Coding> codings;  // the request body's Content-Encoding
  std::string acceptEncoding;   // Accept-Encoding
  std::string host;             // Host
  std::string forwardedProto, forwardedHost, forwarded;
  std::string localHost;                  // host:port the connection reached
  std::string peer;                       // the client's address
  bool bSchema = false;                   // a page with ?xsd=NAME: the schema of that name (ServedSchemas.h)
  std::string schema;                     // its name
  bool bTls = false;                      // the connection is https
  std::string authorization;              // the Authorization header; empty: none
  std::shared_ptr<ConnectionAuth> pAuth;  // what the connection knows of it
  HostTransport transport;                // body, operation, session cookie already set
  // The reply goes straight from the worker to the socket as far as the
  // socket takes it at once (a small reply: whole), so that it does not wait
  // for the connection's I/O thread; the connection writes the rest. The
  // socket stays open until the request is back with its connection.
  int socketFd = -1;  // -1: the connection writes everything
  bool bKeepAlive = true;
  bool bHttp10 = false;
  const std::atomic<bool>* pStopping = nullptr;  // the server's: replies then close
  // Called on the worker once reply is ready (or the request waited too
  // long), unless the request finishes quietly (below); posts the request
  // back to its connection. Reset by a connection that takes the request back.
  std::function<void()> onDone;

  // A request whose reply the worker wrote whole, on a connection that stays
  // open, finishes quietly: the worker does what is left (the access log
  // line, the count of requests in flight) and the connection learns of it
  // when its client sends again, or at its next deadline, instead of being
  // woken for it. handoff tells which way it went: the worker sets
  // kFinishedQuietly, or the connection kWantsWord first (it must be told:
  // onDone is called).
  enum Handoff : int { kHandoffOpen = 0, kFinishedQuietly = 1, kWantsWord = 2 };
  std::atomic<int> handoff{kHandoffOpen};
  Clock::time_point doneAt;               // when it finished quietly
  std::atomic<int>* pInFlight = nullptr;  // the server's count of requests in flight
  AccessLog* pAccessLog = nullptr;        // with an access log: what its line needs
  std::string logMethod, logTarget, logVersion;
  SoapNames logSoap;  // the SOAPAction and the operation, for a SOAP request
  Clock::time_point requestStart;
  Metrics* pMetrics = nullptr;  // counts the request when it finishes quietly
  std::uint64_t bytesIn = 0;    // of the request as received

  // The connection: true when the request finished quietly (then it goes on
  // by itself), false when it will be told through onDone.
  bool finishedQuietly() {
    int expected = kHandoffOpen;
    return !handoff.compare_exchange_strong(expected, kWantsWord, std::memory_order_acq_rel) &&
           expected == kFinishedQuietly;
  }

  // ---- filled on the worker
  Reply reply;
  std::string operation;      // the operation the request named (SOAP), for the metrics
  std::string head;           // the reply's status line and headers
  bool bCloseAfter = false;   // the connection closes after the reply
  std::size_t total = 0;      // bytes of head and body (no body for HEAD)
  std::size_t written = 0;    // of them, what the worker wrote
  bool bWriteFailed = false;  // the client is gone

  void run() override;
  void finish(bool bExpired) override;
  // For a request run by the thread that read it: the reply's head, and the
  // reply written to socketFd as far as the socket takes it at once.
  void writeNow() { writeOut(); }

 private:
  void runSoap();
  void runPage();
  int callEngine(HostTransport* t);
  void compressIfWorthIt();
  void writeOut();

  EngineContext& m_Context;
};

}  // namespace teskhost

#endif
