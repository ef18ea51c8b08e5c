// File: handlers_test.cpp
// The processing-time handlers around a service (InteropBase echoVoid): the
// request-flow half notes the start, the response-flow half adds the header
// block its parameters describe.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ServiceHarness.h"

using namespace servicetest;

namespace {

// Runs echoVoid with the two processing-time handlers around it and checks the reply's header
// block. echoVoid() builds the call, run() executes it, and replyPattern() turns the expected
// envelope into a regular expression, since the measured time differs from run to run. The tests
// vary the response handler's parameters, the presence of the request handler and the SOAP
// version.
const std::string kServices = TESK_TEST_SERVICES_DIR;
const std::string kHandlers = TESK_TEST_HANDLERS_DIR;
const std::string kInteropNs = "http://soapinterop.org/";

class Environment : public ::testing::Environment {
 public:
  // Google Test calls this before the first test, so the engine layers are ready for every run().
  void SetUp() override { initializeEngineLayers(TESK_TEST_PARSER_LIB); }
};
::testing::Environment* const g_pEnvironment = ::testing::AddGlobalTestEnvironment(new Environment());

Call echoVoid(SOAP_VERSIONTag version = SOAPVER_11) {
  Call c;
  c.library = kServices + "/libinteropbase.so";
  c.provider = PROVIDER_CPP_RPC;
  c.operation = "echoVoid";
  c.request = request("<i:echoVoid xmlns:i=\"" + kInteropNs + "\"/>", version);
  c.requestHandler = kHandlers + "/libprocessingtime_request.so";
  c.responseHandler = kHandlers + "/libprocessingtime_response.so";
  return c;
}

// The reply with header blocks matching sHeaderPattern (a regular expression).
std::regex replyPattern(const std::string& sHeaderPattern, SOAP_VERSIONTag version = SOAPVER_11) {
  const std::string sMarker = "@@HEADER@@";
  std::string sReply = reply("<ns1:echoVoidResponse xmlns:ns1=\"" + kInteropNs + "\"></ns1:echoVoidResponse>", version,
                             sHeaderPattern.empty() ? "" : sMarker);
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  std::string sEscaped = std::regex_replace(sReply, kSpecial, R"(\$&)");
  return std::regex(sHeaderPattern.empty() ? sEscaped
                                           : sEscaped.replace(sEscaped.find(sMarker), sMarker.size(), sHeaderPattern));
}

TEST(ProcessingTime, HeaderBlockAsTheParametersSayOrNone) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> options;
    std::string header;  // pattern of the reply's header blocks; empty: no header
    int result;          // of the response-flow handler
  };
  const Case kCases[] = {
      {"defaults",
       {},
       R"(<ns2:ProcessingTime xmlns:ns2="http://tesk\.example\.org/ProcessingTime">[0-9]+</ns2:ProcessingTime>)",
       0},
      {"name and namespace",
       {{"headerName", "Elapsed"}, {"namespace", "urn:timing"}},
       R"(<ns2:Elapsed xmlns:ns2="urn:timing">[0-9]+</ns2:Elapsed>)",
       0},
      {"no namespace", {{"namespace", ""}}, R"(<ProcessingTime>[0-9]+</ProcessingTime>)", 0},
      {"a name that is no XML name", {{"headerName", "two words"}}, "", -1},
      {"a name with a prefix", {{"headerName", "p:Time"}}, "", -1},
      {"a namespace that would end its quotes", {{"namespace", "urn:a\"b"}}, "", -1},
      {"a namespace with markup", {{"namespace", "urn:<x>"}}, "", -1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Call c = echoVoid();
    c.responseHandlerOptions = k.options;
    Outcome o = run(c);
    ASSERT_EQ(o.code, 0) << o.error;
    EXPECT_EQ(o.handlerResult, k.result);
    EXPECT_TRUE(std::regex_match(o.reply, replyPattern(k.header))) << o.reply;
  }
}

// With no start noted, the response handler still returns 0 but adds no block, so the reply has no
// Header element.
TEST(ProcessingTime, NothingWithoutTheRequestHalf) {
  Call c = echoVoid();
  c.requestHandler.clear();
  Outcome o = run(c);
  ASSERT_EQ(o.code, 0) << o.error;
  EXPECT_EQ(o.handlerResult, 0);
  EXPECT_TRUE(std::regex_match(o.reply, replyPattern(""))) << o.reply;
}

TEST(ProcessingTime, ElapsedMicrosecondsAreSmallAndInTheRepliesVersion) {
  Outcome o = run(echoVoid(SOAPVER_12));
  ASSERT_EQ(o.code, 0) << o.error;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      o.reply, m,
      replyPattern(
          R"(<ns2:ProcessingTime xmlns:ns2="http://tesk\.example\.org/ProcessingTime">([0-9]+)</ns2:ProcessingTime>)",
          SOAPVER_12)))
      << o.reply;
  EXPECT_LT(std::stoll(m[1].str()), 10 * 1000 * 1000);  // well under ten seconds
}

}  // namespace
