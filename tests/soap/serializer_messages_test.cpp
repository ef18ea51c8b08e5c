// File: serializer_messages_test.cpp
// Whole replies and the model behind them: the typical RPC response, faults
// and the fault table, the envelope, header and body, header-block lookups,
// the keyword records, and the serializer argument handed to services.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Attribute.h"
#include "TeskError.h"
#include "serializer_support.h"
#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/HeaderBlock.h"
#include "soap/Param.h"
#include "soap/SoapBody.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapHeader.h"
#include "soap/SoapMethod.h"

using namespace sertest;

namespace {

const SOAP_VERSIONTag kVersions[] = {SOAPVER_11, SOAPVER_12};

// SetUpTestSuite runs once before the first test, not before each one. A test that changes state
// shared by the whole process must therefore put it back: KeywordRecords rebuilds the keyword
// tables it tears down, and the last test restores the C function table pointer.
class MessagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initTables(); }
};

TEST_F(MessagesTest, TypicalRpcResponse) {
  // The pieces the transport must receive, with nothing between them.
  const std::string kPieces[] = {
      "<?xml version='1.0' encoding='utf-8' ?>",
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"",
      SOAP11_ENVELOPE_URI,
      "\" xmlns:xsd=\"",
      XSD_NAMESPACE_URI,
      "\" xmlns:xsi=\"",
      XSI_NAMESPACE_URI,
      "\"><SOAP-ENV:Body><ns1:addResponse xmlns:ns1=\"",
      "urn:calc",
      "\"><addReturn xsi:type=\"xsd:int\">5</addReturn></ns1:addResponse></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>",
  };
  // The SOAP 1.1 RPC text is the master copy. The 1.2 and document-style texts are derived from it
  // by editing, so a change to the pieces reaches all three expectations.
  std::string v11;
  for (const std::string& piece : kPieces) v11 += piece;
  // SOAP 1.2: the envelope prefix and namespace change, nothing else.
  std::string v12 = v11;
  // Each search starts again at the beginning, and the loop ends because "env" cannot form a new
  // match. The 8 is the length of "SOAP-ENV". Five places change: the Envelope and Body start and
  // end tags and the xmlns declaration.
  for (size_t at = v12.find("SOAP-ENV"); at != std::string::npos; at = v12.find("SOAP-ENV")) v12.replace(at, 8, "env");
  // The search in the loop above is case-sensitive, so it left the lower-case "soap/envelope" in
  // the 1.1 URI alone and the URI can still be found whole here.
  v12.replace(v12.find(SOAP11_ENVELOPE_URI), strlen(SOAP11_ENVELOPE_URI), SOAP12_ENVELOPE_URI);
  // Document style drops only the type attribute with its leading blank, giving
  // <addReturn>5</addReturn>. The xmlns:xsi declaration on the envelope stays, although nothing in
  // this reply uses it.
  std::string doc11 = v11;
  doc11.erase(doc11.find(" xsi:type=\"xsd:int\""), strlen(" xsi:type=\"xsd:int\""));

  struct Case {
    SOAP_VERSIONTag version;
    TESK_BINDING_STYLE style;
    // A reference, so the three strings must be finished before kCases is built and must outlive
    // it.
    const std::string& expected;
  };
  const Case kCases[] = {
      {SOAPVER_11, STYLE_RPC, v11}, {SOAPVER_12, STYLE_RPC, v12}, {SOAPVER_11, STYLE_DOCUMENT, doc11}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    // A new serializer for each case, so neither the method nor a namespace prefix carries over;
    // the method's prefix is ns1 in all three texts.
    SoapSerializer s;
    start(s, c.version, c.style);
    int five = 5;
    EXPECT_EQ(s.createSoapMethod("addResponse", "urn:calc"), 0);
    EXPECT_EQ(s.addOutputParam("addReturn", &five, XSDT_INT), 0);
    // Starts at a value other than 0, so the check below passes only if write really stores a 0.
    int status = 99;
    EXPECT_EQ(write(s, &status), c.expected);
    EXPECT_EQ(status, 0);
  }
}

