// File: PoolAssertTest.cpp
// The debug checks of the pools and of the serializer's output buffers
// (built only with TESK_DEBUG_ASSERTS). Each case first uses an object the
// ordinary way, which must pass, then breaks one invariant on purpose: the
// process must stop with the check's message.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "FakeTransport.h"
#include "handlers/AppScopeHandlerPool.h"
#include "handlers/BuiltChains.h"
#include "handlers/HandlerPool.h"
#include "handlers/PoolMarks.h"
#include "handlers/RequestScopeHandlerPool.h"
#include "handlers/SerializerPool.h"
#include "handlers/SessionScopeHandlerPool.h"
#include "soap/SoapFault.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapSerializer.h"

namespace {

const char kGivenBackTwice[] = "given back to its pool twice";
const char kOutAlready[] = "hands out an object that is out already";
const char kBadRelease[] = "a buffer released twice, or released without being handed out";

constexpr int kLib = 1;

// The objects of one case. The pools are left without a loader, so the
// records are never called; the marks of whatever is left idle are dropped at
// the end, as destroying it through the loader would.
struct Scene {
  BasicHandler handler{};
  RequestScopeHandlerPool requestPool;
  AppScopeHandlerPool appPool;
  SessionScopeHandlerPool sessionPool;
  HandlerPool handlerPool;
  HandlerChain* pStoredChain = nullptr;  // once given to the handler pool, deleted by its store
  FlowChains flow{nullptr};
  HandlerChain flowChain;
  SerializerPool serializerPool{[]() -> IWrapperSoapSerializer* { return new SoapSerializer(); }};

  ~Scene() {
    tesk::g_IdleInstances.forget(&handler);
    flow.drain([](HandlerChain*) {});
  }
};

struct PoolCase {
  const char* name;
  // The ordinary use: must pass.
  std::function<void(Scene&)> use;
  // The broken use: must stop the process with the message.
  std::function<void(Scene&)> breakIt;
  const char* message;
};

class PoolAsserts : public ::testing::TestWithParam<PoolCase> {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SoapKeywordMapping::initialize();
    SoapFault::initialize();
  }
};

TEST_P(PoolAsserts, BreakingTheInvariantStopsTheProcess) {
  const PoolCase& c = GetParam();
  Scene scene;
  c.use(scene);
  EXPECT_DEATH(c.breakIt(scene), c.message);
}

// Hands the handler record out of the request-scope pool and gives it back:
// the ordinary round, after which it is idle there.
void requestRound(Scene& s) {
  s.requestPool.putInstance(&s.handler, kLib);
  BasicHandler* pOut = nullptr;
  s.requestPool.getInstance(&pOut, kLib);
  ASSERT_EQ(pOut, &s.handler);
  s.requestPool.putInstance(pOut, kLib);
}

