// File: parser_bench.cpp
// The pull parser on a reused instance, the way the engine uses it, beside
// the ways it could be built, on the same documents:
//   Library   the library's parser (PullParser: its own UTF-8 scanner)
//   Expat     ExpatPullParser, expat with namespace processing under the
//             event-queue wrapper (the library's parser until this scanner)
//   ExpatNsBare, ExpatBare
//             expat alone, with and without namespace processing, with
//             callbacks that do nothing: the ceiling of any wrapper on expat
//   PugiInPlace
//             pugixml parsing a copy of the whole body in place and a walk
//             over the nodes: the ceiling of any wrapper on pugixml, which
//             checks far less than the others (no UTF-8, names, entities,
//             duplicate attributes or namespaces)
// Documents: three request bodies of the peers' benchmark (data/), a SOAP
// envelope with 100 parameters, a 64 KiB text, the smallest document (the
// cost of starting a document), and one attribute value or one text of 1,
// 4 and 16 MiB arriving in 16 KiB pieces (the largest start tag accepted is
// 16 MiB, so that value is 16 MiB less its tag).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ExpatPullParser.h"
#ifndef TESK_BENCH_EXPAT_ONLY
#include "PullParser.h"
#endif

namespace {

// Hands the document out in pieces of at most 16 KiB, as a transport does.
class MemorySource : public TeskIOStream {
 public:
  explicit MemorySource(const std::string& s) : m_s(s) {}
  int sendBytes(const char*, const void*) override { return 0; }
  int getBytes(char* buf, int* len) override {
    size_t n = m_s.size() - m_pos;
    if (n > static_cast<size_t>(*len)) n = static_cast<size_t>(*len);
    if (n > kPiece) n = kPiece;
    std::memcpy(buf, m_s.data() + m_pos, n);
    m_pos += n;
    *len = static_cast<int>(n);
    return m_pos < m_s.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }

