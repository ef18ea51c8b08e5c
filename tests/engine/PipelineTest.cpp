// File: PipelineTest.cpp
// Whole POST requests through process_request with the in-memory transport,
// against a home of the test's own: the two sample calculators, and probe
// services and handlers that record what happens to them and fail on demand
// (fixtures/). The handler probes stand in every flow: transport, global and
// service, request and response.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

// Builds a deployment of sample and probe services, starts the module once on it in a temporary
// home, and compares whole replies with text put together from the request, reply and fault
// helpers. Each test wraps an operation in an envelope, sends it with a service and operation
// name, and checks status, output and, where it matters, the logs and instance counts of the probe
// libraries. Those logs and counts last for the whole process, so tests clear a log or take a
// count before they rely on it. The engine also carries the SOAP version over from one request to
// the next, so the fault tests warm up with SOAP 1.1 first.
const char kCalcNs[] = "http://tesk.example.org/Calculator";

std::string descriptor() {
  const std::string h = TESK_PROBE_HANDLER;
  auto handler = [&](const std::string& sName, const std::string& sOptions) {
    return "<handler name=\"" + sName + "\" type=\"" + h + "\"><parameter name=\"name\" value=\"" + sName + "\"/>" +
           sOptions + "</handler>";
  };
  auto param = [](const std::string& n, const std::string& v) {
    return "<parameter name=\"" + n + "\" value=\"" + v + "\"/>";
  };
  auto service = [&](const std::string& sName, const std::string& sProvider, const std::string& sLib,
                     const std::string& sMethods, const std::string& sMore = "") {
    return "<service name=\"" + sName + "\" provider=\"" + sProvider + "\">" + param("className", sLib) +
           param("allowedMethods", sMethods) + sMore + "</service>";
  };
  const std::string sProbeMethods =
      "echo fail raise ownFault std badAlloc trFail glFail svcFail resFail handlerThrows ";
  return "<deployment>"
         "<globalConfiguration>"
         "<requestFlow>" +
         handler("glReq", param("failOn", "glFail") + param("throwOn", "handlerThrows")) +
         "</requestFlow><responseFlow>" + handler("glRes", "") +
         "</responseFlow>"
         "</globalConfiguration>"
         "<transport name=\"http\">"
         "<requestFlow>" +
         handler("trReq", param("failOn", "trFail")) +
         "</requestFlow>"
         "<responseFlow>" +
         handler("trRes", "") +
         "</responseFlow>"
         "</transport>" +
         service("Probe", "CPP:RPC", TESK_PROBE_SERVICE, sProbeMethods,
                 "<requestFlow>" +
                     handler("svcReq", param("failOn", "svcFail") + param("consumeHeader", "drop") +
                                           param("consumeHeaderNs", "urn:h")) +
                     "</requestFlow><responseFlow>" + handler("svcRes", param("failOn", "resFail")) +
                     "</responseFlow>") +
         service("ProbeDoc", "CPP:DOCUMENT", TESK_PROBE_SERVICE, "echo ") +
         service("ProbeInitFails", "CPP:RPC", TESK_PROBE_SERVICE_INIT_FAILS, "echo ") +
         service("Missing", "CPP:RPC", "/nonexistent/libmissing.so", "echo ") +
         service("BadHandler", "CPP:RPC", TESK_PROBE_SERVICE, "echo ",
                 "<requestFlow><handler name=\"wrong\" type=\"" TESK_PROBE_HANDLER_WRONG_TYPE "\"/></requestFlow>") +
         service("MissingHandler", "CPP:RPC", TESK_PROBE_SERVICE, "echo ",
                 "<requestFlow><handler name=\"gone\" type=\"/nonexistent/libgone.so\"/></requestFlow>") +
         service("CProbe", "C:RPC", TESK_PROBE_CSERVICE, "echo decimal point mismatch fail ") +
         service("Calculator", "CPP:RPC", TESK_SERVICES_DIR "/libcalculator.so", "add sub mul div ",
                 param("untypedParameters", "accept")) +
         service("CCalculator", "C:RPC", TESK_SERVICES_DIR "/libccalculator.so", "add sub mul div ",
                 param("untypedParameters", "accept")) +
         service("StrictCalculator", "CPP:RPC", TESK_SERVICES_DIR "/libcalculator.so", "add ") +
         // A service that understands two header blocks itself, with a request
         // handler that takes a third.
         service("ProbeMU", "CPP:RPC", TESK_PROBE_SERVICE, "echo ",
                 param("understoodHeaders", " {urn:sec}Security\t{urn:h}known ") + "<requestFlow>" +
                     handler("muReq", param("consumeHeader", "drop") + param("consumeHeaderNs", "urn:h")) +
                     "</requestFlow>") +
         // One application-scope handler in both of the service's flows.
         service("AppTwice", "CPP:RPC", TESK_PROBE_SERVICE, "echo ",
                 "<requestFlow>" + handler("appReq", param("scope", "application")) + "</requestFlow><responseFlow>" +
                     handler("appRes", param("scope", "application")) + "</responseFlow>") +
         "</deployment>";
}

