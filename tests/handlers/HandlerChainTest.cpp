// File: HandlerChainTest.cpp
// How a chain runs its handlers: order, the fault pass after a failure, and
// emptying. The handlers are recording objects of this program.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "handlers/HandlerChain.h"

namespace {

using hdltest::HandlerEnvironment;

// All handlers of a chain write to the same log, which therefore shows the order of calls across
// them. The log is held by reference and must outlive the handlers.
class RecordingHandler : public ConfiguredHandler {
 public:
  RecordingHandler(int iIndex, bool bFail, std::vector<std::string>& rLog)
      : m_iIndex(iIndex), m_bFail(bFail), m_rLog(rLog) {}
  int invoke(void* pMsg) override {
    // The tests pass the log's own address as the message, so a chain that handed on a different
    // pointer would leave a marked entry and fail the comparison.
    m_rLog.push_back("invoke " + std::to_string(m_iIndex) + (pMsg == &m_rLog ? "" : " (wrong context)"));
    return m_bFail ? 1 : 0;
  }
  int onFault(void*) override {
    m_rLog.push_back("onFault " + std::to_string(m_iIndex));
    return 0;
  }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }

 private:
  int m_iIndex;
  bool m_bFail;
  std::vector<std::string>& m_rLog;
};

TEST(HandlerChain, RunsInOrderAndFaultsBackToTheSecond) {
  struct Case {
    const char* name;
    int count;
    int failAt;  // -1: none fails
    int result;
    std::vector<std::string> log;
  };
  // The fault pass starts at the failing handler and goes down to index 1. With a failure at 2
  // that gives onFault 2 and then onFault 1; with a failure at 0 there is nothing to visit. The
  // chain's result is -1, not the handler's own 1.
  const Case kCases[] = {
      {"AllSucceed", 3, -1, 0, {"invoke 0", "invoke 1", "invoke 2"}},
      // The third never runs, the first gets no fault call.
      {"SecondFails", 3, 1, -1, {"invoke 0", "invoke 1", "onFault 1"}},
      {"LastFails", 3, 2, -1, {"invoke 0", "invoke 1", "invoke 2", "onFault 2", "onFault 1"}},
      // A failing first handler: no fault call at all.
      {"FirstFails", 3, 0, -1, {"invoke 0"}},
      {"Empty", 0, -1, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingHandler>> objects;
    // Sized up front because the chain is given the address of each record; growing the vector
    // later could move them.
    std::vector<BasicHandler> records(c.count);
    HandlerChain chain;
    for (int i = 0; i < c.count; ++i) {
      objects.emplace_back(new RecordingHandler(i, i == c.failAt, log));
      // The cast fixes which address is stored, that of the HandlerBase part, and the null table
      // marks a C++ object.
      records[i] = BasicHandler{static_cast<HandlerBase*>(objects.back().get()), nullptr};
      EXPECT_EQ(chain.addHandler(&records[i], HANDLER_SCOPE_REQUEST, 7), 0);
    }
    // The mark is taken just before the run, so warnings from earlier rows are not counted.
    const long lMark = HandlerEnvironment::traceMark();
    EXPECT_EQ(chain.invoke(&log), c.result);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(HandlerEnvironment::traced(lMark, "Handler invoke not successful", "WARN"), c.result != 0);
    // The chain runs again from the start.
    log.clear();
    EXPECT_EQ(chain.invoke(&log), c.result);
    EXPECT_EQ(log, c.log);
  }
}

TEST(HandlerChain, InitAndFiniEmptyItWithoutTouchingTheHandlers) {
  std::vector<std::string> log;
  RecordingHandler handler(0, false, log);
  BasicHandler record{static_cast<HandlerBase*>(&handler), nullptr};
  // Both calls must empty a chain in the same way, so each gets a new chain and identical checks.
  for (int (HandlerChain::*pfnEmpty)() : {&HandlerChain::init, &HandlerChain::fini}) {
    HandlerChain chain;
    chain.addHandler(&record, HANDLER_SCOPE_SESSION, 4);
    chain.addHandler(&record, HANDLER_SCOPE_APPLICATION, 5);
    ASSERT_EQ(chain.getItems().size(), 2u);
    EXPECT_EQ(chain.getItems()[1].scope, HANDLER_SCOPE_APPLICATION);
    EXPECT_EQ(chain.getItems()[1].libId, 5);
    EXPECT_EQ((chain.*pfnEmpty)(), 0);
    EXPECT_TRUE(chain.getItems().empty());
    // An emptied chain still runs and succeeds; the log, checked after the loop, proves that the
    // handler was not called.
    EXPECT_EQ(chain.invoke(&log), 0);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(record.instance, static_cast<HandlerBase*>(&handler));
  EXPECT_EQ(HandlerChain().getType(), 2);
}

}  // namespace
