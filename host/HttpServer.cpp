// File: HttpServer.cpp
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "EngineRequest.h"
#include "TeskConfigFile.h"
#include "HostTransport.h"
#include "HttpMapping.h"
#include "Metrics.h"

namespace teskhost {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A request head larger than this is refused with 431.
constexpr std::size_t kHeaderLimit = 32 * 1024;
// What a connection reads ahead at most: a head, and a read's worth of body.
constexpr std::size_t kReadBufferLimit = kHeaderLimit + 64 * 1024;
// After a reply that closes the connection, what the client still sends is
// read and dropped for a while, so that closing does not reset the
// connection before the client has read the reply.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 1024 * 1024;
// How often each loop looks for connections past their deadline: deadlines
// are kept to within this.
constexpr auto kSweep = std::chrono::milliseconds(100);
// A body whose announced length is known is given room for at most this up
// front: an announcement costs the client nothing.
constexpr std::size_t kBodyReserve = 256 * 1024;
// A connection's read buffer for request heads (a larger one grows while a
// head arrives and is given up once the connection is idle).
constexpr std::size_t kHeadBuffer = 4096;

// The request body: appended to a string, or only counted when the request
// is to be refused once it has been read.
struct RequestBody {
  struct value_type {
    std::string text;
    bool bKeep = true;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : m_Body(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      if (length && m_Body.bKeep)
        m_Body.text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kBodyReserve)));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (const auto b : beast::buffers_range_ref(buffers)) {
        if (m_Body.bKeep) m_Body.text.append(static_cast<const char*>(b.data()), b.size());
        n += b.size();
      }
      return n;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& m_Body;
  };
};

using Parser = http::request_parser<RequestBody>;

// A whole reply for a raw, best-effort write on a socket nobody else writes to.
std::string rawReply(int status, std::string_view detail) {
  const std::string body = errorText(status, detail);
  return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\nDate: " + httpDate() +
         "\r\nContent-Type: " + kTextPlain + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return a.size() == b.size() && beast::iequals(a, b); }

// "HTTP/d.d" with a major version other than 1 at the end of the request
// line in the buffer: that is a version this server does not speak (505),
// not a malformed request (400).
bool isOtherHttpVersion(const beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  std::string_view text(static_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), kHeaderLimit));
  std::size_t eol = text.find("\r\n");
  if (eol == std::string_view::npos) return false;
  std::string_view line = text.substr(0, eol);
  std::size_t sp = line.rfind(' ');
  if (sp == std::string_view::npos) return false;
  std::string_view v = line.substr(sp + 1);
  return v.size() == 8 && v.substr(0, 5) == "HTTP/" && v[5] >= '0' && v[5] <= '9' && v[6] == '.' && v[7] >= '0' &&
         v[7] <= '9' && v[5] != '1';
}

// The monitoring paths, answered by the server itself (not the engine) and
// not counted as requests.
enum class Monitor { None, Health, Ready, Metrics };
Monitor monitorPath(std::string_view path) {
  if (path == "/healthz") return Monitor::Health;
  if (path == "/readyz") return Monitor::Ready;
  if (path == "/metrics") return Monitor::Metrics;
  return Monitor::None;
}

// TLS 1.2 cipher suites: forward secrecy and authenticated encryption only
// (TLS 1.3 keeps OpenSSL's own list, which is all of that).
constexpr char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384";

std::string opensslError() {
  const unsigned long e = ERR_get_error();
  if (e == 0) return "no reason given";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof(buf));
  ERR_clear_error();
  return buf;
}

// The https context: certificate and key, TLS 1.2 and 1.3, and with a client
// CA the demand for a client certificate it signed.
std::unique_ptr<asio::ssl::context> makeTlsContext(const ServerOptions& o, std::string* error) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* c = ctx->native_handle();
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set_options(c, SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(c, SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_set_cipher_list(c, kTls12Ciphers) != 1) {
    *error = "cannot set the TLS cipher list: " + opensslError();
    return nullptr;
  }
  if (SSL_CTX_use_certificate_chain_file(c, o.tlsCert.c_str()) != 1) {
    *error = "cannot use --tls-cert '" + o.tlsCert + "': " + opensslError();
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(c, o.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = "cannot use --tls-key '" + o.tlsKey + "': " + opensslError();
    return nullptr;
  }
  if (SSL_CTX_check_private_key(c) != 1) {
    *error = "--tls-key '" + o.tlsKey + "' is not the key of --tls-cert '" + o.tlsCert + "'";
    return nullptr;
  }
  static const unsigned char kContext[] = "tesk-server";
  SSL_CTX_set_session_id_context(c, kContext, sizeof(kContext) - 1);
  if (!o.tlsClientCa.empty()) {
    if (SSL_CTX_load_verify_locations(c, o.tlsClientCa.c_str(), nullptr) != 1) {
      *error = "cannot use --tls-client-ca '" + o.tlsClientCa + "': " + opensslError();
      return nullptr;
    }
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(o.tlsClientCa.c_str());
    if (names != nullptr) SSL_CTX_set_client_CA_list(c, names);
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  return ctx;
}

// The subject of the client's verified certificate, as RFC 2253 writes it
// ("CN=alice,O=Example"); empty without one.
std::string peerSubject(SSL* ssl) {
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (cert == nullptr) return std::string();
  std::string subject;
  if (SSL_get_verify_result(ssl) == X509_V_OK) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio != nullptr) {
      if (X509_NAME_print_ex(bio, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) >= 0) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        if (n > 0) subject.assign(data, static_cast<std::size_t>(n));
      }
      BIO_free(bio);
    }
  }
  X509_free(cert);
  return subject;
}

// A request that runs this long on the thread that read it has that
// thread's loop taken over by its standby, so that the loop's other
// connections go on (their requests then go to the engine workers).
constexpr auto kTakeOver = std::chrono::milliseconds(1);
// After work, a loop looks for more without sleeping for this long: a
// client that sends its next request at once finds the thread awake.
constexpr auto kSpinAfterWork = std::chrono::microseconds(50);
// The watchdog sleeps until woken once no request has entered the engine
// for this many of its rounds (one round: kTakeOver).
constexpr unsigned kWatchRoundsBeforeNap = 1000;

// The loop whose owner this thread is (null: not a loop's owner).
thread_local const void* t_pOwnedLoop = nullptr;

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

class Connection;

struct HttpServer::Impl {
  Impl(const ServerOptions& o, EngineLibrary& e, SessionRegistry& s, AccessLog& a)
      : options(o), accessLog(a), context{o, e, s, ProxyList(), nullptr} {
    std::string ignored;
    context.proxies.parse(o.trustedProxies, &ignored);  // checked with the command line
    const std::string sUsers = tesk_auth::confValue(o.home, CONF_USERS_FILE);
    if (!sUsers.empty()) context.users = std::make_shared<tesk_auth::CredentialsFile>(sUsers);
  }

  // One event loop. Its owner thread reads and writes its connections and
  // runs their requests in the engine itself. While the owner is inside the
  // engine for longer than kTakeOver, the loop's standby thread runs the loop
  // instead (the owner's connection is left alone meanwhile: nothing of it is
  // pending on the loop, the sweep and the shutdown pass it by), and hands it
  // back when the owner returns: one thread at a time runs a loop.
  struct Loop {
    enum : int { kOwnerRuns = 0, kOwnerInEngine = 1, kStandbyRuns = 2 };
    asio::io_context io;
    std::unordered_set<Connection*> connections;  // touched by the thread running the loop
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    asio::steady_timer sweepTimer{io};
    bool bSweeping = true;  // false once the server stops
    std::thread thread;     // the owner
    std::thread standby;

