// File: TlsTest.cpp
// https through the client transport and tesk-call, with certificates the
// test makes: first against a canned TLS server in a thread (certificate and
// host name checks, the TLS versions offered, handshake failures and
// timeouts, replies sent early or cut short), then against nginx terminating
// TLS in front of a tesk-server that serves the default home, with curl and
// tesk-call as the clients.
#include "HostTestSupport.h"
#include "TransportTestSupport.h"

using namespace transporttest;

namespace {

// Runs one-shot TLS servers and a real nginx against the client and compares each outcome with a
// fixed expectation: error code, HTTP status, body and the way the stream ended. The fixture makes
// the certificates; a test turns them into a server setup, starts the server, sets the client's
// trust and posts an envelope. Tests with several cases walk a table or a short loop. The proxy
// test instead chains three processes, where nginx needs the backend's port before it can be
// configured, so tesk-server starts first and stops last.
const std::string kBuild = TESK_BUILD_DIR;
const std::string kNginx = "/usr/sbin/nginx";
const std::string kCurl = "/usr/bin/curl";

class ClientTransportTls : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs with certificates
  // that could not be made. Each test gets its own fixture object and with it its own set.
  void SetUp() override { ASSERT_TRUE(m_Certs.ok()); }
  TestCertificates m_Certs;
};

TEST_F(ClientTransportTls, CertificateHostNameAndVersionAreChecked) {
  // A TLS record carries at most 16384 bytes of plain text, so the 20000 spaces alone need two.
  // The client must go on reading decrypted data across records to get the whole body.
  const std::string kBody = std::string(kEnvelope) + std::string(20000, ' ');  // more than one TLS record
  struct Case {
    const char* pcName;
    const char* pcHost;   // in the URL
    std::string sCAFile;  // empty: the system trust store
    int iVerify;
    const char* pcPriority;  // what the server offers
    bool bAddressCert;       // the server's certificate names 127.0.0.1, not localhost
    // The value is compared with the transport's last error, where -1 stands for no error. The
    // sign also picks the branch of checks below: negative expects a full reply, anything else
    // expects that no status was read.
    int iError;              // -1: the reply comes
    const char* pcText;      // in the error text
  };
  const std::string ca = m_Certs.ca();
  // The rows vary one thing at a time around the first one. The same CA with another host isolates
  // the name check, another CA with the right host isolates the chain check, and the priority
  // strings leave the server a single version: 1.3 and 1.2 connect, 1.1 and 1.0 do not.
  const Case kCases[] = {
      {"trusted, right name", "localhost", ca, 1, "NORMAL", false, -1, ""},
      {"wrong host name", "127.0.0.1", ca, 1, "NORMAL", false, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR, "does not match"},
      {"wrong host name, not checked", "127.0.0.1", ca, 0, "NORMAL", false, -1, ""},
      {"right address", "127.0.0.1", ca, 1, "NORMAL", true, -1, ""},
      {"wrong address", "localhost", ca, 1, "NORMAL", true, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR, "does not match"},
      {"not in the system trust store", "localhost", "", 1, "NORMAL", false, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR,
       "NOT trusted"},
      {"signed by another CA", "localhost", m_Certs.otherCa(), 1, "NORMAL", false, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR,
       "NOT trusted"},
      {"TLS 1.3 only", "localhost", ca, 1, "NORMAL:-VERS-ALL:+VERS-TLS1.3", false, -1, ""},
      {"TLS 1.2 only", "localhost", ca, 1, "NORMAL:-VERS-ALL:+VERS-TLS1.2", false, -1, ""},
      {"TLS 1.1 only", "localhost", ca, 1, "NORMAL:-VERS-ALL:+VERS-TLS1.1", false, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR,
       "TLS handshake with localhost"},
      // Turning the certificate check off does not bring back old versions.
      {"TLS 1.0 only, not checked", "localhost", ca, 0, "NORMAL:-VERS-ALL:+VERS-TLS1.0", false,
       SERVER_TRANSPORT_CHANNEL_OPEN_ERROR, "TLS handshake with localhost"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    // A fresh server and transport for each row keep trust settings and errors from leaking into
    // the next one. The setup is declared before the server that gets its address, so it is
    // destroyed after it.
    TlsServerSetup setup = m_Certs.serverSetup(c.bAddressCert);
    setup.sPriority = c.pcPriority;
    CannedServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kBody), CannedServer::kReply,
                        &setup);
    Transport t;
    ASSERT_EQ(t->setTimeouts(10000, 10000), 0);
    // The null pointer, not an empty path, is what selects the system trust store. The test CA is
    // not in that store, which is why that row expects "NOT trusted".
    ASSERT_EQ(t->setTlsTrust(c.sCAFile.empty() ? nullptr : c.sCAFile.c_str(), c.iVerify), 0) << t->getLastErrorText();
    const Result r = post(t.p, server.url("/svc/Calc", c.pcHost));
    EXPECT_EQ(r.iError, c.iError) << t->getLastErrorText();
    EXPECT_NE(std::string(t->getLastErrorText()).find(c.pcText), std::string::npos) << t->getLastErrorText();
    // Checked for failed rows too: the protocol follows from the https URL and does not depend on
    // a handshake having succeeded.
    EXPECT_EQ(t->getProtocolType(), TESK_PROTOCOL_HTTPS);
    if (c.iError < 0) {
      EXPECT_EQ(r.iStatus, 200);
      EXPECT_EQ(r.iLast, STREAM_AT_END);
      EXPECT_EQ(r.sBody, kBody);
      const std::string sRequest = server.request();
      EXPECT_NE(sRequest.find("\r\nHost: " + std::string(c.pcHost) + ":" + std::to_string(server.port()) + "\r\n"),
                std::string::npos)
          << sRequest;
      EXPECT_EQ(sRequest.substr(sRequest.find("\r\n\r\n") + 4), kEnvelope);
    } else {
      // A status of -1 together with a failed stream shows that the client gave up before any HTTP
      // reply was taken in, so a server it does not trust cannot supply an answer.
      EXPECT_EQ(r.iStatus, -1);
      EXPECT_EQ(r.iLast, STREAM_FAILED);
    }
  }
}

