// File: EngineRequest.h
// One complete request on its way through an engine worker, and the reply it
// comes back with. Everything that costs CPU happens here, on the worker:
// decoding a compressed body, process_request, choosing the status, the
// deployment check and address rewriting of a WSDL document, compressing the
// reply. The connection that made the request only reads the fields below
// again once finish has handed the request back.
#ifndef TESK_HOST_ENGINEREQUEST_H
#define TESK_HOST_ENGINEREQUEST_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Compression.h"
#include "EngineLibrary.h"
#include "EngineWorkers.h"
#include "HostTransport.h"
#include "HttpMapping.h"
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

  std::size_t size() const { return body ? body->size() : 0; }
};

// An error reply: plain text saying what went wrong.
Reply errorReply(int status, std::string_view detail, bool bClose = false);

class EngineRequest : public EngineJob {
 public:
  explicit EngineRequest(EngineContext& context) : m_Context(context) {}

  // ---- filled by the connection before the request is queued
  bool bSoap = false;              // a POST for a service; else a page or a WSDL
  bool bHead = false;              // HEAD: the reply goes out without its body
  std::string service;             // the service name, or the page's service path
  bool bSoap12 = false;            // Content-Type application/soap+xml
  std::vector<Coding> codings;     // the request body's Content-Encoding
  std::string acceptEncoding;      // Accept-Encoding
  std::string host;                // Host
  std::string forwardedProto, forwardedHost, forwarded;
  std::string localHost;           // host:port the connection reached
  std::string peer;                // the client's address
  HostTransport transport;         // body, operation, session cookie already set
  // Called on the worker once reply is ready (or the request waited too
  // long); posts the request back to its connection. Reset by a connection
  // that takes the request back.
  std::function<void()> onDone;

  // ---- filled on the worker
  Reply reply;

  void run() override;
  void finish(bool bExpired) override;

 private:
  void runSoap();
  void runPage();
  int callEngine(HostTransport* t);
  void compressIfWorthIt();

  EngineContext& m_Context;
};

}  // namespace teskhost

#endif
