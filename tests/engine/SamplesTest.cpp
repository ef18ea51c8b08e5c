// File: SamplesTest.cpp
// The sample services of the default home (build/home) through
// process_request: every InteropBase echo operation and both EchoDoc
// operations, each with a value that is not trivial (escaped text, extreme
// numbers, several items, structs).
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

// Drives the sample services end to end: a test wraps parameter markup in an envelope, hands it to
// post with a service and operation name, and compares the reply text with one built by the
// matching reply helper. This environment initializes the engine once against the default home and
// shuts it down after the last test, so the tests share one running module. Comparisons are
// textual, so attribute order, prefix numbers and number formatting all count. Successful replies
// are checked whole, while refusals are checked by searching for the fault fragment, because the
// rest of a fault may vary.
class DefaultHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // Has to come before initialize_module, so that the home is already set when the engine
    // starts. The final 1 overwrites a TESK_HOME inherited from the shell, which would otherwise
    // decide which services are tested.
    setenv("TESK_HOME", TESK_DEFAULT_HOME, 1);
    // A fatal failure in an environment's SetUp makes GoogleTest skip the tests, so none of them
    // runs against an engine that did not start.
    ASSERT_EQ(initialize_module(1), 0);
  }
  // Also proves that shutdown after replies holding the services' own values
  // is clean.
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }
};
// The variable exists only so that the registration runs during static initialization, before
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment, so it must not be deleted here.
const ::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new DefaultHome());

// These URIs are pasted into requests and expected replies and compared as text, so the trailing
// slash here, and its absence in the next one, both matter.
const char kInterop[] = "http://soapinterop.org/";
const char kInteropXsd[] = "http://soapinterop.org/xsd";
const char kEchoDoc[] = "http://tesk.example.org/EchoDoc";

// sParams is inserted as raw markup: the caller escapes text and closes its own elements. An empty
// string gives an operation element without parameters, as echoVoid needs.
std::string interopRequest(Version v, const std::string& sOp, const std::string& sParams) {
  return request(v, "<ns1:" + sOp + " xmlns:ns1=\"" + kInterop + "\">" + sParams + "</ns1:" + sOp + ">");
}
// The expected counterpart of interopRequest. It fixes the prefix ns1 and the operation name
// followed by "Response", so a reply using another prefix fails although it means the same in XML.
std::string interopReply(Version v, const std::string& sOp, const std::string& sReturn) {
  return reply(v, "<ns1:" + sOp + "Response xmlns:ns1=\"" + kInterop + "\">" + sReturn + "</ns1:" + sOp + "Response>");
}
// pcType is the markup between a member's name and its type's local name. With kTyped the first
// member becomes <varString xsi:type="xsd:string">, the closing quote coming from the literal
// here. The values are inserted as given, so sFloat must already have the form expected on that
// side, such as 2.5 in a request and 2.500000 in a reply.
std::string structFields(const char* pcType, const std::string& sString, const std::string& sInt,
                         const std::string& sFloat) {
  return std::string("<varString") + pcType + "string\">" + sString + "</varString><varInt" + pcType + "int\">" + sInt +
         "</varInt><varFloat" + pcType + "float\">" + sFloat + "</varFloat>";
}
// Ends inside the attribute value on purpose: structFields appends the local type name and the
// closing quote.
const char kTyped[] = " xsi:type=\"xsd:";

// The processing-time handlers put one header block before the body; its
// value changes from request to request.
std::string withoutProcessingTime(const std::string& sReply, Version v) {
  // The envelope prefix depends on the SOAP version, so the pattern has to be built for each call.
  const std::string p = prefix(v);
  // The group captures the number of the generated prefix and \1 demands the same number in the
  // declaration and the end tag, so ns2 opened and ns3 closed would not match. The pattern spans
  // the whole Header element, so a header holding any further block is not removed and the
  // comparison fails.
  const std::regex header("<" + p +
                          ":Header><ns([0-9]+):ProcessingTime xmlns:ns\\1=\""
                          "http://tesk.example.org/ProcessingTime\">[0-9]+</ns\\1:ProcessingTime></" +
                          p + ":Header>");
  // The match holds iterators into sReply, not copies, so the result is assembled while the
  // caller's string is still alive.
  std::smatch m;
  // Returning a message instead of the reply makes the caller's equality check fail and print what
  // actually came back, so a missing header cannot go unnoticed.
  if (!std::regex_search(sReply, m, header)) return "no processing time in: " + sReply;
  return m.prefix().str() + m.suffix().str();
}