TEST_F(ClientTransportTls, HandshakeFailuresAndTimeouts) {
  {  // a plain HTTP server behind an https URL
    CannedServer server("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", CannedServer::kAtOnce);
    Transport t;
    ASSERT_EQ(t->setTlsTrust(m_Certs.ca().c_str(), 1), 0);
    // The URL is written out by hand because the server got no TLS setup while the client has to
    // be told https. The client's handshake is then answered with plain HTTP text, which is no TLS
    // record, and the 400 in it must not show up as a status.
    const Result r = post(t.p, "https://localhost:" + std::to_string(server.port()) + "/svc");
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR) << t->getLastErrorText();
    EXPECT_EQ(r.iStatus, -1);
  }
  {  // a server that accepts and never speaks: the connect timeout bounds the handshake
    CannedServer server("", CannedServer::kSilent);
    Transport t;
    // The two limits lie far apart so that the elapsed time tells which one applied: 300 ms to
    // connect, 20 s to read. Ending within 5 s rules out the read timeout, and the wait timeout
    // code confirms it.
    ASSERT_EQ(t->setTimeouts(300, 20000), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = post(t.p, "https://localhost:" + std::to_string(server.port()) + "/svc");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR) << t->getLastErrorText();
    EXPECT_NE(std::string(t->getLastErrorText()).find("TLS handshake with localhost"), std::string::npos);
  }
}

