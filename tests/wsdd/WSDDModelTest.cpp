// File: WSDDModelTest.cpp
// The deployment model through its own operations.
#include <gtest/gtest.h>

#include "WsddTestSupport.h"

using wsddtest::describe;

namespace {

// The caller owns the returned object until a call takes it over. The tests hand it to addHandler
// without deleting it, but delete it themselves when removeHandler returns anything other than 0.
WSDDHandler* makeHandler(const char* pcName, const char* pcLib) {
  WSDDHandler* pHandler = new WSDDHandler;
  pHandler->setName(pcName);
  pHandler->setLibName(pcLib);
  return pHandler;
}

// Only the name is set, which is enough both for an entry to deploy and for the argument of
// removeService, which finds its target by name.
WSDDService* makeService(const char* pcName) {
  WSDDService* pService = new WSDDService;
  pService->setName(pcName);
  return pService;
}

TEST(Service, ProviderTable) {
  struct Case {
    const char* pcRead;
    PROVIDERTYPE type;
    const char* pcWritten;
  };
  const Case kCases[] = {
      {"C:RPC", PROVIDER_C_RPC, "C:RPC"},       {"C:DOCUMENT", PROVIDER_C_DOCUMENT, "C:DOCUMENT"},
      {"CPP:RPC", PROVIDER_CPP_RPC, "CPP:RPC"}, {"CPP:DOCUMENT", PROVIDER_CPP_DOCUMENT, "CPP:DOCUMENT"},
      {"MS:COM", PROVIDER_COM, "COM"},         // written differently from how it is read
      {"COM", PROVIDER_UNKNOWN, "unknown"},    // so it reads back unknown
      {"c:rpc", PROVIDER_UNKNOWN, "unknown"},  // case-sensitive
      {"", PROVIDER_UNKNOWN, "unknown"},        {nullptr, PROVIDER_UNKNOWN, "unknown"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcRead ? c.pcRead : "(null)");
    WSDDService service;
    // Starting from a known provider shows that an unmatched text resets the value instead of
    // leaving it: "COM" after "CPP:RPC" gives PROVIDER_UNKNOWN, not PROVIDER_CPP_RPC.
    service.setProvider("CPP:RPC");
    service.setProvider(c.pcRead);
    EXPECT_EQ(service.getProvider(), c.type);
    EXPECT_STREQ(service.getProviderString(), c.pcWritten);
  }
}

TEST(Handler, ScopeAndParameters) {
  struct Case {
    const char* pcScope;
    int iScope;
  };
  const Case kCases[] = {{"application", HANDLER_SCOPE_APPLICATION},
                         {"session", HANDLER_SCOPE_SESSION},
                         {"request", HANDLER_SCOPE_REQUEST},
                         {"Application", HANDLER_SCOPE_REQUEST},  // case-sensitive
                         {nullptr, HANDLER_SCOPE_REQUEST}};
  for (const Case& c : kCases) {
    WSDDHandler handler;
    // Session differs from the default, so a rejected text such as "Application" must actively
    // fall back to request scope to pass.
    handler.setScope("session");
    handler.setScope(c.pcScope);
    EXPECT_EQ(handler.getScope(), c.iScope) << (c.pcScope ? c.pcScope : "(null)");
  }

  // A fresh handler has no parameter list at all, so callers must check for null before walking
  // it; looking up a single parameter already copes with that.
  WSDDHandler handler;
  EXPECT_EQ(handler.getScope(), HANDLER_SCOPE_REQUEST);
  EXPECT_STREQ(handler.getDescription(), "No description provided");
  EXPECT_EQ(handler.getLibId(), 0);
  EXPECT_EQ(handler.getParameterList(), nullptr);
  EXPECT_EQ(handler.getParameter("a"), nullptr);
  // Adding an existing key replaces its value, and keys differ by case: a=1, a=2, B=3 leaves a=2
  // and B=3, hence the size of 2.
  handler.addParameter("a", "1");
  handler.addParameter("a", "2");
  handler.addParameter("B", "3");
  EXPECT_STREQ(handler.getParameter("a"), "2");
  EXPECT_EQ(handler.getParameter("A"), nullptr);
  ASSERT_NE(handler.getParameterList(), nullptr);
  EXPECT_EQ(handler.getParameterList()->size(), 2u);
}

TEST(Service, AllowedMethodsAndRoles) {
  WSDDService service;
  EXPECT_FALSE(service.isAllowedMethod("add"));  // an empty list allows nothing
  service.addAllowedMethod("add");
  service.addAllowedMethod("add");
  EXPECT_TRUE(service.isAllowedMethod("add"));
  EXPECT_FALSE(service.isAllowedMethod("Add"));
  EXPECT_FALSE(service.isAllowedMethod(nullptr));
  EXPECT_EQ(service.getAllowedMethods().size(), 2u);  // repeats kept
  // The asterisk is stored as one more entry and matches whatever name is asked for, so the names
  // listed beside it no longer restrict anything.
  service.addAllowedMethod("*");
  EXPECT_TRUE(service.isAllowedMethod("anything"));

  // Roles follow the same rule as methods: with no entries, every role asked for here is refused
  // until it or an asterisk is added.
  EXPECT_FALSE(service.isAllowedRole("admin"));
  service.addAllowedRole("admin");
  EXPECT_TRUE(service.isAllowedRole("admin"));
  EXPECT_FALSE(service.isAllowedRole("user"));
  service.addAllowedRole("*");
  EXPECT_TRUE(service.isAllowedRole("user"));
}

TEST(Deployment, ServicesByName) {
  WSDDDeployment deployment;
  EXPECT_EQ(deployment.getWSDDServiceMap(), nullptr);
  EXPECT_EQ(deployment.getService("a"), nullptr);
  WSDDService* pGone = makeService("a");
  EXPECT_EQ(deployment.removeService(pGone), 3);  // nothing there: left to the caller
  delete pGone;

  WSDDService* pFirst = makeService("a");
  pFirst->setDescription("first");
  EXPECT_EQ(deployment.addService(pFirst), 0);
  WSDDService* pSecond = makeService("a");
  pSecond->setDescription("second");
  EXPECT_EQ(deployment.addService(pSecond), 0);  // refused and destroyed
  // addService returned 0 for the duplicate too, so the result cannot tell the cases apart; only
  // the stored pointer and description show that the first service stayed. pSecond must not be
  // used from here on.
  EXPECT_EQ(deployment.getService("a"), pFirst);
  EXPECT_STREQ(deployment.getService("a")->getDescription(), "first");
  EXPECT_EQ(deployment.getService("A"), nullptr);
  EXPECT_EQ(deployment.getService(nullptr), nullptr);

  // The argument is a separate object that merely carries the name. With result 0 it no longer
  // belongs to the caller, so nothing deletes it here, unlike after the result 3 above.
  EXPECT_EQ(deployment.removeService(makeService("a")), 0);
  EXPECT_EQ(deployment.getService("a"), nullptr);
  ASSERT_NE(deployment.getWSDDServiceMap(), nullptr);
  EXPECT_TRUE(deployment.getWSDDServiceMap()->empty());
}

TEST(Deployment, ChainsAndTransports) {
  WSDDDeployment deployment;
  EXPECT_EQ(deployment.getGlobalRequestFlowHandlers(), nullptr);
  EXPECT_EQ(deployment.getTransportRequestFlowHandlers(TESK_PROTOCOL_HTTP), nullptr);
  // The first flag picks the global chains (true) or those of a transport (false), the second the
  // request flow (true) or the response flow (false). Handlers keep the order in which they were
  // added.
  deployment.addHandler(true, true, makeHandler("g1", "l1"));
  deployment.addHandler(true, true, makeHandler("g2", "l2"));
  deployment.addHandler(true, false, makeHandler("g3", "l3"));
  deployment.addHandler(false, false, makeHandler("t1", "l4"), TESK_PROTOCOL_HTTP);
  // Handlers added directly carry library id 0 and enter nothing in the library table; ids appear
  // when a descriptor is read. A dash marks a flow that has no list, as opposed to an empty one.
  EXPECT_EQ(describe(deployment),
            "global [g1(l1#0) g2(l2#0)] [g3(l3#0)]\ntransport 1 - [t1(l4#0)]\nno services\nlibraries\n");
  EXPECT_EQ(deployment.getTransportRequestFlowHandlers(TESK_PROTOCOL_SMTP), nullptr);
  EXPECT_EQ(deployment.getTransportResponseFlowHandlers(TESK_PROTOCOL_SMTP), nullptr);

  WSDDService service;
  EXPECT_EQ(service.getRequestFlowHandlers(), nullptr);
  service.addHandler(true, makeHandler("s1", "l5"));
  service.addHandler(true, makeHandler("s2", "l5"));
  EXPECT_EQ(wsddtest::describeChain(service.getRequestFlowHandlers()), "[s1(l5#0) s2(l5#0)]");
  EXPECT_EQ(service.getResponseFlowHandlers(), nullptr);
}

// Handlers are removed by library name, first match only; the library table
// loses the name unless something deployed still uses it.
TEST(Deployment, RemoveHandler) {
  // Ids follow the order in which libraries first appear: la=1, lc=2, lt=3, lx=4. Handler x stands
  // outside any flow, so lx is in the table with no deployed handler using it.
  const char* const kSetup =
      "<deployment><globalConfiguration><requestFlow><handler name=\"a\" type=\"la\"/>"
      "<handler name=\"b\" type=\"la\"/><handler name=\"c\" type=\"lc\"/></requestFlow></globalConfiguration>"
      "<transport name=\"http\"><requestFlow><handler name=\"t\" type=\"lt\"/></requestFlow></transport>"
      "<handler name=\"x\" type=\"lx\"/></deployment>";
  struct Case {
    const char* pcName;
    bool bGlobal, bRequest;
    TESK_PROTOCOL_TYPE protocol;
    const char* pcLib;
    // 0 means a handler was removed and the passed object taken over; 2 means none matched and the
    // object stays with the caller.
    int iResult;
    const char* pcPicture;
  };
  // Removing by la takes a but leaves b, so la=1 stays in the table. Removing by lc takes its only
  // handler, so lc goes, while the other ids keep their values and leave a gap at 2.
  const Case kCases[] = {
      {"FirstOfTwo", true, true, TESK_PROTOCOL_HTTP, "la", 0,
       "global [b(la#1) c(lc#2)] -\ntransport 1 [t(lt#3)] -\nno services\nlibraries la=1,lc=2,lt=3,lx=4\n"},
      {"LastOfItsLibrary", true, true, TESK_PROTOCOL_HTTP, "lc", 0,
       "global [a(la#1) b(la#1)] -\ntransport 1 [t(lt#3)] -\nno services\nlibraries la=1,lt=3,lx=4\n"},
      {"NoResponseChain", true, false, TESK_PROTOCOL_HTTP, "la", 2,
       "global [a(la#1) b(la#1) c(lc#2)] -\ntransport 1 [t(lt#3)] -\nno services\nlibraries la=1,lc=2,lt=3,lx=4\n"},
      // Nothing matched, yet a library nothing uses leaves the table.
      {"UnusedLibrary", true, true, TESK_PROTOCOL_HTTP, "lx", 2,
       "global [a(la#1) b(la#1) c(lc#2)] -\ntransport 1 [t(lt#3)] -\nno services\nlibraries la=1,lc=2,lt=3\n"},
      {"Transport", false, true, TESK_PROTOCOL_HTTP, "lt", 0,
       "global [a(la#1) b(la#1) c(lc#2)] -\ntransport 1 [] -\nno services\nlibraries la=1,lc=2,lx=4\n"},
      {"OtherProtocol", false, true, TESK_PROTOCOL_SMTP, "lt", 2,
       "global [a(la#1) b(la#1) c(lc#2)] -\ntransport 1 [t(lt#3)] -\nno services\nlibraries la=1,lc=2,lt=3,lx=4\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    // Each case needs its own deployment, because a removal changes both the chains and the
    // library table.
    WSDDDeployment deployment;
    ASSERT_EQ(deployment.updateWSDD(kSetup), 0);
    // The name matches no deployed handler, which proves that the library alone decides.
    WSDDHandler* pPassed = makeHandler("any-name", c.pcLib);
    EXPECT_EQ(deployment.removeHandler(c.bGlobal, c.bRequest, pPassed, c.protocol), c.iResult);
    if (c.iResult != 0) delete pPassed;
    EXPECT_EQ(describe(deployment), c.pcPicture);
  }

  // The same object can be passed twice because result 2 leaves it with the caller, who deletes it
  // once at the end.
  WSDDDeployment empty;
  WSDDHandler* pPassed = makeHandler("h", "l");
  EXPECT_EQ(empty.removeHandler(false, true, pPassed), 2);  // no transport object
  EXPECT_EQ(empty.removeHandler(true, true, pPassed), 2);
  delete pPassed;
}

TEST(Deployment, LibraryOfAServiceStaysWhileAnotherUsesIt) {
  WSDDDeployment deployment;
  ASSERT_EQ(
      deployment.updateWSDD("<deployment><service name=\"a\"><parameter name=\"className\" value=\"lib\"/></service>"
                            "<service name=\"b\"><parameter name=\"className\" value=\"lib\"/></service></deployment>"),
      0);
  // Both services name the same library and so share one id. It is saved now because b is gone by
  // the time of the last lookup.
  const int iId = deployment.getService("b")->getLibId();
  // Removing a leaves b still using the library, so the id resolves; removing b drops the table
  // entry, and the same id then yields null.
  EXPECT_EQ(deployment.removeService(makeService("a")), 0);
  EXPECT_STREQ(deployment.getLibName(iId), "lib");
  EXPECT_EQ(deployment.removeService(makeService("b")), 0);
  EXPECT_EQ(deployment.getLibName(iId), nullptr);
  // 0 is the id of a handler or service without an assigned library, so it must not resolve to a
  // name.
  EXPECT_EQ(deployment.getLibName(0), nullptr);
}

}  // namespace
