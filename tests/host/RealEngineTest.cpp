// File: RealEngineTest.cpp
// tesk-server with the real engine: the GET pages against a home of the
// test's own, and SOAP requests against the default home build/home, with
// raw HTTP and with real SOAP clients (Python zeep, Perl SOAP::Lite). Each
// test skips itself while the libraries it needs are not built.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// The constants below are built from top to bottom when the program starts, so kBuild has to stay
// above the paths that are joined to it.
const std::string kServer = TESK_SERVER_BIN;
const std::string kBuild = TESK_BUILD_DIR;
const std::string kEngine = kBuild + "/lib/libserver_engine.so.0";
const std::string kParser = kBuild + "/lib/libtesk_xmlparser.so";
const std::string kTransport = kBuild + "/lib/libtesk_transport.so";
const std::string kDefaultHome = kBuild + "/home";
const std::string kCalculator = kBuild + "/services/libcalculator.so";

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// or in SetUp. In a helper it would leave just the helper. After a skip in SetUp the test body
// does not run, but TearDown still does.
#define REQUIRE_BUILT(path) \
  if (!fileExists(path)) GTEST_SKIP() << (path) << " is not built yet"

using namespace hosttest::calculator;

// Builds a whole POST for the calculator. calcPost("add", 2, 3) names the action kCalcNs + "#add"
// and carries a SOAP 1.1 envelope from calcRequest; bSoap12 switches headers and envelope
// together, as the two must agree.
std::string calcPost(const std::string& op, int a, int b, bool bSoap12 = false) {
  std::vector<std::string> headers;
  if (bSoap12) {
    // SOAP 1.2 has no SOAPAction header: the action is a parameter of the media type.
    headers.push_back("Content-Type: application/soap+xml; charset=utf-8; action=\"" + kCalcNs + "#" + op + "\"");
  } else {
    headers.push_back("Content-Type: text/xml; charset=utf-8");
    headers.push_back("SOAPAction: \"" + kCalcNs + "#" + op + "\"");
  }
  return request("POST", "/tesk/Calculator", headers, calcRequest(op, a, b, bSoap12));
}

// Gives each test a server process of its own on the default home, so no state of one test reaches
// the next.
class DefaultHomeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_BUILT(kEngine);
    REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
    REQUIRE_BUILT(kCalculator);
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; port()
    // tells which one it was.
    ASSERT_TRUE(m_Server.start(kServer, {"--home", kDefaultHome, "--port", "0", "--threads", "4"}))
        << m_Server.stderrText();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp or a failed start, when there may be no process to
    // stop. For a running server the exit status is part of the test: anything but 0 fails it.
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  int port() const { return m_Server.port(); }
  ServerProcess m_Server;
};

// ---- GET pages --------------------------------------------------------------

