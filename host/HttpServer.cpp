// File: HttpServer.cpp
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "HostTransport.h"
#include "HttpMapping.h"

namespace teskhost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTextXml = "text/xml; charset=utf-8";
constexpr const char* kSoap12 = "application/soap+xml; charset=utf-8";
constexpr const char* kTextHtml = "text/html; charset=utf-8";
constexpr const char* kTextPlain = "text/plain; charset=utf-8";
constexpr const char* kSessionCookie = "TESK_SESSION";
// The engine's answer to a GET for a WSDL document it cannot open.
constexpr std::string_view kUrlNotAvailable = "<h3>Url not available</h3>";

bool parseContentLength(const char* text, std::uint64_t* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

const char* header(MHD_Connection* c, const char* name) {
  return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
}

std::string clientAddress(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "-";
  char text[INET6_ADDRSTRLEN] = "-";
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof(text));
  } else if (sa->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof(text));
  }
  return text;
}

void freeReply(void* cls) { delete static_cast<ReplyBody*>(cls); }

// A reply of more pieces than one I/O vector may hold goes out through a
// reader that copies the pieces in order into libmicrohttpd's send buffer
// (libmicrohttpd fails on longer vectors). It owns the body, so the kept
// buffers are given back once, when the response is destroyed.
struct PieceReader {
  std::unique_ptr<ReplyBody> body;
  std::size_t piece = 0;     // the piece the next byte comes from
  std::size_t offset = 0;    // and where in it
  std::uint64_t pos = 0;     // bytes handed out so far
};

ssize_t readPieces(void* cls, std::uint64_t pos, char* buf, std::size_t max) {
  auto* r = static_cast<PieceReader*>(cls);
  const std::vector<TextPiece>& pieces = r->body->pieces();
  if (pos != r->pos) {  // not where the last read ended: find the place again
    r->piece = 0;
    r->offset = 0;
    r->pos = 0;
    while (r->piece < pieces.size() && r->pos + (pieces[r->piece].size - r->offset) <= pos) {
      r->pos += pieces[r->piece].size;
      ++r->piece;
    }
    if (r->piece < pieces.size()) {
      r->offset = static_cast<std::size_t>(pos - r->pos);
      r->pos = pos;
    }
  }
  std::size_t n = 0;
  while (n < max && r->piece < pieces.size()) {
    const TextPiece& p = pieces[r->piece];
    const std::size_t take = std::min(max - n, p.size - r->offset);
    std::memcpy(buf + n, p.data + r->offset, take);
    n += take;
    r->offset += take;
    if (r->offset == p.size) {
      ++r->piece;
      r->offset = 0;
    }
  }
  r->pos += n;
  if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
  return static_cast<ssize_t>(n);
}

void freePieceReader(void* cls) { delete static_cast<PieceReader*>(cls); }

}  // namespace

// What one request keeps between the calls of the access handler; made on the
// first call, destroyed when libmicrohttpd reports the request complete.
struct HttpServer::Request {
  Clock::time_point start = Clock::now();
  Route route = Route::NotFound;
  std::string service;
  std::uint64_t received = 0;  // body bytes so far
  bool bOversize = false;
  bool bSoap12 = false;
  bool bDispatched = false;  // handed to the engine
  int status = 0;
  std::size_t bytes = 0;
  HostTransport transport;
  // Only with an access log.
  std::string method, path, version;
};

