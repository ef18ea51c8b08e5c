// File: scanner_test.cpp
// The library's own scanner (PullParser) beside expat under the event-queue
// wrapper (ExpatPullParser), both linked directly: every character of the
// Basic Multilingual Plane in names judged as expat judges it; which
// documents the scanner reads and which it hands to expat; many prefixes
// declared, shadowed and dropped with the same lookups as expat; no
// allocation per document once the buffers have grown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ExpatPullParser.h"
#include "PullParser.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include "CountingMalloc.h"
#define TESK_COUNTS_ALLOCATIONS 1
#endif

namespace {

class StringSource : public TeskIOStream {
 public:
  explicit StringSource(const std::string& s, size_t iChunk = 0) : m_s(s), m_iChunk(iChunk) {}
  int sendBytes(const char*, const void*) override { return 0; }
  int getBytes(char* pBuf, int* pLen) override {
    size_t n = std::min(m_s.size() - m_iPos, static_cast<size_t>(*pLen));
    if (m_iChunk != 0) n = std::min(n, m_iChunk);
    std::memcpy(pBuf, m_s.data() + m_iPos, n);
    m_iPos += n;
    *pLen = static_cast<int>(n);
    return m_iPos < m_s.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }

 private:
  const std::string& m_s;
  size_t m_iChunk;
  size_t m_iPos = 0;
};

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

const char* orNull(const char* p) { return p != nullptr ? p : "(null)"; }

// Every event of the document, and after each the given lookups; then the
// status.
std::string transcript(XMLParser& p, const std::string& doc, const std::vector<std::string>& prefixes = {},
                       const std::vector<std::string>& uris = {}, size_t iChunk = 0) {
  StringSource src(doc, iChunk);
  if (p.setInputStream(&src) != 0) return "no start";
  std::string s;
  while (const AnyElement* e = p.getNextAnyElement()) {
    s += std::to_string(e->nodeType) + orNull(e->localName) + "|" + orNull(e->namespaceUri);
    if (e->nodeType == ANY_START_ELEMENT)
      for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && e->attributes[i] != nullptr; i += 3)
        s += std::string(" ") + e->attributes[i] + "|" + e->attributes[i + 1] + "=" + e->attributes[i + 2];
    for (const std::string& x : prefixes) s += " " + x + ":" + orNull(p.getNamespaceOfPrefix(x.c_str()));
    for (const std::string& x : uris) s += " " + x + ":" + orNull(p.getPrefixOfNamespace(x.c_str()));
    s += "\n";
  }
  return s + "status " + std::to_string(p.getStatus());
}

// Name characters beyond ASCII: the scanner's tables against expat, as the
// first character of a name and after it, in element and attribute names.
TEST(ScannerNames, EveryCharacterOfTheBasicPlaneAsExpatJudgesIt) {
  PullParser scanner;
  ExpatPullParser expat;
  int iDiffer = 0;
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x80; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) codes.push_back(c);
  for (uint32_t c : {0x10000u, 0x10400u, 0x1D400u, 0x20000u, 0xE0001u, 0x10FFFDu}) codes.push_back(c);
  for (uint32_t c : codes) {
    const std::string x = utf8(c);
    for (const std::string& doc : {"<" + x + "/>", "<a" + x + "/>", "<a " + x + "=\"1\"/>", "<a a" + x + "=\"1\"/>"}) {
      if (transcript(scanner, doc) != transcript(expat, doc) && ++iDiffer <= 10)
        ADD_FAILURE() << "U+" << std::hex << c << " in " << doc;
    }
  }
  EXPECT_EQ(0, iDiffer);
}

