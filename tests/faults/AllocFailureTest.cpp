// File: AllocFailureTest.cpp
// Fails the Nth allocation of one request, for N = 1, 2, ... until the
// request needs fewer than N, each N in a child process: every request must
// end in a clean fault or a clean refusal (never a crash, a partial reply or
// a hang), the engine must answer the same request rightly afterwards, and
// in the AddressSanitizer build nothing may leak. Each request is tried as the
// first one of its service (its libraries are loaded inside the request) and
// as a later one (everything is warm).
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ChildRun.h"
#include "FailingAlloc.h"
#include "FakeTransport.h"
#include "FaultsSupport.h"
#include "TeskServer.h"

using namespace faults;

namespace {

// The in-memory transport, whose own bookkeeping never fails: only the
// engine's allocations are counted.
class Transport : public FakeTransport {
 public:
  using FakeTransport::FakeTransport;
  int sendBytes(const char* text, const void* bufferId) override {
    NoFailures quiet;
    return FakeTransport::sendBytes(text, bufferId);
  }
  int getBytes(char* buffer, int* length) override {
    NoFailures quiet;
    return FakeTransport::getBytes(buffer, length);
  }
  const char* getRequestValue(int id) override {
    NoFailures quiet;
    return FakeTransport::getRequestValue(id);
  }
  void finishOutput() override {
    NoFailures quiet;
    FakeTransport::finishOutput();
  }
};

struct Outcome {
  int iStatus;
  std::string sOut;
  int iFinishCalls;
};

// The request, with the iNth allocation inside process_request failing (0:
// none fails).
Outcome send(const Request& r, long iNth) {
  Transport t(r.sBody);
  t.setService(r.pcService);
  t.setOperation(r.pcOperation);
  failAllocation(iNth);
  const int iStatus = process_request(&t);
  failAllocation(0);
  return {iStatus, t.output(), t.m_iFinishCalls};
}

// The frames of a failure stack (FailingAlloc.h) that name a place in a
// source file, through addr2line; the other lines as they are.
std::string symbolized(const std::string& sText) {
  static const std::regex frame("^(/[^ ]+) (0x[0-9a-f]+)$");
  std::string sOut;
  size_t iStart = 0;
  int iFrames = 0;
  while (iStart < sText.size()) {
    size_t iEnd = sText.find('\n', iStart);
    if (iEnd == std::string::npos) iEnd = sText.size();
    const std::string sLine = sText.substr(iStart, iEnd - iStart);
    iStart = iEnd + 1;
    std::smatch m;
    if (!std::regex_match(sLine, m, frame)) {
      sOut += sLine + "\n";
      continue;
    }
    if (++iFrames > 16) continue;
    const std::string sCmd = "addr2line -f -C -i -p -e '" + m[1].str() + "' " + m[2].str() + " 2>/dev/null";
    std::string sPlace;
    if (FILE* p = popen(sCmd.c_str(), "r")) {
      char ac[512];
      while (fgets(ac, sizeof ac, p)) sPlace += std::string("    ") + ac;
      pclose(p);
    }
    sOut += sPlace.empty() ? "    " + sLine + "\n" : sPlace;
  }
  return sOut;
}

// Failing allocations known to end badly, described with their stacks in
// the maintainers' notes; they stay listed here, and visible in the
// summary, until the code is fixed. The numbers are those of the current
// engine and shift when a request's allocations change: TESK_FAULTS_VERBOSE=1
// prints every bad end with the stack of its failed allocation. Leaks are
// seen only in the AddressSanitizer build.
struct Known {
  const char* pcCase;  // test name, as in the parameter list below
  long iFirst, iLast;
  const char* pcReason;
};
const Known kKnown[] = {
    {"CalculatorAddFirstCall", 22, 22, "leak when out of memory at soap/SoapMethod.cpp:36"},
    {"CalculatorAddFirstCall", 23, 23, "failure while the reply is written: the part sent is followed by a fault envelope"},
    {"CCalculatorAddFirstCall", 22, 22, "leak when out of memory at soap/SoapMethod.cpp:36"},
    {"CCalculatorAddFirstCall", 23, 23, "failure while the reply is written: the part sent is followed by a fault envelope"},
    {"InteropEchoStringFirstCall", 22, 22, "leak when out of memory at handlers/BuiltChains.cpp:80"},
    {"InteropEchoStringFirstCall", 24, 24, "leak when out of memory at handlers/BuiltChains.cpp:80"},
    {"InteropEchoStringFirstCall", 26, 26, "leak when out of memory at handlers/BuiltChains.cpp:80"},
    {"InteropEchoStringFirstCall", 65, 65, "a failed copy drops a value: a wrong reply answered as success"},
    {"InteropEchoStringFirstCall", 66, 66, "leak when out of memory at soap/SoapBody.cpp:39"},
    {"InteropEchoStringFirstCall", 67, 67, "leak when out of memory at soap/SoapMethod.cpp:21"},
    {"InteropEchoStringFirstCall", 68, 68, "leak when out of memory at soap/SoapSerializer.cpp:274"},
    {"InteropEchoStringFirstCall", 69, 69, "leak when out of memory at soap/SoapSerializer.cpp:274"},
    {"InteropEchoStringFirstCall", 70, 70, "leak when out of memory at soap/SoapMethod.cpp:26"},
    {"InteropEchoStringFirstCall", 71, 71, "leak when out of memory at soap/SoapMethod.cpp:75"},
    {"InteropEchoStringFirstCall", 72, 72, "leak when out of memory at soap/SoapMethod.cpp:36"},
    {"InteropEchoStringFirstCall", 75, 75, "leak when out of memory at soap/SoapEnvelope.cpp:45"},
    {"InteropEchoStringFirstCall", 76, 76, "leak when out of memory at soap/SoapHeader.cpp:49"},
    {"InteropEchoStringFirstCall", 78, 78, "a failed copy drops a value: a wrong reply answered as success"},
    {"InteropEchoStringFirstCall", 79, 79, "leak when out of memory at soap/HeaderBlock.cpp:140"},
    {"InteropEchoStringFirstCall", 80, 85, "failure while the reply is written: the part sent is followed by a fault envelope"},
    {"InteropEchoStringWarm", 5, 5, "a failed copy drops a value: a wrong reply answered as success"},
    {"InteropEchoStringWarm", 9, 9, "a failed copy drops a value: a wrong reply answered as success"},
    {"InteropEchoStringWarm", 10, 10, "leak when out of memory at soap/HeaderBlock.cpp:140"},
    {"InteropEchoStringWarm", 11, 12, "failure while the reply is written: the part sent is followed by a fault envelope"},
    {"FirstRequestOfAThread", 1, 1,
     "glibc aborts when __cxa_thread_atexit cannot allocate (TeskCrashReport::prepareThread)"},
};
const char* knownReason(const std::string& sCase, long iNth) {
  for (const Known& k : kKnown)
    if (sCase == k.pcCase && iNth >= k.iFirst && iNth <= k.iLast) return k.pcReason;
  return nullptr;
}

class Module : public ::testing::Environment {
 public:
  void SetUp() override {
    writeHome(m_Home);
    ASSERT_EQ(initialize_module(1), 0);
    // The thread's first request makes thread-local state of its own (see
    // FirstRequestOfAThread): made here, so that the counts below do not
    // depend on which test runs first.
    Request unknown = requests(&m_n)[0];
    unknown.pcService = "NoSuchService";
    send(unknown, 0);
  }
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }

