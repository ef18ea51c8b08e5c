// File: PinAssertTest.cpp
// The debug check that a request holds its deployment pin wherever the engine
// touches the deployment, the pools or the chains (built only with
// TESK_DEBUG_ASSERTS). Without the pin a run-time update could free the
// snapshot under the request; the check stops the process first.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "TeskError.h"
#include "engine/ServerTeskEngine.h"
#include "wsdd/WSDDDeployment.h"

namespace {

const char kNoPin[] = "without holding a deployment pin";

struct EngineStep {
  const char* name;
  std::function<void(ServerTeskEngine&)> run;
};

const EngineStep kSteps[] = {
    {"Initialize", [](ServerTeskEngine& e) { e.initialize(); }},
    {"Process", [](ServerTeskEngine& e) { e.process(nullptr); }},
    {"ReleaseHandlers", [](ServerTeskEngine& e) { e.releaseHandlers(nullptr); }},
    {"WriteFault", [](ServerTeskEngine& e) { e.setFaultOutputStream(SERVER_UNKNOWN_ERROR, nullptr); }},
    // Giving the serializer and deserializer back to their pools.
    {"Destroy", [](ServerTeskEngine& e) { e.~ServerTeskEngine(); }},
};

class PinAsserts : public ::testing::TestWithParam<EngineStep> {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    m_pSaved = g_pWSDDDeployment;
    g_pWSDDDeployment = &m_Deployment;
  }
  void TearDown() override { g_pWSDDDeployment = m_pSaved; }

  WSDDDeployment m_Deployment;
  WSDDDeployment* m_pSaved = nullptr;
};

// The step runs in the child, on an engine of its own (the destroying step
// must not leave a destroyed engine behind in the test).
void runStep(const EngineStep& step) {
  alignas(ServerTeskEngine) unsigned char acRoom[sizeof(ServerTeskEngine)];
  ServerTeskEngine* pEngine = new (acRoom) ServerTeskEngine();
  step.run(*pEngine);
}

TEST_P(PinAsserts, StepWithoutAPinStopsTheProcess) { EXPECT_DEATH(runStep(GetParam()), kNoPin); }

TEST_P(PinAsserts, PinOfAnotherDeploymentDoesNotCount) {
  WSDDDeployment other;
  WSDDDeploymentPin pin(&other);
  EXPECT_DEATH(runStep(GetParam()), kNoPin);
}

INSTANTIATE_TEST_SUITE_P(Engine, PinAsserts, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<EngineStep>& info) { return std::string(info.param.name); });

// With the pin the same engine passes the check: a request without a
// transport is refused the ordinary way, and nothing was taken to give back.
TEST(PinAssertsPinned, PinnedRequestPassesTheCheck) {
  WSDDDeployment deployment;
  WSDDDeployment* pSaved = g_pWSDDDeployment;
  g_pWSDDDeployment = &deployment;
  {
    WSDDDeploymentPin pin;
    WSDDDeploymentPin nested;
    ServerTeskEngine engine;
    EXPECT_EQ(engine.process(nullptr), SERVER_CONFIG_TRANSPORT_NOT_CONFIGURED);
    EXPECT_EQ(engine.releaseHandlers(nullptr), 0);
  }
  g_pWSDDDeployment = pSaved;
}

}  // namespace
