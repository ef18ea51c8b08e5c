// File: WSDDWriterTest.cpp
// The descriptor writer: its exact bytes, and read-write-read round trips.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "WsddTestSupport.h"

using wsddtest::describe;
using wsddtest::ScratchDir;

namespace {

// Starts every expected text in the exact-byte tests. It is a std::string so that + can join a
// literal to it, and it ends in a line break, so what follows starts on a fresh line.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<deployment xmlns=\"http://tesk.invalid/tesk/wsdd/\" xmlns:C=\"http://tesk.invalid/tesk/wsdd/providers/C\" "
    "xmlns:CPP=\"http://tesk.invalid/tesk/wsdd/providers/CPP\">\n";

// Returns a handler made with new. The tests hand it to a deployment or a service and never delete
// it themselves.
WSDDHandler* makeHandler(const char* pcName, const char* pcLib) {
  WSDDHandler* pHandler = new WSDDHandler;
  pHandler->setName(pcName);
  pHandler->setLibName(pcLib);
  return pHandler;
}

// A deployment whose descriptor path is dir/name, loaded from an empty
// deployment document.
class WriterTest : public ::testing::Test {
 protected:
  // Loading is what gives the deployment the path that saveWSDD() later writes to. The ASSERT
  // makes a failed load skip the test body.
  void SetUp() override {
    m_Dir.write("d.wsdd", "<deployment/>");
    ASSERT_EQ(m_Deployment.loadWSDD(m_Dir.path("d.wsdd").c_str()), 0);
  }
  // Saves over the loaded descriptor and returns the bytes now on disk. The check is an EXPECT
  // because gtest's ASSERT macros need a function that returns void.
  std::string saved() {
    EXPECT_EQ(m_Deployment.saveWSDD(), 0);
    return m_Dir.read("d.wsdd");
  }
  // Declared before the deployment, so it is destroyed after it and the folder outlives the
  // deployment.
  ScratchDir m_Dir;
  WSDDDeployment m_Deployment;
};

TEST_F(WriterTest, EmptyDeployment) {
  // The globalConfiguration element is written even with no handlers in it, and no line break
  // follows the closing deployment tag.
  EXPECT_EQ(saved(), kHead + "\t<globalConfiguration>\n\t</globalConfiguration>\n</deployment>");
}

TEST_F(WriterTest, EveryPartOfTheLayout) {
  WSDDHandler* pGlobal = makeHandler("g", "lg");
  pGlobal->addParameter("b", "2");
  pGlobal->addParameter("a", "1");
  pGlobal->setScope("application");  // written as a parameter after the others
  pGlobal->setDescription("not written");
  m_Deployment.addHandler(true, true, pGlobal);
  // A response chain that exists but is empty is written.
  m_Deployment.addHandler(true, false, makeHandler("gone", "lgone"));
  WSDDHandler* pGone = makeHandler("", "lgone");
  ASSERT_EQ(m_Deployment.removeHandler(true, false, pGone), 0);
  // Protocols 1 to 3, each with one direction only; 2 has no name. Protocol 0
  // is not written.
  m_Deployment.addHandler(false, true, makeHandler("t0", "lt0"), TESK_PROTOCOL_UNKNOWN);
  m_Deployment.addHandler(false, true, makeHandler("t1", "lt1"), TESK_PROTOCOL_HTTP);
  m_Deployment.addHandler(false, false, makeHandler("t2", "lt2"), TESK_PROTOCOL_HTTPS);
  m_Deployment.addHandler(false, false, makeHandler("t3", "lt3"), TESK_PROTOCOL_SMTP);

  WSDDService* pB = new WSDDService;
  pB->setName("b");
  pB->setProvider("MS:COM");
  pB->setDescription("say \"hi\" & <bye>\t\r\n");
  pB->setLibName("lb");
  pB->addParameter("y", "2");
  pB->addParameter("x", "1");
  pB->addAllowedMethod("m1");
  pB->addAllowedMethod("m2");
  pB->addAllowedRole("admin");
  WSDDHandler* pH = makeHandler("h", "lh");
  pH->addParameter("p", "v");
  pB->addHandler(true, pH);
  m_Deployment.addService(pB);
  WSDDService* pA = new WSDDService;
  pA->setName("a");
  m_Deployment.addService(pA);

  EXPECT_EQ(
      saved(),
      kHead +
          "\t<globalConfiguration>\n"
          "\t\t<requestFlow>\n"
          "\t\t\t<handler name=\"g\" type=\"lg\">\n"
          "\t\t\t\t<parameter name=\"a\" value=\"1\" />\n"
          "\t\t\t\t<parameter name=\"b\" value=\"2\" />\n"
          "\t\t\t\t<parameter name=\"scope\" value=\"application\" />\n"
          "\t\t\t</handler>\n"
          "\t\t</requestFlow>\n"
          "\t\t<responseFlow>\n"
          "\t\t</responseFlow>\n"
          "\t</globalConfiguration>\n"
          "\t<transport name=\"http\" >\n"
          "\t\t<requestFlow>\n"
          "\t\t\t<handler name=\"t1\" type=\"lt1\">\n"
          "\t\t\t</handler>\n"
          "\t\t</requestFlow>\n"
          "\t</transport>\n"
          "\t<transport name=\"unsupported\" >\n"
          "\t\t<responseFlow>\n"
          "\t\t\t<handler name=\"t2\" type=\"lt2\">\n"
          "\t\t\t</handler>\n"
          "\t\t</responseFlow>\n"
          "\t</transport>\n"
          "\t<transport name=\"smtp\" >\n"
          "\t\t<responseFlow>\n"
          "\t\t\t<handler name=\"t3\" type=\"lt3\">\n"
          "\t\t\t</handler>\n"
          "\t\t</responseFlow>\n"
          "\t</transport>\n"
          "\t<service name=\"a\" provider=\"unknown\" description=\"No description provided\">\n"
          "\t\t<parameter name=\"allowedMethods\" value=\"\"/>\n"
          "\t\t<parameter name=\"className\" value=\"\" />\n"
          "\t</service>\n"
          "\t<service name=\"b\" provider=\"COM\" description=\"say &quot;hi&quot; &amp; &lt;bye>&#9;&#13;&#10;\">\n"
          // Service parameters share one line with what follows them.
          "\t\t<parameter name=\"x\" value=\"1\" />\t\t<parameter name=\"y\" value=\"2\" />"
          "\t\t<requestFlow>\n"
          "\t\t\t<handler name=\"h\" type=\"lh\">\n"
          "\t\t\t\t<parameter name=\"p\" value=\"v\" />\n"
          "\t\t\t</handler>\n"
          "\t\t</requestFlow>\n"
          "\t\t<parameter name=\"allowedMethods\" value=\"m1 m2 \"/>\n"
          "\t\t<parameter name=\"allowedRoles\" value=\"admin,\"/>\n"
          "\t\t<parameter name=\"className\" value=\"lb\" />\n"
          "\t</service>\n"
          "</deployment>");
}

// Read, write, read again: the same model, and writing it again gives the
// same bytes. The descriptor lists its parts in the writer's order, so the
// library ids come out the same as well.
TEST(WriterRoundTrip, ReadWriteReadKeepsModelAndBytes) {
  // These texts need not look like the writer's own output, since bytes are compared only between
  // the first and second writing. They can therefore use forms the writer does not produce, such
  // as an escaped greater-than sign or a service without a description.
  const char* const kDescriptors[] = {
      "<deployment/>",
      "<deployment><globalConfiguration>"
      "<requestFlow><handler name=\"g&amp;1\" type=\"/lib/g&lt;1&quot;.so\">"
      "<parameter name=\"k\" value=\"a &amp; b &lt; c &gt; d &quot;e&quot; 'f'\"/></handler></requestFlow>"
      "<responseFlow/></globalConfiguration>"
      "<transport name=\"http\"><requestFlow><handler name=\"t\" type=\"lt\"/></requestFlow>"
      "<responseFlow><handler name=\"u\" type=\"lu\"/></responseFlow></transport>"
      "<transport name=\"smtp\"><responseFlow><handler name=\"m\" type=\"lm\"/></responseFlow></transport>"
      "<service name=\"A\" provider=\"CPP:DOCUMENT\" description=\"first &lt;one&gt;&#10;second\">"
      "<parameter name=\"extra\" value=\"1\"/><parameter name=\"more\" value=\"x y\"/>"
      "<requestFlow><handler name=\"sh\" type=\"lsh\"><parameter name=\"p\" value=\"q\"/></handler></requestFlow>"
      "<responseFlow><handler name=\"sr\" type=\"lsr\"/></responseFlow>"
      "<parameter name=\"allowedMethods\" value=\"op1 op&#9;2 \"/><parameter name=\"className\" value=\"libA.so\"/>"
      "</service>"
      "<service name=\"B\" provider=\"C:RPC\"><parameter name=\"allowedMethods\" value=\"*\"/>"
      "<parameter name=\"className\" value=\"libB.so\"/></service>"
      "<service name=\"C\"><parameter name=\"className\" value=\"libC.so\"/></service>"
      "</deployment>",
  };
  for (const char* pcDescriptor : kDescriptors) {
    SCOPED_TRACE(pcDescriptor);
    ScratchDir dir;
    dir.write("first.wsdd", pcDescriptor);
    WSDDDeployment first;
    ASSERT_EQ(first.loadWSDD(dir.path("first.wsdd").c_str()), 0);
    ASSERT_EQ(first.saveWSDD(), 0);
    // Saving has overwritten the input file, so this is the writer's text and no longer the
    // descriptor from the table.
    const std::string sWritten = dir.read("first.wsdd");

    dir.write("second.wsdd", sWritten);
    WSDDDeployment second;
    ASSERT_EQ(second.loadWSDD(dir.path("second.wsdd").c_str()), 0);
    // Needed besides the byte check: a part the writer dropped would be missing from both written
    // texts, which would still be equal, but the two models would differ.
    EXPECT_EQ(describe(second), describe(first));
    ASSERT_EQ(second.saveWSDD(), 0);
    EXPECT_EQ(dir.read("second.wsdd"), sWritten);
  }
}

// What the layout does not carry comes back with its defaults; scopes and
// roles are carried.
TEST(WriterRoundTrip, WhatIsNotWrittenComesBackAsDefault) {
  ScratchDir dir;
  dir.write("d.wsdd",
            "<deployment><globalConfiguration><requestFlow>"
            "<handler name=\"h\" type=\"lh\" description=\"mine\"><parameter name=\"scope\" value=\"application\"/>"
            "</handler></requestFlow></globalConfiguration>"
            "<service name=\"s\" provider=\"MS:COM\"><parameter name=\"scope\" value=\"session\"/>"
            "<parameter name=\"allowedRoles\" value=\"admin,\"/><parameter name=\"className\" value=\"ls\"/>"
            "</service></deployment>");
  WSDDDeployment deployment;
  ASSERT_EQ(deployment.loadWSDD(dir.path("d.wsdd").c_str()), 0);
  deployment.addHandler(false, true, makeHandler("p2", "lp2"), TESK_PROTOCOL_HTTPS);
  ASSERT_EQ(deployment.saveWSDD(), 0);

  WSDDDeployment reread;
  ASSERT_EQ(reread.loadWSDD(dir.path("d.wsdd").c_str()), 0);
  EXPECT_EQ(describe(reread),
            "global [h(lh#1 s1)] -\n"
            "transport 1 [p2(lp2#2)] -\n"  // protocol 2 comes back as 1
            // Scopes and roles are written: a session service stays one and a
            // restricted service stays restricted.
            "service s(ls#3 s2) provider=0 methods=[] roles=[admin] - -\n"
            "libraries lh=1,lp2=2,ls=3\n");
}

// The descriptor is replaced by a new file: it keeps the old file's
// permissions (the temporary file starts private), a descriptor that did not
// exist yet is made readable by all, and no temporary file stays behind.
TEST(WriterFile, ReplacementKeepsTheDescriptorsMode) {
  struct Case {
    const char* pcName;
    int iOldMode;  // -1: no descriptor on disk
    mode_t expected;
  };
  // 0666 has write bits that a common umask of 022 would strip from a newly created file, so it
  // passes only if the mode is set explicitly. 0600 must not be widened to the 0644 that a new
  // descriptor gets.
  const Case kCases[] = {
      {"GroupReadable", 0640, 0640},
      {"WorldWritable", 0666, 0666},
      {"OwnerOnly", 0600, 0600},
      {"NewFile", -1, 0644},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    ScratchDir dir;
    const std::string sPath = dir.path("d.wsdd");
    WSDDDeployment deployment;
    if (c.iOldMode >= 0) {
      dir.write("d.wsdd", "<deployment/>");
      // Sets the exact mode, as chmod is not subject to the umask that applies when a file is
      // created.
      ASSERT_EQ(chmod(sPath.c_str(), static_cast<mode_t>(c.iOldMode)), 0);
      ASSERT_EQ(deployment.loadWSDD(sPath.c_str()), 0);
    } else {
      ::testing::internal::CaptureStdout();
      ASSERT_EQ(deployment.loadWSDD(sPath.c_str()), -1);  // the path is kept all the same
      ::testing::internal::GetCapturedStdout();
    }
    // The update also writes the file, so no saveWSDD() call is needed before the checks.
    ASSERT_EQ(deployment.updateWSDD("<deployment><service name=\"s\"/></deployment>"), 0);
    struct stat st;
    ASSERT_EQ(stat(sPath.c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_NE(dir.read("d.wsdd").find("<service name=\"s\""), std::string::npos);
    EXPECT_EQ(dir.list(), "d.wsdd\n");
  }
}

// A failed write leaves the old descriptor as it was and no temporary file.
TEST(WriterFailure, OldFileKept) {
  ScratchDir dir;
  const std::string sOld = "<deployment><service name=\"s\"/></deployment>";
  dir.write("d.wsdd", sOld);
  WSDDDeployment deployment;
  ASSERT_EQ(deployment.loadWSDD(dir.path("d.wsdd").c_str()), 0);

  // The whole text is larger than this; the write fails part-way.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit returns an error that saveWSDD() can report.
  void (*pOldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again.
  // The writer's fixed head alone is longer than 100 bytes, so the limit is sure to be hit.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the signal handler are restored, so
  // that test output is not subject to the limit.
  const int iResult = deployment.saveWSDD();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, pOldHandler);
  EXPECT_EQ(iResult, -1);
  EXPECT_EQ(dir.read("d.wsdd"), sOld);
  EXPECT_EQ(dir.list(), "d.wsdd\n");
  // The update itself stays in effect.
  EXPECT_EQ(deployment.saveWSDD(), 0);
  // The old text has no XML declaration, so a save that succeeds must change the file.
  EXPECT_NE(dir.read("d.wsdd"), sOld);
}

TEST(WriterFailure, PathCannotBeReplaced) {
  ScratchDir dir;
  dir.write("d.wsdd", "<deployment/>");
  struct Case {
    const char* pcName;
    std::string sPath;
  };
  const Case kCases[] = {
      {"MissingFolder", dir.path("missing/d.wsdd")}, {"FolderInTheWay", dir.path("")},  // the scratch folder itself
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    WSDDDeployment deployment;
    ::testing::internal::CaptureStdout();
    deployment.loadWSDD(c.sPath.c_str());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(deployment.saveWSDD(), -1);
    EXPECT_EQ(dir.list(), "d.wsdd\n");
  }
  WSDDDeployment noPath;
  EXPECT_EQ(noPath.saveWSDD(), -1);
}

}  // namespace
