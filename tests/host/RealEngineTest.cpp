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

const std::string kServer = TESK_SERVER_BIN;
const std::string kBuild = TESK_BUILD_DIR;
const std::string kEngine = kBuild + "/lib/libserver_engine.so.0";
const std::string kParser = kBuild + "/lib/libtesk_xmlparser.so";
const std::string kTransport = kBuild + "/lib/libtesk_transport.so";
const std::string kDefaultHome = kBuild + "/home";
const std::string kCalculator = kBuild + "/services/libcalculator.so";

#define REQUIRE_BUILT(path) \
  if (!fileExists(path)) GTEST_SKIP() << (path) << " is not built yet"

const std::string kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kEnv12 = "http://www.w3.org/2003/05/soap-envelope";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kCalcNs = "http://tesk.example.org/Calculator";

std::string calcRequest(const std::string& op, int a, int b, bool bSoap12 = false) {
  const std::string p = bSoap12 ? "env" : "SOAP-ENV";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" +
         (bSoap12 ? kEnv12 : kEnv11) + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\"><" + p +
         ":Body><ns1:" + op + " xmlns:ns1=\"" + kCalcNs + "\"><a xsi:type=\"xsd:int\">" + std::to_string(a) +
         "</a><b xsi:type=\"xsd:int\">" + std::to_string(b) + "</b></ns1:" + op + "></" + p + ":Body></" + p +
         ":Envelope>";
}

std::string calcReply(const std::string& op, int value, bool bSoap12 = false) {
  const std::string p = bSoap12 ? "env" : "SOAP-ENV";
  return "<?xml version='1.0' encoding='utf-8' ?><" + p + ":Envelope xmlns:" + p + "=\"" +
         (bSoap12 ? kEnv12 : kEnv11) + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\"><" + p +
         ":Body><ns1:" + op + "Response xmlns:ns1=\"" + kCalcNs + "\"><" + op + "Return xsi:type=\"xsd:int\">" +
         std::to_string(value) + "</" + op + "Return></ns1:" + op + "Response></" + p + ":Body></" + p +
         ":Envelope>";
}

std::string calcPost(const std::string& op, int a, int b, bool bSoap12 = false) {
  std::vector<std::string> headers;
  if (bSoap12) {
    headers.push_back("Content-Type: application/soap+xml; charset=utf-8; action=\"" + kCalcNs + "#" + op + "\"");
  } else {
    headers.push_back("Content-Type: text/xml; charset=utf-8");
    headers.push_back("SOAPAction: \"" + kCalcNs + "#" + op + "\"");
  }
  return request("POST", "/tesk/Calculator", headers, calcRequest(op, a, b, bSoap12));
}

class DefaultHomeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_BUILT(kEngine);
    REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
    REQUIRE_BUILT(kCalculator);
    ASSERT_TRUE(m_Server.start(kServer, {"--home", kDefaultHome, "--port", "0", "--threads", "4"}))
        << m_Server.stderrText();
  }
  void TearDown() override {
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
  h.writeWsdd(
      "<deployment>"
      "<service name=\"Beta\" provider=\"CPP:RPC\" description=\"Second service\">"
      "<parameter name=\"className\" value=\"/nonexistent/libbeta.so\"/></service>"
      "<service name=\"Alpha\" provider=\"CPP:RPC\" description=\"First service\">"
      "<parameter name=\"className\" value=\"/nonexistent/libalpha.so\"/></service>"
      "</deployment>");
  const std::string wsdl = "<?xml version=\"1.0\"?><definitions name=\"Alpha\">" + std::string(100, 'w') +
                           "</definitions>";
  writeFile(h.path("wsdls/Alpha.wsdl"), wsdl);
  ServerProcess s;
  // The services' libraries do not exist: only their pages are served.
  ASSERT_TRUE(s.start(kServer, {"--home", h.dir(), "--port", "0", "--lenient-deploy"})) << s.stderrText();

  HttpResponse list = exchange(s.port(), request("GET", "/"));
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(list.body.find("Welcome to Tesk"), std::string::npos) << list.body;
  std::size_t alpha = list.body.find("<a href=\"./tesk/Alpha?wsdl\">");
  std::size_t beta = list.body.find("<a href=\"./tesk/Beta?wsdl\">");
  EXPECT_NE(alpha, std::string::npos) << list.body;
  EXPECT_LT(alpha, beta) << "services in name order";
  EXPECT_NE(list.body.find("First service"), std::string::npos);
  EXPECT_EQ(exchange(s.port(), request("GET", "/tesk")).body, list.body);

  HttpResponse mount = exchange(s.port(), request("GET", "/tesk/"));
  EXPECT_NE(mount.body.find("<a href=\"./Alpha?wsdl\">"), std::string::npos) << mount.body;
  EXPECT_EQ(mount.body.find("./tesk/"), std::string::npos);

  HttpResponse doc = exchange(s.port(), request("GET", "/tesk/Alpha?wsdl"));
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.header("content-type"), "text/xml; charset=utf-8");
  EXPECT_EQ(doc.body, wsdl);
  EXPECT_EQ(exchange(s.port(), request("GET", "/tesk/Alpha")).body, wsdl);

  HttpResponse missing = exchange(s.port(), request("GET", "/tesk/Nope?wsdl"));
  EXPECT_EQ(missing.body, "<h3>Url not available</h3>");
  EXPECT_EQ(missing.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
}