class EngineHome : public ::testing::Environment {
 public:
  void SetUp() override {
    m_pHome = new TempHome();
    m_pHome->write("tesk.conf", "WSDDFilePath:" + m_pHome->path("server.wsdd") +
                                    "\nLogPath:" + m_pHome->path("tesk.log") +
                                    "\nXMLParser:" TESK_XMLPARSER_PATH "\nTransport_http:" TESK_TRANSPORT_PATH "\n");
    m_pHome->write("server.wsdd", descriptor());
    setenv("TESK_HOME", m_pHome->path("").c_str(), 1);
    ASSERT_EQ(initialize_module(1), 0) << m_pHome->read("tesk.log");
  }
  void TearDown() override {
    EXPECT_EQ(uninitialize_module(), 0);
    delete m_pHome;
  }
  static TempHome* m_pHome;
};
TempHome* EngineHome::m_pHome = nullptr;
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const g_pHome = ::testing::AddGlobalTestEnvironment(new EngineHome());

std::string operation(const std::string& sName, const std::string& sNs, const std::string& sParams) {
  return "<ns1:" + sName + " xmlns:ns1=\"" + sNs + "\">" + sParams + "</ns1:" + sName + ">";
}
std::string intParams(int a, int b) {
  return "<a xsi:type=\"xsd:int\">" + std::to_string(a) + "</a><b xsi:type=\"xsd:int\">" + std::to_string(b) + "</b>";
}
std::string calcRequest(Version v, const std::string& sOp, int a, int b) {
  return request(v, operation(sOp, kCalcNs, intParams(a, b)));
}
std::string calcReply(Version v, const std::string& sOp, const std::string& sResult) {
  return reply(v, "<ns1:" + sOp + "Response xmlns:ns1=\"" + kCalcNs + "\"><" + sOp + "Return xsi:type=\"xsd:int\">" +
                      sResult + "</" + sOp + "Return></ns1:" + sOp + "Response>");
}
std::string probeRequest(Version v, const std::string& sOp, const std::string& sText = "hi",
                         const std::string& sHeader = "") {
  return request(v, operation(sOp, "urn:probe", "<text xsi:type=\"xsd:string\">" + sText + "</text>"), sHeader);
}
std::string probeReply(Version v, const std::string& sOp, const std::string& sText, const std::string& sHeader = "") {
  return reply(v,
               "<ns1:" + sOp + "Response xmlns:ns1=\"urn:probe\"><return xsi:type=\"xsd:string\">" + sText +
                   "</return></ns1:" + sOp + "Response>",
               sHeader);
}

// The probe libraries as the engine loaded them.
const Probe& handlers() {
  // The descriptor names the same path, so dlopen gives a handle on the copy the engine uses, and
  // the log and counts read here are the engine's. The static keeps the handle open until the
  // program ends, so the library stays loaded even when the engine lets go of it.
  static Probe s(TESK_PROBE_HANDLER);
  return s;
}
const Probe& services() {
  static Probe s(TESK_PROBE_SERVICE);
  return s;
}
const Probe& cServices() {
  static Probe s(TESK_PROBE_CSERVICE);
  return s;
}

// ---------------------------------------------------------------------------
// Replies

