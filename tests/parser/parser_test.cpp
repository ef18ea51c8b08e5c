// File: parser_test.cpp
// The pull parser through its shared library (dlopen, CreateInstance,
// DestroyInstance): event sequences for a table of documents, handed out one
// byte at a time, in small odd chunks and all at once; refused input (every
// kind of malformed request at every chunk size); the encodings clients
// send; tokens far larger than a chunk; the byte source's failures;
// streaming; reuse; namespace scope.
#include <dlfcn.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XMLParser.h"

namespace {

// --- the library -----------------------------------------------------------

struct ParserLibrary {
  void* handle = nullptr;
  CREATE_XMLPARSER_OBJECT create = nullptr;
  DELETE_XMLPARSER_OBJECT destroy = nullptr;
};

const ParserLibrary& library() {
  static const ParserLibrary lib = [] {
    ParserLibrary l;
    l.handle = dlopen(TESK_XMLPARSER_PATH, RTLD_LAZY);
    if (l.handle != nullptr) {
      l.create = reinterpret_cast<CREATE_XMLPARSER_OBJECT>(dlsym(l.handle, "CreateInstance"));
      l.destroy = reinterpret_cast<DELETE_XMLPARSER_OBJECT>(dlsym(l.handle, "DestroyInstance"));
    }
    return l;
  }();
  return lib;
}

struct Destroy {
  void operator()(XMLParser* p) const { library().destroy(p); }
};
using ParserPtr = std::unique_ptr<XMLParser, Destroy>;

ParserPtr makeParser() {
  const ParserLibrary& lib = library();
  if (lib.create == nullptr || lib.destroy == nullptr) {
    ADD_FAILURE() << "cannot load " << TESK_XMLPARSER_PATH << ": " << dlerror();
    return nullptr;
  }
  XMLParser* p = nullptr;
  EXPECT_EQ(0, lib.create(&p));
  return ParserPtr(p);
}

// --- byte sources ----------------------------------------------------------

// Hands out a text in pieces of iChunk bytes (0: as much as asked for), and
// optionally fails once iFailAt bytes have gone out.
class ChunkSource : public TeskIOStream {
 public:
  ChunkSource(std::string s, size_t iChunk, size_t iFailAt = std::string::npos)
      : m_s(std::move(s)), m_iChunk(iChunk), m_iFailAt(iFailAt) {}
  int sendBytes(const char*, const void*) override { return 0; }
  int getBytes(char* pBuf, int* pLen) override {
    if (m_iPos >= m_iFailAt) {
      *pLen = 0;
      return STREAM_FAILED;
    }
    size_t n = std::min(m_s.size() - m_iPos, static_cast<size_t>(*pLen));
    if (m_iChunk > 0) n = std::min(n, m_iChunk);
    if (m_iFailAt != std::string::npos) n = std::min(n, m_iFailAt - m_iPos);
    std::memcpy(pBuf, m_s.data() + m_iPos, n);
    m_iPos += n;
    *pLen = static_cast<int>(n);
    return m_iPos < m_s.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }
  size_t consumed() const { return m_iPos; }

 private:
  std::string m_s;
  size_t m_iChunk;
  size_t m_iFailAt;
  size_t m_iPos = 0;
};

// A source driven by a function: each call fills the buffer as it likes.
class ScriptSource : public TeskIOStream {
 public:
  explicit ScriptSource(std::function<int(char*, int*)> f) : m_f(std::move(f)) {}
  int sendBytes(const char*, const void*) override { return 0; }
  int getBytes(char* pBuf, int* pLen) override { return m_f(pBuf, pLen); }

 private:
  std::function<int(char*, int*)> m_f;
};

// --- rendering -------------------------------------------------------------

std::string qualified(const char* pcUri, const char* pcLocal) {
  std::string s;
  if (pcUri != nullptr && *pcUri != '\0') s = std::string("{") + pcUri + "}";
  return s + (pcLocal ? pcLocal : "(null)");
}

// <{uri}name a=v {uri}b=w>  </{uri}name>  'text'  xmlns:p=uri
std::string render(const AnyElement* e) {
  switch (e->nodeType) {
    case ANY_START_ELEMENT: {
      std::string s = "<" + qualified(e->namespaceUri, e->localName);
      for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && e->attributes[i] != nullptr; i += 3) {
        EXPECT_NE(nullptr, e->attributes[i + 1]) << "attribute URIs are never NULL";
        s += " " + qualified(e->attributes[i + 1], e->attributes[i]) + "=" + e->attributes[i + 2];
      }
      return s + ">";
    }
    case ANY_END_ELEMENT:
      return "</" + qualified(e->namespaceUri, e->localName) + ">";
    case ANY_CHARACTERS:
      return "'" + std::string(e->localName) + "'";
    case ANY_NAMESPACE_DECL: {
      const std::string prefix = e->localName ? e->localName : "";
      return "xmlns" + (prefix.empty() ? "" : ":" + prefix) + "=" + e->namespaceUri;
    }
  }
  return "?";
}

enum class Read { Any, Elements };

struct Drained {
  std::string events;
  int status;
};

// Pulls every event; the text ends at the NULL record. While events come the
// status is 0: a failure shows only with the NULL record.
Drained drain(XMLParser& p, Read how) {
  std::string s;
  std::string sStatusDuring;
  for (int guard = 0; guard < 1000000; ++guard) {
    const AnyElement* e = how == Read::Any ? p.getNextAnyElement() : p.getNextElement(false);
    if (e == nullptr) break;
    if (!s.empty()) s += " ";
    s += render(e);
    if (p.getStatus() != 0 && sStatusDuring.empty()) sStatusDuring = s;
  }
  EXPECT_EQ("", sStatusDuring) << "status -1 while events still came";
  return {s, p.getStatus()};
}