// The exact bytes of a Client and a Server fault in both versions, in both
// styles (fault elements carry no xsi:type).
TEST_F(MessagesTest, FaultsInTheShapeOfTheirVersion) {
  // Both openings stop just inside the Body start tag. Each expected reply below therefore has to
  // close Body and Envelope itself, in the prefix of its version.
  const std::string k11 =
      "<?xml version='1.0' encoding='utf-8' ?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>";
  const std::string k12 =
      "<?xml version='1.0' encoding='utf-8' ?><env:Envelope "
      "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><env:Body>";
  struct Case {
    int code;
    SOAP_VERSIONTag version;
    // Held by value, because each row joins an opening and a literal into a temporary string that
    // would not outlive the table as a reference.
    std::string reply;
  };
  const Case kCases[] = {
      {CLIENT_WSDD_SERVICE_NOT_FOUND, SOAPVER_11,
       k11 + "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>Requested service "
             "is not registerd at the server</faultstring><detail>no such &lt;service&gt;</detail>"
             "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>"},
      {CLIENT_WSDD_SERVICE_NOT_FOUND, SOAPVER_12,
       k12 + "<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason>"
             "<env:Text xml:lang=\"en\">Requested service is not registerd at the server</env:Text>"
             "</env:Reason><env:Detail>no such &lt;service&gt;</env:Detail></env:Fault></env:Body>"
             "</env:Envelope>"},
      {SERVER_ENGINE_COULD_NOT_LOAD_SRV, SOAPVER_11,
       k11 + "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Cannot load web "
             "service</faultstring><detail>no such &lt;service&gt;</detail></SOAP-ENV:Fault>"
             "</SOAP-ENV:Body></SOAP-ENV:Envelope>"},
      {SERVER_ENGINE_COULD_NOT_LOAD_SRV, SOAPVER_12,
       k12 + "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code><env:Reason>"
             "<env:Text xml:lang=\"en\">Cannot load web service</env:Text></env:Reason>"
             "<env:Detail>no such &lt;service&gt;</env:Detail></env:Fault></env:Body></env:Envelope>"},
  };
  for (const Case& c : kCases) {
    // One expected reply serves both styles, which is what shows that the style has no effect on a
    // table fault.
    for (TESK_BINDING_STYLE style : {STYLE_RPC, STYLE_DOCUMENT}) {
      SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.version) + " " + std::to_string(style));
      SoapSerializer s;
      start(s, c.version, style);
      // getSoapFault makes a new object on each call, so setting the detail here does not alter
      // the table or the next case. Once it has been handed to setSoapFault the test does not
      // delete it, unlike in FaultTableRecords, where the faults go to no serializer.
      SoapFault* pFault = SoapFault::getSoapFault(c.code);
      // The detail is given raw. The replies hold it as "no such &lt;service&gt;", so callers must
      // not escape it beforehand or it would be escaped twice.
      pFault->setFaultDetail(std::string("no such <service>"));
      EXPECT_EQ(s.setSoapFault(pFault), 0);
      EXPECT_EQ(write(s), c.reply);
    }
  }
}

// The code's local name as each version says it, which the engine tells the
// host for the HTTP status.
TEST_F(MessagesTest, FaultCodesOfEachVersion) {
  struct Case {
    const char* code;
    const char* v11;
    const char* v12;
  };
  // The prefix before the colon is dropped first, then the name is translated for the version.
  // "Client.Authentication" keeps its dotted part in 1.1, while in 1.2 only "Client" counts and
  // becomes "Sender". Translation also works backwards: "env:Sender" is "Client" in 1.1.
  const Case kCases[] = {
      {"SOAP-ENV:Client", "Client", "Sender"},
      {"Server", "Server", "Receiver"},
      {"SOAP-ENV:VersionMismatch", "VersionMismatch", "VersionMismatch"},
      {"SOAP-ENV:MustUnderstand", "MustUnderstand", "MustUnderstand"},
      {"Client.Authentication", "Client.Authentication", "Sender"},
      {"env:Sender", "Client", "Sender"},
      {"x:Custom", "Custom", "Receiver"},  // a code SOAP 1.2 does not know
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    SoapFault f;
    f.setFaultcode(c.code);
    EXPECT_EQ(f.codeLocalName(SOAPVER_11), c.v11);
    EXPECT_EQ(f.codeLocalName(SOAPVER_12), c.v12);
  }
  SoapSerializer s;
  start(s, SOAPVER_12, STYLE_RPC);
  // Asked before anything is written: the answer already foresees the fault that the body will
  // make for itself when it finds neither a method nor a fault.
  EXPECT_STREQ(s.replyFaultCode(), "Receiver");  // no method: "Webservice failed"
  SoapSerializer m;
  start(m, SOAPVER_11, STYLE_RPC);
  m.createSoapMethod("r", "urn:x");
  // Null means that the reply is not a fault. A caller must test for it before using the text.
  EXPECT_EQ(m.replyFaultCode(), nullptr);
  // The fault wins over the method already created, and a service fault carries the code Server
  // unless it is given another.
  m.createSoapFault("own", "urn:x");
  EXPECT_STREQ(m.replyFaultCode(), "Server");
}

TEST_F(MessagesTest, FaultTableRecords) {
  struct Case {
    int code;
    const char* faultcode;
    const char* faultstring;
  };
  // Codes 52, 53 and 55, the negative code and the far too large one all answer like 51, so a
  // lookup never fails for want of a record. Code 54 is the exception among them: it answers as a
  // Client fault with its own text.
  const Case kCases[] = {
      {0, "SOAP-ENV:VersionMismatch", "Soap Version Mismatch error"},
      {1, "SOAP-ENV:MustUnderstand", "Soap Must Understand  error"},  // two blanks
      {7, "SOAP-ENV:Client", "Requested service is not registerd at the server"},
      {35, "SOAP-ENV:Server", "Unknow HTTP response, cannot process response message"},
      {51, "SOAP-ENV:Server", "Unknown exception"},
      // Codes without a record.
      {52, "SOAP-ENV:Server", "Unknown exception"},
      {53, "SOAP-ENV:Server", "Unknown exception"},
      {54, "SOAP-ENV:Client", "Cannot deserialize the requested element"},
      {55, "SOAP-ENV:Server", "Unknown exception"},
      {-1, "SOAP-ENV:Server", "Unknown exception"},
      {100000, "SOAP-ENV:Server", "Unknown exception"},
  };
  EXPECT_NE(SoapFault::s_parrSoapFaultStruct, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    SoapFault* pFault = SoapFault::getSoapFault(c.code);
    // The code comes back with its "SOAP-ENV:" prefix, whichever version the reply will use. Only
    // codeLocalName and the written reply adapt it.
    EXPECT_EQ(pFault->getFaultcode(), c.faultcode);
    EXPECT_EQ(pFault->getFaultstring(), c.faultstring);
    EXPECT_STREQ(pFault->getSoapString(), c.faultstring);
    EXPECT_EQ(pFault->getFaultactor(), "");  // no placeholder actor
    EXPECT_EQ(pFault->getFaultDetail(), "");
    EXPECT_TRUE(pFault->isSimpleDetail());
    // The caller owns a fault from getSoapFault until it gives it to a serializer.
    delete pFault;
  }
}

