// File: HandlerPoolTest.cpp
// The handler pool and the scope pools on one thread: chains from the
// deployment, the cleanup of a chain that fails to build, web services, the
// chain store and the scope rules.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "TeskSession.h"

namespace {

using hdltest::HandlerEnvironment;
using hdltest::HandlerModule;
using hdltest::lockIsFree;
using hdltest::state;
using hdltest::TestList;
using hdltest::thrownCode;

// Takes an instance through the handler pool; null on failure.
BasicHandler* take(const std::string& sKind, int iScope, const char* pcSession = "s") {
  BasicHandler* pHandler = nullptr;
  EXPECT_EQ(g_pHandlerPool->getHandler(&pHandler, pcSession, iScope, HandlerModule::libId(sKind)), 0);
  return pHandler;
}

void give(BasicHandler* pHandler, const std::string& sKind, int iScope, const char* pcSession = "s") {
  EXPECT_EQ(g_pHandlerPool->poolHandler(pcSession, pHandler, iScope, HandlerModule::libId(sKind)), 0);
}

TEST(HandlerPool, EachFlowGetterFindsItsList) {
  HandlerModule module;
  ASSERT_EQ(module.loaded(), 0);
  const WSDDService* pService = HandlerModule::service("object");
  struct Case {
    const char* name;
    std::function<int(HandlerChain**)> get;
    int items;  // -1: no chain
  };
  const Case kCases[] = {
      {"GlobalRequest", [](HandlerChain** pp) { return g_pHandlerPool->getGlobalRequestFlowHandlerChain(pp, "s"); }, 3},
      {"GlobalResponse", [](HandlerChain** pp) { return g_pHandlerPool->getGlobalResponseFlowHandlerChain(pp, "s"); },
       -1},
      {"TransportRequest",
       [](HandlerChain** pp) {
         return g_pHandlerPool->getTransportRequestFlowHandlerChain(pp, "s", TESK_PROTOCOL_HTTP);
       },
       -1},
      {"TransportResponse",
       [](HandlerChain** pp) {
         return g_pHandlerPool->getTransportResponseFlowHandlerChain(pp, "s", TESK_PROTOCOL_HTTP);
       },
       -1},
      {"ServiceRequest",
       [&](HandlerChain** pp) { return g_pHandlerPool->getRequestFlowHandlerChain(pp, "s", pService); }, -1},
      {"ServiceResponse",
       [&](HandlerChain** pp) { return g_pHandlerPool->getResponseFlowHandlerChain(pp, "s", pService); }, -1},
      {"NoService", [](HandlerChain** pp) { return g_pHandlerPool->getRequestFlowHandlerChain(pp, "s", nullptr); }, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HandlerChain* pChain = reinterpret_cast<HandlerChain*>(&pChain);
    EXPECT_EQ(c.get(&pChain), 0);
    if (c.items < 0) {
      EXPECT_EQ(pChain, nullptr);
      continue;
    }
    ASSERT_NE(pChain, nullptr);
    EXPECT_EQ(static_cast<int>(pChain->getItems().size()), c.items);
    g_pHandlerPool->poolHandlerChain(pChain, "s");
  }

  // A list without entries gives an empty chain that runs as success.
  TestList empty;
  HandlerChain* pChain = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &pChain, empty.get()), 0);
  ASSERT_NE(pChain, nullptr);
  EXPECT_TRUE(pChain->getItems().empty());
  EXPECT_EQ(pChain->invoke(nullptr), 0);
  g_pHandlerPool->poolHandlerChain(pChain, "s");
}

