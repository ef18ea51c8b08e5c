// File: HandlerLoaderTest.cpp
// The handler library loader with real libraries: failures and their trace
// texts, shared libraries and instance counts, the calls that land in a
// library, and closing at destruction.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"

namespace {

using hdltest::HandlerEnvironment;
using hdltest::HandlerModule;
using hdltest::lockIsFree;
using hdltest::state;
using hdltest::thrownCode;

// Each case runs twice against one loader, so a failed first attempt that left a stale table
// entry, a held lock or a set pointer would show up in the second. The fixture counters checked at
// the end add up both attempts.
TEST(HandlerLoader, CreationFailuresAreRaisedTracedAndLeaveNothingBehind) {
  struct Case {
    const char* kind;  // the service whose library is asked for; "" for an id without library
    int code;
    const char* trace;
    bool kept;        // the library stays in the table (it was opened and complete)
    std::string why;  // after the trace text and in the exception: the library and the reason
  };
  const std::string sNoDestroy = hdltest::fixturePath("no_destroy");
  // The rows follow how far creation gets: no path, a library that cannot be opened, one that
  // lacks a function, then two whose library is usable but whose instance is not. Only those last
  // two keep their table entry.
  const Case kCases[] = {
      {"", SERVER_CONFIG_LIBRARY_PATH_EMPTY, "SERVER_CONFIG_LIBRARY_PATH_EMPTY", false, ""},
      {"missing", SERVER_ENGINE_LIBRARY_LOADING_FAILED, "DLOPEN FAILED", false,
       "'/nonexistent/libtesk_nothing.so': cannot open shared object file: No such file or directory"},
      {"no_destroy", SERVER_ENGINE_LIBRARY_LOADING_FAILED, "Library loading failed", false,
       "'" + sNoDestroy + "': undefined symbol: DestroyInstance"},
      {"null_record", SERVER_ENGINE_HANDLER_CREATION_FAILED, "SERVER_ENGINE_HANDLER_CREATION_FAILED", true, ""},
      {"init_fails", SERVER_ENGINE_HANDLER_INIT_FAILED, "SERVER_ENGINE_HANDLER_INIT_FAILED", true, ""},
  };
  HandlerModule module;
  ASSERT_EQ(module.loaded(), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    // The empty kind takes 999, an id that none of the descriptor's services is expected to have.
    // For the others, libId gives -1 when the service is not in the deployment, which the next
    // check stops.
    const int iLibId = *c.kind ? HandlerModule::libId(c.kind) : 999;
    ASSERT_GT(iLibId, 0);
    // The second attempt starts again from the beginning.
    for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
      const long lMark = HandlerEnvironment::traceMark();
      // Starts as a non-null value, its own address, so that the null check below proves
      // createHandler cleared the pointer even though it threw.
      BasicHandler* pHandler = reinterpret_cast<BasicHandler*>(&pHandler);
      bool bConfigFamily = false;
      std::string sWhat;
      // The inner handlers only take notes and rethrow; thrownCode then turns the exception into
      // its code, or -1 if nothing was thrown. sWhat stays empty for a TeskConfigException, which
      // is fine because that case has no reason text to look for.
      const int iCode = thrownCode([&] {
        try {
          g_pHandlerLoader->createHandler(&pHandler, iLibId);
        } catch (TeskConfigException&) {
          bConfigFamily = true;
          throw;
        } catch (TeskException& e) {
          sWhat = e.what();
          throw;
        }
      });
      EXPECT_EQ(iCode, c.code);
      EXPECT_EQ(bConfigFamily, c.code == SERVER_CONFIG_LIBRARY_PATH_EMPTY);
      EXPECT_EQ(pHandler, nullptr);
      EXPECT_TRUE(HandlerEnvironment::traced(lMark, c.trace, "CRITICAL"));
      if (!c.why.empty()) {
        bool bNamed = false;
        // traced() compares only the beginning of an entry up to the colon. This loop wants the
        // whole text, so the library path and the reason must match exactly.
        for (const hdltest::TraceEntry& e : HandlerEnvironment::entriesSince(lMark))
          bNamed = bNamed || e.text == std::string(c.trace) + ": " + c.why;
        EXPECT_TRUE(bNamed);
        EXPECT_NE(sWhat.find(c.why), std::string::npos) << sWhat;
      }
      // 0 means the library is in the table without instances; -1 means the table has no entry for
      // the id.
      EXPECT_EQ(g_pHandlerLoader->getInstanceCount(iLibId), c.kept ? 0 : -1);
      EXPECT_TRUE(lockIsFree(*g_pHandlerLoader));
    }
  }
  // The incomplete library was closed again.
  EXPECT_EQ(dlopen(hdltest::fixturePath("no_destroy").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // An instance whose init failed got one fini and was destroyed, per attempt.
  FixtureState& rFailing = state("init_fails");
  // Two attempts with one instance each give 2 everywhere. The counts start from zero because
  // HandlerModule resets the observed fixtures' state when it is made.
  EXPECT_EQ(rFailing.created, 2);
  EXPECT_EQ(rFailing.inits, 2);
  EXPECT_EQ(rFailing.finis, 2);
  EXPECT_EQ(rFailing.destroyed, 2);
}

TEST(HandlerLoader, AThrowingInitPassesThroughAndTheInstanceIsDestroyed) {
  HandlerModule module;
  const int iLibId = HandlerModule::libId("init_throws");
  BasicHandler* pHandler = nullptr;
  // std::runtime_error is not a TeskException, so thrownCode would not catch it; the loader has to
  // let the library's own exception through unchanged.
  EXPECT_THROW(g_pHandlerLoader->createHandler(&pHandler, iLibId), std::runtime_error);
  EXPECT_EQ(pHandler, nullptr);
  EXPECT_EQ(g_pHandlerLoader->getInstanceCount(iLibId), 0);
  FixtureState& rState = state("init_throws");
  EXPECT_EQ(rState.created, 1);
  EXPECT_EQ(rState.finis, 1);
  EXPECT_EQ(rState.destroyed, 1);
  EXPECT_TRUE(lockIsFree(*g_pHandlerLoader));
}

TEST(HandlerLoader, OneLibraryServesManyInstancesAndCountsThem) {
  HandlerModule module;
  const int iLibId = HandlerModule::libId("object");
  BasicHandler* pFirst = nullptr;
  BasicHandler* pSecond = nullptr;
  ASSERT_EQ(g_pHandlerLoader->createHandler(&pFirst, iLibId), 0);
  ASSERT_EQ(g_pHandlerLoader->createHandler(&pSecond, iLibId), 0);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_NE(pFirst, pSecond);
  // A null cTable marks a handler written as a C++ object; a C handler carries its function table
  // there.
  EXPECT_EQ(pFirst->cTable, nullptr);
  EXPECT_EQ(g_pHandlerLoader->getInstanceCount(iLibId), 2);
  EXPECT_EQ(state("object").inits, 2);

  EXPECT_EQ(g_pHandlerLoader->deleteHandler(pFirst, iLibId), 0);
  EXPECT_EQ(g_pHandlerLoader->getInstanceCount(iLibId), 1);
  EXPECT_EQ(g_pHandlerLoader->deleteHandler(pSecond, iLibId), 0);
  // The library stays open with no instance; destroying them calls no fini.
  EXPECT_EQ(g_pHandlerLoader->getInstanceCount(iLibId), 0);
  EXPECT_EQ(state("object").destroyed, 2);
  EXPECT_EQ(state("object").finis, 0);

  // An id that was never loaded: raised without a trace entry, lock free.
  const long lMark = HandlerEnvironment::traceMark();
  // An empty record on the stack is enough, since the call is expected to be refused because of
  // the id.
  BasicHandler record{nullptr, nullptr};
  EXPECT_EQ(thrownCode([&] { g_pHandlerLoader->deleteHandler(&record, 999); }), SERVER_ENGINE_HANDLER_NOT_LOADED);
  EXPECT_TRUE(HandlerEnvironment::entriesSince(lMark).empty());
  EXPECT_TRUE(lockIsFree(*g_pHandlerLoader));
}

// Every operation of the object and C interfaces lands where it belongs.
TEST(HandlerLoader, CallsLandOnTheLibrarysOperations) {
  HandlerModule module;
  BasicHandler* pService = nullptr;
  ASSERT_EQ(g_pHandlerLoader->createHandler(&pService, HandlerModule::libId("service")), 0);
  FixtureState& rObject = state("service");
  EXPECT_EQ(rObject.inits, 1);
  // The cast is unchecked and relies on the "service" fixture creating a ServiceHandlerBase;
  // instance itself is read as a HandlerBase.
  ServiceHandlerBase* pObject = static_cast<ServiceHandlerBase*>(hdltest::objectOf(pService));
  EXPECT_EQ(pObject->invoke(nullptr), 0);
  EXPECT_EQ(pObject->onFault(nullptr), 0);
  EXPECT_EQ(pObject->init(), 0);
  EXPECT_EQ(pObject->fini(), 0);
  EXPECT_EQ(pObject->getType(), 0);
  EXPECT_EQ(pObject->getServiceStyle(), STYLE_RPC);
  // init, fini and getType leave no line in the log. The first two show up in the counters
  // instead: createHandler's init plus the direct one make 2, and only the direct fini counts,
  // making 1.
  EXPECT_EQ(rObject.takeLog(), "invoke service\nonFault service\ngetServiceStyle\n");
  EXPECT_EQ(rObject.inits, 2);
  EXPECT_EQ(rObject.finis, 1);

  BasicHandler* pC = nullptr;
  ASSERT_EQ(g_pHandlerLoader->createHandler(&pC, HandlerModule::libId("c")), 0);
  FixtureState& rC = state("c");
  ASSERT_NE(pC->cTable, nullptr);
  EXPECT_EQ(rC.inits, 1);
  IMessageData_C msg{nullptr, nullptr};
  // A C handler is called through its table, with the instance passed explicitly as the first
  // argument.
  EXPECT_EQ(pC->cTable->invoke(pC->instance, &msg), 0);
  pC->cTable->onFault(pC->instance, &msg);
  EXPECT_EQ(pC->cTable->getBindingStyle(pC->instance), STYLE_DOCUMENT);
  EXPECT_EQ(rC.takeLog(), "c invoke\nc onFault\n");

  EXPECT_EQ(g_pHandlerLoader->deleteHandler(pService, HandlerModule::libId("service")), 0);
  EXPECT_EQ(g_pHandlerLoader->deleteHandler(pC, HandlerModule::libId("c")), 0);
  EXPECT_EQ(rObject.destroyed, 1);
  EXPECT_EQ(rC.destroyed, 1);
}

TEST(HandlerLoader, DestructionReportsLibrariesWithLiveInstances) {
  // Declared outside the block because the instance must outlive the module and its loader.
  BasicHandler* pLive = nullptr;
  long lMark = 0;
  {
    HandlerModule module;
    BasicHandler* pReturned = nullptr;
    ASSERT_EQ(g_pHandlerLoader->createHandler(&pLive, HandlerModule::libId("object")), 0);
    ASSERT_EQ(g_pHandlerLoader->createHandler(&pReturned, HandlerModule::libId("service")), 0);
    ASSERT_EQ(g_pHandlerLoader->deleteHandler(pReturned, HandlerModule::libId("service")), 0);
    // Marked just before the block ends, so the entries read afterwards are those written from the
    // module's destruction on.
    lMark = HandlerEnvironment::traceMark();
  }
  int iReports = 0;
  for (const hdltest::TraceEntry& e : HandlerEnvironment::entriesSince(lMark)) {
    // rfind with position 0 matches only at the start of the text, so this skips every entry that
    // is not such a report.
    if (e.text.rfind("Handler library closed with live instances:", 0) != 0) continue;
    ++iReports;
    EXPECT_EQ(e.level, "WARN");
    EXPECT_NE(e.text.find(hdltest::fixturePath("object")), std::string::npos);
  }
  // Two libraries were open, but "service" had its instance returned, so only "object" is
  // reported.
  EXPECT_EQ(iReports, 1);
  // This program keeps the library open: the instance can still be released.
  auto pfnDestroy = reinterpret_cast<DELETE_OBJECT1>(dlsym(HandlerEnvironment::library("object"), "DestroyInstance"));
  ASSERT_NE(pfnDestroy, nullptr);
  pfnDestroy(pLive);
}

}  // namespace
