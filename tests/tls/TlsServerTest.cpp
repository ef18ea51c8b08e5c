// File: TlsServerTest.cpp
// tesk-server over https (--tls-cert, --tls-key) with certificates the test
// makes with openssl: curl, tesk-call and python zeep as clients, the TLS
// versions it accepts, the host name check of tesk-call, and client
// certificates (--tls-client-ca) whose subject reaches the engine as the
// transport property tesk.user, and HTTP Basic over https from another
// machine's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// Runs the real server as a child process with freshly made certificates and judges it from
// outside, by the exit status and output of shell commands. The fixture holds the certificates and
// the server, so the key files exist before a test builds its command lines. A test starts the
// server on port 0, asks it for the port it got, builds URLs from that port and hands the command
// to run(). Most checks need both halves of the result: the exit status says whether the
// connection worked, the text says what the server answered. TearDown stops the server and checks
// its exit.
const std::string kBuild = TESK_BUILD_DIR;
// Built from kBuild, which must stay above it: globals of one source file are initialised in the
// order they are written.
const std::string kHome = kBuild + "/home";

// Runs a shell command; its exit status (-1 when it did not exit) and output.
int run(const std::string& command, std::string* out) {
  // The redirection binds to the last command of a list only, so a caller that joins commands with
  // && has to put them in parentheses to get all their error output.
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  std::size_t n;
  // Cleared only once the pipe is open: when popen fails, out keeps its old text and the result is
  // -1.
  out->clear();
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  // The pipe is read to its end first, so a command with much output can't block on a full pipe
  // while pclose waits for it to exit.
  const int status = ::pclose(p);
  // pclose returns a wait status, not the exit code: an exit code of 2 has to be taken out with
  // WEXITSTATUS, which means something only when WIFEXITED holds.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and dollar signs from the shell. The string must not contain a single
// quote itself, since that would end the quoting.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A CA, a server certificate for localhost (no address in it), a client CA
// with a certificate for alice, and a client certificate from a CA the
// server does not know.
class Certificates {
 public:
  // Writes the extension files, then makes everything else in one shell command. A constructor
  // can't use the ASSERT macros, so the result is kept in m_bOk, and SetUp asserts ok() before a
  // test goes on.
  Certificates() {
    const std::string d = quoted(m_Home.dir());
    // The common start of every key-making command. Each use makes a new P-256 key, and -nodes
    // leaves it unencrypted, so neither openssl nor the server has to ask for a passphrase.
    const std::string key = "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    writeFile(m_Home.path("server.ext"),
              "subjectAltName=DNS:localhost\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n");
    writeFile(m_Home.path("client.ext"), "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=clientAuth\n");
    // Without CA:TRUE and keyCertSign a verifier may refuse these certificates as issuers of
    // others.
    const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign ";
    // The order matters: each CA has to exist before it signs a request. Joined with &&, the chain
    // stops at the first step that fails, and the cd lets all later steps use bare file names.
    // alice is signed by the client CA, mallory by the stranger CA, both with the same extensions,
    // so only the issuer's trust sets them apart.
    const std::string commands =
        "cd " + d + " && " + key + "-x509 -days 2 -subj '/CN=Tesk Test CA'" + ca + "-keyout ca.key -out ca.pem && " +
        key + "-x509 -days 2 -subj '/CN=Tesk Client CA'" + ca + "-keyout client-ca.key -out client-ca.pem && " + key +
        "-x509 -days 2 -subj '/CN=Stranger CA'" + ca + "-keyout other-ca.key -out other-ca.pem && " + key +
        "-subj /CN=localhost -keyout server.key -out server.csr && openssl x509 -req -in server.csr -CA ca.pem "
        "-CAkey ca.key -CAcreateserial -days 2 -extfile server.ext -out server.pem && " +
        key +
        "-subj '/O=Tesk Test/CN=alice' -keyout alice.key -out alice.csr && openssl x509 -req -in alice.csr "
        "-CA client-ca.pem -CAkey client-ca.key -CAcreateserial -days 2 -extfile client.ext -out alice.pem && " +
        key +
        "-subj '/CN=mallory' -keyout mallory.key -out mallory.csr && openssl x509 -req -in mallory.csr "
        "-CA other-ca.pem -CAkey other-ca.key -CAcreateserial -days 2 -extfile client.ext -out mallory.pem";
    std::string out;
    // The parentheses make the redirection in run() cover every openssl call, so the message below
    // shows whichever one failed.
    m_bOk = run("(" + commands + ")", &out) == 0;
    if (!m_bOk) ADD_FAILURE() << "openssl failed:\n" << out;
  }
  bool ok() const { return m_bOk; }
  std::string path(const std::string& name) const { return m_Home.path(name); }

 private:
  TempHome m_Home;
  bool m_bOk = false;
};