    std::atomic<int> engineState{kOwnerRuns};
    std::atomic<std::int64_t> engineSince{0};  // when the owner entered the engine (steady ns)
    std::atomic<std::uint64_t> engineEntries{0};
    std::atomic<bool> wantBack{false};  // the owner is back: the standby stops running the loop
    std::mutex handMutex;
    std::condition_variable handCv;
    bool bStandbyGo = false;   // guarded by handMutex
    bool bHandedBack = false;  // guarded
    bool bQuit = false;        // guarded
  };

  // Every kSweep each loop looks for connections past their deadline.
  void sweep(Loop& loop);
  void runOwner(Loop& loop);
  void runStandby(Loop& loop);
  void watch();
  // Around a request run by the loop's owner.
  void enterEngine(Loop& loop);
  void leaveEngine(Loop& loop);

  void accept();
  void onAccept(const beast::error_code& ec, tcp::socket socket, Loop& loop);
  void refuse(tcp::socket& socket);

  const ServerOptions& options;
  AccessLog& accessLog;
  EngineContext context;
  std::unique_ptr<EngineWorkers> workers;

  int listenFd = -1;  // owned until the acceptor takes it
  bool bIPv6 = false;
  int port = 0;
  std::string localHost;  // bind address and port, for a request without a usable Host

  std::vector<std::unique_ptr<Loop>> loops;
  std::unique_ptr<tcp::acceptor> acceptor;          // on loops[0]
  std::unique_ptr<asio::steady_timer> acceptPause;  // after a failed accept (no descriptors)
  std::size_t nextLoop = 0;                         // only touched on loops[0]
  std::size_t maxConnections = 0;
  std::atomic<std::size_t> live{0};  // connections held
  std::atomic<int> inFlight{0};      // requests handed to the engine, reply not written
  std::atomic<bool> stopping{false};
  std::atomic<bool> ready{false};           // /readyz: started and not draining
  std::unique_ptr<asio::ssl::context> tls;  // https; null: plain http
  Metrics metrics;

  std::thread watchdog;
  std::mutex watchMutex;
  std::condition_variable watchCv;
  bool bWatchStop = false;                // guarded by watchMutex
  std::atomic<bool> watchNapping{false};  // the watchdog waits to be woken
};