TEST_F(MessagesTest, FaultsCompareByTheirFourTexts) {
  // Two calls with the same code give separate objects, so equality here cannot come from
  // comparing addresses, and changing b leaves a as it was.
  SoapFault* a = SoapFault::getSoapFault(12);
  SoapFault* b = SoapFault::getSoapFault(12);
  EXPECT_TRUE(*a == *b);
  b->setFaultstring("other");
  EXPECT_FALSE(*a == *b);
  // The arguments are code, string, actor and detail. This fault is built without the table, yet
  // equals record 12 because all four texts match.
  SoapFault c("SOAP-ENV:Server", "Cannot load web service", "", "");
  EXPECT_TRUE(*a == c);
  delete a;
  delete b;
}

// A detail object: in RPC style it writes its whole element.
int writeDetail(void*, void* serializer, bool) {
  // The cast from void* is valid only because the engine passes the address of the
  // IWrapperSoapSerializer part. A function that takes this argument must cast to exactly that
  // type and not to SoapSerializer.
  auto* pSer = static_cast<IWrapperSoapSerializer*>(serializer);
  // In document style the engine has already written "<d" and leaves the tag open, so the object
  // starts with ">" and the engine adds "</d>", giving <d>bad</d>. In RPC style the engine writes
  // no <d> at all, so the object must supply both of its tags.
  if (pSer->getStyle() == STYLE_RPC)
    pSer->serialize("<why>bad</why>", nullptr);
  else
    pSer->serialize(">bad", nullptr);
  return 0;
}

TEST_F(MessagesTest, FaultDetailsAsTextAndAsObject) {
  // Static, so that the lambdas below can take its address without a capture. Only the address is
  // needed: writeDetail ignores its first argument.
  static int object;
  struct Case {
    const char* what;
    TESK_BINDING_STYLE style;
    // Runs after start and before write, on a serializer that has no method or fault yet.
    std::function<void(SoapSerializer&)> build;
    const char* inner;
  };
  const Case kCases[] = {
      {"service fault with an object detail, rpc", STYLE_RPC,
       [](SoapSerializer& s) {
         // The first argument becomes the faultstring. The namespace given with it does not show
         // in the reply.
         s.createSoapFault("Overdrawn", "urn:bank");
         s.addFaultDetail(&object, reinterpret_cast<void*>(&writeDetail), nullptr, "d", nullptr);
       },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Overdrawn</faultstring>"
       "<detail><why>bad</why></detail></SOAP-ENV:Fault>"},
      {"service fault with an object detail, document", STYLE_DOCUMENT,
       [](SoapSerializer& s) {
         s.createSoapFault("Overdrawn", "urn:bank");
         s.addFaultDetail(&object, reinterpret_cast<void*>(&writeDetail), nullptr, "d", nullptr);
       },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Overdrawn</faultstring>"
       "<detail><d>bad</d></detail></SOAP-ENV:Fault>"},
      {"detail set last as text replaces the object", STYLE_DOCUMENT,
       [](SoapSerializer& s) {
         s.createSoapFault("F", "urn:bank");
         s.addFaultDetail(&object, reinterpret_cast<void*>(&writeDetail), nullptr, "d", nullptr);
         // Text and object are alternatives for one detail element. Setting the text leaves
         // nothing of the object, so writeDetail adds nothing to the reply.
         s.getSoapEnvelope()->getSoapBody()->getSoapFault()->setFaultDetail(std::string("t"));
       },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>F</faultstring>"
       "<detail>t</detail></SOAP-ENV:Fault>"},
      {"a later service fault replaces the first", STYLE_DOCUMENT,
       [](SoapSerializer& s) {
         s.createSoapFault("First", "urn:bank");
         s.createSoapFault("Second", "urn:bank");
       },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Second</faultstring>"
       "</SOAP-ENV:Fault>"},
      {"the engine's fault replaces the service's", STYLE_DOCUMENT,
       [](SoapSerializer& s) {
         // With a method, a service fault and an engine fault all set, only the last fault is
         // written. Neither the method element nor "First" may leak into the body.
         s.createSoapMethod("m", "urn:m");
         s.createSoapFault("First", "urn:bank");
         s.setSoapFault(SoapFault::getSoapFault(SERVER_ENGINE_COULD_NOT_LOAD_SRV));
       },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
       "<faultstring>Cannot load web service</faultstring></SOAP-ENV:Fault>"},
      {"a fault made from its texts", STYLE_DOCUMENT,
       [](SoapSerializer& s) { s.setSoapFault(new SoapFault("c", "s", "a<", "d")); },
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:c</faultcode><faultstring>s</faultstring>"
       "<faultactor>a&lt;</faultactor><detail>d</detail></SOAP-ENV:Fault>"},
      {"a body without method or fault says the service failed", STYLE_DOCUMENT, [](SoapSerializer&) {},
       "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
       "<faultstring>Webservice failed</faultstring></SOAP-ENV:Fault>"},
      {"a method without parameters", STYLE_RPC, [](SoapSerializer& s) { s.createSoapMethod("m", "urn:m"); },
       "<ns1:m xmlns:ns1=\"urn:m\"></ns1:m>"},
      {"the first method is kept", STYLE_RPC,
       [](SoapSerializer& s) {
         // Methods follow the opposite rule to faults: a second createSoapMethod does not displace
         // the first, whereas a second fault does.
         s.createSoapMethod("m", "urn:m");
         s.createSoapMethod("other", "urn:o");
       },
       "<ns1:m xmlns:ns1=\"urn:m\"></ns1:m>"},
      {"method attributes declare their namespace on the method", STYLE_RPC,
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         // "urn:a" is new, so it takes ns2 and is declared on the method's start tag. "urn:m"
         // already has ns1 from the method itself, so the next attribute reuses that prefix and
         // adds no declaration.
         s.setSOAPMethodAttribute(new Attribute("at", nullptr, "urn:a", "v"));
         s.setSOAPMethodAttribute(new Attribute("own", nullptr, "urn:m", "w"));
       },
       "<ns1:m xmlns:ns1=\"urn:m\" xmlns:ns2=\"urn:a\" ns2:at=\"v\" ns1:own=\"w\"></ns1:m>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SoapSerializer s;
    start(s, SOAPVER_11, c.style);
    c.build(s);
    EXPECT_EQ(write(s), replyWithBody(SOAPVER_11, c.inner));
  }
}

