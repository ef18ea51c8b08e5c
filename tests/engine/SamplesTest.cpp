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

// Runs SOAP requests against the sample services of one engine and compares whole reply texts. The
// environment object points TESK_HOME at the default home and starts the module before the first
// test, then stops it after the last, so the tests share one running engine. Each test wraps an
// operation element in an envelope, sends it with post() and builds the expected envelope the same
// way. InteropBase replies first lose their processing-time header, whose value can't be
// predicted; EchoDoc and calculator replies are compared as they come.
class DefaultHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // The last argument makes setenv overwrite a value inherited from the shell. It has to happen
    // before initialize_module, which would otherwise start with another home.
    setenv("TESK_HOME", TESK_DEFAULT_HOME, 1);
    // A fatal failure here keeps googletest from running the tests, so a module that did not start
    // gives one clear error instead of a failure per case.
    ASSERT_EQ(initialize_module(1), 0);
  }
  // Also proves that shutdown after replies holding the services' own values
  // is clean.
  void TearDown() override { EXPECT_EQ(uninitialize_module(), 0); }
};
// Registers during static initialization, before main can call RUN_ALL_TESTS. Googletest owns the
// object and deletes it, so nothing here may.
const ::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new DefaultHome());

const char kInterop[] = "http://soapinterop.org/";
const char kInteropXsd[] = "http://soapinterop.org/xsd";
const char kEchoDoc[] = "http://tesk.example.org/EchoDoc";

// Both strings go into the XML unchanged, so sParams must already be escaped. The ns1 prefix is
// declared on the operation element and the parameters inside stay unqualified.
std::string interopRequest(Version v, const std::string& sOp, const std::string& sParams) {
  return request(v, "<ns1:" + sOp + " xmlns:ns1=\"" + kInterop + "\">" + sParams + "</ns1:" + sOp + ">");
}
// The reply element is the operation name plus "Response" in the same namespace. With an empty
// sReturn, as for echoVoid, the start and end tags stand side by side; a self-closing tag would
// not match.
std::string interopReply(Version v, const std::string& sOp, const std::string& sReturn) {
  return reply(v, "<ns1:" + sOp + "Response xmlns:ns1=\"" + kInterop + "\">" + sReturn + "</ns1:" + sOp +
                      "Response>");
}
// pcType is the text between a field's name and its type name. With kTyped the first field starts
// as <varString xsi:type="xsd:string">; the closing quote and bracket come from this function, so
// pcType must leave the quote open.
std::string structFields(const char* pcType, const std::string& sString, const std::string& sInt,
                         const std::string& sFloat) {
  return std::string("<varString") + pcType + "string\">" + sString + "</varString><varInt" + pcType + "int\">" +
         sInt + "</varInt><varFloat" + pcType + "float\">" + sFloat + "</varFloat>";
}
// Ends inside the attribute value on purpose: structFields appends the type name and the closing
// quote.
const char kTyped[] = " xsi:type=\"xsd:";

// The processing-time handlers put one header block before the body; its
// value changes from request to request.
std::string withoutProcessingTime(const std::string& sReply, Version v) {
  const std::string p = prefix(v);
  // The number in the header's prefix is left open, but \1 demands the same number in the start
  // tag, the declaration and the end tag. The time itself has to be at least one digit.
  const std::regex header("<" + p + ":Header><ns([0-9]+):ProcessingTime xmlns:ns\\1=\""
                          "http://tesk.example.org/ProcessingTime\">[0-9]+</ns\\1:ProcessingTime></" + p + ":Header>");
  std::smatch m;
  // Returning a message instead of the reply makes the caller's comparison fail and show the full
  // text, so a missing header can't pass unnoticed.
  if (!std::regex_search(sReply, m, header)) return "no processing time in: " + sReply;
  // Cuts out the first match only. A second processing-time header would stay in the text and fail
  // the comparison.
  return m.prefix().str() + m.suffix().str();
}

