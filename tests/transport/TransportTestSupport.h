// File: TransportTestSupport.h
// What the client transport tests share: a tiny HTTP server on 127.0.0.1 that
// runs in a thread and answers one connection with a canned reply (at once or
// after a pause), closes early or never answers, over plain TCP or TLS; a port
// that refuses connections; one request through a transport; tesk-call run as
// a child process; and test certificates made with openssl.
#ifndef TESK_TESTS_TRANSPORT_TRANSPORTTESTSUPPORT_H
#define TESK_TESTS_TRANSPORT_TRANSPORTTESTSUPPORT_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SOAPTransport.h"
#include "TeskError.h"

extern "C" char** environ;
extern "C" int CreateInstance(SOAPTransport** ppInstance);
extern "C" int DestroyInstance(SOAPTransport* pInstance);

namespace transporttest {

const char kEnvelope[] =
    "<?xml version='1.0' encoding='utf-8' ?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><ns1:add "
    "xmlns:ns1=\"urn:calc\"><a>1</a><b>2</b></ns1:add></soapenv:Body></soapenv:Envelope>";
const char kFault[] =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
    "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>no</faultstring>"
    "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";

inline std::string slurp(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 127.0.0.1 and a port (0: any).
inline sockaddr_in loopbackAddress(int iPort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(iPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A TCP socket bound to 127.0.0.1 on a port the system chose (in *pPort):
// the descriptor, or -1.
inline int loopbackSocket(int* pPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopbackAddress(0);
  socklen_t iLen = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &iLen) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *pPort = ntohs(a.sin_port);
  return fd;
}

// The server side of TLS for CannedServer: its certificate and key (PEM files),
// the versions and ciphers it offers, and whether it ends the session with
// close_notify before closing.
struct TlsServerSetup {
  std::string sCertFile;
  std::string sKeyFile;
  std::string sPriority = "NORMAL";
  bool bCloseNotify = true;
};

// One connection on 127.0.0.1, port chosen by the system. The server reads the
// whole request (head and Content-Length body), then acts by its mode; kHangUp
// closes the connection without reading anything, kEarlyReply answers
// once it has the request head and closes without reading the body, kAtOnce
// answers as soon as the connection is open and closes. With a
// TlsServerSetup the connection runs TLS (the handshake comes first; kHangUp
// is for plain TCP only).
class CannedServer {
 public:
  enum Mode { kReply, kSilent, kSlowReply, kHangUp, kEarlyReply, kAtOnce };

  explicit CannedServer(std::string sReply, Mode eMode = kReply, const TlsServerSetup* pTls = nullptr)
      : m_sReply(std::move(sReply)), m_eMode(eMode) {
    if (pTls != nullptr) {
      m_Tls = *pTls;
      m_bTls = true;
      if (gnutls_certificate_allocate_credentials(&m_pCredentials) != GNUTLS_E_SUCCESS ||
          gnutls_certificate_set_x509_key_file(m_pCredentials, m_Tls.sCertFile.c_str(), m_Tls.sKeyFile.c_str(),
                                               GNUTLS_X509_FMT_PEM) != GNUTLS_E_SUCCESS) {
        ADD_FAILURE() << "cannot load " << m_Tls.sCertFile << " and " << m_Tls.sKeyFile;
        return;
      }
    }
    m_iListen = loopbackSocket(&m_iPort);
    if (m_iListen < 0 || listen(m_iListen, 1) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    m_Thread = std::thread([this] { serve(); });
  }
  ~CannedServer() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
    if (m_iListen >= 0) close(m_iListen);
    if (m_pCredentials != nullptr) gnutls_certificate_free_credentials(m_pCredentials);
  }

  int port() const { return m_iPort; }
  std::string url(const char* pcPath = "/svc/Calc", const char* pcHost = "127.0.0.1") const {
    return std::string(m_bTls ? "https://" : "http://") + pcHost + ":" + std::to_string(m_iPort) + pcPath;
  }
  // What the client sent; complete once the client has its reply.
  std::string request() {
    if (m_Thread.joinable()) m_Thread.join();
    return m_sRequest;
  }

 private:
  // Waits for fd in short steps so that the destructor can always stop it.
  bool wait(int fd, short events) {
    if (m_pSession != nullptr && (events & POLLIN) && gnutls_record_check_pending(m_pSession) > 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_bStop && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, events, 0};
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  ssize_t receive(int fd, char* pBuf, size_t n) {
    if (m_pSession == nullptr) return recv(fd, pBuf, n, 0);
    ssize_t r;
    do r = gnutls_record_recv(m_pSession, pBuf, n);
    while (r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED);
    return r;
  }

  ssize_t transmit(int fd, const char* pData, size_t n) {
    if (m_pSession == nullptr) return send(fd, pData, n, MSG_NOSIGNAL);
    ssize_t r;
    do r = gnutls_record_send(m_pSession, pData, n);
    while (r == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED);
    return r;
  }

  bool requestComplete() const {
    const size_t iEnd = m_sRequest.find("\r\n\r\n");
    if (iEnd == std::string::npos) return false;
    if (m_eMode == kEarlyReply) return true;
    const size_t iAt = m_sRequest.find("Content-Length: ");
    const size_t iLength = iAt < iEnd ? std::strtoul(m_sRequest.c_str() + iAt + 16, nullptr, 10) : 0;
    return m_sRequest.size() >= iEnd + 4 + iLength;
  }

  // The server's half of the handshake; false when the client gave up.
  bool startTls(int fd) {
    const char* pcErrorAt = nullptr;
    if (gnutls_init(&m_pSession, GNUTLS_SERVER) != GNUTLS_E_SUCCESS) return false;
    if (gnutls_priority_set_direct(m_pSession, m_Tls.sPriority.c_str(), &pcErrorAt) != GNUTLS_E_SUCCESS) {
      ADD_FAILURE() << "bad priority at " << pcErrorAt;
      return false;
    }
    gnutls_credentials_set(m_pSession, GNUTLS_CRD_CERTIFICATE, m_pCredentials);
    gnutls_transport_set_int(m_pSession, fd);
    // A client that gave up is no reason for SIGPIPE.
    gnutls_transport_set_push_function(m_pSession, [](gnutls_transport_ptr_t p, const void* pData, size_t n) {
      return send(static_cast<int>(reinterpret_cast<intptr_t>(p)), pData, n, MSG_NOSIGNAL);
    });
    gnutls_handshake_set_timeout(m_pSession, 20000);
    int rc;
    do rc = gnutls_handshake(m_pSession);
    while (rc < 0 && !gnutls_error_is_fatal(rc));
    return rc == GNUTLS_E_SUCCESS;
  }

  void serve() {
    if (!wait(m_iListen, POLLIN)) return;
    const int fd = accept(m_iListen, nullptr, nullptr);
    if (fd < 0) return;
    if (m_eMode == kHangUp) {
      // The end of the server's stream first, then, once request bytes have
      // come, a reset for them left unread: the client's next send meets a
      // broken pipe.
      shutdown(fd, SHUT_WR);
      wait(fd, POLLIN);
      close(fd);
      return;
    }
    if (m_bTls && !startTls(fd)) {
      finish(fd);
      return;
    }
    char buf[4096];
    while (m_eMode != kAtOnce && !requestComplete() && wait(fd, POLLIN)) {
      const ssize_t n = receive(fd, buf, sizeof buf);
      if (n <= 0) break;
      m_sRequest.append(buf, static_cast<size_t>(n));
    }
    if (m_eMode == kSlowReply) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (m_eMode == kReply || m_eMode == kSlowReply || m_eMode == kEarlyReply || m_eMode == kAtOnce) {
      for (size_t i = 0; i < m_sReply.size();) {
        const ssize_t n = transmit(fd, m_sReply.data() + i, m_sReply.size() - i);
        if (n <= 0) break;
        i += static_cast<size_t>(n);
      }
    } else {
      // Never answers; waits until the client gives up.
      while (wait(fd, POLLIN) && receive(fd, buf, sizeof buf) > 0) {
      }
    }
    finish(fd);
  }

  void finish(int fd) {
    if (m_pSession != nullptr) {
      if (m_Tls.bCloseNotify) gnutls_bye(m_pSession, GNUTLS_SHUT_WR);
      gnutls_deinit(m_pSession);
      m_pSession = nullptr;
    }
    close(fd);
  }

  std::string m_sReply;
  Mode m_eMode;
  bool m_bTls = false;
  TlsServerSetup m_Tls;
  gnutls_certificate_credentials_t m_pCredentials = nullptr;
  gnutls_session_t m_pSession = nullptr;  // the server thread's only
  int m_iListen = -1;
  int m_iPort = 0;
  std::atomic<bool> m_bStop{false};
  std::string m_sRequest;  // written by the server thread only until it ends
  std::thread m_Thread;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() { m_iFd = loopbackSocket(&m_iPort); }
  ~RefusingPort() { close(m_iFd); }
  int port() const { return m_iPort; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_iPort) + "/svc"; }

 private:
  int m_iFd = -1;
  int m_iPort = 0;
};

struct Transport {
  Transport() { EXPECT_EQ(CreateInstance(&p), 0); }
  ~Transport() { DestroyInstance(p); }
  SOAPTransport* operator->() const { return p; }
  SOAPTransport* p = nullptr;
};

struct Result {
  int iStatus = -1;
  std::string sBody;
  int iLast = -1;
  int iError = -1;
};

// One request through the transport, reading the body in small pieces.
inline Result post(SOAPTransport* t, const std::string& sUrl, const char* pcBody = kEnvelope) {
  EXPECT_EQ(t->setEndpointUri(sUrl.c_str()), 0);
  // The serializer's way: one buffer, refilled once the transport has it.
  std::string sPart;
  for (const char* pc = pcBody; *pc != '\0'; pc += sPart.size()) {
    sPart.assign(pc, std::min<size_t>(40, std::strlen(pc)));
    EXPECT_EQ(t->sendBytes(sPart.c_str(), &sPart), STREAM_AT_END);
  }
  t->finishOutput();
  Result r;
  r.iStatus = t->getStatusCode();
  char buf[100];
  do {
    int n = sizeof buf;
    r.iLast = t->getBytes(buf, &n);
    r.sBody.append(buf, static_cast<size_t>(n));
  } while (r.iLast == STREAM_HAS_DATA);
  r.iError = t->getLastError();
  return r;
}

// A large request to a server that answers kTooLarge once it has the head,
// and stops reading: its answer is the reply, not a failure to send.
const char kTooLarge[] = "HTTP/1.1 413 Content Too Large\r\nContent-Length: 18\r\n\r\nContent Too Large\n";

inline void expectEarlyAnswerIsTheReply(SOAPTransport* t, const std::string& sUrl) {
  ASSERT_EQ(t->setTimeouts(5000, 5000), 0);
  ASSERT_EQ(t->setEndpointUri(sUrl.c_str()), 0);
  const std::string sPiece(1024 * 1024, 'x');
  for (int i = 0; i < 32; ++i) ASSERT_EQ(t->sendBytes(sPiece.c_str(), &sPiece), STREAM_AT_END);
  t->finishOutput();
  EXPECT_EQ(t->getLastError(), -1) << t->getLastErrorText();
  EXPECT_EQ(t->getStatusCode(), 413);
  std::string sBody;
  char buf[8];
  int iLast;
  do {
    int n = sizeof buf;
    iLast = t->getBytes(buf, &n);
    sBody.append(buf, static_cast<size_t>(n));
  } while (iLast == STREAM_HAS_DATA);
  EXPECT_EQ(iLast, STREAM_AT_END);
  EXPECT_EQ(sBody, "Content Too Large\n");
}

inline std::string chunked(const std::string& s) {
  std::ostringstream o;
  for (size_t i = 0; i < s.size(); i += 37) {
    const std::string sPart = s.substr(i, 37);
    o << std::hex << sPart.size() << "\r\n" << sPart << "\r\n";
  }
  o << "0\r\n\r\n";
  return o.str();
}

inline std::string withLength(const char* pcHead, const std::string& sBody) {
  return std::string(pcHead) + "Content-Length: " + std::to_string(sBody.size()) + "\r\n\r\n" + sBody;
}

// A program run as a child process, its standard input from a text.
struct ChildRun {
  int iExit = -1;
  std::string sOut, sErr;
};

inline ChildRun runProgram(const std::string& sProgram, std::vector<std::string> args, const std::string& sStdin) {
  char dir[] = "/tmp/tesk-call-test-XXXXXX";
  ChildRun run;
  if (mkdtemp(dir) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return run;
  }
  const std::string sDir = dir;
  std::ofstream(sDir + "/in", std::ios::binary) << sStdin;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (sDir + "/in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (sDir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (sDir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), sProgram);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, sProgram.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int iWait = 0;
    waitpid(pid, &iWait, 0);
    run.iExit = WIFEXITED(iWait) ? WEXITSTATUS(iWait) : 128 + WTERMSIG(iWait);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.sOut = slurp(sDir + "/out");
  run.sErr = slurp(sDir + "/err");
  for (const char* pc : {"/in", "/out", "/err", "/envelope.xml"}) std::remove((sDir + pc).c_str());
  rmdir(dir);
  return run;
}

inline ChildRun runTeskCall(std::vector<std::string> args, const std::string& sStdin) {
  return runProgram(TESK_CALL_PROGRAM, std::move(args), sStdin);
}

// Certificates made for one test process in a folder of their own (removed
// at destruction): a CA, a server certificate it signed for the name
// "localhost" only (so 127.0.0.1 is a wrong host name), one it signed for the
// address 127.0.0.1 only, and a second, unrelated CA.
class TestCertificates {
 public:
  TestCertificates() {
    char tmpl[] = "/tmp/tesk-tls-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      ADD_FAILURE() << "mkdtemp";
      return;
    }
    m_sDir = tmpl;
    // Readable by the unprivileged workers of a web server started by a test.
    chmod(m_sDir.c_str(), 0755);
    const std::string d = "'" + m_sDir + "'";
    const std::string sKey = "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    const char kUsage[] =
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\n";
    std::ofstream(m_sDir + "/server.ext") << "subjectAltName=DNS:localhost\n" << kUsage;
    std::ofstream(m_sDir + "/server-ip.ext") << "subjectAltName=IP:127.0.0.1\n" << kUsage;
    const std::string sCommands =
        "cd " + d + " && " +  //
        sKey + "-x509 -days 2 -subj '/CN=Tesk Test CA' -keyout ca.key -out ca.pem " +
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign && " +        //
        sKey + "-x509 -days 2 -subj '/CN=Other Test CA' -keyout other-ca.key -out other-ca.pem && " +  //
        sKey + "-subj /CN=localhost -keyout server.key -out server.csr && " +
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out server.pem && " +  //
        sKey +
        "-subj /CN=127.0.0.1 -keyout server-ip.key -out server-ip.csr && " +
        "openssl x509 -req -in server-ip.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server-ip.ext -out server-ip.pem && chmod 0644 *.key";
    const int rc = std::system(("(" + sCommands + ") >" + d + "/openssl.log 2>&1").c_str());
    m_bOk = rc == 0;
    if (!m_bOk) ADD_FAILURE() << "openssl failed:\n" << slurp(m_sDir + "/openssl.log");
  }
  ~TestCertificates() {
    if (!m_sDir.empty()) {
      const int rc = std::system(("rm -rf '" + m_sDir + "'").c_str());
      (void)rc;
    }
  }
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ok() const { return m_bOk; }
  const std::string& dir() const { return m_sDir; }
  std::string ca() const { return m_sDir + "/ca.pem"; }
  std::string otherCa() const { return m_sDir + "/other-ca.pem"; }
  std::string cert() const { return m_sDir + "/server.pem"; }
  std::string key() const { return m_sDir + "/server.key"; }
  // bForAddress: the certificate for 127.0.0.1 instead of the one for localhost.
  TlsServerSetup serverSetup(bool bForAddress = false) const {
    TlsServerSetup s;
    s.sCertFile = bForAddress ? m_sDir + "/server-ip.pem" : cert();
    s.sKeyFile = bForAddress ? m_sDir + "/server-ip.key" : key();
    return s;
  }

 private:
  std::string m_sDir;
  bool m_bOk = false;
};

}  // namespace transporttest

#endif
