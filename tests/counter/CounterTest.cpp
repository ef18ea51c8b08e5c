// File: CounterTest.cpp
// The Counter service (session scope) of the default home through
// tesk-server: the first reply of a session sets the cookie TESK_SESSION, the
// requests that send it back count on, and a request without it starts a new
// session at 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

const std::string kBuild = TESK_BUILD_DIR;
const std::string kHome = kBuild + "/home";
const std::string kCounterNs = "http://tesk.example.org/Counter";

// The POST for one operation; sCookie is the session key to send back (empty:
// none).
std::string counterPost(const std::string& sOp, const std::string& sCookie) {
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                      "SOAPAction: \"" + kCounterNs + "#" + sOp + "\""};
  if (!sCookie.empty()) headers.push_back("Cookie: TESK_SESSION=" + sCookie);
  return request("POST", "/tesk/Counter", headers,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
                 "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><ns1:" +
                     sOp + " xmlns:ns1=\"" + kCounterNs + "\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// The int the reply carries in <opReturn>, or a text that tells what came.
std::string countIn(const HttpResponse& r, const std::string& sOp) {
  const std::string sOpen = "<" + sOp + "Return xsi:type=\"xsd:int\">";
  const size_t a = r.body.find(sOpen);
  const size_t b = r.body.find("</" + sOp + "Return>");
  if (r.status != 200 || a == std::string::npos || b == std::string::npos) {
    return "status " + std::to_string(r.status) + ": " + r.body;
  }
  return r.body.substr(a + sOpen.size(), b - a - sOpen.size());
}

// The session key a reply's Set-Cookie gives, empty when it sets none.
std::string sessionSet(const HttpResponse& r) {
  const std::string s = r.header("set-cookie");
  const std::string kName = "TESK_SESSION=";
  if (s.compare(0, kName.size(), kName) != 0) return std::string();
  return s.substr(kName.size(), s.find(';') - kName.size());
}

class CounterSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(kHome + "/tesk.conf") || !fileExists(kBuild + "/services/libcounter.so")) {
      GTEST_SKIP() << "the default home is not built";
    }
    ASSERT_TRUE(m_Server.start(TESK_SERVER_BIN, {"--home", kHome, "--port", "0", "--threads", "4"}))
        << m_Server.stderrText();
  }
  void TearDown() override {
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  HttpResponse call(const std::string& sOp, const std::string& sCookie) {
    return exchange(m_Server.port(), counterPost(sOp, sCookie));
  }
  ServerProcess m_Server;
};

TEST_F(CounterSessions, TheCookieKeepsTheCountAndANewSessionStartsAtOne) {
  const HttpResponse first = call("increment", "");
  EXPECT_EQ(countIn(first, "increment"), "1");
  const std::string sA = sessionSet(first);
  ASSERT_FALSE(sA.empty()) << first.header("set-cookie");

  for (const char* pcWant : {"2", "3"}) {
    const HttpResponse r = call("increment", sA);
    EXPECT_EQ(countIn(r, "increment"), pcWant);
    EXPECT_EQ(r.header("set-cookie"), "") << "a session that came back gets no new cookie";
  }
  EXPECT_EQ(countIn(call("get", sA), "get"), "3");

  // No cookie: another session, from 1, while the first one keeps its count.
  const HttpResponse other = call("increment", "");
  EXPECT_EQ(countIn(other, "increment"), "1");
  const std::string sB = sessionSet(other);
  EXPECT_FALSE(sB.empty());
  EXPECT_NE(sB, sA);
  EXPECT_EQ(countIn(call("increment", sA), "increment"), "4");
  EXPECT_EQ(countIn(call("get", sB), "get"), "1");
  EXPECT_EQ(countIn(call("get", sA), "get"), "4");

  // The first request of a session may be a get: nothing counted yet.
  const HttpResponse fresh = call("get", "");
  EXPECT_EQ(countIn(fresh, "get"), "0");
  EXPECT_FALSE(sessionSet(fresh).empty());

  // An operation the descriptor does not allow is a fault, and counts nothing.
  const HttpResponse refused = call("reset", sA);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(countIn(call("get", sA), "get"), "4");
}

TEST_F(CounterSessions, ManySessionsAtOnceEachCountOnTheirOwn) {
  constexpr int kSessions = 12;
  constexpr int kCalls = 15;
  std::atomic<int> failures{0};
  std::vector<std::string> keys(kSessions);
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([&, s] {
      std::string sKey;
      for (int i = 1; i <= kCalls; ++i) {
        const HttpResponse r = call("increment", sKey);
        if (i == 1) sKey = sessionSet(r);
        if (sKey.empty() || countIn(r, "increment") != std::to_string(i)) {
          ++failures;
          return;
        }
      }
      keys[s] = sKey;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), static_cast<size_t>(kSessions));
  for (const std::string& sKey : keys) EXPECT_EQ(countIn(call("get", sKey), "get"), std::to_string(kCalls));
}

// An expired session's service instance is destroyed: a new session counts
// from the start and never sees what another client's session left.
TEST(CounterSessionExpiry, ANewSessionDoesNotInheritAnExpiredOnesCount) {
  if (!fileExists(kHome + "/tesk.conf") || !fileExists(kBuild + "/services/libcounter.so")) {
    GTEST_SKIP() << "the default home is not built";
  }
  ServerProcess server;
  ASSERT_TRUE(server.start(TESK_SERVER_BIN, {"--home", kHome, "--port", "0", "--session-timeout", "1"}))
      << server.stderrText();
  const HttpResponse first = exchange(server.port(), counterPost("increment", ""));
  const std::string sKey = sessionSet(first);
  ASSERT_FALSE(sKey.empty());
  exchange(server.port(), counterPost("increment", sKey));
  exchange(server.port(), counterPost("increment", sKey));
  // Idle sessions end within a quarter of the timeout after it has passed:
  // the server then keeps none.
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string metrics = exchange(server.port(), request("GET", "/metrics")).body;
        return metrics.find("\ntesk_sessions 0\n") != std::string::npos;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(countIn(exchange(server.port(), counterPost("increment", "")), "increment"), "1");
  EXPECT_EQ(server.stop(), 0) << server.stderrText();
}

// A schema-driven client reads the WSDL that tesk-server serves; its HTTP
// session sends the cookie back on its own.
TEST_F(CounterSessions, PythonZeepKeepsItsSession) {
  if (!fileExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string sCmd = std::string("/usr/bin/python3 '") + TESK_COUNTER_ZEEP +
                           "' 'http://127.0.0.1:" + std::to_string(m_Server.port()) + "' 2>&1";
  std::FILE* p = ::popen(sCmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string sOut;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) sOut.append(buf, n);
  const int iStatus = ::pclose(p);
  if (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 77) GTEST_SKIP() << sOut;
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << sOut;
}

}  // namespace
