// File: WSDDRuntimeTest.cpp
// Run-time deployment: texts applied to the running deployment, the file
// written back, failed texts changing nothing, and requests that keep the
// deployment they started with.
#include <gtest/gtest.h>

#include <thread>

#include "WsddTestSupport.h"
#include "wsdd/AdminUtils.h"

using wsddtest::describe;
using wsddtest::ScratchDir;

namespace {

const char kStart[] =
    "<deployment><globalConfiguration><requestFlow><handler name=\"g\" type=\"lg\"/></requestFlow>"
    "</globalConfiguration><service name=\"s\" description=\"old\"><parameter name=\"className\" value=\"ls\"/>"
    "</service></deployment>";

// g_pWSDDDeployment loaded from a descriptor in a scratch folder.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir.write("server.wsdd", kStart);
    g_pWSDDDeployment = new WSDDDeployment;
    ASSERT_EQ(g_pWSDDDeployment->loadWSDD(m_Dir.path("server.wsdd").c_str()), 0);
  }
  void TearDown() override {
    delete g_pWSDDDeployment;
    g_pWSDDDeployment = nullptr;
  }
  // The deployment's own update, below the library check of AdminUtils
  // (tests/admin), so that these texts may name any library.
  int update(const char* pcText) { return g_pWSDDDeployment->updateWSDD(pcText); }
  // The descriptor file read into a deployment of its own.
  std::string fileModel() {
    WSDDDeployment reread;
    EXPECT_EQ(reread.loadWSDD(m_Dir.path("server.wsdd").c_str()), 0);
    return describe(reread);
  }
  ScratchDir m_Dir;
};

TEST_F(RuntimeTest, DeployAndUndeploySeenByTheNextLookup) {
  EXPECT_EQ(update("<deployment><service name=\"t\" provider=\"CPP:RPC\"><parameter name=\"className\" "
                   "value=\"lt\"/><parameter name=\"allowedMethods\" value=\"go \"/></service></deployment>"),
            0);
  const WSDDService* pT = g_pWSDDDeployment->getService("t");
  ASSERT_NE(pT, nullptr);
  EXPECT_TRUE(pT->isAllowedMethod("go"));
  EXPECT_EQ(pT->getLibId(), 3);
  EXPECT_STREQ(g_pWSDDDeployment->getLibName(3), "lt");
  EXPECT_EQ(fileModel(), describe(*g_pWSDDDeployment));

  EXPECT_EQ(update("<undeployment><service name=\"s\"/><service name=\"t\"/>"
                   "<globalConfiguration><requestFlow><handler type=\"lg\"/></requestFlow>"
                   "</globalConfiguration></undeployment>"),
            0);
  EXPECT_EQ(g_pWSDDDeployment->getService("s"), nullptr);
  EXPECT_EQ(g_pWSDDDeployment->getService("t"), nullptr);
  // All services gone: the map is empty, not absent, and the file lists none.
  ASSERT_NE(g_pWSDDDeployment->getWSDDServiceMap(), nullptr);
  EXPECT_TRUE(g_pWSDDDeployment->getWSDDServiceMap()->empty());
  EXPECT_EQ(m_Dir.read("server.wsdd").find("<service"), std::string::npos);
  EXPECT_EQ(describe(*g_pWSDDDeployment), "global [] -\nlibraries\n");
}

TEST_F(RuntimeTest, FailedUpdateChangesNothing) {
  const std::string sFile = m_Dir.read("server.wsdd");
  const std::string sModel = describe(*g_pWSDDDeployment);
  const char* const kTexts[] = {
      "<deployment><service name=\"new\"/><service name=\"s\"></deployment>",      // applied part first
      "<undeployment><service name=\"s\"/><globalConfiguration>",                  // cut short
      "<deployment><service name=\"new\" description=\"&bogus;\"/></deployment>",  // unknown entity
      "",
  };
  for (const char* pcText : kTexts) {
    SCOPED_TRACE(pcText);
    EXPECT_EQ(update(pcText), -1);
    EXPECT_EQ(describe(*g_pWSDDDeployment), sModel);
    EXPECT_EQ(m_Dir.read("server.wsdd"), sFile);
  }
  EXPECT_EQ(g_pWSDDDeployment->updateWSDD(nullptr), -1);
  EXPECT_EQ(m_Dir.list(), "server.wsdd\n");
}

