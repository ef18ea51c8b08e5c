// File: deploy_test.cpp
// The processing-time handlers deployed in each place a descriptor allows, the
// whole pipeline around them (process_request with the in-memory transport):
// the request half globally, the response half globally, for the transport and
// for a service. Each response half names its block after where it stands, so
// the reply shows which flows ran and in which order (service, global,
// transport).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

const char kCalcNs[] = "http://tesk.example.org/Calculator";
const char kTimeNs[] = "http://tesk.example.org/ProcessingTime";

std::string param(const std::string& sName, const std::string& sValue) {
  return "<parameter name=\"" + sName + "\" value=\"" + sValue + "\"/>";
}

std::string timeHeader(const std::string& sName) {
  return "<handler name=\"" + sName + "\" type=\"" TESK_TEST_HANDLERS_DIR "/libprocessingtime_response.so\">" +
         param("headerName", sName) + "</handler>";
}

std::string descriptor() {
  auto service = [](const std::string& sName, const std::string& sProvider, const std::string& sLib,
                    const std::string& sMore) {
    return "<service name=\"" + sName + "\" provider=\"" + sProvider + "\">" +
           param("className", std::string(TESK_TEST_SERVICES_DIR) + "/" + sLib) +
           param("allowedMethods", "add sub mul div ") + param("untypedParameters", "accept") + sMore + "</service>";
  };
  const std::string sServiceFlow = "<responseFlow>" + timeHeader("ServiceTime") + "</responseFlow>";
  return "<deployment><globalConfiguration>"
         "<requestFlow><handler name=\"Start\" type=\"" TESK_TEST_HANDLERS_DIR
         "/libprocessingtime_request.so\"/></requestFlow>"
         "<responseFlow>" +
         timeHeader("GlobalTime") +
         "</responseFlow></globalConfiguration>"
         "<transport name=\"http\"><responseFlow>" +
         timeHeader("TransportTime") + "</responseFlow></transport>" +
         service("Calculator", "CPP:RPC", "libcalculator.so", sServiceFlow) +
         service("CCalculator", "C:RPC", "libccalculator.so", sServiceFlow) +
         service("Plain", "CPP:RPC", "libcalculator.so", "") + "</deployment>";
}

class Home : public ::testing::Environment {
 public:
  void SetUp() override {
    m_pHome = new TempHome();
    m_pHome->write("tesk.conf",
                   "WSDDFilePath:" + m_pHome->path("server.wsdd") + "\nLogPath:" + m_pHome->path("tesk.log") +
                       "\nXMLParser:" TESK_TEST_PARSER_LIB "\nTransport_http:" TESK_TEST_TRANSPORT_LIB "\n");
    m_pHome->write("server.wsdd", descriptor());
    setenv("TESK_HOME", m_pHome->path("").c_str(), 1);
    ASSERT_EQ(initialize_module(1), 0) << m_pHome->read("tesk.log");
  }
  void TearDown() override {
    EXPECT_EQ(uninitialize_module(), 0);
    delete m_pHome;
  }

 private:
  TempHome* m_pHome = nullptr;
};
::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new Home());

std::string escape(const std::string& s) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, kSpecial, R"(\$&)");
}

// One block of a response half: any prefix, any number of microseconds.
std::string blockPattern(const std::string& sName) {
  return "<ns[0-9]+:" + sName + " xmlns:ns[0-9]+=\"" + escape(kTimeNs) + "\">[0-9]+</ns[0-9]+:" + sName + ">";
}

TEST(ProcessingTimeDeployment, GloballyPerTransportAndPerService) {
  const std::string kAll = blockPattern("ServiceTime") + blockPattern("GlobalTime") + blockPattern("TransportTime");
  const std::string kOuter = blockPattern("GlobalTime") + blockPattern("TransportTime");
  const std::string kAdd = "<ns1:addResponse xmlns:ns1=\"" + std::string(kCalcNs) +
                           "\"><addReturn xsi:type=\"xsd:int\">5</addReturn></ns1:addResponse>";
  const std::string kDivFault =
      "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Division by zero</faultstring>"
      "</SOAP-ENV:Fault>";
  struct Case {
    const char* what;
    const char* service;
    const char* op;
    int a, b;
    std::string headers;  // pattern of the reply's header blocks; empty: no header
    std::string body;     // the reply's body content, exactly
  };
  const Case kCases[] = {
      {"every flow of a C++ service", "Calculator", "add", 2, 3, kAll, kAdd},
      {"every flow of a C service", "CCalculator", "add", 2, 3, kAll, kAdd},
      {"only the global and transport flows", "Plain", "add", 2, 3, kOuter, kAdd},
      // The C service writes its fault and returns 0: the response flows run.
      {"a C service's own fault", "CCalculator", "div", 1, 0, kAll, kDivFault},
      // The C++ service raises after writing its fault: they do not.
      {"a C++ service's own fault", "Calculator", "div", 1, 0, "", kDivFault},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    const std::string sRequest =
        request(kSoap11, "<c:" + std::string(k.op) + " xmlns:c=\"" + kCalcNs + "\"><a>" + std::to_string(k.a) +
                             "</a><b>" + std::to_string(k.b) + "</b></c:" + k.op + ">");
    Result r = post(k.service, k.op, sRequest);
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    const std::string sMarker = "@@HEADER@@";
    std::string sPattern = escape(reply(kSoap11, k.body, k.headers.empty() ? "" : sMarker));
    if (!k.headers.empty()) sPattern.replace(sPattern.find(sMarker), sMarker.size(), k.headers);
    EXPECT_TRUE(std::regex_match(r.sOut, std::regex(sPattern))) << r.sOut;
  }
}

}  // namespace