// Wraps inner in a SOAP 1.1 request whose operation element lies in the namespace ns. inner goes
// in unescaped, so it must be well-formed XML; it may use the xsd and xsi prefixes declared here.
std::string envelope(const std::string& ns, const std::string& op, const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<SOAP-ENV:Body><ns1:" +
         op + " xmlns:ns1=\"" + ns + "\">" + inner + "</ns1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Adds 2 and 3, which is why the tests look for 5 in the reply.
const std::string kAdd =
    envelope("http://tesk.example.org/Calculator", "add", "<a xsi:type=\"xsd:int\">2</a><b xsi:type=\"xsd:int\">3</b>");

// googletest builds a new fixture for each test, so every test has its own certificates and its
// own server process.
class TlsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!fileExists("/usr/bin/openssl") || !fileExists("/usr/bin/curl")) GTEST_SKIP() << "no openssl or curl";
    ASSERT_TRUE(m_Certs.ok());
    writeFile(m_Certs.path("add.xml"), kAdd);
  }
  void TearDown() override {
    // TearDown runs after a skip or a failed assertion too, when no server may have been started.
    // For one that was, any stop result but 0 fails the test and shows what the server wrote to
    // stderr.
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  void startWithDefaultHome(std::vector<std::string> extra = {}) {
    if (!fileExists(kHome + "/tesk.conf")) GTEST_SKIP() << "the default home is not built";
    // Port 0 lets the system choose a free port, so test programs can run side by side. The real
    // number comes from m_Server.port().
    std::vector<std::string> args = {"--home",     kHome,
                                     "--port",     "0",
                                     "--threads",  "2",
                                     "--tls-cert", m_Certs.path("server.pem"),
                                     "--tls-key",  m_Certs.path("server.key")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_Server.start(TESK_SERVER_BIN, args)) << m_Server.stderrText();
    // No --bind is given, so the loopback address is expected here, along with the https scheme
    // and the port really chosen.
    EXPECT_EQ(m_Server.firstLine(), "listening on https://127.0.0.1:" + std::to_string(m_Server.port()) + "/");
  }
  // Uses localhost rather than the address because that is the name in the certificate. Call it
  // only after the start, when the port is known.
  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(m_Server.port()) + path;
  }
  // Trusts the test CA for this call only. The -s matters because run() merges stderr into the
  // output: a progress meter would spoil exact comparisons such as the one with 200. The time
  // limit turns a hanging server into a failure.
  std::string curl(const std::string& options) const {
    return "curl -sS --max-time 20 --cacert " + quoted(m_Certs.path("ca.pem")) + " " + options;
  }

  Certificates m_Certs;
  ServerProcess m_Server;
};

