// File: BasicAuthTest.cpp
// HTTP Basic in tesk-server with the real engine: the credentials table
// against a Calculator that only the role "calc" may use, one verification
// per connection, and credentials refused unchecked when they come in clear
// from another machine.
#include <gtest/gtest.h>

#include "SecureHome.h"

using namespace hosttest;
using namespace authtest;

namespace {

// Runs a real tesk-server process on a temporary home, calls Calculator's add over HTTP with
// various Authorization headers, and checks status, answer and logs. The fixture writes the
// configuration and the service description and adds two users with the admin tool before it
// starts the server, so its tests begin from the same state in m_Home and m_Server. One of them
// sends a table of credentials, the other keeps a connection open while the users file changes
// under it. The last test builds its own home and server, because that server has to listen on an
// address other than loopback.
const std::string kServer = TESK_SERVER_BIN;
const std::string kAdmin = TESK_ADMIN_BIN;
const std::string kBuild = TESK_BUILD_DIR;
const char kAlicePw[] = "alice-Basic-3e9d";
const char kBobPw[] = "bob-Basic-1a6f";

std::string basic(const std::string& sUser, const std::string& sPassword) {
  return "Authorization: Basic " + tesk_auth::base64Encode(sUser + ":" + sPassword);
}

// googletest makes a new fixture object for each test, so a test that edits the users file or
// stops the server leaves the other one untouched.
class BasicAuth : public ::testing::Test {
 protected:
  void SetUp() override { start({"--port", "0"}); }
  void start(std::vector<std::string> args) {
    TempHome& h = m_Home;
    writeFile(h.path("tesk.conf"), "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("logs/tesk.log") +
                                       "\nXMLParser:" + kBuild + "/lib/libtesk_xmlparser.so\nTransport_http:" + kBuild +
                                       "/lib/libtesk_transport.so\nUsersFile:" + h.path("users") +
                                       "\nLogLevel:TRIVIAL\n");
    h.writeWsdd(
        "<deployment><service name=\"Calculator\" provider=\"CPP:RPC\">"
        "<parameter name=\"className\" value=\"" +
        kBuild +
        "/services/libcalculator.so\"/>"
        "<parameter name=\"allowedMethods\" value=\"add \"/>"
        "<parameter name=\"allowedRoles\" value=\"calc\"/></service></deployment>");
    // Both users are valid but only alice holds "calc", the role the service asks for. That lets
    // the table tell a failed login (401) from a missing role (403). The path has to be the one
    // given as UsersFile above.
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "alice", kAlicePw, "calc"));
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "bob", kBobPw, "ops"));
    // The common options go in front of the caller's, so SetUp yields --home, --access-log, then
    // --port 0. Port 0 lets the system pick a free port, which port() reports afterwards.
    args.insert(args.begin(), {"--home", h.dir(), "--access-log", h.path("logs/access")});
    ASSERT_TRUE(m_Server.start(kServer, args)) << m_Server.stderrText();
  }
  int port() const { return m_Server.port(); }
  TempHome m_Home;
  ServerProcess m_Server;
};

TEST_F(BasicAuth, CredentialsTable) {
  // The failing rows use passwords that exist but belong to someone else: alice is tried with
  // bob's, and the unknown mallory with alice's.
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    int status;
    const char* outcome;  // the sum, a faultstring, or a plain-text refusal
  } const kCases[] = {
      {"none", {}, 401, "Not authorized"},
      {"wrong password", {basic("alice", kBobPw)}, 401, ""},
      {"unknown user", {basic("mallory", kAlicePw)}, 401, ""},
      {"not Basic", {"Authorization: Bearer abc"}, 401, ""},
      {"right user without the role", {basic("bob", kBobPw)}, 403, "Not authorized"},
      {"right user with the role", {basic("alice", kAlicePw)}, 200, "5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const HttpResponse r = exchange(port(), addRequest("", c.headers));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(outcome(r), c.outcome) << r.body;
    // The challenge header belongs to 401 alone. Bob's 403 must come without it, as he is already
    // known and another login prompt would not help him.
    EXPECT_EQ(r.header("www-authenticate"), c.status == 401 ? "Basic realm=\"tesk\"" : "");
  }
  // The server is stopped before its logs are read, so nothing is still being written while they
  // are searched.
  m_Server.stop();
  const std::string sTrace = readFile(m_Home.path("logs/tesk.log"));
  const std::string sAccess = readFile(m_Home.path("logs/access"));
  // This shows that the trace did record the requests. Without it, the searches below would also
  // pass on an empty log.
  EXPECT_NE(sTrace.find("user=bob"), std::string::npos) << sTrace;
  // The password is searched for in clear and in its encoded form, and "Basic " catches a header
  // copied into a log whoever sent it.
  for (const std::string& sSecret :
       {std::string(kAlicePw), std::string(kBobPw), tesk_auth::base64Encode(std::string("alice:") + kAlicePw),
        std::string("Basic ")}) {
    SCOPED_TRACE(sSecret);
    EXPECT_EQ(sTrace.find(sSecret), std::string::npos);
    EXPECT_EQ(sAccess.find(sSecret), std::string::npos);
  }
}

