// File: services_test.cpp
// The sample services, each run through the harness (a real deserializer and
// serializer around the library, as the pipeline runs it): exact replies,
// values of every kind, the services' own faults and the codes of requests a
// service cannot answer.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "ServiceHarness.h"
#include "TeskError.h"

using namespace servicetest;

namespace {

// Runs the calculator, InteropBase and EchoDoc libraries through run() and compares codes and
// complete replies. Each service has a helper that wraps parameters in its own request envelope
// and another that builds the expected reply, so a case lists only what differs. The calculator
// tests are parameterized and run once for the C++ library and once for the C library. Replies are
// compared byte for byte, so prefixes, attribute order and number formats are part of what is
// tested.
const std::string kServices = TESK_TEST_SERVICES_DIR;
const std::string kCalcNs = "http://tesk.example.org/Calculator";
const std::string kInteropNs = "http://soapinterop.org/";
const std::string kStructNs = "http://soapinterop.org/xsd";
const std::string kEchoNs = "http://tesk.example.org/EchoDoc";

class Environment : public ::testing::Environment {
 public:
  // The layers are set up once before the first test, and every later run() in the process shares
  // them.
  void SetUp() override { initializeEngineLayers(TESK_TEST_PARSER_LIB); }
};
::testing::Environment* const g_pEnvironment = ::testing::AddGlobalTestEnvironment(new Environment());

// The prefixes xsi and xsd are not declared here; they come from the envelope that request() or
// reply() puts around the element. The text goes in unescaped, so a caller writes &lt; for a
// less-than sign.
std::string typed(const std::string& sName, const std::string& sType, const std::string& sText) {
  return "<" + sName + " xsi:type=\"xsd:" + sType + "\">" + sText + "</" + sName + ">";
}

// ---- The two calculators --------------------------------------------------

struct Calculator {
  const char* library;
  PROVIDERTYPE provider;
  // Says which way the library reports its own faults: true when run() sees a raised exception,
  // false when the service writes the fault and returns 0.
  bool raisesFault;  // the C++ service raises TESKC_SERVICE_THROWN_EXCEPTION
};

// Google Test finds this overload by argument lookup and prints the library name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Calculator& c, std::ostream* pOut) { *pOut << c.library; }

class CalculatorTest : public ::testing::TestWithParam<Calculator> {
 protected:
  Outcome call(const std::string& sOp, const std::string& sParams, SOAP_VERSIONTag version = SOAPVER_11, int iChunk = 0,
               const std::string& sBodyOp = "") {
    const std::string sElement = sBodyOp.empty() ? sOp : sBodyOp;
    Call c;
    c.library = kServices + "/" + GetParam().library;
    c.provider = GetParam().provider;
    c.operation = sOp;
    c.chunk = iChunk;
    c.request =
        request("<c:" + sElement + " xmlns:c=\"" + kCalcNs + "\">" + sParams + "</c:" + sElement + ">", version);
    return run(c);
  }
  Outcome compute(const std::string& sOp, int a, int b) {
    return call(sOp, typed("a", "int", std::to_string(a)) + typed("b", "int", std::to_string(b)));
  }
};

std::string calcReply(const std::string& sOp, const std::string& sValue, SOAP_VERSIONTag version = SOAPVER_11) {
  return reply("<ns1:" + sOp + "Response xmlns:ns1=\"" + kCalcNs + "\"><" + sOp + "Return xsi:type=\"xsd:int\">" +
                   sValue + "</" + sOp + "Return></ns1:" + sOp + "Response>",
               version);
}

// A service's own fault: the server's side, in the shape of the version.
std::string serviceFault(const std::string& sText, SOAP_VERSIONTag version = SOAPVER_11) {
  if (version == SOAPVER_12)
    return reply(
        "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code><env:Reason>"
        "<env:Text xml:lang=\"en\">" +
            sText + "</env:Text></env:Reason></env:Fault>",
        version);
  return reply(
      "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" + sText + "</faultstring></SOAP-ENV:Fault>",
      version);
}

TEST_P(CalculatorTest, AddRepliesWithTheExactBytesInBothVersions) {
  for (SOAP_VERSIONTag v : {SOAPVER_11, SOAPVER_12}) {
    // The chunk size changes how FakeTransport delivers the request, and the reply must not depend
    // on it. With two versions and three sizes this makes six calls for each library.
    for (int iChunk : {0, 1, 7}) {
      SCOPED_TRACE(std::to_string(v) + " chunk " + std::to_string(iChunk));
      Outcome o = call("add", typed("a", "int", "2") + typed("b", "int", "3"), v, iChunk);
      ASSERT_EQ(o.code, 0) << o.error;
      EXPECT_FALSE(o.serviceFault);
      EXPECT_EQ(o.reply, calcReply("add", "5", v));
    }
  }
}

TEST_P(CalculatorTest, ResultsAndTheServicesOwnFaults) {
  struct Case {
    const char* op;
    int a, b;
    const char* result;  // the <op>Return text, or null for a fault
    const char* fault;
  };
  // The overflow cases sit at the edges of int. INT_MAX + 1 is one too many, and 65536 * 65536 is
  // 4294967296, which would wrap to 0 in 32 bits, so looking at the sign of the result would miss
  // it. INT_MIN / 1 still fits and shows that INT_MIN is not refused as such. 7 / -2 is -3.5 and
  // gives -3.
  const Case kCases[] = {
      {"add", -7, 3, "-4", nullptr},
      {"sub", 3, 10, "-7", nullptr},
      {"mul", -6, 7, "-42", nullptr},
      {"div", 7, -2, "-3", nullptr},  // rounded toward zero
      {"div", INT_MIN, 1, "-2147483648", nullptr},
      {"add", INT_MAX, 1, nullptr, "Integer overflow"},
      {"sub", INT_MIN, 1, nullptr, "Integer overflow"},
      {"mul", 65536, 65536, nullptr, "Integer overflow"},
      {"div", INT_MIN, -1, nullptr, "Integer overflow"},  // the one quotient outside int
      {"div", 1, 0, nullptr, "Division by zero"},
      {"div", 0, 0, nullptr, "Division by zero"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.op) + " " + std::to_string(k.a) + " " + std::to_string(k.b));
    Outcome o = compute(k.op, k.a, k.b);
    // The code is 0 for faults too, since a fault the service reports itself is still a written
    // reply.
    ASSERT_EQ(o.code, 0) << o.error;
    if (k.result) {
      EXPECT_FALSE(o.serviceFault);
      EXPECT_EQ(o.reply, calcReply(k.op, k.result));
    } else {
      // Both libraries must produce the same fault bytes. Only the flag differs, because the C
      // service returns normally after writing its fault.
      EXPECT_EQ(o.serviceFault, GetParam().raisesFault);
      EXPECT_EQ(o.reply, serviceFault(k.fault));
    }
  }
}

