// File: engine_bench.cpp
// Whole requests through process_request against the default home, with an
// in-memory transport that hands out the request and consumes every reply
// buffer: requests per second, ns per request, and heap allocations and locks
// per request, on one thread and on four. Allocations and locks are counted by
// interposing the C library's allocation functions (operator new allocates
// through malloc) and its mutex and read-write lock calls (std::mutex and
// std::shared_mutex lock through them), on the thread that makes them, only
// while process_request runs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <mutex>
#include <string>

#include "FakeTransport.h"
#include "SOAPTransport.h"
#include "TeskServer.h"

#include "CountingLocks.h"
#include "CountingMalloc.h"

namespace {

// Hands out one request and consumes every reply buffer at once.
class BenchTransport : public SOAPTransport {
 public:
  // Keeps a reference and two pointers without copying, so the request and both names must outlive
  // the transport.
  BenchTransport(const std::string& sRequest, const char* pcService, const char* pcOperation)
      : m_rRequest(sRequest), m_pcService(pcService), m_pcOperation(pcOperation) {}
  // Relies on text ending with a zero. Just its length is kept, for the reply bytes counter.
  int sendBytes(const char* text, const void*) override {
    m_lBytes += static_cast<long>(std::strlen(text));
    return STREAM_AT_END;
  }
  int getBytes(char* buffer, int* length) override {
    // The length comes in as the buffer's capacity and goes out as the bytes delivered. A request
    // of 100 bytes read into a buffer of 64 arrives as 64 and then 36.
    const size_t n = std::min(m_rRequest.size() - m_iPos, static_cast<size_t>(*length));
    std::memcpy(buffer, m_rRequest.data() + m_iPos, n);
    m_iPos += n;
    *length = static_cast<int>(n);
    // The end is reported together with the last bytes, so no extra empty read is needed.
    return m_iPos < m_rRequest.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }
  // Nothing to call back later, since sendBytes keeps no buffer after it returns.
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK) override {}
  const char* getRequestValue(int id) override {
    return id == TESK_REQUEST_SERVICE ? m_pcService : id == TESK_REQUEST_OPERATION ? m_pcOperation : nullptr;
  }
  const char* getSessionKey() override { return ""; }
  TESK_PROTOCOL_TYPE getProtocolType() override { return TESK_PROTOCOL_HTTP; }
  int getRequestMethod() override { return TESK_METHOD_POST; }
  void finishOutput() override {}

  long m_lBytes = 0;

 private:
  const std::string& m_rRequest;
  const char* m_pcService;
  const char* m_pcOperation;
  size_t m_iPos = 0;
};

void startEngine() {
  static std::once_flag s_Once;
  // Each benchmark thread comes through here; the first one starts the engine while the others
  // wait, and later benchmarks reuse it.
  std::call_once(s_Once, [] {
    // Set before the engine starts; the 1 overrides an inherited TESK_HOME, so that runs use the
    // same home.
    setenv("TESK_HOME", TESK_DEFAULT_HOME, 1);
    if (initialize_module(1) != 0) abort();
  });
}

