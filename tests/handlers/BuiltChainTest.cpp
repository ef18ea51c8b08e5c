// File: BuiltChainTest.cpp
// Chains built once per deployment snapshot and kept for their flow: what a
// kept chain holds between requests, what each hand-out takes afresh, what a
// run-time update and shutdown give back. Also the pools' stores past their
// lock-free parts: many sessions, and more idle objects than a ring holds.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "TeskSession.h"
#include "handlers/IdleQueue.h"

namespace {

using hdltest::fixturePath;
using hdltest::HandlerEnvironment;
using hdltest::HandlerModule;
using hdltest::lockIsFree;
using hdltest::state;
using hdltest::thrownCode;

// A service "svc" whose request flow holds a request-, a session- and an
// application-scope handler, each of its own library.
std::string builtDescriptor() {
  return "<deployment>" +
         hdltest::serviceElement("svc", "<requestFlow>" + hdltest::handlerElement("r", "object", nullptr) +
                                            hdltest::handlerElement("s", "sess", "session") +
                                            hdltest::handlerElement("a", "app", "application") + "</requestFlow>") +
         "</deployment>";
}

// Another service, deployed at run time to make the deployment change.
std::string otherService(const std::string& sName) {
  return "<deployment>" + hdltest::serviceElement(sName) + "</deployment>";
}

HandlerChain* takeChain(const char* pcSession) {
  HandlerChain* pChain = nullptr;
  EXPECT_EQ(g_pHandlerPool->getRequestFlowHandlerChain(&pChain, pcSession, g_pWSDDDeployment->getService("svc")), 0);
  return pChain;
}

int libIdOf(const std::string& sKind) {
  const WSDDHandlerList* pList = g_pWSDDDeployment->getService("svc")->getRequestFlowHandlers();
  for (const WSDDHandler* pEntry : *pList) {
    if (pEntry->getLibName() == fixturePath(sKind)) return pEntry->getLibId();
  }
  return -1;
}

TEST(BuiltChains, AFlowsChainIsKeptWithItsRequestScopeInstances) {
  {
    HandlerModule module(AppScopeHandlerPool::kDefaultBusyWait, builtDescriptor());
    ASSERT_EQ(module.loaded(), 0);
    HandlerChain* pFirst = takeChain("one");
    ASSERT_NE(pFirst, nullptr);
    ASSERT_EQ(pFirst->getItems().size(), 3u);
    EXPECT_EQ(pFirst->invoke(nullptr), 0);
    EXPECT_EQ(state("object").takeLog() + state("sess").takeLog() + state("app").takeLog(),
              "invoke r\ninvoke s\ninvoke a\n");
    const std::vector<HandlerChain::ChainItem> first = pFirst->getItems();
    g_pHandlerPool->poolHandlerChain(pFirst, "one");
    EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 1);
    // Idle, the kept instance points into no snapshot's parameters.
    EXPECT_EQ(dynamic_cast<ConfiguredHandler*>(hdltest::objectOf(first[0].handler))->getOptionList(), nullptr);

    // The next request of the flow gets the same chain and request-scope
    // instance, with its parameters again; the session-scope instance is the
    // session's own (a new one for a new session), the application-scope one
    // the one instance.
    HandlerChain* pSecond = takeChain("two");
    ASSERT_EQ(pSecond, pFirst);
    ASSERT_EQ(pSecond->getItems().size(), 3u);
    EXPECT_EQ(pSecond->getItems()[0].handler, first[0].handler);
    EXPECT_NE(pSecond->getItems()[1].handler, first[1].handler);
    EXPECT_EQ(pSecond->getItems()[2].handler, first[2].handler);
    EXPECT_EQ(pSecond->invoke(nullptr), 0);
    EXPECT_EQ(state("object").takeLog(), "invoke r\n");
    g_pHandlerPool->poolHandlerChain(pSecond, "two");
    HandlerChain* pThird = takeChain("one");
    EXPECT_EQ(pThird->getItems()[1].handler, first[1].handler);  // the session's own came back
    g_pHandlerPool->poolHandlerChain(pThird, "one");
    EXPECT_EQ(state("object").created, 1);
    EXPECT_EQ(state("sess").created, 2);
    EXPECT_EQ(state("app").created, 1);
    EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 1);
  }
  // Shutdown destroys the kept instance with the idle ones.
  for (const char* pcKind : {"object", "sess", "app"}) {
    SCOPED_TRACE(pcKind);
    EXPECT_EQ(state(pcKind).destroyed, state(pcKind).created);
  }
}

