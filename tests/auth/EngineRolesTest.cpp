// File: EngineRolesTest.cpp
// allowedRoles through process_request: the user and roles a host passes as
// transport properties against services that admit one role, every
// authenticated user ("*") or everyone; the refusal's fault, its HTTP status
// and that the service never ran.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

// Starts the engine once for the whole test program, on a temporary home whose descriptor holds
// six Calculator services that differ only in their role parameters. The test then sends the same
// add call to them in SOAP 1.1 and 1.2. A fake transport carries the user and roles in, and the
// wanted HTTP status, fault code and reply out. The log written along the way is read last.
const char kCalcNs[] = "http://tesk.example.org/Calculator";

class Home : public ::testing::Environment {
 public:
  void SetUp() override {
    // LogPath has to lead into this home, because the test looks for the refusal reasons in that
    // very tesk.log.
    m_Home.write("tesk.conf", "WSDDFilePath:" + m_Home.path("server.wsdd") + "\nLogPath:" + m_Home.path("tesk.log") +
                                  "\nXMLParser:" TESK_XMLPARSER_PATH "\nTransport_http:" TESK_TRANSPORT_PATH "\n");
    std::string sWsdd = "<deployment>";
    // "Open" matches none of the role conditions below, so it is deployed without any role
    // parameter.
    for (const char* pcService : {"Calc", "AnyUser", "Open", "ByOperation", "Closed", "Both"}) {
      sWsdd += std::string("<service name=\"") + pcService +
               "\" provider=\"CPP:RPC\">"
               "<parameter name=\"className\" value=\"" TESK_CALCULATOR_PATH
               "\"/>"
               "<parameter name=\"allowedMethods\" value=\"add \"/>";
      if (std::string(pcService) == "Calc") sWsdd += "<parameter name=\"allowedRoles\" value=\"calc,admin\"/>";
      if (std::string(pcService) == "AnyUser") sWsdd += "<parameter name=\"allowedRoles\" value=\"*\"/>";
      // Roles for one operation only; another service's operation list names none.
      if (std::string(pcService) == "ByOperation") sWsdd += "<parameter name=\"allowedRoles.add\" value=\"adder\"/>";
      if (std::string(pcService) == "Both")
        sWsdd +=
            "<parameter name=\"allowedRoles\" value=\"calc\"/><parameter name=\"allowedRoles.add\" value=\"adder\"/>";
      if (std::string(pcService) == "Closed") sWsdd += "<parameter name=\"allowedRoles.add\" value=\"\"/>";
      sWsdd += "</service>";
    }
    m_Home.write("server.wsdd", sWsdd + "</deployment>");
    setenv("TESK_HOME", m_Home.dir().c_str(), 1);
    // The home's path is handed over only through the environment, so both files and TESK_HOME
    // have to be in place before this call. A failed assertion here makes GoogleTest skip the
    // tests.
    ASSERT_EQ(initialize_module(1), 0);
  }
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }
  TempHome m_Home;
};
// Registered during static initialisation, before RUN_ALL_TESTS can run. GoogleTest owns the
// object, so it must not be deleted here; the cast gives the test access to m_Home.
Home* const g_pHome = static_cast<Home*>(::testing::AddGlobalTestEnvironment(new Home()));

std::string addBody(Version v) {
  return request(v, std::string("<ns1:add xmlns:ns1=\"") + kCalcNs +
                        "\"><a xsi:type=\"xsd:int\">2</a><b xsi:type=\"xsd:int\">3</b></ns1:add>");
}

TEST(EngineRoles, TransportUsersAgainstAllowedRoles) {
  struct Case {
    const char* service;
    const char* user;    // null: the host names none
    const char* roles;   // null: no roles property
    const char* status;  // tesk.http.status the engine asks for; "" none
  } const kCases[] = {
      {"Calc", nullptr, nullptr, "401"},
      {"Calc", "", "calc", "401"},  // an empty user is nobody
      {"Calc", "alice", "calc", ""},
      {"Calc", "alice", "ops,admin", ""},
      {"Calc", "bob", "ops", "403"},
      {"Calc", "bob", nullptr, "403"},
      {"Calc", "bob", "calculator,xcalc,cal", "403"},  // whole names only
      {"AnyUser", "bob", "", ""},
      {"AnyUser", nullptr, nullptr, "401"},
      {"Open", nullptr, nullptr, ""},
      {"ByOperation", nullptr, nullptr, "401"},
      {"ByOperation", "carol", "calc", "403"},
      {"ByOperation", "carol", "calc,adder", ""},
      {"Closed", "carol", "calc,adder", "403"},
      {"Both", "carol", "calc", "403"},  // both lists must pass
      {"Both", "carol", "adder", "403"},
      {"Both", "carol", "adder,calc", ""},
  };
  for (Version v : {kSoap11, kSoap12}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.service) + " " + (c.user ? c.user : "(none)") + " " + (c.roles ? c.roles : "-") +
                   (v == kSoap11 ? " 1.1" : " 1.2"));
      FakeTransport t(addBody(v));
      t.setService(c.service);
      t.setOperation("add");
      // A null leaves the property unset, which is a different input from an empty string.
      if (c.user != nullptr) t.m_Given["tesk.user"] = c.user;
      if (c.roles != nullptr) t.m_Given["tesk.roles"] = c.roles;
      process_request(&t);
      EXPECT_EQ(t.property("tesk.http.status"), c.status);
      // An empty status means the call was admitted, and 2 + 3 must come back as 5.
      if (*c.status == '\0') {
        EXPECT_NE(t.output().find(">5</addReturn>"), std::string::npos) << t.output();
      } else {
        // The whole output is compared, so no result can stand beside the fault. The text is the
        // same for 401 and 403.
        EXPECT_EQ(t.output(), reply(v, fault(v, "Client", "Not authorized", ""))) << t.output();
        // SOAP 1.2 calls the Client fault code Sender.
        EXPECT_EQ(t.property("tesk.fault.code"), v == kSoap11 ? "Client" : "Sender");
      }
    }
  }
  // Only the log tells a known user without the role from a caller without credentials.
  const std::string sTrace = g_pHome->m_Home.read("tesk.log");
  EXPECT_NE(sTrace.find("Not authorized: user 'bob' for service 'Calc'"), std::string::npos) << sTrace;
  EXPECT_NE(sTrace.find("Not authorized: no credentials for service 'Calc'"), std::string::npos) << sTrace;
}

}  // namespace