TEST_F(RuntimeTest, UpdateThatCannotBeSavedStillApplies) {
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(g_pWSDDDeployment->loadWSDD(m_Dir.path("missing/server.wsdd").c_str()), -1);
  ::testing::internal::GetCapturedStdout();
  const size_t iLogBefore = wsddtest::ParserEnvironment::log().size();
  EXPECT_EQ(update("<deployment><service name=\"t\"/></deployment>"), 0);
  EXPECT_NE(g_pWSDDDeployment->getService("t"), nullptr);
  EXPECT_NE(wsddtest::ParserEnvironment::log().substr(iLogBefore).find("Deployment descriptor writing failed:"),
            std::string::npos);
  EXPECT_EQ(m_Dir.read("server.wsdd"), kStart);
}

// A request pins the deployment; an update, also one made by that request's
// own service, does not change or free what it sees.
TEST_F(RuntimeTest, PinnedRequestKeepsItsDeployment) {
  WSDDDeploymentPin request;
  const WSDDService* pOld = g_pWSDDDeployment->getService("s");
  const WSDDHandlerList* pChain = g_pWSDDDeployment->getGlobalRequestFlowHandlers();
  ASSERT_NE(pOld, nullptr);
  ASSERT_NE(pChain, nullptr);

  // From inside the "service": no deadlock, and the request goes on as before.
  EXPECT_EQ(update("<undeployment><service name=\"s\"/></undeployment>"), 0);
  EXPECT_EQ(update("<deployment><service name=\"s\" description=\"new\"/></deployment>"), 0);
  EXPECT_EQ(g_pWSDDDeployment->getService("s"), pOld);
  EXPECT_STREQ(pOld->getDescription(), "old");
  EXPECT_EQ(g_pWSDDDeployment->getGlobalRequestFlowHandlers(), pChain);
  EXPECT_STREQ((*pChain)[0]->getLibName(), "lg");
  EXPECT_STREQ(g_pWSDDDeployment->getLibName(2), "ls");
  {
    WSDDDeploymentPin nested;  // same thread, same request: same view
    EXPECT_EQ(g_pWSDDDeployment->getService("s"), pOld);
  }

  // Another request started now sees the new deployment.
  std::string sSeen;
  std::thread other([&] {
    WSDDDeploymentPin pin;
    sSeen = g_pWSDDDeployment->getService("s")->getDescription();
  });
  other.join();
  EXPECT_EQ(sSeen, "new");
}

// Library ids stay with their libraries across updates and are not handed
// to another library after one was removed.
TEST_F(RuntimeTest, LibraryIdsStable) {
  const int iG = g_pWSDDDeployment->getGlobalRequestFlowHandlers()->front()->getLibId();
  ASSERT_EQ(update("<deployment><service name=\"t\"><parameter name=\"className\" value=\"lt\"/></service>"
                   "</deployment>"),
            0);
  EXPECT_EQ(g_pWSDDDeployment->getService("t")->getLibId(), 3);
  ASSERT_EQ(update("<undeployment><service name=\"t\"/></undeployment>"), 0);
  EXPECT_EQ(g_pWSDDDeployment->getLibName(3), nullptr);
  ASSERT_EQ(update("<deployment><service name=\"u\"><parameter name=\"className\" value=\"lu\"/></service>"
                   "</deployment>"),
            0);
  EXPECT_EQ(g_pWSDDDeployment->getService("u")->getLibId(), 4);
  EXPECT_EQ(g_pWSDDDeployment->getGlobalRequestFlowHandlers()->front()->getLibId(), iG);
  EXPECT_EQ(g_pWSDDDeployment->getService("s")->getLibId(), 2);
}

TEST(AdminUtilsTest, NoDeployment) {
  AdminUtils admin;
  char acText[] = "<deployment/>";
  ASSERT_EQ(g_pWSDDDeployment, nullptr);
  EXPECT_EQ(admin.updateWSDD(acText), -1);
}

}  // namespace
