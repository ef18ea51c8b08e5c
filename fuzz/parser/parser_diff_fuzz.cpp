// File: parser_diff_fuzz.cpp
// The library's parser (PullParser, its own scanner) against expat under the
// event-queue wrapper (ExpatPullParser), on the same bytes. The first input
// byte seeds the chunking of both byte sources (each its own) and the order
// of reading operations (the same for both); the rest is the document. After
// every event both parsers are asked where it stands (line and column) and
// the same namespace lookups: every
// prefix declared so far, the default namespace, the prefix of every
// attribute value that has one, and the prefix of every URI seen. Any
// difference in events, places, lookups or the final status aborts with both
// transcripts. Both parsers are reused from input to input, as the engine
// reuses them.
//
// The scanner counts places only when asked. When the first byte's top bit
// is set, places are asked only after some events (the same ones for both),
// and the scanner's refusal, with its reason and place, must also be the
// one it gives when asked after every event.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ChunkedSource.h"
#include "ExpatPullParser.h"
#include "PullParser.h"

namespace {

// TESK_DIFF_REFUSALS=1 in the environment compares the reason and place of a
// refusal too. They agree on the refusals requests and descriptors commonly
// make (tests/parser holds a table of them) but not yet on every odd one,
// so by default only the status is compared.
const bool g_bRefusals = [] {
  const char* pc = std::getenv("TESK_DIFF_REFUSALS");
  return pc != nullptr && *pc == '1';
}();

std::string show(const char* p) { return p != nullptr ? "\"" + std::string(p) + "\"" : "NULL"; }

struct Transcript {
  std::string text;
  // Declared so far (and a few that inputs tend to use).
  std::set<std::string> prefixes{"", "a", "p", "q", "xml", "xmlns"};
  std::set<std::string> uris{"u", "v"};  // seen so far
};

// One reading step: which operation, decided by the shared random stream.
enum class Op { kAny, kElements, kCharData };

void lookups(XMLParser& p, const AnyElement* e, Transcript& t) {
  std::string& s = t.text;
  if (e->nodeType == ANY_NAMESPACE_DECL) {
    t.prefixes.insert(e->localName != nullptr ? e->localName : "");
    if (e->namespaceUri != nullptr) t.uris.insert(e->namespaceUri);
  }
  if (e->nodeType == ANY_START_ELEMENT) {
    for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && e->attributes[i] != nullptr; i += 3) {
      if (*e->attributes[i + 1] != '\0') t.uris.insert(e->attributes[i + 1]);
      char* pColon = std::strchr(e->attributes[i + 2], ':');
      if (pColon == nullptr) continue;
      *pColon = '\0';
      s += " value-prefix " + show(e->attributes[i + 2]) + "=" + show(p.getNamespaceOfPrefix(e->attributes[i + 2]));
      *pColon = ':';
    }
  }
  if ((e->nodeType == ANY_START_ELEMENT || e->nodeType == ANY_END_ELEMENT) && e->namespaceUri != nullptr &&
      *e->namespaceUri != '\0')
    t.uris.insert(e->namespaceUri);
  s += " default=" + show(p.getNamespaceOfPrefix(nullptr));
  for (const std::string& prefix : t.prefixes) s += " " + prefix + "=" + show(p.getNamespaceOfPrefix(prefix.c_str()));
  for (const std::string& uri : t.uris) s += " {" + uri + "}=" + show(p.getPrefixOfNamespace(uri.c_str()));
}

void render(XMLParser& p, const AnyElement* e, bool bPlace, Transcript& t) {
  std::string& s = t.text;
  s += "\n" + std::to_string(e->nodeType) + " " + show(e->localName) + " " + show(e->namespaceUri);
  if (e->nodeType == ANY_START_ELEMENT) {
    int i = 0;
    for (; i < TESK_ATTRIBUTE_ENTRIES && e->attributes[i] != nullptr; i += 3)
      s += " [" + show(e->attributes[i]) + " " + show(e->attributes[i + 1]) + " " + show(e->attributes[i + 2]) + "]";
  }
  if (bPlace) {
    s += " @" + std::to_string(p.getLineNumber()) + ":" + std::to_string(p.getColumnNumber()) + " |";
  } else {
    s += " @- |";
  }
  lookups(p, e, t);
}

// The transcript; the reason and place of a refusal go to *pRefusal.
std::string readAll(XMLParser& p, const uint8_t* data, size_t size, uint32_t sourceSeed, uint32_t opSeed, bool bSparse,
                    std::string* pRefusal) {
  tesk_fuzz::ChunkedSource src(data, size, sourceSeed, 7, 4, 16);
  Transcript t;
  if (p.setInputStream(&src) != 0) return "setInputStream failed";
  uint32_t ops = opSeed * 747796405u + 2891336453u;
  for (int guard = 0; guard < 100000; ++guard) {
    ops = ops * 1103515245u + 12345u;
    const Op op = static_cast<Op>((ops >> 16) % 3);
    const AnyElement* e = op == Op::kAny        ? p.getNextAnyElement()
                          : op == Op::kElements ? p.getNextElement(false)
                                                : p.getNextElement(true);
    if (e == nullptr) break;
    t.text += op == Op::kAny ? " any" : op == Op::kElements ? " elements" : " chardata";
    render(p, e, !bSparse || (ops >> 8) % 4 == 0, t);
    if (p.getStatus() != 0) t.text += " status-during-events";
  }
  t.text += "\nstatus " + std::to_string(p.getStatus());
  pRefusal->clear();
  if (p.getStatus() != 0)
    *pRefusal = " " + std::string(p.getErrorText()) + " @" + std::to_string(p.getLineNumber()) + ":" +
                std::to_string(p.getColumnNumber());
  if (p.getNextElement(true) != nullptr || p.getNextAnyElement() != nullptr) t.text += " events-after-end";
  return t.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static PullParser* s_pScanner = new PullParser();
  static ExpatPullParser* s_pExpat = new ExpatPullParser();
  const uint32_t seed = data[0];
  const bool bSparse = (seed & 0x80) != 0;
  std::string sRefusalA, sRefusalB, sRefusalC;
  std::string a = readAll(*s_pScanner, data + 1, size - 1, seed, seed, bSparse, &sRefusalA);
  std::string b = readAll(*s_pExpat, data + 1, size - 1, seed + 101, seed, bSparse, &sRefusalB);
  if (bSparse && !s_pScanner->isDelegated()) {
    const std::string c = readAll(*s_pScanner, data + 1, size - 1, seed, seed, false, &sRefusalC);
    if (sRefusalA != sRefusalC) {
      std::fprintf(stderr,
                   "=== scanner, places asked now and then\n%s\n%s\n=== scanner, asked after every event\n%s\n%s\n",
                   a.c_str(), sRefusalA.c_str(), c.c_str(), sRefusalC.c_str());
      std::abort();
    }
  }
  if (g_bRefusals) {
    a += sRefusalA;
    b += sRefusalB;
  }
  if (a != b) {
    std::fprintf(stderr, "=== scanner%s\n%s\n=== expat\n%s\n", s_pScanner->isDelegated() ? " (delegated)" : "",
                 a.c_str(), b.c_str());
    std::abort();
  }
  return 0;
}