TEST_F(BasicAuth, VerifiedOncePerConnection) {
  HttpConnection kept;
  ASSERT_TRUE(kept.connect(port()));
  HttpResponse r;
  ASSERT_TRUE(kept.send(addRequest("", {basic("alice", kAlicePw)})) && kept.readResponse(&r));
  EXPECT_EQ(outcome(r), "5");
  // Alice leaves the users file; the server reads it again within a second,
  // and a new connection is checked against it.
  writeFile(m_Home.path("users"),
            readFile(m_Home.path("users")).substr(readFile(m_Home.path("users")).find("\nbob:") + 1));
  // Polls with new connections, since the server may take up to a second to notice the file; three
  // seconds leave room for that.
  EXPECT_TRUE(waitFor([&] { return exchange(port(), addRequest("", {basic("alice", kAlicePw)})).status == 401; },
                      std::chrono::seconds(3)))
      << "a new connection is checked";
  // The connection that was checked keeps its answer for the same header...
  ASSERT_TRUE(kept.send(addRequest("", {basic("alice", kAlicePw)})) && kept.readResponse(&r));
  EXPECT_EQ(outcome(r), "5");
  // ...and is refused and closed for any other.
  ASSERT_TRUE(kept.send(addRequest("", {basic("bob", kBobPw)})) && kept.readResponse(&r));
  // Bob is still in the users file with this password, so the 401 comes from the changed header on
  // a checked connection, not from bad credentials.
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(kept.closedByPeer(5000));
}

TEST(BasicAuthRemote, CredentialsInClearFromAnotherAddressAreRefusedUnchecked) {
  const std::string sAddress = otherLocalAddress();
  if (sAddress.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  TempHome h;
  writeFile(h.path("tesk.conf"), "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("logs/tesk.log") +
                                     "\nXMLParser:" + kBuild + "/lib/libtesk_xmlparser.so\nTransport_http:" + kBuild +
                                     "/lib/libtesk_transport.so\nUsersFile:" + h.path("users") + "\n");
  // No allowedRoles here, unlike in the fixture, so a 403 from this service cannot be caused by a
  // missing role.
  h.writeWsdd("<deployment><service name=\"Calculator\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" +
              kBuild +
              "/services/libcalculator.so\"/><parameter name=\"allowedMethods\" value=\"add \"/>"
              "</service></deployment>");
  ASSERT_TRUE(addUser(kAdmin, h.path("users"), "alice", kAlicePw, "calc"));
  ServerProcess s;
  ASSERT_TRUE(s.start(kServer, {"--home", h.dir(), "--port", "0", "--bind", sAddress})) << s.stderrText();
  // Sends one request to sAddress over a new connection and returns the status, with the whole raw
  // reply as body.
  auto call = [&](const std::vector<std::string>& headers) {
    HttpResponse r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(s.port()));
    ::inet_pton(AF_INET, sAddress.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string sRequest = addRequest("", headers);
      if (::send(fd, sRequest.data(), sRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sRequest.size())) {
        std::string sIn;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
          sIn.append(buf, static_cast<std::size_t>(n));
          // Searching all of sIn, not just the last chunk, finds a marker that is split between
          // two reads. A SOAP answer is complete at its closing envelope tag; a reply that
          // announces the close counts as soon as a byte follows the blank line.
          if (sIn.find("\r\n\r\n") != std::string::npos && sIn.find("</SOAP-ENV:Envelope>") != std::string::npos) break;
          if (sIn.find("Connection: close") != std::string::npos && sIn.find("\r\n\r\n") != std::string::npos &&
              sIn.size() > sIn.find("\r\n\r\n") + 4)
            break;
        }
        // In "HTTP/1.1 403" the status begins at offset 9 and ends at 12, so a shorter reply
        // counts as status 0.
        r.status = sIn.size() > 12 ? std::atoi(sIn.c_str() + 9) : 0;
        r.body = sIn;
      }
    }
    ::close(fd);
    return r;
  };
  // Name and password are right, so the refusal is due to how they arrived.
  EXPECT_EQ(call({basic("alice", kAlicePw)}).status, 403);
  EXPECT_EQ(call({}).status, 200) << "without credentials the open service answers";
  EXPECT_EQ(s.stop(), 0);
}

}  // namespace
