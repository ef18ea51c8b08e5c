// File: LoaderFailureTest.cpp
// Fails the engine's Nth dlopen or dlsym, for N = 1, 2, ... until the work
// needs fewer than N, each N in a child process: at start-up (the XML parser
// and transport libraries) the engine must refuse to start with an exception
// that names the library and the reason, and start when asked again; on a
// service's first request (the service library and its handler libraries)
// the request must end in a whole Server fault, the trace log must name the
// library and the reason, and the next request must be answered.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ChildRun.h"
#include "FailingLoader.h"
#include "FakeTransport.h"
#include "FaultsSupport.h"
#include "TeskException.h"
#include "TeskServer.h"

using namespace faults;

namespace {

struct Outcome {
  int iStatus;
  std::string sOut;
  int iFinishCalls;
};
Outcome send(const Request& r) {
  FakeTransport t(r.sBody);
  t.setService(r.pcService);
  t.setOperation(r.pcOperation);
  const int iStatus = process_request(&t);
  return {iStatus, t.output(), t.m_iFinishCalls};
}

std::string fileText(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a failed load must say: the library in quotes, then the reason.
std::string named() { return "'" + failedLibrary() + "': " + injectedReason(); }

class LoaderFailure : public ::testing::Test {
 protected:
  void SetUp() override { writeHome(m_Home); }
  std::string log() const { return fileText(m_Home.path("tesk.log")); }
  TempHome m_Home;
};

TEST_F(LoaderFailure, StartUpRefusesNamingTheLibraryThenStarts) {
  size_t n;
  const Request& r = requests(&n)[0];
  int iNth = 1;
  for (; iNth < 1000; ++iNth) {
    const ChildResult c = runInChild([&](std::string& sLine) {
      const size_t iLogBefore = log().size();
      failLoaderCall(iNth);
      int iStart = 0;
      std::string sWhat;
      int iCode = 0;
      bool bThrown = false;
      try {
        iStart = initialize_module(1);
      } catch (TeskException& e) {
        bThrown = true;
        sWhat = e.what();
        iCode = e.getExceptionCode();
      }
      failLoaderCall(0);
      if (!loaderCallFailed()) {
        if (iStart != 0 || bThrown) {
          sLine = "start-up failed with nothing failing: " + sWhat;
          return kUnclean;
        }
        return kNotReached;
      }
      sLine = failedCall() + " of " + failedLibrary() + ": ";
      if (!bThrown) {
        sLine += "start-up went on (returned " + std::to_string(iStart) + ") without the library";
        return kUnclean;
      }
      if (iCode != SERVER_ENGINE_LOADING_PARSER_FAILED && iCode != SERVER_ENGINE_LOADING_TRANSPORT_FAILED) {
        sLine += "raised code " + std::to_string(iCode) + ": " + sWhat;
        return kUnclean;
      }
      if (sWhat.find(named()) == std::string::npos) {
        sLine += "the exception does not name the library and the reason: " + sWhat;
        return kUnclean;
      }
      const std::string sLog = log().substr(iLogBefore);
      if (sLog.find(named()) == std::string::npos) {
        sLine += "the trace log does not name the library and the reason: " + sLog;
        return kUnclean;
      }
      // The host may try again: shutdown, start-up, and a request answered.
      uninitialize_module();
      try {
        if (initialize_module(1) != 0) {
          sLine += "a second start-up failed";
          return kUnclean;
        }
      } catch (TeskException& e) {
        sLine += std::string("a second start-up raised: ") + e.what();
        return kUnclean;
      }
      const Outcome o = send(r);
      if (o.iStatus != 0 || o.sOut.find(r.pcAnswer) == std::string::npos) {
        sLine += "after a second start-up a request got: " + o.sOut;
        return kUnclean;
      }
      uninitialize_module();
      if (leaksFound()) {
        sLine += "leaked";
        return kLeaked;
      }
      return kClean;
    });
    if (c.notReached()) break;
    EXPECT_TRUE(c.clean()) << "start-up, loader call " << iNth << ": " << c.describe();
  }
  // A parser and a transport library, each opened and two entry points found.
  EXPECT_GE(iNth - 1, 6);
  std::printf("[ summary  ] start-up: %d loader calls\n", iNth - 1);
}

// The module started, each request the first of its service.
class RequestLoaderFailure : public LoaderFailure, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    LoaderFailure::SetUp();
    ASSERT_EQ(initialize_module(1), 0);
  }
  void TearDown() override { uninitialize_module(); }
};

TEST_P(RequestLoaderFailure, FirstRequestFaultsNamingTheLibraryThenServes) {
  size_t n;
  const Request& r = requests(&n)[GetParam()];
  int iNth = 1;
  for (; iNth < 1000; ++iNth) {
    const ChildResult c = runInChild([&](std::string& sLine) {
      const size_t iLogBefore = log().size();
      failLoaderCall(iNth);
      const Outcome o = send(r);
      failLoaderCall(0);
      if (!loaderCallFailed()) {
        if (o.iStatus != 0 || o.sOut.find(r.pcAnswer) == std::string::npos) {
          sLine = "wrong reply with nothing failing: " + o.sOut;
          return kUnclean;
        }
        return kNotReached;
      }
      sLine = failedCall() + " of " + failedLibrary() + ": ";
      const std::string sFault = faultOf(o.sOut);
      if (o.iStatus != 0 || o.iFinishCalls != 1 || sFault != "Server") {
        sLine += "status " + std::to_string(o.iStatus) + ", not a whole Server fault: " + o.sOut;
        return kUnclean;
      }
      const std::string sLog = log().substr(iLogBefore);
      if (sLog.find(named()) == std::string::npos) {
        sLine += "the trace log does not name the library and the reason: " + sLog;
        return kUnclean;
      }
      const Outcome again = send(r);
      if (again.iStatus != 0 || again.sOut.find(r.pcAnswer) == std::string::npos) {
        sLine += "the next request got: " + again.sOut;
        return kUnclean;
      }
      if (leaksFound()) {
        sLine += "leaked";
        return kLeaked;
      }
      return kClean;
    });
    if (c.notReached()) break;
    EXPECT_TRUE(c.clean()) << r.pcName << ", loader call " << iNth << ": " << c.describe();
  }
  // The service library opened and its two entry points found, at least.
  EXPECT_GE(iNth - 1, 3);
  std::printf("[ summary  ] %s: %d loader calls\n", r.pcName, iNth - 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestLoaderFailure, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           size_t n;
                           return std::string(requests(&n)[i.param].pcName);
                         });

}  // namespace