TEST_F(MessagesTest, TheBodyKeepsTheFaultItMade) {
  SoapSerializer s;
  start(s, SOAPVER_12, STYLE_RPC);
  // The write is needed for its side effect: the body makes the "Webservice failed" fault while it
  // is being written, and the lookup below must then find it.
  write(s);
  SoapFault* pFault = s.getSoapEnvelope()->getSoapBody()->getSoapFault();
  ASSERT_NE(pFault, nullptr);
  EXPECT_EQ(pFault->getFaultstring(), "Webservice failed");
}

TEST_F(MessagesTest, FailuresStopTheReplyWhereTheyHappen) {
  struct Case {
    const char* what;
    std::function<void(SoapSerializer&)> build;
    const char* written;  // after the envelope start tag
  };
  // Output goes out as it is produced and is not taken back. Each expected text therefore ends at
  // the last piece written before the failure, sometimes inside a start tag, and no end tags
  // follow it.
  const Case kCases[] = {
      {"method without namespace", [](SoapSerializer& s) { s.createSoapMethod("m", ""); }, "<SOAP-ENV:Body>"},
      {"header block attribute without a name",
       [](SoapSerializer& s) {
         IHeaderBlock* b = s.createHeaderBlock("T", "urn:t");
         // The first attribute is valid and gets written, the second has no name and stops the
         // reply. That is why the expected text ends after ok="1" without the closing ">".
         b->createAttribute("ok", nullptr, "1");
         b->createAttribute("", nullptr, "2");
       },
       "<SOAP-ENV:Header><ns1:T xmlns:ns1=\"urn:t\" ok=\"1\""},
      {"header block without a name", [](SoapSerializer& s) { s.createHeaderBlock(); }, "<SOAP-ENV:Header>"},
      {"body attribute without a name",
       [](SoapSerializer& s) { s.getSoapEnvelope()->getSoapBody()->addAttribute(new Attribute("", "", "x")); },
       "<SOAP-ENV:Body"},
      {"array parameter without its holder",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         // This parameter has to go straight to the method, because the serializer's
         // addOutputParam refuses XSDT_ARRAY. No array elements are ever set on it, so the failure
         // shows only when the method writes its parameters, after its own start tag.
         Param* p = new Param();
         uParamValue none = {};
         p->setValue(XSDT_ARRAY, none);
         s.getSoapEnvelope()->getSoapBody()->getSoapMethod()->addOutputParam(p);
       },
       "<SOAP-ENV:Body><ns1:m xmlns:ns1=\"urn:m\">"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SoapSerializer s;
    start(s, SOAPVER_11, STYLE_RPC);
    c.build(s);
    // Starts at 0, so the -1 must have come from write.
    int status = 0;
    EXPECT_EQ(write(s, &status), envelopeStart(SOAPVER_11) + c.written);
    EXPECT_EQ(status, -1);
  }
}