 private:
  TempHome m_Home;
  size_t m_n = 0;
};
const ::testing::Environment* const g_pModule = ::testing::AddGlobalTestEnvironment(new Module());

struct Param {
  size_t iRequest;
  bool bWarm;  // the service has answered once before
};
std::string name(const Param& p) {
  size_t n;
  return std::string(requests(&n)[p.iRequest].pcName) + (p.bWarm ? "Warm" : "FirstCall");
}

void PrintTo(const Param& p, std::ostream* pOut) { *pOut << name(p); }

class AllocationFailure : public ::testing::TestWithParam<Param> {};

TEST_P(AllocationFailure, EveryFailureEndsCleanly) {
  size_t nRequests;
  const Request& r = requests(&nRequests)[GetParam().iRequest];
  const std::string sCase = name(GetParam());

  // The right reply, from a child, so that the first-call case stays cold.
  const ChildResult expected = runInChild([&](std::string& sLine) {
    sLine = send(r, 0).sOut;
    return kClean;
  });
  ASSERT_TRUE(expected.clean()) << expected.describe();
  ASSERT_NE(expected.sLine.find(r.pcAnswer), std::string::npos) << expected.sLine;
  if (GetParam().bWarm) {
    const Outcome o = send(r, 0);
    ASSERT_EQ(steady(o.sOut), steady(expected.sLine));
  }

  // How each failure ended, as runs of allocations that ended alike.
  std::vector<std::pair<std::string, std::pair<long, long>>> runs;
  auto note = [&](long i, const std::string& sEnd) {
    if (!runs.empty() && runs.back().first == sEnd && runs.back().second.second == i - 1) {
      runs.back().second.second = i;
    } else {
      runs.push_back({sEnd, {i, i}});
    }
  };
  long iNth = 1;
  for (; iNth <= 100000; ++iNth) {
    const ChildResult c = runInChild([&](std::string& sLine) {
      const Outcome o = send(r, iNth);
      if (!allocationFailed()) return kNotReached;
      std::string sWhy;
      const std::string sEnd = cleanEnd(o.iStatus, o.sOut, o.iFinishCalls, expected.sLine, &sWhy);
      if (sEnd.empty()) {
        sLine = sWhy + "\n" + failureStack();
        return kUnclean;
      }
      // Still serving: the same request again, with nothing failing.
      const Outcome again = send(r, 0);
      if (steady(again.sOut) != steady(expected.sLine) || again.iStatus != 0) {
        sLine = "after ending as " + sEnd + ", the next request got status " + std::to_string(again.iStatus) +
                ": " + again.sOut + "\n" + failureStack();
        return kUnclean;
      }
      sLine = sEnd;
      if (leaksFound()) {
        sLine += "\n" + failureStack();
        return kLeaked;
      }
      return kClean;
    });
    if (c.notReached()) break;
    if (c.clean()) {
      note(iNth, c.sLine);
      continue;
    }
    const std::string sBad = c.iSignal != 0 ? "signal " + std::to_string(c.iSignal)
                             : c.iExit == kLeaked ? "leak after " + c.sLine
                                                  : c.sLine.substr(0, c.sLine.find_first_of("<\n"));
    note(iNth, "BAD " + sBad);
    if (getenv("TESK_FAULTS_VERBOSE"))
      std::printf("[ verbose  ] %s %ld: %s\n", sCase.c_str(), iNth, symbolized(c.describe()).c_str());
    if (knownReason(sCase, iNth)) continue;
    ADD_FAILURE() << sCase << ": allocation " << iNth << " failed: " << symbolized(c.describe());
  }
  std::printf("[ summary  ] %s: %ld allocations\n", sCase.c_str(), iNth - 1);
  for (const auto& run : runs) {
    const long iFirst = run.second.first, iLast = run.second.second;
    const char* pcKnown = knownReason(sCase, iFirst);
    const bool bBad = run.first.compare(0, 4, "BAD ") == 0;
    std::printf("[ summary  ]   %ld-%ld %s%s%s\n", iFirst, iLast, run.first.c_str(),
                pcKnown ? (bBad ? " KNOWN: " : " (known to end badly, ended cleanly here): ") : "",
                pcKnown ? pcKnown : "");
  }
  // A first call loads and builds what the service needs; a warm add request
  // allocates nothing in the engine at all, so only the first calls show
  // that the counting reaches it.
  if (!GetParam().bWarm)
    EXPECT_GT(iNth, 10) << "a request that allocates almost nothing: the counting is not reaching the engine";
}

