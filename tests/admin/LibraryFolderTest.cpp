// File: LibraryFolderTest.cpp
// Run-time deployment through IAdminUtils may load libraries only from the
// run-time library folders: the check of one path, and whole texts refused
// with the deployment and its file left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"
#include "soap/xml/XMLParserFactory.h"
#include "wsdd/AdminUtils.h"
#include "wsdd/WSDDDeployment.h"

namespace {

// Builds a scratch directory tree with links and drives AdminUtils on it inside the test process,
// without a server. Folders supplies the tree for the path checks; AdminTexts adds the engine's
// globals (configuration, parser library, trace, deployment) and sends whole texts through
// updateWSDD. Outcomes are read from the return value, getLastError, the loaded deployment, the
// descriptor file and the trace. The globals outlive a single test, so whoever sets one deletes it
// and puts null back.
std::string readFile(const std::string& sPath) {
  std::ifstream in(sPath);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text can be read back
// as soon as the call returns.
void writeFile(const std::string& sPath, const std::string& sText) { std::ofstream(sPath) << sText; }

// A scratch tree: lib/ (the run-time folder) with a library and a subfolder,
// outside/ beside it, and links from lib/ to both.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the template has to be a writable array
    // and not a literal.
    char acTemplate[] = "/tmp/tesk-libdir-XXXXXX";
    m_sRoot = ::mkdtemp(acTemplate);
    ::mkdir((m_sRoot + "/lib").c_str(), 0755);
    ::mkdir((m_sRoot + "/lib/sub").c_str(), 0755);
    ::mkdir((m_sRoot + "/libother").c_str(), 0755);
    ::mkdir((m_sRoot + "/outside").c_str(), 0755);
    // Plain text is enough: the check goes by path, and even the successful deployment of
    // libdeep.so below does not need a loadable file.
    for (const char* pc : {"/lib/libok.so", "/lib/sub/libdeep.so", "/outside/libevil.so", "/libother/libnear.so"})
      writeFile(m_sRoot + pc, "not really a library");
    ::symlink((m_sRoot + "/outside/libevil.so").c_str(), (m_sRoot + "/lib/libout.so").c_str());
    ::symlink((m_sRoot + "/lib/libok.so").c_str(), (m_sRoot + "/lib/libin.so").c_str());
    ::symlink((m_sRoot + "/outside").c_str(), (m_sRoot + "/lib/outdir").c_str());
  }
  void TearDown() override {
    // rm removes the links themselves without following them.
    const std::string sCommand = "rm -rf '" + m_sRoot + "'";
    (void)std::system(sCommand.c_str());
  }
  std::string m_sRoot;
};