TEST(SampleServices, InteropBaseEchoesEveryValue) {
  // Stops before the opening quote of the array type, which each case supplies with its own type
  // and length, such as "xsd:int[3]". The enc prefix is not declared in these fragments, so the
  // envelope from request() has to provide it.
  const std::string kArray = " xsi:type=\"enc:Array\" enc:arrayType=";
  const std::string kReplyArray =
      " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"";
  // The reply declares soapenc on the return element itself. The same encoding namespace is
  // expected in SOAP 1.2 replies, because both versions share these strings.
  const std::string kSoapEnc = " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";
  struct Case {
    const char* pcOp;
    std::string sParams;
    std::string sReturn;
  };
  // Replies are not always the input repeated. Float and decimal values come back with six
  // decimals, so -1.5e3 becomes -1500.000000, and hexadecimal digits come back in upper case, so
  // 00FFa0 becomes 00FFA0. The integers include both ends of the 32-bit range, and escaped
  // characters must be escaped again on the way out.
  const Case kCases[] = {
      {"echoString", "<inputString xsi:type=\"xsd:string\">Hello &amp; &lt;w&gt; \xc3\xa9</inputString>",
       "<return xsi:type=\"xsd:string\">Hello &amp; &lt;w&gt; \xc3\xa9</return>"},
      {"echoStringArray",
       "<inputStringArray" + kArray + "\"xsd:string[3]\"><item xsi:type=\"xsd:string\">a</item>"
       "<item xsi:type=\"xsd:string\">b c</item><item xsi:type=\"xsd:string\">c&amp;d</item></inputStringArray>",
       "<return" + kReplyArray + "xsd:string[3]\"" + kSoapEnc + "><item xsi:type=\"xsd:string\">a</item>"
       "<item xsi:type=\"xsd:string\">b c</item><item xsi:type=\"xsd:string\">c&amp;d</item></return>"},
      {"echoInteger", "<inputInteger xsi:type=\"xsd:int\">-2147483648</inputInteger>",
       "<return xsi:type=\"xsd:int\">-2147483648</return>"},
      {"echoIntegerArray",
       "<inputIntegerArray" + kArray + "\"xsd:int[3]\"><item xsi:type=\"xsd:int\">1</item>"
       "<item xsi:type=\"xsd:int\">-2</item><item xsi:type=\"xsd:int\">2147483647</item></inputIntegerArray>",
       "<return" + kReplyArray + "xsd:int[3]\"" + kSoapEnc + "><item xsi:type=\"xsd:int\">1</item>"
       "<item xsi:type=\"xsd:int\">-2</item><item xsi:type=\"xsd:int\">2147483647</item></return>"},
      {"echoFloat", "<inputFloat xsi:type=\"xsd:float\">-1.5e3</inputFloat>",
       "<return xsi:type=\"xsd:float\">-1500.000000</return>"},
      {"echoFloatArray",
       "<inputFloatArray" + kArray + "\"xsd:float[2]\"><item xsi:type=\"xsd:float\">0.25</item>"
       "<item xsi:type=\"xsd:float\">3</item></inputFloatArray>",
       "<return" + kReplyArray + "xsd:float[2]\"" + kSoapEnc + "><item xsi:type=\"xsd:float\">0.250000</item>"
       "<item xsi:type=\"xsd:float\">3.000000</item></return>"},
      {"echoStruct",
       "<inputStruct xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"" + std::string(kInteropXsd) + "\">" +
           structFields(kTyped, "s &lt;1&gt;", "-7", "2.5") + "</inputStruct>",
       // ns2 went to the processing-time header block.
       "<return xsi:type=\"ns3:SOAPStruct\" xmlns:ns3=\"" + std::string(kInteropXsd) + "\">" +
           structFields(kTyped, "s &lt;1&gt;", "-7", "2.500000") + "</return>"},
      {"echoStructArray",
       "<inputStructArray" + kArray + "\"ns2:SOAPStruct[2]\" xmlns:ns2=\"" + kInteropXsd + "\">"
       "<item xsi:type=\"ns2:SOAPStruct\">" + structFields(kTyped, "a", "1", "1.5") + "</item>"
       "<item xsi:type=\"ns2:SOAPStruct\">" + structFields(kTyped, "b", "2", "-2.5") + "</item></inputStructArray>",
       "<return" + kReplyArray + "ns3:SOAPStruct[2]\"" + kSoapEnc + " xmlns:ns3=\"" + kInteropXsd + "\">"
       "<item xsi:type=\"ns3:SOAPStruct\">" + structFields(kTyped, "a", "1", "1.500000") + "</item>"
       "<item xsi:type=\"ns3:SOAPStruct\">" + structFields(kTyped, "b", "2", "-2.500000") + "</item></return>"},
      {"echoVoid", "", ""},
      {"echoBase64", "<inputBase64 xsi:type=\"xsd:base64Binary\">AAEC/w==</inputBase64>",
       "<return xsi:type=\"xsd:base64Binary\">AAEC/w==</return>"},
      {"echoDate", "<inputDate xsi:type=\"xsd:dateTime\">2004-02-29T23:59:58Z</inputDate>",
       "<return xsi:type=\"xsd:dateTime\">2004-02-29T23:59:58Z</return>"},
      {"echoHexBinary", "<inputHexBinary xsi:type=\"xsd:hexBinary\">00FFa0</inputHexBinary>",
       "<return xsi:type=\"xsd:hexBinary\">00FFA0</return>"},
      {"echoDecimal", "<inputDecimal xsi:type=\"xsd:decimal\">-123.456</inputDecimal>",
       "<return xsi:type=\"xsd:decimal\">-123.456000</return>"},
      {"echoBoolean", "<inputBoolean xsi:type=\"xsd:boolean\">true</inputBoolean>",
       "<return xsi:type=\"xsd:boolean\">true</return>"},
  };
  // The operation fragments are the same for both versions; the version changes just the envelope
  // and the header prefix that withoutProcessingTime looks for.
  for (Version v : {kSoap11, kSoap12}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.pcOp) + (v == kSoap11 ? " SOAP 1.1" : " SOAP 1.2"));
      // The operation name is passed twice, as an argument to post() and as the body's element
      // name, and the two have to agree.
      const Result r = post("InteropBase", c.pcOp, interopRequest(v, c.pcOp, c.sParams));
      EXPECT_EQ(r.iStatus, 0);
      EXPECT_EQ(withoutProcessingTime(r.sOut, v), interopReply(v, c.pcOp, c.sReturn));
    }
  }
}