// The first allocation of a thread's first request.
TEST(AllocationFailureOfAThread, FirstRequestOfAThread) {
  size_t n;
  const Request& r = requests(&n)[0];
  const Outcome warm = send(r, 0);
  ASSERT_NE(warm.sOut.find(r.pcAnswer), std::string::npos);
  const ChildResult c = runInChild([&](std::string& sLine) {
    Outcome o{};
    bool bFailed = false;
    std::thread t([&] {
      o = send(r, 1);
      bFailed = allocationFailed();
    });
    t.join();
    if (!bFailed) return kNotReached;
    std::string sWhy;
    const std::string sEnd = cleanEnd(o.iStatus, o.sOut, o.iFinishCalls, warm.sOut, &sWhy);
    sLine = sEnd.empty() ? sWhy : sEnd;
    return sEnd.empty() ? kUnclean : kClean;
  });
  ASSERT_FALSE(c.notReached());
  if (const char* pcReason = knownReason("FirstRequestOfAThread", 1)) {
    std::printf("[ summary  ] FirstRequestOfAThread: allocation 1 %s%s\n",
                c.clean() ? "ended cleanly, known as: " : "KNOWN: ", pcReason);
    return;
  }
  EXPECT_TRUE(c.clean()) << c.describe();
}

std::vector<Param> params() {
  size_t n;
  requests(&n);
  std::vector<Param> v;
  for (size_t i = 0; i < n; ++i) {
    v.push_back({i, false});
    v.push_back({i, true});
  }
  return v;
}
INSTANTIATE_TEST_SUITE_P(Requests, AllocationFailure, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& i) { return name(i.param); });

}  // namespace