// One client connection. Lives on one loop; every member is touched on that
// loop's thread only. Kept alive by its pending operations (and, while a
// request is with the engine, by that request's completion).
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, HttpServer::Impl::Loop& loop, tcp::socket socket)
      : m_Server(server), m_Loop(loop), m_Socket(std::move(socket)), m_Buffer(kReadBufferLimit) {}

  ~Connection() { m_Server.live.fetch_sub(1, std::memory_order_relaxed); }

  void start() {
    m_Loop.connections.insert(this);
    beast::error_code ec;
    m_Socket.set_option(tcp::no_delay(true), ec);
    const tcp::endpoint peer = m_Socket.remote_endpoint(ec);
    if (ec) {
      close();
      return;
    }
    asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
      address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    m_sPeer = address.to_string();
    const tcp::endpoint local = m_Socket.local_endpoint(ec);
    if (!ec) {
      m_sLocalHost = local.address().is_v6() ? "[" + local.address().to_string() + "]" : local.address().to_string();
      m_sLocalHost += ":" + std::to_string(local.port());
    }
    if (m_Server.tls) {
      // The handshake has the time of a request head.
      m_pTls = std::make_unique<asio::ssl::stream<tcp::socket&>>(m_Socket, *m_Server.tls);
      m_Phase = Phase::Head;
      m_PhaseStart = Clock::now();
      arm(m_PhaseStart + seconds(options().headerTimeout));
      m_pTls->async_handshake(asio::ssl::stream_base::server,
                              [self = shared_from_this()](const beast::error_code& ec) { self->onHandshake(ec); });
      return;
    }
    beginHead(Clock::now());
  }

  void onHandshake(const beast::error_code& ec) {
    if (m_Phase != Phase::Head) return;
    if (ec) {
      close();
      return;
    }
    if (!options().tlsClientCa.empty()) m_sTlsUser = peerSubject(m_pTls->native_handle());
    beginHead(Clock::now());
  }

  // Its request runs in the engine on the loop's owner thread: nobody else
  // touches the connection until it is back.
  bool inlineNow() const { return m_bInline; }

  // At shutdown: a connection without a request in flight goes now.
  void closeUnlessInFlight() {
    const bool bQuietlyDone = m_Phase == Phase::Engine && m_pJob &&
                              m_pJob->handoff.load(std::memory_order_acquire) == EngineRequest::kFinishedQuietly;
    if (bQuietlyDone || (m_Phase != Phase::Engine && m_Phase != Phase::Reply)) close();
  }

  void close() {
    if (m_Phase == Phase::Closed) return;
    std::shared_ptr<Connection> keep = std::move(m_pKeepAlive);  // released when this returns
    bool bAccount = m_Phase == Phase::Engine || m_Phase == Phase::Reply;
    bool bWorkerHasSocket = false;
    if (m_pJob) {
      if (m_pJob->tryCancel()) {
        m_pJob->onDone = nullptr;
        m_pJob.reset();
      } else if (m_pJob->finishedQuietly()) {
        bAccount = false;  // the worker has counted it
        m_pJob.reset();
      } else {
        // A worker has the request and may be writing its reply to the
        // socket: the socket closes once the request is back (onJobDone).
        bWorkerHasSocket = true;
        m_pKeepAlive = std::move(keep);
      }
    }
    if (bAccount) {
      logRequest(0, 0, 0);
      m_Server.inFlight.fetch_sub(1, std::memory_order_relaxed);
    }
    m_Phase = Phase::Closed;
    beast::error_code ec;
    if (bWorkerHasSocket) {
      m_Socket.cancel(ec);
    } else {
      m_Socket.close(ec);
    }
    m_Loop.connections.erase(this);
    m_Reply = Reply();
    m_Out.clear();
  }

 private:
  enum class Phase { Idle, Head, Body, Engine, Reply, Lingering, Closed };

  const ServerOptions& options() const { return m_Server.options; }
  std::chrono::seconds seconds(unsigned s) const { return std::chrono::seconds(s); }

  // Reads and writes go through TLS on an https connection, else straight
  // to the socket; f is called with the one in use.
  template <class F>
  void withStream(F&& f) {
    if (m_pTls) {
      f(*m_pTls);
    } else {
      f(m_Socket);
    }
  }

  // Bytes TLS has taken from the socket but not yet handed out: the socket
  // will not become readable for them.
  bool tlsHasInput() const {
    if (!m_pTls) return false;
    SSL* ssl = const_cast<asio::ssl::stream<tcp::socket&>&>(*m_pTls).native_handle();
    return SSL_pending(ssl) > 0 || BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0;
  }

  // ---- deadlines ------------------------------------------------------------

  // The loop's sweep (every kSweep) calls onTimer once the deadline has
  // passed: setting one costs nothing per request.
  void arm(Clock::time_point when) { m_Deadline = when; }

 public:
  Clock::time_point deadline() const { return m_Deadline; }
  void onTimer() {
    const Clock::time_point now = Clock::now();
    if (now < m_Deadline) return;
    m_Deadline = Clock::time_point::max();
    onDeadline(now);
  }

 private:
  // When a body or reply moving progress bytes since it began is too slow.
  Clock::time_point rateDeadline() const {
    const auto grace = seconds(options().headerTimeout);
    if (options().minRate == 0) return Clock::time_point::max();
    const auto earned = std::chrono::microseconds(
        static_cast<std::int64_t>(static_cast<double>(m_iProgress) * 1e6 / static_cast<double>(options().minRate)));
    return m_PhaseStart + grace + std::chrono::duration_cast<Clock::duration>(earned);
  }

  void onDeadline(Clock::time_point now) {
    switch (m_Phase) {
      case Phase::Idle:
      case Phase::Lingering:
        close();
        return;
      case Phase::Head:
        failRaw(408, "the request head did not arrive within --header-timeout (" +
                         std::to_string(options().headerTimeout) + " s).");
        return;
      case Phase::Body: {
        const Clock::time_point whole = m_PhaseStart + seconds(options().requestTimeout);
        const Clock::time_point d = std::min(whole, rateDeadline());
        if (now < d) {
          arm(d);
          return;
        }
        failRaw(408, now >= whole ? "the request body did not arrive within --request-timeout (" +
                                        std::to_string(options().requestTimeout) + " s)."
                                  : "the request body arrived slower than --min-rate (" +
                                        std::to_string(options().minRate) + " bytes a second).");
        return;
      }
      case Phase::Engine: {
        if (m_pJob->handoff.load(std::memory_order_acquire) == EngineRequest::kFinishedQuietly) {
          // Its reply went out and the client has sent nothing since.
          const Clock::time_point idleEnd = m_pJob->doneAt + seconds(options().idleTimeout);
          completeQuietly();
          if (now >= idleEnd) {
            close();
            return;
          }
          arm(idleEnd);
          ensureReadWait();
          return;
        }
        const Clock::time_point waitEnd = m_pJob->queuedAt() + seconds(options().requestTimeout);
        if (m_pJob->state() == EngineJob::kQueued && now >= waitEnd && m_pJob->tryCancel()) {
          // Still waiting for a worker: answered without running.
          m_pJob->onDone = nullptr;
          m_pJob.reset();
          Reply r = errorReply(503,
                               "the request waited for an engine worker longer than --request-timeout "
                               "allows; it was not run. Retry later.");
          r.bRetryAfter = true;
          std::shared_ptr<Connection> keep = std::move(m_pKeepAlive);
          writeReply(std::move(r));
          return;
        }
        // Running (it runs to its end), or still queued: look again.
        const Clock::time_point next = now + seconds(options().idleTimeout);
        arm(m_pJob->state() == EngineJob::kQueued ? std::min(waitEnd, next) : next);
        return;
      }
      case Phase::Reply: {
        const Clock::time_point d =
            options().minRate > 0 ? rateDeadline() : m_LastProgress + seconds(options().idleTimeout);
        if (now < d) {
          arm(d);
          return;
        }
        close();  // the client does not read its reply
        return;
      }
      case Phase::Closed:
        return;
    }
  }

  // A reply written straight to the socket while nothing else is written to
  // it (the head or body was still being read), then the connection goes.
  // (Over TLS nothing can be written beside a read in progress: the
  // connection only closes.)
  void failRaw(int status, const std::string& detail) {
    std::size_t sent = 0;
    if (!m_pTls) {
      const std::string text = rawReply(status, detail);
      const ssize_t n = ::send(m_Socket.native_handle(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent = static_cast<std::size_t>(n);
    }
    m_iStatus = status;
    logRequest(status, 0, sent);
    close();
  }

  // ---- reading a request ------------------------------------------------------

  // A kept-alive connection waits for its next request's first byte.
  void waitForRequest() {
    m_Parser.reset();
    if (m_Buffer.size() > 0 || m_bReadable || tlsHasInput()) {  // a pipelined request is here already
      m_bReadable = false;
      beginHead(Clock::now());
      return;
    }
    // An idle connection keeps a small read buffer only: room for a
    // typical request head in one read.
    if (m_Buffer.capacity() > kHeadBuffer) m_Buffer.shrink_to_fit();
    m_Phase = Phase::Idle;
    arm(Clock::now() + seconds(options().idleTimeout));
    ensureReadWait();
  }

  // One wait for the socket to become readable serves the idle connection
  // (its next request) and the one whose request is with the engine (the
  // client going away, or sending its next request).
  void ensureReadWait() {
    if (m_bReadWait) return;
    m_bReadWait = true;
    m_Socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const beast::error_code& ec) {
      self->m_bReadWait = false;
      self->onReadable(ec);
    });
  }

  void onReadable(const beast::error_code& ec) {
    if (ec == asio::error::operation_aborted) return;
    switch (m_Phase) {
      case Phase::Idle:
        if (ec) {
          close();
        } else {
          beginHead(Clock::now());
        }
        return;
      case Phase::Engine:
        readableWhileWithTheEngine(ec);
        return;
      case Phase::Reply:
        if (!ec) m_bReadable = true;  // the next request: read once the reply is out
        return;
      default:
        return;
    }
  }

  void readableWhileWithTheEngine(const beast::error_code& ec) {
    if (!ec && m_pJob->finishedQuietly()) {  // the next request (or the end: the read tells)
      completeQuietly();
      beginHead(Clock::now());
      return;
    }
    // From here on the worker tells us when it is done.
    bool bGone = static_cast<bool>(ec);
    if (!bGone) {
      char c;
      const ssize_t n = ::recv(m_Socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        ensureReadWait();
        return;
      }
      bGone = n <= 0;
    }
    if (bGone) {
      peerGone();
      return;
    }
    m_bReadable = true;  // the next request is arriving: read once this reply is out
  }

  // The worker wrote the reply whole and did the rest: the connection is idle.
  void completeQuietly() {
    m_pJob.reset();
    m_sMethod.clear();  // logged by the worker
    m_bCount = false;   // and counted
    m_Phase = Phase::Idle;
    m_Parser.reset();
    m_pKeepAlive.reset();  // callers hold the connection themselves
  }

  void beginHead(Clock::time_point start) {
    m_Phase = Phase::Head;
    m_PhaseStart = start;
    m_RequestStart = start;
    m_iStatus = 0;
    m_sMethod.clear();
    m_sTarget.clear();
    m_sVersion.clear();
    m_Soap = SoapNames();
    m_sOperation.clear();
    m_sService.clear();
    m_bCount = false;
    m_iBytesIn = 0;
    m_Parser.emplace();
    if (m_Buffer.capacity() < kHeadBuffer) m_Buffer.reserve(kHeadBuffer);
    m_Parser->header_limit(kHeaderLimit);
    m_Parser->body_limit(options().maxBody);
    arm(start + seconds(options().headerTimeout));
    withStream([this](auto& stream) {
      http::async_read_header(stream, m_Buffer, *m_Parser,
                              [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                                self->m_iBytesIn += n;
                                self->onHead(ec);
                              });
    });
  }

  static bool isGone(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted || ec == asio::error::broken_pipe || ec == http::error::partial_message;
  }

  void onHead(const beast::error_code& ec) {
    if (m_Phase != Phase::Head) return;
    if (ec) {
      if (isGone(ec)) {
        close();
        return;
      }
      m_bCount = true;
      if (m_Parser->is_header_done() || ec == http::error::body_limit) rememberRequestLine();
      if (ec == http::error::body_limit) {
        answerNow(errorReply(
            413, "the request body is larger than --max-body (" + std::to_string(options().maxBody) + " bytes).",
            true));
      } else if (ec == http::error::header_limit) {
        answerNow(errorReply(431, "the request head is larger than " + std::to_string(kHeaderLimit) + " bytes.", true));
      } else if (ec == http::error::bad_version && isOtherHttpVersion(m_Buffer)) {
        answerNow(errorReply(505, "this server speaks HTTP/1.0 and HTTP/1.1 only.", true));
      } else if (ec == http::error::multiple_content_length) {
        answerNow(errorReply(400, "the request has more than one Content-Length header.", true));
      } else if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding) {
        answerNow(errorReply(400,
                             "the length of the request body is ambiguous (Content-Length and "
                             "Transfer-Encoding must be one plain decimal number or chunked, not both).",
                             true));
      } else if (ec == http::error::bad_target) {
        answerNow(errorReply(400,
                             "the request target holds a character that does not belong there "
                             "(a control character or a blank).",
                             true));
      } else {
        answerNow(errorReply(400, "the request is not well-formed HTTP/1.1 (" + ec.message() + ").", true));
      }
      return;
    }
    rememberRequestLine();
    m_bCount = true;
    const auto& req = m_Parser->get();
    m_bKeepAlive = req.keep_alive();
    m_bHttp10 = req.version() < 11;

    // (Kept per thread: a request head allocates nothing for them.)
    thread_local std::vector<std::string_view> lengths, encodings;
    lengths.clear();
    encodings.clear();
    for (const auto& field : req) {
      if (field.name() == http::field::content_length) lengths.push_back(field.value());
      if (field.name() == http::field::transfer_encoding) encodings.push_back(field.value());
    }
    const std::string framing = framingProblem(lengths, encodings);
    if (!framing.empty()) {
      answerNow(errorReply(400, framing, true));
      return;
    }
    std::string& path = m_sPath;
    if (!decodePath(targetPath(req.target()), &path)) {
      answerNow(errorReply(400, "the request target holds a control character.", true));
      return;
    }
    const RouteResult route = routeRequest(req.method_string(), path);
    m_bHead = req.method() == http::verb::head;

    Reply refusal;
    const Monitor monitor = monitorPath(path);
    if (monitor != Monitor::None) {
      m_bCount = false;
      refusal = monitorReply(monitor, req.method());
    } else
      switch (route.route) {
        case Route::MethodNotAllowed:
          refusal = errorReply(405, "this server answers GET, HEAD and POST only.");
          refusal.allow = kAllowedMethods;
          break;
        case Route::NotFound:
          refusal = errorReply(404, "nothing is served at this path (services are below /tesk/).");
          break;
        case Route::SoapRequest: {
          const std::string_view type = req[http::field::content_type];
          if (!type.empty() && !isSoapRequestType(type)) {
            refusal = errorReply(415,
                                 "a SOAP request is sent as text/xml, application/soap+xml or "
                                 "application/xml, not '" +
                                     std::string(type) + "'.");
            break;
          }
          if (!parseContentEncoding(req[http::field::content_encoding], &m_Codings)) {
            refusal = errorReply(415, "the request body's Content-Encoding is none of gzip and deflate.");
          }
          break;
        }
        case Route::BrowserPage:
          break;
      }
    m_Route = monitor != Monitor::None ? Route::NotFound : route.route;
    m_sService = std::string(route.service);

    const std::string_view expect = req[http::field::expect];
    const bool bExpect = !expect.empty();
    if (bExpect && !equalsIgnoreCase(expect, "100-continue")) {
      answerNow(errorReply(417, "the only expectation this server meets is 100-continue.", true));
      return;
    }
    if (refusal.status != 0) {
      if (bExpect || m_Parser->is_done()) {
        // The client waits before it sends its body, or has none: answered
        // now (and, with a body still to come, the connection closes).
        refusal.bClose = refusal.bClose || !m_Parser->is_done();
        answerNow(std::move(refusal));
        return;
      }
      // Read (and drop) the body first, so that the connection stays usable.
      m_Refusal = std::move(refusal);
      m_Parser->get().body().bKeep = false;
    } else if (route.route != Route::SoapRequest) {
      m_Parser->get().body().bKeep = false;  // a page needs no body
    }
    if (bExpect && !m_Parser->is_done() && !m_bHttp10) {
      static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (m_pTls) {
        // The body is read once the interim reply is out.
        beginBody(false);
        asio::async_write(*m_pTls, asio::buffer(kContinue, sizeof(kContinue) - 1),
                          [self = shared_from_this()](const beast::error_code& e, std::size_t) {
                            if (self->m_Phase != Phase::Body) return;
                            if (e) {
                              self->close();
                            } else {
                              self->readBody();
                            }
                          });
        return;
      }
      // Nothing else is being written: the interim reply goes straight out.
      if (::send(m_Socket.native_handle(), kContinue, sizeof(kContinue) - 1, MSG_DONTWAIT | MSG_NOSIGNAL) !=
          static_cast<ssize_t>(sizeof(kContinue) - 1)) {
        close();
        return;
      }
    }
    beginBody(true);
  }

  // The answer to /healthz, /readyz and /metrics.
  Reply monitorReply(Monitor monitor, http::verb method) {
    if (method != http::verb::get && method != http::verb::head) {
      Reply r = errorReply(405, "this path answers GET and HEAD only.");
      r.allow = "GET, HEAD";
      return r;
    }
    Reply r;
    r.status = 200;
    r.body = std::make_unique<ReplyBody>();
    switch (monitor) {
      case Monitor::Health:
        r.body->appendCopy("ok\n", 3);
        break;
      case Monitor::Ready:
        if (m_Server.ready.load(std::memory_order_relaxed)) {
          r.body->appendCopy("ready\n", 6);
        } else {
          r = errorReply(503, "the server is stopping.");
        }
        break;
      case Monitor::Metrics: {
        Metrics::Gauges g;
        g.inFlight = m_Server.inFlight.load(std::memory_order_acquire);
        g.queued = m_Server.workers ? m_Server.workers->queued() : 0;
        g.connections = m_Server.live.load(std::memory_order_relaxed);
        g.sessions = m_Server.context.sessions.size();
        const std::string text = m_Server.metrics.render(g);
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        r.body->appendCopy(text.data(), text.size());
        break;
      }
      case Monitor::None:
        break;
    }
    return r;
  }

  void rememberRequestLine() {
    if (!m_Server.accessLog.isOpen() || !m_sMethod.empty()) return;
    const auto& req = m_Parser->get();
    m_sMethod = std::string(req.method_string());
    m_sTarget = std::string(req.target());
    m_sVersion = "HTTP/" + std::to_string(req.version() / 10) + "." + std::to_string(req.version() % 10);
    const auto action = req.find("SOAPAction");
    m_Soap.bAction = action != req.end();
    if (m_Soap.bAction) m_Soap.action = std::string(SoapNames::unquoted(action->value()));
  }

  void beginBody(bool bRead) {
    m_Phase = Phase::Body;
    m_PhaseStart = Clock::now();
    m_iProgress = 0;
    arm(std::min(m_PhaseStart + seconds(options().requestTimeout), rateDeadline()));
    if (bRead) readBody();
  }

  void readBody() {
    if (m_Parser->is_done()) {
      onBodyDone();
      return;
    }
    auto& req = m_Parser->get();
    if (req.body().bKeep && !m_Parser->chunked() && m_Parser->content_length()) {
      // A body of announced length is read straight into the request's
      // text, in reads as large as what has arrived.
      const std::uint64_t length = *m_Parser->content_length();
      std::string& body = req.body().text;
      body.swap(m_sSpareBody);  // the last request's storage, when it was not large
      body.clear();
      const auto data = m_Buffer.data();
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), length));
      body.append(static_cast<const char*>(data.data()), take);
      m_Buffer.consume(take);
      m_iProgress += take;
      m_iBytesIn += take;
      m_iBodyLeft = length - take;
      readBodyDirect();
      return;
    }
    withStream([this](auto& stream) {
      http::async_read_some(
          stream, m_Buffer, *m_Parser,
          [self = shared_from_this()](const beast::error_code& ec, std::size_t n) { self->onBodyPiece(ec, n); });
    });
  }

  void readBodyDirect() {
    if (m_iBodyLeft == 0) {
      onBodyDone();
      return;
    }
    std::string& body = m_Parser->get().body().text;
    const std::size_t have = body.size();
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_iBodyLeft, std::max(kBodyReserve, have)));
    body.resize(have + room);
    withStream([this, &body, have, room](auto& stream) {
      stream.async_read_some(asio::buffer(&body[have], room),
                             [self = shared_from_this(), have](const beast::error_code& ec, std::size_t n) {
                               self->onBodyDirect(ec, have, n);
                             });
    });
  }

  void onBodyDirect(const beast::error_code& ec, std::size_t have, std::size_t n) {
    if (m_Phase != Phase::Body) return;
    m_Parser->get().body().text.resize(have + n);
    m_iProgress += n;
    m_iBytesIn += n;
    m_iBodyLeft -= n;
    if (!ec) {
      readBodyDirect();
      return;
    }
    if (isGone(ec) || ec == asio::ssl::error::stream_truncated) {
      close();
    } else {
      answerNow(errorReply(400, "the request body is not well-formed (" + ec.message() + ").", true));
    }
  }

  void onBodyPiece(const beast::error_code& ec, std::size_t n) {
    if (m_Phase != Phase::Body) return;
    m_iProgress += n;
    m_iBytesIn += n;
    if (!ec) {
      readBody();
      return;
    }
    if (isGone(ec)) {
      close();
    } else if (ec == http::error::body_limit) {
      answerNow(errorReply(
          413, "the request body is larger than --max-body (" + std::to_string(options().maxBody) + " bytes).", true));
    } else {
      answerNow(errorReply(400, "the request body is not well-formed (" + ec.message() + ").", true));
    }
  }

  void onBodyDone() {
    if (m_Refusal.status != 0) {
      Reply r = std::move(m_Refusal);
      m_Refusal = Reply();
      answerNow(std::move(r));
      return;
    }
    auto& req = m_Parser->get();
    auto job = std::make_shared<EngineRequest>(m_Server.context);
    job->bSoap = m_Route == Route::SoapRequest;
    job->bHead = m_bHead;
    job->service = m_sService;
    job->peer = m_sPeer;
    job->bTls = m_pTls != nullptr;
    if (m_Route == Route::SoapRequest) {
      job->authorization = std::string(req[http::field::authorization]);
      job->pAuth = m_pAuth;
    }
    job->localHost = m_sLocalHost;
    job->acceptEncoding = std::string(req[http::field::accept_encoding]);
    if (job->bSoap) {
      HostTransport& t = job->transport;
      t.body() = std::move(req.body().text);
      job->codings = std::move(m_Codings);
      const std::string_view type = req[http::field::content_type];
      const std::string_view soapAction = req["SOAPAction"];
      job->bSoap12 = !type.empty() && isSoap12ContentType(type);
      std::string action;
      bool bFound = false;
      if (job->bSoap12) action = actionParameter(type, &bFound);
      if (!bFound && req.find("SOAPAction") != req.end()) action = std::string(soapAction);
      t.setHeaderOperation(std::string(operationFromAction(action)));
      if (m_Server.accessLog.isOpen() && (bFound || m_Soap.bAction)) {
        m_Soap.bAction = true;
        m_Soap.action = std::string(SoapNames::unquoted(action));
      }
      const auto cookies = req.equal_range(http::field::cookie);
      for (auto it = cookies.first; it != cookies.second; ++it) {
        bool bCookie = false;
        const std::string_view key = sessionCookieValue(it->value(), &bCookie);
        if (bCookie) {
          if (isUsableSessionKey(key)) t.setSessionCookie(std::string(key));
          break;
        }
      }
    } else {
      job->bSchema = schemaRequested(targetQuery(req.target()), &job->schema);
      job->host = std::string(req[http::field::host]);
      job->forwardedProto = std::string(req["X-Forwarded-Proto"]);
      job->forwardedHost = std::string(req["X-Forwarded-Host"]);
      job->forwarded = std::string(req[http::field::forwarded]);
    }
    if (!m_sTlsUser.empty()) job->transport.setUser(m_sTlsUser, std::string());
    job->transport.setNodeId(options().nodeId);
    // Over TLS every byte goes through the connection's stream.
    job->socketFd = m_pTls ? -1 : m_Socket.native_handle();
    job->bKeepAlive = m_bKeepAlive;
    job->bHttp10 = m_bHttp10;
    job->pStopping = &m_Server.stopping;
    job->pInFlight = &m_Server.inFlight;
    // Bytes of a next request already read: the connection must be told when
    // the reply is out (no new bytes will wake it).
    if (m_Buffer.size() > 0) job->handoff.store(EngineRequest::kWantsWord, std::memory_order_relaxed);
    if (m_Server.accessLog.isOpen()) {
      job->pAccessLog = &m_Server.accessLog;
      job->logMethod = m_sMethod;
      job->logTarget = m_sTarget;
      job->logVersion = m_sVersion;
      job->logSoap = m_Soap;
    }
    job->requestStart = m_RequestStart;
    if (m_bCount) {
      job->pMetrics = &m_Server.metrics;
      job->bytesIn = m_iBytesIn;
    }
    if (runInline(job)) return;
    // The worker hands the request back on this connection's loop; until
    // then the connection keeps itself (m_pKeepAlive), so that the worker
    // holds no part of it.
    job->onDone = [connection = this, raw = job.get(), &io = m_Loop.io] {
      asio::post(io, [connection, raw] { connection->onJobDone(raw); });
    };
    if (!m_Server.workers->submit(job)) {
      job->onDone = nullptr;
      Reply r =
          errorReply(503, "all " + std::to_string(m_Server.workers->threads()) + " engine workers are busy and " +
                              std::to_string(m_Server.workers->capacity()) + " requests wait already. Retry later.");
      r.bRetryAfter = true;
      answerNow(std::move(r));
      return;
    }
    m_pJob = std::move(job);
    m_pKeepAlive = shared_from_this();
    m_Phase = Phase::Engine;
    m_Server.inFlight.fetch_add(1, std::memory_order_relaxed);
    arm(Clock::now() + seconds(std::min(options().requestTimeout, options().idleTimeout)));
    ensureReadWait();
  }

  // The client went away while its request is with the engine: a request
  // still waiting for a worker is dropped, and one that runs closes the
  // connection once it is back.
  void peerGone() {
    if (m_pJob->tryCancel()) {
      m_pJob->onDone = nullptr;
      m_pJob.reset();  // no worker will have it: close() need not wait for it
      close();
      return;
    }
    if (m_pJob->finishedQuietly()) {
      completeQuietly();
      close();
      return;
    }
    m_bPeerGone = true;
  }

  // Runs the request here, on the loop's owner thread, when it owns the loop
  // and a place in the engine is free; false: it goes to the workers.
  bool runInline(const std::shared_ptr<EngineRequest>& job) {
    if (t_pOwnedLoop != &m_Loop) return false;  // the standby runs the loop
    if (!m_Server.workers->enterInline()) return false;
    m_Phase = Phase::Engine;
    m_bInline = true;
    m_Server.inFlight.fetch_add(1, std::memory_order_relaxed);
    m_Server.enterEngine(m_Loop);
    job->run();
    m_Server.workers->leaveInline();
    m_Server.leaveEngine(m_Loop);
    m_bInline = false;
    if (!m_Loop.bSweeping) {  // the server stopped meanwhile
      close();
      return true;
    }
    job->writeNow();
    // The request's text is read no more: its storage serves the next body
    // of this connection, unless it is large.
    std::string& text = job->transport.body();
    if (text.capacity() <= kBodyReserve) m_sSpareBody.swap(text);
    takeBack(*job);
    return true;
  }

  void onJobDone(EngineRequest* job) {
    std::shared_ptr<Connection> keep = std::move(m_pKeepAlive);  // released when this returns
    if (m_pJob.get() != job) return;
    std::shared_ptr<EngineRequest> held = std::move(m_pJob);
    beast::error_code ignored;
    if (m_Phase == Phase::Closed) {
      m_Socket.close(ignored);  // put off while the worker had the socket
      return;
    }
    if (m_Phase != Phase::Engine) return;
    takeBack(*held);
  }

  // The request is back from the engine with its reply, of which the first
  // `written` bytes are out already.
  void takeBack(EngineRequest& done) {
    EngineRequest* held = &done;
    m_Soap = std::move(held->logSoap);  // with the operation the worker found
    m_sOperation = std::move(held->operation);
    if (held->bWriteFailed) {
      close();
      return;
    }
    if (held->written == held->total) {  // the worker wrote it all
      m_iStatus = held->reply.status;
      finishReply(held->total - held->head.size(), held->total, held->bCloseAfter, m_bPeerGone);
      return;
    }
    if (m_bPeerGone) {
      close();
      return;
    }
    sendReply(std::move(held->reply), std::move(held->head), held->written, held->bCloseAfter);
  }

  // ---- writing a reply --------------------------------------------------------

  // A reply for a request the engine never saw.
  void answerNow(Reply r) {
    m_Server.inFlight.fetch_add(1, std::memory_order_relaxed);
    m_Phase = Phase::Engine;  // counted as in flight until written
    writeReply(std::move(r));
  }

  void writeReply(Reply r) {
    const bool bCloseAfter = r.bClose || !m_bKeepAlive || m_Server.stopping.load(std::memory_order_relaxed);
    std::string head = replyHead(r, bCloseAfter, m_bHttp10);
    sendReply(std::move(r), std::move(head), 0, bCloseAfter);
  }

  // Writes what is left of a reply after its first `written` bytes.
  void sendReply(Reply r, std::string head, std::size_t written, bool bCloseAfter) {
    m_Reply = std::move(r);
    m_sHead = std::move(head);
    m_bCloseAfter = bCloseAfter;
    m_Phase = Phase::Reply;
    m_PhaseStart = Clock::now();
    m_LastProgress = m_PhaseStart;
    m_iProgress = 0;
    m_iAlreadyWritten = written;
    m_iStatus = m_Reply.status;

    m_Out.clear();
    m_Out.emplace_back(m_sHead.data(), m_sHead.size());
    if (m_Reply.body && !m_bHead) {
      for (const TextPiece& p : m_Reply.body->pieces()) m_Out.emplace_back(p.data, p.size);
    }
    std::size_t skip = written;  // drop what the worker wrote
    std::size_t first = 0;
    while (first < m_Out.size() && skip >= m_Out[first].size()) skip -= m_Out[first++].size();
    m_Out.erase(m_Out.begin(), m_Out.begin() + static_cast<std::ptrdiff_t>(first));
    if (!m_Out.empty()) m_Out[0] += skip;

    arm(options().minRate > 0 ? rateDeadline() : m_LastProgress + seconds(options().idleTimeout));
    withStream([this](auto& stream) {
      asio::async_write(
          stream, m_Out,
          [this](const beast::error_code& ec, std::size_t n) -> std::size_t {
            if (n != m_iProgress) {
              m_iProgress = n;
              m_LastProgress = Clock::now();
            }
            return ec ? 0 : 1024 * 1024;
          },
          [self = shared_from_this()](const beast::error_code& ec, std::size_t n) { self->onWritten(ec, n); });
    });
  }

  void onWritten(const beast::error_code& ec, std::size_t n) {
    if (m_Phase != Phase::Reply) return;
    const std::size_t all = m_iAlreadyWritten + n;
    finishReply(all > m_sHead.size() ? all - m_sHead.size() : 0, all, m_bCloseAfter, static_cast<bool>(ec));
  }

  // The reply has gone (or could not): the next request, or the end.
  void finishReply(std::size_t bodyBytes, std::size_t wireBytes, bool bCloseAfter, bool bFailed) {
    logRequest(m_iStatus, bodyBytes, wireBytes);
    m_Server.inFlight.fetch_sub(1, std::memory_order_release);  // after the metrics: a scrape that sees it sees them
    m_Reply = Reply();                                          // the serializer's buffers go back now
    m_Out.clear();
    m_Phase = Phase::Idle;
    if (bFailed) {
      close();
    } else if (bCloseAfter) {
      linger();
    } else {
      waitForRequest();
    }
  }

  // Shuts the sending side and reads what the client still sends until it
  // closes too (or for a short while), then closes.
  void linger() {
    m_Phase = Phase::Lingering;
    m_Parser.reset();
    beast::error_code ignored;
    m_Socket.shutdown(tcp::socket::shutdown_send, ignored);
    m_iProgress = 0;
    arm(Clock::now() + kLingerTime);
    drain();
  }

  void drain() {
    m_Buffer.consume(m_Buffer.size());
    m_Socket.async_read_some(m_Buffer.prepare(16 * 1024),
                             [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                               if (self->m_Phase != Phase::Lingering) return;
                               self->m_iProgress += n;
                               if (ec || self->m_iProgress > kLingerBytes) {
                                 self->close();
                                 return;
                               }
                               self->drain();
                             });
  }

  // The access log line and the metrics of the request that ends; status 0:
  // it ended unanswered (not counted).
  void logRequest(int status, std::size_t bytes, std::size_t wireBytes) {
    if (m_bCount && status != 0) {
      m_Server.metrics.record(m_sService, m_sOperation, status, Clock::now() - m_RequestStart, m_iBytesIn, wireBytes);
    }
    m_bCount = false;
    if (!m_Server.accessLog.isOpen() || m_sMethod.empty()) return;
    const long micros =
        static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_RequestStart).count());
    m_Server.accessLog.write(m_sPeer, m_sMethod, m_sTarget, m_sVersion, status, bytes, micros, m_Soap);
    m_sMethod.clear();
  }

  HttpServer::Impl& m_Server;
  HttpServer::Impl::Loop& m_Loop;
  tcp::socket m_Socket;
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> m_pTls;  // https: over m_Socket
  std::string m_sTlsUser;                                   // the client certificate's subject
  beast::flat_buffer m_Buffer;
  std::optional<Parser> m_Parser;
  Phase m_Phase = Phase::Head;
  Clock::time_point m_PhaseStart;
  Clock::time_point m_RequestStart;
  Clock::time_point m_Deadline = Clock::time_point::max();
  Clock::time_point m_LastProgress;
  std::size_t m_iProgress = 0;  // bytes of the body read, or of the reply written, in this phase
  std::string m_sPeer;
  // The connection's HTTP Basic credentials, verified once (BasicAuth.h).
  std::shared_ptr<ConnectionAuth> m_pAuth = std::make_shared<ConnectionAuth>();
  std::string m_sLocalHost;

  // The request being read.
  bool m_bKeepAlive = true;
  bool m_bHttp10 = false;
  bool m_bHead = false;
  Route m_Route = Route::NotFound;
  std::string m_sService;
  std::string m_sPath;       // the target's path, decoded
  std::string m_sSpareBody;  // storage for the next request body (see runInline)
  std::vector<Coding> m_Codings;
  Reply m_Refusal;                           // status 0: none; else answered once the body is read
  std::shared_ptr<EngineRequest> m_pJob;     // with the engine workers
  std::shared_ptr<Connection> m_pKeepAlive;  // itself, while m_pJob is out
  std::uint64_t m_iBodyLeft = 0;             // of a body read straight into its text
  bool m_bPeerGone = false;
  bool m_bInline = false;    // its request runs on the owner thread (runInline)
  bool m_bReadWait = false;  // a wait for readability is pending
  bool m_bReadable = false;  // the client sent more while a reply was made or written

  // The reply being written.
  Reply m_Reply;
  std::string m_sHead;
  std::vector<asio::const_buffer> m_Out;
  std::size_t m_iAlreadyWritten = 0;  // of the reply, by the worker
  bool m_bCloseAfter = false;
  int m_iStatus = 0;

  // For the metrics: the request is counted once it is answered.
  bool m_bCount = false;
  std::uint64_t m_iBytesIn = 0;
  std::string m_sOperation;

  // For the access log (only with one).
  std::string m_sMethod, m_sTarget, m_sVersion;
  SoapNames m_Soap;
};