// Declares the xsd, xsi and enc prefixes that the bodies rely on; ns1 and ns2 are declared by the
// elements that use them.
std::string envelope(const std::string& sBody) {
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
         sBody + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
std::string interop(const std::string& sOp, const std::string& sParams) {
  return envelope("<ns1:" + sOp + " xmlns:ns1=\"http://soapinterop.org/\">" + sParams + "</ns1:" + sOp + ">");
}
std::string add() {
  return envelope(
      "<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a xsi:type=\"xsd:int\">2</a>"
      "<b xsi:type=\"xsd:int\">3</b></ns1:add>");
}
std::string echoString(size_t n) {
  return interop("echoString", "<inputString xsi:type=\"xsd:string\">" + std::string(n, 'x') + "</inputString>");
}
// The announced size matches the items written: array("int", 2, "7") announces xsd:int[2] and
// holds two items of 7. sItem goes in unescaped, so it must be valid XML text.
std::string array(const char* pcType, int n, const std::string& sItem) {
  std::string s = "<inputArray xsi:type=\"enc:Array\" enc:arrayType=\"xsd:" + std::string(pcType) + "[" +
                  std::to_string(n) + "]\">";
  for (int i = 0; i < n; ++i) s += "<item xsi:type=\"xsd:" + std::string(pcType) + "\">" + sItem + "</item>";
  return s + "</inputArray>";
}
std::string echoStringArray() {
  std::string s = array("string", 100, "item text");
  // find reaches the opening tag and rfind the closing one; 10 is the length of "inputArray". The
  // new name does not contain the old one, so the second search cannot hit the first tag again.
  s.replace(s.find("inputArray"), 10, "inputStringArray");
  s.replace(s.rfind("inputArray"), 10, "inputStringArray");
  return interop("echoStringArray", s);
}
std::string echoIntegerArray() {
  std::string s = array("int", 1000, "123456");
  s.replace(s.find("inputArray"), 10, "inputIntegerArray");
  s.replace(s.rfind("inputArray"), 10, "inputIntegerArray");
  return interop("echoIntegerArray", s);
}
std::string echoStruct() {
  return interop("echoStruct",
                 "<inputStruct xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"http://soapinterop.org/xsd\">"
                 "<varString xsi:type=\"xsd:string\">a struct</varString><varInt xsi:type=\"xsd:int\">42</varInt>"
                 "<varFloat xsi:type=\"xsd:float\">1.5</varFloat></inputStruct>");
}

// One request per iteration. The reply is checked once, before timing.
void runRequests(benchmark::State& state, const char* pcService, const char* pcOperation, const std::string& sRequest) {
  startEngine();
  // One thread checks for all of them. The threads start the timed loop together, so this request
  // stays out of the measurement.
  if (state.thread_index() == 0) {
    FakeTransport check(sRequest);
    check.setService(pcService);
    check.setOperation(pcOperation);
    process_request(&check);
    // "Fault>" finds a fault's closing tag whatever its prefix is. An unexpected reply stops the
    // run, so that the speed of an error path is not reported.
    if (check.output().find("Response") == std::string::npos || check.output().find("Fault>") != std::string::npos)
      state.SkipWithError(("unexpected reply: " + check.output().substr(0, 400)).c_str());
  }
  // Locals of each thread, so adding to them needs no lock that would itself disturb the figures.
  long lAllocations = 0;
  long lLocks = 0;
  long lBytes = 0;
  for (auto _ : state) {
    // A new transport is needed for each pass because reading uses up the request. It is built
    // before the counters are read, so its own cost is in the time but not in those counts.
    BenchTransport t(sRequest, pcService, pcOperation);
    // The counter runs on for the life of the thread, so the difference is what counts: 500 before
    // and 512 after add 12.
    const long lBefore = tesk_counting::threadAllocations();
    const long lLocksBefore = tesk_counting::threadLocks();
    const int iStatus = process_request(&t);
    lAllocations += tesk_counting::threadAllocations() - lBefore;
    lLocks += tesk_counting::threadLocks() - lLocksBefore;
    lBytes += t.m_lBytes;
    benchmark::DoNotOptimize(iStatus);
  }
  state.SetItemsProcessed(state.iterations());
  // kAvgIterations divides the total by the iterations, turning the sums into figures per request.
  state.counters["allocs/req"] =
      benchmark::Counter(static_cast<double>(lAllocations), benchmark::Counter::kAvgIterations);
  state.counters["locks/req"] = benchmark::Counter(static_cast<double>(lLocks), benchmark::Counter::kAvgIterations);
  state.counters["reply bytes"] = benchmark::Counter(static_cast<double>(lBytes), benchmark::Counter::kAvgIterations);
}

// The request is built once per run, outside the loop, and the temporary string lives until
// runRequests returns, as the transport's reference requires.
void BM_CalculatorAdd(benchmark::State& s) { runRequests(s, "Calculator", "add", add()); }
void BM_CCalculatorAdd(benchmark::State& s) { runRequests(s, "CCalculator", "add", add()); }
void BM_EchoString40(benchmark::State& s) { runRequests(s, "InteropBase", "echoString", echoString(40)); }
void BM_EchoStringArray100(benchmark::State& s) { runRequests(s, "InteropBase", "echoStringArray", echoStringArray()); }
void BM_EchoStruct(benchmark::State& s) { runRequests(s, "InteropBase", "echoStruct", echoStruct()); }
void BM_EchoIntegerArray1000(benchmark::State& s) {
  runRequests(s, "InteropBase", "echoIntegerArray", echoIntegerArray());
}
void BM_EchoString64KiB(benchmark::State& s) { runRequests(s, "InteropBase", "echoString", echoString(64 * 1024)); }

// Real time makes the rates follow the wall clock; CPU time would leave out the time that threads
// spend waiting for each other's locks.
#define ENGINE_BENCHMARK(fn) BENCHMARK(fn)->Threads(1)->Threads(4)->UseRealTime()
ENGINE_BENCHMARK(BM_CalculatorAdd);
ENGINE_BENCHMARK(BM_CCalculatorAdd);
ENGINE_BENCHMARK(BM_EchoString40);
ENGINE_BENCHMARK(BM_EchoStringArray100);
ENGINE_BENCHMARK(BM_EchoStruct);
ENGINE_BENCHMARK(BM_EchoIntegerArray1000);
ENGINE_BENCHMARK(BM_EchoString64KiB);

}  // namespace

BENCHMARK_MAIN();
