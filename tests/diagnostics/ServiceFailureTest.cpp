// File: ServiceFailureTest.cpp
// A service that throws and a service that crashes, each request served by a
// module started in a child process of its own (a module starts once per
// process, and a crash ends the process): what the trace log, the reply and
// standard error say about it.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "TempHome.h"
#include "TeskServer.h"

namespace {

const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The client's address, as a host tells it.
class ClientTransport : public FakeTransport {
 public:
  using FakeTransport::FakeTransport;
  const char* getTransportProperty(const char* pcName) override {
    return std::strcmp(pcName, "tesk.client.address") == 0 ? "192.0.2.7" : nullptr;
  }
};

// A home deploying the diagnostics service as "Diag".
void writeHome(const TempHome& home, bool bExposeErrors) {
  home.write("tesk.conf", "XMLParser:" TESK_XMLPARSER_PATH "\nTransport_http:" TESK_TRANSPORT_PATH "\nLogPath:" +
                              home.path("tesk.log") + "\nWSDDFilePath:" + home.path("server.wsdd") +
                              "\nExposeErrors:" + (bExposeErrors ? "on" : "off") + "\n");
  home.write("server.wsdd",
             "<deployment><service name=\"Diag\" provider=\"CPP:RPC\">"
             "<parameter name=\"className\" value=\"" TESK_DIAG_SERVICE
             "\"/>"
             "<parameter name=\"allowedMethods\" value=\"*\"/></service></deployment>");
}

// In the child: starts the module, sends one request for the operation,
// writes the reply to "reply.xml" in the home and shuts down. 0 on the way.
int serveOnce(const TempHome& home, const std::string& sOperation) {
  home.setEnv();
  if (initialize_module(1) != 0) return 2;
  ClientTransport t(std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11 + "\"><SOAP-ENV:Body><ns:" +
                    sOperation + " xmlns:ns=\"urn:diag\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  t.setService("Diag");
  t.setOperation(sOperation);
  if (process_request(&t) != 0) return 3;
  home.write("reply.xml", t.output());
  uninitialize_module();
  return 0;
}

TEST(ServiceFailure, AnExceptionIsTracedAndItsTextReachesTheFaultOnlyWhenExposed) {
  struct Case {
    const char* what;
    const char* operation;
    bool expose;
    const char* trace;   // after "Service threw an exception: "
    const char* detail;  // the fault detail
  };
  const Case kCases[] = {
      {"a standard exception, hidden", "divide", false, "std::runtime_error: division by zero",
       "Unknown Exception has occured"},
      {"a standard exception, exposed", "divide", true, "std::runtime_error: division by zero", "division by zero"},
      {"anything else, exposed", "throwInt", true, "int", "an exception of type int"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    writeHome(home, c.expose);
    EXPECT_EXIT(std::exit(serveOnce(home, c.operation)), ::testing::ExitedWithCode(0), "");
    const std::string sLog = home.read("tesk.log");
    EXPECT_NE(sLog.find(" CRITICAL [TeskDiagnostics.cpp:"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find(std::string("] service=Diag operation=") + c.operation +
                        " client=192.0.2.7 Service threw an exception: " + c.trace + "\n"),
              std::string::npos)
        << sLog;
    const std::string sReply = home.read("reply.xml");
    EXPECT_NE(sReply.find(std::string(">") + c.detail + "</detail>"), std::string::npos) << sReply;
    if (!c.expose) {
      EXPECT_EQ(sReply.find("division by zero"), std::string::npos) << sReply;
    }
  }
}

TEST(ServiceFailure, ACrashIsReportedAndTheProcessDiesOfTheSignal) {
  struct Case {
    const char* operation;
    int signal;
    const char* head;   // the first line's text
    const char* frame;  // a frame the backtrace names
  };
  const Case kCases[] = {
      {"crash", SIGSEGV, "Service crashed: SIGSEGV (invalid memory reference), address 0x",
       "readForbiddenPage() at DiagService.cpp:"},
      {"abort", SIGABRT, "Service crashed: SIGABRT (aborted)", "DiagService::invoke(void*)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.operation);
    TempHome home;
    writeHome(home, false);
    // Standard error gets the same lines as the trace log.
    std::string sHeadPattern = c.head;
    for (size_t i; (i = sHeadPattern.find_first_of("()")) != std::string::npos;) sHeadPattern.replace(i, 1, ".");
    EXPECT_EXIT(serveOnce(home, c.operation), ::testing::KilledBySignal(c.signal),
                std::string("service=Diag operation=") + c.operation + " client=192.0.2.7 " + sHeadPattern +
                    ".*Backtrace: #0 0x[0-9a-f]+ in ");
    const std::string sLog = home.read("tesk.log");
    const std::string sHead = std::string(" CRITICAL [TeskCrashReport.cpp:");
    const size_t iHead =
        sLog.find(std::string("service=Diag operation=") + c.operation + " client=192.0.2.7 " + c.head);
    ASSERT_NE(iHead, std::string::npos) << sLog;
    EXPECT_NE(sLog.rfind(sHead, iHead), std::string::npos) << sLog;
    // Symbolized: the service's function, its source line and its library.
    const size_t iFrame = sLog.find(c.frame, iHead);
    ASSERT_NE(iFrame, std::string::npos) << sLog;
    const size_t iEnd = sLog.find('\n', iFrame);
    EXPECT_NE(sLog.substr(iFrame, iEnd - iFrame).find(" from " TESK_DIAG_SERVICE), std::string::npos) << sLog;
    // Every line of the report is an entry of its own, naming the request.
    std::istringstream in(sLog.substr(sLog.rfind('\n', iHead) + 1));
    int iLines = 0;
    for (std::string sLine; std::getline(in, sLine); ++iLines) {
      EXPECT_NE(sLine.find(sHead), std::string::npos) << sLine;
      EXPECT_NE(sLine.find("] service=Diag operation="), std::string::npos) << sLine;
    }
    EXPECT_GT(iLines, 2);
  }
}

}  // namespace