void HttpServer::Impl::sweep(Loop& loop) {
  if (!loop.bSweeping) return;
  const Clock::time_point now = Clock::now();
  std::vector<std::shared_ptr<Connection>> due;
  for (Connection* c : loop.connections) {
    if (!c->inlineNow() && c->deadline() <= now) due.push_back(c->shared_from_this());
  }
  for (const auto& c : due) c->onTimer();
  loop.sweepTimer.expires_after(kSweep);
  loop.sweepTimer.async_wait([this, &loop](const beast::error_code& ec) {
    if (!ec) sweep(loop);
  });
}

void HttpServer::Impl::runOwner(Loop& loop) {
  t_pOwnedLoop = &loop;
  Clock::time_point lastWork = Clock::now();
  for (;;) {
    if (loop.io.poll() > 0) {
      lastWork = Clock::now();
      continue;
    }
    if (loop.io.stopped()) break;
    if (Clock::now() - lastWork < kSpinAfterWork) continue;
    if (loop.io.run_one() == 0) break;
    lastWork = Clock::now();
  }
  t_pOwnedLoop = nullptr;
}

void HttpServer::Impl::runStandby(Loop& loop) {
  std::unique_lock<std::mutex> lock(loop.handMutex);
  for (;;) {
    loop.handCv.wait(lock, [&loop] { return loop.bStandbyGo || loop.bQuit; });
    if (!loop.bStandbyGo) return;
    loop.bStandbyGo = false;
    lock.unlock();
    while (!loop.wantBack.load(std::memory_order_acquire)) {
      if (loop.io.run_one() == 0) break;
    }
    lock.lock();
    loop.wantBack.store(false, std::memory_order_relaxed);
    loop.bHandedBack = true;
    loop.handCv.notify_all();
  }
}

