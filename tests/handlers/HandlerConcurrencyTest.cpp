// File: HandlerConcurrencyTest.cpp
// The scope rules with overlapping requests on threads: an application-scope
// instance is waited for and never run by two threads at once, overlapping
// request-scope requests get instances of their own, sessions get their own
// back and ended sessions' instances go to new ones, and chains are built
// while another request holds what they need.
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "TeskSession.h"
#include "WaitFor.h"

namespace {

using hdltest::HandlerModule;
using hdltest::objectOf;
using hdltest::StartLine;
using hdltest::state;
using hdltest::TestList;
using hdltest::thrownCode;
using Clock = std::chrono::steady_clock;

template <class F>
void runThreads(int iThreads, F f) {
  std::vector<std::thread> threads;
  for (int i = 0; i < iThreads; ++i) threads.emplace_back(f, i);
  for (std::thread& t : threads) t.join();
}

// True once a request waits for the library's application-scope instance.
bool waitingFor(int iLibId) {
  return tesk_test::waitFor([&] { return g_pAppScopeHandlerPool->waiters(iLibId) > 0; });
}

// An application-scope web service of the fixture kind.
class AppService {
 public:
  explicit AppService(const std::string& sKind) {
    m_Service.setName(sKind.c_str());
    m_Service.setLibName(hdltest::fixturePath(sKind).c_str());
    m_Service.setLibId(HandlerModule::libId(sKind));
    m_Service.setScope("application");
  }
  const WSDDService* get() const { return &m_Service; }

 private:
  WSDDService m_Service;
};

class Overlapping : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Requests, Overlapping, ::testing::Values(2, 3, 16));

TEST_P(Overlapping, ApplicationScopeServiceIsWaitedForAndNeverShared) {
  const int iThreads = GetParam();
  HandlerModule module;
  AppService service("service");
  FixtureState& rState = state("service");
  rState.holdMillis = 10;
  StartLine start(iThreads);
  std::atomic<int> iFailures{0};
  std::set<BasicHandler*> seen;
  std::vector<BasicHandler*> got(iThreads, nullptr);
  runThreads(iThreads, [&](int i) {
    start.arriveAndWait();
    BasicHandler* pHandler = nullptr;
    if (g_pHandlerPool->getWebService(&pHandler, "s", service.get()) != 0 || pHandler == nullptr) {
      ++iFailures;
      return;
    }
    got[i] = pHandler;
    objectOf(pHandler)->invoke(nullptr);
    g_pHandlerPool->poolWebService("s", pHandler, service.get());
  });
  EXPECT_EQ(iFailures, 0);
  EXPECT_EQ(std::set<BasicHandler*>(got.begin(), got.end()).size(), 1u);
  EXPECT_EQ(rState.created, 1);
  EXPECT_EQ(rState.invokes, iThreads);
  EXPECT_EQ(rState.maxInside, 1);
}

TEST_P(Overlapping, ChainsShareAnApplicationScopeHandlerOneRequestAtATime) {
  const int iThreads = GetParam();
  HandlerModule module;
  state("service").holdMillis = 2;
  TestList list;
  list.add("object", "request", {{"name", "r"}}).add("service", "application");
  StartLine start(iThreads);
  std::atomic<int> iFailures{0};
  runThreads(iThreads, [&](int) {
    start.arriveAndWait();
    for (int iRequest = 0; iRequest < 5; ++iRequest) {
      HandlerChain* pChain = nullptr;
      if (g_pHandlerPool->getHandlerChain("s", &pChain, list.get()) != 0 || pChain == nullptr) {
        ++iFailures;
        return;
      }
      if (pChain->getItems().size() != 2 || pChain->invoke(nullptr) != 0) ++iFailures;
      g_pHandlerPool->poolHandlerChain(pChain, "s");
    }
  });
  EXPECT_EQ(iFailures, 0);
  EXPECT_EQ(state("service").created, 1);
  EXPECT_EQ(state("service").maxInside, 1);
  EXPECT_EQ(state("service").invokes, 5 * iThreads);
  EXPECT_LE(state("object").created, iThreads);
  EXPECT_LE(g_pHandlerPool->getStoredChainCount(), iThreads);
}