TEST_F(ClientTransportTls, TrustSettingsRefusedKeepTheOldOnes) {
  Transport t;
  const std::string sNoCert = m_Certs.dir() + "/server.ext";  // a file that holds no certificate
  // Both ways to have no usable CA are tried, a missing file and a file without a certificate. The
  // error text must name the file, so a user can tell which setting was refused.
  for (const std::string& sFile : {std::string("/nonexistent/ca.pem"), sNoCert}) {
    EXPECT_EQ(t->setTlsTrust(sFile.c_str(), 1), -1);
    EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_CHANNEL_INIT_ERROR);
    EXPECT_NE(std::string(t->getLastErrorText()).find(sFile), std::string::npos) << t->getLastErrorText();
  }
  // Good settings go in first, so that the two refused calls below have something to damage. The
  // first passes a verify value other than 0 or 1, the second switches checking off but names a
  // missing file; the call must be refused as a whole, including its 0.
  ASSERT_EQ(t->setTlsTrust(m_Certs.ca().c_str(), 1), 0);
  EXPECT_EQ(t->setTlsTrust(nullptr, 2), -1);
  EXPECT_EQ(t->setTlsTrust("/nonexistent/ca.pem", 0), -1);
  // Still the CA file, still checked.
  const TlsServerSetup setup = m_Certs.serverSetup();
  for (const char* pcHost : {"localhost", "127.0.0.1"}) {
    CannedServer server(withLength("HTTP/1.1 200 OK\r\n", "<ok/>"), CannedServer::kReply, &setup);
    const Result r = post(t.p, server.url("/", pcHost));
    EXPECT_EQ(r.iError, pcHost[0] == 'l' ? -1 : SERVER_TRANSPORT_CHANNEL_OPEN_ERROR) << t->getLastErrorText();
  }
}

// As over plain TCP: a server that refuses a large request once it has the
// head, and stops reading, has given the reply.
TEST_F(ClientTransportTls, AnswerGivenBeforeTheBodyIsTheReply) {
  const TlsServerSetup setup = m_Certs.serverSetup();
  CannedServer server(kTooLarge, CannedServer::kEarlyReply, &setup);
  Transport t;
  ASSERT_EQ(t->setTlsTrust(m_Certs.ca().c_str(), 1), 0);
  // The expectations are shared with the plain HTTP test of the same name, so both channels are
  // held to the same behaviour.
  expectEarlyAnswerIsTheReply(t.p, server.url("/svc", "localhost"));
}

// A body that runs until the server closes is complete only when the server
// ends the TLS session; a bare close may have cut it short.
TEST_F(ClientTransportTls, BodyUntilCloseNeedsTheEndOfTheSession) {
  for (bool bCloseNotify : {true, false}) {
    SCOPED_TRACE(bCloseNotify ? "close_notify" : "bare close");
    TlsServerSetup setup = m_Certs.serverSetup();
    setup.bCloseNotify = bCloseNotify;
    // The reply has neither a length nor chunked coding, so the end of the connection is the only
    // mark for the end of the body.
    CannedServer server(std::string("HTTP/1.0 200 OK\r\n\r\n") + kEnvelope, CannedServer::kReply, &setup);
    Transport t;
    ASSERT_EQ(t->setTlsTrust(m_Certs.ca().c_str(), 1), 0);
    const Result r = post(t.p, server.url("/svc", "localhost"));
    // Status and body are the same in both rounds, because what arrived is handed out either way.
    // The caller learns of a possible cut only from the final stream state and the error code, so
    // it must look at those before relying on the body.
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.sBody, kEnvelope);
    EXPECT_EQ(r.iLast, bCloseNotify ? STREAM_AT_END : STREAM_FAILED);
    EXPECT_EQ(r.iError, bCloseNotify ? -1 : SERVER_TRANSPORT_RECEIVE_FAILED) << t->getLastErrorText();
  }
}

// ---- nginx terminating TLS in front of tesk-server ---------------------------

// A free port on 127.0.0.1 (free when asked; nginx start-up is retried when
// another process took it in between).
int freePort() {
  int iPort = 0;
  const int fd = loopbackSocket(&iPort);
  // The socket is closed before the number is used, as nginx has to bind the port itself.
  if (fd >= 0) close(fd);
  return iPort;
}

// On loopback a connect is settled at once, either established or refused, so a blocking socket
// will do. The connection is dropped without a TLS handshake: this shows that something listens,
// not that TLS works.
bool accepts(int iPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopbackAddress(iPort);
  const bool b = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return b;
}