void HttpServer::Impl::enterEngine(Loop& loop) {
  loop.engineSince.store(steadyNanos(), std::memory_order_relaxed);
  loop.engineEntries.fetch_add(1, std::memory_order_relaxed);
  loop.engineState.store(Loop::kOwnerInEngine, std::memory_order_seq_cst);
  if (watchNapping.load(std::memory_order_seq_cst) && watchNapping.exchange(false)) {
    std::lock_guard<std::mutex> lock(watchMutex);
    watchCv.notify_one();
  }
}

void HttpServer::Impl::leaveEngine(Loop& loop) {
  int expected = Loop::kOwnerInEngine;
  if (loop.engineState.compare_exchange_strong(expected, Loop::kOwnerRuns, std::memory_order_acq_rel)) return;
  // The standby runs the loop: it stops once it sees the owner back (the
  // empty handler wakes it from its wait for events).
  std::unique_lock<std::mutex> lock(loop.handMutex);
  loop.wantBack.store(true, std::memory_order_release);
  asio::post(loop.io, [] {});
  loop.handCv.wait(lock, [&loop] { return loop.bHandedBack; });
  loop.bHandedBack = false;
  loop.engineState.store(Loop::kOwnerRuns, std::memory_order_relaxed);
}

void HttpServer::Impl::watch() {
  const std::int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(kTakeOver).count();
  std::uint64_t lastEntries = 0;
  unsigned quietRounds = 0;
  std::unique_lock<std::mutex> lock(watchMutex);
  while (!bWatchStop) {
    if (watchNapping.load(std::memory_order_relaxed)) {
      watchCv.wait(lock);
      quietRounds = 0;
      continue;
    }
    watchCv.wait_for(lock, kTakeOver);
    const std::int64_t now = steadyNanos();
    std::uint64_t entries = 0;
    bool bBusy = false;
    for (auto& l : loops) {
      Loop& loop = *l;
      entries += loop.engineEntries.load(std::memory_order_relaxed);
      if (loop.engineState.load(std::memory_order_acquire) != Loop::kOwnerInEngine) continue;
      bBusy = true;
      if (now - loop.engineSince.load(std::memory_order_relaxed) < limit) continue;
      int expected = Loop::kOwnerInEngine;
      if (loop.engineState.compare_exchange_strong(expected, Loop::kStandbyRuns, std::memory_order_acq_rel)) {
        std::lock_guard<std::mutex> hand(loop.handMutex);
        loop.bStandbyGo = true;
        loop.handCv.notify_all();
      }
    }
    quietRounds = (entries == lastEntries && !bBusy) ? quietRounds + 1 : 0;
    lastEntries = entries;
    if (quietRounds < kWatchRoundsBeforeNap) continue;
    // Nap until a request enters the engine; one that entered while the
    // nap began is seen in the look below.
    watchNapping.store(true, std::memory_order_seq_cst);
    for (auto& l : loops) {
      if (l->engineState.load(std::memory_order_seq_cst) == Loop::kOwnerInEngine) {
        watchNapping.store(false, std::memory_order_relaxed);
        break;
      }
    }
  }
}