TEST_F(MessagesTest, HeadersOfTheReply) {
  const std::string kEmptyHeader;
  SoapSerializer s;
  start(s, SOAPVER_11, STYLE_RPC);
  EXPECT_EQ(s.getHeaderBlock(), nullptr);
  SoapHeader* pHeader = new SoapHeader();
  // A return of 0 means the serializer has taken the header. The refusal below answers 1 instead,
  // and then the header still belongs to the caller, who must delete it.
  EXPECT_EQ(s.setSoapHeader(pHeader), 0);
  SoapHeader* pSecond = new SoapHeader();
  EXPECT_EQ(s.setSoapHeader(pSecond), 1);  // the first header stays
  delete pSecond;
  EXPECT_EQ(s.getSoapEnvelope()->getSoapHeader(), pHeader);
  // A header without blocks is written empty.
  EXPECT_EQ(write(s), replyWithBody(SOAPVER_11,
                                    "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                    "<faultstring>Webservice failed</faultstring></SOAP-ENV:Fault>",
                                    &kEmptyHeader));

  // The blocks are added after a write and land in pHeader, the header already set, as the lookups
  // on pHeader below confirm.
  IHeaderBlock* a = s.createHeaderBlock("A", "urn:x");
  IHeaderBlock* b = s.createHeaderBlock("B", "urn:x");
  // Shares its name with the first block and differs only in namespace, so the lookups below
  // succeed only if name and namespace are both compared.
  HeaderBlock* c = new HeaderBlock("A", "urn:y");
  EXPECT_EQ(s.addHeaderBlock(c), 0);
  EXPECT_EQ(s.getHeaderBlock(), a);
  EXPECT_EQ(s.getHeaderBlock("B", "urn:x"), b);
  EXPECT_EQ(s.getHeaderBlock("A", "urn:y"), c);
  EXPECT_EQ(s.getHeaderBlock("a", "urn:x"), nullptr);  // case counts
  EXPECT_EQ(s.getHeaderBlock(), a);                    // nothing was removed

  // The header's own lookups remove when asked to.
  EXPECT_EQ(pHeader->getHeaderBlock("B", "urn:x", true), b);
  EXPECT_EQ(pHeader->getHeaderBlock("B", "urn:x", false), nullptr);
  // Without a name the lookup takes the first block. B has gone already, so A is removed and one
  // of the three blocks, c, remains in the header.
  EXPECT_EQ(pHeader->getHeaderBlock(true), a);
  EXPECT_EQ(pHeader->getNoOfHeaderBlocks(), 1);
  delete a;  // removed blocks belong to the taker
  delete b;
  // Drops the header together with c, the one block still in it. The test touches neither pHeader
  // nor c after this call.
  EXPECT_EQ(s.removeSoapHeader(), 0);
  EXPECT_EQ(s.getHeaderBlock(), nullptr);

  // Asking an empty header to remove its first block is allowed and gives null, just like a plain
  // lookup.
  SoapHeader empty;
  EXPECT_EQ(empty.getHeaderBlock(false), nullptr);
  EXPECT_EQ(empty.getHeaderBlock(true), nullptr);
}

TEST_F(MessagesTest, AHeaderBlockWrittenTwiceGetsAFreshPrefixEachTime) {
  HeaderBlock block("Trans", "urn:t");
  block.createImmediateChild(NODE_ELEMENT, "e", nullptr, "urn:e", nullptr);
  block.createAttribute("a", nullptr, "urn:a", "1");
  // Each pass takes three prefixes, for the block, its attribute and its child: ns2 to ns4, then
  // ns5 to ns7. A declaration holds only inside its own element, so the second copy has to declare
  // all of its namespaces again.
  const std::string written = writtenBy([&](SoapSerializer& s) {
    EXPECT_EQ(block.serialize(s), 0);
    EXPECT_EQ(block.serialize(s), 0);
  });
  EXPECT_EQ(written,
            "<ns2:Trans xmlns:ns2=\"urn:t\" xmlns:ns3=\"urn:a\" ns3:a=\"1\"><ns4:e xmlns:ns4="
            "\"urn:e\"></ns4:e></ns2:Trans><ns5:Trans xmlns:ns5=\"urn:t\" xmlns:ns6=\"urn:a\""
            " ns6:a=\"1\"><ns7:e xmlns:ns7=\"urn:e\"></ns7:e></ns5:Trans>");
}

// A header block of a kind the engine did not make.
class ForeignBlock : public IHeaderBlock {
 public:
  // The stubs answer with null, 0 or -1, apart from clone. Nothing in this class can write the
  // block into a reply, whereas HeaderBlock brings its own serialize.
  BasicNode* getFirstChild() override { return nullptr; }
  int getNoOfChildren() override { return 0; }
  BasicNode* createChild(NODE_TYPE, const char*, const char*, const char*, const char*) override { return nullptr; }
  BasicNode* createImmediateChild(NODE_TYPE, const char*, const char*, const char*, const char*) override {
    return nullptr;
  }
  Attribute* createStdAttribute(HEADER_BLOCK_STD_ATTR_TYPE, SOAP_VERSIONTag) override { return nullptr; }
  Attribute* createAttribute(const char*, const char*, const char*, const char*) override { return nullptr; }
  Attribute* createAttribute(const char*, const char*, const char*) override { return nullptr; }
  BasicNode* createImmediateChild(NODE_TYPE) override { return nullptr; }
  BasicNode* createChild(NODE_TYPE) override { return nullptr; }
  BasicNode* getLastChild() override { return nullptr; }
  BasicNode* getChild(int) override { return nullptr; }
  int addChild(BasicNode*) override { return -1; }
  int setLocalName(const char*) override { return 0; }
  int setUri(const char*) override { return 0; }
  IHeaderBlock* clone() override { return new ForeignBlock(); }
};

