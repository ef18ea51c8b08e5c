// Element formatting of the basic type formatter and reading of received
// texts: ns per call and heap allocations per call, counted by replacing the global allocation functions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "values/BasicTypeSerializer.h"
#include "values/LexicalForms.h"

#include "CountingNew.h"

namespace {

// Formats one value per iteration, after a first call that lets the buffers grow.
void formatLoop(benchmark::State& state, const char* pcName, const void* pValue, XSDTYPETag type) {
  // One formatter serves the whole run, so the loop measures buffers that have already grown.
  BasicTypeSerializer formatter;
  formatter.setStyle(STYLE_RPC);
  benchmark::DoNotOptimize(formatter.serializeAsElement(pcName, pValue, type));
  // Read after the warm-up call, so the first growth of the buffers is left out of the count.
  const long before = tesk_counting::allocations();
  for (auto _ : state) {
    // pValue is the address of the value. For strings that means the address of the char*
    // variable, which is why the string benchmarks pass &pcText.
    benchmark::DoNotOptimize(formatter.serializeAsElement(pcName, pValue, type));
  }
  const long allocations = tesk_counting::allocations() - before;
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_ElementInt(benchmark::State& state) {
  const int i = 123456;
  formatLoop(state, "value", &i, XSDT_INT);
}
BENCHMARK(BM_ElementInt);

void BM_ElementDoubleFixed(benchmark::State& state) {
  const double d = 1.5;  // six decimals keep the value
  formatLoop(state, "value", &d, XSDT_DOUBLE);
}
BENCHMARK(BM_ElementDoubleFixed);

void BM_ElementDoubleShortest(benchmark::State& state) {
  // With six decimals this would become 3.141593, a different number, so the value cannot take the
  // short route that 1.5 can.
  const double d = 3.141592653589793;  // needs the shortest exact text
  formatLoop(state, "value", &d, XSDT_DOUBLE);
}
BENCHMARK(BM_ElementDoubleShortest);

void BM_ElementString(benchmark::State& state) {
  const char* pcText = "a short plain string";
  formatLoop(state, "value", &pcText, XSDT_STRING);
}
BENCHMARK(BM_ElementString);

void BM_ElementStringSpecial(benchmark::State& state) {
  // Contains all five characters for which XML predefines an entity, eight occurrences in 20
  // positions or fewer, so escaping is a large share of the work.
  const char* pcText = "a < b && \"c\" > 'd'";
  formatLoop(state, "value", &pcText, XSDT_STRING);
}
BENCHMARK(BM_ElementStringSpecial);

void BM_ElementDateTime(benchmark::State& state) {
  struct tm t;
  // Clears the fields that are not set below, such as tm_isdst, so that the formatter does not
  // read indeterminate values.
  std::memset(&t, 0, sizeof t);
  // tm_year counts from 1900 and tm_mon from 0, so these fields mean 29 February 2004, 10:20:30, a
  // leap day.
  t.tm_year = 104;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  formatLoop(state, "value", &t, XSDT_DATETIME);
}
BENCHMARK(BM_ElementDateTime);

void BM_ElementBase64_64KiB(benchmark::State& state) {
  std::vector<unsigned char> bytes(64 * 1024);
  // The cast keeps the low eight bits: i = 2 gives 262, stored as 6. Because 131 is odd, each run
  // of 256 bytes contains every byte value once.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131);
  // Only borrows the vector's memory, so bytes has to live until formatLoop returns.
  const xsd__base64Binary b64{bytes.data(), static_cast<int>(bytes.size())};
  formatLoop(state, "value", &b64, XSDT_BASE64BINARY);
  // Counts the 65536 raw bytes per iteration, not the base64 text, which takes 21846 groups of
  // four, or 87384 characters.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b64.size);
}
BENCHMARK(BM_ElementBase64_64KiB);

// Reading: the lexical check and conversion of one received text.
template <class T, class Read>
void readLoop(benchmark::State& state, const char* pcText, Read read) {
  T value{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(pcText, &value));
    benchmark::DoNotOptimize(value);
  }
}

void BM_ReadInt(benchmark::State& state) {
  readLoop<int>(state, "-1234567", [](const char* pc, int* p) { return LexicalForms::toSignedOf(pc, p); });
}
BENCHMARK(BM_ReadInt);

void BM_ReadDouble(benchmark::State& state) {
  readLoop<double>(state, "3.141592653589793", [](const char* pc, double* p) { return LexicalForms::toDouble(pc, p); });
}
BENCHMARK(BM_ReadDouble);

void BM_ReadDoubleExponent(benchmark::State& state) {
  readLoop<double>(state, "-1.25E-7", [](const char* pc, double* p) { return LexicalForms::toDouble(pc, p); });
}
BENCHMARK(BM_ReadDoubleExponent);

void BM_ReadFloat(benchmark::State& state) {
  readLoop<float>(state, "1.500000", [](const char* pc, float* p) { return LexicalForms::toFloat(pc, p); });
}
BENCHMARK(BM_ReadFloat);

void BM_ReadDecimal(benchmark::State& state) {
  readLoop<double>(state, "12345.678", [](const char* pc, double* p) { return LexicalForms::toDecimal(pc, p); });
}
BENCHMARK(BM_ReadDecimal);

}  // namespace

BENCHMARK_MAIN();