TEST(Pipeline, TypicalAddReplyIsExactInBothVersions) {
  // The add example piece by piece: declaration, envelope with its three
  // namespaces, the method with the first generated prefix, the int.
  const std::string kExpected11 =
      "<?xml version='1.0' encoding='utf-8' ?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<SOAP-ENV:Body><ns1:addResponse xmlns:ns1=\"http://tesk.example.org/Calculator\">"
      "<addReturn xsi:type=\"xsd:int\">5</addReturn></ns1:addResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // Differs from the SOAP 1.1 text only in the envelope's prefix and namespace. Both texts are
  // spelled out instead of coming from reply(), so a mistake in that helper would show here.
  const std::string kExpected12 =
      "<?xml version='1.0' encoding='utf-8' ?>"
      "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<env:Body><ns1:addResponse xmlns:ns1=\"http://tesk.example.org/Calculator\">"
      "<addReturn xsi:type=\"xsd:int\">5</addReturn></ns1:addResponse></env:Body></env:Envelope>";
  for (const char* pcService : {"Calculator", "CCalculator"}) {
    for (int iChunk : {0, 1, 7}) {  // request bytes at once, one by one, seven at a time
      SCOPED_TRACE(std::string(pcService) + " chunk " + std::to_string(iChunk));
      // The two versions take turns within each round, so a version left over from the request
      // before would show up as a wrong envelope.
      Result r = post(pcService, "add", calcRequest(kSoap11, "add", 2, 3), iChunk);
      EXPECT_EQ(r.iStatus, 0);
      EXPECT_EQ(r.iFinishCalls, 1);
      EXPECT_EQ(r.sOut, kExpected11);
      r = post(pcService, "add", calcRequest(kSoap12, "add", 2, 3), iChunk);
      EXPECT_EQ(r.sOut, kExpected12);
    }
  }
}

TEST(Pipeline, CalculatorsAnswerEveryOperationAndTheirOwnFaults) {
  struct Case {
    const char* pcOp;
    int a, b;
    const char* pcResult;  // null: the service's own fault
    const char* pcFault;
  };
  const Case kCases[] = {
      {"sub", 2, 7, "-5", nullptr},
      {"mul", -6, 7, "-42", nullptr},
      {"div", 7, -2, "-3", nullptr},  // truncated toward zero
      {"add", 2147483647, -1, "2147483646", nullptr},
      {"div", 1, 0, nullptr, "Division by zero"},
      {"add", 2147483647, 1, nullptr, "Integer overflow"},
      {"div", -2147483647 - 1, -1, nullptr, "Integer overflow"},
  };
  for (const char* pcService : {"Calculator", "CCalculator"}) {
    for (Version v : {kSoap11, kSoap12}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(pcService) + " " + c.pcOp + " " + std::to_string(c.a) + "," + std::to_string(c.b));
        const Result r = post(pcService, c.pcOp, calcRequest(v, c.pcOp, c.a, c.b));
        EXPECT_EQ(r.iStatus, 0);
        if (c.pcResult) {
          EXPECT_EQ(r.sOut, calcReply(v, c.pcOp, c.pcResult));
        } else {
          // The service's own fault, sent as it stands: a Server (Receiver)
          // fault with its own faultstring.
          EXPECT_EQ(r.sOut, reply(v, fault(v, "Server", c.pcFault, "")));
          EXPECT_EQ(r.sFaultCode, v == kSoap11 ? "Server" : "Receiver");
        }
      }
    }
  }
}

TEST(Pipeline, UntypedParametersOnlyWhereTheServiceAcceptsThem) {
  const std::string sUntyped = request(kSoap11, operation("add", kCalcNs, "<a>40</a><b>2</b>"));
  for (const char* pcService : {"Calculator", "CCalculator"}) {
    SCOPED_TRACE(pcService);
    EXPECT_EQ(post(pcService, "add", sUntyped).sOut, calcReply(kSoap11, "add", "42"));
  }
  // Without the switch every RPC parameter needs its xsi:type; with it, a
  // wrong xsi:type still fails.
  EXPECT_EQ(post("StrictCalculator", "add", calcRequest(kSoap11, "add", 40, 2)).sOut, calcReply(kSoap11, "add", "42"));
  const std::string kMismatch =
      reply(kSoap11, fault(kSoap11, "Client", "type mismatch: xsd:int expected in element 'a'",
                           "TeskWsddException:Parameter type mismatch"));
  EXPECT_EQ(post("StrictCalculator", "add", sUntyped).sOut, kMismatch);
  EXPECT_EQ(
      post("Calculator", "add", request(kSoap11, operation("add", kCalcNs, "<a xsi:type=\"xsd:string\">4</a><b>2</b>")))
          .sOut,
      kMismatch);
  // The switch belongs to the request: the next strict request is strict again.
  EXPECT_EQ(post("StrictCalculator", "add", sUntyped).sOut, kMismatch);
}

TEST(Pipeline, QuotedServiceAndOperationValues) {
  struct Case {
    const char* pcService;
    const char* pcOperation;
    bool bAnswered;
  };
  const Case kCases[] = {
      {"\"Probe\"", "echo", true},
      {"Probe\"", "echo", false},        // a quote only at the end loses the first character too
      {"Probe", "echo\"", true},         // the operation loses its closing quote
      {"\"Probe\"", "\"echo\"", false},  // ... but only its last character
      {"Probe", "ech\"o", false},        // a quote elsewhere: the last character goes whatever it is
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pcService) + " / " + c.pcOperation);
    const Result r = post(c.pcService, c.pcOperation, probeRequest(kSoap11, "echo"));
    EXPECT_EQ(r.sOut == probeReply(kSoap11, "echo", "hi"), c.bAnswered) << r.sOut;
  }
}

