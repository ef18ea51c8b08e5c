// File: AdminServiceTest.cpp
// The administration service end to end: tesk-server with the real engine,
// driven through tesk-admin. Deploy, call, list and undeploy as an
// administrator; libraries outside ServiceLibraryDir, users without the role
// "admin" and wrong passwords refused with the descriptor unchanged; the
// default home's service refusing everyone while no users are configured.
#include <gtest/gtest.h>

#include "SecureHome.h"

using namespace hosttest;
using namespace authtest;

namespace {

// Writes a private home for each fixture test, starts a real server process on it and drives that
// process with the tesk-admin program. Results are judged by exit status, printed text, the
// descriptor file and the trace log. Configuration, descriptor and users have to be written before
// the server starts on them. Calls to Calculator go straight over HTTP through add(), so a
// deployment is proved by a working call and not just by the tool's answer. The last test has no
// fixture and runs on the default home of the build.
const std::string kServer = TESK_SERVER_BIN;
const std::string kAdmin = TESK_ADMIN_BIN;
const std::string kBuild = TESK_BUILD_DIR;
const char kRootPw[] = "root-Pw-c41b";
const char kBobPw[] = "bob-Pw-77e0";

// The UsernameToken handler sits in the request flow, so the caller is identified before
// allowedRoles is compared. SetUp gives root the role admin and bob just ops; the refusals
// expected for bob rest on that difference.
std::string adminService() {
  return "<service name=\"Admin\" provider=\"CPP:RPC\">"
         "<parameter name=\"className\" value=\"" +
         kBuild +
         "/services/libadminservice.so\"/>"
         "<parameter name=\"allowedMethods\" value=\"deploy undeploy list \"/>"
         "<parameter name=\"allowedRoles\" value=\"admin\"/>"
         "<requestFlow><handler name=\"UsernameToken\" type=\"" +
         kBuild +
         "/handlers/libwssecurity.so\"/>"
         "</requestFlow></service>";
}

// The library path is the one variable part, so the refusal cases differ in nothing but path, user
// and password. It goes into the XML unescaped: pass a path without quotes, ampersands or angle
// brackets.
std::string calculatorText(const std::string& sLibrary) {
  return "<deployment><service name=\"Calculator\" provider=\"CPP:RPC\" description=\"deployed at run time\">"
         "<parameter name=\"className\" value=\"" +
         sLibrary +
         "\"/>"
         "<parameter name=\"allowedMethods\" value=\"add \"/></service></deployment>";
}

class AdminService : public ::testing::Test {
 protected:
  void SetUp() override {
    TempHome& h = m_Home;
    ::mkdir(h.path("services").c_str(), 0755);
    // Copied, not linked: a link is judged by its target, and a target in the build tree would lie
    // outside ServiceLibraryDir, so the good deployment would be refused.
    writeFile(h.path("services/libcalculator.so"), readFile(kBuild + "/services/libcalculator.so"));
    writeFile(h.path("tesk.conf"), "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("logs/tesk.log") +
                                       "\nXMLParser:" + kBuild + "/lib/libtesk_xmlparser.so\nTransport_http:" + kBuild +
                                       "/lib/libtesk_transport.so\nUsersFile:" + h.path("users") +
                                       "\nServiceLibraryDir:" + h.path("services") + "\n");
    // The descriptor starts with the administration service alone. Calculator has to be unknown at
    // first, or the calls expected to fail after a refusal would succeed.
    h.writeWsdd("<deployment>" + adminService() + "</deployment>");
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "root", kRootPw, "admin"));
    ASSERT_TRUE(addUser(kAdmin, h.path("users"), "bob", kBobPw, "ops"));
    // Port 0 lets the system pick a free port, so tests can run side by side; m_Server.port()
    // tells which one it was.
    ASSERT_TRUE(m_Server.start(kServer, {"--home", h.dir(), "--port", "0"})) << m_Server.stderrText();
  }
  // tesk-admin as user with password: its exit status, its output in *pOut.
  int admin(const std::string& sUser, const std::string& sPassword, const std::string& sArgs,
            std::string* pOut = nullptr) {
    // The password travels in the environment, set for this one shell command. sUser and sArgs are
    // inserted as they stand so that "undeploy Calculator" splits into two arguments; a caller
    // passing a path quotes it first.
    return run("TESK_ADMIN_PASSWORD=" + quoted(sPassword) + " " + quoted(kAdmin) + " --url http://127.0.0.1:" +
                   std::to_string(m_Server.port()) + "/tesk/Admin --user " + sUser + " " + sArgs,
               pOut);
  }
  // One string stands for either result: "5" when the service answered, the fault's text when it
  // did not.
  std::string add() { return outcome(exchange(m_Server.port(), addRequest(""))); }

  // Declared before m_Server and so destroyed after it: the server object goes while its home
  // still exists.
  TempHome m_Home;
  ServerProcess m_Server;
};