void HttpServer::Impl::accept() {
  Loop& loop = *loops[nextLoop];
  nextLoop = (nextLoop + 1) % loops.size();
  acceptor->async_accept(loop.io, [this, &loop](const beast::error_code& ec, tcp::socket socket) {
    onAccept(ec, std::move(socket), loop);
  });
}

void HttpServer::Impl::onAccept(const beast::error_code& ec, tcp::socket socket, Loop& loop) {
  if (ec == asio::error::operation_aborted || stopping.load(std::memory_order_relaxed)) return;
  if (ec) {
    // Out of descriptors, most likely: try again a little later.
    acceptPause->expires_after(std::chrono::milliseconds(50));
    acceptPause->async_wait([this](const beast::error_code& e) {
      if (!e && !stopping.load(std::memory_order_relaxed)) accept();
    });
    return;
  }
  if (live.load(std::memory_order_relaxed) >= maxConnections) {
    refuse(socket);
  } else {
    live.fetch_add(1, std::memory_order_relaxed);
    auto connection = std::make_shared<Connection>(*this, loop, std::move(socket));
    asio::post(loop.io, [connection] { connection->start(); });
  }
  accept();
}

void HttpServer::Impl::refuse(tcp::socket& socket) {
  beast::error_code ignored;
  if (tls) {  // no plain text on an https port
    socket.close(ignored);
    return;
  }
  static const std::string kDetail = "the server holds as many connections as it may (--max-connections). Retry later.";
  std::string text = rawReply(503, kDetail);
  text.insert(text.find("\r\n\r\n") + 2, "Retry-After: 1\r\n");
  (void)::send(socket.native_handle(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

HttpServer::HttpServer(const ServerOptions& options, EngineLibrary& engine, SessionRegistry& sessions,
                       AccessLog& accessLog)
    : m_pImpl(std::make_unique<Impl>(options, engine, sessions, accessLog)) {}

HttpServer::~HttpServer() {
  stop(std::chrono::milliseconds(0));
  if (m_pImpl->listenFd >= 0) ::close(m_pImpl->listenFd);
}

bool HttpServer::listen(std::string* error) {
  Impl& s = *m_pImpl;
  const ServerOptions& o = s.options;
  const std::string where = o.bind + ":" + std::to_string(o.port);
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(o.bind.c_str(), std::to_string(o.port).c_str(), &hints, &res) != 0 || res == nullptr) {
    *error = "cannot listen: '" + o.bind + "' is not a numeric IPv4 or IPv6 address";
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(res, &::freeaddrinfo);
  s.bIPv6 = res->ai_family == AF_INET6;
  int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (s.bIPv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
  if (::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    *error = "cannot listen on " + where + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof(bound);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
    s.port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  s.listenFd = fd;
  if (!o.tlsCert.empty()) {
    s.tls = makeTlsContext(o, error);
    if (!s.tls) return false;
  }
  return true;
}

bool HttpServer::start(std::size_t maxConnections, std::string* error) {
  Impl& s = *m_pImpl;
  const ServerOptions& o = s.options;
  s.maxConnections = maxConnections;
  s.workers = std::make_unique<EngineWorkers>(o.threads, o.queue, std::chrono::seconds(o.requestTimeout));
  for (unsigned i = 0; i < std::max(1u, o.ioThreads); ++i) {
    auto loop = std::make_unique<Impl::Loop>();
    loop->guard.emplace(loop->io.get_executor());
    s.loops.push_back(std::move(loop));
  }
  Impl::Loop& first = *s.loops[0];
  s.acceptor = std::make_unique<tcp::acceptor>(first.io);
  s.acceptPause = std::make_unique<asio::steady_timer>(first.io);
  beast::error_code ec;
  s.acceptor->assign(s.bIPv6 ? tcp::v6() : tcp::v4(), s.listenFd, ec);
  if (ec) {
    *error = "cannot start the HTTP server on " + url() + ": " + ec.message();
    return false;
  }
  s.listenFd = -1;  // the acceptor owns it now
  s.workers->start();
  s.accept();
  for (auto& loop : s.loops) {
    Impl::Loop* l = loop.get();
    asio::post(l->io, [&s, l] { s.sweep(*l); });
    l->thread = std::thread([&s, l] { s.runOwner(*l); });
    l->standby = std::thread([&s, l] { s.runStandby(*l); });
  }
  s.watchdog = std::thread([&s] { s.watch(); });
  s.ready.store(true, std::memory_order_relaxed);
  return true;
}

void HttpServer::beginDrain() { m_pImpl->ready.store(false, std::memory_order_relaxed); }

void HttpServer::stop(std::chrono::milliseconds drain) {
  Impl& s = *m_pImpl;
  s.ready.store(false, std::memory_order_relaxed);
  if (s.loops.empty()) return;
  s.stopping.store(true, std::memory_order_relaxed);

  // Runs f on every loop and waits until each has.
  auto onEveryLoop = [&s](auto f) {
    std::vector<std::promise<void>> done(s.loops.size());
    for (std::size_t i = 0; i < s.loops.size(); ++i) {
      Impl::Loop* loop = s.loops[i].get();
      asio::post(loop->io, [loop, f, &done, i] {
        f(*loop);
        done[i].set_value();
      });
    }
    for (auto& d : done) d.get_future().wait();
  };

  // No new connections, and none without a request in flight.
  asio::post(s.loops[0]->io, [&s] {
    beast::error_code ignored;
    s.acceptor->close(ignored);
    s.acceptPause->cancel();
  });
  onEveryLoop([](Impl::Loop& loop) {
    std::vector<Connection*> all(loop.connections.begin(), loop.connections.end());
    for (Connection* c : all) c->closeUnlessInFlight();
  });
  const Clock::time_point deadline = Clock::now() + drain;
  while (s.inFlight.load(std::memory_order_relaxed) > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // What is left goes: connections close (a request still queued is dropped),
  // the workers finish the requests they run, and each loop runs out of work.
  // (A request that runs on its loop's owner closes its connection when it
  // is back.)
  onEveryLoop([](Impl::Loop& loop) {
    std::vector<Connection*> all(loop.connections.begin(), loop.connections.end());
    for (Connection* c : all)
      if (!c->inlineNow()) c->close();
  });
  s.workers->stop();
  onEveryLoop([](Impl::Loop& loop) {
    std::vector<Connection*> all(loop.connections.begin(), loop.connections.end());
    for (Connection* c : all)
      if (!c->inlineNow()) c->close();
    loop.bSweeping = false;
    loop.sweepTimer.cancel();
    loop.guard.reset();
  });
  for (auto& loop : s.loops) loop->thread.join();
  for (auto& loop : s.loops) {
    {
      std::lock_guard<std::mutex> lock(loop->handMutex);
      loop->bQuit = true;
      loop->handCv.notify_all();
    }
    loop->standby.join();
  }
  {
    std::lock_guard<std::mutex> lock(s.watchMutex);
    s.bWatchStop = true;
    s.watchNapping.store(false);
    s.watchCv.notify_one();
  }
  s.watchdog.join();
  s.acceptor.reset();
  s.acceptPause.reset();
  s.loops.clear();  // every connection, and with it every reply, is gone
  s.workers.reset();
}

int HttpServer::port() const { return m_pImpl->port; }

std::string HttpServer::url() const {
  const Impl& s = *m_pImpl;
  std::string host = s.bIPv6 ? "[" + s.options.bind + "]" : s.options.bind;
  return (s.tls ? "https://" : "http://") + host + ":" + std::to_string(s.port) + "/";
}

}  // namespace teskhost