// ---------------------------------------------------------------------------
// Faults: one of each kind, with its faultcode, faultstring and detail, in
// the version the failure leaves the serializer in.

struct FaultCase {
  const char* pcWhat;
  const char* pcService;    // null: the transport names no service
  const char* pcOperation;  // null: the transport names no operation
  // Sent as it stands, so it may be empty, cut short or no XML at all.
  std::string sRequest;
  // Stated apart from the request because the two can differ: the case without a service value
  // sends SOAP 1.2 and is answered in SOAP 1.1.
  Version eReplyVersion;
  std::string sFault;  // the whole body content
};

std::vector<FaultCase> faultCases() {
  const std::string kEcho11 = probeRequest(kSoap11, "echo");
  const std::string kEcho12 = probeRequest(kSoap12, "echo");
  auto f11 = [](const char* c, const char* s, const char* d) { return fault(kSoap11, c, s, d); };
  auto f12 = [](const char* c, const char* s, const char* d) { return fault(kSoap12, c, s, d); };
  const char* kContent = "Soap content is not valid";
  const char* kContentDetail = "TeskSoapException:Received content is faulty";
  const char* kLibrary = "Library loading failed";
  const char* kLibraryDetail = "TeskEngineException:Library loading failed";
  const char* kUnknown = "Unknown exception";
  const char* kUnknownDetail = "Unknown Exception has occured";
  const char* kMismatch = "Cannot deserialize the requested element";
  const char* kMalformed = "malformed XML: the request is not well-formed";
  return {
      // The serializer keeps the version of the previous request (SOAP 1.1).
      {"no service value", nullptr, "echo", kEcho12, kSoap11, f11("Client", kContent, kContentDetail)},
      {"empty service value", "", "echo", kEcho12, kSoap12,
       f12("Client", "Soap Action header empty", "TeskSoapException:Soap action is empty")},
      {"unknown service", "Nope", "echo", kEcho12, kSoap12,
       f12("Client", "Requested service is not registerd at the server",
           "TeskWsddException:Requested service not found")},
      // The service is checked before the envelope. A body that is no XML
      // names no version: SOAP 1.1.
      {"unknown service, broken envelope", "Nope", "echo", "<not-xml", kSoap11,
       f11("Client", "Requested service is not registerd at the server",
           "TeskWsddException:Requested service not found")},
      {"empty request", "Probe", "echo", "", kSoap11,
       f11("Client", kMalformed, "TeskSoapException:Received message is incomplete")},
      {"no XML at all", "Probe", "echo", "a=1&b=2", kSoap11,
       f11("Client", kMalformed, "TeskSoapException:Received message is incomplete")},
      {"XML that is no envelope", "Probe", "echo", "<a><b/></a>", kSoap11,
       f11("Client", "Content is not Soap", "TeskSoapException:Content is not a valid soap message")},
      // VersionMismatch, in SOAP 1.2, is for an envelope of another namespace.
      // Its code is 0, yet the fault goes out.
      {"envelope of no SOAP version", "Probe", "echo", "<e:Envelope xmlns:e=\"urn:other\"><e:Body/></e:Envelope>",
       kSoap12,
       f12("VersionMismatch", "Soap Version Mismatch error", "TeskSoapException:Soap Version mismatch fault occured")},
      {"no operation", "Probe", nullptr, kEcho12, kSoap12,
       f12("Client", "No method to invoke", "TeskSoapException:Request method is not a soap method")},
      {"operation not allowed", "Probe", "delete", kEcho11, kSoap11,
       f11("Client", "Soap method is not allowed to invoke", "TeskWsddException:Requested method is not allowed")},
      {"service library missing", "Missing", "echo", kEcho11, kSoap11, f11("Server", kLibrary, kLibraryDetail)},
      {"service init fails", "ProbeInitFails", "echo", kEcho11, kSoap11,
       f11("Server", "Cannot load web service", "TeskEngineException:Could not load service")},
      {"style of the service differs", "ProbeDoc", "echo", kEcho11, kSoap11, f11("Client", kContent, kContentDetail)},
      {"handler of a wrong type", "BadHandler", "echo", kEcho11, kSoap11,
       f11("Server", "Cannot load service handlers", "TeskEngineException:Could not load handler")},
      {"handler library missing", "MissingHandler", "echo", kEcho11, kSoap11, f11("Server", kLibrary, kLibraryDetail)},
      {"header never ends", "Probe", "echo",
       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header><h/>", kSoap11,
       f11("Client", kMalformed, kContentDetail)},
      {"transport request handler fails", "Probe", "trFail", probeRequest(kSoap11, "trFail"), kSoap11,
       f11("Server", "A service handler failed", "TeskEngineException:Handler failed")},
      {"global request handler fails", "Probe", "glFail", probeRequest(kSoap12, "glFail"), kSoap12,
       f12("Server", "A service handler failed", "TeskEngineException:Handler failed")},
      {"service request handler fails", "Probe", "svcFail", probeRequest(kSoap11, "svcFail"), kSoap11,
       f11("Server", "A service handler failed", "TeskEngineException:Handler failed")},
      {"handler throws", "Probe", "handlerThrows", probeRequest(kSoap11, "handlerThrows"), kSoap11,
       f11("Server", kUnknown, kUnknownDetail)},
      {"service answers non-zero", "Probe", "fail", probeRequest(kSoap11, "fail"), kSoap11,
       f11("Server", "Webservice failed", "TeskEngineException:Web Service failed")},
      {"service raises a code", "Probe", "raise", probeRequest(kSoap11, "raise"), kSoap11,
       f11("Server", "Get hander failed", "TeskEngineException:Get handler failed")},
      {"service throws std::runtime_error", "Probe", "std", probeRequest(kSoap12, "std"), kSoap12,
       f12("Server", kUnknown, kUnknownDetail)},
      {"service runs out of memory", "Probe", "badAlloc", probeRequest(kSoap11, "badAlloc"), kSoap11,
       f11("Server", kUnknown, kUnknownDetail)},
      {"C++ body names another operation", "Calculator", "add",
       request(kSoap11, operation("sub", kCalcNs, intParams(1, 2))), kSoap11,
       f11("Client", "missing element 'add' (found 'sub')", kMismatch)},
      {"C body names another operation", "CCalculator", "add",
       request(kSoap11, operation("sub", kCalcNs, intParams(1, 2))), kSoap11,
       f11("Client", "missing element 'add' (found 'sub')", kMismatch)},
      {"C service fails inside a table entry", "CProbe", "mismatch",
       request(kSoap12, operation("mismatch", "urn:probe", "")), kSoap12,
       f12("Client", "missing element 'somethingElse' (found 'mismatch')", kMismatch)},
      {"a missing parameter", "Calculator", "add",
       request(kSoap12, operation("add", kCalcNs, "<a xsi:type=\"xsd:int\">1</a>")), kSoap12,
       f12("Client", "missing element 'b'", "TeskSoapException:Received content is faulty")},
      {"C service answers non-zero", "CProbe", "fail", request(kSoap11, operation("fail", "urn:probe", "")), kSoap11,
       f11("Server", "Webservice failed", "TeskEngineException:Web Service failed")},
  };
}

