// File: BadHomeTest.cpp
// tesk-server started on homes that are broken in one way each: it refuses to
// start and says what is wrong, naming the library, the symbol, or the line
// and column of the descriptor; --lenient-deploy serves anyway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// Builds a throwaway home for each scenario, writes its configuration and descriptor, and runs the
// real server binary against it as a separate process. The verdict comes from outside the process:
// whether it starts, its exit code, its standard error and, where a case asks for it, the trace
// log in the home. The refusals are rows of one table, so a new kind of breakage is normally a new
// row; the lenient start has its own test because there the server has to stay up and answer.
const std::string kServer = TESK_SERVER_BIN;
// The dynamic loader's own wording for a missing file, as glibc gives it, so the expected messages
// depend on that platform's text.
const std::string kNoFile = "cannot open shared object file: No such file or directory";

std::string service(const std::string& sLibrary, const std::string& sProvider = "CPP:RPC") {
  return "<service name=\"Calc\" provider=\"" + sProvider + "\"><parameter name=\"className\" value=\"" + sLibrary +
         "\"/></service>";
}

TEST(BadHome, RefusesToStartAndSaysWhy) {
  struct Case {
    const char* what;
    std::string parser;
    std::string wsdd;
    std::vector<std::string> stderrHas;  // "@" stands for the home
    std::string logHas;                  // "" when the trace log is not looked at
  };
  const Case kCases[] = {
      {"missing service library",
       TESK_XMLPARSER_PATH,
       "<deployment>" + service("/nonexistent/libgone.so") + "</deployment>",
       {"tesk-server: deployment broken: deployed services or handlers that cannot be used (--lenient-deploy "
        "serves anyway):\n  service 'Calc': '/nonexistent/libgone.so': " +
        kNoFile + "\n"},
       ""},
      {"missing symbol",
       TESK_XMLPARSER_PATH,
       "<deployment>" + service(TESK_DIAG_SERVICE_NO_DESTROY) + "</deployment>",
       {"  service 'Calc': '" TESK_DIAG_SERVICE_NO_DESTROY "': undefined symbol: DestroyInstance\n"},
       ""},
      {"missing handler library and unknown provider",
       TESK_XMLPARSER_PATH,
       "<deployment><globalConfiguration><requestFlow><handler name=\"audit\" type=\"/nonexistent/libaudit.so\"/>"
       "</requestFlow></globalConfiguration>\n" +
           service(TESK_DIAG_SERVICE, "CPP:RCP") + "</deployment>",
       {"Deployment descriptor warning: '@/server.wsdd' line 2, column 1: service 'Calc': unknown provider 'CPP:RCP' "
        "(known: C:RPC, C:DOCUMENT, CPP:RPC, CPP:DOCUMENT, MS:COM); its requests cannot be served\n",
        "tesk-server: deployment broken: ",
        "\n  handler 'audit' (global request flow): '/nonexistent/libaudit.so': " + kNoFile + "\n",
        "\n  service 'Calc': unknown provider (the deployment descriptor warning names it)\n"},
       "Deployment descriptor warning: '@/server.wsdd' line 2, column 1: service 'Calc': unknown provider 'CPP:RCP'"},
      {"malformed descriptor",
       TESK_XMLPARSER_PATH,
       "<deployment>\n  <service name=\"Calc\">\n  </deployment>\n",
       {"Deployment descripter loading failed: '@/server.wsdd' line 3, column 5: mismatched tag\n",
        "tesk-server: descriptor not loaded: "},
       "CRITICAL [WSDDDocument.cpp:"},
      {"parser library without entry points",
       TESK_DIAG_SERVICE,
       "<deployment/>",
       {"tesk-server: the engine could not start: DLOPEN FAILED in loading parser library '" TESK_DIAG_SERVICE
        "': undefined symbol: CreateInstance\n"},
       "SERVER_ENGINE_LOADING_PARSER_FAILED: '" TESK_DIAG_SERVICE "': undefined symbol: CreateInstance\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    home.writeConf(c.parser, TESK_TRANSPORT_PATH);
    home.writeWsdd(c.wsdd);
    // Works on a copy, so the table keeps its "@". Each pass removes one "@", and the loop ends
    // only if the home's path contains none itself.
    auto withHome = [&home](std::string s) {
      for (size_t i; (i = s.find('@')) != std::string::npos;) s.replace(i, 1, home.dir());
      return s;
    };
    ServerProcess server;
    // Port 0 lets the system choose a free port, so the test cannot fail merely because a fixed
    // one is taken.
    EXPECT_FALSE(server.start(kServer, {"--home", home.dir(), "--port", "0"}));
    EXPECT_EQ(server.wait(), 1);
    const std::string sErr = server.stderrText();
    for (const std::string& s : c.stderrHas) EXPECT_NE(sErr.find(withHome(s)), std::string::npos) << sErr;
    if (!c.logHas.empty()) {
      const std::string sLog = readFile(home.path("logs/tesk.log"));
      EXPECT_NE(sLog.find(withHome(c.logHas)), std::string::npos) << sLog;
    }
  }
}

TEST(BadHome, LenientDeployServesTheRest) {
  TempHome home;
  home.writeConf(TESK_XMLPARSER_PATH, TESK_TRANSPORT_PATH);
  home.writeWsdd("<deployment>" + service("/nonexistent/libgone.so") + "</deployment>");
  ServerProcess server;
  // An assertion, since the request below needs the port of a running server.
  ASSERT_TRUE(server.start(kServer, {"--home", home.dir(), "--port", "0", "--lenient-deploy"})) << server.stderrText();
  EXPECT_NE(
      server.stderrText().find("tesk-server: warning: service 'Calc': '/nonexistent/libgone.so': " + kNoFile + "\n"),
      std::string::npos)
      << server.stderrText();
  // The only deployed service cannot be loaded, yet the listing must still be answered.
  HttpResponse list = exchange(server.port(), request("GET", "/"));
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