// What getNextElement(false) reports of a getNextAnyElement sequence: no
// namespace declarations, no blank texts.
std::string withoutDeclsAndBlanks(const std::string& any) {
  std::string out, tok;
  size_t i = 0;
  while (i < any.size()) {
    size_t j;
    if (any[i] == '\'') {
      j = any.find('\'', i + 1) + 1;
    } else {
      j = any.find(' ', i);
      if (j == std::string::npos) j = any.size();
      // Start tags hold blanks between attributes.
      if (any[i] == '<') j = any.find('>', i) + 1;
    }
    tok = any.substr(i, j - i);
    i = j + 1;
    const bool bDecl = tok.rfind("xmlns", 0) == 0;
    const bool bBlank = tok.size() >= 2 && tok[0] == '\'' && tok.find_first_not_of(" \t\n\r", 1) == tok.size() - 1;
    if (bDecl || bBlank) continue;
    if (!out.empty()) out += " ";
    out += tok;
  }
  return out;
}

std::string orNone(const char* pc) { return pc != nullptr ? pc : "(none)"; }

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

std::string attributes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return s;
}

std::string declarations(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  return s;
}

std::string nested(int depth) { return repeat("<e>", depth) + repeat("</e>", depth); }

// A text as UTF-16 with a byte order mark, little or big endian.
std::string utf16(const char16_t* text, bool bBigEndian) {
  std::string s = bBigEndian ? "\xfe\xff" : "\xff\xfe";
  for (const char16_t* p = text; *p; ++p) {
    const char lo = static_cast<char>(*p & 0xff), hi = static_cast<char>(*p >> 8);
    s += bBigEndian ? hi : lo;
    s += bBigEndian ? lo : hi;
  }
  return s;
}

const std::string kUtf16Doc = utf16(u"<a>\u00e9</a>", false);

// --- well-formed documents -------------------------------------------------

struct GoodCase {
  const char* name;
  std::string doc;
  std::string any;  // getNextAnyElement's sequence
};

const GoodCase kGoodCases[] = {
    {"envelope",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<s:Envelope xmlns:s=\"urn:s\" xmlns=\"urn:d\" a=\"1\" s:b=\"2\">\n"
     "  <s:Body>\n    <m>x</m>\n  </s:Body>\n</s:Envelope>\n",
     "xmlns:s=urn:s xmlns=urn:d <{urn:s}Envelope a=1 {urn:s}b=2> <{urn:s}Body> <{urn:d}m> 'x' "
     "</{urn:d}m> </{urn:s}Body> </{urn:s}Envelope>"},
    // References, CDATA and comments do not split a text; line ends become \n.
    {"joined text", "<a>one &amp; two<![CDATA[ <three> ]]>&#x34;<!--c--> &lt;five&gt;\r\nsix</a>",
     "<a> 'one & two <three> 4 <five>\nsix' </a>"},
    {"empty element with declaration", "<a><b xmlns:p=\"urn:p\" p:x=\"1\" y=\"&quot;\"/><c/></a>",
     "<a> xmlns:p=urn:p <b {urn:p}x=1 y=\"> </b> <c> </c> </a>"},
    {"default namespace taken away", "<a xmlns=\"urn:a\"><b xmlns=\"\"/></a>",
     "xmlns=urn:a <{urn:a}a> xmlns= <b> </b> </{urn:a}a>"},
    // Blank text between elements is layout; text with content keeps its blanks.
    {"mixed content", "<a> x <b/>\n\t<c>  </c> </a>", "<a> ' x ' <b> </b> <c> </c> </a>"},
    {"xml namespace", "<a xml:lang=\"en\"/>", "<a {http://www.w3.org/XML/1998/namespace}lang=en> </a>"},
    {"utf-8", "<a>\xc3\xa9&#x1F600;</a>", "<a> '\xc3\xa9\xf0\x9f\x98\x80' </a>"},
    {"utf-16", kUtf16Doc, "<a> '\xc3\xa9' </a>"},
    {"processing instruction and comments outside the root", "<!--x--><?pi data?><a/><!--y-->\n", "<a> </a>"},
    // The encodings clients send; every record is UTF-8.
    {"utf-8 with byte order mark and declaration",
     "\xef\xbb\xbf<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n<a>\xc3\xa9</a>", "<a> '\xc3\xa9' </a>"},
    {"iso-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xe9\">\xe9\xff</a>",
     "<a b=\xc3\xa9> '\xc3\xa9\xc3\xbf' </a>"},
    {"us-ascii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>x</a>", "<a> 'x' </a>"},
    {"utf-16 big endian", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a xmlns=\"urn:a\">\u20ac</a>", true),
     "xmlns=urn:a <{urn:a}a> '\xe2\x82\xac' </{urn:a}a>"},
    // Blanks in a value become spaces (CR LF one space); references stay.
    {"attribute value normalisation", "<a b=\"\t1\r\n2\r3\n&#9;4&#10;&#13;\"/>", "<a b= 1 2 3 \t4\n\r> </a>"},
    {"names beyond ascii", "<\xc3\xa9 xmlns:\xc3\xa9=\"urn:e\" \xc3\xa9:a\xc2\xb7=\"1\"><\xc3\xa9:b/></\xc3\xa9>",
     "xmlns:\xc3\xa9=urn:e <\xc3\xa9 {urn:e}a\xc2\xb7=1> <{urn:e}b> </{urn:e}b> </\xc3\xa9>"},
    {"references", "<a b=\"&apos;&lt;\">&#0000065;&#x10FFFF;&quot;&gt;]] ]></a>",
     "<a b='<> 'A\xf4\x8f\xbf\xbf\">]] ]>' </a>"},
};