TEST(HandlerPool, ChainOfThreeRunsWithItsParametersAndGoesBackWhole) {
  HandlerModule module;
  FixtureState& rState = state("object");
  HandlerChain* pChain = nullptr;
  ASSERT_EQ(g_pHandlerPool->getGlobalRequestFlowHandlerChain(&pChain, "s"), 0);
  ASSERT_NE(pChain, nullptr);
  // The second handler's "fail" parameter makes it fail; the third never runs.
  EXPECT_EQ(pChain->invoke(nullptr), -1);
  EXPECT_EQ(rState.takeLog(), "invoke a\ninvoke b\nonFault b\n");
  std::vector<HandlerChain::ChainItem> items = pChain->getItems();
  g_pHandlerPool->poolHandlerChain(pChain, "s");
  EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 1);
  // Idle handlers keep no pointer into the deployment's parameters, which a
  // run-time update may free.
  for (const HandlerChain::ChainItem& rItem : items) {
    auto* pConfigured = dynamic_cast<ConfiguredHandler*>(static_cast<HandlerBase*>(rItem.handler->instance));
    ASSERT_NE(pConfigured, nullptr);
    EXPECT_EQ(pConfigured->getOptionList(), nullptr);
  }

  // The next request reuses the chain object and the three instances.
  ASSERT_EQ(g_pHandlerPool->getGlobalRequestFlowHandlerChain(&pChain, "s"), 0);
  EXPECT_EQ(rState.created, 3);
  EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 0);
  g_pHandlerPool->poolHandlerChain(pChain, "s");
  EXPECT_TRUE(lockIsFree(*g_pHandlerPool));
}

TEST(HandlerPool, AChainThatFailsToBuildGivesEverythingBack) {
  struct Case {
    const char* name;
    const char* firstScope;
    const char* secondKind;
    int code;  // the result, or the code of the exception when thrown
    bool thrown;
  };
  const Case kCases[] = {
      {"LibraryCannotLoad", "session", "no_destroy", SERVER_ENGINE_LIBRARY_LOADING_FAILED, true},
      {"InitFails", "application", "init_fails", SERVER_ENGINE_HANDLER_INIT_FAILED, true},
      {"WrongType", "request", "wrong_type", SERVER_ENGINE_WRONG_HANDLER_TYPE, false},
      {"LibraryThrows", "session", "init_throws", -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HandlerModule module;
    TestList list;
    list.add("object", c.firstScope).add(c.secondKind, "request").add("service", "request");
    const int iFirstScope = list.entry(0)->getScope();
    const long lMark = HandlerEnvironment::traceMark();
    HandlerChain* pChain = reinterpret_cast<HandlerChain*>(&pChain);
    int iResult = 0;
    bool bThrown = false;
    try {
      iResult = g_pHandlerPool->getHandlerChain("mine", &pChain, list.get());
    } catch (TeskException& e) {
      bThrown = true;
      iResult = e.getExceptionCode();
    } catch (std::exception&) {
      bThrown = true;
      iResult = -1;
    }
    EXPECT_EQ(bThrown, c.thrown);
    EXPECT_EQ(iResult, c.code);
    EXPECT_TRUE(HandlerEnvironment::traced(lMark, "Handler failure", "WARN"));
    EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 1);
    EXPECT_TRUE(lockIsFree(*g_pHandlerPool));
    // The first handler is idle again. A session-scope one went back to its
    // own session, which gets it again; another session gets a new one, never
    // an instance that may hold the first session's state.
    EXPECT_EQ(state("object").created, 1);
    BasicHandler* pAgain = take("object", iFirstScope, "mine");
    EXPECT_EQ(state("object").created, 1);
    if (iFirstScope == HANDLER_SCOPE_SESSION) {
      BasicHandler* pOther = take("object", iFirstScope, "another");
      EXPECT_EQ(state("object").created, 2);
      EXPECT_NE(pOther, pAgain);
      give(pOther, "object", iFirstScope, "another");
    }
    give(pAgain, "object", iFirstScope, "mine");
    EXPECT_EQ(state("service").created, 0);
    if (std::string(c.secondKind) == "wrong_type") {
      // The object of the wrong type went back to its pool too.
      BasicHandler* pWrong = take("wrong_type", HANDLER_SCOPE_REQUEST);
      EXPECT_EQ(state("wrong_type").created, 1);
      give(pWrong, "wrong_type", HANDLER_SCOPE_REQUEST);
    }
  }
}

