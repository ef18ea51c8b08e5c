// File: ConcurrencyTest.cpp
// Requests overlapping on several threads through process_request against the
// default home: every reply is the one its request asked for, whichever
// pooled serializer, deserializer and service instance it got.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

class DefaultHome : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TESK_HOME", TESK_DEFAULT_HOME, 1);
    ASSERT_EQ(initialize_module(1), 0);
  }
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }
};
const ::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new DefaultHome());

const char kCalcNs[] = "http://tesk.example.org/Calculator";

// A request whose answer depends on the thread and the round, so that a reply
// handed to the wrong request shows.
struct Job {
  std::string sService, sOperation, sRequest, sExpected;
};
Job job(int iThread, int iRound) {
  const int a = iThread * 1000 + iRound;
  const Version v = (iRound % 2) ? kSoap12 : kSoap11;
  switch ((iThread + iRound) % 4) {
    case 0:
    case 1: {
      const char* pcService = (iThread + iRound) % 4 == 0 ? "Calculator" : "CCalculator";
      return {pcService, "add",
              request(v, "<ns1:add xmlns:ns1=\"" + std::string(kCalcNs) + "\"><a xsi:type=\"xsd:int\">" +
                             std::to_string(a) + "</a><b xsi:type=\"xsd:int\">1</b></ns1:add>"),
              reply(v, "<ns1:addResponse xmlns:ns1=\"" + std::string(kCalcNs) + "\"><addReturn xsi:type=\"xsd:int\">" +
                           std::to_string(a + 1) + "</addReturn></ns1:addResponse>")};
    }
    case 2: {
      const std::string sText = "text " + std::to_string(a) + " &amp;";
      return {"EchoDoc", "echoString",
              request(v, "<ns1:echoString xmlns:ns1=\"http://tesk.example.org/EchoDoc\"><ns1:input>" + sText +
                             "</ns1:input></ns1:echoString>"),
              reply(v, "<ns1:echoStringResponse xmlns:ns1=\"http://tesk.example.org/EchoDoc\"><ns1:return>" + sText +
                           "</ns1:return></ns1:echoStringResponse>")};
    }
    default:  // a fault, which gives the handlers back through another path
      return {"Calculator", "div", request(v, "<ns1:sub xmlns:ns1=\"" + std::string(kCalcNs) + "\"></ns1:sub>"),
              reply(v, fault(v, "Client", "missing element 'div' (found 'sub')",
                             "Cannot deserialize the requested element"))};
  }
}

TEST(EngineConcurrency, OverlappingRequestsGetTheirOwnReplies) {
  for (int iThreads : {2, 4, 8}) {
    SCOPED_TRACE(iThreads);
    const int kRounds = 200;
    std::atomic<int> iWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < iThreads; ++t) {
      threads.emplace_back([t, &iWrong] {
        for (int r = 0; r < kRounds; ++r) {
          const Job j = job(t, r);
          const Result res = post(j.sService, j.sOperation, j.sRequest, (r % 3) * 5);
          if (res.iStatus != 0 || res.iFinishCalls != 1 || res.sOut != j.sExpected) ++iWrong;
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(iWrong.load(), 0);
  }
}

}  // namespace
