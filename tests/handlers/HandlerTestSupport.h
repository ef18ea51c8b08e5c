// File: HandlerTestSupport.h
// Shared by the handler tests: the fixture handler libraries (opened by the
// test program itself too, so that their recorded state can be read and
// outlives one test's loader), a trace log that tests can read, a deployment
// read from a small descriptor, and the process-wide handler objects made and
// destroyed around each test in the module's order.
#ifndef TESK_TESTS_HANDLERS_HANDLERTESTSUPPORT_H
#define TESK_TESTS_HANDLERS_HANDLERTESTSUPPORT_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TeskException.h"
#include "fixtures/FixtureState.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"
#include "handlers/AppScopeHandlerPool.h"
#include "handlers/HandlerLoader.h"
#include "handlers/HandlerPool.h"
#include "handlers/RequestScopeHandlerPool.h"
#include "handlers/SessionScopeHandlerPool.h"
#include "soap/xml/XMLParserFactory.h"
#include "wsdd/WSDDDeployment.h"

namespace hdltest {

// The fixture libraries by kind (see fixtures/FixtureHandler.cpp).
inline std::string fixturePath(const std::string& sKind) {
  return std::string(TESK_HANDLER_FIXTURE_DIR) + "/libtesk_hdl_" + sKind + ".so";
}

// Kinds whose state the tests read; the program keeps them open. The library
// without "DestroyInstance" is left alone, so that its closing can be seen.
inline const std::vector<std::string>& observedKinds() {
  static const std::vector<std::string> kKinds = {"object",      "service",    "c",   "init_fails",
                                                  "init_throws", "wrong_type", "app", "sess"};
  return kKinds;
}

inline std::string readFile(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One trace entry: its level word and its text line.
struct TraceEntry {
  std::string level;
  std::string text;
};

// Loads the parser library, opens a trace log in a scratch folder and opens
// the observed fixture libraries, once for the test program.
class HandlerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/tesk-handlers-XXXXXX";
    const char* pcDir = mkdtemp(acTemplate);
    ASSERT_NE(pcDir, nullptr);
    s_sDir = pcDir;
    g_pConfig = new TeskConfig;
    setValue(CONF_XML_PARSER, TESK_XMLPARSER_PATH);
    setValue(CONF_LOG_FILE, path("trace.log"));
    XMLParserFactory::initialize();
    g_pAT = new TeskTrace;
    ASSERT_EQ(g_pAT->openFile(), 0);
    for (const std::string& sKind : observedKinds()) {
      void* pLib = dlopen(fixturePath(sKind).c_str(), RTLD_NOW);
      ASSERT_NE(pLib, nullptr) << dlerror();
      auto pfnState = reinterpret_cast<FIXTURE_STATE_FUNCTION>(dlsym(pLib, "fixture_state"));
      ASSERT_NE(pfnState, nullptr);
      s_Libraries[sKind] = pLib;
      s_States[sKind] = pfnState();
    }
  }
  // The framework never destroys its environments: everything goes here.
  void TearDown() override {
    delete g_pAT;
    g_pAT = nullptr;
    XMLParserFactory::uninitialize();
    delete g_pConfig;
    g_pConfig = nullptr;
    const std::string sCmd = "rm -rf '" + s_sDir + "'";
    if (std::system(sCmd.c_str()) != 0) std::perror("rm");
  }

  static std::string path(const std::string& sName) { return s_sDir + "/" + sName; }
  static FixtureState& state(const std::string& sKind) { return *s_States.at(sKind); }
  static void* library(const std::string& sKind) { return s_Libraries.at(sKind); }