TEST(HandlerPool, HandlersWrittenInCAreLeftOutOfChainsAndGivenBack) {
  HandlerModule module;
  TestList list;
  list.add("c", "request").add("object", "request", {{"name", "only"}});
  HandlerChain* pChain = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &pChain, list.get()), 0);
  ASSERT_EQ(pChain->getItems().size(), 1u);
  EXPECT_EQ(pChain->invoke(nullptr), 0);
  EXPECT_EQ(state("object").takeLog(), "invoke only\n");
  // The C instance is idle: taking it again makes no new one.
  BasicHandler* pC = take("c", HANDLER_SCOPE_REQUEST);
  EXPECT_EQ(state("c").created, 1);
  give(pC, "c", HANDLER_SCOPE_REQUEST);
  g_pHandlerPool->poolHandlerChain(pChain, "s");
}

TEST(HandlerPool, WebServiceIsInitialisedPerRequestAndReturnedWhenInitFails) {
  for (const char* pcKind : {"service", "c"}) {
    SCOPED_TRACE(pcKind);
    HandlerModule module;
    FixtureState& rState = state(pcKind);
    const WSDDService* pService = HandlerModule::service(pcKind);
    BasicHandler* pFirst = nullptr;
    ASSERT_EQ(g_pHandlerPool->getWebService(&pFirst, "s", pService), 0);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(rState.inits, 2);  // once made, once handed to the request
    EXPECT_EQ(g_pHandlerPool->poolWebService("s", pFirst, pService), 0);

    rState.initResult = 5;
    rState.initFailFrom = 3;
    BasicHandler* pFailed = reinterpret_cast<BasicHandler*>(&pFailed);
    EXPECT_EQ(g_pHandlerPool->getWebService(&pFailed, "s", pService), 5);
    EXPECT_EQ(pFailed, nullptr);
    EXPECT_EQ(rState.finis, 1);

    // The instance is back in its pool.
    rState.initFailFrom = 0;
    BasicHandler* pAgain = nullptr;
    ASSERT_EQ(g_pHandlerPool->getWebService(&pAgain, "s", pService), 0);
    EXPECT_EQ(pAgain, pFirst);
    EXPECT_EQ(rState.created, 1);
    EXPECT_EQ(g_pHandlerPool->poolWebService("s", pAgain, pService), 0);
  }
}

TEST(HandlerPool, StoreHoldsAsManyChainsAsOneRequestUses) {
  HandlerModule module;
  TestList empty;
  for (int iRequest = 0; iRequest < 5; ++iRequest) {
    HandlerChain* apChains[3] = {};
    ASSERT_EQ(g_pHandlerPool->getGlobalRequestFlowHandlerChain(&apChains[0], "s"), 0);
    ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &apChains[1], empty.get()), 0);
    ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &apChains[2], empty.get()), 0);
    for (HandlerChain* pChain : apChains) g_pHandlerPool->poolHandlerChain(pChain, "s");
  }
  EXPECT_EQ(g_pHandlerPool->getStoredChainCount(), 3);
  EXPECT_EQ(state("object").created, 3);
}

TEST(ScopePools, SequentialRequestsFollowTheScopeRules) {
  HandlerModule module;
  const int iLibId = HandlerModule::libId("object");
  FixtureState& rState = state("object");

  // An unknown scope gives nothing and takes nothing.
  BasicHandler* pNone = reinterpret_cast<BasicHandler*>(&pNone);
  EXPECT_EQ(g_pHandlerPool->getHandler(&pNone, "s", 9, iLibId), -1);
  EXPECT_EQ(pNone, nullptr);
  BasicHandler stray{nullptr, nullptr};
  EXPECT_EQ(g_pHandlerPool->poolHandler("s", &stray, 9, iLibId), 0);

  // Application: the same instance every time.
  BasicHandler* pApp = take("object", HANDLER_SCOPE_APPLICATION);
  give(pApp, "object", HANDLER_SCOPE_APPLICATION);
  EXPECT_EQ(take("object", HANDLER_SCOPE_APPLICATION), pApp);
  give(pApp, "object", HANDLER_SCOPE_APPLICATION);
  EXPECT_EQ(rState.created, 1);
}