TEST_P(Overlapping, RequestScopeGivesEachRequestItsOwnAndKeepsThemAll) {
  const int iThreads = GetParam();
  HandlerModule module;
  const int iLibId = HandlerModule::libId("object");
  StartLine holding(iThreads);
  std::vector<BasicHandler*> got(iThreads, nullptr);
  runThreads(iThreads, [&](int i) {
    g_pHandlerPool->getHandler(&got[i], "s", HANDLER_SCOPE_REQUEST, iLibId);
    holding.arriveAndWait();  // every request holds one at the same time
    g_pHandlerPool->poolHandler("s", got[i], HANDLER_SCOPE_REQUEST, iLibId);
  });
  const std::set<BasicHandler*> distinct(got.begin(), got.end());
  EXPECT_EQ(static_cast<int>(distinct.size()), iThreads);
  EXPECT_EQ(distinct.count(nullptr), 0u);
  EXPECT_EQ(state("object").created, iThreads);
  // All idle now: as many later requests at once need no new instance.
  std::vector<BasicHandler*> again(iThreads, nullptr);
  for (BasicHandler*& p : again) g_pHandlerPool->getHandler(&p, "s", HANDLER_SCOPE_REQUEST, iLibId);
  EXPECT_EQ(std::set<BasicHandler*>(again.begin(), again.end()), distinct);
  for (BasicHandler* p : again) g_pHandlerPool->poolHandler("s", p, HANDLER_SCOPE_REQUEST, iLibId);
  EXPECT_EQ(state("object").created, iThreads);
}

TEST_P(Overlapping, SessionsGetTheirOwnBackAndEndedOnesGoToNoNewSession) {
  const int iThreads = GetParam();
  HandlerModule module;
  const int iLibId = HandlerModule::libId("object");
  StartLine start(iThreads);
  std::atomic<int> iStrangers{0};
  std::vector<BasicHandler*> own(iThreads, nullptr);
  runThreads(iThreads, [&](int i) {
    const std::string sKey = "session-" + std::to_string(i);
    start.arriveAndWait();
    for (int iRequest = 0; iRequest < 10; ++iRequest) {
      BasicHandler* pHandler = nullptr;
      g_pHandlerPool->getHandler(&pHandler, sKey.c_str(), HANDLER_SCOPE_SESSION, iLibId);
      if (own[i] == nullptr) own[i] = pHandler;
      if (pHandler != own[i]) ++iStrangers;
      g_pHandlerPool->poolHandler(sKey.c_str(), pHandler, HANDLER_SCOPE_SESSION, iLibId);
    }
  });
  EXPECT_EQ(iStrangers, 0);
  EXPECT_EQ(static_cast<int>(std::set<BasicHandler*>(own.begin(), own.end()).size()), iThreads);
  EXPECT_EQ(state("object").created, iThreads);

  // The sessions end while new ones start: the ended ones' instances are
  // destroyed and the new sessions get instances of their own.
  std::vector<BasicHandler*> fresh(iThreads, nullptr);
  runThreads(iThreads, [&](int i) {
    tesk_end_session(("session-" + std::to_string(i)).c_str());
    const std::string sKey = "new-" + std::to_string(i);
    g_pHandlerPool->getHandler(&fresh[i], sKey.c_str(), HANDLER_SCOPE_SESSION, iLibId);
  });
  EXPECT_EQ(state("object").destroyed, iThreads);
  EXPECT_EQ(state("object").created, 2 * iThreads);
  for (int i = 0; i < iThreads; ++i) {
    g_pHandlerPool->poolHandler(("new-" + std::to_string(i)).c_str(), fresh[i], HANDLER_SCOPE_SESSION, iLibId);
  }
}

TEST(AppScopeWait, ARequestHeldPastTheBoundMakesTheWaiterFail) {
  HandlerModule module(std::chrono::milliseconds(100));
  const int iLibId = HandlerModule::libId("object");
  BasicHandler* pHeld = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandler(&pHeld, "s", HANDLER_SCOPE_APPLICATION, iLibId), 0);

  int iCode = 0;
  Clock::duration waited{};
  std::thread waiter([&] {
    const Clock::time_point start = Clock::now();
    BasicHandler* pHandler = nullptr;
    iCode = thrownCode([&] { g_pHandlerPool->getHandler(&pHandler, "s", HANDLER_SCOPE_APPLICATION, iLibId); });
    waited = Clock::now() - start;
  });
  waiter.join();
  EXPECT_EQ(iCode, SERVER_ENGINE_HANDLER_BEING_USED);
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_TRUE(hdltest::lockIsFree(*g_pAppScopeHandlerPool));

  // Given back within the bound: the waiter gets it.
  BasicHandler* pGot = nullptr;
  std::thread late([&] { g_pHandlerPool->getHandler(&pGot, "s", HANDLER_SCOPE_APPLICATION, iLibId); });
  EXPECT_TRUE(waitingFor(iLibId));
  g_pHandlerPool->poolHandler("s", pHeld, HANDLER_SCOPE_APPLICATION, iLibId);
  late.join();
  EXPECT_EQ(pGot, pHeld);
  g_pHandlerPool->poolHandler("s", pGot, HANDLER_SCOPE_APPLICATION, iLibId);
}

