// File: WSDDConcurrencyTest.cpp
// Requests looking the deployment up on many threads while updates are
// applied. Every update adds or removes a service together with a global
// handler of the same number, so a request that sees a handler without its
// service (or the reverse) has seen a half-applied update.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WsddTestSupport.h"
#include "wsdd/AdminUtils.h"

using wsddtest::ScratchDir;

namespace {

std::string deployText(int k) {
  const std::string n = std::to_string(k);
  return "<deployment><globalConfiguration><requestFlow><handler name=\"h" + n + "\" type=\"l" + n +
         "\"/></requestFlow></globalConfiguration><service name=\"s" + n + "\" description=\"v" + n +
         "\"><parameter name=\"className\" value=\"l" + n + "\"/><parameter name=\"allowedMethods\" value=\"m" + n +
         " \"/></service></deployment>";
}

std::string undeployText(int k) {
  const std::string n = std::to_string(k);
  return "<undeployment><globalConfiguration><requestFlow><handler type=\"l" + n +
         "\"/></requestFlow></globalConfiguration><service name=\"s" + n + "\"/></undeployment>";
}

// One request: everything it looks at agrees, and stays put while it runs.
bool checkOneRequest() {
  WSDDDeploymentPin pin;
  const WSDDHandlerList* pChain = g_pWSDDDeployment->getGlobalRequestFlowHandlers();
  if (pChain == nullptr) return true;  // before the first update
  std::vector<const WSDDService*> services;
  for (const WSDDHandler* pHandler : *pChain) {
    const std::string n = std::string(pHandler->getName()).substr(1);
    const WSDDService* pService = g_pWSDDDeployment->getService(("s" + n).c_str());
    if (pService == nullptr || pService->getDescription() != "v" + n || !pService->isAllowedMethod(("m" + n).c_str())) {
      return false;
    }
    const char* pcLib = g_pWSDDDeployment->getLibName(pHandler->getLibId());
    if (pcLib == nullptr || pcLib != "l" + n || pService->getLibId() != pHandler->getLibId()) return false;
    services.push_back(pService);
  }
  if (g_pWSDDDeployment->getWSDDServiceMap()->size() != pChain->size() + 1) return false;  // + "base"
  std::this_thread::yield();  // let an update publish and retire under us
  // Still the same objects, still intact.
  if (g_pWSDDDeployment->getGlobalRequestFlowHandlers() != pChain) return false;
  for (size_t i = 0; i < services.size(); ++i) {
    if (std::string((*pChain)[i]->getName()).substr(1) != std::string(services[i]->getServiceName()).substr(1)) {
      return false;
    }
  }
  return g_pWSDDDeployment->getService("base") != nullptr;
}

TEST(DeploymentConcurrency, RequestsNeverSeeAHalfAppliedUpdate) {
  ScratchDir dir;
  dir.write("server.wsdd", "<deployment><service name=\"base\"/></deployment>");
  g_pWSDDDeployment = new WSDDDeployment;
  ASSERT_EQ(g_pWSDDDeployment->loadWSDD(dir.path("server.wsdd").c_str()), 0);

  std::atomic<bool> bStop(false);
  std::atomic<int> iBad(0);
  std::atomic<long> iRequests(0);
  std::vector<std::thread> requests;
  for (int t = 0; t < 6; ++t) {
    requests.emplace_back([&] {
      while (!bStop.load()) {
        if (!checkOneRequest()) ++iBad;
        ++iRequests;
      }
    });
  }

  const int kUpdates = 60;
  const int kKept = 3;
  int iFailedUpdates = 0;
  for (int k = 1; k <= kUpdates; ++k) {
    std::string sText = deployText(k);
    if (k % 2 == 0) {
      // As an administration service would: from inside a running request.
      WSDDDeploymentPin pin;
      if (g_pWSDDDeployment->updateWSDD(sText.c_str()) != 0) ++iFailedUpdates;
    } else if (g_pWSDDDeployment->updateWSDD(sText.c_str()) != 0) {
      ++iFailedUpdates;
    }
    if (k > kKept) {
      sText = undeployText(k - kKept);
      if (g_pWSDDDeployment->updateWSDD(sText.c_str()) != 0) ++iFailedUpdates;
    }
  }
  bStop = true;
  for (std::thread& t : requests) t.join();

  EXPECT_EQ(iFailedUpdates, 0);
  EXPECT_EQ(iBad.load(), 0);
  EXPECT_GT(iRequests.load(), 0);
  EXPECT_TRUE(checkOneRequest());
  EXPECT_EQ(g_pWSDDDeployment->getWSDDServiceMap()->size(), static_cast<size_t>(kKept + 1));
  EXPECT_NE(g_pWSDDDeployment->getService(("s" + std::to_string(kUpdates)).c_str()), nullptr);

  // The file holds the last deployment (its library ids are given afresh).
  WSDDDeployment reread;
  ASSERT_EQ(reread.loadWSDD(dir.path("server.wsdd").c_str()), 0);
  std::string sNames;
  for (const auto& rEntry : *reread.getWSDDServiceMap()) sNames += rEntry.first + " ";
  EXPECT_EQ(sNames, "base s58 s59 s60 ");
  EXPECT_EQ(wsddtest::describeChain(reread.getGlobalRequestFlowHandlers()), "[h58(l58#1) h59(l59#2) h60(l60#3)]");
  delete g_pWSDDDeployment;
  g_pWSDDDeployment = nullptr;
}

// Several administration services updating at once, each from inside its own
// request: every update builds on the one before it, so none is lost, and
// the file ends up with all of them.
TEST(DeploymentConcurrency, ConcurrentUpdatesAreNotLost) {
  ScratchDir dir;
  dir.write("server.wsdd", "<deployment><service name=\"base\"/></deployment>");
  g_pWSDDDeployment = new WSDDDeployment;
  ASSERT_EQ(g_pWSDDDeployment->loadWSDD(dir.path("server.wsdd").c_str()), 0);

  const int kThreads = 4;
  const int kEach = 10;
  std::atomic<int> iFailed(0);
  std::vector<std::thread> admins;
  for (int t = 0; t < kThreads; ++t) {
    admins.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        WSDDDeploymentPin request;
        const WSDDServiceMap* pSeen = g_pWSDDDeployment->getWSDDServiceMap();
        std::string sText = deployText(t * kEach + i);
        if (g_pWSDDDeployment->updateWSDD(sText.c_str()) != 0) ++iFailed;
        // The request's own view did not move under it.
        if (g_pWSDDDeployment->getWSDDServiceMap() != pSeen) ++iFailed;
      }
    });
  }
  for (std::thread& t : admins) t.join();
  EXPECT_EQ(iFailed.load(), 0);

  const size_t kAll = static_cast<size_t>(kThreads * kEach);
  ASSERT_NE(g_pWSDDDeployment->getWSDDServiceMap(), nullptr);
  EXPECT_EQ(g_pWSDDDeployment->getWSDDServiceMap()->size(), kAll + 1);  // + "base"
  ASSERT_NE(g_pWSDDDeployment->getGlobalRequestFlowHandlers(), nullptr);
  EXPECT_EQ(g_pWSDDDeployment->getGlobalRequestFlowHandlers()->size(), kAll);
  EXPECT_TRUE(checkOneRequest());

  WSDDDeployment reread;
  ASSERT_EQ(reread.loadWSDD(dir.path("server.wsdd").c_str()), 0);
  ASSERT_NE(reread.getWSDDServiceMap(), nullptr);
  EXPECT_EQ(reread.getWSDDServiceMap()->size(), kAll + 1);
  delete g_pWSDDDeployment;
  g_pWSDDDeployment = nullptr;
}

// Pins made and dropped on many threads at once, with no update: the
// current snapshot survives them all.
TEST(DeploymentConcurrency, ManyPinsOfOneSnapshot) {
  WSDDDeployment deployment;
  ASSERT_EQ(deployment.updateWSDD("<deployment><service name=\"a\"/></deployment>"), 0);
  std::vector<std::thread> threads;
  std::atomic<int> iMissing(0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        WSDDDeploymentPin pin(&deployment);
        if (deployment.getService("a") == nullptr) ++iMissing;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(iMissing.load(), 0);
  EXPECT_NE(deployment.getService("a"), nullptr);
}

}  // namespace
