// File: deserializer_bench.cpp
// Reading whole requests from an in-memory byte source: ns per request and
// heap allocations per request. Allocations are counted by interposing the C
// library's allocation functions, so the parser library, expat and
// operator new (which allocates through malloc) are all counted. Each
// iteration is one request's work on a pooled deserializer: init, bind the
// transport, read the envelope, header and body, read the parameters, free
// what the service received, drain the transport.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "frame/TeskConfig.h"
#include "soap/SoapDeSerializer.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

#include "CountingMalloc.h"

namespace {

// Declares the prefixes that the operations below rely on, such as xsd, xsi and enc. The two open
// elements are closed by kEnvelopeEnd in reverse order.
const char kEnvelopeStart[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>";
const char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string request(const std::string& sOperation) { return kEnvelopeStart + sOperation + kEnvelopeEnd; }

// Runs at the start of each benchmark but does its work once per process. A plain flag is enough
// because the benchmarks here are registered without extra threads. The configuration stays
// allocated until the process ends.
void setUp() {
  static bool s_bDone = false;
  if (s_bDone) return;
  s_bDone = true;
  g_pConfig = new TeskConfig();
  // Copies the path with its terminating zero into a writable buffer; the length passed on leaves
  // the zero out. A path of 5 characters gives a vector of 6 and a length of 5.
  std::vector<char> path(TESK_XMLPARSER_PATH, TESK_XMLPARSER_PATH + std::strlen(TESK_XMLPARSER_PATH) + 1);
  g_pConfig->setValue(static_cast<int>(path.size() - 1), CONF_XML_PARSER, path.data());
  // Comes after the parser path has been stored, so that the path is in the configuration when the
  // factory starts.
  XMLParserFactory::initialize();
  TypeMapping::initialize();
  URIMapping::initialize();
}

// Runs body once per iteration on a reused deserializer over the request.
template <class Body>
void runRequests(benchmark::State& state, const std::string& sXml, TESK_BINDING_STYLE style, const char* pcOperation,
                 Body body) {
  setUp();
  SoapDeSerializer dz;
  FakeTransport transport(sXml, 0);
  long lAllocations = 0;
  for (auto _ : state) {
    transport.m_iPos = 0;
    const long lBefore = tesk_counting::threadAllocations();
    dz.init();
    dz.setInputStream(&transport);
    dz.setStyle(style);
    dz.getVersion();
    dz.getHeader();
    dz.checkMessageBody(pcOperation, nullptr);
    body(dz);
    dz.flushInputStream();
    lAllocations += tesk_counting::threadAllocations() - lBefore;
    if (dz.getStatus() != 0) state.SkipWithError("the request did not read");
  }
  state.counters["allocs/req"] =
      benchmark::Counter(static_cast<double>(lAllocations), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sXml.size()));
}

void BM_AddRequest(benchmark::State& state) {
  const std::string sXml = request(
      "<ns1:add xmlns:ns1=\"urn:calc\"><a xsi:type=\"xsd:int\">2</a>"
      "<b xsi:type=\"xsd:int\">3</b></ns1:add>");
  runRequests(state, sXml, STYLE_RPC, "add", [](SoapDeSerializer& dz) {
    // Consuming the sum keeps both values in use, so the optimizer cannot drop them.
    benchmark::DoNotOptimize(dz.getElementAsInt("a", nullptr) + dz.getElementAsInt("b", nullptr));
  });
}
BENCHMARK(BM_AddRequest);

void BM_StringArray100(benchmark::State& state) {
  std::string sItems;
  for (int i = 0; i < 100; ++i) sItems += "<item>text number " + std::to_string(i) + "</item>";
  const std::string sXml = request("<ns1:echo xmlns:ns1=\"urn:e\"><inputArray enc:arrayType=\"xsd:string[100]\">" +
                                   sItems + "</inputArray></ns1:echo>");
  runRequests(state, sXml, STYLE_RPC, "echo", [](SoapDeSerializer& dz) {
    Tesk_Array a = dz.getBasicArray(XSDT_STRING, "inputArray", nullptr);
    for (int i = 0; i < a.count; ++i) std::free(static_cast<char**>(a.elements)[i]);
    std::free(a.elements);
  });
}
BENCHMARK(BM_StringArray100);

struct Point {
  int id;
  int x;
  int y;
  char* label;
};

// calloc leaves label null, so deletePoint can be called on an object whose label was not read;
// free accepts a null pointer.
void* createPoint(void*, bool, int) { return std::calloc(1, sizeof(Point)); }
// Releases the label before the object that holds its pointer. It serves both as the callback
// given to the deserializer and as the benchmark's own clean-up.
void deletePoint(void* p, bool, int) {
  std::free(static_cast<Point*>(p)->label);
  std::free(p);
}
// Reads the members in the order of the request: the attribute on the start tag first, then the
// child elements. The status returned tells the caller whether all of these reads went well.
int deserializePoint(void* pObject, void* pHandle) {
  IWrapperSoapDeSerializer* dz = static_cast<IWrapperSoapDeSerializer*>(pHandle);
  Point* p = static_cast<Point*>(pObject);
  p->id = dz->getAttributeAsInt("id", nullptr);
  p->x = dz->getElementAsInt("x", nullptr);
  p->y = dz->getElementAsInt("y", nullptr);
  p->label = dz->getElementAsString("label", nullptr);
  return dz->getStatus();
}

void BM_StructCallback(benchmark::State& state) {
  const std::string sXml =
      request("<move xmlns=\"urn:m\"><p id=\"7\"><x>10</x><y>20</y><label>corner</label></p></move>");
  runRequests(state, sXml, STYLE_DOCUMENT, "move", [](SoapDeSerializer& dz) {
    void* p = dz.getCmplxObject(reinterpret_cast<void*>(&deserializePoint), reinterpret_cast<void*>(&createPoint),
                                reinterpret_cast<void*>(&deletePoint), "p", nullptr);
    if (p) deletePoint(p, false, 0);
  });
}
BENCHMARK(BM_StructCallback);

void BM_String64KiB(benchmark::State& state) {
  const std::string sXml = request("<put xmlns=\"urn:p\"><data>" + std::string(64 * 1024, 'x') + "</data></put>");
  runRequests(state, sXml, STYLE_DOCUMENT, "put",
              [](SoapDeSerializer& dz) { std::free(dz.getElementAsString("data", nullptr)); });
}
BENCHMARK(BM_String64KiB);

}  // namespace

BENCHMARK_MAIN();