  // The size of the log now; entriesSince gives what was written after it.
  static long traceMark() { return static_cast<long>(readFile(path("trace.log")).size()); }
  static std::vector<TraceEntry> entriesSince(long lMark) {
    const std::string sLog = readFile(path("trace.log")).substr(static_cast<size_t>(lMark));
    std::vector<TraceEntry> entries;
    std::istringstream in(sLog);
    std::string sLine;
    TraceEntry entry;
    // One line per entry: time, level, [source:line], the request's fields
    // (name=value), then the text.
    while (std::getline(in, sLine)) {
      std::istringstream words(sLine);
      std::string sTime, sSource;
      words >> sTime >> entry.level >> sSource;
      std::string sRest;
      std::getline(words >> std::ws, sRest);
      for (const char* pcField : {"service=", "operation=", "client="}) {
        if (sRest.rfind(pcField, 0) == 0) sRest.erase(0, sRest.find(' ') + 1);
      }
      entry.text = sRest;
      entries.push_back(entry);
    }
    return entries;
  }
  // True when an entry written after the mark has that level and begins with
  // the text followed by ':'.
  static bool traced(long lMark, const std::string& sText, const std::string& sLevel) {
    for (const TraceEntry& e : entriesSince(lMark)) {
      if (e.level == sLevel && e.text.rfind(sText + ":", 0) == 0) return true;
    }
    return false;
  }

 private:
  static void setValue(g_teskconfig key, const std::string& sValue) {
    std::vector<char> value(sValue.begin(), sValue.end());
    value.push_back('\0');
    g_pConfig->setValue(static_cast<int>(sValue.size()), key, value.data());
  }
  static inline std::string s_sDir;
  static inline std::map<std::string, void*> s_Libraries;
  static inline std::map<std::string, FixtureState*> s_States;
};

inline const ::testing::Environment* const g_pHandlerEnvironment =
    ::testing::AddGlobalTestEnvironment(new HandlerEnvironment);

inline FixtureState& state(const std::string& sKind) { return HandlerEnvironment::state(sKind); }

// One service per fixture kind, named by the kind, and a global request flow of
// three object handlers a, b, c whose second fails.
inline std::string defaultDescriptor() {
  std::string s = "<deployment><globalConfiguration><requestFlow>";
  for (const char* pcName : {"a", "b", "c"}) {
    s += std::string("<handler name=\"") + pcName + "\" type=\"" + fixturePath("object") + "\">" +
         "<parameter name=\"name\" value=\"" + pcName + "\"/>" +
         (std::string(pcName) == "b" ? "<parameter name=\"fail\" value=\"1\"/>" : "") + "</handler>";
  }
  s += "</requestFlow></globalConfiguration>";
  for (const char* pcKind :
       {"object", "service", "c", "init_fails", "init_throws", "wrong_type", "null_record", "no_destroy"}) {
    s += std::string("<service name=\"") + pcKind + "\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" +
         fixturePath(pcKind) + "\"/></service>";
  }
  s += "<service name=\"missing\" provider=\"CPP:RPC\"><parameter name=\"className\" "
       "value=\"/nonexistent/libtesk_nothing.so\"/></service>";
  return s + "</deployment>";
}

// A handler element of a descriptor: the fixture kind's library, a scope
// parameter unless pcScope is null, and the name as its "name" parameter.
inline std::string handlerElement(const std::string& sName, const std::string& sKind, const char* pcScope) {
  std::string s = "<handler name=\"" + sName + "\" type=\"" + fixturePath(sKind) + "\">";
  if (pcScope != nullptr) s += std::string("<parameter name=\"scope\" value=\"") + pcScope + "\"/>";
  return s + "<parameter name=\"name\" value=\"" + sName + "\"/></handler>";
}

// A service element whose library is the "service" fixture; sFlows goes inside.
inline std::string serviceElement(const std::string& sName, const std::string& sFlows = "") {
  return "<service name=\"" + sName + "\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" +
         fixturePath("service") + "\"/>" + sFlows + "</service>";
}