// The code's local name as a fault reply writes it.
std::string faultCodeIn(const std::string& sReply) {
  for (const char* pcAt : {"<faultcode>SOAP-ENV:", "<env:Value>env:"}) {
    const size_t i = sReply.find(pcAt);
    if (i == std::string::npos) continue;
    const size_t iFrom = i + std::strlen(pcAt);
    return sReply.substr(iFrom, sReply.find('<', iFrom) - iFrom);
  }
  return "(none)";
}

class PipelineFaults : public ::testing::Test {
 protected:
  // A request that uses every flow, so that each pool holds what one request
  // takes at most; afterwards the serializer holds SOAP 1.1.
  static void warmUp() {
    // All three requests are SOAP 1.1, so whichever comes last leaves that version behind.
    // Together they run each flow and load all three kinds of service used by the fault cases. A
    // failing ASSERT leaves only warmUp(), not the test that called it.
    ASSERT_EQ(post("Probe", "echo", probeRequest(kSoap11, "echo")).sOut, probeReply(kSoap11, "echo", "hi"));
    ASSERT_EQ(post("CProbe", "echo", probeRequest(kSoap11, "echo")).sOut, probeReply(kSoap11, "echo", "hi"));
    ASSERT_EQ(post("Calculator", "add", calcRequest(kSoap11, "add", 2, 3)).sOut, calcReply(kSoap11, "add", "5"));
  }
};

