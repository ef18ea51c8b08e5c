// File: StartupLinesTest.cpp
// tesk-server with the real engine and the default home: what it prints once
// it listens (the home, the logs, each deployed service with its address),
// the access log's lines for SOAP requests and pages, and the SOAP encoding
// schema it serves itself and points its WSDL documents at. Each test skips
// itself while what it needs is not built.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

const std::string kServer = TESK_SERVER_BIN;
// kEngine and kDefaultHome are built from this string, and globals of one file are initialised
// from top to bottom, so it has to stay above them.
const std::string kBuild = TESK_BUILD_DIR;
const std::string kEngine = kBuild + "/lib/libserver_engine.so.0";
const std::string kDefaultHome = kBuild + "/home";
const std::string kSchemaFile = TESK_SOAP_ENCODING_XSD;

// GTEST_SKIP returns from the function it stands in, so this works only in a void function such as
// a test body or SetUp. Used in SetUp, it keeps the test body from running too.
#define REQUIRE_BUILT(path) \
  if (!fileExists(path)) GTEST_SKIP() << (path) << " is not built yet"

// Splits at newlines and drops them. A final newline adds no extra element, blank lines in between
// stay as empty strings, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Resolves links and relative parts, so that a path can be compared with the one the server
// prints. A path that cannot be resolved comes back unchanged.
std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// The services of the default home's descriptor, by name.
std::vector<std::string> deployedServices() {
  std::vector<std::string> names;
  const std::string wsdd = readFile(kDefaultHome + "/server.wsdd");
  // Matches only when name is the first attribute after the tag. Both the regex and the text must
  // be named variables that outlive the loop, because the iterator refers to them and does not
  // copy them.
  const std::regex service("<service\\s+name=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(wsdd.begin(), wsdd.end(), service); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1].str());
  }
  // The startup test compares its lines in order and expects the services sorted by name, not in
  // descriptor order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string confValue(const std::string& key) {
  for (const std::string& line : lines(readFile(kDefaultHome + "/tesk.conf"))) {
    // The colon is part of the comparison, so the key LogPath does not match a line starting with
    // LogPathX. The first match wins, and all that follows the colon is returned untrimmed; a
    // missing key gives an empty string.
    if (line.compare(0, key.size() + 1, key + ":") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

TEST(StartupLines, TheHomeTheLogsAndEachServiceWithItsAddress) {
  REQUIRE_BUILT(kEngine);
  REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
  const std::vector<std::string> services = deployedServices();
  // Without a minimum, a descriptor that yields no names would leave the service lines out of the
  // expected output unnoticed.
  ASSERT_GE(services.size(), 3u);
  TempHome scratch;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string accessLogLine;
    std::string base;  // "": the listening URL
  };
  // The first case gives a relative log name and expects an absolute path. The second gives a
  // public URL ending in a slash and expects it dropped, so that adding /tesk/ and the name does
  // not double it.
  const Case kCases[] = {
      {"with an access log, named relative to the working directory",
       {"--access-log", "access.log"},
       "access log: " + realPath(scratch.dir()) + "/access.log",
       ""},
      {"without one, behind a public URL",
       {"--public-url", "https://soap.example.org/base/"},
       "access log: off (--access-log FILE turns it on)",
       "https://soap.example.org/base"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Port 0 lets the system pick a free port; the real one is read from s.port() after the start.
    std::vector<std::string> args = {"--home", kDefaultHome, "--port", "0", "--threads", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Started from the scratch folder, so that a relative path lands there.
    const std::string here = realPath(".");
    ASSERT_EQ(::chdir(scratch.dir().c_str()), 0);
    ServerProcess s;
    const bool bStarted = s.start(kServer, args);
    // The working directory belongs to the whole test process, so it is restored before the start
    // is checked. Otherwise a failed start would leave later tests in the scratch folder.
    ASSERT_EQ(::chdir(here.c_str()), 0);
    ASSERT_TRUE(bStarted) << s.stderrText();
    const std::string url = "http://127.0.0.1:" + std::to_string(s.port());
    ASSERT_EQ(s.stop(), 0) << s.stderrText();

    // The listening line shows the local URL even when a public one is set; only the service
    // addresses below use the public base.
    std::vector<std::string> expected = {"listening on " + url + "/", "home: " + realPath(kDefaultHome),
                                         "trace log: " + confValue("LogPath"), c.accessLogLine};
    const std::string base = c.base.empty() ? url : c.base;
    for (const std::string& name : services) {
      expected.push_back("service " + name + ": " + base + "/tesk/" + name + " (WSDL: ?wsdl)");
    }
    // Compares the whole of stdout, so an extra, missing or reordered line fails as well.
    EXPECT_EQ(lines(s.stdoutText()), expected) << s.stdoutText();
  }
}

// Starts a fresh server for each test, on a free port and with its access log in a scratch folder.
// A test may stop the server itself when it needs the finished log.
class DefaultHome : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_BUILT(kEngine);
    REQUIRE_BUILT(kDefaultHome + "/tesk.conf");
    REQUIRE_BUILT(kBuild + "/services/libcalculator.so");
    m_sAccessLog = m_Scratch.path("access.log");
    ASSERT_TRUE(m_Server.start(kServer,
                               {"--home", kDefaultHome, "--port", "0", "--threads", "2", "--access-log", m_sAccessLog}))
        << m_Server.stderrText();
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when there may be no process to stop.
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  int port() const { return m_Server.port(); }

  // Members are destroyed in reverse order, so the server object goes before the folder that holds
  // its log.
  TempHome m_Scratch;
  std::string m_sAccessLog;
  ServerProcess m_Server;
};

std::string addRequest(const std::string& prefix) {
  return "<" + prefix + ":Envelope xmlns:" + prefix +
         (prefix == "env" ? "=\"http://www.w3.org/2003/05/soap-envelope\""
                          : "=\"http://schemas.xmlsoap.org/soap/envelope/\"") +
         "><" + prefix + ":Body><c:add xmlns:c=\"http://tesk.example.org/Calculator\"><a>2</a><b>3</b></c:add></" +
         prefix + ":Body></" + prefix + ":Envelope>";
}

TEST_F(DefaultHome, TheAccessLogKeepsTheQueryTheSoapActionAndTheOperation) {
  const std::string calc = "http://tesk.example.org/Calculator";
  struct Case {
    const char* what;
    std::string target;
    std::vector<std::string> headers;
    std::string body;
    std::string line;  // what follows the request's status, size and time
  };
  // The expected endings tell an empty action from a missing one: an empty SOAPAction is logged as
  // a pair of quotes, an absent one as a dash. An action sent without quotes is logged with them.
  const Case kCases[] = {
      {"a quoted SOAPAction and a query string",
       "/tesk/Calculator?trace=1&x=%20y",
       {"Content-Type: text/xml", "SOAPAction: \"" + calc + "#add\""},
       addRequest("SOAP-ENV"),
       "\"" + calc + "#add\" \"add\""},
      {"an empty SOAPAction: the operation is the Body's",
       "/tesk/Calculator?n=2",
       {"Content-Type: text/xml", "SOAPAction: \"\""},
       addRequest("SOAP-ENV"),
       "\"\" \"add\""},
      {"SOAP 1.2 with the action parameter",
       "/tesk/Calculator?n=3",
       {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + calc + "#add\""},
       addRequest("env"),
       "\"" + calc + "#add\" \"add\""},
      {"SOAP 1.2 without an action",
       "/tesk/Calculator?n=4",
       {"Content-Type: application/soap+xml"},
       addRequest("env"),
       "- \"add\""},
      {"refused before the engine: the SOAPAction is still kept",
       "/tesk/Calculator?n=5",
       {"Content-Type: image/png", "SOAPAction: urn:x#y"},
       "x",
       "\"urn:x#y\" -"},
      {"a page", "/tesk/Calculator?wsdl", {}, "", "- -"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string method = c.body.empty() ? "GET" : "POST";
    const HttpResponse r = exchange(port(), request(method, c.target, c.headers, c.body));
    // Only asks for some reply, since one of the cases is meant to be refused.
    EXPECT_NE(r.status, 0);
  }
  ASSERT_EQ(m_Server.stop(), 0);  // every line is written
  const std::vector<std::string> logged = lines(readFile(m_sAccessLog));
  ASSERT_EQ(logged.size(), std::size(kCases)) << readFile(m_sAccessLog);
  // A line is written once its reply is out: the order of two lines may not
  // be that of their requests. Each case's target is its own.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string method = c.body.empty() ? "GET" : "POST";
    // Group 1 is the target with its query, group 2 all that follows the three numbers. A line
    // ending in: "POST /tesk/Calculator?n=4 HTTP/1.1" 200 512 3 - "add" gives /tesk/Calculator?n=4
    // and - "add".
    const std::regex shape("^127\\.0\\.0\\.1 - - \\[[^\\]]+\\] \"" + method +
                           " ([^ ]+) HTTP/1\\.1\" \\d{3} \\d+ \\d+ (.*)$");
    bool bFound = false;
    for (const std::string& line : logged) {
      std::smatch m;
      // A line of the case's own method must have the full shape. One of the other method may fail
      // to match, which leaves m empty, and the next line passes over it.
      ASSERT_TRUE(std::regex_match(line, m, shape) || line.find("\"" + method + " ") == std::string::npos) << line;
      if (m.empty() || m[1].str() != c.target) continue;
      bFound = true;
      EXPECT_EQ(m[2].str(), c.line) << line;
    }
    EXPECT_TRUE(bFound) << readFile(m_sAccessLog);
  }
}

TEST_F(DefaultHome, TheSoapEncodingSchemaComesFromTheServerItself) {
  const std::string schema = readFile(kSchemaFile);
  // An empty schema would make the body comparisons below meaningless.
  ASSERT_FALSE(schema.empty());
  const std::string base = "http://127.0.0.1";  // the Host that request() sends

  const HttpResponse wsdl = exchange(port(), request("GET", "/tesk/InteropBase?wsdl"));
  ASSERT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find("<xsd:import namespace=\"http://schemas.xmlsoap.org/soap/encoding/\" schemaLocation=\"" +
                           base + "/tesk/InteropBase?xsd=soap-encoding\"/>"),
            std::string::npos)
      << wsdl.body;
  // Reached through another name, the document says that name.
  const HttpResponse named =
      exchange(port(), "GET /tesk/InteropBase?wsdl HTTP/1.1\r\nHost: soap.example.org:8081\r\n\r\n");
  // The port in the Host header must survive into the address too, not just the name.
  EXPECT_NE(named.body.find("schemaLocation=\"http://soap.example.org:8081/tesk/InteropBase?xsd=soap-encoding\""),
            std::string::npos);
  // A document/literal service imports no encoding: nothing is added.
  const HttpResponse literal = exchange(port(), request("GET", "/tesk/EchoDoc?wsdl"));
  EXPECT_EQ(literal.status, 200);
  EXPECT_EQ(literal.body.find("schemaLocation"), std::string::npos);

  struct Case {
    const char* target;
    const char* method;
    int status;
    bool bSchema;
  };
  // The schema is served under any of these /tesk paths, with or without a service name, but not
  // outside them. An unknown or missing xsd value gives 404.
  const Case kCases[] = {
      {"/tesk/InteropBase?xsd=soap-encoding", "GET", 200, true},
      {"/tesk/Calculator?xsd=soap-encoding", "GET", 200, true},
      {"/tesk?xsd=soap-encoding", "GET", 200, true},
      {"/tesk/InteropBase?xsd=soap-encoding", "HEAD", 200, false},
      {"/tesk/InteropBase?xsd=other", "GET", 404, false},
      {"/tesk/InteropBase?xsd", "GET", 404, false},
      {"/elsewhere?xsd=soap-encoding", "GET", 404, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    HttpConnection connection;
    HttpResponse r;
    ASSERT_TRUE(connection.connect(port()) && connection.send(request(c.method, c.target)));
    // The reader is told about HEAD because such a reply announces a length but carries no body to
    // wait for.
    ASSERT_TRUE(connection.readResponse(&r, 10000, std::string(c.method) == "HEAD"));
    EXPECT_EQ(r.status, c.status);
    if (c.bSchema) {
      EXPECT_EQ(r.header("content-type"), "text/xml; charset=utf-8");
      EXPECT_EQ(r.body, schema);
    } else if (c.status == 200) {
      // HEAD must announce the size that GET would send.
      EXPECT_EQ(r.header("content-length"), std::to_string(schema.size()));
      EXPECT_TRUE(r.body.empty());
    }
  }
}

}  // namespace