class ParserDocuments : public ::testing::TestWithParam<size_t> {};  // chunk size, 0 = all

TEST_P(ParserDocuments, SameEventsAtEveryChunkSize) {
  for (const GoodCase& c : kGoodCases) {
    SCOPED_TRACE(c.name);
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    ChunkSource any(c.doc, GetParam());
    ASSERT_EQ(0, p->setInputStream(&any));
    const Drained a = drain(*p, Read::Any);
    EXPECT_EQ(c.any, a.events);
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(nullptr, p->getNextAnyElement()) << "the end stays the end";

    ChunkSource elements(c.doc, GetParam());
    ASSERT_EQ(0, p->setInputStream(&elements));
    const Drained e = drain(*p, Read::Elements);
    EXPECT_EQ(withoutDeclsAndBlanks(c.any), e.events);
    EXPECT_EQ(0, e.status);
  }
}

// getNextElement(true) right after a simple element's start gives its text,
// blanks included, or the end when there is none.
TEST_P(ParserDocuments, CharDataAfterSimpleStart) {
  struct Step {
    bool bCharData;
    const char* expected;
  };
  const Step kSteps[] = {
      {false, "<r>"}, {false, "<s>"}, {true, "'  '"}, {false, "</s>"}, {false, "<e>"},
      {true, "</e>"}, {false, "<i>"}, {true, "'4'"},  {false, "</i>"}, {false, "</r>"},
  };
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  ChunkSource src("<r>\n <s>  </s>\n <e></e>\n <i>4</i>\n</r>", GetParam());
  ASSERT_EQ(0, p->setInputStream(&src));
  for (const Step& s : kSteps) {
    const AnyElement* e = p->getNextElement(s.bCharData);
    ASSERT_NE(nullptr, e) << s.expected;
    EXPECT_EQ(s.expected, render(e));
  }
  EXPECT_EQ(nullptr, p->getNextElement(true));
  EXPECT_EQ(0, p->getStatus());
}

INSTANTIATE_TEST_SUITE_P(Chunks, ParserDocuments, ::testing::Values(0, 1, 2, 3, 7));

// --- refused input ---------------------------------------------------------

struct BadCase {
  const char* name;
  std::string doc;
  const char* before;  // events handed out before the failure (getNextAnyElement)
};