const PoolCase kPoolCases[] = {
    {"RequestScopeGivenBackTwice", requestRound, [](Scene& s) { s.requestPool.putInstance(&s.handler, kLib); },
     kGivenBackTwice},
    {"AppScopeGivenBackTwice",
     [](Scene& s) {
       s.appPool.putInstance(&s.handler, kLib);
       BasicHandler* pOut = nullptr;
       ASSERT_EQ(s.appPool.tryGetInstance(&pOut, kLib), 0);
       ASSERT_EQ(pOut, &s.handler);
       s.appPool.putInstance(pOut, kLib);
     },
     [](Scene& s) { s.appPool.putInstance(&s.handler, kLib); }, kGivenBackTwice},
    {"SessionScopeGivenBackUnderTwoSessions",
     [](Scene& s) {
       s.sessionPool.putInstance("a", &s.handler, kLib);
       BasicHandler* pOut = nullptr;
       s.sessionPool.getInstance("a", &pOut, kLib);
       ASSERT_EQ(pOut, &s.handler);
       s.sessionPool.putInstance("a", pOut, kLib);
     },
     [](Scene& s) { s.sessionPool.putInstance("b", &s.handler, kLib); }, kGivenBackTwice},
    {"InstanceGivenBackToTwoScopePools", requestRound,
     [](Scene& s) { s.sessionPool.putInstance("a", &s.handler, kLib); }, kGivenBackTwice},
    {"ChainGivenBackTwice",
     [](Scene& s) {
       s.pStoredChain = new HandlerChain();
       s.handlerPool.poolHandlerChain(s.pStoredChain, "");
       ASSERT_EQ(s.handlerPool.getStoredChainCount(), 1);
     },
     [](Scene& s) { s.handlerPool.poolHandlerChain(s.pStoredChain, ""); }, kGivenBackTwice},
    {"KeptChainGivenBackTwice",
     [](Scene& s) {
       ASSERT_TRUE(s.flow.give(&s.flowChain));
       ASSERT_EQ(s.flow.take(), &s.flowChain);
       ASSERT_TRUE(s.flow.give(&s.flowChain));
     },
     [](Scene& s) { s.flow.give(&s.flowChain); }, kGivenBackTwice},
    {"SerializerGivenBackTwice",
     [](Scene& s) {
       IWrapperSoapSerializer* pOut = nullptr;
       ASSERT_EQ(s.serializerPool.getInstance(&pOut), 0);
       ASSERT_EQ(s.serializerPool.putInstance(pOut), 0);
     },
     [](Scene& s) {
       IWrapperSoapSerializer* pOut = nullptr;
       s.serializerPool.getInstance(&pOut);
       s.serializerPool.putInstance(pOut);
       s.serializerPool.putInstance(pOut);
     },
     kGivenBackTwice},
    // A pool whose store came to hold an object that is out (its mark lost,
    // as when one filing is missed): the next hand-out of it is stopped.
    {"HandingOutAnObjectThatIsOut", requestRound,
     [](Scene& s) {
       tesk::g_IdleInstances.unmark(&s.handler);
       BasicHandler* pOut = nullptr;
       s.requestPool.getInstance(&pOut, kLib);
     },
     kOutAlready},
};

INSTANTIATE_TEST_SUITE_P(Pools, PoolAsserts, ::testing::ValuesIn(kPoolCases),
                         [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

// The serializer's buffers: a reply written through a transport that keeps
// every buffer, so that the test releases them.
class BufferAsserts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SoapKeywordMapping::initialize();
    SoapFault::initialize();
  }
  void SetUp() override {
    m_Transport.m_bKeepBuffers = true;
    ASSERT_EQ(m_Serializer.init(), 0);
    m_Serializer.setOutputStream(&m_Transport);
    ASSERT_EQ(m_Transport.m_Kept.size(), 1u);
  }
  void TearDown() override { m_Transport.releaseKept(); }

  SoapSerializer m_Serializer;
  FakeTransport m_Transport;
};

TEST_F(BufferAsserts, BufferReleasedTwiceStopsTheProcess) {
  const auto kept = m_Transport.m_Kept.front();
  m_Transport.releaseKept();  // the ordinary release passes
  EXPECT_DEATH(SoapSerializer::releaseBufferCallBack(kept.first, kept.second), kBadRelease);
}

TEST_F(BufferAsserts, BufferNeverHandedOutReleasedStopsTheProcess) {
  // A new message takes its first buffer: the held one is given up to the
  // transport and a fresh one, which has not gone to the transport, becomes
  // current.
  ASSERT_EQ(m_Serializer.init(), 0);
  m_Serializer << "<next/>";
  const OutputBuffer* pCurrent = m_Serializer.buffer(0);
  ASSERT_NE(pCurrent, nullptr);
  ASSERT_NE(static_cast<const void*>(pCurrent), m_Transport.m_Kept.front().second);
  EXPECT_DEATH(SoapSerializer::releaseBufferCallBack(pCurrent->text, pCurrent), kBadRelease);
}

}  // namespace