TEST_F(PipelineFaults, EachFailureIsAnsweredWithItsFaultAndEveryHandlerGoesBack) {
  ASSERT_TRUE(handlers().ok() && services().ok() && cServices().ok());
  warmUp();
  const int iHandlers = handlers().instances();
  const int iServices = services().instances();
  const int iCServices = cServices().instances();
  EXPECT_GT(iHandlers, 0);
  for (const FaultCase& c : faultCases()) {
    SCOPED_TRACE(c.pcWhat);
    warmUp();
    FakeTransport t(c.sRequest, 0);
    if (c.pcService) t.setService(c.pcService);
    if (c.pcOperation) t.setOperation(c.pcOperation);
    EXPECT_EQ(process_request(&t), 0);
    EXPECT_EQ(t.m_iFinishCalls, 1);
    EXPECT_EQ(t.output(), reply(c.eReplyVersion, c.sFault));
    // The host is told the fault's code, for the HTTP status.
    EXPECT_EQ(t.property("tesk.fault.code"), faultCodeIn(t.output()));
    EXPECT_EQ(t.m_iLateProperties, 0);
    // Nothing was kept out of its pool: the next requests need no new instance.
    warmUp();
    EXPECT_EQ(handlers().instances(), iHandlers);
    EXPECT_EQ(services().instances(), iServices);
    EXPECT_EQ(cServices().instances(), iCServices);
  }
}

TEST_F(PipelineFaults, AServiceThatWroteItsOwnFaultGetsItSent) {
  warmUp();
  const int iHandlers = handlers().instances();
  handlers().clearLog();
  const Result r = post("Probe", "ownFault", probeRequest(kSoap12, "ownFault"));
  EXPECT_EQ(r.iStatus, 0);
  EXPECT_EQ(r.sOut, reply(kSoap12, fault(kSoap12, "Server", "Own fault", "")));
  EXPECT_EQ(r.sFaultCode, "Receiver");
  // The exception skipped the response flow.
  EXPECT_EQ(handlers().log(), "trReq:invoke- glReq:invoke- svcReq:invoke- ");
  warmUp();
  EXPECT_EQ(handlers().instances(), iHandlers);
}