TEST(SampleServices, InteropBaseEchoesEveryValue) {
  // Stops before the opening quote, while kReplyArray includes it. That is why the input literals
  // below start with \" and the reply literals start directly with the type name.
  const std::string kArray = " xsi:type=\"enc:Array\" enc:arrayType=";
  const std::string kReplyArray = " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"";
  // Expected after the arrayType attribute and before any declaration of ns3; the textual
  // comparison pins that order.
  const std::string kSoapEnc = " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";
  // pcOp serves as the operation passed to post and as the element name in both envelopes. sParams
  // and sReturn are raw markup and rely on the envelope for the xsi, xsd and enc prefixes.
  struct Case {
    const char* pcOp;
    std::string sParams;
    std::string sReturn;
  };
  // Several replies are not copies of the input but show the engine's own form: floats get six
  // decimals (-1.5e3 becomes -1500.000000), hex digits become upper case (00FFa0 becomes 00FFA0),
  // and a decimal gains its leading zero. The integers include both ends of the 32-bit range.
  // Where a literal would be added to kInteropXsd directly, std::string is needed, since two
  // character arrays cannot be joined with +.
  const Case kCases[] = {
      {"echoString", "<inputString xsi:type=\"xsd:string\">Hello &amp; &lt;w&gt; \xc3\xa9</inputString>",
       "<return xsi:type=\"xsd:string\">Hello &amp; &lt;w&gt; \xc3\xa9</return>"},
      {"echoStringArray",
       "<inputStringArray" + kArray +
           "\"xsd:string[3]\"><item xsi:type=\"xsd:string\">a</item>"
           "<item xsi:type=\"xsd:string\">b c</item><item xsi:type=\"xsd:string\">c&amp;d</item></inputStringArray>",
       "<return" + kReplyArray + "xsd:string[3]\"" + kSoapEnc +
           "><item xsi:type=\"xsd:string\">a</item>"
           "<item xsi:type=\"xsd:string\">b c</item><item xsi:type=\"xsd:string\">c&amp;d</item></return>"},
      {"echoInteger", "<inputInteger xsi:type=\"xsd:int\">-2147483648</inputInteger>",
       "<return xsi:type=\"xsd:int\">-2147483648</return>"},
      {"echoIntegerArray",
       "<inputIntegerArray" + kArray +
           "\"xsd:int[3]\"><item xsi:type=\"xsd:int\">1</item>"
           "<item xsi:type=\"xsd:int\">-2</item><item xsi:type=\"xsd:int\">2147483647</item></inputIntegerArray>",
       "<return" + kReplyArray + "xsd:int[3]\"" + kSoapEnc +
           "><item xsi:type=\"xsd:int\">1</item>"
           "<item xsi:type=\"xsd:int\">-2</item><item xsi:type=\"xsd:int\">2147483647</item></return>"},
      {"echoFloat", "<inputFloat xsi:type=\"xsd:float\">-1.5e3</inputFloat>",
       "<return xsi:type=\"xsd:float\">-1500.000000</return>"},
      {"echoFloatArray",
       "<inputFloatArray" + kArray +
           "\"xsd:float[2]\"><item xsi:type=\"xsd:float\">0.25</item>"
           "<item xsi:type=\"xsd:float\">3</item></inputFloatArray>",
       "<return" + kReplyArray + "xsd:float[2]\"" + kSoapEnc +
           "><item xsi:type=\"xsd:float\">0.250000</item>"
           "<item xsi:type=\"xsd:float\">3.000000</item></return>"},
      {"echoStruct",
       "<inputStruct xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"" + std::string(kInteropXsd) + "\">" +
           structFields(kTyped, "s &lt;1&gt;", "-7", "2.5") + "</inputStruct>",
       // ns2 went to the processing-time header block.
       "<return xsi:type=\"ns3:SOAPStruct\" xmlns:ns3=\"" + std::string(kInteropXsd) + "\">" +
           structFields(kTyped, "s &lt;1&gt;", "-7", "2.500000") + "</return>"},
      {"echoStructArray",
       "<inputStructArray" + kArray + "\"ns2:SOAPStruct[2]\" xmlns:ns2=\"" + kInteropXsd +
           "\">"
           "<item xsi:type=\"ns2:SOAPStruct\">" +
           structFields(kTyped, "a", "1", "1.5") +
           "</item>"
           "<item xsi:type=\"ns2:SOAPStruct\">" +
           structFields(kTyped, "b", "2", "-2.5") + "</item></inputStructArray>",
       "<return" + kReplyArray + "ns3:SOAPStruct[2]\"" + kSoapEnc + " xmlns:ns3=\"" + kInteropXsd +
           "\">"
           "<item xsi:type=\"ns3:SOAPStruct\">" +
           structFields(kTyped, "a", "1", "1.500000") +
           "</item>"
           "<item xsi:type=\"ns3:SOAPStruct\">" +
           structFields(kTyped, "b", "2", "-2.500000") + "</item></return>"},
      {"echoVoid", "", ""},
      {"echoBase64", "<inputBase64 xsi:type=\"xsd:base64Binary\">AAEC/w==</inputBase64>",
       "<return xsi:type=\"xsd:base64Binary\">AAEC/w==</return>"},
      {"echoDate", "<inputDate xsi:type=\"xsd:dateTime\">2004-02-29T23:59:58Z</inputDate>",
       "<return xsi:type=\"xsd:dateTime\">2004-02-29T23:59:58Z</return>"},
      {"echoHexBinary", "<inputHexBinary xsi:type=\"xsd:hexBinary\">00FFa0</inputHexBinary>",
       "<return xsi:type=\"xsd:hexBinary\">00FFA0</return>"},
      {"echoDecimal", "<inputDecimal xsi:type=\"xsd:decimal\">-123.456</inputDecimal>",
       "<return xsi:type=\"xsd:decimal\">-123.456</return>"},
      // A decimal keeps its digits: no exponent.
      {"echoDecimal", "<inputDecimal xsi:type=\"xsd:decimal\">.00000123456789012</inputDecimal>",
       "<return xsi:type=\"xsd:decimal\">0.00000123456789012</return>"},
      {"echoBoolean", "<inputBoolean xsi:type=\"xsd:boolean\">true</inputBoolean>",
       "<return xsi:type=\"xsd:boolean\">true</return>"},
  };
  // The same parameters and results serve both versions; only the envelopes made by request and
  // reply differ.
  for (Version v : {kSoap11, kSoap12}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.pcOp) + (v == kSoap11 ? " SOAP 1.1" : " SOAP 1.2"));
      const Result r = post("InteropBase", c.pcOp, interopRequest(v, c.pcOp, c.sParams));
      EXPECT_EQ(r.iStatus, 0);
      // Compares the complete reply once the header is cut out, so extra or reordered output fails
      // too. For echoVoid the expected Response element is empty.
      EXPECT_EQ(withoutProcessingTime(r.sOut, v), interopReply(v, c.pcOp, c.sReturn));
    }
  }
}