const BadCase kBadCases[] = {
    {"empty input", "", ""},
    {"blanks only", " \n ", ""},
    // What requests get wrong: each is refused, never read as a success.
    {"stray < in text", "<d:input xmlns:d=\"urn:d\">a<</d:input>", "xmlns:d=urn:d <{urn:d}input>"},
    {"mismatched end tag", "<a><b></a>", "<a> <b>"},
    {"missing end tag", "<a><b>x</b>", "<a> <b> 'x' </b>"},
    {"truncated", "<a><b>text", "<a> <b>"},
    {"truncated in a tag", "<a><b x=\"1\"", "<a>"},
    {"unclosed attribute quote", "<a><b x=\"1/></a>", "<a>"},
    {"unbound prefix", "<a><p:b/></a>", "<a>"},
    {"unbound attribute prefix", "<a><b p:x=\"1\"/></a>", "<a>"},
    {"junk after the root", "<a/><b/>", "<a> </a>"},
    {"text after the root", "<a/>\nx", "<a> </a>"},
    {"reference after the root", "<a/>&#32;", "<a> </a>"},
    {"CDATA after the root", "<a></a><![CDATA[x]]>", "<a> </a>"},
    {"doctype after the declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE a><a/>", ""},
    {"doctype in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE a><a/>", ""},
    {"mismatched in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b></a>", "<a> <b>"},
    {"]]> in text", "<a>x]]>y</a>", "<a>"},
    {"declaration not first", "\n<?xml version=\"1.0\"?><a/>", ""},
    {"misplaced declaration", "<a><?xml version=\"1.0\"?></a>", "<a>"},
    {"blanks missing between attributes", "<a x=\"1\"y=\"2\"/>", ""},
    {"two colons in a name", "<a xmlns:p=\"u\"><p:b:c/></a>", "xmlns:p=u <a>"},
    {"prefix undeclared", "<a xmlns:p=\"\"/>", ""},
    {"reserved prefix", "<a xmlns:xmlns=\"u\"/>", ""},
    {"xml namespace for another prefix", "<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", ""},
    {"character reference to NUL", "<a>&#0;</a>", "<a>"},
    {"character reference to a surrogate", "<a>&#xD800;</a>", "<a>"},
    {"character reference past U+10FFFF", "<a>&#x110000;</a>", "<a>"},
    {"control character", "<a>\x0c</a>", "<a>"},
    {"surrogate in UTF-8", "<a>\xed\xa0\x80</a>", "<a>"},
    {"overlong UTF-8", "<a>\xc0\xaf</a>", "<a>"},
    {"U+FFFE", "<a>\xef\xbf\xbe</a>", "<a>"},
    {"UTF-8 cut short", "<a>\xc3</a>", "<a>"},
    // The refused tag's text and declarations go with it; what came before
    // it in the same piece of input is still handed out.
    {"refused after several tags", "<r xmlns:p=\"urn:p\"><p:a>x</p:a><b/>y<c xmlns:q=\"urn:q\" z:d=\"1\"/></r>",
     "xmlns:p=urn:p <r> <{urn:p}a> 'x' </{urn:p}a> <b> </b>"},
    {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", ""},
    {"duplicate through namespaces", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", ""},
    {"invalid UTF-8", "<a>\xff</a>", "<a>"},
    {"NUL byte", std::string("<a>\0</a>", 8), "<a>"},
    {"undefined entity", "<a>&nbsp;</a>", "<a>"},
    {"doctype", "<!DOCTYPE a><a/>", ""},
    {"entity expansion", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>",
     ""},
    {"external entity", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", ""},
    {"101 attributes", "<r><a" + attributes(101) + "/></r>", "<r>"},
    {"101 namespace declarations", "<r><a" + declarations(101) + "/></r>", "<r>"},
    {"nesting 257 deep", nested(257), nullptr},
    {"name of 4097 bytes", "<r><" + std::string(4097, 'n') + "/></r>", "<r>"},
    {"attribute name of 4097 bytes", "<r><a " + std::string(4097, 'n') + "=\"\"/></r>", "<r>"},
    {"namespace URI of 4097 bytes", "<r><a xmlns=\"" + std::string(4097, 'u') + "\"/></r>", "<r>"},
};

class ParserBadInput : public ::testing::TestWithParam<size_t> {};

TEST_P(ParserBadInput, StatusMinusOneAndNoFurtherEvents) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    for (Read how : {Read::Any, Read::Elements}) {
      ParserPtr p = makeParser();
      ASSERT_TRUE(p);
      ChunkSource src(c.doc, GetParam());
      ASSERT_EQ(0, p->setInputStream(&src));
      const Drained d = drain(*p, how);
      EXPECT_EQ(-1, d.status);
      if (c.before != nullptr) {
        EXPECT_EQ(how == Read::Any ? c.before : withoutDeclsAndBlanks(c.before), d.events);
      }
      EXPECT_EQ(nullptr, p->getNextElement(true));
      EXPECT_EQ(nullptr, p->getNextAnyElement());
      EXPECT_EQ(-1, p->getStatus());
      // Every refusal says why and where.
      EXPECT_STRNE("", p->getErrorText());
      EXPECT_GE(p->getLineNumber(), 1);
      EXPECT_GE(p->getColumnNumber(), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, ParserBadInput, ::testing::Values(0, 1, 2, 3, 7));

// Where and why, in expat's words and places (the descriptor messages show
// them), whatever the chunking: lines from 1, columns from 1 in characters.
struct PlacedRefusal {
  std::string doc;
  int line, column;
  const char* why;
};

const PlacedRefusal kPlacedRefusals[] = {
    {"", 1, 1, "no element found"},
    {"not xml", 1, 1, "syntax error"},
    {"<a>\n  <b>\n  </a>", 3, 5, "mismatched tag"},
    {"<a>\r\n<b>\r</c></b></a>", 3, 3, "mismatched tag"},
    {"<a>\n<b x=\"1\">", 2, 10, "no element found"},
    {"<a><b x=\"1\"", 1, 4, "unclosed token"},
    {"<a>\n<p:b/></a>", 2, 1, "unbound prefix"},
    {"<a x=\"1\" x=\"2\"/>", 1, 10, "duplicate attribute"},
    {"<a x=\"1\"y=\"2\"/>", 1, 9, "not well-formed (invalid token)"},
    {"<a>\n\xc3\xa9\xc3\xa9\x0c</a>", 2, 3, "not well-formed (invalid token)"},
    {"<a>x]]>y</a>", 1, 7, "not well-formed (invalid token)"},
    {"<a>&nbsp;</a>", 1, 4, "undefined entity"},
    {"<a>&#0;</a>", 1, 4, "reference to invalid character number"},
    {"<a/>\nx", 2, 1, "junk after document element"},
    {"<a/><b/>", 1, 5, "junk after document element"},
    {"<a><?xml version=\"1.0\"?></a>", 1, 4, "XML or text declaration not at start of entity"},
    {"<!DOCTYPE deployment []>\n<deployment/>", 1, 22, "document type declarations are not accepted"},
    {"<?xml version=\"1.0\"?>\n<!DOCTYPE a><a/>", 2, 12, "document type declarations are not accepted"},
    {"<a xmlns:p=\"\"/>", 1, 1, "must not undeclare prefix"},
    {"<a xmlns:xmlns=\"u\"/>", 1, 1, "reserved prefix (xmlns) must not be declared or undeclared"},
    {"<r>" + std::string(20000, 'x') + "\n<a>\n" + std::string(20000, ' ') + "</b></r>", 3, 20003, "mismatched tag"},
    // Cut short by the end of the input, or no token at all.
    {"<a>]", 1, 5, "no element found"},
    {"<a>\xc3", 1, 4, "partial character"},
    {"<a><b \xe3\x80", 1, 4, "partial character"},
    {"<a><![CDATA[x", 1, 14, "unclosed CDATA section"},
    {"</a>", 1, 2, "not well-formed (invalid token)"},
    {"<?<x?><a/>", 1, 3, "not well-formed (invalid token)"},
    {"<a>&;</a>", 1, 5, "not well-formed (invalid token)"},
    // Documents in another encoding are placed by expat itself.
    {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><b></a>", 2, 9, "mismatched tag"},
};

TEST(ParserRefusals, PlacedAndWorded) {
  for (const PlacedRefusal& c : kPlacedRefusals) {
    SCOPED_TRACE(c.doc.substr(0, 60));
    for (size_t iChunk : {0, 1, 3, 7, 4096}) {
      ParserPtr p = makeParser();
      ASSERT_TRUE(p);
      ChunkSource src(c.doc, iChunk);
      ASSERT_EQ(0, p->setInputStream(&src));
      drain(*p, Read::Any);
      EXPECT_EQ(-1, p->getStatus());
      EXPECT_STREQ(c.why, p->getErrorText()) << "chunk " << iChunk;
      EXPECT_EQ(c.line, p->getLineNumber()) << "chunk " << iChunk;
      EXPECT_EQ(c.column, p->getColumnNumber()) << "chunk " << iChunk;
    }
  }
}

// Elements are placed at their '<' (an empty element's end after its tag);
// texts and declarations keep the place before them. Line ends of every
// kind, characters of several bytes and a document far longer than a chunk.
TEST(ParserRefusals, RecordsArePlaced) {
  const std::string sLong(40000, 'y');
  const std::string doc =
      "\xef\xbb\xbf<r xmlns=\"u\">\r\n \xc3\xa9<a\nx='1'/>\r<b>" + sLong + "</b>\n\t<c>&amp;</c></r>";
  const char* const kExpected = "0:0 1:2 1:2 2:3 3:8 4:1 4:1 4:40004 5:2 5:2 5:10 5:14";
  for (size_t iChunk : {0, 1, 2, 5, 4096}) {
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    EXPECT_EQ(0, p->getLineNumber());
    ChunkSource src(doc, iChunk);
    ASSERT_EQ(0, p->setInputStream(&src));
    std::string s;
    while (p->getNextAnyElement() != nullptr) {
      if (!s.empty()) s += " ";
      s += std::to_string(p->getLineNumber()) + ":" + std::to_string(p->getColumnNumber());
    }
    EXPECT_EQ(0, p->getStatus());
    EXPECT_STREQ("", p->getErrorText());
    EXPECT_EQ(kExpected, s) << "chunk " << iChunk;
  }
}

// Places are counted only when asked: asking after every k-th record (or
// only at the end) gives the places that asking after each one gives, also
// across a buffer moved for more input, tags whose decoding rewrites line
// ends (after a name, in a value, by a reference) and a refusal reached
// without any place asked before it.
TEST(ParserRefusals, PlacesAskedNowAndThen) {
  const std::string sLong(40000, 'y');
  const std::string doc = "<r xmlns='u'>\n<a\nx='1'/><b x='1\n2'>" + sLong +
                          "</b\n><c x='&#10;&#x10000;'>\xc3\xa9</c>" + sLong + "\r\n<d>z</d><e/>\n</r>";
  for (const std::string& d : {doc, doc.substr(0, doc.size() - 5) + "</x>"}) {
    for (size_t iChunk : {0, 3, 4096}) {
      // Asked after each record.
      std::vector<std::string> all;
      std::string sEnd;
      {
        ParserPtr p = makeParser();
        ChunkSource src(d, iChunk);
        ASSERT_EQ(0, p->setInputStream(&src));
        while (p->getNextAnyElement() != nullptr)
          all.push_back(std::to_string(p->getLineNumber()) + ":" + std::to_string(p->getColumnNumber()));
        sEnd = std::to_string(p->getStatus()) + " " + std::to_string(p->getLineNumber()) + ":" +
               std::to_string(p->getColumnNumber());
      }
      ASSERT_GT(all.size(), 10u);
      for (size_t k : {2, 3, 7, 1000}) {
        SCOPED_TRACE("chunk " + std::to_string(iChunk) + " every " + std::to_string(k));
        ParserPtr p = makeParser();
        ChunkSource src(d, iChunk);
        ASSERT_EQ(0, p->setInputStream(&src));
        for (size_t i = 0; p->getNextAnyElement() != nullptr; ++i) {
          ASSERT_LT(i, all.size());
          if (i % k != k - 1) continue;
          EXPECT_EQ(all[i], std::to_string(p->getLineNumber()) + ":" + std::to_string(p->getColumnNumber()))
              << "record " << i;
        }
        EXPECT_EQ(sEnd, std::to_string(p->getStatus()) + " " + std::to_string(p->getLineNumber()) + ":" +
                            std::to_string(p->getColumnNumber()));
      }
    }
  }
}

// Each limit: the largest accepted value passes, one more is refused.
TEST(ParserLimits, AcceptedAtTheLimitRefusedPastIt) {
  const std::string kLongText(16 * 1024 * 1024, 't');
  struct Case {
    const char* name;
    std::string doc;
    int status;
  };
  const Case kCases[] = {
      {"depth 256", nested(256), 0},
      {"depth 257", nested(257), -1},
      {"name of 4096 bytes", "<" + std::string(4096, 'n') + "/>", 0},
      {"text of 16 MiB", "<a>" + kLongText + "</a>", 0},
      {"text of 16 MiB + 1 in two pieces", "<a>" + kLongText + "<!--c-->t</a>", -1},
      {"comment of 17 MiB", "<a><!--" + kLongText + std::string(1024 * 1024, 'c') + "--></a>", -1},
      {"start tag of 17 MiB", "<a b=\"" + kLongText + std::string(1024 * 1024, 'b') + "\"/>", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    ChunkSource src(c.doc, 0);
    ASSERT_EQ(0, p->setInputStream(&src));
    size_t iLongest = 0;
    while (const AnyElement* e = p->getNextElement(false)) {
      if (e->nodeType == ANY_CHARACTERS) iLongest = std::max(iLongest, std::strlen(e->localName));
    }
    EXPECT_EQ(c.status, p->getStatus());
    if (c.status == 0 && c.doc.size() > kLongText.size()) {
      EXPECT_EQ(kLongText.size(), iLongest) << "a long text arrives as one event";
    }
  }
}

// With 100 attributes all 300 entries are used: there is no room for the
// terminator, so readers stop at TESK_MAX_ATTRIBUTES triples.
TEST(ParserLimits, HundredAttributesFillTheTable) {
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  ChunkSource src("<a" + attributes(100) + "/>", 0);
  ASSERT_EQ(0, p->setInputStream(&src));
  const AnyElement* e = p->getNextElement(false);
  ASSERT_NE(nullptr, e);
  for (int i = 0; i < TESK_MAX_ATTRIBUTES; ++i) {
    ASSERT_NE(nullptr, e->attributes[3 * i]);
    EXPECT_EQ("a" + std::to_string(i), e->attributes[3 * i]);
    EXPECT_STREQ("", e->attributes[3 * i + 1]);
    EXPECT_EQ(std::to_string(i), e->attributes[3 * i + 2]);
  }
  ASSERT_NE(nullptr, p->getNextElement(false));  // </a>
  EXPECT_EQ(0, p->getStatus());
}

// Tokens far longer than a piece of input, in UTF-8 and through the path of
// other encodings, arriving a few bytes at a time: each comes out whole. An
// unfinished token that were scanned again from its start at every piece
// would make this take minutes rather than milliseconds.
TEST(ParserLimits, TokensLongerThanManyPieces) {
  const size_t kLong = 256 * 1024;
  const std::string x(kLong, 'x');
  struct Case {
    const char* name;
    std::string doc;
    std::string events;
  };
  const Case kCases[] = {
      {"attribute value", "<a v=\"" + x + "\"/>", "<a v=" + x + "> </a>"},
      {"comment", "<a>1<!--" + x + "-->2</a>", "<a> '12' </a>"},
      {"processing instruction", "<a>1<?pi " + x + "?>2</a>", "<a> '12' </a>"},
      {"CDATA section", "<a><![CDATA[" + x + "]]></a>", "<a> '" + x + "' </a>"},
      {"character reference", "<a>&#" + std::string(kLong, '0') + "65;</a>", "<a> 'A' </a>"},
      {"blanks in an end tag", "<a></a" + std::string(kLong, ' ') + ">", "<a> </a>"},
      {"text", "<a>" + x + "</a>", "<a> '" + x + "' </a>"},
  };
  for (const char* pcDecl : {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"}) {
    for (const Case& c : kCases) {
      for (size_t iChunk : {7, 0}) {
        SCOPED_TRACE(std::string(c.name) + (*pcDecl ? " in ISO-8859-1" : "") + " chunk " + std::to_string(iChunk));
        ParserPtr p = makeParser();
        ASSERT_TRUE(p);
        ChunkSource src(pcDecl + c.doc, iChunk);
        ASSERT_EQ(0, p->setInputStream(&src));
        const Drained d = drain(*p, Read::Elements);
        EXPECT_EQ(0, d.status);
        EXPECT_TRUE(d.events == c.events) << d.events.substr(0, 80);
      }
    }
  }
}

// --- the byte source -------------------------------------------------------

TEST(ParserByteSource, FailuresAndQuirks) {
  const std::string kDoc = "<a><b>x</b><c/></a>";
  struct Case {
    const char* name;
    std::function<int(char*, int*)> getBytes;
    const char* events;
    int status;
  };
  auto fromDoc = [&](std::function<int(size_t&, char*, int*)> step) {
    auto pos = std::make_shared<size_t>(0);
    return [=](char* b, int* l) { return step(*pos, b, l); };
  };
  // Copies up to n bytes of the document; AT_END with the last ones.
  auto give = [&](size_t& pos, char* b, int* l, size_t n) {
    n = std::min({n, kDoc.size() - pos, static_cast<size_t>(*l)});
    std::memcpy(b, kDoc.data() + pos, n);
    pos += n;
    *l = static_cast<int>(n);
    return int(pos < kDoc.size() ? STREAM_HAS_DATA : STREAM_AT_END);
  };
  int iCalls = 0;
  const Case kCases[] = {
      {"fails at once",
       [](char*, int* l) {
         *l = 0;
         return int(STREAM_FAILED);
       },
       "", -1},
      {"fails after 8 bytes", fromDoc([&](size_t& pos, char* b, int* l) {
         if (pos >= 8) {
           *l = 0;
           return int(STREAM_FAILED);
         }
         return give(pos, b, l, 8 - pos);
       }),
       "<a> <b>", -1},
      {"unknown result",
       [](char*, int* l) {
         *l = 0;
         return 7;
       },
       "", -1},
      {"more bytes than offered",
       [](char* b, int* l) {
         b[0] = '<';
         *l += 1;
         return int(STREAM_HAS_DATA);
       },
       "", -1},
      {"never delivers",
       [](char*, int* l) {
         *l = 0;
         return int(STREAM_HAS_DATA);
       },
       "", -1},
      // A source that now and then has nothing yet, and a last empty read.
      {"empty reads in between", fromDoc([&](size_t& pos, char* b, int* l) {
         if (++iCalls % 2 == 0) {
           *l = 0;
           return int(STREAM_HAS_DATA);
         }
         if (pos == kDoc.size()) {
           *l = 0;
           return int(STREAM_AT_END);
         }
         give(pos, b, l, 3);
         return int(STREAM_HAS_DATA);
       }),
       "<a> <b> 'x' </b> <c> </c> </a>", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    ScriptSource src(c.getBytes);
    ASSERT_EQ(0, p->setInputStream(&src));
    const Drained d = drain(*p, Read::Elements);
    EXPECT_EQ(c.events, d.events);
    EXPECT_EQ(c.status, d.status);
  }
}

TEST(ParserByteSource, NoSource) {
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  EXPECT_EQ(nullptr, p->getNextElement(false)) << "nothing bound yet";
  EXPECT_EQ(0, p->getStatus());
  EXPECT_EQ(-1, p->setInputStream(nullptr));
  EXPECT_EQ(nullptr, p->getNextAnyElement());
  EXPECT_EQ(-1, p->getStatus());
}

// Bytes are pulled only as events need them: a huge request is read while it
// arrives, never ahead of the reader by more than a chunk or two.
TEST(ParserByteSource, PullsOnlyWhatTheEventsNeed) {
  const std::string kItem = "<item>payload</item>";
  size_t iSent = 0;
  const size_t kTotal = size_t(64) * 1024 * 1024;
  ScriptSource src([&](char* b, int* l) {
    size_t n = 0;
    if (iSent == 0) {
      std::memcpy(b, "<r>", 3);
      n = 3;
    }
    while (n + kItem.size() <= static_cast<size_t>(*l) && iSent + n < kTotal) {
      std::memcpy(b + n, kItem.data(), kItem.size());
      n += kItem.size();
    }
    iSent += n;
    *l = static_cast<int>(n);
    return int(STREAM_HAS_DATA);
  });
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  ASSERT_EQ(0, p->setInputStream(&src));
  // Three events per item; 9000 events span about 180 KB of the 64 MB.
  const size_t kAhead = 48 * 1024;
  for (int i = 0; i < 9000; ++i) {
    ASSERT_NE(nullptr, p->getNextElement(false));
    ASSERT_LE(iSent, 3 + (i / 3 + 1) * kItem.size() + kAhead) << "event " << i;
  }
  EXPECT_EQ(0, p->getStatus());
}

// --- batches ---------------------------------------------------------------

// Many small tags in one piece of input, each using a prefix bound to a long
// URI and declaring one of its own: they are handed out in several batches,
// and at every event the scope is that of the events handed out so far.
TEST(ParserBatches, ScopeFollowsTheEventsAcrossBatches) {
  const std::string kLong = "urn:" + std::string(2000, 'l');
  const int kElements = 1000;
  std::string doc = "<r xmlns:p=\"" + kLong + "\">";
  for (int i = 0; i < kElements; ++i) {
    const std::string n = std::to_string(i);
    doc += "<p:e xmlns:q=\"urn:" + n + "\" q:n=\"" + n + "\">t" + n + "</p:e>";
  }
  doc += "</r>";
  for (size_t iChunk : {0, 7}) {
    SCOPED_TRACE(iChunk);
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    ChunkSource src(doc, iChunk);
    ASSERT_EQ(0, p->setInputStream(&src));
    ASSERT_NE(nullptr, p->getNextAnyElement());  // xmlns:p
    ASSERT_NE(nullptr, p->getNextAnyElement());  // <r>
    for (int i = 0; i < kElements; ++i) {
      const std::string n = std::to_string(i), uri = "urn:" + n;
      SCOPED_TRACE(n);
      const AnyElement* e = p->getNextAnyElement();
      ASSERT_NE(nullptr, e);
      EXPECT_EQ("xmlns:q=" + uri, render(e));
      EXPECT_EQ(uri, orNone(p->getNamespaceOfPrefix("q")));
      ASSERT_NE(nullptr, e = p->getNextAnyElement());
      EXPECT_EQ("<{" + kLong + "}e {" + uri + "}n=" + n + ">", render(e));
      EXPECT_STREQ("q", p->getPrefixOfNamespace(uri.c_str()));
      EXPECT_STREQ("p", p->getPrefixOfNamespace(kLong.c_str()));
      if (i > 0) {
        EXPECT_EQ(nullptr, p->getPrefixOfNamespace(("urn:" + std::to_string(i - 1)).c_str()));
      }
      ASSERT_NE(nullptr, e = p->getNextAnyElement());
      EXPECT_EQ("'t" + n + "'", render(e));
      ASSERT_NE(nullptr, e = p->getNextAnyElement());
      EXPECT_EQ("</{" + kLong + "}e>", render(e));
      EXPECT_EQ(uri, orNone(p->getNamespaceOfPrefix("q")));
    }
    const AnyElement* e = p->getNextAnyElement();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("</r>", render(e));
    EXPECT_EQ(nullptr, p->getNamespaceOfPrefix("q"));
    EXPECT_EQ(nullptr, p->getNextAnyElement());
    EXPECT_EQ(0, p->getStatus());
  }
}

// However densely the input packs its tags, the parser holds a bounded batch
// of their events at a time: here every six-byte element costs two copies of
// a 4 KiB URI, some 20 MB for one piece of input if they were all kept.
TEST(ParserBatches, MemoryStaysBoundedHoweverDenseTheTags) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep a heap of their own";
#else
  const int kElements = 200000;
  ChunkSource src("<r xmlns:p=\"" + std::string(4096, 'u') + "\">" + repeat("<p:a/>", kElements) + "</r>", 0);
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  auto inUse = [] {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
  };
  const size_t iBefore = inUse();
  size_t iPeak = 0;
  ASSERT_EQ(0, p->setInputStream(&src));
  int iEvents = 0;
  while (p->getNextElement(false) != nullptr) {
    if (++iEvents % 64 == 0) iPeak = std::max(iPeak, inUse() - std::min(iBefore, inUse()));
  }
  EXPECT_EQ(0, p->getStatus());
  EXPECT_EQ(2 * kElements + 2, iEvents);
  EXPECT_LT(iPeak, size_t(2) * 1024 * 1024);
#endif
}

// --- reuse -----------------------------------------------------------------

TEST(ParserReuse, EverySetInputStreamStartsANewDocument) {
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  ChunkSource half("<x:a xmlns:x=\"urn:x\"><x:b>", 0);
  ASSERT_EQ(0, p->setInputStream(&half));
  ASSERT_NE(nullptr, p->getNextElement(false));
  ASSERT_NE(nullptr, p->getNextElement(false));
  EXPECT_STREQ("urn:x", p->getNamespaceOfPrefix("x"));

  // A piece of markup larger than the buffers a parser keeps.
  ChunkSource big("<a><!--" + std::string(200 * 1024, 'c') + "--><b/></a>", 0);
  ASSERT_EQ(0, p->setInputStream(&big));
  EXPECT_EQ("<a> <b> </b> </a>", drain(*p, Read::Elements).events);

  ChunkSource bad("<a></b>", 0);
  ASSERT_EQ(0, p->setInputStream(&bad));
  EXPECT_EQ(nullptr, p->getNamespaceOfPrefix("x")) << "the old scope is gone";
  EXPECT_EQ(-1, drain(*p, Read::Any).status);

  for (size_t iChunk : {0, 1}) {
    ChunkSource good("<a xmlns=\"urn:a\"><b/></a>", iChunk);
    ASSERT_EQ(0, p->setInputStream(&good));
    EXPECT_EQ(0, p->getStatus()) << "a failure does not outlive its document";
    const Drained d = drain(*p, Read::Any);
    EXPECT_EQ("xmlns=urn:a <{urn:a}a> <{urn:a}b> </{urn:a}b> </{urn:a}a>", d.events);
    EXPECT_EQ(0, d.status);
  }
}

// --- namespace scope -------------------------------------------------------

TEST(ParserNamespaces, LookupsFollowTheEventsHandedOut) {
  const char* const kXml = "http://www.w3.org/XML/1998/namespace";
  struct Lookup {
    const char* prefixOrUri;
    const char* expected;  // NULL: none
  };
  struct Step {
    const char* event;
    std::vector<Lookup> ofPrefix;  // getNamespaceOfPrefix
    std::vector<Lookup> ofUri;     // getPrefixOfNamespace
  };
  const std::string kDoc =
      "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\">"
      "<b xmlns:p=\"urn:q\" xmlns:r=\"urn:p\" xmlns:t=\"urn:d\"><c/></b>"
      "<d xmlns=\"\"/></a>";
  const std::vector<Step> kSteps = {
      {"<{urn:d}a>",
       {{nullptr, "urn:d"}, {"", "urn:d"}, {"p", "urn:p"}, {"r", nullptr}, {"xml", kXml}},
       {{"urn:p", "p"}, {"urn:d", ""}, {"urn:x", nullptr}, {nullptr, nullptr}, {"", nullptr}}},
      // An inner declaration shadows an outer one; a named prefix is preferred
      // over the default namespace.
      {"<{urn:d}b>", {{"p", "urn:q"}, {"r", "urn:p"}}, {{"urn:p", "r"}, {"urn:q", "p"}, {"urn:d", "t"}}},
      {"<{urn:d}c>", {{"r", "urn:p"}}, {}},
      {"</{urn:d}c>", {{"r", "urn:p"}}, {}},
      // An end element's declarations are still in scope while it is current.
      {"</{urn:d}b>", {{"p", "urn:q"}, {"t", "urn:d"}}, {{"urn:p", "r"}}},
      {"<d>", {{"p", "urn:p"}, {"r", nullptr}, {nullptr, nullptr}}, {{"urn:p", "p"}, {"urn:d", nullptr}}},
      {"</d>", {{nullptr, nullptr}}, {}},
      {"</{urn:d}a>", {{nullptr, "urn:d"}, {"p", "urn:p"}}, {}},
  };
  for (size_t iChunk : {0, 1}) {
    SCOPED_TRACE(iChunk);
    ParserPtr p = makeParser();
    ASSERT_TRUE(p);
    ChunkSource src(kDoc, iChunk);
    ASSERT_EQ(0, p->setInputStream(&src));
    for (const Step& s : kSteps) {
      SCOPED_TRACE(s.event);
      const AnyElement* e = p->getNextElement(false);
      ASSERT_NE(nullptr, e);
      EXPECT_EQ(s.event, render(e));
      for (const Lookup& l : s.ofPrefix) {
        const char* r = p->getNamespaceOfPrefix(l.prefixOrUri);
        EXPECT_EQ(std::string(l.expected ? l.expected : "(none)"), r ? r : "(none)")
            << "prefix " << (l.prefixOrUri ? l.prefixOrUri : "NULL");
      }
      for (const Lookup& l : s.ofUri) {
        const char* r = p->getPrefixOfNamespace(l.prefixOrUri);
        EXPECT_EQ(std::string(l.expected ? l.expected : "(none)"), r ? r : "(none)")
            << "uri " << (l.prefixOrUri ? l.prefixOrUri : "NULL");
      }
    }
    EXPECT_EQ(nullptr, p->getNextElement(false));
    EXPECT_EQ(0, p->getStatus());
  }
}

// The declarations of a start element are in scope from its first
// declaration event on, and a type value can be split in place to look its
// prefix up.
TEST(ParserNamespaces, DeclarationEventsAndTypeValues) {
  ParserPtr p = makeParser();
  ASSERT_TRUE(p);
  ChunkSource src("<v xmlns:xsi=\"urn:xsi\" xmlns:xsd=\"urn:xsd\" xsi:type=\"xsd:int\">4</v>", 1);
  ASSERT_EQ(0, p->setInputStream(&src));
  const AnyElement* e = p->getNextAnyElement();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ("xmlns:xsi=urn:xsi", render(e));
  EXPECT_STREQ("urn:xsd", p->getNamespaceOfPrefix("xsd"));
  ASSERT_NE(nullptr, e = p->getNextAnyElement());
  EXPECT_EQ("xmlns:xsd=urn:xsd", render(e));
  ASSERT_NE(nullptr, e = p->getNextAnyElement());
  ASSERT_EQ(ANY_START_ELEMENT, e->nodeType);
  ASSERT_STREQ("urn:xsi", e->attributes[1]);
  char* pcValue = e->attributes[2];
  char* pcColon = std::strchr(pcValue, ':');
  ASSERT_NE(nullptr, pcColon);
  *pcColon = '\0';
  EXPECT_STREQ("urn:xsd", p->getNamespaceOfPrefix(pcValue));
  *pcColon = ':';
  EXPECT_STREQ("xsd:int", e->attributes[2]);
  ASSERT_NE(nullptr, e = p->getNextElement(true));
  EXPECT_EQ("'4'", render(e));
}

}  // namespace