TEST_F(TlsServer, CurlCallsOverTls12And13AndOlderVersionsAreRefused) {
  startWithDefaultHome();
  // --data-binary makes the request a POST and sends the file's bytes unchanged.
  const std::string post = "-H 'Content-Type: text/xml' -H 'SOAPAction: \"add\"' --data-binary @" +
                           quoted(m_Certs.path("add.xml")) + " " + url("/tesk/Calculator");
  std::string out;
  // --tlsv1.2 sets only the lowest version, so --tls-max is needed to keep curl from choosing 1.3.
  for (const char* version : {"--tlsv1.2 --tls-max 1.2", "--tlsv1.3"}) {
    EXPECT_EQ(run(curl(version) + " " + post, &out), 0) << version << ": " << out;
    // curl exits with 0 on an HTTP error status as well, so the sum in the reply is what proves
    // that the call worked.
    EXPECT_NE(out.find("<addReturn xsi:type=\"xsd:int\">5</addReturn>"), std::string::npos) << out;
  }
  // The WSDL document names the https address the client used.
  EXPECT_EQ(run(curl(url("/tesk/Calculator?wsdl")), &out), 0) << out;
  EXPECT_NE(out.find("location=\"" + url("/tesk/Calculator") + "\""), std::string::npos) << out.substr(0, 3000);
  // A body sent after 100 Continue, and a reply of many TLS records.
  const std::string big =
      envelope("http://soapinterop.org/", "echoString",
               "<inputString xsi:type=\"xsd:string\">" + std::string(3 << 20, 'q') + "</inputString>");
  // The string is 3 MiB, 3145728 bytes. A TLS record carries at most 16384 bytes of data, so the
  // echoed reply needs at least 192 of them.
  writeFile(m_Certs.path("big.xml"), big);
  EXPECT_EQ(run(curl("-o " + quoted(m_Certs.path("big.out")) +
                     " -w '%{http_code}' -H 'Expect: 100-continue' -H 'Content-Type: text/xml' "
                     "-H 'SOAPAction: \"echoString\"' --data-binary @" +
                     quoted(m_Certs.path("big.xml")) + " " + url("/tesk/InteropBase")),
                &out),
            0)
      << out;
  // The body goes to big.out through -o, which leaves only the status code from -w in the output.
  EXPECT_EQ(out, "200");
  EXPECT_NE(readFile(m_Certs.path("big.out")).find(std::string(3 << 20, 'q')), std::string::npos);
  // TLS 1.1 and 1.0 are not spoken (the client allows them: the server refuses).
  for (const char* version : {"-tls1_1", "-tls1"}) {
    // Security level 0 is there because newer OpenSSL libraries won't offer these versions at
    // their default level, and the test would then pass without asking the server. The empty input
    // makes s_client end after a successful handshake instead of waiting.
    EXPECT_NE(run("openssl s_client -connect 127.0.0.1:" + std::to_string(m_Server.port()) + " " + version +
                      " -cipher 'DEFAULT:@SECLEVEL=0' </dev/null",
                  &out),
              0)
        << version << ": " << out;
  }
  // Plain HTTP on the https port gets no reply.
  EXPECT_NE(run("curl -sS --max-time 5 http://127.0.0.1:" + std::to_string(m_Server.port()) + "/healthz", &out), 0)
      << out;
  // Asked last, to show that the server still answers after the refused handshakes and the plain
  // request.
  EXPECT_EQ(run(curl(url("/healthz")), &out), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

TEST_F(TlsServer, TeskCallVerifiesTheHostNameUnlessInsecure) {
  startWithDefaultHome();
  const std::string call = std::string(TESK_CALL_BIN) + " --cacert " + quoted(m_Certs.path("ca.pem"));
  const std::string port = std::to_string(m_Server.port());
  const std::string file = " add " + quoted(m_Certs.path("add.xml"));
  std::string out;
  EXPECT_EQ(run(call + " https://localhost:" + port + "/tesk/Calculator" + file, &out), 0) << out;
  EXPECT_NE(out.find(">5</addReturn>"), std::string::npos) << out;
  // The certificate names localhost, not 127.0.0.1.
  EXPECT_EQ(run(call + " https://127.0.0.1:" + port + "/tesk/Calculator" + file, &out), 2) << out;
  // No part of a reply may be printed when the certificate check fails.
  EXPECT_EQ(out.find("addReturn"), std::string::npos);
  // The same address works once the check is off, so the failure above came from the certificate
  // and not from an unreachable server.
  EXPECT_EQ(run(call + " --insecure https://127.0.0.1:" + port + "/tesk/Calculator" + file, &out), 0) << out;
  EXPECT_NE(out.find(">5</addReturn>"), std::string::npos) << out;
  // Nor is a certificate of an unknown CA taken.
  EXPECT_EQ(run(std::string(TESK_CALL_BIN) + " --cacert " + quoted(m_Certs.path("other-ca.pem")) +
                    " https://localhost:" + port + "/tesk/Calculator" + file,
                &out),
            2)
      << out;
}

TEST_F(TlsServer, PythonZeepCallsEveryOperationOverHttps) {
  if (!fileExists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  startWithDefaultHome();
  std::string out;
  // zeep sends through the requests library, which takes its CA file from this variable, so the
  // script needs no option for it. The empty path gives the script the bare base URL.
  const int rc = run("REQUESTS_CA_BUNDLE=" + quoted(m_Certs.path("ca.pem")) + " /usr/bin/python3 " +
                         quoted(std::string(TESK_CLIENTS_DIR) + "/zeep_client.py") + " " + quoted(url("")),
                     &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  // The script has to report a success as well as no failure, so a run that prints nothing doesn't
  // pass.
  EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

// With --tls-client-ca a client must show a certificate that CA signed; its
// subject is the request's user, with no roles.
TEST_F(TlsServer, AClientCertificatesSubjectReachesTheEngine) {
  TempHome home;
  home.writeConf(FAKE_ENGINE_LIB, FAKE_ENGINE_LIB);
  home.writeWsdd("<deployment/>");
  // Both servers of this test share these options, so the client CA is the only difference between
  // them.
  const std::vector<std::string> base = {"--home",     home.dir(),
                                         "--engine",   FAKE_ENGINE_LIB,
                                         "--port",     "0",
                                         "--tls-cert", m_Certs.path("server.pem"),
                                         "--tls-key",  m_Certs.path("server.key")};
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--tls-client-ca", m_Certs.path("client-ca.pem")});
  ASSERT_TRUE(m_Server.start(TESK_SERVER_BIN, args, {{"FAKE_ENGINE_INIT", "\x01"}})) << m_Server.stderrText();
  const std::string echo = "-H 'Content-Type: text/xml' --data-binary '<x/>' " + url("/tesk/Echo");
  std::string out;
  EXPECT_EQ(run(curl("--cert " + quoted(m_Certs.path("alice.pem")) + " --key " + quoted(m_Certs.path("alice.key")) +
                     " " + echo),
                &out),
            0)
      << out;
  // The subject was made as /O=Tesk Test/CN=alice and arrives with the last part first. The roles
  // are present but empty here, unlike the (null) of the second server below.
  EXPECT_NE(out.find("<user>CN=alice,O=Tesk Test</user><roles></roles>"), std::string::npos) << out;
  // Without a certificate, or with one of another CA: no request at all.
  EXPECT_NE(run(curl(echo), &out), 0) << out;
  // The failed exit alone could come from a lost reply; the missing user element shows that no
  // answer of the engine came back.
  EXPECT_EQ(out.find("<user>"), std::string::npos) << out;
  EXPECT_NE(run(curl("--cert " + quoted(m_Certs.path("mallory.pem")) + " --key " + quoted(m_Certs.path("mallory.key")) +
                     " " + echo),
                &out),
            0)
      << out;
  EXPECT_EQ(out.find("<user>"), std::string::npos) << out;

  // Without --tls-client-ca nobody is named: the properties are absent.
  ServerProcess plain;
  ASSERT_TRUE(plain.start(TESK_SERVER_BIN, base, {{"FAKE_ENGINE_INIT", "\x01"}})) << plain.stderrText();
  const std::string plainUrl = "https://localhost:" + std::to_string(plain.port()) + "/tesk/Echo";
  // alice's certificate is offered here too, so the absent user comes from the server's options
  // and not from the client's.
  EXPECT_EQ(run(curl("--cert " + quoted(m_Certs.path("alice.pem")) + " --key " + quoted(m_Certs.path("alice.key")) +
                     " -H 'Content-Type: text/xml' --data-binary '<x/>' " + plainUrl),
                &out),
            0)
      << out;
  EXPECT_NE(out.find("<user>(null)</user><roles>(null)</roles>"), std::string::npos) << out;
  // TearDown knows only m_Server, so this second server is stopped and checked here.
  EXPECT_EQ(plain.stop(), 0) << plain.stderrText();
}

// HTTP Basic from another machine is refused unchecked over plain http; over
// https the password arrived encrypted and is checked.
TEST_F(TlsServer, BasicCredentialsFromAnotherAddressAreCheckedOverHttps) {
  // A client that connects to the machine's own outside address also comes from that address, so
  // the server sees a peer that isn't loopback.
  const std::string address = otherLocalAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  TempHome h;
  writeFile(h.path("tesk.conf"), "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("logs/tesk.log") +
                                     "\nXMLParser:" + kBuild + "/lib/libtesk_xmlparser.so\nTransport_http:" + kBuild +
                                     "/lib/libtesk_transport.so\nUsersFile:" + h.path("users") + "\n");
  // The service demands the role calc, the one the admin tool gives alice below.
  h.writeWsdd("<deployment><service name=\"Calculator\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" +
              kBuild +
              "/services/libcalculator.so\"/><parameter name=\"allowedMethods\" value=\"add \"/>"
              "<parameter name=\"allowedRoles\" value=\"calc\"/></service></deployment>");
  std::string out;
  ASSERT_EQ(run("TESK_ADMIN_PASSWORD=s3cret-pw " + quoted(TESK_ADMIN_BIN) + " --users-file " + quoted(h.path("users")) +
                    " --roles calc passwd alice",
                &out),
            0)
      << out;
  ASSERT_TRUE(m_Server.start(TESK_SERVER_BIN, {"--home", h.dir(), "--port", "0", "--bind", address, "--tls-cert",
                                               m_Certs.path("server.pem"), "--tls-key", m_Certs.path("server.key")}))
      << m_Server.stderrText();
  const std::string port = std::to_string(m_Server.port());
  // --resolve sends localhost to the bound address, so the connection comes from outside loopback
  // while the certificate's name still matches.
  const std::string call = curl("-o /dev/null -w '%{http_code}' --resolve localhost:" + port + ":" + address +
                                " -H 'Content-Type: text/xml' -H 'SOAPAction: \"add\"' --data-binary @" +
                                quoted(m_Certs.path("add.xml")) + " ");
  EXPECT_EQ(run(call + "-u alice:s3cret-pw " + url("/tesk/Calculator"), &out), 0) << out;
  EXPECT_EQ(out, "200");
  // A 401 is a complete HTTP reply, so curl still exits with 0 and the printed status decides.
  EXPECT_EQ(run(call + "-u alice:wrong " + url("/tesk/Calculator"), &out), 0) << out;
  EXPECT_EQ(out, "401");
  EXPECT_EQ(run(call + url("/tesk/Calculator"), &out), 0) << out;
  EXPECT_EQ(out, "401") << "the service wants the role";
}

TEST_F(TlsServer, AKeyThatIsNotTheCertificatesStopsTheStart) {
  if (!fileExists(kHome + "/tesk.conf")) GTEST_SKIP() << "the default home is not built";
  ServerProcess p;
  // Both files are valid on their own; alice's key just doesn't belong to the server's
  // certificate. p is a local process, so TearDown has nothing to stop.
  EXPECT_FALSE(p.start(TESK_SERVER_BIN, {"--home", kHome, "--port", "0", "--tls-cert", m_Certs.path("server.pem"),
                                         "--tls-key", m_Certs.path("alice.key")}));
  EXPECT_EQ(p.wait(), 1);
  EXPECT_NE(p.stderrText().find("cannot use --tls-key"), std::string::npos) << p.stderrText();
}

}  // namespace
