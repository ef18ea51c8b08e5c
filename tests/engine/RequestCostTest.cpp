// File: RequestCostTest.cpp
// What a request costs besides its work, against the default home
// (build/home): the heap allocations of a whole Calculator add request in
// steady state, counted by replacing malloc, calloc and realloc of this
// program (operator new allocates through malloc) on the request's thread
// while process_request runs; that the reply model the serializer reuses
// keeps nothing of the last reply; and that only a request that takes a
// session-scope instance asks the transport for its session key (asking may
// make a host start a session).
//
// The allocation count needs the C library's allocator: the program is not
// built with the sanitizers, which bring their own.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SOAPTransport.h"
#include "TeskServer.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

thread_local bool t_bCounting = false;
thread_local long t_lAllocations = 0;

inline void count() {
  if (t_bCounting) ++t_lAllocations;
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  count();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

namespace {

// Hands out one request at once, consumes every reply buffer, allocates
// nothing itself, and counts the session keys it is asked for.
class CostTransport : public SOAPTransport {
 public:
  CostTransport(const std::string& sRequest, const char* pcService, const char* pcOperation,
                const char* pcSession = "s-1")
      : m_rRequest(sRequest), m_pcService(pcService), m_pcOperation(pcOperation), m_pcSession(pcSession) {
    m_acReply[0] = '\0';
  }
  int sendBytes(const char* text, const void*) override {
    // The start of the reply is kept, for the check of what came back.
    const size_t n = std::strlen(m_acReply);
    std::strncat(m_acReply, text, sizeof(m_acReply) - n - 1);
    return STREAM_AT_END;
  }
  int getBytes(char* buffer, int* length) override {
    const size_t n = std::min(m_rRequest.size() - m_iPos, static_cast<size_t>(*length));
    std::memcpy(buffer, m_rRequest.data() + m_iPos, n);
    m_iPos += n;
    *length = static_cast<int>(n);
    return m_iPos < m_rRequest.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK) override {}
  const char* getRequestValue(int id) override {
    return id == TESK_REQUEST_SERVICE ? m_pcService : id == TESK_REQUEST_OPERATION ? m_pcOperation : nullptr;
  }
  const char* getSessionKey() override {
    ++m_iSessionKeys;
    return m_pcSession;
  }
  TESK_PROTOCOL_TYPE getProtocolType() override { return TESK_PROTOCOL_HTTP; }
  int getRequestMethod() override { return TESK_METHOD_POST; }
  void finishOutput() override {}

  std::string reply() const { return m_acReply; }
  int m_iSessionKeys = 0;

 private:
  const std::string& m_rRequest;
  const char* m_pcService;
  const char* m_pcOperation;
  const char* m_pcSession;
  size_t m_iPos = 0;
  char m_acReply[2048];
};

class DefaultHome : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TESK_HOME", TESK_DEFAULT_HOME, 1);
    ASSERT_EQ(initialize_module(1), 0);
  }
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }
};
const ::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new DefaultHome());