TEST(RealEngine, StartupFailuresNameTheirCause) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kParser);
  REQUIRE_BUILT(kTransport);
  {
    SCOPED_TRACE("a descriptor the engine cannot read");
    TempHome h;
    h.writeConf(kParser, kTransport);
    h.writeWsdd("<deployment><service name=");
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, {"--home", h.dir(), "--port", "0"}));
    EXPECT_EQ(s.wait(), 1);
    EXPECT_NE(s.stderrText().find("tesk-server: descriptor not loaded: the engine could not load"),
              std::string::npos)
        << s.stderrText();
  }
  {
    SCOPED_TRACE("a parser library that is no library");
    TempHome h;
    writeFile(h.path("notalib.so"), "not a library");
    h.writeConf(h.path("notalib.so"), kTransport);
    h.writeWsdd("<deployment/>");
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, {"--home", h.dir(), "--port", "0"}));
    EXPECT_EQ(s.wait(), 1);
    EXPECT_NE(s.stderrText().find("tesk-server: the engine could not start: "), std::string::npos)
        << s.stderrText();
  }
}

// ---- SOAP over HTTP, default home --------------------------------------------

TEST_F(DefaultHomeServer, CalculatorAddRepliesWithTheExactBytes) {
  for (bool bSoap12 : {false, true}) {
    SCOPED_TRACE(bSoap12 ? "SOAP 1.2" : "SOAP 1.1");
    HttpResponse r = exchange(port(), calcPost("add", 2, 3, bSoap12));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, calcReply("add", 5, bSoap12));
    EXPECT_EQ(r.header("content-type"),
              bSoap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8");
  }
}

TEST_F(DefaultHomeServer, FaultsComeWith500AndTheConnectionGoesOn) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  struct Case {
    std::string request;
    const char* text;
  };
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
    EXPECT_NE(r.body.find(":Fault>"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find(k.text), std::string::npos) << r.body;
    HttpResponse ok;
    ASSERT_TRUE(c.send(calcPost("mul", 6, 7)));
    ASSERT_TRUE(c.readResponse(&ok));
    EXPECT_EQ(ok.body, calcReply("mul", 42));
  }
}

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
        if (i % 10 == 9) {  // a fault now and then on the same connection
          if (!c.send(calcPost("div", a, 0)) || !c.readResponse(&r) || r.status != 500) ++failures;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
}

// ---- real SOAP clients through the shipped WSDLs -----------------------------

class RealClients : public DefaultHomeServer {
 protected:
  // Runs a client script against the server; its report goes to the test log.
  void runClient(const std::vector<std::string>& command) {
    std::string cmd;
    for (const std::string& part : command) cmd += "'" + part + "' ";
    cmd += "'http://127.0.0.1:" + std::to_string(port()) + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::printf("%s", out.c_str());
  }
};

TEST_F(RealClients, PythonZeep) {
  REQUIRE_BUILT("/usr/bin/python3");
  runClient({"/usr/bin/python3", std::string(TESK_CLIENTS_DIR) + "/zeep_client.py"});
}

TEST_F(RealClients, PerlSoapLite) {
  REQUIRE_BUILT("/usr/bin/perl");
  runClient({"/usr/bin/perl", std::string(TESK_CLIENTS_DIR) + "/soaplite_client.pl"});
}

}  // namespace