namespace {

// Queues a reply and records its status; the reply's body is owned by the
// response from here on.
MHD_Result queueReply(HttpServer& server, MHD_Connection* c, HttpServer::Request& r, unsigned status,
                      const char* contentType, std::unique_ptr<ReplyBody> body, bool bClose,
                      const char* allow = nullptr) {
  MHD_Response* response = nullptr;
  const std::size_t size = body ? body->size() : 0;
  if (size == 0) {
    response = MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
  } else if (body->pieces().size() > static_cast<std::size_t>(IOV_MAX)) {
    auto* reader = new PieceReader{std::move(body)};
    response = MHD_create_response_from_callback(size, 64 * 1024, &readPieces, reader,
                                                 &freePieceReader);
    if (response == nullptr) delete reader;  // gives the kept buffers back
  } else {
    thread_local std::vector<MHD_IoVec> iov;
    iov.clear();
    for (const TextPiece& p : body->pieces()) iov.push_back({p.data, p.size});
    ReplyBody* raw = body.release();
    response = MHD_create_response_from_iovec(iov.data(), static_cast<unsigned>(iov.size()),
                                              &freeReply, raw);
    if (response == nullptr) delete raw;  // gives the kept buffers back
  }
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
  if (allow != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  if (r.transport.madeNewSession()) {
    std::string cookie = std::string(kSessionCookie) + "=" + r.transport.sessionKey() +
                         "; Path=" + std::string(kMountPoint) + "; HttpOnly";
    MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
  }
  if (bClose || server.stopping()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  r.status = static_cast<int>(status);
  r.bytes = size;
  MHD_Result rc = MHD_queue_response(c, status, response);
  MHD_destroy_response(response);
  return rc;
}

MHD_Result queueText(HttpServer& server, MHD_Connection* c, HttpServer::Request& r, unsigned status,
                     std::string_view text, bool bClose, const char* allow = nullptr) {
  auto body = std::make_unique<ReplyBody>();
  body->appendCopy(text.data(), text.size());
  return queueReply(server, c, r, status, kTextPlain, std::move(body), bClose, allow);
}

// Runs the engine for a request whose body is complete, and queues its reply.
MHD_Result dispatch(HttpServer& server, MHD_Connection* c, HttpServer::Request& r) {
  HostTransport& t = r.transport;
  const bool bSoap = r.route == Route::SoapRequest;
  t.setService(r.service);
  t.setMethod(bSoap ? TESK_METHOD_POST : TESK_METHOD_GET);
  if (bSoap) {
    const char* ct = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
    const char* soapAction = header(c, "SOAPAction");
    r.bSoap12 = ct != nullptr && isSoap12ContentType(ct);
    std::string action;
    bool bFound = false;
    if (r.bSoap12) action = actionParameter(ct, &bFound);
    if (!bFound && soapAction != nullptr) action = soapAction;
    t.setHeaderOperation(std::string(operationFromAction(action)));
    const char* cookie = MHD_lookup_connection_value(c, MHD_COOKIE_KIND, kSessionCookie);
    if (cookie != nullptr && isUsableSessionKey(cookie)) t.setSessionCookie(cookie);
  }

  // From here until its reply has gone out, a stop waits for this request.
  r.bDispatched = true;
  server.requestBegan();
  int rc = -1;
  try {
    rc = server.engine().process(&t);
  } catch (...) {
    std::fprintf(stderr, "tesk-server: process_request raised %s\n", describeCurrentException().c_str());
    rc = -1;
  }
  if (bSoap && server.sessions().enabled() && !t.sessionKey().empty()) {
    server.sessions().touch(t.sessionKey());
  }

  std::unique_ptr<ReplyBody> body = t.takeReply();
  if (!body || body->empty()) {
    if (rc == 0 && !bSoap) {
      // An empty WSDL document is answered as such.
      return queueReply(server, c, r, MHD_HTTP_OK, kTextXml, std::move(body), false);
    }
    return queueText(server, c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error\n", false);
  }
  if (bSoap) {
    const std::vector<TextPiece>& pieces = body->pieces();
    const unsigned status = isFaultReply(pieces.data(), pieces.size())
                                ? MHD_HTTP_INTERNAL_SERVER_ERROR
                                : MHD_HTTP_OK;
    return queueReply(server, c, r, status, r.bSoap12 ? kSoap12 : kTextXml, std::move(body), false);
  }
  const bool bList = r.service.empty() || r.service == "/";
  const char* type = kTextHtml;
  if (!bList && !(body->size() == kUrlNotAvailable.size() && body->text() == kUrlNotAvailable)) {
    type = kTextXml;
  }
  return queueReply(server, c, r, MHD_HTTP_OK, type, std::move(body), false);
}

MHD_Result onAccess(void* cls, MHD_Connection* c, const char* url, const char* method,
                    const char* version, const char* uploadData, size_t* uploadSize, void** conCls) {
  HttpServer& server = *static_cast<HttpServer*>(cls);
  auto* r = static_cast<HttpServer::Request*>(*conCls);

  if (r == nullptr) {  // the headers are complete: the request begins
    r = new HttpServer::Request();
    *conCls = r;
    if (server.accessLog().isOpen()) {
      r->method = method;
      r->path = url;
      r->version = version;
    }
    RouteResult route = routeRequest(method, url);
    r->route = route.route;
    r->service = std::string(route.service);
    std::uint64_t length = 0;
    if (parseContentLength(header(c, MHD_HTTP_HEADER_CONTENT_LENGTH), &length)) {
      if (length > server.options().maxBody) {
        // Answered before the body is read; the connection closes after the reply.
        return queueText(server, c, *r, MHD_HTTP_CONTENT_TOO_LARGE, "Content Too Large\n", true);
      }
      // Room for what is announced, but not more than a little up front: an
      // announcement costs the client nothing.
      if (route.route == Route::SoapRequest) {
        r->transport.body().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, 256 * 1024)));
      }
    }
    // Everything else is answered once the request has been read whole, so
    // that the connection stays usable for the next one.
    return MHD_YES;
  }

  if (*uploadSize != 0) {  // a piece of the body
    const auto limit = std::chrono::seconds(server.options().requestTimeout);
    if (Clock::now() - r->start > limit) return MHD_NO;  // too slow: the connection is closed
    std::string& body = r->transport.body();
    r->received += *uploadSize;
    if (!r->bOversize && r->received > server.options().maxBody) {
      r->bOversize = true;  // read on and drop the rest: the reply can only come at the end
      std::string().swap(body);
    }
    // Only a SOAP request's body is kept; a page or an error needs none.
    if (!r->bOversize && r->route == Route::SoapRequest) body.append(uploadData, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }

  if (r->bOversize) {
    return queueText(server, c, *r, MHD_HTTP_CONTENT_TOO_LARGE, "Content Too Large\n", true);
  }
  if (r->route == Route::MethodNotAllowed) {
    return queueText(server, c, *r, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed\n", false,
                     "GET, POST");
  }
  if (r->route == Route::NotFound) {
    return queueText(server, c, *r, MHD_HTTP_NOT_FOUND, "Not Found\n", false);
  }
  return dispatch(server, c, *r);
}

void onCompleted(void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode toe) {
  HttpServer& server = *static_cast<HttpServer*>(cls);
  auto* r = static_cast<HttpServer::Request*>(*conCls);
  if (r == nullptr) return;
  if (server.accessLog().isOpen()) {
    long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - r->start).count());
    int status = toe == MHD_REQUEST_TERMINATED_COMPLETED_OK ? r->status : 0;
    server.accessLog().write(clientAddress(c), r->method, r->path, r->version, status, r->bytes, micros);
  }
  if (r->bDispatched) server.requestEnded();
  delete r;
  *conCls = nullptr;
}

