// File: MonitorTest.cpp
// tesk-server's own paths, against the real engine and the default home:
// /metrics moves by exactly the requests made (counts by service, operation
// and status, the latency histogram, bytes in and out), /healthz and
// /readyz through a drain at SIGTERM, and --node-id in the session keys.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

const std::string kBuild = TESK_BUILD_DIR;
const std::string kHome = kBuild + "/home";
const std::string kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";

#define REQUIRE_HOME()                                                                      \
  if (!fileExists(kHome + "/tesk.conf") || !fileExists(kBuild + "/services/libcounter.so")) \
  GTEST_SKIP() << "the default home is not built"

std::string soapPost(const std::string& path, const std::string& ns, const std::string& op, const std::string& inner,
                     const std::vector<std::string>& extra = {}) {
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + ns + "#" + op + "\""};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return request("POST", path, headers,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnv11 +
                     "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><ns1:" +
                     op + " xmlns:ns1=\"" + ns + "\">" + inner + "</ns1:" + op +
                     "></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

std::string addPost(int a, int b) {
  return soapPost(
      "/tesk/Calculator", "http://tesk.example.org/Calculator", "add",
      "<a xsi:type=\"xsd:int\">" + std::to_string(a) + "</a><b xsi:type=\"xsd:int\">" + std::to_string(b) + "</b>");
}

std::string echoPost(std::size_t size) {
  return soapPost("/tesk/InteropBase", "http://soapinterop.org/", "echoString",
                  "<inputString xsi:type=\"xsd:string\">" + std::string(size, 'x') + "</inputString>");
}

// The samples of a /metrics text: "name{labels}" to value.
std::map<std::string, double> samples(const std::string& text) {
  std::map<std::string, double> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t sp = line.rfind(' ');
    out[line.substr(0, sp)] = std::stod(line.substr(sp + 1));
  }
  return out;
}