// The serviceFault flag is left out here, since it differs between the two libraries.
TEST_P(CalculatorTest, FaultFollowsTheRequestsVersion) {
  Outcome o = call("div", typed("a", "int", "1") + typed("b", "int", "0"), SOAPVER_12);
  ASSERT_EQ(o.code, 0) << o.error;
  EXPECT_EQ(o.reply, serviceFault("Division by zero", SOAPVER_12));
}

TEST_P(CalculatorTest, RequestsItCannotAnswer) {
  struct Case {
    const char* what;
    std::string op, params, bodyOp;
    int code;
    const char* reason;  // the Client fault's faultstring, "" for none
  };
  const Case kCases[] = {
      {"untyped parameters are read as ints", "mul", "<a>6</a><b>7</b>", "", 0, ""},
      {"the body names another operation", "add", typed("a", "int", "1") + typed("b", "int", "2"), "sub",
       TESKC_NODE_VALUE_MISMATCH_EXCEPTION, "missing element 'add' (found 'sub')"},
      {"a parameter is missing", "add", typed("a", "int", "1"), "", CLIENT_SOAP_SOAP_CONTENT_ERROR,
       "missing element 'b'"},
      {"a parameter of another type", "add", typed("a", "int", "1") + typed("b", "string", "2"), "",
       CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "type mismatch: xsd:int expected in element 'b'"},
      {"a value that is no int", "add", typed("a", "int", "1") + typed("b", "int", "1.5"), "",
       CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "type mismatch: xsd:int expected in element 'b'"},
      {"an int out of range", "add", typed("a", "int", "1") + typed("b", "int", "-2147483649"), "",
       CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "value out of range: xsd:int expected in element 'b'"},
      {"an operation the service does not have", "pow", typed("a", "int", "1") + typed("b", "int", "2"), "",
       SERVER_ENGINE_WEBSERVICEFAILED, ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Outcome o = call(k.op, k.params, SOAPVER_11, 0, k.bodyOp);
    EXPECT_EQ(o.code, k.code) << o.error;
    EXPECT_EQ(o.reason, k.reason);
    if (k.code == 0) {
      EXPECT_EQ(o.reply, calcReply("mul", "42"));
    }
  }
}

// Each TEST_P above runs once for each entry here.
INSTANTIATE_TEST_SUITE_P(Services, CalculatorTest,
                         ::testing::Values(Calculator{"libcalculator.so", PROVIDER_CPP_RPC, true},
                                           Calculator{"libccalculator.so", PROVIDER_C_RPC, false}),
                         [](const ::testing::TestParamInfo<Calculator>& info) {
                           // The provider decides the suffix, and suffixes must be unique within
                           // the suite. A second library with the same provider would need another
                           // naming rule.
                           return info.param.provider == PROVIDER_C_RPC ? std::string("C") : std::string("Cpp");
                         });

// ---- InteropBase -----------------------------------------------------------

Outcome interop(const std::string& sOp, const std::string& sParams, bool bUntyped = true) {
  // The request is always SOAP 1.1, because no version is passed to request(). With bUntyped
  // false, a parameter without xsi:type is refused.
  Call c;
  c.library = kServices + "/libinteropbase.so";
  c.provider = PROVIDER_CPP_RPC;
  c.operation = sOp;
  c.untyped = bUntyped;
  c.request = request("<i:" + sOp + " xmlns:i=\"" + kInteropNs + "\">" + sParams + "</i:" + sOp + ">");
  return run(c);
}

std::string interopReply(const std::string& sOp, const std::string& sReturn) {
  return reply("<ns1:" + sOp + "Response xmlns:ns1=\"" + kInteropNs + "\">" + sReturn + "</ns1:" + sOp + "Response>");
}

// For "xsd:int" and 2 the arrayType reads xsd:int[2]. sDeclare follows the soapenc declaration
// directly, so it has to begin with its own space, and its place matters in a byte comparison.
std::string encodedArray(const std::string& sType, int iCount, const std::string& sItems,
                         const std::string& sDeclare = "") {
  return "<return xsi:type=\"soapenc:Array\" soapenc:arrayType=\"" + sType + "[" + std::to_string(iCount) +
         "]\" xmlns:soapenc=\"" + kEnc11 + "\"" + sDeclare + ">" + sItems + "</return>";
}

// The three fields come in a fixed order and are used for requests and replies alike. The float
// text differs between them: "2.5" is sent and "2.500000" comes back.
std::string structFields(const std::string& sString, const std::string& sInt, const std::string& sFloat) {
  return typed("varString", "string", sString) + typed("varInt", "int", sInt) + typed("varFloat", "float", sFloat);
}

TEST(InteropBase, EveryOperationEchoesItsInput) {
  const std::string kStructType = " xsi:type=\"s:SOAPStruct\" xmlns:s=\"" + kStructNs + "\"";
  struct Case {
    const char* op;
    std::string params;
    std::string result;  // the content of <opResponse>
  };
  const Case kCases[] = {
      {"echoString", typed("inputString", "string", "a &lt;b&gt; &amp; &quot;c&quot;"),
       typed("return", "string", "a &lt;b&gt; &amp; &quot;c&quot;")},
      {"echoString", "<inputString>untyped</inputString>", typed("return", "string", "untyped")},
      {"echoInteger", typed("inputInteger", "int", "-42"), typed("return", "int", "-42")},
      {"echoFloat", typed("inputFloat", "float", "0.1"), typed("return", "float", "0.100000")},
      {"echoDecimal", typed("inputDecimal", "decimal", "123.456"), typed("return", "decimal", "123.456")},
      {"echoBoolean", typed("inputBoolean", "boolean", "true"), typed("return", "boolean", "true")},
      {"echoBoolean", "<inputBoolean>false</inputBoolean>", typed("return", "boolean", "false")},
      {"echoBase64", typed("inputBase64", "base64Binary", "AQID/w=="), typed("return", "base64Binary", "AQID/w==")},
      {"echoHexBinary", typed("inputHexBinary", "hexBinary", "01ff7A"), typed("return", "hexBinary", "01FF7A")},
      {"echoDate", typed("inputDate", "dateTime", "2001-06-20T10:30:05Z"),
       typed("return", "dateTime", "2001-06-20T10:30:05Z")},
      {"echoDate", typed("inputDate", "dateTime", "2001-06-20T10:30:05+02:00"),
       typed("return", "dateTime", "2001-06-20T08:30:05Z")},
      {"echoVoid", "", ""},
      // Arrays as SOAP-encoding clients send them (typed, with arrayType) ...
      {"echoStringArray",
       "<inputStringArray xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:string[3]\">" +
           typed("item", "string", "one") + typed("item", "string", "t&amp;o") + typed("item", "string", " ") +
           "</inputStringArray>",
       encodedArray(
           "xsd:string", 3,
           typed("item", "string", "one") + typed("item", "string", "t&amp;o") + typed("item", "string", " "))},
      {"echoIntegerArray",
       "<inputIntegerArray xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:int[2]\">" + typed("item", "int", "7") +
           typed("item", "int", "-2147483648") + "</inputIntegerArray>",
       encodedArray("xsd:int", 2, typed("item", "int", "7") + typed("item", "int", "-2147483648"))},
      // ... and as schema-driven clients send them (no types, no arrayType).
      {"echoFloatArray", "<inputFloatArray><item>1.5</item><item>-0.25</item></inputFloatArray>",
       encodedArray("xsd:float", 2, typed("item", "float", "1.500000") + typed("item", "float", "-0.250000"))},
      {"echoStringArray", "<inputStringArray/>", encodedArray("xsd:string", 0, "")},
      // Empty arrays as their arrayType says, and nil ones.
      {"echoIntegerArray", "<inputIntegerArray xsi:type=\"soapenc:Array\" soapenc:arrayType=\"xsd:int[0]\"/>",
       encodedArray("xsd:int", 0, "")},
      {"echoStructArray", "<inputStructArray soapenc:arrayType=\"xsd:ur-type[0]\"></inputStructArray>",
       encodedArray("ns2:SOAPStruct", 0, "", " xmlns:ns2=\"" + kStructNs + "\"")},
      {"echoStringArray", "<inputStringArray xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
      {"echoString", "<inputString xsi:nil=\"true\"/>", "<return xsi:nil=\"true\"/>"},
      // The empty string is a value like any other.
      {"echoString", typed("inputString", "string", ""), typed("return", "string", "")},
      {"echoStringArray", "<inputStringArray><item>a</item><item></item></inputStringArray>",
       encodedArray("xsd:string", 2, typed("item", "string", "a") + typed("item", "string", ""))},
      {"echoStruct", "<inputStruct" + kStructType + ">" + structFields("x &lt; y", "7", "2.5") + "</inputStruct>",
       "<return xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"" + kStructNs + "\">" +
           structFields("x &lt; y", "7", "2.500000") + "</return>"},
      {"echoStruct", "<inputStruct><varString>u</varString><varInt>1</varInt><varFloat>0</varFloat></inputStruct>",
       "<return xsi:type=\"ns2:SOAPStruct\" xmlns:ns2=\"" + kStructNs + "\">" + structFields("u", "1", "0.000000") +
           "</return>"},
      {"echoStructArray",
       "<inputStructArray xsi:type=\"soapenc:Array\" soapenc:arrayType=\"s:SOAPStruct[2]\" xmlns:s=\"" + kStructNs +
           "\"><item xsi:type=\"s:SOAPStruct\">" + structFields("a", "1", "1.5") +
           "</item><item xsi:type=\"s:SOAPStruct\">" + structFields("b", "2", "-1") + "</item></inputStructArray>",
       encodedArray("ns2:SOAPStruct", 2,
                    "<item xsi:type=\"ns2:SOAPStruct\">" + structFields("a", "1", "1.500000") +
                        "</item><item xsi:type=\"ns2:SOAPStruct\">" + structFields("b", "2", "-1.000000") + "</item>",
                    " xmlns:ns2=\"" + kStructNs + "\"")},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.op) + ": " + k.params);
    Outcome o = interop(k.op, k.params);
    ASSERT_EQ(o.code, 0) << o.error;
    EXPECT_EQ(o.reply, interopReply(k.op, k.result));
  }
}