 private:
  static constexpr size_t kPiece = 16 * 1024;
  const std::string& m_s;
  size_t m_pos = 0;
};

std::string readData(const char* pcName) {
  std::ifstream in(std::string(TESK_BENCH_DATA_DIR) + "/" + pcName, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& document(int which) {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> d;
    d.push_back(readData("add.xml"));
    d.push_back(readData("echoStringArray100.xml"));
    d.push_back(readData("echoIntegerArray1000.xml"));
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
        "<ns1:echo xmlns:ns1=\"urn:bench\">";
    for (int i = 0; i < 100; ++i)
      s += "<p" + std::to_string(i) + " xsi:type=\"xsd:int\">" + std::to_string(i * 7919) + "</p" + std::to_string(i) +
           ">";
    d.push_back(s + "</ns1:echo></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    d.push_back("<t>" + std::string(64 * 1024, 'x') + "</t>");
    d.push_back("<a/>");
    return d;
  }();
  return docs[static_cast<size_t>(which)];
}

enum Doc { kAdd, kStringArray100, kIntArray1000, kEnvelope100, kText64K, kSmallest };

std::string largeDocument(bool bAttribute, int iMiB) {
  const size_t n = size_t(iMiB) * 1024 * 1024;
  if (bAttribute) {
    const std::string head = "<a v=\"", tail = "\"/>";
    return head + std::string(n - (iMiB == 16 ? head.size() + tail.size() : 0), 'x') + tail;
  }
  return "<a>" + std::string(n, 'x') + "</a>";
}

template <class Parser>
void drain(benchmark::State& state, Parser& parser, const std::string& doc, int64_t* pEvents) {
  MemorySource src(doc);
  parser.setInputStream(&src);
  while (const AnyElement* e = parser.getNextElement(false)) {
    benchmark::DoNotOptimize(e);
    ++*pEvents;
  }
  if (parser.getStatus() != 0) state.SkipWithError("parse failed");
}

template <class Parser>
void runParser(benchmark::State& state, const std::string& doc) {
  Parser parser;
  int64_t events = 0;
  for (auto _ : state) drain(state, parser, doc, &events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

// --- the ceilings ----------------------------------------------------------

void XMLCALL bareStart(void* p, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*>(p); }
void XMLCALL bareEnd(void* p, const XML_Char*) { ++*static_cast<int64_t*>(p); }
void XMLCALL bareChars(void*, const XML_Char*, int) {}

void runExpatBare(benchmark::State& state, const std::string& doc, bool bNamespaces) {
  XML_Parser p = bNamespaces ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr);
  int64_t events = 0;
  for (auto _ : state) {
    XML_ParserReset(p, nullptr);
    XML_SetUserData(p, &events);
    XML_SetElementHandler(p, bareStart, bareEnd);
    XML_SetCharacterDataHandler(p, bareChars);
    if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_OK)
      state.SkipWithError("parse failed");
  }
  XML_ParserFree(p);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

int64_t walk(const pugi::xml_node& n) {
  int64_t c = 0;
  for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) {
    c += 1 + walk(k);
    for (pugi::xml_attribute a = k.first_attribute(); a; a = a.next_attribute()) benchmark::DoNotOptimize(a.value());
  }
  return c;
}

void runPugi(benchmark::State& state, const std::string& doc) {
  std::vector<char> copy(doc.size());
  pugi::xml_document d;
  int64_t events = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), doc.data(), doc.size());
    if (!d.load_buffer_inplace(copy.data(), copy.size())) state.SkipWithError("parse failed");
    events += walk(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

#define TESK_DOC_BENCHMARKS(Name, doc)                                                        \
  void BM_Expat_##Name(benchmark::State& s) { runParser<ExpatPullParser>(s, document(doc)); } \
  void BM_ExpatNsBare_##Name(benchmark::State& s) { runExpatBare(s, document(doc), true); }   \
  void BM_ExpatBare_##Name(benchmark::State& s) { runExpatBare(s, document(doc), false); }    \
  void BM_PugiInPlace_##Name(benchmark::State& s) { runPugi(s, document(doc)); }              \
  BENCHMARK(BM_Expat_##Name);                                                                 \
  BENCHMARK(BM_ExpatNsBare_##Name);                                                           \
  BENCHMARK(BM_ExpatBare_##Name);                                                             \
  BENCHMARK(BM_PugiInPlace_##Name);

TESK_DOC_BENCHMARKS(Add, kAdd)
TESK_DOC_BENCHMARKS(StringArray100, kStringArray100)
TESK_DOC_BENCHMARKS(IntArray1000, kIntArray1000)
TESK_DOC_BENCHMARKS(Envelope100, kEnvelope100)
TESK_DOC_BENCHMARKS(Text64K, kText64K)
TESK_DOC_BENCHMARKS(Smallest, kSmallest)

void BM_Expat_LargeAttribute(benchmark::State& s) {
  runParser<ExpatPullParser>(s, largeDocument(true, static_cast<int>(s.range(0))));
}
void BM_Expat_LargeText(benchmark::State& s) {
  runParser<ExpatPullParser>(s, largeDocument(false, static_cast<int>(s.range(0))));
}
BENCHMARK(BM_Expat_LargeAttribute)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat_LargeText)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

#ifndef TESK_BENCH_EXPAT_ONLY
#define TESK_LIBRARY_BENCHMARK(Name, doc)                                                  \
  void BM_Library_##Name(benchmark::State& s) { runParser<PullParser>(s, document(doc)); } \
  BENCHMARK(BM_Library_##Name);
TESK_LIBRARY_BENCHMARK(Add, kAdd)
TESK_LIBRARY_BENCHMARK(StringArray100, kStringArray100)
TESK_LIBRARY_BENCHMARK(IntArray1000, kIntArray1000)
TESK_LIBRARY_BENCHMARK(Envelope100, kEnvelope100)
TESK_LIBRARY_BENCHMARK(Text64K, kText64K)
TESK_LIBRARY_BENCHMARK(Smallest, kSmallest)

void BM_Library_LargeAttribute(benchmark::State& s) {
  runParser<PullParser>(s, largeDocument(true, static_cast<int>(s.range(0))));
}
void BM_Library_LargeText(benchmark::State& s) {
  runParser<PullParser>(s, largeDocument(false, static_cast<int>(s.range(0))));
}
BENCHMARK(BM_Library_LargeAttribute)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_LargeText)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