TEST(RealEngine, GetPagesThroughTheEngine) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kParser);
  REQUIRE_BUILT(kTransport);
  TempHome h;
  h.writeConf(kParser, kTransport);
  // Beta stands before Alpha on purpose: the check for name order below could not tell sorting
  // from descriptor order if they were already sorted here.
  h.writeWsdd(
      "<deployment>"
      "<service name=\"Beta\" provider=\"CPP:RPC\" description=\"Second service\">"
      "<parameter name=\"className\" value=\"/nonexistent/libbeta.so\"/></service>"
      "<service name=\"Alpha\" provider=\"CPP:RPC\" description=\"First service\">"
      "<parameter name=\"className\" value=\"/nonexistent/libalpha.so\"/></service>"
      "</deployment>");
  const std::string wsdl =
      "<?xml version=\"1.0\"?><definitions name=\"Alpha\">" + std::string(100, 'w') + "</definitions>";
  writeFile(h.path("wsdls/Alpha.wsdl"), wsdl);
  ServerProcess s;
  // The services' libraries do not exist: only their pages are served.
  ASSERT_TRUE(s.start(kServer, {"--home", h.dir(), "--port", "0", "--lenient-deploy"})) << s.stderrText();

  HttpResponse list = exchange(s.port(), request("GET", "/"));
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(list.body.find("Welcome to Tesk"), std::string::npos) << list.body;
  // Offsets in the page, so comparing them compares the order in which the links appear.
  std::size_t alpha = list.body.find("<a href=\"./tesk/Alpha?wsdl\">");
  std::size_t beta = list.body.find("<a href=\"./tesk/Beta?wsdl\">");
  EXPECT_NE(alpha, std::string::npos) << list.body;
  EXPECT_LT(alpha, beta) << "services in name order";
  EXPECT_NE(list.body.find("First service"), std::string::npos);
  // A browser resolves "./tesk/Alpha?wsdl" against "/" for both "/" and "/tesk", so the same page
  // serves both.
  EXPECT_EQ(exchange(s.port(), request("GET", "/tesk")).body, list.body);

  // With the trailing slash, links resolve against "/tesk/". "./tesk/Alpha?wsdl" would then lead
  // to /tesk/tesk/Alpha, hence the shorter form and the check that the long one is gone.
  HttpResponse mount = exchange(s.port(), request("GET", "/tesk/"));
  EXPECT_NE(mount.body.find("<a href=\"./Alpha?wsdl\">"), std::string::npos) << mount.body;
  EXPECT_EQ(mount.body.find("./tesk/"), std::string::npos);

  HttpResponse doc = exchange(s.port(), request("GET", "/tesk/Alpha?wsdl"));
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.header("content-type"), "text/xml; charset=utf-8");
  EXPECT_EQ(doc.body, wsdl);
  EXPECT_EQ(exchange(s.port(), request("GET", "/tesk/Alpha")).body, wsdl);

  // Not deployed; deployed without a WSDL file; a file for a service that is
  // not deployed.
  writeFile(h.path("wsdls/Gamma.wsdl"), wsdl);
  struct Missing {
    const char* target;
    const char* says;
  };
  // The whole body is compared, so the text has to tell an unknown service from a known one that
  // lacks its document.
  const Missing kMissing[] = {{"/tesk/Nope?wsdl", "404 Not Found: no service named 'Nope' is deployed here.\n"},
                              {"/tesk/Beta?wsdl", "404 Not Found: the service 'Beta' has no WSDL document.\n"},
                              {"/tesk/Gamma?wsdl", "404 Not Found: no service named 'Gamma' is deployed here.\n"}};
  for (const Missing& m : kMissing) {
    SCOPED_TRACE(m.target);
    HttpResponse missing = exchange(s.port(), request("GET", m.target));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, m.says);
    EXPECT_EQ(missing.header("content-type"), "text/plain; charset=utf-8");
  }
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
}

// In both blocks start() must report failure, wait() then gives exit status 1, and the message on
// stderr must name the stage that failed. Each block has its own home, so the two causes cannot
// mix.
TEST(RealEngine, StartupFailuresNameTheirCause) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kParser);
  REQUIRE_BUILT(kTransport);
  {
    SCOPED_TRACE("a descriptor the engine cannot read");
    TempHome h;
    h.writeConf(kParser, kTransport);
    // The XML breaks off inside a tag, while the libraries named in the configuration are the real
    // ones, so the descriptor is the one thing wrong.
    h.writeWsdd("<deployment><service name=");
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, {"--home", h.dir(), "--port", "0"}));
    EXPECT_EQ(s.wait(), 1);
    EXPECT_NE(s.stderrText().find("tesk-server: descriptor not loaded: the engine could not load"), std::string::npos)
        << s.stderrText();
  }
  {
    SCOPED_TRACE("a parser library that is no library");
    TempHome h;
    // The file exists but is plain text, so the failure has to come from loading it and not from a
    // missing path.
    writeFile(h.path("notalib.so"), "not a library");
    h.writeConf(h.path("notalib.so"), kTransport);
    // A well-formed, empty descriptor leaves the parser library as the sole cause.
    h.writeWsdd("<deployment/>");
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, {"--home", h.dir(), "--port", "0"}));
    EXPECT_EQ(s.wait(), 1);
    EXPECT_NE(s.stderrText().find("tesk-server: the engine could not start: "), std::string::npos) << s.stderrText();
  }
}