TEST(InteropBase, StructArrayLargerThanTheFirstAllocation) {
  // The deserializer sets aside room for 64 items and grows the array through
  // the service's create function, which must keep the items read so far.
  const int kCount = 150;
  std::string sItems, sExpected;
  for (int i = 0; i < kCount; ++i) {
    sItems += "<item>" + std::string("<varString>s") + std::to_string(i) + "</varString><varInt>" + std::to_string(i) +
              "</varInt><varFloat>0.5</varFloat></item>";
    sExpected += "<item xsi:type=\"ns2:SOAPStruct\">" +
                 structFields("s" + std::to_string(i), std::to_string(i), "0.500000") + "</item>";
  }
  Outcome o = interop("echoStructArray", "<inputStructArray>" + sItems + "</inputStructArray>");
  ASSERT_EQ(o.code, 0) << o.error;
  EXPECT_EQ(o.reply, interopReply("echoStructArray", encodedArray("ns2:SOAPStruct", kCount, sExpected,
                                                                  " xmlns:ns2=\"" + kStructNs + "\"")));
}

TEST(InteropBase, RequestsItCannotAnswer) {
  struct Case {
    const char* what;
    const char* op;
    std::string params;
    bool untyped;
    int code;
    const char* reason;
  };
  const Case kCases[] = {
      {"an untyped parameter while the service refuses them", "echoInteger", "<inputInteger>1</inputInteger>", false,
       CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "type mismatch: xsd:int expected in element 'inputInteger'"},
      {"a parameter typed as another type", "echoInteger", typed("inputInteger", "string", "1"), true,
       CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "type mismatch: xsd:int expected in element 'inputInteger'"},
      {"a nil int", "echoInteger", "<inputInteger xsi:nil=\"true\"/>", true, CLIENT_WSDD_PARAMETER_TYPE_MISMATCH,
       "nil value: xsd:int expected in element 'inputInteger'"},
      {"a struct whose field is missing", "echoStruct",
       "<inputStruct><varString>u</varString><varInt>1</varInt></inputStruct>", true, CLIENT_SOAP_SOAP_CONTENT_ERROR,
       "missing element 'varFloat'"},
      {"a string array with an item of another kind", "echoStringArray",
       "<inputStringArray><item><x/></item></inputStringArray>", true, CLIENT_WSDD_PARAMETER_TYPE_MISMATCH,
       "type mismatch: xsd:string expected in element 'item'"},
      {"a request that is not well-formed after the parameter", "echoInteger",
       typed("inputInteger", "int", "1") + "<x>", true, CLIENT_SOAP_SOAP_CONTENT_ERROR,
       "malformed XML: the request is not well-formed"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Outcome o = interop(k.op, k.params, k.untyped);
    EXPECT_EQ(o.code, k.code) << o.error;
    EXPECT_EQ(o.reason, k.reason);
  }
}

// ---- EchoDoc ---------------------------------------------------------------

Outcome echoDoc(const std::string& sOp, const std::string& sWrapper, const std::string& sContent,
                SOAP_VERSIONTag version = SOAPVER_11) {
  Call c;
  c.library = kServices + "/libechodoc.so";
  c.provider = PROVIDER_CPP_DOCUMENT;
  c.operation = sOp;
  c.untyped = false;
  c.request = request("<e:" + sWrapper + " xmlns:e=\"" + kEchoNs + "\">" + sContent + "</e:" + sWrapper + ">", version);
  return run(c);
}

std::string echoDocReply(const std::string& sOp, const std::string& sReturn, SOAP_VERSIONTag version = SOAPVER_11) {
  return reply("<ns1:" + sOp + "Response xmlns:ns1=\"" + kEchoNs + "\">" + sReturn + "</ns1:" + sOp + "Response>",
               version);
}

TEST(EchoDoc, QualifiedChildrenInTheRequestAndTheReply) {
  const std::string kQualifiedStruct =
      "<e:input><s:varString xmlns:s=\"" + kStructNs + "\">x &amp; y</s:varString><s:varInt xmlns:s=\"" + kStructNs +
      "\">-3</s:varInt><s:varFloat xmlns:s=\"" + kStructNs + "\">2.5</s:varFloat></e:input>";
  const std::string kStructReply = "<ns1:return xmlns:ns2=\"" + kStructNs +
                                   "\"><ns2:varString>x &amp; y</ns2:varString><ns2:varInt>-3</ns2:varInt>"
                                   "<ns2:varFloat>2.500000</ns2:varFloat></ns1:return>";
  struct Case {
    const char* what;
    const char* op;
    std::string content;
    std::string result;
    SOAP_VERSIONTag version;
  };
  const Case kCases[] = {
      {"a string", "echoString", "<e:input>hello &lt;world&gt;</e:input>",
       "<ns1:return>hello &lt;world&gt;</ns1:return>", SOAPVER_11},
      {"a string in SOAP 1.2", "echoString", "<e:input>hi</e:input>", "<ns1:return>hi</ns1:return>", SOAPVER_12},
      {"an empty string", "echoString", "<e:input/>", "<ns1:return></ns1:return>", SOAPVER_11},
      {"a nil string", "echoString", "<e:input xsi:nil=\"true\"/>", "<ns1:return xsi:nil=\"true\"/>", SOAPVER_11},
      {"a struct", "echoStruct", kQualifiedStruct, kStructReply, SOAPVER_11},
      {"a struct in SOAP 1.2", "echoStruct", kQualifiedStruct, kStructReply, SOAPVER_12},
      {"a nil struct", "echoStruct", "<e:input xsi:nil=\"true\"/>", "<ns1:return xsi:nil=\"true\"></ns1:return>",
       SOAPVER_11},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Outcome o = echoDoc(k.op, k.op, k.content, k.version);
    ASSERT_EQ(o.code, 0) << o.error;
    EXPECT_EQ(o.reply, echoDocReply(k.op, k.result, k.version));
  }
}

TEST(EchoDoc, RequestsItCannotAnswer) {
  struct Case {
    const char* what;
    const char* op;
    const char* wrapper;
    std::string content;
    int code;
    const char* reason;
  };
  const Case kCases[] = {
      {"the wrapper names another operation", "echoString", "echoStruct", "<e:input>x</e:input>",
       TESKC_NODE_VALUE_MISMATCH_EXCEPTION, "missing element 'echoString' (found 'echoStruct')"},
      {"an operation the service does not have", "echoVoid", "echoVoid", "", SERVER_ENGINE_WEBSERVICEFAILED, ""},
      {"an absent string", "echoString", "echoString", "", CLIENT_SOAP_SOAP_CONTENT_ERROR, "missing element 'input'"},
      {"a struct field in no namespace", "echoStruct", "echoStruct", "<e:input><varString>a</varString></e:input>",
       CLIENT_SOAP_SOAP_CONTENT_ERROR,
       "wrong namespace for element 'varString': 'http://soapinterop.org/xsd' expected"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    const Outcome o = echoDoc(k.op, k.wrapper, k.content);
    EXPECT_EQ(o.code, k.code);
    EXPECT_EQ(o.reason, k.reason);
  }
}

}  // namespace
