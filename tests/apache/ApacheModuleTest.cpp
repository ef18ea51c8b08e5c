// File: ApacheModuleTest.cpp
// mod_tesk inside Debian's own httpd: each test writes a configuration of its
// own (a temporary ServerRoot, a free loopback port, the built module, a home
// that is the build's default home with a log of its own), starts
// `apache2 -DFOREGROUND` and stops it by its pid. Raw HTTP checks the mapping
// under the event, worker and prefork MPMs; Python zeep and Perl SOAP::Lite
// call the sample services through it; a graceful restart happens in the
// middle of a stream of requests; HTTP Basic credentials are checked against
// the administration service, over plain loopback and over mod_ssl.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/ioctl.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"
#include "SecureHome.h"

using namespace hosttest;

namespace {

const std::string kApache = TESK_APACHE2_BIN;
const std::string kHttpdModules = TESK_APACHE_MODULES;
const std::string kModule = TESK_MOD_TESK;
const std::string kBuild = TESK_BUILD_DIR;
const std::string kDefaultHome = kBuild + "/home";
const std::string kEngine = kBuild + "/lib/libserver_engine.so.0";
const std::string kCalculator = kBuild + "/services/libcalculator.so";
const std::string kSanitizers = TESK_SANITIZERS;

const std::string kAsanPreload = TESK_ASAN_PRELOAD;  // LD_PRELOAD for httpd; empty: none

// httpd itself is not built with the sanitizers. Under AddressSanitizer it is
// started with the ASan runtime preloaded, so that the instrumented module and
// engine load into it and report into its error log (libstdc++ is preloaded
// with it: ASan's exception interceptors need it there from the start). Under ThreadSanitizer
// that is not possible (the runtime must be linked into the executable), and
// the plain and ASan builds run these tests.
#define REQUIRE_APACHE()                                                                                       \
  do {                                                                                                         \
    if (!kSanitizers.empty() && kAsanPreload.empty())                                                          \
      GTEST_SKIP() << "httpd is not built with -fsanitize=" << kSanitizers                                     \
                   << " and its runtime cannot be preloaded into it; the plain and ASan builds run this test"; \
    if (!fileExists(kApache)) GTEST_SKIP() << kApache << " is not installed (Debian: apache2)";                \
    for (const std::string& p : {kEngine, kCalculator, kDefaultHome + "/tesk.conf"}) {                         \
      if (!fileExists(p)) GTEST_SKIP() << p << " is not built yet";                                            \
    }                                                                                                          \
  } while (0)

using namespace hosttest::calculator;

std::vector<std::string> calcHeaders(const std::string& op, bool bSoap12) {
  if (bSoap12) {
    return {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + kCalcNs + "#" + op + "\""};
  }
  return {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + kCalcNs + "#" + op + "\""};
}

std::string calcPost(const std::string& op, int a, int b, bool bSoap12 = false, std::vector<std::string> extra = {}) {
  std::vector<std::string> headers = calcHeaders(op, bSoap12);
  headers.insert(headers.end(), extra.begin(), extra.end());
  return request("POST", "/tesk/Calculator", headers, calcRequest(op, a, b, bSoap12));
}

// A call of the session-scope Counter service of the default home.
std::string counterPost(const std::string& op, std::vector<std::string> extra = {}) {
  const std::string ns = "http://tesk.example.org/Counter";
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + ns + "#" + op + "\""};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return request("POST", "/tesk/Counter", headers,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
                 "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><ns1:" +
                     op + " xmlns:ns1=\"" + ns + "\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// The same request with a chunked body cut into pieces of n bytes.
std::string chunkedPost(const std::string& body, std::size_t n, const std::vector<std::string>& headers) {
  std::string r = "POST /tesk/Calculator HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n";
  for (const std::string& h : headers) r += h + "\r\n";
  r += "\r\n";
  for (std::size_t at = 0; at < body.size(); at += n) {
    const std::string piece = body.substr(at, n);
    char size[16];
    std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
    r += size + piece + "\r\n";
  }
  return r + "0\r\n\r\n";
}

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One httpd with mod_tesk, in a ServerRoot of its own.
class Apache {
 public:
  Apache() {
    char tmpl[] = "/tmp/tesk-apache-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    m_sRoot = dir != nullptr ? dir : "/tmp";
    ::chmod(m_sRoot.c_str(), 0755);
    // The default home, but with a trace log of this server's own (the
    // children write it as httpd's User).
    const std::string home = m_sRoot + "/home";
    ::mkdir(home.c_str(), 0755);
    ::mkdir((home + "/logs").c_str(), 0755);
    std::string conf = readFile(kDefaultHome + "/tesk.conf");
    std::string out;
    std::istringstream lines(conf);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 8, "LogPath:") == 0) line = "LogPath:" + home + "/logs/tesk.log";
      out += line + "\n";
    }
    writeFile(home + "/tesk.conf", out);
    if (::symlink((kDefaultHome + "/wsdls").c_str(), (home + "/wsdls").c_str()) != 0) {
      ADD_FAILURE() << "no wsdls link";
    }
    if (::geteuid() == 0) {
      if (const passwd* pw = ::getpwnam("www-data")) {
        int rc = ::chown((home + "/logs").c_str(), pw->pw_uid, pw->pw_gid);
        (void)rc;
      }
    }
  }
  ~Apache() {
    kill();
    std::string cmd = "rm -rf '" + m_sRoot + "'";
    int rc = std::system(cmd.c_str());
    (void)rc;
  }
  Apache(const Apache&) = delete;
  Apache& operator=(const Apache&) = delete;

  const std::string& root() const { return m_sRoot; }
  // Variables httpd (and so its children) starts with.
  void setEnv(const std::string& name, const std::string& value) { m_Env[name] = value; }
  // Lines that load and set up the module in place of the test's own.
  void setTeskConf(std::string lines) { m_sTeskConf = std::move(lines); }
  std::string home() const { return m_sRoot + "/home"; }
  int port() const { return m_iPort; }
  pid_t pid() const { return m_iPid; }
  std::string errorLog() const { return readFile(m_sRoot + "/error.log"); }
  std::string output() const { return readFile(m_sRoot + "/stderr.log"); }

  // Writes httpd.conf for the MPM (event, worker or prefork), with extra
  // lines at the end, starts httpd and waits until it answers. false when it
  // exited or did not answer.
  bool start(const std::string& mpm, const std::string& extra = std::string(), const std::string& home = "") {
    // Another program on the machine may take the free port first: then
    // httpd cannot listen, and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (startOnce(mpm, extra, home)) return true;
      if (output().find("Address already in use") == std::string::npos) return false;
    }
    return false;
  }

  bool startOnce(const std::string& mpm, const std::string& extra, const std::string& home) {
    m_iPort = freePort();
    std::string conf = "ServerRoot " + m_sRoot + "\n";
    conf += "Listen 127.0.0.1:" + std::to_string(m_iPort) + "\n";
    conf += "ServerName 127.0.0.1\nPidFile " + m_sRoot + "/httpd.pid\nDefaultRuntimeDir " + m_sRoot + "\n";
    conf += "ErrorLog " + m_sRoot + "/error.log\nLogLevel info tesk:debug\n";
    if (::geteuid() == 0) conf += "User www-data\nGroup www-data\n";
    conf += "LoadModule mpm_" + mpm + "_module " + kHttpdModules + "/mod_mpm_" + mpm + ".so\n";
    if (mpm != "prefork") conf += "ThreadsPerChild 16\nServerLimit 4\nMaxRequestWorkers 64\n";
    conf += "LoadModule authn_core_module " + kHttpdModules + "/mod_authn_core.so\n";
    conf += "LoadModule authz_core_module " + kHttpdModules + "/mod_authz_core.so\n";
    if (m_sTeskConf.empty()) {
      conf += "LoadModule tesk_module " + kModule + "\n";
      conf += "TeskHome " + (home.empty() ? this->home() : home) + "\n";
      conf += "<Location /tesk>\n  SetHandler tesk\n  Require all granted\n  LimitRequestBody 65536\n</Location>\n";
    } else {
      conf += m_sTeskConf;
    }
    conf += extra;
    writeFile(m_sRoot + "/httpd.conf", conf);

    m_iPid = ::fork();
    if (m_iPid == 0) {
      // A process group of its own: prefork signals its whole group when it
      // stops or restarts.
      ::setpgid(0, 0);
      for (const auto& kv : m_Env) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
      if (!kAsanPreload.empty()) {
        ::setenv("LD_PRELOAD", kAsanPreload.c_str(), 1);
        // What httpd itself keeps until its exit is not ours to report.
        std::string lsan = "suppressions=" + std::string(TESK_LSAN_SUPPRESSIONS);
        if (const char* old = std::getenv("LSAN_OPTIONS")) lsan = std::string(old) + ":" + lsan;
        ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
      }
      int fd = ::open((m_sRoot + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
      ::execl(kApache.c_str(), kApache.c_str(), "-d", m_sRoot.c_str(), "-f", (m_sRoot + "/httpd.conf").c_str(),
              "-DFOREGROUND", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool bListens = false;
    waitFor(
        [&] {
          if (reaped()) return true;
          // httpd writes its pid file once it listens; until then whatever
          // answers on the port is not this httpd.
          HttpConnection c;
          bListens = std::atoi(readFile(m_sRoot + "/httpd.pid").c_str()) == m_iPid && c.connect(m_iPort);
          return bListens;
        },
        std::chrono::seconds(20));
    return bListens;
  }

  // SIGTERM to the parent; its exit status (-1 after the timeout).
  int stop(int timeoutMs = 30000) {
    if (m_iPid <= 0) return m_iStatus;
    ::kill(m_iPid, SIGTERM);
    return waitFor([&] { return reaped(); }, std::chrono::milliseconds(timeoutMs)) ? m_iStatus : -1;
  }

  int exitStatus(int timeoutMs = 20000) {
    waitFor([&] { return m_iPid <= 0 || reaped(); }, std::chrono::milliseconds(timeoutMs));
    return m_iStatus;
  }

  // True once the error log holds the text count times.
  bool waitForLog(const std::string& text, std::size_t count, int timeoutMs = 20000) {
    return waitFor([&] { return countOf(errorLog(), text) >= count; }, std::chrono::milliseconds(timeoutMs));
  }

  // True when httpd has ended (its status kept); false while it runs.
  bool reaped() {
    int status = 0;
    if (::waitpid(m_iPid, &status, WNOHANG) != m_iPid) return false;
    m_iPid = -1;
    m_iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  void kill() {
    if (m_iPid > 0) {
      ::kill(m_iPid, SIGTERM);
      if (exitStatus(10000) == -1 && m_iPid > 0) {
        ::kill(m_iPid, SIGKILL);
        int status;
        ::waitpid(m_iPid, &status, 0);
      }
      m_iPid = -1;
    }
  }

 private:
  std::string m_sRoot;
  std::string m_sTeskConf;
  std::map<std::string, std::string> m_Env;
  int m_iPort = 0;
  pid_t m_iPid = -1;
  int m_iStatus = -1;
};

// What an error log of a sound run never holds: a child that crashed, or an
// engine that did not start or raised.
// Every child that started an engine stopped it when it ended.
const std::string kEngineStarted = "engine started: ";
const std::string kEngineStopped = "engine stopped";

void expectCleanLog(const std::string& log) {
  EXPECT_GT(countOf(log, kEngineStopped), 0u) << log;
  EXPECT_EQ(countOf(log, kEngineStarted), countOf(log, kEngineStopped)) << log;
  EXPECT_EQ(log.find("exit signal"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
  EXPECT_EQ(log.find("[tesk:error]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[tesk:emerg]"), std::string::npos) << log;
}

// ---- the mapping, under each MPM ---------------------------------------------

class ApacheMpm : public ::testing::TestWithParam<const char*> {};

TEST_P(ApacheMpm, ServesTheSharedHttpMapping) {
  REQUIRE_APACHE();
  Apache a;
  ASSERT_TRUE(a.start(GetParam(), "TeskNodeId n1\n")) << a.output() << a.errorLog();
  const int port = a.port();

  for (bool bSoap12 : {false, true}) {
    SCOPED_TRACE(bSoap12 ? "SOAP 1.2" : "SOAP 1.1");
    HttpResponse r = hosttest::exchange(port, calcPost("add", 2, 3, bSoap12));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, calcReply("add", 5, bSoap12));
    EXPECT_EQ(r.header("content-type"), bSoap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8");
  }

  {
    SCOPED_TRACE("session keys carry the node id; a known key gets no new cookie; a request-scope service none");
    HttpResponse plain = hosttest::exchange(port, calcPost("add", 1, 1));
    EXPECT_EQ(plain.body, calcReply("add", 2));
    EXPECT_EQ(plain.header("set-cookie"), "");
    HttpResponse first = hosttest::exchange(port, counterPost("increment"));
    EXPECT_NE(first.body.find("</incrementReturn>"), std::string::npos) << first.body;
    const std::string cookie = first.header("set-cookie");
    ASSERT_EQ(cookie.compare(0, 16, "TESK_SESSION=n1."), 0) << cookie;
    const std::string key = cookie.substr(13, cookie.find(';') - 13);
    EXPECT_EQ(key.size(), 3u + 32u) << key;
    EXPECT_EQ(cookie.substr(cookie.find(';')), "; Path=/tesk; HttpOnly");
    HttpResponse again = hosttest::exchange(port, counterPost("increment", {"Cookie: a=b; TESK_SESSION=" + key}));
    // (The count goes on only where the same child process answers.)
    EXPECT_NE(again.body.find("</incrementReturn>"), std::string::npos) << again.body;
    EXPECT_EQ(again.header("set-cookie"), "");
  }

  {
    SCOPED_TRACE("a chunked body, the operation named by the Body alone, faults");
    // httpd closes the connection after any 500, a SOAP fault included.
    HttpResponse fault = hosttest::exchange(port, calcPost("div", 1, 0));
    EXPECT_EQ(fault.status, 500);
    EXPECT_NE(fault.body.find("Division by zero"), std::string::npos) << fault.body;
    EXPECT_EQ(fault.header("content-type"), "text/xml; charset=utf-8");
    HttpConnection c;
    ASSERT_TRUE(c.connect(port));
    HttpResponse r;
    ASSERT_TRUE(c.send(chunkedPost(calcRequest("mul", 6, 7), 10, calcHeaders("mul", false))));
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, calcReply("mul", 42));
    ASSERT_TRUE(c.send(request("POST", "/tesk/Calculator", {"Content-Type: text/xml"}, calcRequest("sub", 9, 4))));
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.body, calcReply("sub", 5));
    ASSERT_TRUE(c.send(request("POST", "/tesk/NoSuchService", {"SOAPAction: \"x#add\""}, calcRequest("add", 1, 2))));
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find(":Fault>"), std::string::npos) << r.body;
  }

  {
    SCOPED_TRACE("bodies over LimitRequestBody are 413, with a length and chunked");
    const std::string big(70000, 'x');
    HttpResponse withLength =
        hosttest::exchange(port, request("POST", "/tesk/Calculator", calcHeaders("add", false), big));
    EXPECT_EQ(withLength.status, 413);
    HttpResponse chunked = hosttest::exchange(port, chunkedPost(big, 8192, calcHeaders("add", false)));
    EXPECT_EQ(chunked.status, 413);
    // Just below the limit is read whole and reaches the engine.
    std::string padded = calcRequest("add", 20, 22);
    padded.insert(padded.find("<SOAP-ENV:Body>"), std::string(65536 - padded.size(), ' '));
    HttpResponse fits =
        hosttest::exchange(port, request("POST", "/tesk/Calculator", calcHeaders("add", false), padded));
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body, calcReply("add", 42));
  }

  {
    SCOPED_TRACE("pages, WSDL documents and refusals");
    HttpResponse list = hosttest::exchange(port, request("GET", "/tesk"));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(list.body.find("<a href=\"./tesk/Calculator?wsdl\">"), std::string::npos) << list.body;
    const std::string self = "127.0.0.1:" + std::to_string(port);
    HttpResponse wsdl = hosttest::exchange(port, "GET /tesk/Calculator?wsdl HTTP/1.1\r\nHost: " + self + "\r\n\r\n");
    EXPECT_EQ(wsdl.status, 200);
    EXPECT_EQ(wsdl.header("content-type"), "text/xml; charset=utf-8");
    const std::string address = "location=\"http://127.0.0.1:" + std::to_string(port) + "/tesk/Calculator\"";
    EXPECT_NE(wsdl.body.find(address), std::string::npos) << wsdl.body;
    EXPECT_EQ(wsdl.body.find("localhost:8080"), std::string::npos) << wsdl.body;
    HttpResponse named =
        hosttest::exchange(port, "GET /tesk/Calculator?wsdl HTTP/1.1\r\nHost: soap.example.org:8443\r\n\r\n");
    EXPECT_NE(named.body.find("location=\"http://soap.example.org:8443/tesk/Calculator\""), std::string::npos)
        << named.body;
    {
      HttpResponse head;
      HttpConnection c;
      ASSERT_TRUE(c.connect(port));
      ASSERT_TRUE(c.send("HEAD /tesk/Calculator?wsdl HTTP/1.1\r\nHost: " + self + "\r\n\r\n"));
      ASSERT_TRUE(c.readResponse(&head, 10000, true));
      EXPECT_EQ(head.status, 200);
      EXPECT_EQ(head.header("content-length"), std::to_string(wsdl.body.size()));
    }
    // The SOAP encoding schema, from the module itself.
    HttpResponse interop =
        hosttest::exchange(port, "GET /tesk/InteropBase?wsdl HTTP/1.1\r\nHost: " + self + "\r\n\r\n");
    const std::string schemaUrl = "http://" + self + "/tesk/InteropBase?xsd=soap-encoding";
    EXPECT_NE(interop.body.find("schemaLocation=\"" + schemaUrl + "\""), std::string::npos) << interop.body;
    HttpResponse schema = hosttest::exchange(port, request("GET", "/tesk/InteropBase?xsd=soap-encoding"));
    EXPECT_EQ(schema.status, 200);
    EXPECT_EQ(schema.header("content-type"), "text/xml; charset=utf-8");
    EXPECT_NE(schema.body.find("targetNamespace=\"http://schemas.xmlsoap.org/soap/encoding/\""), std::string::npos);
    EXPECT_EQ(hosttest::exchange(port, request("GET", "/tesk/InteropBase?xsd=other")).status, 404);
    HttpResponse missing = hosttest::exchange(port, request("GET", "/tesk/Nope?wsdl"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "404 Not Found: no service named 'Nope' is deployed here.\n");
    HttpResponse put = hosttest::exchange(port, request("PUT", "/tesk/Calculator", {}, "x"));
    EXPECT_EQ(put.status, 405);
    EXPECT_EQ(put.header("allow"), "GET, HEAD, POST");
    HttpResponse wrongType =
        hosttest::exchange(port, request("POST", "/tesk/Calculator", {"Content-Type: text/plain"}, "x"));
    EXPECT_EQ(wrongType.status, 415);
  }

  {
    SCOPED_TRACE("parallel keep-alive connections");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&, t] {
        HttpConnection c;
        if (!c.connect(port)) {
          ++failures;
          return;
        }
        for (int i = 0; i < 40; ++i) {
          const int x = t * 1000 + i;
          const bool bSoap12 = (t + i) % 2 == 1;
          HttpResponse r;
          if (!c.send(calcPost("add", x, 7, bSoap12)) || !c.readResponse(&r) ||
              r.body != calcReply("add", x + 7, bSoap12)) {
            ++failures;
            if (!c.connect(port)) return;  // a connection httpd closed (keep-alive limit)
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
  }

  EXPECT_EQ(a.stop(), 0) << a.output();
  expectCleanLog(a.errorLog());
}

INSTANTIATE_TEST_SUITE_P(Mpms, ApacheMpm, ::testing::Values("event", "worker", "prefork"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- the engine's buffers -------------------------------------------------------

// The tests' stand-in engine answers POST Big with thousands of kept buffers
// and counts what comes back: each child's engine, when it stops, logs
// "uninit kept=K released=R live=L". Every buffer httpd was handed goes back
// exactly once (a second release aborts the child), also when clients go
// away in the middle of a reply.
TEST_P(ApacheMpm, EveryKeptBufferGoesBackOnce) {
  REQUIRE_APACHE();
  Apache a;
  const std::string home = a.root() + "/fake-home";
  ::mkdir(home.c_str(), 0755);
  ::mkdir((home + "/logs").c_str(), 0755);
  writeFile(home + "/tesk.conf", "WSDDFilePath:" + home + "/server.wsdd\nLogPath:" + home + "/logs/tesk.log\n" +
                                     "XMLParser:" + std::string(TESK_FAKE_ENGINE) +
                                     "\nTransport_http:" + TESK_FAKE_ENGINE + "\n");
  writeFile(home + "/server.wsdd", "<deployment/>");
  if (::geteuid() == 0) {
    if (const passwd* pw = ::getpwnam("www-data")) {
      int rc = ::chown((home + "/logs").c_str(), pw->pw_uid, pw->pw_gid);
      (void)rc;
    }
  }
  const std::string fakeLog = home + "/logs/fake.log";
  a.setEnv("FAKE_ENGINE_LOG", fakeLog);
  ASSERT_TRUE(a.start(GetParam(), "TeskEngine " + std::string(TESK_FAKE_ENGINE) + "\n", home))
      << a.output() << a.errorLog();
  const int port = a.port();
  const std::string big = request("POST", "/tesk/Big", {"SOAPAction: b"}, "3000000");

  for (bool bReset : {false, true}) {
    SCOPED_TRACE(bReset ? "a client that resets after the first bytes" : "a client that closes after the first bytes");
    HttpConnection conn;
    ASSERT_TRUE(conn.connect(port));
    ASSERT_TRUE(conn.send(big));
    // Reads nothing: the reply has begun, and only part of it fits the socket.
    ASSERT_TRUE(conn.readable(20000));
    if (bReset) {
      linger l{1, 0};
      ::setsockopt(conn.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }
    conn.close();
  }
  // A reply of thousands of kept pieces arrives whole and in order.
  HttpResponse whole = hosttest::exchange(port, big, 30000);
  EXPECT_EQ(whole.status, 200);
  const std::string data = element(whole.body, "data");
  ASSERT_EQ(data.size(), 3000000u);
  bool bInOrder = true;
  for (std::size_t i = 0; i < data.size() && bInOrder; ++i) bInOrder = data[i] == static_cast<char>('a' + i % 26);
  EXPECT_TRUE(bInOrder);
  // Constant pieces between kept ones, on one keep-alive connection.
  HttpConnection c;
  ASSERT_TRUE(c.connect(port));
  for (int i = 0; i < 20; ++i) {
    HttpResponse r;
    ASSERT_TRUE(c.send(request("POST", "/tesk/Mixed", {"SOAPAction: m"}, "piece " + std::to_string(i))));
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(element(r.body, "body"), "piece " + std::to_string(i));
  }
  c.close();

  // A reply the engine could not finish is a 500 of the module's own, never
  // the piece it sent; its buffers come back all the same.
  HttpResponse broken = hosttest::exchange(port, request("POST", "/tesk/Broken", {"SOAPAction: x"}, "x"));
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body.find("<SOAP-ENV"), std::string::npos) << broken.body;

  // Never reads: its reply is still queued when httpd stops.
  HttpConnection idle;
  ASSERT_TRUE(idle.connect(port));
  const int small = 4096;  // and takes little: most of the reply waits in httpd
  ::setsockopt(idle.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  // Larger than the kernel's socket buffers on both sides can hold.
  ASSERT_TRUE(idle.send(request("POST", "/tesk/Big", {"SOAPAction: b"}, "20000000")));
  // The engine has made the whole reply, and httpd has written all that the
  // sockets take and waits: the bytes queued for the client stop growing. (A
  // prefork child stopped by its signal while it still hands the reply down
  // its filters loses the buckets in hand.)
  ASSERT_TRUE(waitFor([&] { return readFile(fakeLog).find("done Big 20000000") != std::string::npos; },
                      std::chrono::seconds(20)));
  int queued = -1;
  auto changed = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor(
      [&] {
        int now = 0;
        if (::ioctl(idle.fd(), FIONREAD, &now) != 0) return false;
        const auto t = std::chrono::steady_clock::now();
        if (now != queued) {
          queued = now;
          changed = t;
        }
        return queued > 0 && t - changed >= std::chrono::milliseconds(100);
      },
      std::chrono::seconds(20)));

  EXPECT_EQ(a.stop(), 0) << a.output();
  const std::string log = a.errorLog();
  EXPECT_EQ(log.find("exit signal"), std::string::npos) << log;
  const std::string fake = readFile(fakeLog);
  const std::regex uninit("uninit kept=(\\d+) released=(\\d+) live=(\\d+)");
  long kept = 0;
  int engines = 0;
  for (std::sregex_iterator it(fake.begin(), fake.end(), uninit), end; it != end; ++it) {
    ++engines;
    EXPECT_EQ((*it)[1].str(), (*it)[2].str()) << fake;
    EXPECT_EQ((*it)[3].str(), "0") << fake;
    kept += std::stol((*it)[1].str());
  }
  EXPECT_EQ(static_cast<std::size_t>(engines), countOf(fake, "init server=")) << fake;
  EXPECT_GT(kept, 3 * 2900) << fake;
}

// ---- start-up -----------------------------------------------------------------

TEST(ApacheModule, AHomeThatCannotWorkStopsHttpdAtStartup) {
  REQUIRE_APACHE();
  Apache a;
  const std::string empty = a.root() + "/empty-home";
  ::mkdir(empty.c_str(), 0755);
  EXPECT_FALSE(a.start("event", "", empty));
  EXPECT_NE(a.exitStatus(), 0);
  const std::string said = a.output() + a.errorLog();
  EXPECT_NE(said.find("TeskHome " + empty), std::string::npos) << said;
  EXPECT_NE(said.find("no configuration"), std::string::npos) << said;
}

// The module as `cmake --install` puts it below a prefix, loaded through the
// tesk.load/tesk.conf pair a2enmod links: it finds the installed engine and
// serves the installed sample home.
TEST(ApacheModule, InstalledModuleServesTheInstalledHome) {
  REQUIRE_APACHE();
  Apache a;
  const std::string prefix = a.root() + "/prefix";
  const std::string install = "'" + std::string(TESK_CMAKE) + "' --install '" + kBuild + "' --prefix '" + prefix +
                              "' >'" + a.root() + "/install.log' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << readFile(a.root() + "/install.log");
  ASSERT_TRUE(fileExists(prefix + "/lib/apache2/modules/mod_tesk.so"));
  const std::string available = prefix + "/etc/apache2/mods-available";
  const std::string load = readFile(available + "/tesk.load");
  EXPECT_NE(load.find("LoadModule tesk_module " + prefix + "/lib/apache2/modules/mod_tesk.so\n"), std::string::npos)
      << load;
  const std::string conf = readFile(available + "/tesk.conf");
  EXPECT_NE(conf.find("TeskHome " + prefix + "/Tesk/home\n"), std::string::npos) << conf;
  if (::geteuid() == 0) {
    if (const passwd* pw = ::getpwnam("www-data")) {
      int rc = ::chown((prefix + "/Tesk/home/logs").c_str(), pw->pw_uid, pw->pw_gid);
      (void)rc;
    }
  }
  a.setTeskConf("Include " + available + "/tesk.load\nInclude " + available +
                "/tesk.conf\n"
                "<Location /tesk>\n  Require all granted\n</Location>\n");
  ASSERT_TRUE(a.start("event")) << a.output() << a.errorLog();
  HttpResponse r = hosttest::exchange(a.port(), calcPost("add", 40, 2));
  EXPECT_EQ(r.status, 200) << r.body << a.errorLog();
  EXPECT_EQ(r.body, calcReply("add", 42));
  EXPECT_EQ(a.stop(), 0) << a.output();
  const std::string log = a.errorLog();
  expectCleanLog(log);
  EXPECT_NE(log.find("engine started: " + prefix + "/lib/apache2/modules/../../../Tesk/libs/libserver_engine.so.0"),
            std::string::npos)
      << log;
}

// ---- a graceful restart while requests keep coming ----------------------------

class ApacheGraceful : public ::testing::TestWithParam<const char*> {};

TEST_P(ApacheGraceful, NoRequestFailsAcrossTheRestart) {
  REQUIRE_APACHE();
  Apache a;
  ASSERT_TRUE(a.start(GetParam())) << a.output() << a.errorLog();
  const int port = a.port();
  const std::string kResumed = "resuming normal operations";
  ASSERT_TRUE(a.waitForLog(kResumed, 1));

  std::atomic<bool> bStop{false};
  std::atomic<int> done{0}, failures{0};
  std::vector<std::string> failed;
  std::mutex failedMutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !bStop.load(); ++i) {
        // A connection per request: every request is one the restart may
        // meet while it is accepted, read, run or answered.
        const int x = t * 100000 + i;
        HttpResponse r = hosttest::exchange(port, calcPost("add", x, 1, false, {"Connection: close"}), 20000);
        if (r.status != 200 || r.body != calcReply("add", x + 1)) {
          ++failures;
          std::lock_guard<std::mutex> lock(failedMutex);
          if (failed.size() < 5) failed.push_back(std::to_string(r.status) + " " + r.body);
        }
        ++done;
      }
    });
  }
  auto served = [&](int count) { return waitFor([&] { return done.load() >= count; }, std::chrono::seconds(60)); };
  EXPECT_TRUE(served(200));
  const std::size_t startedBefore = countOf(a.errorLog(), kEngineStarted);
  // A request half sent when the restart comes: the old child finishes it.
  const std::string slow = calcPost("add", 1234, 4321);
  HttpConnection inFlight;
  ASSERT_TRUE(inFlight.connect(port));
  ASSERT_TRUE(inFlight.send(slow.substr(0, slow.size() - 40)));
  // Read by httpd: a child of the old generation has the connection.
  ASSERT_TRUE(waitFor([&] { return unreadByServer(inFlight, port) == 0; }, std::chrono::seconds(10)));
  ::kill(a.pid(), SIGUSR1);  // apache2 -k graceful
  EXPECT_TRUE(a.waitForLog(kResumed, 2)) << a.errorLog();
  ASSERT_TRUE(inFlight.send(slow.substr(slow.size() - 40)));
  HttpResponse slowReply;
  ASSERT_TRUE(inFlight.readResponse(&slowReply));
  EXPECT_EQ(slowReply.body, calcReply("add", 5555));
  const int atRestart = done.load();
  // Long enough after the restart for the new generation's children to serve.
  EXPECT_TRUE(served(atRestart + 400));
  bStop = true;
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << (failed.empty() ? "" : failed.front());
  EXPECT_NE(a.errorLog().find("raceful restart"), std::string::npos) << a.errorLog();
  // The children of the new generation started engines of their own.
  EXPECT_GT(countOf(a.errorLog(), kEngineStarted) - countOf(a.errorLog(), kEngineStopped), 0u);
  EXPECT_GT(countOf(a.errorLog(), kEngineStarted), startedBefore) << a.errorLog();

  // The new generation still serves pages and SOAP, and stops cleanly.
  EXPECT_EQ(hosttest::exchange(port, request("GET", "/tesk")).status, 200);
  EXPECT_EQ(a.stop(), 0) << a.output();
  expectCleanLog(a.errorLog());
}

INSTANTIATE_TEST_SUITE_P(Mpms, ApacheGraceful, ::testing::Values("event", "prefork"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- real SOAP clients, through the WSDL documents httpd serves ---------------

class ApacheRealClients : public ::testing::Test {
 protected:
  void run(const std::vector<std::string>& command) {
    Apache a;
    ASSERT_TRUE(a.start("event")) << a.output() << a.errorLog();
    std::string cmd;
    for (const std::string& part : command) cmd += "'" + part + "' ";
    cmd += "'http://127.0.0.1:" + std::to_string(a.port()) + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::printf("%s", out.c_str());
    EXPECT_EQ(a.stop(), 0) << a.output();
    expectCleanLog(a.errorLog());
  }
};

TEST_F(ApacheRealClients, PythonZeep) {
  REQUIRE_APACHE();
  if (std::system("/usr/bin/python3 -c 'import zeep' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-zeep is not installed";
  }
  run({"/usr/bin/python3", std::string(TESK_CLIENTS_DIR) + "/zeep_client.py"});
}

TEST_F(ApacheRealClients, PerlSoapLite) {
  REQUIRE_APACHE();
  if (std::system("/usr/bin/perl -MSOAP::Lite -e 1 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "libsoap-lite-perl is not installed";
  }
  run({"/usr/bin/perl", std::string(TESK_CLIENTS_DIR) + "/soaplite_client.pl"});
}

// ---- HTTP Basic ----------------------------------------------------------------

const std::string kAdminBin = TESK_ADMIN_BIN;
const std::string kAdminService = kBuild + "/services/libadminservice.so";
const char kRootPw[] = "root-Apache-7c21e";
const char kBobPw[] = "bob-Apache-5d08f";

#define REQUIRE_ADMIN()                                             \
  do {                                                              \
    REQUIRE_APACHE();                                               \
    for (const std::string& p : {kAdminBin, kAdminService}) {       \
      if (!fileExists(p)) GTEST_SKIP() << p << " is not built yet"; \
    }                                                               \
  } while (0)

std::string basicValue(const std::string& user, const std::string& password) {
  return "Basic " + tesk_auth::base64Encode(user + ":" + password);
}

std::string adminListBody() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:Envelope xmlns:e=\"" + kEnv11 +
         "\"><e:Body><ns1:list xmlns:ns1=\"http://tesk.example.org/Admin\"/></e:Body></e:Envelope>";
}

// The administration service's list(), with extra headers.
std::string adminList(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"list\""};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return request("POST", "/tesk/Admin", headers, adminListBody());
}

// The server's home gets a users file (root: admin, bob: ops) that httpd's
// User may read, and a trace log that records everything.
void secureHome(Apache& a) {
  const std::string conf = a.home() + "/tesk.conf";
  std::string out;
  std::istringstream lines(readFile(conf));
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 9, "LogLevel:") != 0 && line.compare(0, 10, "UsersFile:") != 0) out += line + "\n";
  }
  writeFile(conf, out + "UsersFile:" + a.home() + "/users\nLogLevel:TRIVIAL\n");
  ASSERT_TRUE(authtest::addUser(kAdminBin, a.home() + "/users", "root", kRootPw, "admin"));
  ASSERT_TRUE(authtest::addUser(kAdminBin, a.home() + "/users", "bob", kBobPw, "ops"));
  if (::geteuid() == 0) {
    if (const passwd* pw = ::getpwnam("www-data")) {
      int rc = ::chown((a.home() + "/users").c_str(), pw->pw_uid, pw->pw_gid);
      (void)rc;
    }
  }
}

// What a reply says: the service list, a faultstring or a plain-text refusal.
std::string outcomeOf(const HttpResponse& r) {
  if (r.body.find("listReturn") != std::string::npos) {
    return r.body.find("Calculator") != std::string::npos ? "list" : "list without Calculator";
  }
  const std::string fault = authtest::textOf(r.body, "faultstring");
  return !fault.empty() ? fault : r.body;
}

const std::string kChallenge = "Basic realm=\"tesk\"";
const std::string kNotAccepted = "401 Unauthorized: the user name or password is not accepted.\n";

TEST(ApacheAuth, CredentialsTableAgainstTheAdminService) {
  REQUIRE_ADMIN();
  Apache a;
  secureHome(a);
  ASSERT_TRUE(a.start("event", "LogLevel debug tesk:trace8\n")) << a.output() << a.errorLog();
  struct Case {
    const char* what;
    std::string authorization;  // empty: none
    int status;
    std::string outcome;
    bool bCloses;  // refused by the module: the connection ends
  } const kCases[] = {
      {"none", "", 401, "Not authorized", false},
      {"wrong password", basicValue("root", kBobPw), 401, kNotAccepted, true},
      {"unknown user", basicValue("mallory", kRootPw), 401, kNotAccepted, true},
      {"not Basic", "Bearer abc-def-0123", 401, kNotAccepted, true},
      {"a user without the role", basicValue("bob", kBobPw), 403, "Not authorized", false},
      {"a user with the role", basicValue("root", kRootPw), 200, "list", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> extra;
    if (!c.authorization.empty()) extra.push_back("Authorization: " + c.authorization);
    const HttpResponse r = hosttest::exchange(a.port(), adminList(extra));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(outcomeOf(r), c.outcome) << r.body;
    EXPECT_EQ(r.header("www-authenticate"), c.status == 401 ? kChallenge : "");
    EXPECT_EQ(r.header("connection") == "close", c.bCloses) << r.header("connection");
  }
  {
    SCOPED_TRACE("an open service serves anyone, a verified user too");
    const HttpResponse r =
        hosttest::exchange(a.port(), calcPost("add", 2, 3, false, {"Authorization: " + basicValue("bob", kBobPw)}));
    EXPECT_EQ(r.body, calcReply("add", 5));
  }
  {
    SCOPED_TRACE("tesk-admin, whose UsernameToken reaches the service through the module");
    const std::string url = " --url http://127.0.0.1:" + std::to_string(a.port()) + "/tesk/Admin --user ";
    std::string out;
    EXPECT_EQ(authtest::run("TESK_ADMIN_PASSWORD=" + authtest::quoted(kRootPw) + " " + authtest::quoted(kAdminBin) +
                                url + "root list",
                            &out),
              0)
        << out;
    EXPECT_NE(out.find("\nCalculator "), std::string::npos) << out;
    EXPECT_EQ(authtest::run("TESK_ADMIN_PASSWORD=" + authtest::quoted(kBobPw) + " " + authtest::quoted(kAdminBin) +
                                url + "bob list",
                            &out),
              1)
        << out;
  }
  EXPECT_EQ(a.stop(), 0) << a.output();
  const std::string log = a.errorLog();
  expectCleanLog(log);
  const std::string trace = readFile(a.home() + "/logs/tesk.log");
  // The refused user reached the engine by name (root's list above shows
  // that the roles did too)...
  EXPECT_NE(trace.find("user=bob"), std::string::npos) << trace;
  // ...and no secret reached a log.
  for (const std::string& secret :
       {std::string(kRootPw), std::string(kBobPw), tesk_auth::base64Encode(std::string("root:") + kRootPw),
        tesk_auth::base64Encode(std::string("root:") + kBobPw), tesk_auth::base64Encode(std::string("bob:") + kBobPw),
        tesk_auth::base64Encode(std::string("mallory:") + kRootPw), std::string("abc-def-0123"),
        std::string("Authorization")}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(trace.find(secret), std::string::npos);
  }
}

// The first value on a connection is verified; the same value later reuses
// the answer, any other is refused and ends the connection. Under event the
// connection's requests run on different threads, under prefork in one
// child of several.
class ApacheAuthMpm : public ::testing::TestWithParam<const char*> {};

TEST_P(ApacheAuthMpm, VerifiedOncePerConnection) {
  REQUIRE_ADMIN();
  Apache a;
  secureHome(a);
  ASSERT_TRUE(a.start(GetParam())) << a.output() << a.errorLog();
  const std::string root = "Authorization: " + basicValue("root", kRootPw);
  HttpConnection kept;
  ASSERT_TRUE(kept.connect(a.port()));
  HttpResponse r;
  ASSERT_TRUE(kept.send(adminList({root})) && kept.readResponse(&r));
  EXPECT_EQ(outcomeOf(r), "list") << r.body;
  // root leaves the users file; the children read it again within a second,
  // and a new connection is checked against it.
  const std::string users = readFile(a.home() + "/users");
  writeFile(a.home() + "/users", users.substr(users.find("\nbob:") + 1));
  EXPECT_TRUE(
      waitFor([&] { return hosttest::exchange(a.port(), adminList({root})).status == 401; }, std::chrono::seconds(3)))
      << "a new connection is checked";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(kept.send(adminList({root})) && kept.readResponse(&r));
    EXPECT_EQ(outcomeOf(r), "list") << r.body;
  }
  ASSERT_TRUE(kept.send(adminList({"Authorization: " + basicValue("bob", kBobPw)})) && kept.readResponse(&r));
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(kept.closedByPeer(5000));
  EXPECT_EQ(a.stop(), 0) << a.output();
  expectCleanLog(a.errorLog());
}

INSTANTIATE_TEST_SUITE_P(Mpms, ApacheAuthMpm, ::testing::Values("event", "prefork"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

int freePortOn(const std::string& address) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  socklen_t len = sizeof(a);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// From another address of this machine, in clear and over mod_ssl, with curl.
TEST(ApacheAuth, BasicOnlyOverTlsOrFromThisMachine) {
  REQUIRE_ADMIN();
  const std::string address = otherLocalAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  if (!fileExists(kHttpdModules + "/mod_ssl.so")) GTEST_SKIP() << "mod_ssl is not installed";
  if (authtest::run("curl --version") != 0 || authtest::run("openssl version") != 0) {
    GTEST_SKIP() << "curl and openssl are needed";
  }
  Apache a;
  secureHome(a);
  std::string out;
  ASSERT_EQ(authtest::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                          "-subj /CN=tesk-test -keyout '" +
                              a.root() + "/key.pem' -out '" + a.root() + "/cert.pem'",
                          &out),
            0)
      << out;
  int plain = 0, tls = 0;
  bool bStarted = false;
  for (int attempt = 0; attempt < 3 && !bStarted; ++attempt) {
    plain = freePortOn(address);
    tls = freePortOn(address);
    if (plain == tls) continue;
    const std::string at = address + ":" + std::to_string(tls);
    bStarted = a.start("event", "LoadModule ssl_module " + kHttpdModules + "/mod_ssl.so\nListen " + address + ":" +
                                    std::to_string(plain) + "\nListen " + at + " https\n<VirtualHost " + at +
                                    ">\n  SSLEngine on\n  SSLCertificateFile " + a.root() +
                                    "/cert.pem\n  SSLCertificateKeyFile " + a.root() + "/key.pem\n</VirtualHost>\n");
  }
  ASSERT_TRUE(bStarted) << a.output() << a.errorLog();
  writeFile(a.root() + "/list.xml", adminListBody());
  // curl's status, headers and body for list() with an Authorization value.
  auto call = [&](const std::string& url, const std::string& authorization, std::string* pHeaders, std::string* pBody) {
    std::string status;
    const std::string cmd = "curl -s -k --noproxy '*' --max-time 30 -o '" + a.root() + "/body' -D '" + a.root() +
                            "/headers' -w '%{http_code}' -H 'Content-Type: text/xml; charset=utf-8' "
                            "-H 'SOAPAction: \"list\"' -H 'Authorization: " +
                            authorization + "' --data-binary '@" + a.root() + "/list.xml' '" + url + "'";
    authtest::run(cmd, &status);
    *pHeaders = readFile(a.root() + "/headers");
    *pBody = readFile(a.root() + "/body");
    return std::atoi(status.c_str());
  };
  const std::string clear = "http://" + address + ":" + std::to_string(plain) + "/tesk/Admin";
  const std::string secure = "https://" + address + ":" + std::to_string(tls) + "/tesk/Admin";
  std::string headers, body;
  {
    SCOPED_TRACE("in clear from another address: refused unchecked, the connection ends");
    EXPECT_EQ(call(clear, basicValue("root", kRootPw), &headers, &body), 403) << body;
    EXPECT_EQ(body,
              "403 Forbidden: HTTP Basic credentials are accepted only over TLS or from this machine; "
              "these were not checked.\n");
    EXPECT_NE(headers.find("Connection: close"), std::string::npos) << headers;
  }
  struct Case {
    const char* what;
    std::string authorization;
    int status;
    std::string outcome;
  } const kCases[] = {
      {"over TLS: a user with the role", basicValue("root", kRootPw), 200, "list"},
      {"over TLS: a user without the role", basicValue("bob", kBobPw), 403, "Not authorized"},
      {"over TLS: a wrong password", basicValue("bob", kRootPw), 401, kNotAccepted},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(secure, c.authorization, &headers, &body), c.status) << body << a.errorLog();
    HttpResponse r;
    r.body = body;
    EXPECT_EQ(outcomeOf(r), c.outcome) << body;
    EXPECT_EQ(headers.find("WWW-Authenticate: Basic realm=\"tesk\"") != std::string::npos, c.status == 401) << headers;
  }
  EXPECT_EQ(a.stop(), 0) << a.output();
  const std::string log = a.errorLog();
  expectCleanLog(log);
  EXPECT_EQ(log.find(kRootPw), std::string::npos) << log;
  EXPECT_EQ(log.find(tesk_auth::base64Encode(std::string("root:") + kRootPw)), std::string::npos) << log;
}

}  // namespace
