// File: RequestPathStressTest.cpp
// The request path without shared locks, under load: many threads run whole
// requests (pin, web service, the six chains, invoke, give back) while the
// deployment changes at run time, sessions end (their instances are destroyed,
// never handed to a new session) and every request contends for one
// application-scope handler. Also the lock-free parts on their own: a
// retired snapshot under pins of several threads, the idle queue with many
// givers and takers, and thread slot numbers past their count.
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "TeskSession.h"
#include "handlers/IdleQueue.h"
#include "handlers/ThreadSlots.h"

namespace {

using hdltest::handlerElement;
using hdltest::HandlerModule;
using hdltest::objectOf;
using hdltest::serviceElement;
using hdltest::StartLine;
using hdltest::state;

// Every flow has handlers; the global request flow holds the one
// application-scope handler that all requests contend for.
std::string stressDescriptor() {
  return "<deployment><globalConfiguration><requestFlow>" + handlerElement("g", "object", nullptr) +
         handlerElement("ga", "app", "application") +
         "</requestFlow></globalConfiguration><transport name=\"http\"><responseFlow>" +
         handlerElement("t", "object", nullptr) + "</responseFlow></transport>" +
         serviceElement("svc", "<requestFlow>" + handlerElement("r", "object", nullptr) +
                                   handlerElement("s", "sess", "session") + "</requestFlow><responseFlow>" +
                                   handlerElement("rr", "object", nullptr) + "</responseFlow>") +
         "</deployment>";
}

// Deploys the service "extra" together with a global response handler, so
// that a request sees both or neither.
std::string deployExtra() {
  return "<deployment><globalConfiguration><responseFlow>" + handlerElement("gr", "object", nullptr) +
         "</responseFlow></globalConfiguration>" +
         serviceElement("extra", "<requestFlow>" + handlerElement("e", "object", nullptr) +
                                     "</requestFlow><responseFlow>" + handlerElement("es", "sess", "session") +
                                     "</responseFlow>") +
         "</deployment>";
}

std::string undeployExtra() {
  return "<undeployment><globalConfiguration><responseFlow><handler type=\"" + hdltest::fixturePath("object") +
         "\"/></responseFlow></globalConfiguration><service name=\"extra\"/></undeployment>";
}

// What the request threads saw.
struct Findings {
  std::atomic<int> failures{0};   // a getter or invoke that failed
  std::atomic<int> torn{0};       // a request whose view mixed two deployments
  std::atomic<int> strangers{0};  // a session handed an instance that was not its own
  std::atomic<long> requests{0};
};

// One request as the engine makes it, on the calling thread.
void runRequest(const std::string& sSession, bool bExtra, std::map<std::string, BasicHandler*>& rOwn,
                Findings& rFindings) {
  WSDDDeploymentPin pin;
  const WSDDService* pExtra = g_pWSDDDeployment->getService("extra");
  const bool bHasExtra = pExtra != nullptr;
  const WSDDService* pService = bExtra && bHasExtra ? pExtra : g_pWSDDDeployment->getService("svc");
  const char* pcKey = sSession.c_str();
  BasicHandler* pWebService = nullptr;
  if (g_pHandlerPool->getWebService(&pWebService, pcKey, pService) != 0) {
    ++rFindings.failures;
    return;
  }
  HandlerChain* apChains[6] = {};  // transport, global, service request; service, global, transport response
  const int aiResults[6] = {
      g_pHandlerPool->getTransportRequestFlowHandlerChain(&apChains[0], pcKey, TESK_PROTOCOL_HTTP),
      g_pHandlerPool->getGlobalRequestFlowHandlerChain(&apChains[1], pcKey),
      g_pHandlerPool->getRequestFlowHandlerChain(&apChains[2], pcKey, pService),
      g_pHandlerPool->getResponseFlowHandlerChain(&apChains[3], pcKey, pService),
      g_pHandlerPool->getGlobalResponseFlowHandlerChain(&apChains[4], pcKey),
      g_pHandlerPool->getTransportResponseFlowHandlerChain(&apChains[5], pcKey, TESK_PROTOCOL_HTTP)};
  for (int iResult : aiResults) {
    if (iResult != 0) ++rFindings.failures;
  }
  // The chains of one request come from one deployment.
  const size_t aiItems[6] = {0, 2, bExtra && bHasExtra ? 1u : 2u, 1, bHasExtra ? 1u : 0u, 1};
  for (int i = 0; i < 6; ++i) {
    const size_t iItems = apChains[i] != nullptr ? apChains[i]->getItems().size() : 0;
    if (iItems != aiItems[i]) ++rFindings.torn;
  }
  // The session's one instance comes back to it.
  const HandlerChain* pSessionChain = bExtra && bHasExtra ? apChains[3] : apChains[2];
  if (pSessionChain != nullptr && !pSessionChain->getItems().empty()) {
    BasicHandler* pMine = pSessionChain->getItems().back().handler;
    BasicHandler*& rKnown = rOwn[sSession];
    if (rKnown != nullptr && rKnown != pMine) ++rFindings.strangers;
    rKnown = pMine;
  }
  for (HandlerChain* pChain : apChains) {
    if (pChain != nullptr && pChain->invoke(nullptr) != 0) ++rFindings.failures;
  }
  objectOf(pWebService)->invoke(nullptr);
  for (HandlerChain* pChain : apChains) g_pHandlerPool->poolHandlerChain(pChain, pcKey);
  g_pHandlerPool->poolWebService(pcKey, pWebService, pService);
  ++rFindings.requests;
}

TEST(RequestPath, ManyThreadsWhileTheDeploymentChangesAndSessionsEnd) {
  const int kThreads = 12;
  const int kAtLeast = 60;  // requests of every thread
  const int kChanges = 12;  // deploy and undeploy pairs
  {
    HandlerModule module(AppScopeHandlerPool::kDefaultBusyWait, stressDescriptor());
    ASSERT_EQ(module.loaded(), 0);
    Findings findings;
    std::atomic<bool> bStop{false};
    std::atomic<int> iWarm{0};
    std::atomic<int> iEnded{0};  // sessions ended, each after it used one "sess" instance
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::map<std::string, BasicHandler*> own;
        int iGeneration = 0;
        std::string sSession = "t" + std::to_string(t) + "-0";
        for (int i = 0; !bStop.load() || i < kAtLeast; ++i) {
          runRequest(sSession, i % 2 == 1, own, findings);
          if (i == 5) ++iWarm;
          if (i % 16 == 15) {
            // The session ends; its idle instance is destroyed.
            tesk_end_session(sSession.c_str());
            ++iEnded;
            own.erase(sSession);
            sSession = "t" + std::to_string(t) + "-" + std::to_string(++iGeneration);
          }
        }
      });
    }
    while (iWarm.load() < kThreads) std::this_thread::yield();
    int iFailedUpdates = 0;
    for (int k = 0; k < kChanges; ++k) {
      // Requests run between any two changes.
      const long lSeen = findings.requests.load();
      while (findings.requests.load() < lSeen + kThreads) std::this_thread::yield();
      if (g_pWSDDDeployment->updateWSDD(deployExtra().c_str()) != 0) ++iFailedUpdates;
      const long lDeployed = findings.requests.load();
      while (findings.requests.load() < lDeployed + kThreads) std::this_thread::yield();
      // As an administration service would: from inside a running request.
      WSDDDeploymentPin request;
      if (g_pWSDDDeployment->updateWSDD(undeployExtra().c_str()) != 0) ++iFailedUpdates;
    }
    bStop = true;
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(iFailedUpdates, 0);
    EXPECT_EQ(findings.failures.load(), 0);
    EXPECT_EQ(findings.torn.load(), 0);
    EXPECT_EQ(findings.strangers.load(), 0);
    EXPECT_GE(findings.requests.load(), static_cast<long>(kThreads) * kAtLeast);
    for (const char* pcKind : {"object", "sess", "app", "service"}) {
      SCOPED_TRACE(pcKind);
      EXPECT_EQ(state(pcKind).overlaps, 0);
    }
    EXPECT_EQ(state("app").created, 1);
    EXPECT_EQ(state("app").maxInside, 1);
    // Every ended session's instance went, and no new session lived on one:
    // what is left is at most one instance per thread's current session.
    EXPECT_EQ(state("sess").destroyed, iEnded.load());
    EXPECT_LE(state("sess").created - state("sess").destroyed, kThreads);

    // Retired snapshots gave their kept instances back. Once one more change
    // retires the last snapshot, every request-scope instance ever made is
    // idle in its pool: taking that many makes none.
    ASSERT_EQ(g_pWSDDDeployment->updateWSDD(deployExtra().c_str()), 0);
    const int iLibId = g_pWSDDDeployment->getGlobalRequestFlowHandlers()->front()->getLibId();
    const int iMade = state("object").created;
    std::vector<BasicHandler*> idle(iMade, nullptr);
    for (BasicHandler*& p : idle) g_pHandlerPool->getHandler(&p, "x", HANDLER_SCOPE_REQUEST, iLibId);
    EXPECT_EQ(state("object").created, iMade);
    EXPECT_EQ(std::set<BasicHandler*>(idle.begin(), idle.end()).size(), idle.size());
    for (BasicHandler* p : idle) g_pHandlerPool->poolHandler("x", p, HANDLER_SCOPE_REQUEST, iLibId);
  }
  // Shutdown destroys every instance, those of the kept chains included.
  for (const char* pcKind : {"object", "sess", "app", "service"}) {
    SCOPED_TRACE(pcKind);
    EXPECT_EQ(state(pcKind).destroyed, state(pcKind).created);
  }
}

