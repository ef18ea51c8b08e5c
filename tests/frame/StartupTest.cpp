// File: StartupTest.cpp
// Start-up and shutdown, each case in a child process of its own: the module
// can be started only once per process.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "TeskException.h"
#include "TempHome.h"
#include "engine/TeskEngine.h"
#include "frame/TeskConfig.h"
#include "frame/TeskModule.h"
#include "frame/TeskTrace.h"
#include "handlers/HandlerPool.h"
#include "wsdd/WSDDDeployment.h"

namespace {

// "returned N" or "threw CODE: TEXT".
std::string startUp(int bServer) {
  // A failed start-up shows itself in two ways, a returned code or a thrown TeskException, and
  // both are folded into one string so that a case can state either as plain text. Only
  // TeskException is caught here.
  try {
    return "returned " + std::to_string(initialize_module(bServer));
  } catch (TeskException& e) {
    return "threw " + std::to_string(e.getExceptionCode()) + ": " + e.what();
  }
}

// RTLD_NOLOAD makes dlopen answer only for a library that is already in the process, so asking
// does not load it. A successful answer still adds a reference, which dlclose must give back:
// otherwise the question itself would keep the library loaded and a later check for its unloading
// would fail.
bool isLoaded(const char* pcPath) {
  void* p = dlopen(pcPath, RTLD_LAZY | RTLD_NOLOAD);
  if (p) dlclose(p);
  return p != nullptr;
}

// Runs in the child: 0 when the outcome is the expected one. (Children end
// with exit, so everything they make must be gone before they return.)
int startUpMatches(const std::string& sConf, int bServer, const std::string& sExpected, bool bSetHome = true) {
  TempHome home;
  auto withHome = [&home](std::string sText) {
    // Each round searches again from the start and replaces the five characters of "$HOME" until
    // none is left. The folder's own path must not contain that text, or the loop would not end.
    for (size_t i; (i = sText.find("$HOME")) != std::string::npos;) sText.replace(i, 5, home.dir());
    return sText;
  };
  // The configuration and the expected text go through the same replacement, so a message that
  // quotes a path in the temporary folder can be compared exactly.
  home.write("tesk.conf", withHome(sConf));
  if (bSetHome) {
    home.setEnv();
  } else {
    // A value inherited from the environment of the test run would otherwise still lead the module
    // to some configuration.
    unsetenv("TESK_HOME");
  }
  const std::string sGot = startUp(bServer);
  if (sGot == withHome(sExpected)) return 0;
  // A death test shows the child's stderr when it fails, so this is how the actual outcome reaches
  // the report.
  std::fprintf(stderr, "got \"%s\"\n", sGot.c_str());
  return 1;
}

// The macros must expand to string literals, since they are joined with their neighbours at
// compile time. Each entry ends in a newline so that a case can append further lines.
const std::string kLibs = "XMLParser:" TESK_FAKE_PARSER "\nTransport_http:" TESK_FAKE_TRANSPORT "\n";
// This is the C library's own wording from dlerror, and the cases compare it in full.
const std::string kNoFile = "cannot open shared object file: No such file or directory";

TEST(StartUp, Outcomes) {
  struct Case {
    const char* what;
    std::string conf;
    int bServer;
    std::string expected;
  };
  // Together the cases also fix an order: the last one has no ClientLogPath either, yet it expects
  // the library error and not -1, so libraries are loaded before the log is opened.
  const Case kCases[] = {
      {"server without LogPath", kLibs + "WSDDFilePath:$HOME/server.wsdd\n", 1, "returned -1"},
      {"server log in a missing folder", kLibs + "LogPath:$HOME/no/dir/tesk.log\n", 1, "returned -1"},
      {"server without WSDDFilePath", kLibs + "LogPath:$HOME/tesk.log\n", 1, "returned -1"},
      {"client without ClientLogPath", kLibs + "LogPath:$HOME/tesk.log\n", 0, "returned -1"},
      {"client without a descriptor", kLibs + "ClientLogPath:$HOME/client.log\n", 0, "returned 0"},
      {"parser missing", "XMLParser:$HOME/none.so\nLogPath:$HOME/tesk.log\n", 1,
       "threw 15: DLOPEN FAILED in loading parser library '$HOME/none.so': " + kNoFile},
      {"transport missing", "XMLParser:" TESK_FAKE_PARSER "\nTransport_http:$HOME/none.so\nLogPath:$HOME/t.log\n", 1,
       "threw 14: DLOPEN FAILED in loading transport library '$HOME/none.so': " + kNoFile},
      {"transport without DestroyInstance",
       "XMLParser:" TESK_FAKE_PARSER "\nTransport_http:" TESK_FAKE_TRANSPORT_NO_DESTROY "\n", 0,
       "threw 14: DLOPEN FAILED in loading transport library '" TESK_FAKE_TRANSPORT_NO_DESTROY
       "': undefined symbol: DestroyInstance"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // startUpMatches returns before exit is called, so its temporary folder is already removed.
    // The empty pattern accepts whatever the child printed; only the exit code decides.
    EXPECT_EXIT(std::exit(startUpMatches(c.conf, c.bServer, c.expected)), ::testing::ExitedWithCode(0), "");
  }
  // Without TESK_HOME nothing is read: the installed parser path is tried.
  EXPECT_EXIT(std::exit(startUpMatches(kLibs, 0,
                                       "threw 15: DLOPEN FAILED in loading parser library "
                                       "'/usr/local/Tesk/libs/libtesk_xmlparser.so': " +
                                           kNoFile,
                                       false)),
              ::testing::ExitedWithCode(0), "");
}

// A client without a descriptor: the deployment stays empty and shutdown
// closes the transport library but keeps the parser library.
int clientLifecycle() {
  // Each check returns a number of its own, so the exit code in a failure report tells which step
  // went wrong.
  TempHome home;
  home.write("tesk.conf", kLibs + "ClientLogPath:" + home.path("client.log") + "\n");
  home.setEnv();
  if (initialize_module(0) != 0) return 2;
  if (TeskEngine::m_bServer != 0) return 3;
  if (!g_pHandlerPool || !g_pConfig || !g_pAT || !g_pWSDDDeployment) return 4;
  if (g_pWSDDDeployment->getWSDDServiceMap() != nullptr) return 5;
  // Both must be loaded here, or the check after shutdown that the transport is gone would prove
  // nothing.
  if (!isLoaded(TESK_FAKE_TRANSPORT) || !isLoaded(TESK_FAKE_PARSER)) return 6;
  if (uninitialize_module() != 0) return 7;
  if (isLoaded(TESK_FAKE_TRANSPORT)) return 8;
  if (!isLoaded(TESK_FAKE_PARSER)) return 9;
  // Shutdown must also reset the globals to null, since a pointer left behind would pass for a
  // running module.
  if (g_pHandlerPool || g_pConfig || g_pAT || g_pWSDDDeployment) return 10;
  return 0;
}

TEST(StartUp, ClientLifecycle) { EXPECT_EXIT(std::exit(clientLifecycle()), ::testing::ExitedWithCode(0), ""); }

#ifdef TESK_REAL_PARSER
const std::string kRealLibs = "XMLParser:" TESK_REAL_PARSER "\nTransport_http:" TESK_FAKE_TRANSPORT "\n";

// Descriptors need a parser that reads them.
TEST(StartUp, DescriptorOutcomes) {
  struct Case {
    const char* what;
    std::string conf;
    int bServer;
    std::string expected;
  };
  // A descriptor path that is set but cannot be read fails even for a client, while a client that
  // sets none starts. The broken descriptor is tesk.conf itself, a file that exists but is not
  // XML.
  const Case kCases[] = {
      {"server with a missing descriptor", kRealLibs + "LogPath:$HOME/tesk.log\nWSDDFilePath:$HOME/none.wsdd\n", 1,
       "returned -1"},
      {"client with a missing descriptor",
       kRealLibs + "ClientLogPath:$HOME/client.log\nClientWSDDFilePath:$HOME/none.wsdd\n", 0, "returned -1"},
      {"server with a broken descriptor", kRealLibs + "LogPath:$HOME/tesk.log\nWSDDFilePath:$HOME/tesk.conf\n", 1,
       "returned -1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(std::exit(startUpMatches(c.conf, c.bServer, c.expected)), ::testing::ExitedWithCode(0), "");
  }
}

// A server with a real descriptor answers the service list from it.
int serverLifecycle() {
  TempHome home;
  home.write("tesk.conf", "XMLParser:" TESK_REAL_PARSER "\nTransport_http:" TESK_FAKE_TRANSPORT "\nLogPath:" +
                              home.path("tesk.log") + "\nWSDDFilePath:" + home.path("server.wsdd") + "\n");
  home.write("server.wsdd",
             "<deployment><service name=\"Calculator\" provider=\"CPP:RPC\" description=\"Adds numbers\">"
             "<parameter name=\"className\" value=\"libcalc.so\"/></service></deployment>");
  home.setEnv();
  if (initialize_module(1) != 0) return 2;
  if (TeskEngine::m_bServer != 1) return 3;
  FakeTransport t;
  t.m_iMethod = TESK_METHOD_GET;
  if (process_request(&t) != 0) return 4;
  // The row holds the service's name, its link and its description, all taken from the descriptor
  // written above.
  if (t.output().find("<tr><td width=\"20%\">Calculator</td><td width=\"10%\" align=\"left\">"
                      "<a href=\"./tesk/Calculator?wsdl\">wsdl</a></td><td width=\"70%\">Adds numbers</td></tr>") ==
      std::string::npos) {
    std::fprintf(stderr, "%s\n", t.output().c_str());
    return 5;
  }
  if (uninitialize_module() != 0) return 6;
  return 0;
}

TEST(StartUp, ServerLifecycle) { EXPECT_EXIT(std::exit(serverLifecycle()), ::testing::ExitedWithCode(0), ""); }
#endif

}  // namespace