TEST(BuiltChains, ARetiredSnapshotGivesItsKeptInstancesBackWhenItsLastPinEnds) {
  HandlerModule module(AppScopeHandlerPool::kDefaultBusyWait, builtDescriptor());
  ASSERT_EQ(module.loaded(), 0);
  const int iObject = libIdOf("object");
  g_pHandlerPool->poolHandlerChain(takeChain("s"), "s");

  // An update with no request running: the kept chain is taken apart at once
  // and the next snapshot's chain takes its instance from the pool.
  ASSERT_EQ(g_pWSDDDeployment->updateWSDD(otherService("x").c_str()), 0);
  g_pHandlerPool->poolHandlerChain(takeChain("s"), "s");
  EXPECT_EQ(state("object").created, 1);

  {
    // A request that holds the snapshot keeps it, and its kept chain, past an
    // update.
    WSDDDeploymentPin request;
    HandlerChain* pChain = takeChain("s");
    ASSERT_EQ(g_pWSDDDeployment->updateWSDD(otherService("y").c_str()), 0);
    EXPECT_NE(g_pWSDDDeployment->getService("svc"), nullptr);
    EXPECT_EQ(g_pWSDDDeployment->getService("y"), nullptr);  // still the request's view
    g_pHandlerPool->poolHandlerChain(pChain, "s");
    BasicHandler* pOther = nullptr;
    ASSERT_EQ(g_pHandlerPool->getHandler(&pOther, "s", HANDLER_SCOPE_REQUEST, iObject), 0);
    EXPECT_EQ(state("object").created, 2);  // the first is still kept
    g_pHandlerPool->poolHandler("s", pOther, HANDLER_SCOPE_REQUEST, iObject);
  }
  // The last pin has ended: both instances are idle in the pool.
  BasicHandler* apHandlers[2] = {};
  for (BasicHandler*& p : apHandlers) ASSERT_EQ(g_pHandlerPool->getHandler(&p, "s", HANDLER_SCOPE_REQUEST, iObject), 0);
  EXPECT_NE(apHandlers[0], apHandlers[1]);
  EXPECT_EQ(state("object").created, 2);
  for (BasicHandler* p : apHandlers) g_pHandlerPool->poolHandler("s", p, HANDLER_SCOPE_REQUEST, iObject);
  EXPECT_NE(g_pWSDDDeployment->getService("y"), nullptr);
}

TEST(BuiltChains, AHandOutThatFailsGivesBackWhatItTookAndKeepsTheChain) {
  HandlerModule module(AppScopeHandlerPool::kDefaultBusyWait, builtDescriptor());
  ASSERT_EQ(module.loaded(), 0);
  g_pHandlerPool->poolHandlerChain(takeChain("s"), "s");
  EXPECT_EQ(state("sess").created, 1);

  // This thread holds the application-scope instance: the flow's next
  // hand-out is refused at once.
  BasicHandler* pApp = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandler(&pApp, "s", HANDLER_SCOPE_APPLICATION, libIdOf("app")), 0);
  const long lMark = HandlerEnvironment::traceMark();
  HandlerChain* pChain = reinterpret_cast<HandlerChain*>(&pChain);
  EXPECT_EQ(thrownCode([&] {
              g_pHandlerPool->getRequestFlowHandlerChain(&pChain, "t", g_pWSDDDeployment->getService("svc"));
            }),
            SERVER_ENGINE_HANDLER_BEING_USED);
  EXPECT_TRUE(HandlerEnvironment::traced(lMark, "Handler failure", "WARN"));
  EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 1);
  EXPECT_TRUE(lockIsFree(*g_pAppScopeHandlerPool));
  // The session-scope instance it made for "t" went back to "t", which gets
  // it again; another session gets one of its own.
  EXPECT_EQ(state("sess").created, 2);
  BasicHandler* pOwn = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandler(&pOwn, "t", HANDLER_SCOPE_SESSION, libIdOf("sess")), 0);
  EXPECT_EQ(state("sess").created, 2);
  BasicHandler* pOther = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandler(&pOther, "u", HANDLER_SCOPE_SESSION, libIdOf("sess")), 0);
  EXPECT_EQ(state("sess").created, 3);
  g_pHandlerPool->poolHandler("u", pOther, HANDLER_SCOPE_SESSION, libIdOf("sess"));
  g_pHandlerPool->poolHandler("t", pOwn, HANDLER_SCOPE_SESSION, libIdOf("sess"));

  g_pHandlerPool->poolHandler("s", pApp, HANDLER_SCOPE_APPLICATION, libIdOf("app"));
  HandlerChain* pAgain = takeChain("s");
  ASSERT_NE(pAgain, nullptr);
  EXPECT_EQ(pAgain->invoke(nullptr), 0);
  g_pHandlerPool->poolHandlerChain(pAgain, "s");
  EXPECT_EQ(state("object").created, 1);
}

