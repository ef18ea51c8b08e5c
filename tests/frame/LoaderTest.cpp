// File: LoaderTest.cpp
// The parser and transport library loaders against small libraries built for
// the test: complete ones, ones without an entry point, and a missing file.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "TeskException.h"
#include "TeskSharedLibrary.h"
#include "TempHome.h"
#include "frame/SOAPTransportFactory.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"
#include "soap/xml/XMLParserFactory.h"

namespace {

// Runs the parser and the transport loader through the same checks by describing both in one table
// of names, paths, texts and function pointers. For a case, load() puts a library path into the
// configuration, calls the loader's initialize and turns a TeskException into a plain Outcome. The
// tests then compare that result with the trace log, with whether the library is still loaded and
// with an attempt to create an object. The loaders work through the globals g_pConfig and g_pAT,
// which the fixture creates anew for each test.
struct Outcome {
  bool bThrown = false;
  int iCode = -1;
  std::string sText;
};

// Both loaders, seen the same way.
struct Loader {
  const char* pcName;
  // The configuration property from which this loader takes its library path.
  g_teskconfig key;
  int iCode;
  const char* pcText;
  const char* pcGood;
  const char* pcNoDestroy;
  const char* pcNoCreate;
  const char* pcTrace;
  int (*initialize)();
  int (*uninitialize)();
  // Returns false when no object could be made and then leaves *pResult alone; otherwise *pResult
  // holds what destroying the object answered.
  bool (*makeAndDestroy)(int* pResult);
};

bool parserRoundTrip(int* pResult) {
  XMLParser* p = XMLParserFactory::getParserObject();
  if (!p) return false;
  *pResult = XMLParserFactory::destroyParserObject(p);
  return true;
}

bool transportRoundTrip(int* pResult) {
  SOAPTransport* p = SOAPTransportFactory::getTransportObject(TESK_PROTOCOL_SMTP);
  if (!p) return false;
  *pResult = SOAPTransportFactory::destroyTransportObject(p);
  return true;
}

const Loader kLoaders[] = {
    {"parser", CONF_XML_PARSER, SERVER_ENGINE_LOADING_PARSER_FAILED, "DLOPEN FAILED in loading parser library",
     TESK_FAKE_PARSER, TESK_FAKE_PARSER_NO_DESTROY, TESK_FAKE_PARSER_NO_CREATE, "SERVER_ENGINE_LOADING_PARSER_FAILED",
     &XMLParserFactory::initialize, &XMLParserFactory::uninitialize, &parserRoundTrip},
    {"transport", CONF_TRANSPORT_HTTP, SERVER_ENGINE_LOADING_TRANSPORT_FAILED,
     "DLOPEN FAILED in loading transport library", TESK_FAKE_TRANSPORT, TESK_FAKE_TRANSPORT_NO_DESTROY,
     TESK_FAKE_TRANSPORT_NO_CREATE, "SERVER_ENGINE_LOADING_TRANSPORT_FAILED", &SOAPTransportFactory::initialize,
     &SOAPTransportFactory::uninitialize, &transportRoundTrip},
};

bool isLoaded(const std::string& sPath) {
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so asking does not load it.
  // A successful call still adds a reference, which dlclose takes back; without that the library
  // would stay loaded because of the check.
  void* p = dlopen(sPath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (p) dlclose(p);
  return p != nullptr;
}

int countOf(const std::string& s, const std::string& sWhat) {
  int n = 0;
  for (size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1)) ++n;
  return n;
}

// Gives the loaders the two globals they need, with the log in a temporary home so that a test can
// read back its own entries.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pConfig = new TeskConfig();
    const std::string sLog = m_Home.path("tesk.log");
    // The log path has to be set before the trace is created and opened.
    g_pConfig->setValue(static_cast<int>(sLog.size()), CONF_LOG_FILE, const_cast<char*>(sLog.c_str()));
    g_pAT = new TeskTrace();
    ASSERT_EQ(g_pAT->openFile(), 0);
  }
  void TearDown() override {
    delete g_pAT;
    g_pAT = nullptr;
    delete g_pConfig;
    g_pConfig = nullptr;
  }
  // Overwrites the path under the loader's key, so one test can try several libraries in turn.
  // Without an exception initialize must return 0 and the Outcome keeps its initial values.
  Outcome load(const Loader& l, const std::string& sPath) {
    g_pConfig->setValue(static_cast<int>(sPath.size()), l.key, const_cast<char*>(sPath.c_str()));
    Outcome o;
    try {
      EXPECT_EQ(l.initialize(), 0);
    } catch (TeskException& e) {
      o.bThrown = true;
      o.iCode = e.getExceptionCode();
      o.sText = e.what();
    }
    return o;
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the directory outlasts
  // the trace that writes into it.
  TempHome m_Home;
};

