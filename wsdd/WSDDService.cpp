// File: WSDDService.cpp
#include "wsdd/WSDDService.h"

#include <cstring>

namespace {

// Adds to a handler a provider kind, lists of allowed methods and roles, and request and response
// chains, and writes all but the roles as a service element. One table translates providers in
// both directions, and one matching function serves both permission lists. The chains are created
// by the first addHandler, and their owning pointers destroy the handlers with the service. In
// updateWSDD each chained handler writes itself to the same file, between the service's own
// pieces.
struct ProviderName {
  PROVIDERTYPE type;
  const char* pcRead;     // the provider attribute's text
  const char* pcWritten;  // what the writer puts back
};

// setProvider searches by pcRead and getProviderString by type, so a new provider needs one row
// here to work in both. The first matching row wins.
const ProviderName kProviders[] = {
    {PROVIDER_C_RPC, "C:RPC", "C:RPC"},
    {PROVIDER_C_DOCUMENT, "C:DOCUMENT", "C:DOCUMENT"},
    {PROVIDER_CPP_RPC, "CPP:RPC", "CPP:RPC"},
    {PROVIDER_CPP_DOCUMENT, "CPP:DOCUMENT", "CPP:DOCUMENT"},
    // Intended: read as "MS:COM" but written as "COM", which reads back unknown.
    {PROVIDER_COM, "MS:COM", "COM"},
};

// The entry that allows every method (or role).
const char* const kAnything = "*";

// The star counts only as a whole entry: "get*" allows just a method literally called "get*". An
// empty list allows nothing.
bool listAllows(const std::vector<std::string>& rList, const char* pcName) {
  // A null name is refused even when the list holds the star, and it must not reach the string
  // comparison below.
  if (pcName == nullptr) return false;
  for (const std::string& rEntry : rList) {
    if (rEntry == pcName || rEntry == kAnything) return true;
  }
  return false;
}

WSDDOwnedHandlerList copyChain(const WSDDOwnedHandlerList& rFrom) {
  // A missing chain stays missing in the copy, so the copy writes no flow element for it either.
  if (!rFrom) return WSDDOwnedHandlerList();
  // The owning pointer exists before the handlers are copied, so if a copy throws, those already
  // made are destroyed with it.
  WSDDOwnedHandlerList pCopy(new WSDDHandlerList);
  copyHandlers(*rFrom, *pCopy);
  return pCopy;
}

}  // namespace

WSDDService::WSDDService() : m_Provider(PROVIDER_UNKNOWN) {}

WSDDService::WSDDService(const WSDDService& rOther)
    : WSDDHandler(rOther),
      m_Provider(rOther.m_Provider),
      m_AllowedMethods(rOther.m_AllowedMethods),
      m_pRequestHandlers(copyChain(rOther.m_pRequestHandlers)),
      m_pResponseHandlers(copyChain(rOther.m_pResponseHandlers)),
      m_AllowedRoles(rOther.m_AllowedRoles) {}

// Nothing to delete by hand: the deleter of each chain destroys its handlers and then the list.
WSDDService::~WSDDService() {}

void WSDDService::setProvider(const char* pcProvider) {
  // Reset first, so an unrecognised text replaces an earlier provider instead of leaving it in
  // place.
  m_Provider = PROVIDER_UNKNOWN;
  if (pcProvider == nullptr) return;
  for (const ProviderName& rName : kProviders) {
    if (std::strcmp(pcProvider, rName.pcRead) == 0) {
      m_Provider = rName.type;
      return;
    }
  }
}

PROVIDERTYPE WSDDService::getProvider() const { return m_Provider; }

const char* WSDDService::getProviderString() const {
  for (const ProviderName& rName : kProviders) {
    if (rName.type == m_Provider) return rName.pcWritten;
  }
  // Reached for PROVIDER_UNKNOWN, which has no row. No row reads "unknown" either, so the written
  // text comes back as the same kind.
  return "unknown";
}

const char* WSDDService::getServiceName() const { return m_sName.c_str(); }

void WSDDService::addAllowedMethod(const char* pcMethod) { m_AllowedMethods.push_back(pcMethod ? pcMethod : ""); }

void WSDDService::addAllowedRole(const char* pcRole) { m_AllowedRoles.push_back(pcRole ? pcRole : ""); }

bool WSDDService::isAllowedMethod(const char* pcMethod) const { return listAllows(m_AllowedMethods, pcMethod); }

bool WSDDService::isAllowedRole(const char* pcRole) const { return listAllows(m_AllowedRoles, pcRole); }

