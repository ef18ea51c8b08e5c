// File: WSDDHandler.cpp
#include "wsdd/WSDDHandler.h"

#include <cstring>

#include "wsdd/WSDDKeywords.h"

namespace {
// Stores a handler's settings as its own string copies and writes them out as descriptor text.
// Writing goes through one shared field, m_pOutput: updateWSDD sets it first, the helpers
// operator<<, printTabs and writeAttributeText send their output there, and updateWSDD clears it
// last, so outside a write the helpers do nothing. The two free functions at the end destroy and
// duplicate lists of raw handler pointers, which do not clean up their elements by themselves.
const char* const kDefaultDescription = "No description provided";
}  // namespace

WSDDHandler::WSDDHandler()
    : m_iLibId(0), m_iScope(HANDLER_SCOPE_REQUEST), m_sDescription(kDefaultDescription), m_pOutput(nullptr) {}

// The copy gets its own parameter map, so a later addParameter on one object does not show in the
// other. A null map stays null, which keeps "no parameter was ever added" visible through
// getParameterList.
WSDDHandler::WSDDHandler(const WSDDHandler& rOther)
    : m_iLibId(rOther.m_iLibId),
      m_iScope(rOther.m_iScope),
      m_sName(rOther.m_sName),
      m_sLibName(rOther.m_sLibName),
      m_sDescription(rOther.m_sDescription),
      m_pParameters(rOther.m_pParameters ? new WSDDParameterMap(*rOther.m_pParameters) : nullptr),
      m_pOutput(nullptr) {}

WSDDHandler::~WSDDHandler() {}

void WSDDHandler::setName(const char* pcName) { m_sName = pcName ? pcName : ""; }
void WSDDHandler::setLibName(const char* pcLibName) { m_sLibName = pcLibName ? pcLibName : ""; }
void WSDDHandler::setDescription(const char* pcDescription) { m_sDescription = pcDescription ? pcDescription : ""; }
void WSDDHandler::setLibId(int iLibId) { m_iLibId = iLibId; }
int WSDDHandler::getLibId() const { return m_iLibId; }
const char* WSDDHandler::getName() const { return m_sName.c_str(); }
const char* WSDDHandler::getLibName() const { return m_sLibName.c_str(); }
const char* WSDDHandler::getDescription() const { return m_sDescription.c_str(); }

void WSDDHandler::setScope(const char* pcScope) {
  if (pcScope != nullptr && std::strcmp(pcScope, WSDDKeywords::kw_scope_app) == 0) {
    m_iScope = HANDLER_SCOPE_APPLICATION;
  } else if (pcScope != nullptr && std::strcmp(pcScope, WSDDKeywords::kw_scope_ses) == 0) {
    m_iScope = HANDLER_SCOPE_SESSION;
  } else {
    m_iScope = HANDLER_SCOPE_REQUEST;
  }
}
int WSDDHandler::getScope() const { return m_iScope; }

void WSDDHandler::addParameter(const char* pcName, const char* pcValue) {
  if (!m_pParameters) m_pParameters.reset(new WSDDParameterMap);
  (*m_pParameters)[pcName ? pcName : ""] = pcValue ? pcValue : "";
}

const char* WSDDHandler::getParameter(const char* pcName) const {
  if (!m_pParameters || pcName == nullptr) return nullptr;
  WSDDParameterMap::const_iterator it = m_pParameters->find(pcName);
  // The pointer leads into the stored string, so it holds only until that parameter is set again
  // or the handler is destroyed.
  return it == m_pParameters->end() ? nullptr : it->second.c_str();
}

const WSDDParameterMap* WSDDHandler::getParameterList() const { return m_pParameters.get(); }

WSDDHandler& WSDDHandler::operator<<(const char* pcText) {
  if (m_pOutput != nullptr && pcText != nullptr) std::fputs(pcText, m_pOutput);
  return *this;
}

void WSDDHandler::printTabs(int n) {
  for (int i = 0; i < n; ++i) *this << "\t";
}

void WSDDHandler::writeAttributeText(const char* pcText) {
  if (m_pOutput == nullptr || pcText == nullptr) return;
  const char* pcRun = pcText;
  for (const char* p = pcText;; ++p) {
    const char* pcEntity = nullptr;
    switch (*p) {
      case '&':
        pcEntity = "&amp;";
        break;
      case '<':
        pcEntity = "&lt;";
        break;
      case '"':
        pcEntity = "&quot;";
        break;
      // A parser turns these into blanks inside an attribute value; as
      // references they come back as they were.
      case '\t':
        pcEntity = "&#9;";
        break;
      case '\n':
        pcEntity = "&#10;";
        break;
      case '\r':
        pcEntity = "&#13;";
        break;
      case '\0':
        break;
      default:
        continue;
    }
    if (p > pcRun) std::fwrite(pcRun, 1, static_cast<size_t>(p - pcRun), m_pOutput);
    if (pcEntity == nullptr) return;  // end of the text
    std::fputs(pcEntity, m_pOutput);
    pcRun = p + 1;
  }
}

void WSDDHandler::writeScope(int iTabCount) {
  const char* pcScope = m_iScope == HANDLER_SCOPE_APPLICATION ? WSDDKeywords::kw_scope_app
                        : m_iScope == HANDLER_SCOPE_SESSION   ? WSDDKeywords::kw_scope_ses
                                                              : nullptr;
  if (pcScope == nullptr) return;
  printTabs(iTabCount);
  *this << "<parameter name=\"" << WSDDKeywords::kw_scope << "\" value=\"" << pcScope << "\" />\n";
}

int WSDDHandler::updateWSDD(FILE* pFile, int iTabCount) {
  m_pOutput = pFile;
  printTabs(iTabCount);
  *this << "<handler name=\"";
  writeAttributeText(m_sName);
  *this << "\" type=\"";
  writeAttributeText(m_sLibName);
  *this << "\">\n";
  if (m_pParameters) {
    for (const auto& rParam : *m_pParameters) {
      printTabs(iTabCount + 1);
      *this << "<parameter name=\"";
      writeAttributeText(rParam.first);
      *this << "\" value=\"";
      writeAttributeText(rParam.second);
      *this << "\" />\n";
    }
  }
  writeScope(iTabCount + 1);
  printTabs(iTabCount);
  *this << "</handler>\n";
  m_pOutput = nullptr;
  return 0;
}

void destroyHandlers(WSDDHandlerList& rList) {
  for (WSDDHandler* pHandler : rList) delete pHandler;
  // Without this the list would keep pointers to destroyed handlers.
  rList.clear();
}

void copyHandlers(const WSDDHandlerList& rFrom, WSDDHandlerList& rTo) {
  // With the room set aside first, push_back cannot fail for lack of memory and lose the handler
  // just created.
  rTo.reserve(rTo.size() + rFrom.size());
  for (const WSDDHandler* pHandler : rFrom) rTo.push_back(new WSDDHandler(*pHandler));
}