// ---- SOAP over HTTP, default home --------------------------------------------

TEST_F(DefaultHomeServer, CalculatorAddRepliesWithTheExactBytes) {
  for (bool bSoap12 : {false, true}) {
    SCOPED_TRACE(bSoap12 ? "SOAP 1.2" : "SOAP 1.1");
    HttpResponse r = exchange(port(), calcPost("add", 2, 3, bSoap12));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, calcReply("add", 5, bSoap12));
    EXPECT_EQ(r.header("content-type"), bSoap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8");
  }
}

TEST_F(DefaultHomeServer, FaultsComeWith500AndTheConnectionGoesOn) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  struct Case {
    std::string request;
    const char* text;
  };
  // The first two faults come from the operation itself: 1 / 0, and 2147483647 + 1, which does not
  // fit a 32-bit int. The last two fail before any operation runs, on an unknown service and on a
  // body that is not XML; for them no particular message is required.
  const Case kCases[] = {
      {calcPost("div", 1, 0), "Division by zero"},
      {calcPost("add", 2147483647, 1), "Integer overflow"},
      {request("POST", "/tesk/NoSuchService", {"SOAPAction: \"x#add\""}, calcRequest("add", 1, 2)), "Fault"},
      {request("POST", "/tesk/Calculator", {"SOAPAction: \"x#add\""}, "<not-an-envelope"), "Fault"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.text);
    HttpResponse r;
    ASSERT_TRUE(c.send(k.request));
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.status, 500);
    // The search leaves out the namespace prefix, so it finds the closing part of a Fault tag
    // whatever prefix the reply uses.
    EXPECT_NE(r.body.find(":Fault>"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find(k.text), std::string::npos) << r.body;
    // A good call follows each fault on the same connection. Were the connection closed or bytes
    // of the fault left over, 6 * 7 would not come back as exactly the reply for 42.
    HttpResponse ok;
    ASSERT_TRUE(c.send(calcPost("mul", 6, 7)));
    ASSERT_TRUE(c.readResponse(&ok));
    EXPECT_EQ(ok.body, calcReply("mul", 42));
  }
}

// The sum changes with each request, so a repeated reply or one that is off by a turn shows up at
// once, and the message gives the request at which it happened.
TEST_F(DefaultHomeServer, TwoHundredRequestsOnOneConnection) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  for (int i = 0; i < 200; ++i) {
    HttpResponse r;
    ASSERT_TRUE(c.send(calcPost("add", i, 1)));
    ASSERT_TRUE(c.readResponse(&r)) << i;
    ASSERT_EQ(r.body, calcReply("add", i + 1)) << i;
  }
}

TEST(RealEngine, ParallelConnectionsOfMixedOperations) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
  REQUIRE_BUILT(kCalculator);
  ServerProcess s;
  ASSERT_TRUE(s.start(kServer, {"--home", kDefaultHome, "--port", "0", "--threads", "8"})) << s.stderrText();
  // The threads count failures here because an ASSERT inside the lambda would leave only the
  // lambda, and the test would go on.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&, t] {
      HttpConnection c;
      if (!c.connect(s.port())) {
        ++failures;
        return;
      }
      for (int i = 0; i < 25; ++i) {
        // For t = 3 and i = 5, a is 305 and b is 6; (3 + 5) % 4 is 0, so the call is add with 311
        // expected, in SOAP 1.2 because t is odd. b is at least 1, so the division here is
        // defined, and the largest product, 3124 * 25 = 78100, stays well inside an int.
        const int a = t * 100 + i, b = i + 1;
        struct {
          const char* op;
          int value;
        } const kOps[] = {{"add", a + b}, {"sub", a - b}, {"mul", a * b}, {"div", a / b}};
        const auto& op = kOps[(t + i) % 4];
        const bool bSoap12 = (t % 2) == 1;
        HttpResponse r;
        if (!c.send(calcPost(op.op, a, b, bSoap12)) || !c.readResponse(&r) ||
            r.body != calcReply(op.op, op.value, bSoap12)) {
          ++failures;
        }
        // True for i = 9 and i = 19, so two divisions by zero per connection. The next turn of the
        // loop then needs a correct reply on the same connection.
        if (i % 10 == 9) {  // a fault now and then on the same connection
          if (!c.send(calcPost("div", a, 0)) || !c.readResponse(&r) || r.status != 500) ++failures;
        }
      }
    });
  }
  // The lambdas hold references to s and failures, so all threads must have ended before the count
  // is read and the server stopped.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
}