TEST(SampleServices, EchoDocEchoesQualifiedElements) {
  // The version is part of the case here, so each row runs once, under the version it names.
  struct Case {
    Version v;
    const char* pcOp;
    std::string sInput;
    std::string sReturn;
  };
  // Document style carries no xsi:type, and the result element is qualified with ns1. The struct's
  // members come back under ns2, whatever prefix the request chose (s here). In the second row the
  // space after \xac also ends the hex escape; a digit directly behind it would be read as part of
  // the escape.
  const Case kCases[] = {
      {kSoap11, "echoString", "<ns1:input>doc &amp; text</ns1:input>", "<ns1:return>doc &amp; text</ns1:return>"},
      {kSoap12, "echoString", "<ns1:input>\xe2\x82\xac 100</ns1:input>", "<ns1:return>\xe2\x82\xac 100</ns1:return>"},
      {kSoap12, "echoStruct",
       "<ns1:input xmlns:s=\"http://soapinterop.org/xsd\"><s:varString>x &amp; y</s:varString><s:varInt>-5"
       "</s:varInt><s:varFloat>0.5</s:varFloat></ns1:input>",
       "<ns1:return xmlns:ns2=\"http://soapinterop.org/xsd\"><ns2:varString>x &amp; y</ns2:varString>"
       "<ns2:varInt>-5</ns2:varInt><ns2:varFloat>0.500000</ns2:varFloat></ns1:return>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcOp);
    const Result r = post("EchoDoc", c.pcOp,
                          request(c.v, "<ns1:" + std::string(c.pcOp) + " xmlns:ns1=\"" + kEchoDoc + "\">" + c.sInput +
                                           "</ns1:" + c.pcOp + ">"));
    // The reply is compared without withoutProcessingTime, so a processing-time header appearing
    // on this service would fail the test.
    EXPECT_EQ(r.sOut, reply(c.v, "<ns1:" + std::string(c.pcOp) + "Response xmlns:ns1=\"" + kEchoDoc + "\">" +
                                     c.sReturn + "</ns1:" + c.pcOp + "Response>"));
  }
}

TEST(SampleServices, CalculatorsOfTheDefaultHomeTakeUntypedParameters) {
  // Neither a nor b has an xsi:type, so the service has to take the types from its own description
  // of the operation. The reply is typed all the same: -6 times 7 comes back as an xsd:int of -42.
  const std::string sBody =
      request(kSoap11, "<ns1:mul xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>-6</a><b>7</b></ns1:mul>");
  const std::string sExpected =
      reply(kSoap11,
            "<ns1:mulResponse xmlns:ns1=\"http://tesk.example.org/Calculator\"><mulReturn xsi:type=\"xsd:int\">-42"
            "</mulReturn></ns1:mulResponse>");
  // Both services get the identical body and owe the identical reply, including the Calculator
  // namespace, although the second is deployed under another name.
  EXPECT_EQ(post("Calculator", "mul", sBody).sOut, sExpected);
  EXPECT_EQ(post("CCalculator", "mul", sBody).sOut, sExpected);
}

// ---------------------------------------------------------------------------
// What real clients get wrong, and what they must get back unchanged

std::string echoDocRequest(Version v, const std::string& sOp, const std::string& sInput) {
  // sInput must bring its own input element: ns1 is declared on the operation element around it,
  // so the cases can write ns1:input without declaring the prefix.
  return request(v, "<ns1:" + sOp + " xmlns:ns1=\"" + kEchoDoc + "\">" + sInput + "</ns1:" + sOp + ">");
}
std::string echoDocReply(Version v, const std::string& sOp, const std::string& sReturn) {
  return reply(v, "<ns1:" + sOp + "Response xmlns:ns1=\"" + kEchoDoc + "\">" + sReturn + "</ns1:" + sOp + "Response>");
}
// The Client fault's code and faultstring in the reply, whatever its detail.
std::string clientFault(Version v, const std::string& sReason) {
  // The result is a fragment to search for, not a whole fault. It runs without a gap from the code
  // to the end of the reason text, so a subcode or another element between them would prevent a
  // match. The reason goes through faultText first; pass it unescaped.
  if (v == kSoap11)
    return "<faultcode>SOAP-ENV:Client</faultcode><faultstring>" + faultText(sReason) + "</faultstring>";
  return "<env:Value>env:Sender</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">" + faultText(sReason) +
         "</env:Text>";
}

// A document that is not well-formed is a Client fault however far the
// service read, in both styles, and nothing of the service's reply goes out.
TEST(SampleServices, MalformedRequestsAreClientFaultsInBothStyles) {
  // Every spoiled document must give this same reason, whichever kind of damage it has.
  const char kMalformed[] = "malformed XML: the request is not well-formed";
  struct Style {
    const char* pcService;
    // A plain function pointer, so the lambdas assigned to it cannot capture anything.
    std::string (*build)(Version, const std::string&);  // a request around the input's text
  };
  const Style kStyles[] = {
      {"InteropBase",
       [](Version v, const std::string& sText) {
         return interopRequest(v, "echoString", "<inputString xsi:type=\"xsd:string\">" + sText + "</inputString>");
       }},
      {"EchoDoc",
       [](Version v, const std::string& sText) {
         return echoDocRequest(v, "echoString", "<ns1:input>" + sText + "</ns1:input>");
       }},
  };
  struct Case {
    const char* pcWhat;
    // Takes its string by value, so a spoiler works on its own copy and sGood stays intact for the
    // next case.
    std::string (*spoil)(std::string sGood);
  };
  // Static so that the captureless lambdas below can use it; a static local needs no capture. Only
  // the first occurrence is replaced. If the search text is absent, the result is a marker such as
  // "(no TEXT)", which the assertion in the loop catches, so a changed envelope cannot turn a case
  // into a test of nothing.
  static const auto replaceAt = [](std::string s, const std::string& a, const std::string& b) {
    const size_t i = s.find(a);
    return i == std::string::npos ? "(no " + a + ")" : s.replace(i, a.size(), b);
  };
  // The spoilers depend on the exact text around TEXT and Body. "Body></" first matches at the end
  // tag of Body, as the start tag is followed by the operation element, whereas "Body>" first
  // matches the start tag and so can take an attribute. The first truncation keeps TEXT plus two
  // characters, ending the document in "TEXT</"; the second cuts at the last "</" and loses only
  // the final end tag.
  const Case kCases[] = {
      {"a stray < in text", [](std::string s) { return replaceAt(s, "TEXT", "a<"); }},
      {"a stray < before the end tag", [](std::string s) { return replaceAt(s, "TEXT<", "TEXT<<"); }},
      {"a mismatched end tag", [](std::string s) { return replaceAt(s, "Body></", "Body></x"); }},
      {"a missing end tag", [](std::string s) { return replaceAt(s, "TEXT</", "TEXT<x></"); }},
      {"a truncated document", [](std::string s) { return s.substr(0, s.find("TEXT") + 6); }},
      {"truncated after the parameters", [](std::string s) { return s.substr(0, s.rfind("</")); }},
      {"an unclosed attribute quote", [](std::string s) { return replaceAt(s, "TEXT", "<b a=\"1>x</b>"); }},
      {"an undeclared element prefix", [](std::string s) { return replaceAt(s, "TEXT", "<u:b/>"); }},
      {"an undeclared attribute prefix", [](std::string s) { return replaceAt(s, "Body>", "Body u:a=\"1\">"); }},
      {"text after the envelope", [](std::string s) { return s + "junk"; }},
      {"an element after the envelope", [](std::string s) { return s + "<x/>"; }},
      {"a document type declaration", [](std::string s) { return "<!DOCTYPE x [<!ENTITY e \"v\">]>" + s; }},
  };
  for (const Style& st : kStyles) {
    for (Version v : {kSoap11, kSoap12}) {
      const std::string sGood = st.build(v, "TEXT");
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(st.pcService) + (v == kSoap11 ? " 1.1 " : " 1.2 ") + c.pcWhat);
        const std::string sBad = c.spoil(sGood);
        // Fails fast if a spoiler did not find its place, since the document would then be
        // malformed for the wrong reason.
        ASSERT_EQ(sBad.find("(no "), std::string::npos);
        // The same document is posted with each of these chunk arguments, and the outcome must not
        // depend on them.
        for (int iChunk : {0, 1, 5}) {
          const Result r = post(st.pcService, "echoString", sBad, iChunk);
          EXPECT_EQ(r.iStatus, 0);
          // Checks that no part of the service's answer was sent ahead of the fault, which matters
          // where the damage lies behind the parameters and the service may already have read all
          // it needs.
          EXPECT_EQ(r.sOut.find("echoStringResponse"), std::string::npos) << r.sOut;
          // Refused before its version was read, a document is answered in SOAP 1.1.
          const Version eReply = sBad.compare(0, 2, "<!") == 0 ? kSoap11 : v;
          EXPECT_NE(r.sOut.find(clientFault(eReply, kMalformed)), std::string::npos) << r.sOut;
          // The recorded code is the bare local name, without the envelope prefix that appears in
          // the reply.
          EXPECT_EQ(r.sFaultCode, eReply == kSoap11 ? "Client" : "Sender");
        }
      }
      // Blanks and comments after the envelope are no fault; nor are
      // comments, character references and CDATA in the text.
      const std::string sText = "a <!--c-->b&#x41;<![CDATA[<&>]]>";
      const Result r = post(st.pcService, "echoString", st.build(v, sText) + "\n<!-- end -->\n ");
      // The surrounding ">" and "</" anchor the search to the element's entire content, so text
      // lost or added at either end is noticed.
      EXPECT_NE(r.sOut.find(">a bA&lt;&amp;&gt;</"), std::string::npos) << r.sOut;
    }
  }
}