TEST_F(LoaderTest, CompleteLibraryMakesAndTakesBack) {
  const int kResults[] = {7, 5};  // what each fake's DestroyInstance answers
  for (size_t i = 0; i < 2; ++i) {
    const Loader& l = kLoaders[i];
    SCOPED_TRACE(l.pcName);
    const Outcome o = load(l, l.pcGood);
    EXPECT_FALSE(o.bThrown) << o.sText;
    int iResult = 0;
    // The object is made and destroyed while the library is loaded, as its code lives there;
    // uninitialize may come only after that.
    EXPECT_TRUE(l.makeAndDestroy(&iResult));
    EXPECT_EQ(iResult, kResults[i]);
    EXPECT_EQ(l.uninitialize(), 0);
    EXPECT_FALSE(isLoaded(l.pcGood));
    // Not loaded: nothing is made, nothing crashes.
    EXPECT_FALSE(l.makeAndDestroy(&iResult));
  }
}

// Each failure names the library and the dynamic loader's reason, in the
// exception's detail and after the loader's trace text.
TEST_F(LoaderTest, Failures) {
  struct Case {
    const char* what;
    int iPath;  // 0 missing file, 1 no DestroyInstance, 2 no CreateInstance, 3 empty name
    const char* pcReason;
  };
  const Case kCases[] = {
      {"missing file", 0, "cannot open shared object file: No such file or directory"},
      {"without DestroyInstance", 1, "undefined symbol: DestroyInstance"},
      {"without CreateInstance", 2, "undefined symbol: CreateInstance"},
      {"empty name", 3, "no library path given"},  // never the program itself
  };
  for (const Loader& l : kLoaders) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(l.pcName) + ": " + c.what);
      const std::string sPaths[] = {m_Home.path("no-such-lib.so"), l.pcNoDestroy, l.pcNoCreate, ""};
      const std::string& sPath = sPaths[c.iPath];
      const std::string sWhy = "'" + sPath + "': " + c.pcReason;
      const std::string sBefore = m_Home.read("tesk.log");
      const Outcome o = load(l, sPath);
      EXPECT_TRUE(o.bThrown);
      EXPECT_EQ(o.iCode, l.iCode);
      EXPECT_EQ(o.sText, std::string(l.pcText) + " " + sWhy);
      // One entry with the code's name, the path and the reason, and the
      // library closed again.
      const std::string sLog = m_Home.read("tesk.log").substr(sBefore.size());
      EXPECT_EQ(countOf(sLog, "\n"), 1) << sLog;
      EXPECT_EQ(countOf(sLog, " CRITICAL ["), 1) << sLog;
      EXPECT_EQ(countOf(sLog, std::string(l.pcTrace) + ": " + sWhy + "\n"), 1) << sLog;
      if (!sPath.empty()) {
        EXPECT_FALSE(isLoaded(sPath));
      }
      int iResult = 0;
      EXPECT_FALSE(l.makeAndDestroy(&iResult));
    }
  }
}

// The one class every loader opens libraries through.
TEST(SharedLibraryTest, OpensLooksUpClosesAndMoves) {
  SharedLibrary lib;
  EXPECT_FALSE(lib.isOpen());
  EXPECT_EQ(lib.symbol("CreateInstance"), nullptr);  // nothing open
  EXPECT_EQ(lib.error(), "'': not open, so 'CreateInstance' cannot be looked up");
  ASSERT_TRUE(lib.open(TESK_FAKE_PARSER)) << lib.error();
  EXPECT_TRUE(isLoaded(TESK_FAKE_PARSER));
  EXPECT_NE(lib.function<CREATE_XMLPARSER_OBJECT>("CreateInstance"), nullptr);
  EXPECT_EQ(lib.symbol("NoSuchSymbol"), nullptr);
  EXPECT_EQ(lib.error(), std::string("'") + TESK_FAKE_PARSER + "': undefined symbol: NoSuchSymbol");
  EXPECT_EQ(lib.reason(), "undefined symbol: NoSuchSymbol");

  // Moving hands the library on; the moved-from object closes nothing.
  SharedLibrary other(std::move(lib));
  EXPECT_FALSE(lib.isOpen());
  EXPECT_TRUE(other.isOpen());
  lib = std::move(other);
  EXPECT_TRUE(lib.isOpen());
  { SharedLibrary gone(std::move(lib)); }
  EXPECT_FALSE(isLoaded(TESK_FAKE_PARSER));

  // A released library stays loaded after its object is gone.
  void* pHandle = nullptr;
  {
    SharedLibrary kept;
    ASSERT_TRUE(kept.open(TESK_FAKE_PARSER, RTLD_NOW));
    pHandle = kept.release();
  }
  EXPECT_TRUE(isLoaded(TESK_FAKE_PARSER));
  dlclose(pHandle);
  EXPECT_FALSE(isLoaded(TESK_FAKE_PARSER));

  // Opening another library closes the first.
  SharedLibrary again;
  ASSERT_TRUE(again.open(TESK_FAKE_PARSER));
  EXPECT_FALSE(again.open("/no/such/dir/lib.so"));
  EXPECT_FALSE(isLoaded(TESK_FAKE_PARSER));
  EXPECT_EQ(again.error(), "'/no/such/dir/lib.so': cannot open shared object file: No such file or directory");
}

}  // namespace
