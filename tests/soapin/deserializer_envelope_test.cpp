// File: deserializer_envelope_test.cpp
// The envelope, the SOAP version, the header blocks, the body and the
// operation element, faults, the input stream and init.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute.h"
#include "TeskException.h"
#include "deserializer_support.h"
#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/HeaderBlock.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapSerializer.h"

using namespace soapin;

namespace {

class DeserializerEnvelopeTest : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerEnvelopeTest, ::testing::ValuesIn(kChunkSizes));

TEST_P(DeserializerEnvelopeTest, VersionFromTheEnvelopeNamespace) {
  struct Case {
    const char* name;
    std::string xml;
    int version;
    bool envelope;        // an envelope object is kept
    const char* current;  // the node held afterwards
    int status;           // -1: the parser refused the document
  };
  const Case kCases[] = {
      {"soap11", envelope("<op/>"), SOAPVER_11, true, "null", 0},
      {"soap12", std::string("<e:Envelope xmlns:e=\"") + kEnv12 + "\"><e:Body><op/></e:Body></e:Envelope>", SOAPVER_12,
       true, "null", 0},
      {"other namespace", "<e:Envelope xmlns:e=\"urn:x\"><e:Body/></e:Envelope>", SOAPVER_UNKNOWN, true, "null", 0},
      {"no namespace", "<Envelope><Body/></Envelope>", SOAPVER_UNKNOWN, true, "null", 0},
      // Not an envelope at all: nothing kept, the element is left for the next read.
      {"not an envelope", "<Body><op/></Body>", SOAPVER_UNKNOWN, false, "<Body>", 0},
      // No XML: the document is refused, which the status tells.
      {"empty input", "", SOAPVER_UNKNOWN, false, "null", -1},
      {"not XML", "hello=world", SOAPVER_UNKNOWN, false, "null", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request r(c.xml, GetParam());
    EXPECT_EQ(c.version, r.dz.getVersion());
    EXPECT_EQ(c.current, r.current());
    EXPECT_EQ(c.status, r.dz.getStatus());
    EXPECT_EQ(c.envelope, r.dz.hasEnvelope());
    if (c.status != 0) {
      EXPECT_STREQ("malformed XML: the request is not well-formed", r.dz.getFaultReason());
    }
    // A known version is answered again without reading.
    if (c.version != SOAPVER_UNKNOWN) {
      EXPECT_EQ(c.version, r.dz.getVersion());
    }
  }
}

TEST_P(DeserializerEnvelopeTest, EnvelopeKeepsItsNamespaceAndAttributes) {
  const std::string xml =
      std::string("<e:Envelope xmlns:e=\"") + kEnv11 + "\" xmlns:x=\"urn:x\" x:a=\"1\" b=\"2\"><e:Body/></e:Envelope>";
  Request r(xml, GetParam());
  std::unique_ptr<SoapEnvelope> pEnv(r.dz.getEnvelope());
  ASSERT_TRUE(pEnv);
  ASSERT_EQ(1u, pEnv->namespaceDecls().size());
  EXPECT_STREQ("", pEnv->namespaceDecls()[0]->getLocalName());
  EXPECT_STREQ(kEnv11, pEnv->namespaceDecls()[0]->getValue());
  // Attributes keep their namespace as URI, not as prefix.
  ASSERT_EQ(2u, pEnv->attributes().size());
  const Attribute* pA = pEnv->attributes()[0];
  EXPECT_STREQ("a", pA->getLocalName());
  EXPECT_STREQ("", pA->getPrefix());
  EXPECT_STREQ("urn:x", pA->getUri());
  EXPECT_STREQ("1", pA->getValue());
  EXPECT_STREQ("b", pEnv->attributes()[1]->getLocalName());
  EXPECT_STREQ("", pEnv->attributes()[1]->getUri());
}

TEST_P(DeserializerEnvelopeTest, HeaderAndBody) {
  struct Case {
    const char* name;
    std::string xml;
    int header;           // first getHeader
    const char* current;  // after it
    int body;             // getBody then
  };
  const Case kCases[] = {
      // Without a header the Body start stays current and getBody reads nothing.
      {"no header", envelope("<op/>"), 0, "<Body>", 0},
      {"empty header", envelope("<op/>", " "), 0, "null", 0},
      {"header with a block", envelope("<op/>", "<h:b xmlns:h=\"urn:h\">x</h:b>"), 0, "null", 0},
      {"no body", std::string("<e:Envelope xmlns:e=\"") + kEnv11 + "\"><e:Other/></e:Envelope>", 0, "<Other>", -1},
      // The input ends inside the header.
      {"cut in the header", std::string("<e:Envelope xmlns:e=\"") + kEnv11 + "\"><e:Header><b>", -1, "null", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request r(c.xml, GetParam());
    ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
    EXPECT_EQ(c.header, r.dz.getHeader());
    EXPECT_EQ(c.current, r.current());
    EXPECT_EQ(c.body, r.dz.getBody());
    EXPECT_EQ(c.body, r.dz.getStatus());
  }
}

TEST_P(DeserializerEnvelopeTest, SecondGetHeader) {
  // Once a header was read, getHeader answers the status without reading.
  Request withHeader(envelope("<op/>", "<b>1</b>"), GetParam());
  ASSERT_EQ(SOAPVER_11, withHeader.dz.getVersion());
  ASSERT_EQ(0, withHeader.dz.getHeader());
  EXPECT_EQ(0, withHeader.dz.getHeader());
  EXPECT_EQ(0, withHeader.dz.getBody());

  // Without a header the second call reads the next node again: the Body
  // start is passed over.
  Request without(envelope("<op/>"), GetParam());
  ASSERT_EQ(SOAPVER_11, without.dz.getVersion());
  ASSERT_EQ(0, without.dz.getHeader());
  EXPECT_EQ(0, without.dz.getHeader());
  EXPECT_EQ("<op>", without.current());
}

TEST_P(DeserializerEnvelopeTest, HeaderBlocksInDocumentOrder) {
  const std::string header =
      "<h:first xmlns:h=\"urn:h\" h:mustUnderstand=\"1\" plain=\"a &lt; &quot;b&quot;\">"
      "<h:child>one &amp; two</h:child></h:first>"
      "<second><child2>text</child2><deep xmlns:k=\"urn:k\" k:kind=\"q &amp; r\"><deeper a=\"x\">d</deeper>tail</deep>"
      "</second>";
  Request r(envelope("<op/>", header), GetParam());
  ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
  ASSERT_EQ(0, r.dz.getHeader());

  // By name and namespace first: taken out of the request.
  std::unique_ptr<IHeaderBlock> pFirst(r.dz.getHeaderBlock("first", "urn:h"));
  ASSERT_TRUE(pFirst);
  EXPECT_EQ(nullptr, r.dz.getHeaderBlock("first", "urn:h"));
  HeaderBlock* pBlock = static_cast<HeaderBlock*>(pFirst.get());
  EXPECT_STREQ("first", pBlock->getLocalName());
  EXPECT_STREQ("urn:h", pBlock->getUri());
  ASSERT_EQ(2, pBlock->getNoOfAttributes());
  EXPECT_STREQ("mustUnderstand", pBlock->getAttribute(0)->getLocalName());
  EXPECT_STREQ("urn:h", pBlock->getAttribute(0)->getUri());
  EXPECT_STREQ("", pBlock->getAttribute(0)->getPrefix());
  // Texts are held escaped: the model writes them verbatim.
  EXPECT_STREQ("a &lt; &quot;b&quot;", pBlock->getAttribute(1)->getValue());
  ASSERT_EQ(1, pBlock->getNoOfChildren());
  ComplexElement* pChild = static_cast<ComplexElement*>(pBlock->getFirstChild());
  ASSERT_EQ(NODE_ELEMENT, pChild->getNodeType());
  EXPECT_STREQ("child", pChild->getLocalName());
  EXPECT_STREQ("urn:h", pChild->getURI());
  ASSERT_EQ(1, pChild->getNoOfChildren());
  EXPECT_STREQ("one &amp; two", pChild->getFirstChild()->getValue());

  // Then the rest in order, with the whole tree below the block: elements at
  // any depth keep their attributes, and texts stay where they are.
  std::unique_ptr<IHeaderBlock> pSecond(r.dz.getHeaderBlock());
  ASSERT_TRUE(pSecond);
  pBlock = static_cast<HeaderBlock*>(pSecond.get());
  EXPECT_STREQ("second", pBlock->getLocalName());
  EXPECT_STREQ("", pBlock->getUri());
  ASSERT_EQ(2, pBlock->getNoOfChildren());
  BasicNode* pDeep = pBlock->getChild(2);
  EXPECT_STREQ("deep", pDeep->getLocalName());
  EXPECT_STREQ("q &amp; r", pDeep->getAttributeValue("kind", "urn:k"));
  EXPECT_EQ(nullptr, pDeep->getAttributeValue("kind", ""));
  ASSERT_EQ(2, pDeep->getNoOfChildren());
  BasicNode* pDeeper = pDeep->getChild(1);
  EXPECT_STREQ("deeper", pDeeper->getLocalName());
  EXPECT_STREQ("x", pDeeper->getAttributeValue("a", nullptr));
  ASSERT_EQ(1, pDeeper->getNoOfChildren());
  EXPECT_STREQ("d", pDeeper->getFirstChild()->getValue());
  EXPECT_EQ(nullptr, pDeeper->getFirstChild()->getLocalName());
  EXPECT_EQ(NODE_CHARACTER, pDeep->getChild(2)->getNodeType());
  EXPECT_STREQ("tail", pDeep->getChild(2)->getValue());
  EXPECT_EQ(nullptr, r.dz.getHeaderBlock());
  EXPECT_EQ(0, r.dz.getBody());
}

TEST(DeserializerEnvelope, HeaderBlockNamedHeaderDoesNotEndTheHeader) {
  Request r(envelope("<op/>", "<x:Header xmlns:x=\"urn:x\">v</x:Header><next/>"), 0);
  ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
  ASSERT_EQ(0, r.dz.getHeader());
  std::unique_ptr<IHeaderBlock> p1(r.dz.getHeaderBlock());
  std::unique_ptr<IHeaderBlock> p2(r.dz.getHeaderBlock());
  ASSERT_TRUE(p1 && p2);
  EXPECT_STREQ("next", static_cast<HeaderBlock*>(p2.get())->getLocalName());
  EXPECT_EQ(0, r.dz.getBody());
}

TEST(DeserializerEnvelope, HeaderBlocksEchoAsWellFormedXml) {
  Request r(envelope("<op/>", "<h:b xmlns:h=\"urn:h\" a=\"x&amp;y\">1 &lt; 2</h:b>"), 0);
  ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
  ASSERT_EQ(0, r.dz.getHeader());
  IHeaderBlock* pBlock = r.dz.getHeaderBlock();
  ASSERT_TRUE(pBlock);

  SoapSerializer sz;
  sz.init();
  sz.setSoapVersion(SOAPVER_11);
  ASSERT_EQ(0, sz.addHeaderBlock(pBlock));  // the reply owns it now
  FakeTransport out;
  sz.setOutputStream(&out);
  EXPECT_NE(std::string::npos, out.output().find(" a=\"x&amp;y\">1 &lt; 2</")) << out.output();
}

TEST_P(DeserializerEnvelopeTest, CheckMessageBody) {
  struct Case {
    const char* name;
    std::string xml;
    const char* operation;
    const char* uri;
    TESK_BINDING_STYLE style;
    int code;            // -1: no exception
    const char* reason;  // the input fault recorded before the exception
  };
  const Case kCases[] = {
      {"match", envelope("<op><a>1</a></op>"), "op", nullptr, STYLE_DOCUMENT, -1, ""},
      {"match in its namespace", envelope("<op xmlns=\"urn:o\"><a>1</a></op>"), "op", "urn:o", STYLE_DOCUMENT, -1, ""},
      // RPC style does not compare the namespace.
      {"rpc ignores the namespace", envelope("<op><a xsi:type=\"xsd:int\">1</a></op>"), "op", "urn:ignored", STYLE_RPC,
       -1, ""},
      {"other name", envelope("<op><a>1</a></op>"), "other", nullptr, STYLE_DOCUMENT,
       TESKC_NODE_VALUE_MISMATCH_EXCEPTION, "missing element 'other' (found 'op')"},
      {"other namespace", envelope("<op><a>1</a></op>"), "op", "urn:o", STYLE_DOCUMENT,
       TESKC_NODE_VALUE_MISMATCH_EXCEPTION, "wrong namespace for element 'op': 'urn:o' expected"},
      {"empty body", envelope(""), "op", nullptr, STYLE_DOCUMENT, SERVER_UNKNOWN_ERROR, "missing element 'op'"},
      {"no body", std::string("<e:Envelope xmlns:e=\"") + kEnv11 + "\"><e:X/></e:Envelope>", "op", nullptr,
       STYLE_DOCUMENT, SERVER_UNKNOWN_ERROR, "missing element 'Body' (found 'X')"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request r(c.xml, GetParam(), c.style);
    ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
    ASSERT_EQ(0, r.dz.getHeader());
    int code = -1;
    try {
      EXPECT_EQ(0, r.dz.checkMessageBody(c.operation, c.uri));
    } catch (TeskException& e) {
      code = e.getExceptionCode();
    }
    EXPECT_EQ(c.code, code);
    EXPECT_STREQ(c.reason, r.dz.getFaultReason());
    if (c.code == -1) {
      EXPECT_EQ(1, r.dz.getElementAsInt("a", nullptr));
    }
  }
}

TEST_P(DeserializerEnvelopeTest, CheckForFault) {
  Request r(envelope("<SOAP-ENV:Fault><a>1</a><b>5</b></SOAP-ENV:Fault>"), GetParam());
  ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
  ASSERT_EQ(0, r.dz.getHeader());
  ASSERT_EQ(0, r.dz.getBody());
  EXPECT_EQ(0, r.dz.isElementPresent("bad", nullptr));  // leaves the Fault start current
  ASSERT_EQ("<Fault>", r.current());
  EXPECT_EQ(0, r.dz.checkForFault("Fault", nullptr));
  EXPECT_EQ("null", r.current());
  // Any other name skips exactly one event: <a>, its text, </a>.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, r.dz.checkForFault("detail", nullptr));
  EXPECT_EQ("null", r.current());
  EXPECT_EQ(5, r.dz.getElementAsInt("b", nullptr));
  // The held node is not a fault: the status is reset, then it throws.
  Request other(envelope("<op/>"), GetParam());
  ASSERT_EQ(SOAPVER_11, other.dz.getVersion());
  ASSERT_EQ(0, other.dz.getHeader());
  ASSERT_EQ(0, other.dz.getBody());
  other.dz.isElementPresent("bad", nullptr);
  int code = -1;
  try {
    other.dz.checkForFault("Fault", nullptr);
  } catch (TeskException& e) {
    code = e.getExceptionCode();
  }
  EXPECT_EQ(TESKC_NODE_VALUE_MISMATCH_EXCEPTION, code);
  EXPECT_EQ(0, other.dz.getStatus());
}

TEST(DeserializerEnvelope, FaultDetail) {
  SoapDeSerializer dz;
  char* pcDetail = nullptr;
  ASSERT_EQ(0, dz.getFaultDetail(&pcDetail));
  EXPECT_STREQ("", pcDetail);
  EXPECT_EQ(0, dz.getFault());
  ASSERT_EQ(0, dz.getFaultDetail(&pcDetail));
  EXPECT_STREQ("This is a hard coded test error", pcDetail);
}

// A transport that first delivers nothing (more to come), then short reads.
class TrickleTransport : public FakeTransport {
 public:
  using FakeTransport::FakeTransport;
  int getBytes(char* buffer, int* length) override {
    if (m_iCalls++ == 0) {
      *length = 0;
      return STREAM_HAS_DATA;
    }
    if (*length > 3) *length = 3;
    return FakeTransport::getBytes(buffer, length);
  }
  int m_iCalls = 0;
};

TEST(DeserializerEnvelope, FlushDrainsTheTransport) {
  SoapDeSerializer dz;
  EXPECT_EQ(-1, dz.flushInputStream());  // nothing bound
  EXPECT_EQ(-1, dz.setInputStream(nullptr));

  TrickleTransport t(std::string(250, 'x'));
  ASSERT_EQ(0, dz.setInputStream(&t));
  EXPECT_EQ(0, dz.flushInputStream());
  EXPECT_EQ(t.m_sIn.size(), t.m_iPos);
}

TEST(DeserializerEnvelope, InitPreparesForTheNextRequest) {
  Request r(envelope("<op/>", "<b/>"), 0);
  r.dz.setUntypedParameters(true);
  r.dz.setStyle(STYLE_RPC);
  r.dz.setCurrentProviderType(PROVIDER_CPP_RPC);
  ASSERT_EQ(SOAPVER_11, r.dz.getVersion());
  ASSERT_EQ(0, r.dz.getHeader());
  r.dz.getElementAsInt("a", nullptr);  // fails in RPC style
  ASSERT_EQ(-1, r.dz.getStatus());

  EXPECT_EQ(0, r.dz.init());
  EXPECT_EQ(0, r.dz.getStatus());
  EXPECT_FALSE(r.dz.getUntypedParameters());
  EXPECT_EQ(nullptr, r.dz.getHeaderBlock());
  EXPECT_EQ("null", r.current());
  // Style and provider type stay: the engine sets them per request.
  EXPECT_EQ(STYLE_RPC, r.dz.getStyle());
  EXPECT_EQ(PROVIDER_CPP_RPC, r.dz.getCurrentProviderType());

  FakeTransport next(std::string("<e:Envelope xmlns:e=\"") + kEnv12 + "\"><e:Body/></e:Envelope>");
  ASSERT_EQ(0, r.dz.setInputStream(&next));
  EXPECT_EQ(SOAPVER_12, r.dz.getVersion());
}

TEST(DeserializerEnvelope, HandlerOperations) {
  SoapDeSerializer dz;
  EXPECT_EQ(nullptr, dz.getBodyAsHexBinary().bytes);
  EXPECT_EQ(0, dz.getBodyAsBase64Binary().size);
  EXPECT_EQ(0, dz.setNewSoapBody(nullptr));
  EXPECT_FALSE(dz.isAnyMustUnderstandHeadersLeft());
  EXPECT_EQ(nullptr, dz.getHeaderBlock("a", "b"));
  EXPECT_EQ(0, dz.addHeaderBlock(new HeaderBlock("a", "urn:a")));
  std::unique_ptr<IHeaderBlock> p(dz.getHeaderBlock("a", "urn:a"));
  EXPECT_TRUE(p);
}

}  // namespace
