// File: deserializer_any_test.cpp
// Arbitrary XML content: one well-formed text per top-level item, and the
// same content echoed through the serializer reads back unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "deserializer_support.h"
#include "soap/SoapSerializer.h"

using namespace soapin;

namespace {

std::vector<std::string> texts(AnyType* pAny) {
  std::vector<std::string> v;
  if (!pAny) return v;
  for (int i = 0; i < pAny->count; ++i) v.push_back(pAny->texts[i]);
  return v;
}

void release(AnyType* pAny) {
  if (!pAny) return;
  for (int i = 0; i < pAny->count; ++i) std::free(pAny->texts[i]);
  std::free(pAny->texts);
  std::free(pAny);
}

struct Case {
  const char* title;
  std::string content;  // of <op>, which declares the default namespace
  std::vector<std::string> texts;
};

const Case kCases[] = {
    // Two siblings, the first with a child; the default namespace has no prefix.
    {"siblings", "<a><c>1</c></a><b x=\"1\"/>", {"<a><c>1</c></a>", "<b x=\"1\"></b>"}},
    // A declaration goes after the element's name, before its attributes; an
    // unqualified attribute is written without prefix.
    {"declaration",
     "<n:a n:at=\"v\" plain=\"p\" xmlns:n=\"urn:n\">t<n:b/></n:a>",
     {"<n:a xmlns:n=\"urn:n\" n:at=\"v\" plain=\"p\">t<n:b></n:b></n:a>"}},
    {"default namespace", "<a xmlns=\"urn:d\"><b/></a>", {"<a xmlns=\"urn:d\"><b></b></a>"}},
    // The parser resolves references; they are escaped again.
    {"escaping",
     "<a t=\"x&amp;&quot;y&lt;\">1 &lt; 2 &amp; &#x33;</a>",
     {"<a t=\"x&amp;&quot;y&lt;\">1 &lt; 2 &amp; 3</a>"}},
    // Text between top-level elements is a text of its own.
    {"text first", "hello<a/>world", {"hello", "<a></a>", "world"}},
    {"declaration first", "<m:x xmlns:m=\"urn:m\"/><y/>", {"<m:x xmlns:m=\"urn:m\"></m:x>", "<y></y>"}},
    {"empty", "", {}},
    // Prefixes bound outside the content (here on the Envelope) are declared
    // in each text that uses them, so that every text stands on its own.
    {"prefixes bound outside",
     "<a xsi:type=\"xsd:string\">v</a><enc:b><enc:c enc:n=\"1\"/><enc:d/></enc:b>",
     {"<a xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"xsd:string\">v</a>",
      "<enc:b xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><enc:c enc:n=\"1\"></enc:c>"
      "<enc:d></enc:d></enc:b>"}},
};

class DeserializerAnyTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerAnyTest, ::testing::ValuesIn(kChunkSizes));

TEST_P(DeserializerAnyTest, OneTextPerTopLevelItem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    Request q(envelope("<op xmlns=\"urn:t\">" + c.content + "</op><after/>"), GetParam());
    ASSERT_TRUE(q.enterOperation());
    AnyType* pAny = q.dz.getAnyObject();
    ASSERT_TRUE(pAny);
    EXPECT_EQ(c.texts, texts(pAny));
    // The end tag of the enclosing element stays current for the next read.
    EXPECT_EQ("</op>", q.current());
    release(pAny);
  }
}

TEST_P(DeserializerAnyTest, StartsAtTheHeldElement) {
  struct Case {
    std::string content;
    std::vector<std::string> texts;
  };
  const Case kCases[] = {
      {"<a>1</a><b/>", {"<a>1</a>", "<b></b>"}},
      // The held element's own declaration was passed over with it: the
      // prefix it uses is declared again.
      {"<n:a xmlns:n=\"urn:n\" n:at=\"v\">1</n:a>", {"<n:a xmlns:n=\"urn:n\" n:at=\"v\">1</n:a>"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.content);
    Request r(operation(c.content), GetParam());
    ASSERT_TRUE(r.enterOperation());
    EXPECT_EQ(0, r.dz.getElementAsInt("zz", nullptr));  // leaves <a> current
    ASSERT_EQ("<a>", r.current());
    AnyType* pAny = r.dz.getAnyObject();
    EXPECT_EQ(c.texts, texts(pAny));
    release(pAny);
  }
}

// In RPC style a reader leaves its element's end current, and every reader
// reads on from the next event: so does getAnyObject.
TEST_P(DeserializerAnyTest, RpcReadsOnAfterTheLastParameter) {
  Request r(operation("<a xsi:type=\"xsd:int\">1</a><x><y>2</y></x><z/>"), GetParam(), STYLE_RPC);
  ASSERT_TRUE(r.enterOperation());
  EXPECT_EQ(1, r.dz.getElementAsInt("a", nullptr));
  ASSERT_EQ("</a>", r.current());
  AnyType* pAny = r.dz.getAnyObject();
  EXPECT_EQ((std::vector<std::string>{"<x><y>2</y></x>", "<z></z>"}), texts(pAny));
  release(pAny);
  EXPECT_EQ("</op>", r.current());
  EXPECT_EQ(0, r.dz.getStatus());
}

// Collected content handed to the serializer is written verbatim; the reply
// is well-formed and reads back to the same texts.
TEST_P(DeserializerAnyTest, EchoesThroughTheSerializer) {
  SoapSerializer::ms_bServer = true;  // the reply frees what it was given
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    Request r(envelope("<op xmlns=\"urn:t\">" + c.content + "</op>"), GetParam());
    ASSERT_TRUE(r.enterOperation());
    AnyType* pAny = r.dz.getAnyObject();
    ASSERT_TRUE(pAny);

    SoapSerializer sz;
    sz.init();
    sz.setSoapVersion(SOAPVER_11);
    sz.setStyle(STYLE_DOCUMENT);
    ASSERT_EQ(0, sz.createSoapMethod("echo", "urn:e"));
    ASSERT_EQ(0, sz.addOutputAnyObject(pAny));  // owned by the reply now
    FakeTransport out;
    ASSERT_EQ(0, sz.setOutputStream(&out));
    std::string joined;
    for (const std::string& s : c.texts) joined += s;
    EXPECT_NE(std::string::npos, out.output().find(">" + joined + "</ns1:echo>")) << out.output();

    Request back(out.output(), GetParam());
    ASSERT_TRUE(back.enterOperation("echo", "urn:e"));
    AnyType* pBack = back.dz.getAnyObject();
    EXPECT_EQ(c.texts, texts(pBack));
    release(pBack);
  }
  SoapSerializer::ms_bServer = false;
}

}  // namespace