// Takes one service through its whole life in a single server process. The steps build on one
// another, so those that a later step needs are ASSERTs.
TEST_F(AdminService, DeployCallListUndeploy) {
  std::string out;
  writeFile(m_Home.path("calc.wsdd"), calculatorText(m_Home.path("services/libcalculator.so")));
  ASSERT_EQ(admin("root", kRootPw, "deploy " + quoted(m_Home.path("calc.wsdd")), &out), 0) << out;
  EXPECT_EQ(out, "deployed\n");
  EXPECT_EQ(add(), "5");
  // The change survives a restart: it is in the descriptor.
  EXPECT_NE(readFile(m_Home.path("server.wsdd")).find("libcalculator.so"), std::string::npos);

  ASSERT_EQ(admin("root", kRootPw, "list", &out), 0) << out;
  EXPECT_NE(out.find("Admin"), std::string::npos) << out;
  // The newline and the space pin the name to the start of a row and to its full length. The row
  // then runs to the next newline; if none follows, the length becomes huge and substr takes the
  // rest.
  std::size_t iRow = out.find("\nCalculator ");
  ASSERT_NE(iRow, std::string::npos) << out;
  const std::string sRow = out.substr(iRow + 1, out.find('\n', iRow + 1) - iRow - 1);
  // "request" does not occur in calculatorText: the list has to show a value for it although the
  // deployment text gave none.
  for (const std::string& sField :
       {std::string("CPP:RPC"), std::string("request"), m_Home.path("services/libcalculator.so"), std::string("add")}) {
    EXPECT_NE(sRow.find(sField), std::string::npos) << sRow;
  }
  // The administration service's own row names its role.
  EXPECT_NE(out.find("admin "), std::string::npos) << out;

  ASSERT_EQ(admin("root", kRootPw, "undeploy Calculator", &out), 0) << out;
  EXPECT_EQ(out, "undeployed\n");
  EXPECT_EQ(add(), "Requested service is not registerd at the server");
  ASSERT_EQ(admin("root", kRootPw, "list", &out), 0) << out;
  EXPECT_EQ(out.find("Calculator"), std::string::npos) << out;
  // A second undeploy of the same name is an error with status 1, not a silent success.
  EXPECT_EQ(admin("root", kRootPw, "undeploy Calculator", &out), 1);
  EXPECT_NE(out.find("No service 'Calculator' is deployed"), std::string::npos) << out;

  // Every change is in the trace log with the user who made it.
  const std::string sTrace = readFile(m_Home.path("logs/tesk.log"));
  // Matched just up to the service name, because the deployment entry goes on with the libraries.
  EXPECT_NE(sTrace.find("Run-time deployment applied: user 'root': deployment; services added: Calculator"),
            std::string::npos)
      << sTrace;
  EXPECT_NE(sTrace.find("Run-time deployment applied: user 'root': undeployment; services removed: Calculator"),
            std::string::npos)
      << sTrace;
}