void onConnection(void* cls, MHD_Connection* c, void** socketContext,
                  MHD_ConnectionNotificationCode code) {
  (void)cls;
  (void)socketContext;
  if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return;
  int one = 1;
  ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

}  // namespace

HttpServer::HttpServer(const ServerOptions& options, EngineLibrary& engine, SessionRegistry& sessions,
                       AccessLog& accessLog)
    : m_Options(options), m_Engine(engine), m_Sessions(sessions), m_AccessLog(accessLog) {}

HttpServer::~HttpServer() {
  if (m_pDaemon != nullptr) MHD_stop_daemon(m_pDaemon);
  if (m_iListenFd >= 0) ::close(m_iListenFd);
}

bool HttpServer::listen(std::string* error) {
  const std::string where = m_Options.bind + ":" + std::to_string(m_Options.port);
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(m_Options.bind.c_str(), std::to_string(m_Options.port).c_str(), &hints, &res) != 0 ||
      res == nullptr) {
    *error = "cannot listen: '" + m_Options.bind + "' is not a numeric IPv4 or IPv6 address";
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
  m_bIPv6 = res->ai_family == AF_INET6;
  int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (m_bIPv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
  if (::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof(bound);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
    m_iPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  m_iListenFd = fd;
  return true;
}

bool HttpServer::start(std::string* error) {
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
  if (m_bIPv6) flags |= MHD_USE_IPv6;
  MHD_OptionItem options[] = {
      {MHD_OPTION_LISTEN_SOCKET, m_iListenFd, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(m_Options.threads), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(m_Options.idleTimeout), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&onCompleted), this},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&onConnection), this},
      {MHD_OPTION_END, 0, nullptr},
  };
  m_pDaemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &onAccess, this, MHD_OPTION_ARRAY,
                               options, MHD_OPTION_END);
  if (m_pDaemon == nullptr) {
    *error = "cannot start the HTTP server on " + url();
    return false;
  }
  m_iListenFd = -1;  // the daemon owns the listening socket now
  return true;
}

void HttpServer::stop(std::chrono::milliseconds drain) {
  if (m_pDaemon == nullptr) return;
  m_bStopping.store(true, std::memory_order_relaxed);
  // No new connections; the listening socket comes back to us.
  MHD_socket listenFd = MHD_quiesce_daemon(m_pDaemon);
  if (listenFd != MHD_INVALID_SOCKET) ::close(listenFd);
  const Clock::time_point deadline = Clock::now() + drain;
  while (m_iInFlight.load(std::memory_order_relaxed) > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  MHD_stop_daemon(m_pDaemon);
  m_pDaemon = nullptr;
}

std::string HttpServer::url() const {
  std::string host = m_bIPv6 ? "[" + m_Options.bind + "]" : m_Options.bind;
  return "http://" + host + ":" + std::to_string(m_iPort) + "/";
}

}  // namespace teskhost