// A request that asks again for an application-scope instance it holds itself
// (the same library in two of its chains, or twice in one) could wait only for
// itself: it is refused at once, and what it took for the failed chain goes
// back.
TEST(AppScopeWait, ARequestAskingAgainForWhatItHoldsIsRefusedAtOnce) {
  HandlerModule module;  // the full bound: waiting for oneself would show as a 30 s stall
  const int iLibId = HandlerModule::libId("object");
  TestList app;
  app.add("object", "application", {{"name", "app"}});
  TestList twice;
  twice.add("object", "application", {{"name", "app"}}).add("object", "application", {{"name", "app"}});
  struct Case {
    const char* name;
    bool holdFirst;             // the request already holds the instance through a chain of its own
    std::function<void()> ask;  // asks for it (again) on the holding thread
  };
  HandlerChain* pHeld = nullptr;
  const Case kCases[] = {
      {"getHandler", true,
       [&] {
         BasicHandler* p = nullptr;
         g_pHandlerPool->getHandler(&p, "s", HANDLER_SCOPE_APPLICATION, iLibId);
       }},
      {"another chain", true,
       [&] {
         HandlerChain* p = nullptr;
         g_pHandlerPool->getHandlerChain("s", &p, app.get());
       }},
      {"twice in one chain", false,
       [&] {
         HandlerChain* p = nullptr;
         g_pHandlerPool->getHandlerChain("s", &p, twice.get());
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.holdFirst) {
      ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &pHeld, app.get()), 0);
    }
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(thrownCode(c.ask), SERVER_ENGINE_HANDLER_BEING_USED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(hdltest::lockIsFree(*g_pHandlerPool));
    EXPECT_TRUE(hdltest::lockIsFree(*g_pAppScopeHandlerPool));
    if (c.holdFirst) g_pHandlerPool->poolHandlerChain(pHeld, "s");
    // The one instance is idle again: the next request gets it at once.
    HandlerChain* pNext = nullptr;
    ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &pNext, app.get()), 0);
    EXPECT_EQ(pNext->getItems().size(), 1u);
    g_pHandlerPool->poolHandlerChain(pNext, "s");
  }
  EXPECT_EQ(state("object").created, 1);

  // Another thread that holds it is still waited for.
  ASSERT_EQ(g_pHandlerPool->getHandlerChain("s", &pHeld, app.get()), 0);
  HandlerChain* pWaiter = nullptr;
  std::thread waiter([&] { g_pHandlerPool->getHandlerChain("t", &pWaiter, app.get()); });
  EXPECT_TRUE(waitingFor(iLibId));
  g_pHandlerPool->poolHandlerChain(pHeld, "s");
  waiter.join();
  ASSERT_NE(pWaiter, nullptr);
  EXPECT_EQ(pWaiter->getItems().size(), 1u);
  g_pHandlerPool->poolHandlerChain(pWaiter, "t");
}

// The request that holds the instance still builds its other chains while
// another request waits in the middle of building one.
TEST(AppScopeWait, AWaitingChainBuilderDoesNotBlockTheHolder) {
  HandlerModule module;  // the full bound: a blocked holder would show as a long wait
  TestList shared;
  shared.add("object", "application", {{"name", "app"}});
  TestList other;
  other.add("service", "request");

  HandlerChain* pHolderChain = nullptr;
  ASSERT_EQ(g_pHandlerPool->getHandlerChain("a", &pHolderChain, shared.get()), 0);
  ASSERT_EQ(pHolderChain->getItems().size(), 1u);
  BasicHandler* pShared = pHolderChain->getItems()[0].handler;

  HandlerChain* pWaiterChain = nullptr;
  int iWaiterResult = -1;
  std::thread waiter([&] {
    try {
      iWaiterResult = g_pHandlerPool->getHandlerChain("b", &pWaiterChain, shared.get());
    } catch (TeskException& e) {
      iWaiterResult = e.getExceptionCode();
    }
  });
  EXPECT_TRUE(waitingFor(HandlerModule::libId("object")));

  const Clock::time_point start = Clock::now();
  HandlerChain* pSecond = nullptr;
  EXPECT_EQ(g_pHandlerPool->getHandlerChain("a", &pSecond, other.get()), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  g_pHandlerPool->poolHandlerChain(pSecond, "a");
  g_pHandlerPool->poolHandlerChain(pHolderChain, "a");

  waiter.join();
  EXPECT_EQ(iWaiterResult, 0);
  ASSERT_NE(pWaiterChain, nullptr);
  ASSERT_EQ(pWaiterChain->getItems().size(), 1u);
  EXPECT_EQ(pWaiterChain->getItems()[0].handler, pShared);
  g_pHandlerPool->poolHandlerChain(pWaiterChain, "b");
  EXPECT_EQ(state("object").created, 1);
}

}  // namespace