// Large replies under load: at 64 and at 256 connections, a quarter of them
// reading slowly through a small receive buffer, every reply arrives byte for
// byte as it does on a quiet server.
std::string envelope11(const std::string& body) {
  // The bodies passed in use the prefixes xsd, xsi and enc without declaring them, so the
  // declarations have to stay here.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnv11 + "\" xmlns:xsd=\"" +
         kXsd + "\" xmlns:xsi=\"" + kXsi +
         "\" xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" + body +
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The body must already hold the operation's element; op goes into the SOAPAction header alone, so
// the caller has to keep the two in step.
std::string interopPost(const std::string& op, const std::string& body) {
  return request("POST", "/tesk/InteropBase",
                 {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"http://soapinterop.org/#" + op + "\""},
                 envelope11(body));
}

// The processing-time header the service adds differs from reply to reply.
std::string comparable(std::string body) {
  // Turns <ProcessingTime>12</ProcessingTime> into <ProcessingTime>0</ProcessingTime>. The
  // replacement touches text behind the match only, so the offset stays valid for the next search
  // even when the length changes.
  for (std::size_t at = body.find("ProcessingTime"); at != std::string::npos;
       at = body.find("ProcessingTime", at + 1)) {
    std::size_t v = body.find('>', at);
    if (v == std::string::npos) break;
    std::size_t e = body.find('<', v);
    // The slash test skips an end tag without a prefix; otherwise the text behind that tag would
    // be overwritten too.
    if (e != std::string::npos && body[at - 1] != '/') body.replace(v + 1, e - v - 1, "0");
  }
  return body;
}

TEST(RealEngine, LargeEchoesUnderLoadArriveWhole) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
  REQUIRE_BUILT(kBuild + "/services/libinteropbase.so");
  ServerProcess s;
  // A client sends its next request after reading the last reply, so at most 256 requests are
  // outstanding. The queue of 512 holds them all while two threads work them off.
  ASSERT_TRUE(s.start(kServer, {"--home", kDefaultHome, "--port", "0", "--threads", "2", "--queue", "512"}))
      << s.stderrText();
  std::string items;
  // The values run from -3000 to 3993, so signs and lengths vary. The count of 1000 must match the
  // arrayType in the request below.
  for (int i = 0; i < 1000; ++i) items += "<item xsi:type=\"xsd:int\">" + std::to_string(i * 7 - 3000) + "</item>";
  const std::string reqs[] = {
      interopPost("echoString",
                  "<ns1:echoString xmlns:ns1=\"http://soapinterop.org/\"><inputString "
                  "xsi:type=\"xsd:string\">" +
                      std::string(64 * 1024, 'x') + "</inputString></ns1:echoString>"),
      interopPost("echoIntegerArray",
                  "<ns1:echoIntegerArray xmlns:ns1=\"http://soapinterop.org/\"><inputIntegerArray "
                  "xsi:type=\"enc:Array\" enc:arrayType=\"xsd:int[1000]\">" +
                      items + "</inputIntegerArray></ns1:echoIntegerArray>"),
  };
  std::string expected[2];
  // One request at a time gives the reference replies. They pass through comparable() just as the
  // later ones do, or the processing time would make them differ.
  for (int k = 0; k < 2; ++k) {
    HttpResponse r = exchange(s.port(), reqs[k]);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
    expected[k] = comparable(r.body);
    // A short reference would mean the echo was lost, and matching it under load would prove
    // nothing.
    ASSERT_GT(expected[k].size(), 10000u);
  }
  for (int connections : {64, 256}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    std::atomic<int> wrongStatus{0}, wrongBody{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
      threads.emplace_back([&, t] {
        const bool bSlow = t % 4 == 0;
        HttpConnection c;
        if (!c.connect(s.port())) {
          ++wrongStatus;
          return;
        }
        if (bSlow) {
          // Far less than the 65536 characters of the echoed string, so such a reply does not fit
          // into the client's buffer whole.
          int small = 16384;
          ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        }
        for (int i = 0; i < 4; ++i) {
          // Alternates the two requests and starts odd threads with the other one: t = 1 sends 1,
          // 0, 1, 0. Both kinds of reply are thus under way at the same time.
          const int k = (t + i) % 2;
          HttpResponse r;
          if (!c.send(reqs[k])) {
            ++wrongStatus;
            return;
          }
          // The wait between sending and reading gives the reply time to fill the small buffer.
          if (bSlow) std::this_thread::sleep_for(std::chrono::milliseconds(30));
          if (!c.readResponse(&r, 60000) || r.status != 200) {
            // The increment returns the old value atomically, so at most one thread per round
            // prints and the log is not flooded.
            if (wrongStatus++ == 0) std::printf("first wrong status %d: %s\n", r.status, r.body.substr(0, 200).c_str());
            return;
          }
          if (comparable(r.body) != expected[k]) ++wrongBody;
          ++done;
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrongStatus.load(), 0);
    EXPECT_EQ(wrongBody.load(), 0);
    // Counts replies read with status 200, whether or not the body matched: 256 for 64
    // connections, 1024 for 256. A thread that gave up early leaves it short.
    EXPECT_EQ(done.load(), connections * 4);
  }
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
}

// ---- real SOAP clients through the shipped WSDLs -----------------------------

class RealClients : public DefaultHomeServer {
 protected:
  // Runs a client script against the server; its report goes to the test log.
  // base: the URL the client is given (default: the server's own).
  void runClient(const std::vector<std::string>& command, std::string base = std::string()) {
    // The command goes through a shell. Single quotes keep each part one word, so no part may
    // contain a single quote itself. The URL is the last argument, and stderr joins stdout so that
    // the report also holds error messages.
    if (base.empty()) base = "http://127.0.0.1:" + std::to_string(port());
    std::string cmd;
    for (const std::string& part : command) cmd += "'" + part + "' ";
    cmd += "'" + base + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    // The output is read to its end first: closing the pipe sooner would break off a client that
    // is still writing. pclose then waits for the command and returns its wait status, in which
    // the exit code has a meaning only if WIFEXITED holds.
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::printf("%s", out.c_str());
  }
};

TEST_F(RealClients, PythonZeep) {
  // Checks for the interpreter alone; whatever else goes wrong in the script shows in its exit
  // status.
  REQUIRE_BUILT("/usr/bin/python3");
  runClient({"/usr/bin/python3", std::string(TESK_CLIENTS_DIR) + "/zeep_client.py"});
}

TEST_F(RealClients, PerlSoapLite) {
  REQUIRE_BUILT("/usr/bin/perl");
  runClient({"/usr/bin/perl", std::string(TESK_CLIENTS_DIR) + "/soaplite_client.pl"});
}

// ---- through a reverse proxy ---------------------------------------------------

// A free loopback port (another process could take it before it is used:
// unlikely enough for a test).
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0 and bind picks a free one, which getsockname then reads back. The
  // socket never listens or connects, so closing it frees the port at once for the proxy.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Debian's nginx in front of tesk-server, passing on the address the client
// used; the server trusts it. Clients that read the WSDL through the proxy
// are sent back to the proxy, and every call goes through it.
class ThroughNginx : public RealClients {
 protected:
  // Does not call the base SetUp, because the server needs the extra --trusted-proxies option. The
  // server starts first, since its port goes into the proxy's configuration.
  void SetUp() override {
    REQUIRE_BUILT("/usr/sbin/nginx");
    REQUIRE_BUILT(kEngine);
    REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
    REQUIRE_BUILT(kCalculator);
    ASSERT_TRUE(m_Server.start(
        kServer, {"--home", kDefaultHome, "--port", "0", "--threads", "4", "--trusted-proxies", "127.0.0.1"}))
        << m_Server.stderrText();
    m_iProxyPort = freePort();
    const std::string d = m_Dir.dir();
    // With daemon and master process off, the forked process is nginx itself, so m_Nginx is the
    // right process to signal. Log, pid and temporary paths lie in the test's own directory, so
    // none of the system's are needed. $http_host keeps the port the client used, which $host
    // would drop, and the addresses in the WSDL depend on it.
    writeFile(d + "/nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
                  "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log " + d +
                  "/access.log;\n  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d +
                  "/proxy;\n  fastcgi_temp_path " + d + "/fcgi;\n  uwsgi_temp_path " + d +
                  "/uwsgi;\n  scgi_temp_path " + d +
                  "/scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(m_iProxyPort) +
                  ";\n    location / {\n      proxy_pass http://127.0.0.1:" + std::to_string(m_Server.port()) +
                  ";\n      proxy_http_version 1.1;\n      proxy_set_header X-Forwarded-Host $http_host;\n"
                  "      proxy_set_header X-Forwarded-Proto $scheme;\n    }\n  }\n}\n");
    m_Nginx = ::fork();
    // If exec fails, the child must leave through _exit: returning would run the rest of the test
    // a second time in a copy of the process.
    if (m_Nginx == 0) {
      ::execl("/usr/sbin/nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // fork returns before nginx listens, so connections are tried until one succeeds; if none
    // does, nginx's own log gives the reason.
    ASSERT_TRUE(waitFor([&] { return HttpConnection().connect(m_iProxyPort); }, std::chrono::seconds(5)))
        << readFile(d + "/error.log");
  }
  void TearDown() override {
    // The guard matters because m_Nginx is -1 until the fork, and kill with -1 signals every
    // process the user may signal. waitpid reaps nginx before the server behind it is stopped.
    if (m_Nginx > 0) {
      ::kill(m_Nginx, SIGTERM);
      int status;
      ::waitpid(m_Nginx, &status, 0);
    }
    RealClients::TearDown();
  }
  TempHome m_Dir;
  pid_t m_Nginx = -1;
  int m_iProxyPort = 0;
};

TEST_F(ThroughNginx, WsdlAddressesNameTheProxyAndRealClientsCallThroughIt) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(m_iProxyPort);
  // The Host line is written out with the proxy's port, because that is the value nginx passes on
  // as X-Forwarded-Host.
  const HttpResponse wsdl = hosttest::exchange(m_iProxyPort, "GET /tesk/Calculator?wsdl HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                                 std::to_string(m_iProxyPort) + "\r\n\r\n");
  ASSERT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find("location=\"" + proxy + "/tesk/Calculator\""), std::string::npos) << wsdl.body;
  EXPECT_EQ(wsdl.body.find(":" + std::to_string(port()) + "/"), std::string::npos) << "the server's own port";
  runClient({"/usr/bin/python3", std::string(TESK_CLIENTS_DIR) + "/zeep_client.py"}, proxy);
  runClient({"/usr/bin/perl", std::string(TESK_CLIENTS_DIR) + "/soaplite_client.pl"}, proxy);
  // The calls went through the proxy.
  const std::string log = readFile(m_Dir.path("access.log"));
  // Looks for POST, since the WSDL fetch above already put a GET for the same path into the log.
  EXPECT_NE(log.find("POST /tesk/Calculator"), std::string::npos) << log.substr(0, 2000);
}

}  // namespace
