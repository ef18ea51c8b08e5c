// File: WsddTestSupport.h
// Shared by the deployment tests: the real parser library behind
// XMLParserFactory, a trace log that tests can read, a scratch folder, and a
// one-line-per-object picture of a deployment that tests compare.
#ifndef TESK_TESTS_WSDD_WSDDTESTSUPPORT_H
#define TESK_TESTS_WSDD_WSDDTESTSUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"
#include "soap/xml/XMLParserFactory.h"
#include "wsdd/WSDDDeployment.h"

namespace wsddtest {

// A folder of its own for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    char acTemplate[] = "/tmp/tesk-wsdd-XXXXXX";
    const char* pcDir = mkdtemp(acTemplate);
    m_sDir = pcDir ? pcDir : "";
  }
  ~ScratchDir() { remove(); }
  void remove() {
    const std::string sCmd = "rm -rf '" + m_sDir + "'";
    if (!m_sDir.empty() && std::system(sCmd.c_str()) != 0) std::perror("rm");
    m_sDir.clear();
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& sName) const { return m_sDir + "/" + sName; }
  void write(const std::string& sName, const std::string& sBytes) const {
    std::ofstream out(path(sName), std::ios::binary);
    out << sBytes;
  }
  std::string read(const std::string& sName) const { return readFile(path(sName)); }
  static std::string readFile(const std::string& sPath) {
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the folder, sorted.
  std::string list() const {
    const std::string sCmd = "ls -A '" + m_sDir + "'";
    std::string sOut;
    if (FILE* p = popen(sCmd.c_str(), "r")) {
      char ac[256];
      while (std::fgets(ac, sizeof ac, p)) sOut += ac;
      pclose(p);
    }
    return sOut;
  }

 private:
  std::string m_sDir;
};

// Loads the parser library once for the test program and opens a trace log
// in a scratch folder, so that tests can look for the texts the deployment
// logs.
class ParserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_pConfig = new TeskConfig;
    setValue(CONF_XML_PARSER, TESK_XMLPARSER_PATH);
    m_sLog = m_Dir.path("trace.log");
    setValue(CONF_LOG_FILE, m_sLog);
    XMLParserFactory::initialize();
    g_pAT = new TeskTrace;
    ASSERT_EQ(g_pAT->openFile(), 0);
  }
  // The framework never destroys its environments: the folder goes here.
  void TearDown() override {
    m_Dir.remove();
    delete g_pAT;
    g_pAT = nullptr;
    delete g_pConfig;
    g_pConfig = nullptr;
  }
  static std::string log() { return ScratchDir::readFile(m_sLog); }

 private:
  static void setValue(g_teskconfig key, const std::string& sValue) {
    std::vector<char> value(sValue.begin(), sValue.end());
    value.push_back('\0');
    g_pConfig->setValue(static_cast<int>(sValue.size()), key, value.data());
  }
  ScratchDir m_Dir;
  static std::string m_sLog;
};

inline std::string ParserEnvironment::m_sLog;

inline const ::testing::Environment* const g_pParserEnvironment =
    ::testing::AddGlobalTestEnvironment(new ParserEnvironment);

// "name(lib#id s<scope> {k=v,...} "description")"; the parts that hold their
// defaults are left out.
inline std::string describeHandler(const WSDDHandler& h) {
  std::ostringstream out;
  out << h.getName() << "(" << h.getLibName() << "#" << h.getLibId();
  if (h.getScope() != HANDLER_SCOPE_REQUEST) out << " s" << h.getScope();
  if (const WSDDParameterMap* pParams = h.getParameterList()) {
    out << " {";
    const char* pcSep = "";
    for (const auto& p : *pParams) {
      out << pcSep << p.first << "=" << p.second;
      pcSep = ",";
    }
    out << "}";
  }
  if (std::strcmp(h.getDescription(), "No description provided") != 0) out << " \"" << h.getDescription() << "\"";
  out << ")";
  return out.str();
}

inline std::string describeChain(const WSDDHandlerList* pList) {
  if (pList == nullptr) return "-";
  std::string s = "[";
  for (size_t i = 0; i < pList->size(); ++i) s += (i ? " " : "") + describeHandler(*(*pList)[i]);
  return s + "]";
}

inline std::string joinList(const std::vector<std::string>& list) {
  std::string s = "[";
  for (size_t i = 0; i < list.size(); ++i) s += (i ? "|" : "") + list[i];
  return s + "]";
}

// The whole deployment, one line per part:
//   global <request chain> <response chain>
//   transport <protocol> <request chain> <response chain>   (each protocol with a chain)
//   service <handler> provider=<n> methods=[..] roles=[..] <request> <response>
//   libraries name=id,...
// "no services" when the service map was never made.
inline std::string describe(const WSDDDeployment& d) {
  std::ostringstream out;
  out << "global " << describeChain(d.getGlobalRequestFlowHandlers()) << " "
      << describeChain(d.getGlobalResponseFlowHandlers()) << "\n";
  for (int i = TESK_PROTOCOL_UNKNOWN; i <= TESK_PROTOCOL_SMTP; ++i) {
    const TESK_PROTOCOL_TYPE p = static_cast<TESK_PROTOCOL_TYPE>(i);
    const WSDDHandlerList* pReq = d.getTransportRequestFlowHandlers(p);
    const WSDDHandlerList* pRes = d.getTransportResponseFlowHandlers(p);
    if (pReq == nullptr && pRes == nullptr) continue;
    out << "transport " << i << " " << describeChain(pReq) << " " << describeChain(pRes) << "\n";
  }
  if (const WSDDServiceMap* pServices = d.getWSDDServiceMap()) {
    for (const auto& e : *pServices) {
      const WSDDService& s = *e.second;
      out << "service " << describeHandler(s) << " provider=" << s.getProvider()
          << " methods=" << joinList(s.getAllowedMethods()) << " roles=" << joinList(s.getAllowedRoles()) << " "
          << describeChain(s.getRequestFlowHandlers()) << " " << describeChain(s.getResponseFlowHandlers()) << "\n";
    }
  } else {
    out << "no services\n";
  }
  out << "libraries";
  // Through getLibName, as the loader sees them.
  const char* pcSep = " ";
  for (int id = 1; id <= 64; ++id) {
    if (const char* pcName = d.getLibName(id)) {
      out << pcSep << pcName << "=" << id;
      pcSep = ",";
    }
  }
  out << "\n";
  return out.str();
}

}  // namespace wsddtest

#endif