TEST(ScopePools, RequestScopeReusesInstancesInTheOrderReturned) {
  HandlerModule module;
  BasicHandler* pA = take("object", HANDLER_SCOPE_REQUEST);
  BasicHandler* pB = take("object", HANDLER_SCOPE_REQUEST);
  EXPECT_NE(pA, pB);
  give(pB, "object", HANDLER_SCOPE_REQUEST);
  give(pA, "object", HANDLER_SCOPE_REQUEST);
  EXPECT_EQ(take("object", HANDLER_SCOPE_REQUEST), pB);
  EXPECT_EQ(take("object", HANDLER_SCOPE_REQUEST), pA);
  give(pA, "object", HANDLER_SCOPE_REQUEST);
  give(pB, "object", HANDLER_SCOPE_REQUEST);
  EXPECT_EQ(state("object").created, 2);
}

TEST(ScopePools, SessionsGetTheirOwnBackAndEndedSessionsAreDestroyed) {
  HandlerModule module;
  const int iS = HANDLER_SCOPE_SESSION;
  BasicHandler* pOne = take("object", iS, "one");
  give(pOne, "object", iS, "one");
  // A new session without spares gets a new instance; "one" gets its own.
  BasicHandler* pTwo = take("object", iS, "two");
  EXPECT_NE(pTwo, pOne);
  EXPECT_EQ(take("object", iS, "one"), pOne);
  give(pOne, "object", iS, "one");
  give(pTwo, "object", iS, "two");
  EXPECT_EQ(state("object").created, 2);

  // Ending the spare key or a null key changes nothing.
  tesk_end_session(g_pcSpareSessionKey);
  tesk_end_session(nullptr);
  BasicHandler* pThree = take("object", iS, "three");
  EXPECT_EQ(state("object").created, 3);
  give(pThree, "object", iS, "three");

  // An ended session's idle instance is destroyed: the next new session gets
  // a new one, and so does the ended key when it comes back.
  tesk_end_session("one");
  EXPECT_EQ(state("object").destroyed, 1);
  BasicHandler* pFour = take("object", iS, "four");
  EXPECT_EQ(state("object").created, 4);
  BasicHandler* pOneAgain = take("object", iS, "one");
  EXPECT_EQ(state("object").created, 5);
  give(pFour, "object", iS, "four");
  give(pOneAgain, "object", iS, "one");
  // A session with more than one idle instance loses them all.
  BasicHandler* pFirst = take("object", iS, "many");
  BasicHandler* pSecond = take("object", iS, "many");
  give(pFirst, "object", iS, "many");
  give(pSecond, "object", iS, "many");
  tesk_end_session("many");
  EXPECT_EQ(state("object").destroyed, 3);
  give(take("object", iS, "five"), "object", iS, "five");
  EXPECT_EQ(state("object").created, 8);
  EXPECT_TRUE(lockIsFree(*g_pSessionScopeHandlerPool));
}

TEST(ScopePools, ShutdownDestroysEveryIdleInstance) {
  {
    HandlerModule module;
    give(take("object", HANDLER_SCOPE_APPLICATION), "object", HANDLER_SCOPE_APPLICATION);
    give(take("object", HANDLER_SCOPE_REQUEST), "object", HANDLER_SCOPE_REQUEST);
    give(take("object", HANDLER_SCOPE_SESSION, "x"), "object", HANDLER_SCOPE_SESSION, "x");
    give(take("c", HANDLER_SCOPE_SESSION, "y"), "c", HANDLER_SCOPE_SESSION, "y");
  }
  EXPECT_EQ(state("object").created, 3);
  EXPECT_EQ(state("object").destroyed, 3);
  EXPECT_EQ(state("object").finis, 0);
  EXPECT_EQ(state("c").destroyed, 1);
}

}  // namespace