TEST_F(Folders, OnlyRealFilesBelowTheFoldersPass) {
  const std::vector<std::string> folders = {m_sRoot + "/lib"};
  // Paths are judged after resolving. lib/./sub/../libok.so becomes lib/libok.so and passes, while
  // lib/../outside/libevil.so becomes outside/libevil.so and is refused although its text begins
  // with the folder.
  struct Case {
    std::string library;
    bool allowed;
    const char* why;  // part of the refusal
  } const kCases[] = {
      {m_sRoot + "/lib/libok.so", true, ""},
      {m_sRoot + "/lib/sub/libdeep.so", true, ""},
      {m_sRoot + "/lib/libin.so", true, ""},  // a link that stays inside
      {m_sRoot + "/lib/./sub/../libok.so", true, ""},
      {m_sRoot + "/lib/libout.so", false, "outside"},          // a link out of the folder
      {m_sRoot + "/lib/outdir/libevil.so", false, "outside"},  // through a linked folder
      {m_sRoot + "/lib/../outside/libevil.so", false, "outside"},
      {m_sRoot + "/libother/libnear.so", false, "outside"},  // a folder whose name begins the same
      {"libok.so", false, "not an absolute path"},           // the system's search path
      {"lib/libok.so", false, "not an absolute path"},
      {"../outside/libevil.so", false, "not an absolute path"},
      {m_sRoot + "/lib/libmissing.so", false, "does not exist"},
      {m_sRoot + "/lib/sub", false, "not a file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.library);
    // An empty answer means allowed; otherwise it is the reason for the refusal.
    const std::string sWhy = AdminUtils::checkLibrary(c.library.c_str(), folders);
    EXPECT_EQ(sWhy.empty(), c.allowed) << sWhy;
    // For the allowed rows why is empty, and an empty text is found at position 0 of whatever
    // string is searched, so this line says something about the refused rows alone.
    EXPECT_NE(sWhy.find(c.why), std::string::npos) << sWhy;
  }
  // With no folders configured, even the file that passed above is refused.
  EXPECT_NE(AdminUtils::checkLibrary((m_sRoot + "/lib/libok.so").c_str(), {}), "");
}

TEST_F(Folders, ServiceLibraryDirListsFolders) {
  g_pConfig = new TeskConfig;
  // Four entries separated by colons, of which two survive in their order: lib as it is, and
  // lib/outdir as the folder outside that it links to.
  std::string sValue = m_sRoot + "/lib:relative/dir:" + m_sRoot + "/nothing:" + m_sRoot + "/lib/outdir";
  g_pConfig->setValue(static_cast<int>(sValue.size()), CONF_SERVICE_LIBRARY_DIR, &sValue[0]);
  char acReal[PATH_MAX];
  // The folders come back resolved, and the temporary directory may itself be reached through a
  // link; comparing with m_sRoot unresolved would then fail.
  ASSERT_NE(::realpath(m_sRoot.c_str(), acReal), nullptr);
  const std::string sReal = acReal;
  // Relative and missing folders are left out; links are resolved.
  EXPECT_EQ(AdminUtils::libraryFolders(), (std::vector<std::string>{sReal + "/lib", sReal + "/outside"}));
  delete g_pConfig;
  g_pConfig = nullptr;
}

// Texts through IAdminUtils against a loaded deployment.
class AdminTexts : public Folders {
 protected:
  // The order matters: the configuration has to hold the parser's path before
  // XMLParserFactory::initialize reads it, and the parser has to be loaded before loadWSDD can
  // read the descriptor.
  void SetUp() override {
    Folders::SetUp();
    g_pConfig = new TeskConfig;
    setValue(CONF_SERVICE_LIBRARY_DIR, m_sRoot + "/lib");
    setValue(CONF_XML_PARSER, TESK_XMLPARSER_PATH);
    setValue(CONF_LOG_FILE, m_sRoot + "/trace.log");
    XMLParserFactory::initialize();
    g_pAT = new TeskTrace;
    ASSERT_EQ(g_pAT->openFile(), 0);
    m_sWsdd = m_sRoot + "/server.wsdd";
    // Start-up accepts any library the operator wrote.
    writeFile(m_sWsdd, "<deployment><service name=\"s\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" +
                           m_sRoot + "/outside/libevil.so\"/></service></deployment>");
    g_pWSDDDeployment = new WSDDDeployment;
    // The deployment remembers this file: accepted updates are written back to it, which the tests
    // see by reading it again.
    ASSERT_EQ(g_pWSDDDeployment->loadWSDD(m_sWsdd.c_str()), 0);
  }
  // Undoes SetUp in reverse. The configuration goes after the parser factory, which holds a
  // pointer into its text, and the tree goes last because the trace file lies in it.
  void TearDown() override {
    delete g_pWSDDDeployment;
    g_pWSDDDeployment = nullptr;
    delete g_pAT;
    g_pAT = nullptr;
    XMLParserFactory::uninitialize();
    delete g_pConfig;
    g_pConfig = nullptr;
    Folders::TearDown();
  }
  // updateWSDD takes writable text, hence the copy. Returns 0 when the text was applied and -1
  // when it was refused.
  int update(const std::string& sText) {
    std::string s = sText;
    IAdminUtils* pAdmin = &m_Admin;
    return pAdmin->updateWSDD(&s[0]);
  }
  std::string service(const std::string& sName, const std::string& sLibrary) {
    return "<service name=\"" + sName + "\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" + sLibrary +
           "\"/></service>";
  }
  // Takes the text by value to have a writable copy to point into; the length passed on leaves out
  // the terminating null. g_pConfig has to exist already.
  static void setValue(g_teskconfig key, std::string sValue) {
    g_pConfig->setValue(static_cast<int>(sValue.size()), key, &sValue[0]);
  }
  // Keeps the message of the latest update: set by a refusal, empty again after a success.
  AdminUtils m_Admin;
  std::string m_sWsdd;
};

TEST_F(AdminTexts, RefusedTextsChangeNothing) {
  const std::string sFile = readFile(m_sWsdd);
  const std::string sInside = m_sRoot + "/lib/libok.so";
  // Lies in the folder by name but links to outside/libevil.so, so a text that uses it can be
  // refused only if the library in that position is looked at and its link followed.
  const std::string sEvil = m_sRoot + "/lib/libout.so";
  // The start-up descriptor has no service t and no global handlers, so finding either afterwards
  // would show that part of a refused text was kept. In the second text t is acceptable by itself
  // and falls with u, whose library is a bare name.
  const std::string kTexts[] = {
      "<deployment>" + service("t", sEvil) + "</deployment>",
      // One bad library spoils the whole text.
      "<deployment>" + service("t", sInside) + service("u", "libc.so.6") + "</deployment>",
      // Global and transport handlers are libraries as well.
      "<deployment><globalConfiguration><requestFlow><handler name=\"g\" type=\"" + sEvil +
          "\"/></requestFlow></globalConfiguration></deployment>",
      "<deployment><transport name=\"http\"><requestFlow><handler name=\"h\" type=\"" + sEvil +
          "\"/></requestFlow></transport></deployment>",
      "<deployment><service name=\"t\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"" + sInside +
          "\"/><requestFlow><handler name=\"h\" type=\"" + sEvil + "\"/></requestFlow></service></deployment>",
      "<deployment>" + service("t", sInside),  // cut short
  };
  for (const std::string& sText : kTexts) {
    SCOPED_TRACE(sText);
    EXPECT_EQ(update(sText), -1);
    EXPECT_STRNE(m_Admin.getLastError(), "");
    EXPECT_EQ(g_pWSDDDeployment->getService("t"), nullptr);
    EXPECT_EQ(g_pWSDDDeployment->getGlobalRequestFlowHandlers(), nullptr);
    EXPECT_EQ(readFile(m_sWsdd), sFile);
  }
  // Left over from the last round, the text cut short. Its library is inside the folder, so this
  // refusal comes from parsing and not from the library check.
  EXPECT_NE(std::string(m_Admin.getLastError()).find("no element found"), std::string::npos) << m_Admin.getLastError();
}

TEST_F(AdminTexts, InsideTheFolderDeploysAndUndeploysAlwaysWork) {
  // Every change and refusal is traced with the request's user.
  TeskRequestScope request("Admin", "deploy", "127.0.0.1");
  // No authentication handler runs in this test, so the user that the trace entries name is filled
  // in by hand.
  TeskRequestScope::current()->sUser = "carol";
  EXPECT_EQ(update("<deployment>" + service("v", m_sRoot + "/outside/libevil.so") + "</deployment>"), -1);
  EXPECT_EQ(update("<deployment>" + service("t", m_sRoot + "/lib/sub/libdeep.so") + "</deployment>"), 0);
  EXPECT_STREQ(m_Admin.getLastError(), "");
  ASSERT_NE(g_pWSDDDeployment->getService("t"), nullptr);
  // The start-up service's library is outside, but undeploying loads nothing.
  EXPECT_EQ(update("<undeployment><service name=\"s\"/></undeployment>"), 0);
  EXPECT_EQ(g_pWSDDDeployment->getService("s"), nullptr);
  // Both s and the refused v named libevil, so this one search shows that s was removed from the
  // file and that v was not written to it.
  EXPECT_EQ(readFile(m_sWsdd).find("libevil"), std::string::npos);
  const std::string sTrace = readFile(m_sRoot + "/trace.log");
  EXPECT_NE(sTrace.find("Run-time deployment refused: user 'carol': library"), std::string::npos) << sTrace;
  EXPECT_NE(sTrace.find("Run-time deployment applied: user 'carol': deployment; services added: t; libraries: " +
                        m_sRoot + "/lib/sub/libdeep.so"),
            std::string::npos)
      << sTrace;
  EXPECT_NE(sTrace.find("Run-time deployment applied: user 'carol': undeployment; services removed: s"),
            std::string::npos)
      << sTrace;
  // This form, with an equals sign and no quotes, does not occur in the messages matched above, so
  // it has to come from a different part of the trace.
  EXPECT_NE(sTrace.find("user=carol"), std::string::npos) << sTrace;
}

}  // namespace