// Document-style echoes carry no xsi:type. The struct's fields arrive unqualified but are expected
// back in the ns2 namespace, declared on the return element.
TEST(SampleServices, EchoDocEchoesQualifiedElements) {
  struct Case {
    Version v;
    const char* pcOp;
    std::string sInput;
    std::string sReturn;
  };
  // The struct reply uses ns2, whereas the InteropBase struct reply uses ns3: no header block has
  // taken the lower number here. The float is again written with six decimals, 0.5 as 0.500000.
  const Case kCases[] = {
      {kSoap11, "echoString", "<ns1:input>doc &amp; text</ns1:input>",
       "<ns1:return>doc &amp; text</ns1:return>"},
      {kSoap12, "echoString", "<ns1:input>\xe2\x82\xac 100</ns1:input>", "<ns1:return>\xe2\x82\xac 100</ns1:return>"},
      {kSoap12, "echoStruct",
       "<ns1:input><varString>x &amp; y</varString><varInt>-5</varInt><varFloat>0.5</varFloat></ns1:input>",
       "<ns1:return xmlns:ns2=\"http://soapinterop.org/xsd\"><ns2:varString>x &amp; y</ns2:varString>"
       "<ns2:varInt>-5</ns2:varInt><ns2:varFloat>0.500000</ns2:varFloat></ns1:return>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcOp);
    const Result r =
        post("EchoDoc", c.pcOp,
             request(c.v, "<ns1:" + std::string(c.pcOp) + " xmlns:ns1=\"" + kEchoDoc + "\">" + c.sInput + "</ns1:" +
                              c.pcOp + ">"));
    // The reply is compared without removing anything, so a header block in an EchoDoc reply would
    // fail the test.
    EXPECT_EQ(r.sOut, reply(c.v, "<ns1:" + std::string(c.pcOp) + "Response xmlns:ns1=\"" + kEchoDoc + "\">" +
                                     c.sReturn + "</ns1:" + c.pcOp + "Response>"));
  }
}

// The parameters have no xsi:type, so the services must read them as integers without that hint,
// while the result is still typed: -6 times 7 gives -42 as xsd:int.
TEST(SampleServices, CalculatorsOfTheDefaultHomeTakeUntypedParameters) {
  const std::string sBody = request(
      kSoap11, "<ns1:mul xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>-6</a><b>7</b></ns1:mul>");
  const std::string sExpected = reply(
      kSoap11,
      "<ns1:mulResponse xmlns:ns1=\"http://tesk.example.org/Calculator\"><mulReturn xsi:type=\"xsd:int\">-42"
      "</mulReturn></ns1:mulResponse>");
  // Both services get the identical body and must give the identical reply, so a difference
  // between the two implementations shows up here.
  EXPECT_EQ(post("Calculator", "mul", sBody).sOut, sExpected);
  EXPECT_EQ(post("CCalculator", "mul", sBody).sOut, sExpected);
}

}  // namespace