// The add request is the one bench/engine times.
std::string envelope(const std::string& sBody) {
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
         sBody + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
const std::string kAdd = envelope(
    "<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a xsi:type=\"xsd:int\">2</a>"
    "<b xsi:type=\"xsd:int\">3</b></ns1:add>");
std::string counterRequest(const char* pcOperation) {
  return envelope(std::string("<ns1:") + pcOperation + " xmlns:ns1=\"http://tesk.example.org/Counter\"/>");
}

// The whole add request, the parser's work included.
constexpr long kAllocationLimit = 10;

long addRequestAllocations(const char* pcService) {
  CostTransport t(kAdd, pcService, "add");
  t_lAllocations = 0;
  t_bCounting = true;
  const int iStatus = process_request(&t);
  t_bCounting = false;
  EXPECT_EQ(iStatus, 0);
  EXPECT_NE(t.reply().find("<addReturn xsi:type=\"xsd:int\">5</addReturn>"), std::string::npos) << t.reply();
  return t_lAllocations;
}

TEST(RequestCost, AddRequestAllocatesLittleInSteadyState) {
  for (const char* pcService : {"Calculator", "CCalculator"}) {
    SCOPED_TRACE(pcService);
    // The first requests load the libraries and fill the pools.
    for (int i = 0; i < 20; ++i) addRequestAllocations(pcService);
    long lMost = 0;
    for (int i = 0; i < 50; ++i) lMost = std::max(lMost, addRequestAllocations(pcService));
    EXPECT_LE(lMost, kAllocationLimit) << "heap allocations of one add request";
  }
}

// The serializer of a thread is reused, its reply model emptied between
// messages: after replies with header blocks, structs, arrays, faults and
// several parameters, an add reply carries nothing of them.
TEST(RequestCost, ARepliesModelKeepsNothingOfTheLastReply) {
  auto interop = [](const std::string& sOp, const std::string& sParams) {
    return envelope("<ns1:" + sOp + " xmlns:ns1=\"http://soapinterop.org/\">" + sParams + "</ns1:" + sOp + ">");
  };
  const std::string kAddReply =
      "<?xml version='1.0' encoding='utf-8' ?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
      "<ns1:addResponse xmlns:ns1=\"http://tesk.example.org/Calculator\">"
      "<addReturn xsi:type=\"xsd:int\">5</addReturn></ns1:addResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Earlier {
    const char* pcService;
    const char* pcOperation;
    std::string sRequest;
    const char* pcExpect;  // a part of its reply
  };
  const Earlier earlier[] = {
      {"InteropBase", "echoStruct",
       interop("echoStruct",
               "<inputStruct xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"http://soapinterop.org/xsd\">"
               "<varString xsi:type=\"xsd:string\">s</varString><varInt xsi:type=\"xsd:int\">1</varInt>"
               "<varFloat xsi:type=\"xsd:float\">1.5</varFloat></inputStruct>"),
       "ProcessingTime"},
      {"InteropBase", "echoIntegerArray",
       interop("echoIntegerArray",
               "<inputIntegerArray xsi:type=\"enc:Array\" enc:arrayType=\"xsd:int[2]\">"
               "<item xsi:type=\"xsd:int\">7</item><item xsi:type=\"xsd:int\">8</item></inputIntegerArray>"),
       "echoIntegerArrayResponse"},
      {"Calculator", "div",
       envelope("<ns1:div xmlns:ns1=\"http://tesk.example.org/Calculator\"><a xsi:type=\"xsd:int\">1</a>"
                "<b xsi:type=\"xsd:int\">0</b></ns1:div>"),
       "Fault>"},
      {"Calculator", "add", envelope("<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>"), "Fault>"},
      {"Counter", "increment", counterRequest("increment"), "incrementReturn"},
  };
  for (const Earlier& e : earlier) {
    SCOPED_TRACE(std::string(e.pcService) + " " + e.pcOperation);
    CostTransport first(e.sRequest, e.pcService, e.pcOperation, "reuse");
    ASSERT_EQ(process_request(&first), 0);
    EXPECT_NE(first.reply().find(e.pcExpect), std::string::npos) << first.reply();
    CostTransport add(kAdd, "Calculator", "add");
    ASSERT_EQ(process_request(&add), 0);
    EXPECT_EQ(add.reply(), kAddReply);
  }
}

TEST(RequestCost, OnlySessionScopeAsksForTheSessionKey) {
  // Calculator and its flows are request scope: no key is asked for, also
  // when the request fails.
  CostTransport add(kAdd, "Calculator", "add");
  ASSERT_EQ(process_request(&add), 0);
  EXPECT_NE(add.reply().find("addReturn"), std::string::npos) << add.reply();
  EXPECT_EQ(add.m_iSessionKeys, 0);
  const std::string sBad = envelope("<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>");
  CostTransport bad(sBad, "Calculator", "add");
  ASSERT_EQ(process_request(&bad), 0);
  EXPECT_NE(bad.reply().find("Fault>"), std::string::npos) << bad.reply();
  EXPECT_EQ(bad.m_iSessionKeys, 0);

  // Counter is session scope: the key is asked for, and each key keeps its
  // own instance.
  const std::string sIncrement = counterRequest("increment");
  auto increment = [&](const char* pcSession) {
    CostTransport t(sIncrement, "Counter", "increment", pcSession);
    EXPECT_EQ(process_request(&t), 0);
    EXPECT_GE(t.m_iSessionKeys, 1);
    const std::string sReply = t.reply();
    const std::string sOpen = "<incrementReturn xsi:type=\"xsd:int\">";
    const size_t a = sReply.find(sOpen);
    return a == std::string::npos ? sReply
                                  : sReply.substr(a + sOpen.size(), sReply.find('<', a + 1) - a - sOpen.size());
  };
  EXPECT_EQ(increment("cost-a"), "1");
  EXPECT_EQ(increment("cost-a"), "2");
  EXPECT_EQ(increment("cost-b"), "1");
  EXPECT_EQ(increment("cost-a"), "3");
}

}  // namespace