class Monitoring : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--home", kHome, "--port", "0", "--threads", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_Server.start(TESK_SERVER_BIN, args)) << m_Server.stderrText();
  }
  void TearDown() override {
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  // A request is counted just after its reply went out: a scrape right
  // after the reply may come first. Scrapes until nothing is in flight.
  std::map<std::string, double> scrape() {
    std::map<std::string, double> m;
    waitFor(
        [&] {
          const HttpResponse r = hosttest::exchange(m_Server.port(), request("GET", "/metrics"));
          EXPECT_EQ(r.status, 200);
          EXPECT_EQ(r.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
          m = samples(r.body);
          return m["tesk_requests_in_flight"] == 0;
        },
        std::chrono::seconds(2));
    return m;
  }
  // True once /readyz answers 503 (the server took the signal).
  bool unready() {
    return waitFor([&] { return hosttest::exchange(m_Server.port(), request("GET", "/readyz")).status == 503; },
                   std::chrono::seconds(5));
  }
  ServerProcess m_Server;
};

TEST_F(Monitoring, MetricsMoveByExactlyTheRequestsMade) {
  REQUIRE_HOME();
  start();
  // Something counted before the first scrape: deltas must not depend on a
  // series being new.
  hosttest::exchange(m_Server.port(), addPost(1, 1));
  const auto before = scrape();

  struct Case {
    std::string bytes;
    std::string series;  // service, operation, status as labelled
    int times;
  };
  const std::vector<Case> cases = {
      {addPost(2, 3), "service=\"Calculator\",operation=\"add\",status=\"200\"", 5},
      {echoPost(40), "service=\"InteropBase\",operation=\"echoString\",status=\"200\"", 3},
      // A reply too large for the socket at once: the I/O thread writes the rest.
      {echoPost(4 * 1024 * 1024), "service=\"InteropBase\",operation=\"echoString\",status=\"200\"", 2},
      {soapPost("/tesk/Calculator", "http://tesk.example.org/Calculator", "nosuch", ""),
       "service=\"Calculator\",operation=\"nosuch\",status=\"500\"", 2},
      {request("GET", "/elsewhere"), "service=\"\",operation=\"\",status=\"404\"", 3},
      {request("POST", "/tesk/Calculator", {"Content-Type: text/plain"}, "x"),
       "service=\"Calculator\",operation=\"\",status=\"415\"", 1},
  };
  std::map<std::string, int> want;
  std::size_t bytesIn = 0, bytesOut = 0;
  int total = 0;
  HttpConnection kept;  // half of them on one kept-alive connection
  ASSERT_TRUE(kept.connect(m_Server.port()));
  for (const Case& c : cases) {
    for (int i = 0; i < c.times; ++i) {
      HttpResponse r;
      if (i % 2 == 0) {
        ASSERT_TRUE(kept.send(c.bytes));
        ASSERT_TRUE(kept.readResponse(&r, 20000));
      } else {
        r = hosttest::exchange(m_Server.port(), c.bytes, 20000);
      }
      ASSERT_NE(r.status, 0);
      ASSERT_EQ(r.header("transfer-encoding"), "");
      EXPECT_NE(c.series.find("status=\"" + std::to_string(r.status) + "\""), std::string::npos)
          << c.series << " answered " << r.status;
      want[c.series] += 1;
      bytesIn += c.bytes.size();
      bytesOut += r.wireBytes;
      ++total;
    }
  }
  // Monitoring requests in between count for nothing.
  hosttest::exchange(m_Server.port(), request("GET", "/healthz"));
  hosttest::exchange(m_Server.port(), request("GET", "/readyz"));
  const auto after = scrape();

  auto delta = [&](const std::string& key) {
    const auto a = after.find(key);
    const auto b = before.find(key);
    return (a == after.end() ? 0.0 : a->second) - (b == before.end() ? 0.0 : b->second);
  };
  double all = 0;
  for (const auto& [key, value] : after) {
    if (key.rfind("tesk_requests_total{", 0) == 0) all += value - (before.count(key) ? before.at(key) : 0.0);
  }
  EXPECT_EQ(all, total) << "no other series moved";
  for (const auto& [series, n] : want) EXPECT_EQ(delta("tesk_requests_total{" + series + "}"), n) << series;
  EXPECT_EQ(delta("tesk_received_bytes_total"), static_cast<double>(bytesIn));
  EXPECT_EQ(delta("tesk_sent_bytes_total"), static_cast<double>(bytesOut));
  // The histogram: every echoString counted once, below +Inf and in _count.
  const std::string echo = "service=\"InteropBase\",operation=\"echoString\"";
  EXPECT_EQ(delta("tesk_request_duration_seconds_count{" + echo + "}"), 5);
  EXPECT_EQ(delta("tesk_request_duration_seconds_bucket{" + echo + ",le=\"+Inf\"}"), 5);
  EXPECT_GT(delta("tesk_request_duration_seconds_sum{" + echo + "}"), 0);
  EXPECT_LE(delta("tesk_request_duration_seconds_bucket{" + echo + ",le=\"0.000250\"}"), 5);
  // Nothing in flight or queued now; the kept connection and the scrape's own are open.
  EXPECT_EQ(after.at("tesk_requests_in_flight"), 0);
  EXPECT_EQ(after.at("tesk_queue_length"), 0);
  EXPECT_GE(after.at("tesk_connections_open"), 2);
}

TEST_F(Monitoring, SessionsAreCountedAndKeysBeginWithTheNodeId) {
  REQUIRE_HOME();
  start({"--node-id", "web-1_a"});
  const auto before = scrape();
  const std::regex key("^TESK_SESSION=web-1_a\\.[0-9a-f]{32}; Path=/tesk; HttpOnly$");
  for (int i = 0; i < 3; ++i) {
    const HttpResponse r = hosttest::exchange(
        m_Server.port(), soapPost("/tesk/Counter", "http://tesk.example.org/Counter", "increment", ""));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(std::regex_match(r.header("set-cookie"), key)) << r.header("set-cookie");
  }
  EXPECT_EQ(scrape().at("tesk_sessions") - before.at("tesk_sessions"), 3);
}

TEST(MonitoringOptions, UnusableNodeIdsAndHalfATlsPairAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--node-id", ""},        {"--node-id", "a.b"},    {"--node-id", "a b"},
      {"--node-id", "n;1"},     {"--node-id", "n~1"},    {"--node-id", std::string(65, 'n')},
      {"--tls-cert", "/x.pem"}, {"--tls-key", "/x.pem"}, {"--tls-client-ca", "/x.pem"},
  };
  for (const auto& args : bad) {
    ServerProcess p;
    std::vector<std::string> all = {"--home", kHome, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_FALSE(p.start(TESK_SERVER_BIN, all));
    EXPECT_EQ(p.wait(), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
}

// SIGTERM: /readyz turns 503 at once while the server goes on serving for
// the drain delay (a balancer takes it out meanwhile), then it stops.
TEST_F(Monitoring, ReadyzTurnsUnavailableForTheDrainDelayWhileRequestsAreStillServed) {
  REQUIRE_HOME();
  start({"--drain-delay", "2"});
  const HttpResponse ready = hosttest::exchange(m_Server.port(), request("GET", "/readyz"));
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "ready\n");
  {
    // The answer to HEAD has no body: read as such, not waited for.
    HttpConnection c;
    HttpResponse head;
    ASSERT_TRUE(c.connect(m_Server.port()) && c.send(request("HEAD", "/healthz")) &&
                c.readResponse(&head, 10000, true));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(c.unread().empty() && !c.readable(0)) << "no body after the head";
  }
  const HttpResponse post = hosttest::exchange(m_Server.port(), request("POST", "/readyz", {}, "x"));
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("allow"), "GET, HEAD");

  const Clock::time_point sent = Clock::now();
  ::kill(m_Server.pid(), SIGTERM);
  EXPECT_TRUE(unready());
  EXPECT_EQ(hosttest::exchange(m_Server.port(), request("GET", "/healthz")).status, 200);
  const HttpResponse add = hosttest::exchange(m_Server.port(), addPost(2, 3));
  EXPECT_EQ(add.status, 200);
  EXPECT_NE(add.body.find(">5<"), std::string::npos) << add.body;
  EXPECT_EQ(m_Server.wait(10000), 0) << m_Server.stderrText();
  const auto took = Clock::now() - sent;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(6));
}

TEST_F(Monitoring, ASecondSignalEndsTheDrainDelay) {
  REQUIRE_HOME();
  start({"--drain-delay", "60"});
  ::kill(m_Server.pid(), SIGTERM);
  EXPECT_TRUE(unready());
  const Clock::time_point sent = Clock::now();
  ::kill(m_Server.pid(), SIGINT);
  EXPECT_EQ(m_Server.wait(10000), 0) << m_Server.stderrText();
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
}

}  // namespace
