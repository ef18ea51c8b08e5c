// File: FaultsSupport.h
// Shared by the failure-injection tests: a home of the test's own (the
// default home's services and handlers, a trace log in a temporary folder),
// the requests driven through process_request, and what counts as a clean
// end of a request that met a failure.
#ifndef TESK_TESTS_FAULTS_FAULTSSUPPORT_H
#define TESK_TESTS_FAULTS_FAULTSSUPPORT_H

#include <regex>
#include <string>

#include "TempHome.h"

namespace faults {

// tesk.conf of a home whose descriptor is the default home's, with the trace
// log below the temporary folder.
inline void writeHome(const TempHome& home) {
  home.write("tesk.conf", std::string("WSDDFilePath:") + TESK_DEFAULT_HOME "/server.wsdd\n" + "LogPath:" +
                              home.path("tesk.log") + "\n" + "ClientLogPath:" + home.path("tesk-client.log") + "\n" +
                              "XMLParser:" TESK_XMLPARSER_PATH "\n" + "Transport_http:" TESK_TRANSPORT_PATH "\n");
  home.setEnv();
}

inline std::string envelope(const std::string& sBody) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>" +
         sBody + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// One request of the default home's services.
struct Request {
  const char* pcName;
  const char* pcService;
  const char* pcOperation;
  std::string sBody;
  const char* pcAnswer;  // a part of the right reply
};

inline const Request* requests(size_t* pCount) {
  static const Request kRequests[] = {
      {"CalculatorAdd", "Calculator", "add",
       envelope("<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>2</a><b>3</b></ns1:add>"),
       "<addReturn xsi:type=\"xsd:int\">5</addReturn>"},
      // A C service: its failures come back through the call slot.
      {"CCalculatorAdd", "CCalculator", "add",
       envelope("<ns1:add xmlns:ns1=\"http://tesk.example.org/Calculator\"><a>-4</a><b>1</b></ns1:add>"),
       "<addReturn xsi:type=\"xsd:int\">-3</addReturn>"},
      // Two handlers around the service, and a header block in the reply.
      {"InteropEchoString", "InteropBase", "echoString",
       envelope("<ns1:echoString xmlns:ns1=\"http://soapinterop.org/\"><inputString xsi:type=\"xsd:string\">"
                "a &amp; b</inputString></ns1:echoString>"),
       "<return xsi:type=\"xsd:string\">a &amp; b</return>"},
  };
  *pCount = sizeof kRequests / sizeof kRequests[0];
  return kRequests;
}

// The reply without what changes from one request to the next (the
// processing-time header block's value).
inline std::string steady(const std::string& sReply) {
  static const std::regex time("(ProcessingTime xmlns:ns[0-9]+=\"[^\"]*\">)[0-9]+<");
  return std::regex_replace(sReply, time, "$1#<");
}

// A whole fault envelope, nothing before or after it: its faultcode (with
// " in SOAP 1.2" when the envelope is one), or empty when it is not one.
inline std::string faultOf(const std::string& sOut) {
  static const std::regex fault(
      "<\\?xml version='1.0' encoding='utf-8' \\?><(SOAP-ENV|env):Envelope [^>]*>"
      "(<\\1:Header>.*</\\1:Header>)?<\\1:Body><\\1:Fault>"
      "<faultcode[^>]*>SOAP-ENV:([A-Za-z]+)</faultcode>.*</\\1:Fault></\\1:Body>"
      "</\\1:Envelope>");
  std::smatch m;
  if (!std::regex_match(sOut, m, fault) || sOut.find("<?xml", 1) != std::string::npos) return "";
  return m[3].str() + (m[1].str() == "env" ? " in SOAP 1.2" : "");
}

// How a request that met a failure ended, when that end is clean: "reply"
// (the failure was absorbed and the right reply written), "fault Server" (a
// whole SOAP 1.1 fault envelope blaming the server), "refused" (-1 and
// nothing written), "cut off" (-1, one message's beginning written, the
// output not finished). Empty when the end is not clean; *pWhy then says why: a
// fault that blames the client or its SOAP version is not clean either, the
// request being a sound one.
inline std::string cleanEnd(int iStatus, const std::string& sOut, int iFinishCalls, const std::string& sExpected,
                            std::string* pWhy) {
  if (iStatus == 0) {
    if (iFinishCalls != 1) {
      *pWhy = "finishOutput called " + std::to_string(iFinishCalls) + " times";
      return "";
    }
    if (steady(sOut) == steady(sExpected)) return "reply";
    const std::string sFault = faultOf(sOut);
    if (sFault == "Server") return "fault Server";
    *pWhy = sFault.empty() ? "status 0 with neither the reply nor a whole fault: " + sOut
                           : "fault " + sFault + " for a sound request";
    return "";
  }
  if (iStatus == -1 && sOut.empty()) return "refused";
  // Part of the reply went out before the failure: the rest is not written,
  // the output is left unfinished and -1 tells the host to end the
  // connection (no fault after the part sent).
  if (iStatus == -1 && iFinishCalls == 0 && sOut.compare(0, 5, "<?xml") == 0 &&
      sOut.find("<?xml", 1) == std::string::npos)
    return "cut off";
  *pWhy = "status " + std::to_string(iStatus) + " after writing: " + sOut;
  return "";
}

}  // namespace faults

#endif
