// File: parser_fuzz.cpp
// The first input byte seeds the chunking of the byte source (pieces of 1 to
// 64 bytes, now and then a large one or an empty read); the rest is the
// document. The same document is read three times on reused parsers:
// getNextElement(false), getNextAnyElement and getNextElement with a random
// charData flag, each with its own chunking; the second reading is done by a
// parser whose batches hold only a tag or two, so that it suspends expat all
// the time. Asserted: every record is sound, the status is 0 or -1, nothing
// follows the end, and the first two readings agree event by event (minus
// namespace declarations and blank text), whatever the chunking and batching.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ChunkedSource.h"
#include "ExpatPullParser.h"

namespace {

void check(bool b) {
  if (!b) std::abort();
}

bool blank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// Checks the record and appends a rendering of it.
void inspect(XMLParser& p, const AnyElement* e, std::string* pOut) {
  check(e->nodeType >= ANY_START_ELEMENT && e->nodeType <= ANY_NAMESPACE_DECL);
  check(e->localName != nullptr && e->namespaceUri != nullptr);
  std::string& out = *pOut;
  out += static_cast<char>('0' + e->nodeType);
  out += e->localName;
  out += '\x02';
  out += e->namespaceUri;
  if (e->nodeType == ANY_START_ELEMENT) {
    int i = 0;
    for (; i < TESK_ATTRIBUTE_ENTRIES && e->attributes[i] != nullptr; i += 3) {
      check(e->attributes[i + 1] != nullptr && e->attributes[i + 2] != nullptr);
      out += '\x03';
      out += e->attributes[i];
      out += e->attributes[i + 1];
      out += e->attributes[i + 2];
      // Split a value at its colon in place, look the prefix up, restore it.
      char* pColon = std::strchr(e->attributes[i + 2], ':');
      if (pColon != nullptr) {
        *pColon = '\0';
        const char* pUri = p.getNamespaceOfPrefix(e->attributes[i + 2]);
        if (pUri != nullptr) out += pUri;
        *pColon = ':';
      }
    }
    check(i <= TESK_ATTRIBUTE_ENTRIES);
    const char* pPrefix = p.getPrefixOfNamespace(e->namespaceUri);
    if (*e->namespaceUri != '\0') check(pPrefix != nullptr);
  }
  if (e->nodeType == ANY_END_ELEMENT && *e->namespaceUri != '\0')
    check(p.getPrefixOfNamespace(e->namespaceUri) != nullptr);
  out += '\x04';
}

enum class Mode { Elements, Any, Mixed };

std::string readAll(ExpatPullParser& p, const uint8_t* data, size_t size, uint32_t seed, Mode mode) {
  tesk_fuzz::ChunkedSource src(data, size, seed, 1, 8, 64);
  check(p.setInputStream(&src) == 0);
  std::string out;
  int depth = 0;
  for (;;) {
    bool bCharData = false;
    const AnyElement* e;
    if (mode == Mode::Any) {
      e = p.getNextAnyElement();
    } else {
      bCharData = mode == Mode::Mixed && src.nextRandom() % 2 == 0;
      e = p.getNextElement(bCharData);
    }
    if (e == nullptr) break;
    if (e->nodeType == ANY_START_ELEMENT) check(++depth <= ExpatPullParser::kMaxDepth);
    if (e->nodeType == ANY_END_ELEMENT) check(--depth >= 0);
    if (mode != Mode::Any) check(e->nodeType != ANY_NAMESPACE_DECL);
    if (e->nodeType == ANY_CHARACTERS && !bCharData) check(!blank(e->localName));
    const bool bSkip = e->nodeType == ANY_NAMESPACE_DECL || (e->nodeType == ANY_CHARACTERS && blank(e->localName));
    std::string rendered;
    inspect(p, e, &rendered);
    if (!bSkip) out += rendered;
  }
  const int status = p.getStatus();
  check(status == 0 || status == -1);
  if (status == 0) check(depth == 0);
  check(p.getNextElement(true) == nullptr && p.getNextAnyElement() == nullptr);
  check(p.getStatus() == status);
  out += status == 0 ? "ok" : "failed";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static ExpatPullParser* s_pParser = new ExpatPullParser();  // reused, as the engine does
  static ExpatPullParser* s_pSmallBatches = new ExpatPullParser(64);
  check(s_pParser->isUsable() && s_pSmallBatches->isUsable());
  const uint32_t seed = data[0];
  const std::string a = readAll(*s_pParser, data + 1, size - 1, seed, Mode::Elements);
  const std::string b = readAll(*s_pSmallBatches, data + 1, size - 1, seed + 101, Mode::Any);
  check(a == b);
  readAll(*s_pParser, data + 1, size - 1, seed + 202, Mode::Mixed);
  return 0;
}
