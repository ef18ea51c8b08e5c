// File: parser_bench.cpp
// Events per second of the pull parser on a reused instance, the way the
// engine uses it: one SOAP envelope with 100 parameters, and one 64 KiB text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ExpatPullParser.h"

namespace {

// Keeps only a reference to the document, so the string has to outlive the source.
class MemorySource : public TeskIOStream {
 public:
  explicit MemorySource(const std::string& s) : m_s(s) {}
  int sendBytes(const char*, const void*) override { return 0; }
  // *len is the room on entry and the count on return. BM_Text64K's document has 3 + 65536 + 4 =
  // 65543 bytes and is handed out in pieces no larger than the parser asks for.
  int getBytes(char* buf, int* len) override {
    size_t n = m_s.size() - m_pos;
    if (n > static_cast<size_t>(*len)) n = static_cast<size_t>(*len);
    std::memcpy(buf, m_s.data() + m_pos, n);
    m_pos += n;
    *len = static_cast<int>(n);
    return m_pos < m_s.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }

 private:
  const std::string& m_s;
  size_t m_pos = 0;
};

std::string envelope() {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
      "<ns1:echo xmlns:ns1=\"urn:bench\">";
  // Writes p0 to p99 with the values i * 7919, from 0 up to 783981, so the texts vary from one to
  // six digits.
  for (int i = 0; i < 100; ++i)
    s += "<p" + std::to_string(i) + " xsi:type=\"xsd:int\">" + std::to_string(i * 7919) + "</p" +
         std::to_string(i) + ">";
  return s + "</ns1:echo></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

void run(benchmark::State& state, const std::string& doc) {
  // Lives outside the loop so that every iteration after the first measures a parser that has
  // already been used.
  ExpatPullParser parser;
  int64_t events = 0;
  for (auto _ : state) {
    MemorySource src(doc);
    // Each source lives for one iteration only, so the parser has to be bound to the new one
    // before the next read.
    parser.setInputStream(&src);
    // A null element ends the document's loop. That alone does not tell success from failure,
    // hence the status check that follows.
    while (const AnyElement* e = parser.getNextElement(false)) {
      benchmark::DoNotOptimize(e);
      ++events;
    }
    if (parser.getStatus() != 0) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  // events is the total over all iterations; kIsRate divides it by the measured time.
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

void BM_Envelope100(benchmark::State& state) { run(state, envelope()); }
void BM_Text64K(benchmark::State& state) { run(state, "<t>" + std::string(64 * 1024, 'x') + "</t>"); }

BENCHMARK(BM_Envelope100);
BENCHMARK(BM_Text64K);

}  // namespace