TEST_F(MessagesTest, HeaderBlocksLeaveTheReplysPrefixesAsTheyWere) {
  SoapSerializer s;
  start(s, SOAPVER_11, STYLE_RPC);
  s.createSoapMethod("m", "urn:m");
  // The method has taken ns1 for "urn:m", so the service's own request for another namespace gets
  // ns2. Both bindings exist before the header block is made.
  EXPECT_STREQ(s.getNamespacePrefix("urn:other"), "ns2");
  IHeaderBlock* b = s.createHeaderBlock("B", "urn:b");
  // The block uses the two namespaces that are already bound, but it may not use ns1 or ns2: the
  // header comes before the body, where the method declares its prefix. They get ns4 and ns5
  // inside the block, and the numbering goes on instead of starting again.
  b->createAttribute("a", nullptr, "urn:other", "1");
  b->createImmediateChild(NODE_ELEMENT, "e", nullptr, "urn:m", nullptr);
  const std::string header =
      "<ns3:B xmlns:ns3=\"urn:b\" xmlns:ns4=\"urn:other\" ns4:a=\"1\"><ns5:e xmlns:ns5=\"urn:m\">"
      "</ns5:e></ns3:B>";
  EXPECT_EQ(write(s), replyWithBody(SOAPVER_11, "<ns1:m xmlns:ns1=\"urn:m\"></ns1:m>", &header));
  // After the block the method's and the service's prefixes are in force again.
  bool isNew = false;
  // If the block's bindings were still in force, "urn:m" would answer ns5 and "urn:other" ns4. The
  // method would then be written with a prefix that is declared nowhere in the body.
  EXPECT_STREQ(s.getNamespacePrefix("urn:m", isNew), "ns1");
  EXPECT_STREQ(s.getNamespacePrefix("urn:other", isNew), "ns2");
  EXPECT_STREQ(s.getNamespacePrefix(SOAP11_ENVELOPE_URI, isNew), "SOAP-ENV");
  EXPECT_FALSE(isNew);

  // A block the engine did not make is refused and stays the caller's.
  ForeignBlock foreign;
  SoapSerializer fresh;
  start(fresh, SOAPVER_11, STYLE_RPC);
  // The block lives on the stack, so a serializer that kept or deleted it would break here. A
  // caller that gets -1 must still free its block.
  EXPECT_EQ(fresh.addHeaderBlock(&foreign), -1);
  EXPECT_EQ(fresh.getHeaderBlock(), nullptr);
}

TEST_F(MessagesTest, HeaderBlockNodes) {
  HeaderBlock block("B", "urn:b");
  // Standard attributes that a version does not have are not created.
  EXPECT_EQ(block.createStdAttribute(STDATTR_ACTOR_NEXT, SOAPVER_12), nullptr);
  // "Actor" exists only in SOAP 1.1 and "role" only in SOAP 1.2. A service must be ready for null
  // when it asks for the attribute of the other version.
  EXPECT_EQ(block.createStdAttribute(STDATTR_ROLE_NEXT, SOAPVER_11), nullptr);
  EXPECT_EQ(block.createStdAttribute(STDATTR_MUSTUNDERSTAND_TRUE, SOAPVER_UNKNOWN), nullptr);
  EXPECT_EQ(block.getNoOfAttributes(), 0);
  // The value is spelled for the version, "false" in 1.2. The prefix is fixed to that of the
  // envelope, which declares it, so the block needs no declaration of its own.
  Attribute* pAttr = block.createStdAttribute(STDATTR_MUSTUNDERSTAND_FALSE, SOAPVER_12);
  ASSERT_NE(pAttr, nullptr);
  EXPECT_STREQ(pAttr->getPrefix(), "env");
  EXPECT_STREQ(pAttr->getValue(), "false");
  EXPECT_STREQ(pAttr->getUri(), "");

  EXPECT_EQ(block.createChild(static_cast<NODE_TYPE>(3)), nullptr);
  // createChild only builds a node, and the caller owns it, hence the delete. createImmediateChild
  // below also attaches the node to the block, which then owns it.
  BasicNode* pFree = block.createChild(NODE_ELEMENT, "free", "p", "urn:p", nullptr);
  EXPECT_EQ(block.getNoOfChildren(), 0);  // not attached
  delete pFree;

  BasicNode* first = block.createImmediateChild(NODE_ELEMENT, "a", nullptr, nullptr, nullptr);
  BasicNode* second = block.createImmediateChild(NODE_CHARACTER, nullptr, nullptr, nullptr, "t");
  EXPECT_EQ(block.getNoOfChildren(), 2);
  EXPECT_EQ(block.getFirstChild(), first);
  EXPECT_EQ(block.getLastChild(), second);
  // Positions count from 1, so with two children 1 is the first, 2 the last and 3 gives null.
  // Position 0 does not fail but answers with the first child too.
  EXPECT_EQ(block.getChild(1), first);
  EXPECT_EQ(block.getChild(2), second);
  EXPECT_EQ(block.getChild(3), nullptr);
  EXPECT_EQ(block.getChild(0), first);

  ComplexElement element("e", "p", "urn:p");
  EXPECT_EQ(element.getNodeType(), NODE_ELEMENT);
  EXPECT_EQ(element.getNoOfChildren(), 0);
  EXPECT_EQ(element.getChild(1), nullptr);
  // An element holds its text in character children and refuses a value of its own. A character
  // node is the reverse: it takes a value, but no child and no name.
  EXPECT_EQ(element.setValue("x"), -1);
  element.addChild(new CharacterElement("one"));
  element.addChild(new ComplexElement("inner", nullptr, nullptr));
  EXPECT_EQ(element.getChild(1)->getNodeType(), NODE_CHARACTER);
  EXPECT_EQ(element.getChild(3), nullptr);

  // Copies are deep: changing the copy leaves the original alone.
  BasicNode* pCopy = element.clone();
  pCopy->getFirstChild()->setValue("changed");
  EXPECT_STREQ(element.getFirstChild()->getValue(), "one");
  EXPECT_EQ(pCopy->getNoOfChildren(), 2);
  delete pCopy;
  IHeaderBlock* pBlockCopy = block.clone();
  EXPECT_EQ(pBlockCopy->getNoOfChildren(), 2);
  // Equal counts alone would also hold if both blocks shared their children. Different addresses
  // show that the copy has its own, so deleting it leaves the original intact.
  EXPECT_NE(pBlockCopy->getFirstChild(), first);
  delete pBlockCopy;

  CharacterElement text("v");
  EXPECT_EQ(text.getNodeType(), NODE_CHARACTER);
  EXPECT_EQ(text.addChild(nullptr), -1);
  EXPECT_EQ(text.setLocalName("x"), -1);
  // Two separate nodes compare equal by their text.
  EXPECT_TRUE(text == CharacterElement("v"));
  EXPECT_FALSE(text == CharacterElement("w"));
}