// Holds one snapshot and says when it is destroyed.
class Probe : public WSDDSnapshotCache {
 public:
  explicit Probe(std::promise<void>* pGone) : m_pGone(pGone) {}
  ~Probe() override { m_pGone->set_value(); }

 private:
  std::promise<void>* m_pGone;
};

TEST(DeploymentPins, ARetiredSnapshotGoesWithTheLastPinOnAnyThread) {
  HandlerModule module(AppScopeHandlerPool::kDefaultBusyWait, stressDescriptor());
  std::promise<void> gone;
  std::future<void> destroyed = gone.get_future();
  std::promise<void> pinned;
  std::promise<void> release;
  std::thread other;
  {
    WSDDDeploymentPin outer;
    const WSDDService* pService = g_pWSDDDeployment->getService("svc");
    ASSERT_NE(g_pWSDDDeployment->attachSnapshotCache(new Probe(&gone)), nullptr);
    other = std::thread([&] {
      WSDDDeploymentPin theirs;  // the same snapshot: no update has run yet
      pinned.set_value();
      release.get_future().wait();
    });
    pinned.get_future().wait();
    ASSERT_EQ(g_pWSDDDeployment->updateWSDD(deployExtra().c_str()), 0);
    {
      WSDDDeploymentPin nested;  // the outer pin's view
      EXPECT_EQ(g_pWSDDDeployment->getService("svc"), pService);
      EXPECT_EQ(g_pWSDDDeployment->getService("extra"), nullptr);
    }
  }
  // Two pins held it; one remains.
  EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_NE(g_pWSDDDeployment->getService("extra"), nullptr);
  release.set_value();
  other.join();
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(IdleQueues, EveryObjectGivenIsTakenOnceByOneThread) {
  const int kGivers = 4;
  const int kTakers = 4;
  const int kEach = 3000;
  tesk::IdleQueue<int, 16> queue;  // small: the overflow takes part too
  std::vector<int> values(kGivers * kEach);
  std::vector<std::atomic<int>> taken(values.size());
  std::atomic<int> iTaken{0};
  std::vector<std::thread> threads;
  for (int g = 0; g < kGivers; ++g) {
    threads.emplace_back([&, g] {
      for (int i = 0; i < kEach; ++i) queue.push(&values[g * kEach + i]);
    });
  }
  for (int t = 0; t < kTakers; ++t) {
    threads.emplace_back([&] {
      while (iTaken.load() < static_cast<int>(values.size())) {
        if (int* p = queue.pop()) {
          ++taken[p - values.data()];
          ++iTaken;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  int iWrong = 0;
  for (std::atomic<int>& rCount : taken) iWrong += rCount.load() != 1 ? 1 : 0;
  EXPECT_EQ(iWrong, 0);
  EXPECT_EQ(queue.pop(), nullptr);
}

TEST(ThreadSlots, NumbersAreOneThreadsEachAndComeBackWhenItEnds) {
  const int kThreads = tesk::kThreadSlots + 6;
  std::vector<int> numbers(kThreads, -2);
  StartLine allAlive(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      numbers[i] = tesk::threadSlot();
      allAlive.arriveAndWait();  // every thread holds its number at once
      EXPECT_EQ(tesk::threadSlot(), numbers[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<int> distinct;
  int iWithout = 0;
  for (int n : numbers) {
    if (n < 0) {
      ++iWithout;
    } else {
      EXPECT_LT(n, tesk::kThreadSlots);
      EXPECT_TRUE(distinct.insert(n).second) << n;
    }
  }
  EXPECT_GE(iWithout, kThreads - tesk::kThreadSlots);
  // They have ended: a new thread gets a number again.
  int iLater = -2;
  std::thread([&] { iLater = tesk::threadSlot(); }).join();
  EXPECT_GE(iLater, 0);
}

}  // namespace