// An application-scope handler has one instance, which a request holds from
// its request flow on: its response flow cannot have it too. The request is
// refused at once, not after waiting for itself, and gives the instance back.
TEST_F(PipelineFaults, AnApplicationScopeHandlerInTwoFlowsOfOneRequestIsRefusedAtOnce) {
  warmUp();
  const std::string sFault =
      fault(kSoap11, "Server", "Handler is being used", "TeskEngineException:Handler is being used");
  // Never compared: the first round may still create the instance, so only the second round checks
  // against the count stored at the end of the first.
  int iInstances = -1;
  for (int iRequest = 0; iRequest < 2; ++iRequest) {
    SCOPED_TRACE(iRequest);
    // steady_clock is used because it does not jump when the system time is changed. The five
    // seconds only separate a refusal from a wait and are no measure of speed.
    const auto start = std::chrono::steady_clock::now();
    const Result r = post("AppTwice", "echo", probeRequest(kSoap11, "echo"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(r.sOut, reply(kSoap11, sFault));
    // The second request finds the one instance idle again.
    if (iRequest == 1) {
      EXPECT_EQ(handlers().instances(), iInstances);
    }
    // Taken at the end of the round, so the next round compares with the state after the first
    // refusal.
    iInstances = handlers().instances();
  }
}

// ---------------------------------------------------------------------------
// Handler flows

TEST(PipelineFlows, RequestFlowOutsideInResponseFlowInsideOut) {
  struct Case {
    const char* pcOperation;
    const char* pcLog;
    bool bReplied;  // the echo reply, unchanged
  };
  const Case kCases[] = {
      {"echo", "trReq:invoke- glReq:invoke- svcReq:invoke- service:invoke- svcRes:invoke+ glRes:invoke+ trRes:invoke+ ",
       true},
      // A failing request chain stops the request; a one-handler chain has no
      // fault pass (its first handler is never told).
      {"trFail", "trReq:invoke- ", false},
      {"svcFail", "trReq:invoke- glReq:invoke- svcReq:invoke- ", false},
      // A failing response handler changes nothing in the reply.
      {"resFail",
       "trReq:invoke- glReq:invoke- svcReq:invoke- service:invoke- svcRes:invoke+ glRes:invoke+ trRes:invoke+ ", true},
      // A failing service: no response flow.
      {"fail", "trReq:invoke- glReq:invoke- svcReq:invoke- service:invoke- ", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcOperation);
    handlers().clearLog();
    services().clearLog();
    const Result r = post("Probe", c.pcOperation, probeRequest(kSoap11, c.pcOperation));
    // The handlers' and the service's events, merged by their order.
    std::string sMerged = handlers().log();
    const std::string sService = services().log();
    if (!sService.empty()) {
      const size_t iAt = sMerged.find("svcReq:invoke- ") + std::string("svcReq:invoke- ").size();
      sMerged.insert(iAt, sService);
    }
    EXPECT_EQ(sMerged, c.pcLog);
    EXPECT_EQ(r.sOut == probeReply(kSoap11, c.pcOperation, "hi"), c.bReplied) << r.sOut;
  }
}

TEST(PipelineFlows, UnconsumedRequestHeaderBlocksAreEchoedInOrder) {
  // The service's request handler takes "drop"; the others come back in the
  // order they arrived.
  const std::string sHeader =
      "<h:first xmlns:h=\"urn:h\">1</h:first><h:drop xmlns:h=\"urn:h\">x</h:drop>"
      "<h:second xmlns:h=\"urn:h\">2</h:second>";
  // The svcReq handler is set up to consume the block named drop in urn:h, and all three blocks
  // are in that namespace, so the local name alone decides which one disappears.
  const Result r = post("Probe", "echo", probeRequest(kSoap11, "echo", "hi", sHeader));
  EXPECT_EQ(r.iStatus, 0);
  // Looks for the block names instead of comparing the whole reply, so the test does not depend on
  // which prefixes the echoed blocks are written with.
  const size_t iFirst = r.sOut.find("first");
  const size_t iSecond = r.sOut.find("second");
  EXPECT_NE(iFirst, std::string::npos) << r.sOut;
  EXPECT_LT(iFirst, iSecond) << r.sOut;
  EXPECT_EQ(r.sOut.find("drop"), std::string::npos) << r.sOut;
  EXPECT_NE(r.sOut.find("<SOAP-ENV:Header>"), std::string::npos) << r.sOut;
  // The header has to be closed before the body starts, which also rules out blocks written into
  // the body.
  EXPECT_LT(r.sOut.find("</SOAP-ENV:Header>"), r.sOut.find("<SOAP-ENV:Body>")) << r.sOut;
}

// mustUnderstand: a block aimed at this node that must be understood is
// taken by a handler, named by the service's understoodHeaders, or the
// request ends with a MustUnderstand fault before the service runs. Blocks
// aimed at other nodes are ignored; echoed blocks ask nothing of the client.
TEST(PipelineFlows, MustUnderstandHeaderBlocks) {
  struct Case {
    const char* pcWhat;
    Version v;
    std::string sBlock;   // the request's one header block
    bool bFault;          // a MustUnderstand fault, the service not run
    std::string sEchoed;  // the reply's header content when answered ("": no header)
  };
  const std::string a11 = " SOAP-ENV:";
  const std::string a12 = " env:";
  const std::string kNext12 = "http://www.w3.org/2003/05/soap-envelope/role/";
  const Case kCases[] = {
      {"taken by a handler", kSoap11, "<h:drop xmlns:h=\"urn:h\"" + a11 + "mustUnderstand=\"1\">x</h:drop>", false, ""},
      {"understood by the service", kSoap11,
       "<s:Security xmlns:s=\"urn:sec\"" + a11 + "mustUnderstand=\"1\">secret</s:Security>", false, ""},
      {"understood, without mustUnderstand", kSoap12, "<h:known xmlns:h=\"urn:h\">k</h:known>", false, ""},
      {"for another actor", kSoap11,
       "<o:x xmlns:o=\"urn:o\"" + a11 + "mustUnderstand=\"1\"" + a11 + "actor=\"http://example.org/gw\"/>", false, ""},
      {"for no role", kSoap12,
       "<o:x xmlns:o=\"urn:o\"" + a12 + "mustUnderstand=\"true\"" + a12 + "role=\"" + kNext12 + "none\"/>", false, ""},
      {"not understood", kSoap11, "<o:x xmlns:o=\"urn:o\"" + a11 + "mustUnderstand=\"1\">1</o:x>", true, ""},
      {"not understood, true", kSoap11, "<o:x xmlns:o=\"urn:o\"" + a11 + "mustUnderstand=\"true\"/>", true, ""},
      {"not understood, the next actor", kSoap11,
       "<o:x xmlns:o=\"urn:o\"" + a11 + "actor=\"http://schemas.xmlsoap.org/soap/actor/next\"" + a11 +
           "mustUnderstand=\"1\"/>",
       true, ""},
      {"not understood, SOAP 1.2", kSoap12, "<o:x xmlns:o=\"urn:o\"" + a12 + "mustUnderstand=\"true\"/>", true, ""},
      {"not understood, the ultimate receiver", kSoap12,
       "<o:x xmlns:o=\"urn:o\"" + a12 + "role=\"" + kNext12 + "ultimateReceiver\"" + a12 + "mustUnderstand=\"1\"/>",
       true, ""},
      // A mustUnderstand attribute of another namespace asks nothing.
      {"another namespace's mustUnderstand", kSoap11, "<o:x xmlns:o=\"urn:o\" o:mustUnderstand=\"1\">1</o:x>", false,
       "<ns2:x xmlns:ns2=\"urn:o\" ns2:mustUnderstand=\"1\">1</ns2:x>"},
      // Echoed without what it asked of this node (its prefix is the reply's).
      {"echoed bare", kSoap11,
       "<o:x xmlns:o=\"urn:o\"" + a11 + "mustUnderstand=\"0\"" + a11 +
           "actor=\"http://schemas.xmlsoap.org/soap/actor/next\" a=\"1\">v</o:x>",
       false, "<ns2:x xmlns:ns2=\"urn:o\" a=\"1\">v</ns2:x>"},
      {"echoed bare, SOAP 1.2", kSoap12,
       "<o:x xmlns:o=\"urn:o\"" + a12 + "mustUnderstand=\"false\"" + a12 + "role=\"" + kNext12 + "next\">v</o:x>",
       false, "<ns2:x xmlns:ns2=\"urn:o\">v</ns2:x>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcWhat);
    services().clearLog();
    const Result r = post("ProbeMU", "echo", probeRequest(c.v, "echo", "hi", c.sBlock));
    EXPECT_EQ(r.iStatus, 0);
    if (c.bFault) {
      EXPECT_EQ(services().log(), "");  // the service did not run
      EXPECT_EQ(r.sFaultCode, "MustUnderstand");
      // A fault about a header carries no detail; SOAP 1.2 names the block.
      const std::string sNotUnderstood = c.v == kSoap12
                                             ? "<env:NotUnderstood xmlns:env=\"" + std::string(kEnv12) +
                                                   "\" qname=\"nu1:x\" xmlns:nu1=\"urn:o\"></env:NotUnderstood>"
                                             : "";
      EXPECT_EQ(r.sOut, reply(c.v, fault(c.v, "MustUnderstand", "Soap Must Understand  error", ""), sNotUnderstood));
    } else {
      EXPECT_EQ(r.sOut, probeReply(c.v, "echo", "hi", c.sEchoed));
      EXPECT_EQ(r.sFaultCode, "");
    }
  }
}

// ---------------------------------------------------------------------------
// A service written in C, through the three tables

TEST(PipelineCService, ReadsAndWritesThroughTheTables) {
  struct Case {
    const char* pcOperation;
    std::string sParams;
    std::string sResult;  // the reply's method content
  };
  const Case kCases[] = {
      {"echo", "<text xsi:type=\"xsd:string\">a &amp; b &lt;c&gt;</text>",
       "<return xsi:type=\"xsd:string\">a &amp; b &lt;c&gt;</return>"},
      {"decimal", "<value xsi:type=\"xsd:decimal\">-12.5</value>", "<return xsi:type=\"xsd:decimal\">-12.5</return>"},
      // The deserialize and serialize functions of a C type get the records
      // with the tables, not the objects.
      {"point",
       "<point xsi:type=\"ns2:Point\" xmlns:ns2=\"urn:probe\"><x xsi:type=\"xsd:int\">3</x><y "
       "xsi:type=\"xsd:int\">-4</y></point>",
       "<return><x xsi:type=\"xsd:int\">3</x><y xsi:type=\"xsd:int\">-4</y></return>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcOperation);
    const Result r = post("CProbe", c.pcOperation, request(kSoap11, operation(c.pcOperation, "urn:probe", c.sParams)));
    EXPECT_EQ(r.sOut, reply(kSoap11, "<ns1:" + std::string(c.pcOperation) + "Response xmlns:ns1=\"urn:probe\">" +
                                         c.sResult + "</ns1:" + c.pcOperation + "Response>"));
  }
  // The decimal reader's xsi:type test holds for C code too.
  const Result r = post("CProbe", "decimal",
                        request(kSoap11, operation("decimal", "urn:probe", "<value xsi:type=\"xsd:int\">1</value>")));
  EXPECT_EQ(r.sOut, reply(kSoap11, fault(kSoap11, "Client", "type mismatch: xsd:decimal expected in element 'value'",
                                         "TeskWsddException:Parameter type mismatch")));
}

}  // namespace