// The process-wide handler objects for one test, destroyed as the module does
// it: the three scope pools, the loader, the handler pool, the deployment.
class HandlerModule {
 public:
  explicit HandlerModule(std::chrono::milliseconds busyWait = AppScopeHandlerPool::kDefaultBusyWait,
                         const std::string& sDescriptor = defaultDescriptor()) {
    for (const std::string& sKind : observedKinds()) state(sKind).reset();
    const std::string sPath = HandlerEnvironment::path("server.wsdd");
    std::ofstream(sPath, std::ios::binary) << sDescriptor;
    g_pWSDDDeployment = new WSDDDeployment();
    m_iLoaded = g_pWSDDDeployment->loadWSDD(sPath.c_str());
    g_pHandlerLoader = new HandlerLoader();
    g_pAppScopeHandlerPool = new AppScopeHandlerPool(busyWait);
    g_pRequestScopeHandlerPool = new RequestScopeHandlerPool();
    g_pSessionScopeHandlerPool = new SessionScopeHandlerPool();
    g_pHandlerPool = new HandlerPool();
  }
  ~HandlerModule() {
    destroy(g_pAppScopeHandlerPool);
    destroy(g_pRequestScopeHandlerPool);
    destroy(g_pSessionScopeHandlerPool);
    destroy(g_pHandlerLoader);
    destroy(g_pHandlerPool);
    destroy(g_pWSDDDeployment);
  }
  HandlerModule(const HandlerModule&) = delete;
  HandlerModule& operator=(const HandlerModule&) = delete;

  int loaded() const { return m_iLoaded; }
  // The library id of the fixture kind (its service's library).
  static int libId(const std::string& sKind) {
    const WSDDService* pService = g_pWSDDDeployment->getService(sKind.c_str());
    return pService != nullptr ? pService->getLibId() : -1;
  }
  static const WSDDService* service(const std::string& sKind) { return g_pWSDDDeployment->getService(sKind.c_str()); }

 private:
  template <class T>
  static void destroy(T*& p) {
    delete p;
    p = nullptr;
  }
  int m_iLoaded;
};

// A flow's handler list made by a test; destroys its entries.
class TestList {
 public:
  TestList() = default;
  ~TestList() { destroyHandlers(m_List); }
  TestList(const TestList&) = delete;
  TestList& operator=(const TestList&) = delete;

  // Appends an entry for the fixture kind with the scope text ("application",
  // "session", anything else request) and parameters.
  TestList& add(const std::string& sKind, const char* pcScope,
                const std::vector<std::pair<std::string, std::string>>& params = {}) {
    WSDDHandler* pEntry = new WSDDHandler();
    pEntry->setName(sKind.c_str());
    pEntry->setLibName(fixturePath(sKind).c_str());
    pEntry->setLibId(HandlerModule::libId(sKind));
    pEntry->setScope(pcScope);
    for (const auto& p : params) pEntry->addParameter(p.first.c_str(), p.second.c_str());
    m_List.push_back(pEntry);
    return *this;
  }
  const WSDDHandlerList* get() const { return &m_List; }
  const WSDDHandler* entry(size_t i) const { return m_List[i]; }

 private:
  WSDDHandlerList m_List;
};

// The code of a TeskException thrown by f, or -1 when none was thrown.
template <class F>
int thrownCode(F f) {
  try {
    f();
  } catch (TeskException& e) {
    return e.getExceptionCode();
  }
  return -1;
}

// True when another thread can take the object's lock within a few seconds.
inline bool lockIsFree(SharedObject& rObject) {
  auto pDone = std::make_shared<std::promise<void>>();
  std::future<void> done = pDone->get_future();
  std::thread([&rObject, pDone] {
    { ScopedLock lock(rObject); }
    pDone->set_value();  // the object is not touched after this: the test may destroy it
  }).detach();
  return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

inline HandlerBase* objectOf(BasicHandler* pHandler) { return static_cast<HandlerBase*>(pHandler->instance); }

// Lets a number of threads go on only once all of them have arrived.
class StartLine {
 public:
  explicit StartLine(int iThreads) : m_iThreads(iThreads) {}
  void arriveAndWait() {
    ++m_iArrived;
    while (m_iArrived.load() < m_iThreads) std::this_thread::yield();
  }

 private:
  const int m_iThreads;
  std::atomic<int> m_iArrived{0};
};

}  // namespace hdltest

#endif