TEST(ScopePools, ManySessionsEachGetTheirOwnBackAndEndWithTheirInstances) {
  HandlerModule module;
  const int iLibId = HandlerModule::libId("object");
  const int kSessions = 300;  // more than a library's places: many share one
  std::vector<BasicHandler*> own(kSessions, nullptr);
  for (int i = 0; i < kSessions; ++i) {
    ASSERT_EQ(g_pHandlerPool->getHandler(&own[i], ("k" + std::to_string(i)).c_str(), HANDLER_SCOPE_SESSION, iLibId), 0);
  }
  for (int i = 0; i < kSessions; ++i) {
    g_pHandlerPool->poolHandler(("k" + std::to_string(i)).c_str(), own[i], HANDLER_SCOPE_SESSION, iLibId);
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = kSessions - 1; i >= 0; --i) {
      const std::string sKey = "k" + std::to_string(i);
      BasicHandler* pHandler = nullptr;
      ASSERT_EQ(g_pHandlerPool->getHandler(&pHandler, sKey.c_str(), HANDLER_SCOPE_SESSION, iLibId), 0);
      EXPECT_EQ(pHandler, own[i]) << sKey;
      g_pHandlerPool->poolHandler(sKey.c_str(), pHandler, HANDLER_SCOPE_SESSION, iLibId);
    }
  }
  EXPECT_EQ(state("object").created, kSessions);
  // Ended, in their places and in the overflow map alike, they are destroyed;
  // new sessions get new instances.
  for (int i = 0; i < kSessions; ++i) tesk_end_session(("k" + std::to_string(i)).c_str());
  EXPECT_EQ(state("object").destroyed, kSessions);
  std::vector<BasicHandler*> fresh(kSessions, nullptr);
  for (int i = 0; i < kSessions; ++i) {
    const std::string sKey = "n" + std::to_string(i);
    ASSERT_EQ(g_pHandlerPool->getHandler(&fresh[i], sKey.c_str(), HANDLER_SCOPE_SESSION, iLibId), 0);
  }
  EXPECT_EQ(state("object").created, 2 * kSessions);
  for (int i = 0; i < kSessions; ++i) {
    g_pHandlerPool->poolHandler(("n" + std::to_string(i)).c_str(), fresh[i], HANDLER_SCOPE_SESSION, iLibId);
  }
  EXPECT_TRUE(lockIsFree(*g_pSessionScopeHandlerPool));
}

TEST(IdleQueues, KeepFirstInFirstOutPastTheirRing) {
  tesk::IdleQueue<int, 8> queue;
  std::vector<int> values(40);
  int iNext = 0;
  int iExpected = 0;
  // Fill past the ring, take some, give more while the overflow holds some.
  for (int i = 0; i < 20; ++i) queue.push(&values[iNext++]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.pop(), &values[iExpected++]);
  for (int i = 0; i < 20; ++i) queue.push(&values[iNext++]);
  EXPECT_EQ(queue.size(), 35u);
  while (int* p = queue.pop()) EXPECT_EQ(p, &values[iExpected++]);
  EXPECT_EQ(iExpected, 40);
  EXPECT_EQ(queue.size(), 0u);
  // Empty again, the ring is used first.
  queue.push(&values[0]);
  EXPECT_EQ(queue.pop(), &values[0]);
  EXPECT_EQ(queue.pop(), nullptr);
}

}  // namespace