std::vector<std::string> WSDDService::getAllowedMethods() const { return m_AllowedMethods; }

const std::vector<std::string>& WSDDService::getAllowedRoles() const { return m_AllowedRoles; }

const WSDDHandlerList* WSDDService::getRequestFlowHandlers() const { return m_pRequestHandlers.get(); }

const WSDDHandlerList* WSDDService::getResponseFlowHandlers() const { return m_pResponseHandlers.get(); }

void WSDDService::addHandler(bool bRequest, WSDDHandler* pHandler) {
  if (pHandler == nullptr) return;
  // A reference to the member itself, so the list created on the next line is stored in the
  // service.
  WSDDOwnedHandlerList& rChain = bRequest ? m_pRequestHandlers : m_pResponseHandlers;
  if (!rChain) rChain.reset(new WSDDHandlerList);
  rChain->push_back(pHandler);
}

int WSDDService::removeHandler(bool bRequest, WSDDHandler* pHandler) {
  return removeHandlerByLibName(bRequest ? m_pRequestHandlers.get() : m_pResponseHandlers.get(), pHandler);
}

int WSDDService::updateWSDD(FILE* pFile, int iTabCount) {
  m_pOutput = pFile;
  printTabs(iTabCount);
  *this << "<service name=\"";
  writeAttributeText(m_sName);
  *this << "\" provider=\"";
  writeAttributeText(getProviderString());
  *this << "\" description=\"";
  writeAttributeText(m_sDescription);
  *this << "\">\n";
  if (m_pParameters) {
    // Intended: no line break after a service parameter; the next text follows
    // on the same line.
    for (const auto& rParam : *m_pParameters) {
      printTabs(iTabCount + 1);
      *this << "<parameter name=\"";
      writeAttributeText(rParam.first);
      *this << "\" value=\"";
      writeAttributeText(rParam.second);
      *this << "\" />";
    }
  }
  // The flows are indented by fixed counts, whatever iTabCount is.
  if (m_pRequestHandlers) {
    *this << "\t\t<requestFlow>\n";
    for (WSDDHandler* pHandler : *m_pRequestHandlers) pHandler->updateWSDD(pFile, 3);
    *this << "\t\t</requestFlow>\n";
  }
  if (m_pResponseHandlers) {
    *this << "\t\t<responseFlow>\n";
    for (WSDDHandler* pHandler : *m_pResponseHandlers) pHandler->updateWSDD(pFile, 3);
    *this << "\t\t</responseFlow>\n";
  }
  // Every method is followed by one blank: the reader records exactly the
  // pieces that end at a blank, so the list reads back unchanged.
  printTabs(iTabCount + 1);
  *this << "<parameter name=\"allowedMethods\" value=\"";
  for (const std::string& rMethod : m_AllowedMethods) {
    writeAttributeText(rMethod);
    *this << " ";
  }
  *this << "\"/>\n";
  // Roles are written as well, each followed by a comma, so that a restricted
  // service stays restricted after the file is read again.
  if (!m_AllowedRoles.empty()) {
    printTabs(iTabCount + 1);
    *this << "<parameter name=\"allowedRoles\" value=\"";
    for (const std::string& rRole : m_AllowedRoles) {
      writeAttributeText(rRole);
      *this << ",";
    }
    *this << "\"/>\n";
  }
  // The scope too: a session or application service keeps its scope after
  // the file is read again.
  writeScope(iTabCount + 1);
  printTabs(iTabCount + 1);
  *this << "<parameter name=\"className\" value=\"";
  writeAttributeText(m_sLibName);
  *this << "\" />\n";
  printTabs(iTabCount);
  *this << "</service>\n";
  m_pOutput = nullptr;
  return 0;
}

int removeHandlerByLibName(WSDDHandlerList* pList, WSDDHandler* pHandler) {
  if (pList == nullptr || pHandler == nullptr) return 2;
  for (WSDDHandlerList::iterator it = pList->begin(); it != pList->end(); ++it) {
    // Handlers are matched by library, not by name, so two that share a library are told apart
    // only by their position.
    if (std::strcmp((*it)->getLibName(), pHandler->getLibName()) == 0) {
      // The pointer is saved because erase invalidates the iterator. The return further down also
      // keeps the loop from advancing it.
      WSDDHandler* pDeployed = *it;
      pList->erase(it);
      delete pDeployed;
      // The passed handler may be the deployed one itself; it is gone then.
      if (pHandler != pDeployed) delete pHandler;
      return 0;
    }
  }
  return 2;
}