TEST_F(MessagesTest, KeywordRecords) {
  EXPECT_STREQ(SoapKeywordMapping::map(SOAPVER_12).words[KW_FAULTCODE], "Code");
  EXPECT_STREQ(SoapKeywordMapping::map(SOAPVER_12).words[KW_ACTOR], "actor");
  EXPECT_STREQ(SoapKeywordMapping::map(SOAPVER_11).prefix, "SOAP-ENV");
  EXPECT_STREQ(SoapKeywordMapping::map(SOAPVER_11).namespaceUri, SOAP11_ENVELOPE_URI);
  // An unknown version still gets a record, one without a prefix, so callers must check the prefix
  // and cannot rely on the call failing.
  EXPECT_EQ(SoapKeywordMapping::map(SOAPVER_UNKNOWN).prefix, nullptr);
  // The address is kept to show that the second initialize leaves the existing declarations in
  // place: rebuilt ones would make pointers held elsewhere stale.
  const Attribute* pDecl = SoapKeywordMapping::map(SOAPVER_12).stdNamespaceDecls[STD_NS_ENVELOPE];
  SoapKeywordMapping::initialize();  // a second call builds nothing
  EXPECT_EQ(SoapKeywordMapping::map(SOAPVER_12).stdNamespaceDecls[STD_NS_ENVELOPE], pDecl);
  EXPECT_EQ(writtenBy([&](SoapSerializer& s) { pDecl->serialize(s); }),
            std::string(" xmlns:env=\"") + SOAP12_ENVELOPE_URI + "\"");

  // From here on pDecl must not be used, since its slot in the record is now null. The record
  // itself can still be read.
  SoapKeywordMapping::uninitialize();
  EXPECT_FALSE(SoapKeywordMapping::m_bInit);
  EXPECT_EQ(SoapKeywordMapping::map(SOAPVER_12).stdNamespaceDecls[STD_NS_ENVELOPE], nullptr);
  // Restores the tables for the tests that follow, because the fixture builds them only once.
  SoapKeywordMapping::initialize();
  EXPECT_NE(SoapKeywordMapping::map(SOAPVER_12).stdNamespaceDecls[STD_NS_XSD], nullptr);
}

TEST_F(MessagesTest, OutputParametersOfTypesWithoutAValueAreRefused) {
  SoapSerializer s;
  int value = 1;
  EXPECT_EQ(s.addOutputParam("p", &value, XSDT_INT), -1);  // before the first message
  start(s, SOAPVER_11, STYLE_RPC);
  EXPECT_EQ(s.addOutputParam("p", &value, XSDT_INT), -1);  // no method yet
  s.createSoapMethod("m", "urn:m");
  // These types cannot be passed as a plain value through this call. Arrays and user types have
  // calls of their own, such as addOutputCmplxParam, which also take the functions that write the
  // object.
  for (XSDTYPETag type :
       {XSDT_ANYURI, XSDT_QNAME, XSDT_NONAME, XSDT_GYEAR, XSDT_ARRAY, XSDT_USERTYPE, XSDT_ANYTYPE, XSDT_UNKNOWN}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(s.addOutputParam("p", &value, type), -1);
  }
  Tesk_Array array = {&value, 1};
  EXPECT_EQ(s.addOutputBasicArrayParam(&array, XSDT_USERTYPE, "a"), -1);
  EXPECT_EQ(s.serializeBasicArray(&array, XSDT_ARRAY, "a"), -1);
  // None of the refusals above left a half-made parameter behind in the method.
  EXPECT_EQ(s.getSoapEnvelope()->getSoapBody()->getSoapMethod()->getNoOfOutputParams(), 0);

  // A refused value leaves the parameter as it was.
  Param p;
  uParamValue v = {};
  v.nValue = 3;
  EXPECT_EQ(p.setValue(XSDT_INT, v), 0);
  // A refusal must come before anything is stored. Otherwise the parameter would hold an integer
  // under a type that cannot write it.
  EXPECT_EQ(p.setValue(XSDT_GYEAR, v), -1);
  EXPECT_EQ(p.setValue(XSDT_ANYTYPE, v), -1);
  EXPECT_EQ(p.getType(), XSDT_INT);
  EXPECT_EQ(p.setUserType(nullptr, nullptr, nullptr), -1);  // not a complex parameter
  EXPECT_EQ(p.setArrayElements(nullptr), -1);
}