TEST(SampleServices, NilEmptyAndLineEndsComeBackAsSent) {
  const std::string kSoapEnc = " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";
  struct Case {
    const char* pcOp;
    std::string sParams;
    std::string sReturn;
  };
  // Nil and empty stay distinct: a nil value returns xsi:nil without a type, an empty one returns
  // its type and no text. The forms of nil "true" and "1" are both accepted and come back as
  // "true". Empty arrays return the service's own item type, so ur-type[0] turns into string[0]
  // and anyType[0] into SOAPStruct[0]. A line break inside base64 is dropped. Carriage returns
  // must be written as references because an XML parser turns literal ones into line feeds.
  const Case kCases[] = {
      {"echoString", "<inputString xsi:type=\"xsd:string\" xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
      {"echoString", "<inputString xsi:type=\"xsd:string\"/>", "<return xsi:type=\"xsd:string\"></return>"},
      // A CR survives only as a reference; the others come back as they are.
      {"echoString", "<inputString xsi:type=\"xsd:string\">a&#xD;&#xA;b\tc&#xd;</inputString>",
       "<return xsi:type=\"xsd:string\">a&#xD;\nb\tc&#xD;</return>"},
      {"echoStringArray", "<inputStringArray xsi:type=\"enc:Array\" enc:arrayType=\"xsd:string[0]\"/>",
       "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:string[0]\"" + kSoapEnc + "></return>"},
      {"echoStringArray",
       "<inputStringArray xsi:type=\"enc:Array\" enc:arrayType=\"xsd:ur-type[0]\"></inputStringArray>",
       "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:string[0]\"" + kSoapEnc + "></return>"},
      {"echoStringArray", "<inputStringArray xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
      {"echoStringArray",
       "<inputStringArray enc:arrayType=\"xsd:string[2]\"><item "
       "xsi:nil=\"true\"/><item>x&#xD;</item></inputStringArray>",
       "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:string[2]\"" + kSoapEnc +
           "><item xsi:nil=\"true\"/><item xsi:type=\"xsd:string\">x&#xD;</item></return>"},
      {"echoIntegerArray", "<inputIntegerArray enc:arrayType=\"xsd:int[0]\"/>",
       "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:int[0]\"" + kSoapEnc + "></return>"},
      {"echoStructArray", "<inputStructArray enc:arrayType=\"xsd:anyType[0]\"/>",
       "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns3:SOAPStruct[0]\"" + kSoapEnc +
           " xmlns:ns3=\"http://soapinterop.org/xsd\"></return>"},
      {"echoStruct", "<inputStruct xsi:nil=\"1\"/>", "<return xsi:nil=\"true\"/>"},
      {"echoBase64", "<inputBase64 xsi:type=\"xsd:base64Binary\" xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
      {"echoBase64",
       "<inputBase64 xsi:type=\"SOAP-ENC:base64\" xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
       "AAEC\n/w==</inputBase64>",
       "<return xsi:type=\"xsd:base64Binary\">AAEC/w==</return>"},
      {"echoDate", "<inputDate xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
  };
  for (Version v : {kSoap11, kSoap12}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.pcOp) + " " + c.sParams);
      const Result r = post("InteropBase", c.pcOp, interopRequest(v, c.pcOp, c.sParams));
      EXPECT_EQ(withoutProcessingTime(r.sOut, v), interopReply(v, c.pcOp, c.sReturn));
      // Nil is an ordinary answer here, so no fault code may be recorded either.
      EXPECT_EQ(r.sFaultCode, "");
    }
    // Document style: nil is nil, no text is the empty string.
    EXPECT_EQ(post("EchoDoc", "echoString", echoDocRequest(v, "echoString", "<ns1:input xsi:nil=\"true\"/>")).sOut,
              echoDocReply(v, "echoString", "<ns1:return xsi:nil=\"true\"/>"));
    // The empty result is written as a start and an end tag, not as a self-closing element, and
    // the textual comparison depends on it.
    EXPECT_EQ(post("EchoDoc", "echoString", echoDocRequest(v, "echoString", "<ns1:input/>")).sOut,
              echoDocReply(v, "echoString", "<ns1:return></ns1:return>"));
    // A nil struct is written with separate tags, unlike the nil string above, which is
    // self-closing. The two are equivalent XML but not equal text.
    EXPECT_EQ(post("EchoDoc", "echoStruct", echoDocRequest(v, "echoStruct", "<ns1:input xsi:nil=\"true\"/>")).sOut,
              echoDocReply(v, "echoStruct", "<ns1:return xsi:nil=\"true\"></ns1:return>"));
  }
}

// A value or an element the service cannot take is a Client fault naming it,
// in both styles; the service's reply is not sent.
TEST(SampleServices, RefusedValuesAndElementsNameWhatWasWrong) {
  // Opens the input element and declares s for the members; each case that uses it has to close
  // ns1:input itself.
  const std::string kStruct = "<ns1:input xmlns:s=\"http://soapinterop.org/xsd\">";
  struct Case {
    const char* pcService;
    const char* pcOp;
    std::string sBody;  // the operation element's content
    const char* pcReason;
  };
  // The reason tells kinds of failure apart: 12abc is a type mismatch, while 2147483648, one above
  // the largest xsd:int, is out of range. A declared type that differs is refused even if the text
  // would convert, as with 5 sent as xsd:string. The element named is the innermost one at fault,
  // so a bad array entry reports item and a bad member reports varInt, not the parameter around
  // them. When another element stands in the expected place, the reason also says which one was
  // found.
  const Case kCases[] = {
      {"InteropBase", "echoInteger", "<inputInteger xsi:type=\"xsd:int\">12abc</inputInteger>",
       "type mismatch: xsd:int expected in element 'inputInteger'"},
      {"InteropBase", "echoInteger", "<inputInteger xsi:type=\"xsd:int\">2147483648</inputInteger>",
       "value out of range: xsd:int expected in element 'inputInteger'"},
      {"InteropBase", "echoInteger", "<inputInteger xsi:type=\"xsd:string\">5</inputInteger>",
       "type mismatch: xsd:int expected in element 'inputInteger'"},
      {"InteropBase", "echoInteger", "<inputInteger xsi:nil=\"true\"/>",
       "nil value: xsd:int expected in element 'inputInteger'"},
      {"InteropBase", "echoInteger", "", "missing element 'inputInteger'"},
      {"InteropBase", "echoBoolean", "<inputBoolean xsi:type=\"xsd:boolean\">yes</inputBoolean>",
       "type mismatch: xsd:boolean expected in element 'inputBoolean'"},
      {"InteropBase", "echoDate", "<inputDate xsi:type=\"xsd:dateTime\">not a date</inputDate>",
       "type mismatch: xsd:dateTime expected in element 'inputDate'"},
      {"InteropBase", "echoHexBinary", "<inputHexBinary xsi:type=\"xsd:hexBinary\">ABC</inputHexBinary>",
       "type mismatch: xsd:hexBinary expected in element 'inputHexBinary'"},
      {"InteropBase", "echoBase64", "<inputBase64 xsi:type=\"xsd:base64Binary\">AB*C</inputBase64>",
       "type mismatch: xsd:base64Binary expected in element 'inputBase64'"},
      {"InteropBase", "echoFloat", "<inputFloat xsi:type=\"xsd:float\">1.5.1</inputFloat>",
       "type mismatch: xsd:float expected in element 'inputFloat'"},
      {"InteropBase", "echoIntegerArray",
       "<inputIntegerArray enc:arrayType=\"xsd:int[2]\"><item>1</item><item>two</item></inputIntegerArray>",
       "type mismatch: xsd:int expected in element 'item'"},
      {"EchoDoc", "echoString", "", "missing element 'input'"},
      {"EchoDoc", "echoString", "<input>x</input>",
       "wrong namespace for element 'input': 'http://tesk.example.org/EchoDoc' expected"},
      {"EchoDoc", "echoString", "<ns1:other>x</ns1:other>", "missing element 'input' (found 'other')"},
      {"EchoDoc", "echoStruct",
       kStruct + "<s:varString>a</s:varString><s:varInt>abc</s:varInt><s:varFloat>1</s:varFloat></ns1:input>",
       "type mismatch: xsd:int expected in element 'varInt'"},
      {"EchoDoc", "echoStruct", kStruct + "<s:varString>a</s:varString><s:varFloat>1</s:varFloat></ns1:input>",
       "missing element 'varInt' (found 'varFloat')"},
      // A member of a type that has no nil in C.
      {"EchoDoc", "echoStruct",
       kStruct + "<s:varString>a</s:varString><s:varInt xsi:nil=\"true\"/><s:varFloat>1</s:varFloat></ns1:input>",
       "nil value: xsd:int expected in element 'varInt'"},
      {"EchoDoc", "echoStruct",
       kStruct + "<s:varString>a</s:varString><s:varInt>1</s:varInt><s:varFloat>1</s:varFloat><s:more/></ns1:input>",
       "unexpected element 'more' in element 'input'"},
  };
  for (Version v : {kSoap11, kSoap12}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.pcService) + " " + c.pcOp + " " + c.sBody);
      // The service decides the namespace and so the builder. Wrapping pcService in std::string
      // makes this a comparison of contents; two char pointers would compare addresses.
      const std::string sRequest = std::string(c.pcService) == "EchoDoc" ? echoDocRequest(v, c.pcOp, c.sBody)
                                                                         : interopRequest(v, c.pcOp, c.sBody);
      const Result r = post(c.pcService, c.pcOp, sRequest);
      EXPECT_NE(r.sOut.find(clientFault(v, c.pcReason)), std::string::npos) << r.sOut;
      // Searches for the bare word because every successful reply element ends in it, so one check
      // covers all the operations.
      EXPECT_EQ(r.sOut.find("Response"), std::string::npos) << r.sOut;
      EXPECT_EQ(r.sFaultCode, v == kSoap11 ? "Client" : "Sender");
    }
  }
}

}  // namespace
