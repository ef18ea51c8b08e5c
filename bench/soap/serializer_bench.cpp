// File: serializer_bench.cpp
// Writing whole replies into a transport that consumes every buffer: ns per
// reply and heap allocations per reply, counted by replacing the global
// allocation functions. Each iteration is one request's work: prepare the
// message, build the reply, write it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "SOAPTransport.h"
#include "soap/SoapFault.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapSerializer.h"

#include "CountingNew.h"

namespace {

// Consumes every buffer at once and only counts the bytes.
class NullTransport : public SOAPTransport {
 public:
  int sendBytes(const char* text, const void*) override {
    ++m_lPieces;
    for (const char* p = text; *p; ++p) ++m_lBytes;
    return STREAM_AT_END;
  }
  int getBytes(char*, int* length) override {
    *length = 0;
    return STREAM_AT_END;
  }
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK) override {}
  const char* getRequestValue(int) override { return nullptr; }
  const char* getSessionKey() override { return ""; }
  TESK_PROTOCOL_TYPE getProtocolType() override { return TESK_PROTOCOL_HTTP; }
  int getRequestMethod() override { return TESK_METHOD_POST; }
  void finishOutput() override {}
  long m_lBytes = 0;
  long m_lPieces = 0;
};

// name is a char* because the serializer takes the address of the value, which for a string is the
// address of the pointer.
struct Point {
  int x;
  int y;
  char* name;
};

// Callback for addOutputCmplxParam, which receives it as a void*. Both handles arrive untyped and
// are cast back here, so the parameter list has to stay as the serializer calls it. It writes the
// enclosing tags itself and leaves the members to serializeAsElement.
int writePoint(void* object, void* serializer, bool) {
  auto* pSer = static_cast<IWrapperSoapSerializer*>(serializer);
  auto* p = static_cast<Point*>(object);
  pSer->serialize("<point xsi:type=\"ns2:Point\" xmlns:ns2=\"urn:geo\">", nullptr);
  pSer->serializeAsElement("x", &p->x, XSDT_INT);
  pSer->serializeAsElement("y", &p->y, XSDT_INT);
  pSer->serializeAsElement("name", &p->name, XSDT_STRING);
  pSer->serialize("</point>", nullptr);
  return 0;
}

// Runs build once to let the buffers and the formatter grow, then measures it.
template <typename Build>
void replyLoop(benchmark::State& state, Build build) {
  SoapKeywordMapping::initialize();
  SoapFault::initialize();
  SoapSerializer::ms_bServer = false;  // the benchmark keeps its values
  SoapSerializer s;
  NullTransport t;
  auto once = [&] {
    s.init();
    s.setSoapVersion(SOAPVER_11);
    s.setStyle(STYLE_RPC);
    s.setCurrentProviderType(PROVIDER_CPP_RPC);
    build(s);
    s.setOutputStream(&t);
  };
  once();
  const long before = tesk_counting::allocations();
  t.m_lBytes = 0;
  t.m_lPieces = 0;
  for (auto _ : state) once();
  const long allocations = tesk_counting::allocations() - before;
  state.counters["allocs/reply"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["pieces/reply"] =
      benchmark::Counter(static_cast<double>(t.m_lPieces), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(t.m_lBytes);
}

void BM_AddReply(benchmark::State& state) {
  replyLoop(state, [](SoapSerializer& s) {
    int five = 5;
    s.createSoapMethod("addResponse", "http://tesk.example/calculator");
    s.addOutputParam("addReturn", &five, XSDT_INT);
  });
}
BENCHMARK(BM_AddReply);

void BM_StringArrayReply100(benchmark::State& state) {
  std::vector<std::string> texts;
  std::vector<char*> items;
  for (int i = 0; i < 100; ++i) texts.push_back("item text number " + std::to_string(i));
  // A second loop is needed because push_back can move the strings when the vector grows, which
  // may invalidate pointers to their characters. Once texts is complete the addresses stay valid.
  for (std::string& text : texts) items.push_back(&text[0]);
  replyLoop(state, [&](SoapSerializer& s) {
    // The array only borrows the pointers; texts and items remain the owners and outlive
    // replyLoop.
    Tesk_Array array = {items.data(), static_cast<int>(items.size())};
    s.createSoapMethod("listResponse", "http://tesk.example/list");
    s.addOutputBasicArrayParam(&array, XSDT_STRING, "names");
  });
}
BENCHMARK(BM_StringArrayReply100);

void BM_StructReply(benchmark::State& state) {
  static char name[] = "origin & centre";
  static Point point = {3, 4, name};
  replyLoop(state, [](SoapSerializer& s) {
    s.createSoapMethod("getPointResponse", "http://tesk.example/geo");
    s.addOutputCmplxParam(&point, reinterpret_cast<void*>(&writePoint), nullptr, "point", "urn:geo");
  });
}
BENCHMARK(BM_StructReply);

void BM_String64KReply(benchmark::State& state) {
  // 65536 characters that need no escaping. pcText exists because addOutputParam is given the
  // address of a char*, not the characters themselves.
  static std::string text(64 * 1024, 'a');
  static char* pcText = &text[0];
  replyLoop(state, [](SoapSerializer& s) {
    s.createSoapMethod("echoResponse", "http://tesk.example/echo");
    s.addOutputParam("echoReturn", &pcText, XSDT_STRING);
  });
}
BENCHMARK(BM_String64KReply);

// echoIntegerArray(1000)'s reply: the formatting of a thousand int items, and
// the pieces the reply reaches the transport in.
void BM_IntArrayReply1000(benchmark::State& state) {
  std::vector<int> values;
  for (int i = 0; i < 1000; ++i) values.push_back(i * 7919 - 3000000);
  replyLoop(state, [&](SoapSerializer& s) {
    Tesk_Array array = {values.data(), static_cast<int>(values.size())};
    s.createSoapMethod("echoIntegerArrayResponse", "http://tesk.example/interop");
    s.addOutputBasicArrayParam(&array, XSDT_INT, "return");
  });
}
BENCHMARK(BM_IntArrayReply1000);

}  // namespace

BENCHMARK_MAIN();