// Since no case may succeed, one home and one server serve the whole table, and the descriptor
// read before the loop stays the yardstick throughout.
TEST_F(AdminService, RefusedDeploymentsLeaveTheDescriptorAlone) {
  const std::string sOutside = kBuild + "/services/libcalculator.so";  // a real library, outside the folder
  // The link's own path is inside the folder and its target is not, so this case passes only if
  // the target decides.
  ASSERT_EQ(::symlink(sOutside.c_str(), m_Home.path("services/liblink.so").c_str()), 0);
  // A real file beside services/, so that services/../libcopy.so resolves to something that exists
  // and is refused for its place, not for being missing.
  writeFile(m_Home.path("libcopy.so"), readFile(sOutside));
  const std::string sDescriptor = readFile(m_Home.path("server.wsdd"));
  // The last three cases name the library that the other test deploys with success, which leaves
  // the user or the password as the sole reason. "wrong password" uses bob's, which is valid, but
  // not for root.
  struct Case {
    const char* what;
    std::string user, password, library;
    const char* refusal;
  } const kCases[] = {
      {"outside the folder", "root", kRootPw, sOutside, "outside the run-time library folders"},
      {"a symlink out of it", "root", kRootPw, m_Home.path("services/liblink.so"), "outside"},
      {"a path escaping it", "root", kRootPw, m_Home.path("services/../libcopy.so"), "outside"},
      {"a relative path", "root", kRootPw, "../libcopy.so", "not an absolute path"},
      {"no admin role", "bob", kBobPw, m_Home.path("services/libcalculator.so"), "Not authorized"},
      {"wrong password", "root", kBobPw, m_Home.path("services/libcalculator.so"), "wsse:FailedAuthentication"},
      {"unknown user", "eve", kRootPw, m_Home.path("services/libcalculator.so"), "wsse:FailedAuthentication"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile(m_Home.path("calc.wsdd"), calculatorText(c.library));
    std::string out;
    EXPECT_EQ(admin(c.user, c.password, "deploy " + quoted(m_Home.path("calc.wsdd")), &out), 1) << out;
    EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
    // The file and the running server are checked separately: an unchanged descriptor alone would
    // not show that the service stayed out of the live deployment.
    EXPECT_EQ(readFile(m_Home.path("server.wsdd")), sDescriptor);
    EXPECT_EQ(add(), "Requested service is not registerd at the server");
  }
  // Nor may bob list or undeploy.
  std::string out;
  EXPECT_EQ(admin("bob", kBobPw, "list", &out), 1);
  EXPECT_EQ(admin("bob", kBobPw, "undeploy Admin", &out), 1);
  EXPECT_EQ(readFile(m_Home.path("server.wsdd")), sDescriptor);
  // A password is never an argument, and never sent in clear to another host.
  EXPECT_EQ(run(quoted(kAdmin) + " --password x list", &out), 2);
  // Status 2 means the tool itself declined the command line, where a refusal by the server gives
  // 1. The address is from a block reserved for documentation, so no real host is involved.
  EXPECT_EQ(run("TESK_ADMIN_PASSWORD=x " + quoted(kAdmin) + " --url http://192.0.2.1:8080/tesk/Admin list", &out), 2);
  EXPECT_NE(out.find("clear text"), std::string::npos) << out;
  const std::string sTrace = readFile(m_Home.path("logs/tesk.log"));
  EXPECT_NE(sTrace.find("Run-time deployment refused: user 'root'"), std::string::npos) << sTrace;
  // Five of the seven cases handed this password to the tool, four as root and one as eve, so a
  // log that recorded passwords would show it.
  EXPECT_EQ(sTrace.find(kRootPw), std::string::npos);
}

// The default home deploys the service, which refuses everyone while its
// tesk.conf names no users.
TEST(AdminServiceDefaultHome, RefusesEveryoneWithoutUsers) {
  // A build without the default home skips the test instead of failing it.
  if (!fileExists(kBuild + "/home/tesk.conf")) GTEST_SKIP() << "no default home";
  // Guards the premise: with a UsersFile configured, the refusals below would no longer show what
  // happens without users.
  ASSERT_EQ(readFile(kBuild + "/home/tesk.conf").find("UsersFile"), std::string::npos);
  ServerProcess server;
  ASSERT_TRUE(server.start(kServer, {"--home", kBuild + "/home", "--port", "0"})) << server.stderrText();
  const std::string sUrl = " --url http://127.0.0.1:" + std::to_string(server.port()) + "/tesk/Admin ";
  // One command that reads and one that changes, so both kinds are seen to be refused.
  for (const char* pcCommand : {"list", "undeploy Calculator"}) {
    std::string out;
    EXPECT_EQ(run("TESK_ADMIN_PASSWORD=anything " + quoted(kAdmin) + sUrl + pcCommand, &out), 1) << out;
  }
  // Without any token the engine refuses before the service runs.
  HttpResponse r =
      exchange(server.port(), request("POST", "/tesk/Admin", {"Content-Type: text/xml", "SOAPAction: \"list\""},
                                      "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas."
                                      "xmlsoap.org/soap/envelope/\"><e:Body><list/></e:Body>"
                                      "</e:Envelope>"));
  EXPECT_EQ(textOf(r.body, "faultstring"), "Not authorized") << r.body;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
