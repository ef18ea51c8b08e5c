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

// The shared requests, one with a header block that no handler takes (the
// request's header is read into blocks and echoed in the reply) and two of
// binary values.
const Request* cases(size_t* pCount) {
  static const std::vector<Request> kCases = [] {
    size_t n;
    const Request* p = requests(&n);
    std::vector<Request> v(p, p + n);
    v.push_back({"InteropEchoStringWithHeader", "InteropBase", "echoString",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
                 "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Header>"
                 "<t:Trace xmlns:t=\"urn:trace\" t:hop=\"1\"><t:id kind=\"a\">42</t:id>x</t:Trace>"
                 "</SOAP-ENV:Header><SOAP-ENV:Body>"
                 "<ns1:echoString xmlns:ns1=\"http://soapinterop.org/\"><inputString xsi:type=\"xsd:string\">"
                 "a &amp; b</inputString></ns1:echoString></SOAP-ENV:Body></SOAP-ENV:Envelope>",
                 // the echoed block (the body is compared whole all the same)
                 "<ns3:id kind=\"a\">42</ns3:id>x</ns3:Trace></SOAP-ENV:Header>"});
    // Binary values: decoded into blocks of their own.
    v.push_back({"InteropEchoBase64", "InteropBase", "echoBase64",
                 envelope("<ns1:echoBase64 xmlns:ns1=\"http://soapinterop.org/\"><inputBase64 "
                          "xsi:type=\"xsd:base64Binary\">aGVsbG8=</inputBase64></ns1:echoBase64>"),
                 ">aGVsbG8=</return>"});
    v.push_back({"InteropEchoHexBinary", "InteropBase", "echoHexBinary",
                 envelope("<ns1:echoHexBinary xmlns:ns1=\"http://soapinterop.org/\"><inputHexBinary "
                          "xsi:type=\"xsd:hexBinary\">68656C6C6F</inputHexBinary></ns1:echoHexBinary>"),
                 ">68656C6C6F</return>"});
    return v;
  }();
  *pCount = kCases.size();
  return kCases.data();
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

// The failing allocation's call site: the innermost function of the
// project's own sources (not the standard library's templates, not this
// test's allocator) on the failure stack (FailingAlloc.h), by its name
// without the parameter list, e.g. "SoapMethod::addOutputParam". Found
// through addr2line, inlined frames included, so that the plain and the
// AddressSanitizer build name the same place. Empty when the stack names
// none (a child killed before it could tell).
std::string callSite(const std::string& sStack) {
  static const std::regex frame("^(/[^ ]+) (0x[0-9a-f]+)$");
  static const std::regex anonymous("\\(anonymous namespace\\)");
  const std::string sSources = TESK_SOURCE_DIR "/";
  size_t iStart = 0;
  while (iStart < sStack.size()) {
    size_t iEnd = sStack.find('\n', iStart);
    if (iEnd == std::string::npos) iEnd = sStack.size();
    const std::string sLine = sStack.substr(iStart, iEnd - iStart);
    iStart = iEnd + 1;
    std::smatch m;
    if (!std::regex_match(sLine, m, frame)) continue;
    const std::string sCmd = "addr2line -f -C -i -e '" + m[1].str() + "' " + m[2].str() + " 2>/dev/null";
    FILE* p = popen(sCmd.c_str(), "r");
    if (!p) continue;
    // Pairs of lines: the function, then its file:line; innermost first.
    std::vector<std::string> lines;
    char ac[4096];
    while (fgets(ac, sizeof ac, p)) {
      std::string s(ac);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      lines.push_back(s);
    }
    pclose(p);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
      const std::string& sFile = lines[i + 1];
      if (sFile.compare(0, sSources.size(), sSources) != 0) continue;
      if (sFile.compare(sSources.size(), 6, "tests/") == 0) continue;  // this test's own code
      const std::string sName = std::regex_replace(lines[i], anonymous, "{anonymous}");
      return sName.substr(0, sName.find('('));
    }
  }
  return "";
}

// Failing allocations known to end badly, described with their stacks in
// the maintainers' notes; they stay listed here, and visible in the
// summary, until the code is fixed. Keyed by the failing allocation's call
// site (callSite), which does not move when a request's allocations are
// counted anew: TESK_FAULTS_VERBOSE=1 prints every bad end with its site and
// the stack of its failed allocation. Leaks are seen only in the
// AddressSanitizer build.
struct Known {
  const char* pcSite;
  const char* pcReason;
};
// The echoString service holds the text it read while it builds its reply;
// a serializer operation that throws there unwinds through the service,
// which does not free it.
const char kServiceText[] = "leak: the service's input text, when building its reply throws through it";
const Known kKnown[] = {
    {"SoapBody::takeMethod", kServiceText},
    {"SoapMethod::setLocalName", kServiceText},
    {"SoapMethod::setUri", kServiceText},
    {"SoapSerializer::setPrefix", kServiceText},
};
const char* knownReason(const std::string& sSite) {
  for (const Known& k : kKnown)
    if (sSite == k.pcSite) return k.pcReason;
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
  return std::string(cases(&n)[p.iRequest].pcName) + (p.bWarm ? "Warm" : "FirstCall");
}

void PrintTo(const Param& p, std::ostream* pOut) { *pOut << name(p); }

class AllocationFailure : public ::testing::TestWithParam<Param> {};

TEST_P(AllocationFailure, EveryFailureEndsCleanly) {
  size_t nRequests;
  const Request& r = cases(&nRequests)[GetParam().iRequest];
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

  // How each failure ended, as runs of allocations that ended alike (a bad
  // end with its call site).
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
        sLine = "after ending as " + sEnd + ", the next request got status " + std::to_string(again.iStatus) + ": " +
                again.sOut + "\n" + failureStack();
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
    const std::string sBad = c.iSignal != 0       ? "signal " + std::to_string(c.iSignal)
                             : c.iExit == kLeaked ? "leak after " + c.sLine.substr(0, c.sLine.find('\n'))
                                                  : c.sLine.substr(0, c.sLine.find_first_of("<\n"));
    const std::string sSite = callSite(c.sLine);
    const char* pcKnown = knownReason(sSite);
    note(iNth, "BAD " + sBad + " at " + (sSite.empty() ? std::string("an unknown site") : sSite) +
                   (pcKnown ? std::string(" KNOWN: ") + pcKnown : std::string()));
    if (getenv("TESK_FAULTS_VERBOSE"))
      std::printf("[ verbose  ] %s %ld at %s: %s\n", sCase.c_str(), iNth, sSite.c_str(),
                  symbolized(c.describe()).c_str());
    if (pcKnown) continue;
    ADD_FAILURE() << sCase << ": allocation " << iNth << " failed at " << sSite << ": " << symbolized(c.describe());
  }
  std::printf("[ summary  ] %s: %ld allocations\n", sCase.c_str(), iNth - 1);
  for (const auto& run : runs)
    std::printf("[ summary  ]   %ld-%ld %s\n", run.second.first, run.second.second, run.first.c_str());
  // A first call loads and builds what the service needs; a warm add request
  // allocates nothing in the engine at all, so only the first calls show
  // that the counting reaches it.
  if (!GetParam().bWarm) {
    EXPECT_GT(iNth, 10) << "a request that allocates almost nothing: the counting is not reaching the engine";
  }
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
  EXPECT_TRUE(c.clean()) << c.describe();
}

std::vector<Param> params() {
  size_t n;
  cases(&n);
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