TEST_F(MessagesTest, SettingsAndTheTransport) {
  SoapSerializer s;
  EXPECT_EQ(s.getStyle(), STYLE_RPC);
  EXPECT_EQ(s.getCurrentProviderType(), PROVIDER_UNKNOWN);
  EXPECT_EQ(s.markEndOfStream(), -1);  // no transport yet
  FakeTransport t;
  // The transport may be set before any message is prepared, and setting it sends nothing by
  // itself.
  EXPECT_EQ(s.setOutputStream(&t), 0);  // no message prepared: nothing written
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(s.markEndOfStream(), 0);
  EXPECT_EQ(t.m_iFinishCalls, 1);
  s.setCurrentProviderType(PROVIDER_CPP_DOCUMENT);
  s.setStyle(STYLE_DOCUMENT);
  // init prepares the serializer for a message, but the style and provider chosen before it
  // survive, so they can be set in either order.
  s.init();  // keeps the settings
  EXPECT_EQ(s.getStyle(), STYLE_DOCUMENT);
  EXPECT_EQ(s.getCurrentProviderType(), PROVIDER_CPP_DOCUMENT);
  xsd__hexBinary hex = {nullptr, 0};
  xsd__base64Binary b64 = {nullptr, 0};
  EXPECT_EQ(s.setBodyAsHexBinary(hex), 0);
  EXPECT_EQ(s.setBodyAsBase64Binary(b64), 0);
  EXPECT_EQ(s.getBodyAsString(), nullptr);
  EXPECT_EQ(s.setSoapVersion(SOAPVER_UNKNOWN), -1);
}

// Records the serializer argument and item addresses a service's function gets.
// The record lives for the call only, so its words are copied during it.
struct Seen {
  // Compared where the service gets the serializer itself. Where it gets a record, this is the
  // address of that record and is of no use after the call.
  void* serializer;
  // Means something only in the cases marked record. In the others the argument is the serializer,
  // and these are just the first words of that object.
  IWrapperSoapSerializer_C words;  // the argument read as a record
  void* object;
  bool isArrayItem;
};
// Global, because recordCall is passed as a bare function pointer and has no other place to leave
// its results.
std::vector<Seen> g_seen;
int recordCall(void* object, void* serializer, bool isArrayItem) {
  g_seen.push_back({serializer, *static_cast<IWrapperSoapSerializer_C*>(serializer), object, isArrayItem});
  return 0;
}
// The engine asks this function for the size of one item. Three ints per item makes the second
// item start at items[3], which a wrong step such as one int would miss.
int tripleSize() { return 3 * sizeof(int); }

TEST_F(MessagesTest, ServicesInCGetTheTwoWordRecord) {
  static int table;
  // The pointer is static and so shared by all serializers. It is saved here and put back at the
  // end.
  void* const saved = SoapSerializer::ms_pCFunctionTable;
  SoapSerializer::ms_pCFunctionTable = &table;
  struct Case {
    TESK_BINDING_STYLE style;
    PROVIDERTYPE provider;
    bool record;
  };
  // The record is used only when the provider is a C one and its kind matches the style. A C
  // provider of the other style gets the plain serializer pointer, as the last two rows show.
  const Case kCases[] = {
      {STYLE_RPC, PROVIDER_C_RPC, true},           {STYLE_RPC, PROVIDER_CPP_RPC, false},
      {STYLE_DOCUMENT, PROVIDER_C_DOCUMENT, true}, {STYLE_DOCUMENT, PROVIDER_C_RPC, false},
      {STYLE_RPC, PROVIDER_C_DOCUMENT, false},
  };
  // Two items of three ints each.
  static int items[6];
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.provider));
    SoapSerializer s;
    start(s, SOAPVER_11, c.style);
    s.setCurrentProviderType(c.provider);
    s.createSoapMethod("m", "urn:m");
    s.addOutputCmplxParam(&items[0], reinterpret_cast<void*>(&recordCall), nullptr, "o", nullptr);
    Tesk_Array array = {items, 2};
    s.addOutputCmplxArrayParam(&array, reinterpret_cast<void*>(&recordCall), nullptr,
                               reinterpret_cast<void*>(&tripleSize), "T", "urn:t");
    // Drops the calls of the previous case, so that only those made by this write are counted: one
    // for the single object and two for the array.
    g_seen.clear();
    write(s);
    // Stops the test here if the count is wrong, since the lines below index the first three
    // entries.
    ASSERT_EQ(g_seen.size(), 3u);
    // One object, then each item, its address advancing by the item size.
    EXPECT_EQ(g_seen[0].object, &items[0]);
    EXPECT_FALSE(g_seen[0].isArrayItem);
    EXPECT_EQ(g_seen[1].object, &items[0]);
    EXPECT_EQ(g_seen[2].object, &items[3]);
    EXPECT_TRUE(g_seen[1].isArrayItem && g_seen[2].isArrayItem);
    for (const Seen& seen : g_seen) {
      if (c.record) {
        // The address of the interface part is what services receive, and it need not equal the
        // address of the whole object, so the cast belongs in the comparison.
        EXPECT_EQ(seen.words.object, static_cast<IWrapperSoapSerializer*>(&s));
        EXPECT_EQ(seen.words.functions, &table);
      } else {
        EXPECT_EQ(seen.serializer, static_cast<IWrapperSoapSerializer*>(&s));
      }
    }
  }
  SoapSerializer::ms_pCFunctionTable = saved;
}

}  // namespace
