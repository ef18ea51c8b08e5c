// File: WSSecurityTest.cpp
// The UsernameToken handler in tesk-server with the real engine: a Calculator
// that only the role "calc" may use, called with every kind of credentials,
// by raw HTTP, by Python zeep's UsernameToken and by a SOAP::Lite request
// whose Security header is written by hand. Afterwards no password, digest
// or Authorization header may be found in the trace log or the access log.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SecureHome.h"

using namespace hosttest;
using namespace authtest;

namespace {

const std::string kServer = TESK_SERVER_BIN;
const std::string kAdmin = TESK_ADMIN_BIN;
const std::string kBuild = TESK_BUILD_DIR;
const std::string kClients = TESK_CLIENTS_DIR;

// Passwords chosen so that a leak is easy to find in any log.
const char kAlicePw[] = "alice-Pw-7f3a";
const char kBobPw[] = "bob-Pw-90c2";
const char kCarolPw[] = "carol-Pw-51de";

class WSSecurity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pHome = new TempHome;
    TempHome& h = *s_pHome;
    writeFile(h.path("tesk.conf"), "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("logs/tesk.log") +
                                       "\nXMLParser:" + kBuild + "/lib/libtesk_xmlparser.so\nTransport_http:" + kBuild +
                                       "/lib/libtesk_transport.so\nUsersFile:" + h.path("users") +
                                       "\nDigestSecretsFile:" + h.path("digest-secrets") + "\nLogLevel:TRIVIAL\n");
    h.writeWsdd(
        "<deployment><service name=\"Calculator\" provider=\"CPP:RPC\">"
        "<parameter name=\"className\" value=\"" +
        kBuild +
        "/services/libcalculator.so\"/>"
        "<parameter name=\"allowedMethods\" value=\"add \"/><parameter name=\"untypedParameters\" value=\"accept\"/>"
        "<parameter name=\"allowedRoles\" value=\"calc\"/>"
        "<requestFlow><handler name=\"UsernameToken\" type=\"" +
        kBuild +
        "/handlers/libwssecurity.so\">"
        "<parameter name=\"freshnessSeconds\" value=\"300\"/></handler></requestFlow>"
        "</service>"
        // The same library without the handler or roles.
        "<service name=\"Plain\" provider=\"CPP:RPC\">"
        "<parameter name=\"className\" value=\"" +
        kBuild +
        "/services/libcalculator.so\"/>"
        "<parameter name=\"allowedMethods\" value=\"add \"/></service></deployment>");
    writeFile(h.path("wsdls/Calculator.wsdl"), readFile(kBuild + "/home/wsdls/Calculator.wsdl"));
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "alice", kAlicePw, "calc,ops"));
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "bob", kBobPw, "ops"));
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "carol", kCarolPw, "calc"));
    // Carol has no digest secret: she can use text passwords only.
    writeFile(h.path("digest-secrets"), std::string("alice:") + kAlicePw + "\nbob:" + kBobPw + "\n");
    ::chmod(h.path("digest-secrets").c_str(), 0600);
    s_pServer = new ServerProcess;
    ASSERT_TRUE(s_pServer->start(kServer, {"--home", h.dir(), "--port", "0", "--access-log", h.path("logs/access")}))
        << s_pServer->stderrText();
  }
  static void TearDownTestSuite() {
    delete s_pServer;
    delete s_pHome;
  }
  void SetUp() override {
    if (s_pServer == nullptr || s_pServer->port() <= 0) GTEST_SKIP() << "no server";
  }
  static int port() { return s_pServer->port(); }

  static TempHome* s_pHome;
  static ServerProcess* s_pServer;
};

TempHome* WSSecurity::s_pHome = nullptr;
ServerProcess* WSSecurity::s_pServer = nullptr;

TEST_F(WSSecurity, CredentialsTable) {
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* what;
    bool bToken;
    Token token;
    int status;
    const char* outcome;
  } kCases[] = {
      {"none", false, {}, 401, "Not authorized"},
      {"text", true, {"alice", kAlicePw}, 200, "5"},
      {"text, wrong password", true, {"alice", kBobPw}, 500, "wsse:FailedAuthentication"},
      {"text, unknown user", true, {"dave", kAlicePw}, 500, "wsse:FailedAuthentication"},
      {"text, user without the role", true, {"bob", kBobPw}, 403, "Not authorized"},
      {"text without nonce or mustUnderstand", true, {"carol", kCarolPw, false, false, "", 0, false}, 200, "5"},
      {"digest", true, {"alice", kAlicePw, true}, 200, "5"},
      {"digest, wrong password", true, {"alice", kBobPw, true}, 500, "wsse:FailedAuthentication"},
      {"digest, user without the role", true, {"bob", kBobPw, true}, 403, "Not authorized"},
      {"digest, user without a digest secret", true, {"carol", kCarolPw, true}, 500, "wsse:FailedAuthentication"},
      {"digest without nonce", true, {"alice", kAlicePw, true, false}, 500, "wsse:FailedAuthentication"},
      {"digest, stale Created",
       true,
       {"alice", kAlicePw, true, true, "", now - 3600},
       500,
       "wsse:FailedAuthentication"},
      {"digest, Created in the future",
       true,
       {"alice", kAlicePw, true, true, "", now + 3600},
       500,
       "wsse:FailedAuthentication"},
  };
  for (Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const HttpResponse r = exchange(port(), addRequest(c.bToken ? securityHeader(c.token) : std::string()));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(outcome(r), c.outcome) << r.body;
    if (c.status == 401) {
      EXPECT_EQ(r.header("www-authenticate"), "Basic realm=\"tesk\"");
    }
    // The Security block is taken, never echoed.
    EXPECT_EQ(r.body.find("Security"), std::string::npos) << r.body;
  }

  // The same token twice: the second is a replay, whatever its form.
  for (bool bDigest : {true, false}) {
    SCOPED_TRACE(bDigest ? "digest replayed" : "text replayed");
    Token t{"alice", kAlicePw, bDigest};
    const std::string sHeader = securityHeader(t);
    EXPECT_EQ(outcome(exchange(port(), addRequest(sHeader))), "5");
    EXPECT_EQ(outcome(exchange(port(), addRequest(sHeader))), "wsse:FailedAuthentication");
  }
}