// UTF-8 is read by the scanner itself; everything else goes to expat,
// decided before the first event.
TEST(ScannerEncodings, ReadsUtf8ItselfAndHandsTheRestToExpat) {
  struct Case {
    const char* name;
    std::string doc;
    bool bDelegated;
  };
  const Case kCases[] = {
      {"no declaration", "<a/>", false},
      {"byte order mark", "\xef\xbb\xbf<a/>", false},
      {"declaration", "<?xml version=\"1.0\"?><a/>", false},
      {"declared UTF-8", "<?xml version='1.0' encoding='utf-8' standalone='no'?><a/>", false},
      {"a processing instruction first", "<?xml-stylesheet href=\"s\"?><a/>", false},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", true},
      {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>", true},
      {"UTF-16 little endian", std::string("\xff\xfe<\0a\0/\0>\0", 10), true},
      {"UTF-16 big endian", std::string("\xfe\xff\0<\0a\0/\0>", 10), true},
      {"UTF-16 without a byte order mark", std::string("<\0a\0/\0>\0", 8), true},
      {"version 1.1", "<?xml version=\"1.1\"?><a/>", true},
      {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><a/>", true},
  };
  PullParser p;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (size_t iChunk : {0, 1}) {
      StringSource src(c.doc, iChunk);
      ASSERT_EQ(0, p.setInputStream(&src));
      EXPECT_FALSE(p.isDelegated()) << "a new document starts with the scanner";
      const AnyElement* e = p.getNextElement(false);
      EXPECT_EQ(c.bDelegated, p.isDelegated());
      if (c.name != std::string("an unknown encoding")) {
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ("a", e->localName);
      }
    }
  }
}

// Many prefixes, declared deep and wide, shadowed and going out of scope:
// the scanner's table of prefixes answers as expat's wrapper does.
TEST(ScannerNamespaces, ManyPrefixesAsExpat) {
  std::vector<std::string> prefixes = {"", "p0", "p1", "p77", "p499", "p500", "p999", "q", "xml"};
  std::vector<std::string> uris = {"urn:0", "urn:1", "urn:77", "urn:499", "urn:998", "urn:q"};
  std::string doc = "<r xmlns:q=\"urn:q\">";
  // 25 levels of 20 declarations, each level shadowing part of the one above.
  for (int level = 0; level < 25; ++level) {
    doc += "<l" + std::to_string(level);
    for (int i = 0; i < 20; ++i) {
      const int n = level > 0 && i < 5 ? (level - 1) * 20 + i : level * 20 + i;
      doc += " xmlns:p" + std::to_string(n) + "=\"urn:" + std::to_string(level * 20 + i) + "\"";
    }
    doc += " xmlns=\"urn:" + std::to_string(level) + "\" q:a=\"1\">";
  }
  for (int level = 24; level >= 0; --level) {
    // Siblings with declarations of their own come and go at each level.
    for (int k = 0; k < 3; ++k)
      doc += "<p" + std::to_string(level * 20 + 10) + ":s xmlns:t" + std::to_string(k) +
             "=\"urn:t\" xmlns:p999=\"urn:998\"/>";
    doc += "</l" + std::to_string(level) + ">";
  }
  doc += "<q:x xmlns:q=\"urn:1\" xmlns=\"\"/></r>";
  PullParser scanner;
  ExpatPullParser expat;
  for (size_t iChunk : {0, 5}) {
    const std::string want = transcript(expat, doc, prefixes, uris, iChunk);
    EXPECT_NE(std::string::npos, want.find("status 0"));
    EXPECT_EQ(want, transcript(scanner, doc, prefixes, uris, iChunk));
  }
}

// A request's worth of parsing on a parser whose buffers have grown costs
// no allocation at all.
TEST(ScannerMemory, NoAllocationPerDocumentOnceWarm) {
#ifndef TESK_COUNTS_ALLOCATIONS
  GTEST_SKIP() << "the sanitizers keep a heap of their own";
#else
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
      "<SOAP-ENV:Body><ns1:echoIntegerArray xmlns:ns1=\"http://soapinterop.org/\">"
      "<inputIntegerArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:int[1000]\">\n";
  for (int i = 0; i < 1000; ++i) doc += "<item xsi:type=\"xsd:int\">" + std::to_string(i * 7919 - 100000) + "</item>\n";
  doc += "</inputIntegerArray></ns1:echoIntegerArray></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  PullParser p;
  auto read = [&] {
    StringSource src(doc);
    p.setInputStream(&src);
    int n = 0;
    while (p.getNextElement(false) != nullptr) ++n;
    return n;
  };
  const int iEvents = read();
  EXPECT_EQ(0, p.getStatus());
  const long lBefore = tesk_counting::threadAllocations();
  EXPECT_EQ(iEvents, read());
  EXPECT_EQ(0, tesk_counting::threadAllocations() - lBefore);
#endif
}

}  // namespace