// Debian's nginx with a configuration of its own in the certificates' folder:
// TLS on a free loopback port, everything proxied to a backend port.
class NginxTls {
 public:
  // Ends nginx also when a failed assertion leaves the test early. The test declares this object
  // after the certificates, so nginx is gone before they are destroyed.
  ~NginxTls() { stop(); }

  // Writes the configuration, spawns nginx and waits until it accepts connections. A port lost to
  // another process leads to a new attempt with a new port, five in all; other failures return
  // false, and log() then helps to explain them.
  bool start(const TestCertificates& certs, int iBackendPort) {
    const std::string d = certs.dir() + "/nginx";
    mkdir(d.c_str(), 0755);
    // The folder for the logs must exist beforehand, as nginx does not create it. It does create
    // the temporary folders named in the configuration.
    mkdir((d + "/logs").c_str(), 0755);
    for (int iAttempt = 0; iAttempt < 5; ++iAttempt) {
      m_iPort = freePort();
      // With "daemon off" the spawned process stays the nginx master, so its pid can be waited for
      // and signalled. All five temporary paths are set because nginx creates them at start-up
      // even when only proxying is used. The stream is a temporary, so the file is closed and
      // complete before nginx is spawned.
      std::ofstream(d + "/nginx.conf") << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
                                       << "error_log " << d
                                       << "/logs/error.log info;\nevents { worker_connections 64; }\n"
                                       << "http {\n  access_log " << d << "/logs/access.log;\n"
                                       << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
                                       << "/proxy;\n"
                                       << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d
                                       << "/uwsgi;\n"
                                       << "  scgi_temp_path " << d << "/scgi;\n"
                                       << "  server {\n    listen 127.0.0.1:" << m_iPort << " ssl;\n"
                                       << "    ssl_certificate " << certs.cert() << ";\n    ssl_certificate_key "
                                       << certs.key() << ";\n"
                                       << "    ssl_protocols TLSv1.2 TLSv1.3;\n"
                                       << "    location / { proxy_pass http://127.0.0.1:" << iBackendPort
                                       << "; proxy_http_version 1.1; }\n"
                                       << "  }\n}\n";
      std::vector<std::string> args = {kNginx, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/logs/error.log"};
      // The array points into the strings of args and ends with a null pointer, as posix_spawn
      // requires. args must not change or go away before the spawn.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      if (posix_spawn(&m_iPid, kNginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
      // Ready once it accepts connections; gone when it could not start.
      bool bAccepts = false;
      hosttest::waitFor(
          [&] {
            int iStatus = 0;
            // This call also reaps a process that has exited, so the pid is cleared at once;
            // stop() would otherwise signal a number the system may have given to another process.
            // Returning true ends the wait early, and bAccepts staying false marks the failure.
            if (waitpid(m_iPid, &iStatus, WNOHANG) == m_iPid) {
              m_iPid = -1;
              return true;
            }
            bAccepts = accepts(m_iPort);
            return bAccepts;
          },
          std::chrono::seconds(20));
      if (bAccepts) return true;
      m_sLog = slurp(d + "/logs/error.log");
      // Needed when the wait ran out with nginx still alive. It does nothing when the exit was
      // already noticed above.
      stop();
      if (m_sLog.find("Address already in use") == std::string::npos) return false;
    }
    return false;
  }

  // Asks nginx to end, waits up to 20 s and then kills it. It can be called again without effect,
  // which the test relies on: it stops nginx itself and the destructor follows.
  void stop() {
    if (m_iPid <= 0) return;
    kill(m_iPid, SIGTERM);
    int iStatus = 0;
    // waitpid gives 0 while the child still runs. The pid or an error both end the wait, since in
    // neither case is there anything left to wait for.
    if (!hosttest::waitFor([&] { return waitpid(m_iPid, &iStatus, WNOHANG) != 0; }, std::chrono::seconds(20))) {
      kill(m_iPid, SIGKILL);
      waitpid(m_iPid, &iStatus, 0);
    }
    m_iPid = -1;
  }

  int port() const { return m_iPort; }
  const std::string& log() const { return m_sLog; }

 private:
  pid_t m_iPid = -1;
  int m_iPort = 0;
  std::string m_sLog;
};

// The call adds 2 and 3, so a reply with 5 in its addReturn element shows that the service behind
// the proxy really ran.
const char kAddEnvelope[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body><ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a xsi:type=\"xsd:int\">2</a>"
    "<b xsi:type=\"xsd:int\">3</b></ns1:add></SOAP-ENV:Body></SOAP-ENV:Envelope>";
const char kAddAction[] = "http://tesk.example.org/Calculator#add";
const char kFive[] = "<addReturn xsi:type=\"xsd:int\">5</addReturn>";

TEST(TlsProxy, CurlAndTeskCallThroughNginx) {
  if (access(kNginx.c_str(), X_OK) != 0) GTEST_SKIP() << kNginx << " is not installed";
  const std::string sHome = kBuild + "/home";
  if (access((sHome + "/tesk.conf").c_str(), R_OK) != 0 ||
      access((kBuild + "/services/libcalculator.so").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "the default home is not built";
  }
  TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  hosttest::ServerProcess server;
  // Port 0 lets the system choose a free port, which the server object then reports through port()
  // for the nginx configuration.
  ASSERT_TRUE(server.start(kBuild + "/bin/tesk-server", {"--home", sHome, "--port", "0", "--threads", "2"}))
      << server.stderrText();
  NginxTls nginx;
  ASSERT_TRUE(nginx.start(certs, server.port())) << nginx.log();
  const std::string sPort = std::to_string(nginx.port());
  const std::string sGood = "https://localhost:" + sPort + "/tesk/Calculator";
  // Both URLs reach the same nginx; only the name that is checked against the certificate differs.
  const std::string sWrongName = "https://127.0.0.1:" + sPort + "/tesk/Calculator";

  // Curl is optional and serves as an independent client: if it fails as well, the proxy or the
  // service is the likelier cause than tesk-call. "--data-binary @-" sends standard input
  // unchanged.
  if (access(kCurl.c_str(), X_OK) == 0) {
    const ChildRun run = runProgram(kCurl,
                                    {"-sS", "--cacert", certs.ca(), "-H", "Content-Type: text/xml; charset=utf-8", "-H",
                                     std::string("SOAPAction: \"") + kAddAction + "\"", "--data-binary", "@-", sGood},
                                    kAddEnvelope);
    EXPECT_EQ(run.iExit, 0) << run.sErr;
    EXPECT_NE(run.sOut.find(kFive), std::string::npos) << run.sOut;
  }

  struct Case {
    const char* pcName;
    std::vector<std::string> args;
    int iExit;
    const char* pcErr;  // in stderr
  };
  const Case kCases[] = {
      {"trusted through --cacert", {"--cacert", certs.ca(), sGood}, 0, ""},
      {"not in the system trust store", {sGood}, 2, "NOT trusted"},
      {"wrong host name", {"--cacert", certs.ca(), sWrongName}, 2, "does not match"},
      {"wrong host name, --insecure", {"--insecure", sWrongName}, 0, ""},
      {"signed by another CA", {"--cacert", certs.otherCa(), sGood}, 2, "NOT trusted"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    // The table's arguments end with the URL, so appending the action gives the order tesk-call
    // expects. No file argument follows, and the envelope comes through standard input.
    std::vector<std::string> args = c.args;
    args.push_back(kAddAction);
    const ChildRun run = runTeskCall(args, kAddEnvelope);
    EXPECT_EQ(run.iExit, c.iExit) << run.sErr;
    EXPECT_NE(run.sErr.find(c.pcErr), std::string::npos) << run.sErr;
    // Compares two truth values: the sum must be in the output exactly when exit status 0 is
    // expected. A refused certificate that still let the result through would fail here.
    EXPECT_EQ(run.sOut.find(kFive) != std::string::npos, c.iExit == 0) << run.sOut;
  }
  // The proxy goes first, so it does not outlive its backend. The server is stopped explicitly
  // because its exit status is part of the test.
  nginx.stop();
  EXPECT_EQ(server.stop(), 0) << server.stderrText();
}

}  // namespace
