// File: WSDDReaderTest.cpp
// The descriptor reader: small descriptors from memory and from a file, each
// compared with the picture of the deployment it leaves.
#include <gtest/gtest.h>

#include "WsddTestSupport.h"
#include "wsdd/WSDDDocument.h"
#include "wsdd/WSDDKeywords.h"

using wsddtest::describe;
using wsddtest::ScratchDir;

namespace {

const char kNoChange[] = "global - -\nno services\nlibraries\n";

struct ReaderCase {
  const char* pcName;
  const char* pcBefore;  // applied first (null: nothing)
  const char* pcText;
  int iResult;
  const char* pcPicture;
};

const ReaderCase kReaderCases[] = {
    {"FullDeployment", nullptr,
     "<deployment xmlns=\"urn:x\">"
     "<globalConfiguration>"
     "<requestFlow><handler name=\"log\" type=\"liblog.so\" description=\"logs\">"
     "<parameter name=\"file\" value=\"/tmp/x\"/><parameter name=\"scope\" value=\"application\"/>"
     "</handler></requestFlow>"
     "<responseFlow><handler name=\"sig\" type=\"libsig.so\"/></responseFlow>"
     "</globalConfiguration>"
     "<transport name=\"http\"><requestFlow><handler name=\"auth\" type=\"libauth.so\"/></requestFlow></transport>"
     "<transport name=\"smtp\"><responseFlow><handler name=\"mail\" type=\"libmail.so\"/></responseFlow></transport>"
     "<service name=\"Calc\" provider=\"CPP:RPC\" description=\"A calculator\">"
     "<parameter name=\"className\" value=\"libcalc.so\"/>"
     "<parameter name=\"allowedMethods\" value=\"add sub \"/>"
     "<parameter name=\"allowedRoles\" value=\"admin,user,\"/>"
     "<parameter name=\"scope\" value=\"session\"/>"
     "<parameter name=\"precision\" value=\"2\"/>"
     "<requestFlow><handler name=\"chk\" type=\"libchk.so\"><parameter name=\"level\" "
     "value=\"3\"/></handler></requestFlow>"
     "</service>"
     "</deployment>",
     0,
     "global [log(liblog.so#1 s1 {file=/tmp/x} \"logs\")] [sig(libsig.so#2)]\n"
     "transport 1 [auth(libauth.so#3)] -\n"
     "transport 3 - [mail(libmail.so#4)]\n"
     "service Calc(libcalc.so#5 s2 {precision=2} \"A calculator\") provider=3 methods=[add|sub] "
     "roles=[admin|user] [chk(libchk.so#6 {level=3})] -\n"
     "libraries liblog.so=1,libsig.so=2,libauth.so=3,libmail.so=4,libcalc.so=5,libchk.so=6\n"},

    // A handler outside any flow has no effect, but its library is entered.
    {"HandlerAtTopLevel", nullptr,
     "<deployment><handler name=\"h\" type=\"libh.so\"><parameter name=\"a\" value=\"1\"/></handler></deployment>", 0,
     "global - -\nno services\nlibraries libh.so=1\n"},

    // Parameters of the global configuration and of a flow outside a handler.
    {"ParametersWithoutOwner", nullptr,
     "<deployment><globalConfiguration><parameter name=\"a\" value=\"1\"/>"
     "<requestFlow><parameter name=\"b\" value=\"2\"/><handler name=\"h\" type=\"l\"/>"
     "<parameter name=\"c\" value=\"3\"/></requestFlow></globalConfiguration></deployment>",
     0, "global [h(l#1)] -\nno services\nlibraries l=1\n"},

    // A transport of any other name files its handlers under protocol 1.
    {"UnknownTransportName", nullptr,
     "<deployment><transport name=\"ftp\"><requestFlow><handler name=\"h\" type=\"l\"/></requestFlow>"
     "</transport></deployment>",
     0, "global - -\ntransport 1 [h(l#1)] -\nno services\nlibraries l=1\n"},

    // The same library gets the same id; a new one the largest id plus one.
    {"SharedLibraryIds",
     "<deployment><globalConfiguration><requestFlow><handler name=\"a\" type=\"la\"/>"
     "<handler name=\"b\" type=\"lb\"/></requestFlow></globalConfiguration></deployment>",
     "<deployment><globalConfiguration><responseFlow><handler name=\"c\" type=\"lb\"/>"
     "<handler name=\"d\" type=\"lc\"/></responseFlow></globalConfiguration></deployment>",
     0, "global [a(la#1) b(lb#2)] [c(lb#2) d(lc#3)]\nno services\nlibraries la=1,lb=2,lc=3\n"},

    // Attribute order does not matter; a parameter lacking a name or a value
    // is ignored.
    {"ParameterAttributes", nullptr,
     "<deployment><service name=\"s\"><parameter value=\"v1\" name=\"k1\"/><parameter name=\"k2\"/>"
     "<parameter value=\"v3\"/><parameter name=\"k4\" value=\"\"/></service></deployment>",
     0, "global - -\nservice s(#0 {k1=v1,k4=}) provider=0 methods=[] roles=[] - -\nlibraries\n"},

    // Pieces end at a blank (methods) or a comma (roles); the rest of a method
    // list is dropped, while a role after the last comma counts (service d: a
    // restriction is never lost); nothing is trimmed; an asterisk allows
    // everything.
    {"ListSplitting", nullptr,
     "<deployment>"
     "<service name=\"a\"><parameter name=\"allowedMethods\" value=\"m1 m2\"/>"
     "<parameter name=\"allowedRoles\" value=\"r1, r2,\"/></service>"
     "<service name=\"b\"><parameter name=\"allowedMethods\" value=\"m1  m&#9;2 \"/></service>"
     "<service name=\"c\"><parameter name=\"allowedMethods\" value=\"x *y\"/>"
     "<parameter name=\"allowedRoles\" value=\"*\"/></service>"
     "<service name=\"d\"><parameter name=\"allowedRoles\" value=\"admin\"/></service>"
     "<service name=\"e\"><parameter name=\"allowedRoles\" value=\"a,b\"/></service>"
     "</deployment>",
     0,
     "global - -\n"
     "service a(#0) provider=0 methods=[m1] roles=[r1| r2] - -\n"
     "service b(#0) provider=0 methods=[m1||m\t2] roles=[] - -\n"
     "service c(#0) provider=0 methods=[*] roles=[*] - -\n"
     "service d(#0) provider=0 methods=[] roles=[admin] - -\n"
     "service e(#0) provider=0 methods=[] roles=[a|b] - -\n"
     "libraries\n"},

    // Providers and scopes are matched exactly.
    {"ProvidersAndScopes", nullptr,
     "<deployment>"
     "<service name=\"a\" provider=\"MS:COM\"><parameter name=\"scope\" value=\"Application\"/></service>"
     "<service name=\"b\" provider=\"COM\"><parameter name=\"scope\" value=\"application\"/></service>"
     "<service name=\"c\" provider=\"c:rpc\"/><service name=\"d\" provider=\"C:DOCUMENT\"/>"
     "</deployment>",
     0,
     "global - -\n"
     "service a(#0) provider=5 methods=[] roles=[] - -\n"
     "service b(#0 s1) provider=0 methods=[] roles=[] - -\n"
     "service c(#0) provider=0 methods=[] roles=[] - -\n"
     "service d(#0) provider=2 methods=[] roles=[] - -\n"
     "libraries\n"},

    // An element of unknown name is skipped with everything inside it; the
    // section it stands in goes on.
    {"UnknownElementsSkipped", nullptr,
     "<deployment>"
     "<extra><service name=\"hidden\"/></extra>"
     "<service name=\"s\"><chain><parameter name=\"className\" value=\"bad\"/></chain>"
     "<parameter name=\"className\" value=\"good\"><service name=\"inner\"/></parameter>"
     "<requestFlow><handler name=\"h\" type=\"lh\"><handler name=\"nested\" type=\"ln\"/>"
     "<namespace/></handler><requestFlow/></requestFlow></service>"
     "<transport name=\"smtp\"><parameter name=\"x\" value=\"y\"/><junk/>"
     "<responseFlow><handler name=\"t\" type=\"lt\"/></responseFlow></transport>"
     "</deployment>",
     0,
     "global - -\ntransport 3 - [t(lt#3)]\n"
     "service s(good#1) provider=0 methods=[] roles=[] [h(lh#2)] -\n"
     "libraries good=1,lh=2,lt=3\n"},

    // A second service of the same name is ignored.
    {"DuplicateService", nullptr,
     "<deployment><service name=\"s\" description=\"first\"/><service name=\"s\" description=\"second\"/></deployment>",
     0, "global - -\nservice s(#0 \"first\") provider=0 methods=[] roles=[] - -\nlibraries\n"},

    // A document of another vocabulary changes nothing.
    {"OtherRoot", nullptr, "<other><service name=\"s\"/></other>", 0, kNoChange},

    // Undeploying: services by name, handlers by library; what is not there is
    // ignored. A handler undeployed inside a service section is looked for in
    // the service being read; the whole service goes at its end.
    {"Undeploy",
     "<deployment><globalConfiguration><requestFlow><handler name=\"a\" type=\"la\"/>"
     "<handler name=\"b\" type=\"lb\"/></requestFlow></globalConfiguration>"
     "<transport name=\"http\"><responseFlow><handler name=\"t\" type=\"lt\"/></responseFlow></transport>"
     "<service name=\"s1\"><parameter name=\"className\" value=\"ls\"/>"
     "<requestFlow><handler name=\"c\" type=\"lc\"/></requestFlow></service>"
     "<service name=\"s2\"><parameter name=\"className\" value=\"ls\"/></service></deployment>",
     "<undeployment><globalConfiguration><requestFlow><handler name=\"other-name\" type=\"la\"/>"
     "<handler type=\"missing\"/></requestFlow><responseFlow><handler type=\"lb\"/></responseFlow>"
     "</globalConfiguration>"
     "<transport name=\"smtp\"><responseFlow><handler type=\"lt\"/></responseFlow></transport>"
     "<service name=\"s1\"><requestFlow><handler type=\"lc\"/></requestFlow></service>"
     "<service name=\"absent\"/></undeployment>",
     0,
     // la goes with the last handler of its library; ls stays, s2 still uses it.
     "global [b(lb#2)] -\ntransport 1 - [t(lt#3)]\n"
     "service s2(ls#4) provider=0 methods=[] roles=[] - -\n"
     "libraries lb=2,lt=3,ls=4,lc=5\n"},

    // Removing the last service leaves an empty map, not none.
    {"UndeployLastService", "<deployment><service name=\"s\"/></deployment>",
     "<undeployment><service name=\"s\"/></undeployment>", 0, "global - -\nlibraries\n"},

    // Texts that cannot be read change nothing, also what they had applied.
    {"NotWellFormed", nullptr, "<deployment><service name=\"s\"></deployment>", -1, kNoChange},
    {"CutShort", nullptr, "<deployment><service name=\"s\"/><service name=\"t\"", -1, kNoChange},
    {"NotXml", nullptr, "this is no descriptor", -1, kNoChange},
};

void PrintTo(const ReaderCase& c, std::ostream* pOut) { *pOut << c.pcName; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, LeavesTheDeploymentPictured) {
  const ReaderCase& c = GetParam();
  WSDDDeployment deployment;
  if (c.pcBefore != nullptr) {
    ASSERT_EQ(deployment.updateWSDD(c.pcBefore), 0);
  }
  EXPECT_EQ(deployment.updateWSDD(c.pcText), c.iResult);
  const std::string sPicture = describe(deployment);
  if (c.pcBefore != nullptr && c.iResult != 0) {
    WSDDDeployment before;
    before.updateWSDD(c.pcBefore);
    EXPECT_EQ(sPicture, describe(before));
  } else {
    EXPECT_EQ(sPicture, c.pcPicture);
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReaderTable, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.pcName; });

TEST(Reader, DuplicateServiceIsLoggedAsWarning) {
  WSDDDeployment deployment;
  ASSERT_EQ(deployment.updateWSDD("<deployment><service name=\"s\"/><service name=\"s\"/></deployment>"), 0);
  const std::string sLog = wsddtest::ParserEnvironment::log();
  EXPECT_NE(sLog.find(" WARN [WSDDDeployment.cpp:"), std::string::npos);
  EXPECT_NE(sLog.find("The service already exists and the attempt to re-deploy             is ignored:"),
            std::string::npos);
}

TEST(Reader, LoadsFromFileAndReportsFailure) {
  ScratchDir dir;
  dir.write("good.wsdd",
            "<?xml version=\"1.0\"?>\n<deployment>\n  <service name=\"s\" provider=\"C:RPC\">\n"
            "    <parameter name=\"className\" value=\"libs.so\"/>\n  </service>\n</deployment>\n");
  dir.write("bad.wsdd", "<deployment><service name=\"s\">");

  struct Case {
    const char* pcFile;  // null: a null path
    int iResult;
    const char* pcStdout;
    const char* pcPicture;
  };
  const Case kCases[] = {
      {"good.wsdd", 0, "", "service s(libs.so#1) provider=1 methods=[] roles=[] - -\nlibraries libs.so=1\n"},
      {"bad.wsdd", -1, "wsdd loading failed\n", "no services\nlibraries\n"},
      {"missing.wsdd", -1, "wsdd loading failed\n", "no services\nlibraries\n"},
      {nullptr, -1, "wsdd loading failed\n", "no services\nlibraries\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcFile ? c.pcFile : "(null)");
    WSDDDeployment deployment;
    const std::string sPath = c.pcFile ? dir.path(c.pcFile) : "";
    const size_t iLogBefore = wsddtest::ParserEnvironment::log().size();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(deployment.loadWSDD(c.pcFile ? sPath.c_str() : nullptr), c.iResult);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.pcStdout);
    EXPECT_EQ(describe(deployment), std::string("global - -\n") + c.pcPicture);
    // The path is kept also when loading fails, but a null one is not.
    EXPECT_EQ(deployment.getWSDDPath(), sPath);
    const std::string sNewLog = wsddtest::ParserEnvironment::log().substr(iLogBefore);
    EXPECT_EQ(sNewLog.find("Deployment descripter loading failed:") != std::string::npos, c.iResult != 0);
  }
}

TEST(Reader, LibraryIdsContinueFromTheTable) {
  WSDDLibraryMap libraries = {{"old", 7}, {"older", 3}};
  WSDDDeployment deployment;
  WSDDDocument document(&libraries);
  ASSERT_EQ(document.updateDeployment("<deployment><service name=\"s\"><parameter name=\"className\" "
                                      "value=\"new\"/></service><service name=\"t\"><parameter "
                                      "name=\"className\" value=\"old\"/></service></deployment>",
                                      &deployment),
            0);
  EXPECT_EQ(libraries.at("new"), 8);
  EXPECT_EQ(deployment.getService("s")->getLibId(), 8);
  EXPECT_EQ(deployment.getService("t")->getLibId(), 7);
  EXPECT_EQ(document.updateDeployment(nullptr, &deployment), -1);
}

// The byte sources deliver the text in pieces of any size.
TEST(ByteSources, MemoryAndFileDeliverTheWholeText) {
  const std::string sText = "<deployment>0123456789</deployment>";
  ScratchDir dir;
  dir.write("f", sText);
  const std::string sPath = dir.path("f");
  for (int iCapacity : {2, 3, 7, 64}) {
    SCOPED_TRACE(iCapacity);
    WSDDDocument::WSDDMemBufInputStream memory(sText.c_str());
    WSDDDocument::WSDDFileInputStream file(sPath.c_str());
    for (TeskIOStream* pStream : {static_cast<TeskIOStream*>(&memory), static_cast<TeskIOStream*>(&file)}) {
      std::string sGot;
      std::vector<char> buffer(iCapacity, 'x');
      int iStatus;
      int iCalls = 0;
      do {
        int iLength = iCapacity;
        iStatus = pStream->getBytes(buffer.data(), &iLength);
        ASSERT_NE(iStatus, STREAM_FAILED);
        ASSERT_LE(iLength, iCapacity);
        sGot.append(buffer.data(), iLength);
        ASSERT_LT(++iCalls, 100);
      } while (iStatus == STREAM_HAS_DATA);
      EXPECT_EQ(sGot, sText);
      // The end stays the end.
      int iLength = iCapacity;
      EXPECT_EQ(pStream->getBytes(buffer.data(), &iLength), STREAM_AT_END);
      EXPECT_EQ(iLength, 0);
    }
  }
  // The memory source leaves room for a NUL after what it delivers.
  WSDDDocument::WSDDMemBufInputStream memory("abc");
  char ac[3] = {'x', 'x', 'x'};
  int iLength = 3;
  EXPECT_EQ(memory.getBytes(ac, &iLength), STREAM_HAS_DATA);
  EXPECT_EQ(iLength, 2);
  EXPECT_STREQ(ac, "ab");
}

TEST(ByteSources, Failures) {
  char ac[16];
  int iLength = sizeof ac;
  WSDDDocument::WSDDMemBufInputStream none(nullptr);
  EXPECT_EQ(none.getBytes(ac, &iLength), STREAM_FAILED);
  iLength = sizeof ac;
  WSDDDocument::WSDDFileInputStream missing("/nonexistent/tesk/descriptor.wsdd");
  EXPECT_EQ(missing.getBytes(ac, &iLength), STREAM_FAILED);
  EXPECT_EQ(missing.sendBytes("x", nullptr), 0);
}

TEST(Keywords, InitializeKeepsTheWords) {
  WSDDKeywords::initialize();
  WSDDKeywords::initialize();
  EXPECT_STREQ(WSDDKeywords::kw_glconf, "globalConfiguration");
  EXPECT_STREQ(WSDDKeywords::kw_scope_ses, "session");
  WSDDKeywords::unInitialize();
  EXPECT_STREQ(WSDDKeywords::kw_am, "allowedMethods");
}

}  // namespace