TEST_F(WSSecurity, PythonZeep) {
  std::string out;
  const int rc = run("/usr/bin/python3 " + quoted(kClients + "/zeep_wsse.py") +
                         " http://127.0.0.1:" + std::to_string(port()) + " " + kAlicePw + " " + kBobPw,
                     &out);
  EXPECT_EQ(rc, 0) << out;
  std::printf("%s", out.c_str());
}

TEST_F(WSSecurity, PerlSoapLite) {
  std::string out;
  const int rc = run("/usr/bin/perl " + quoted(kClients + "/soaplite_wsse.pl") +
                         " http://127.0.0.1:" + std::to_string(port()) + " " + kAlicePw + " " + kBobPw,
                     &out);
  EXPECT_EQ(rc, 0) << out;
  std::printf("%s", out.c_str());
}

// One token sent on many connections at once is accepted once.
TEST_F(WSSecurity, ParallelReplaysAreAcceptedOnce) {
  for (bool bDigest : {true, false}) {
    SCOPED_TRACE(bDigest ? "digest" : "text");
    Token t{"alice", kAlicePw, bDigest};
    const std::string sRequest = addRequest(securityHeader(t));
    std::atomic<int> iAccepted(0), iRefused(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        const std::string sOutcome = outcome(exchange(port(), sRequest));
        if (sOutcome == "5") ++iAccepted;
        if (sOutcome == "wsse:FailedAuthentication") ++iRefused;
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(iAccepted.load(), 1);
    EXPECT_EQ(iRefused.load(), 7);
  }
}

// Without the handler a Security block is not taken; it is still never
// echoed, and one that must be understood is refused.
TEST_F(WSSecurity, UntakenSecurityBlocksAreNeverEchoed) {
  for (bool bMustUnderstand : {false, true}) {
    SCOPED_TRACE(bMustUnderstand);
    Token t{"alice", kAlicePw};
    t.bMustUnderstand = bMustUnderstand;
    std::string sRequest = addRequest(securityHeader(t));
    sRequest.replace(sRequest.find("/tesk/Calculator"), 16, "/tesk/Plain");
    const HttpResponse r = exchange(port(), sRequest);
    EXPECT_EQ(r.body.find("Security"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find(kAlicePw), std::string::npos) << r.body;
    EXPECT_EQ(outcome(r), bMustUnderstand ? "Soap Must Understand  error" : "5") << r.body;
  }
}

// Runs last (gtest keeps the order of a file): every request above has been
// logged by then.
TEST_F(WSSecurity, ZNoSecretInAnyLog) {
  // Basic credentials too, refused or not, must leave no trace.
  const std::string sBasic = tesk_auth::base64Encode(std::string("alice:") + kAlicePw);
  exchange(port(), addRequest("", {"Authorization: Basic " + sBasic}));
  Token t{"alice", kAlicePw, true};
  const std::string sHeader = securityHeader(t);
  exchange(port(), addRequest(sHeader));
  const std::string sDigest = tesk_auth::passwordDigest(t.sNonce, isoTime(t.created), kAlicePw);
  Token wrong{"bob", kCarolPw};
  exchange(port(), addRequest(securityHeader(wrong)));
  Token lacking{"bob", kBobPw};
  exchange(port(), addRequest(securityHeader(lacking)));
  s_pServer->stop();
  const std::string sTrace = readFile(s_pHome->path("logs/tesk.log"));
  const std::string sAccess = readFile(s_pHome->path("logs/access"));
  ASSERT_NE(sTrace.find("wsse:FailedAuthentication"), std::string::npos) << "the refusals are traced";
  EXPECT_NE(sTrace.find("user=bob"), std::string::npos) << "entries name the user";
  for (const std::string& sSecret : {std::string(kAlicePw), std::string(kBobPw), std::string(kCarolPw), sDigest, sBasic,
                                     std::string("Authorization")}) {
    SCOPED_TRACE(sSecret);
    EXPECT_EQ(sTrace.find(sSecret), std::string::npos);
    EXPECT_EQ(sAccess.find(sSecret), std::string::npos);
  }
}

}  // namespace
