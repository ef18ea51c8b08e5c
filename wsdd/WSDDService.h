// File: WSDDService.h
// One deployed service: a handler entry (name = service name, library = the
// service's library) with a provider kind, allowed methods and roles and its
// own request and response chains, which it owns.
#ifndef TESK_WSDD_WSDDSERVICE_H
#define TESK_WSDD_WSDDSERVICE_H

#include <string>
#include <vector>

#include "wsdd/WSDDHandler.h"

class WSDDService : public WSDDHandler {
 public:
  WSDDService();
  // A deep copy, chains included.
  WSDDService(const WSDDService& rOther);
  WSDDService& operator=(const WSDDService&) = delete;
  ~WSDDService() override;

  // Writes the service's descriptor text, scope and roles included; 0.
  int updateWSDD(FILE* pFile, int iTabCount) override;

  // By the provider table, exactly and case-sensitively: "C:RPC", "C:DOCUMENT",
  // "CPP:RPC", "CPP:DOCUMENT", "MS:COM"; anything else is PROVIDER_UNKNOWN.
  void setProvider(const char* pcProvider);
  PROVIDERTYPE getProvider() const;
  // The written form: "COM" for PROVIDER_COM, "unknown" for PROVIDER_UNKNOWN.
  const char* getProviderString() const;
  const char* getServiceName() const;

  // Append to the lists (repeats kept). The entry "*" allows everything.
  void addAllowedMethod(const char* pcMethod);
  void addAllowedRole(const char* pcRole);
  // True when an entry equals the method exactly or an entry is "*"; false for
  // an empty list.
  bool isAllowedMethod(const char* pcMethod) const;
  // True when an entry equals the role exactly or an entry is "*".
  bool isAllowedRole(const char* pcRole) const;
  std::vector<std::string> getAllowedMethods() const;  // a copy
  const std::vector<std::string>& getAllowedRoles() const;

  // The chain, or null when none was ever added.
  const WSDDHandlerList* getRequestFlowHandlers() const;
  const WSDDHandlerList* getResponseFlowHandlers() const;
  // Appends to the request chain (true) or response chain (false), creating it;
  // the service owns the handler from then on.
  void addHandler(bool bRequest, WSDDHandler* pHandler);
  // Removes and destroys the first handler of the chain whose library name is
  // the passed handler's, and destroys the passed one: 0. None (or no chain):
  // 2, and the passed handler is left to the caller.
  int removeHandler(bool bRequest, WSDDHandler* pHandler);

 private:
  PROVIDERTYPE m_Provider;
  std::vector<std::string> m_AllowedMethods;  // in the order added
  WSDDOwnedHandlerList m_pRequestHandlers;    // owned with its handlers; null until the first
  WSDDOwnedHandlerList m_pResponseHandlers;   // owned with its handlers; null until the first
  std::vector<std::string> m_AllowedRoles;    // in the order added
};

// Shared by the service and the deployment: removes the first handler of the
// list with the same library name as pHandler and destroys both; 0, or 2.
int removeHandlerByLibName(WSDDHandlerList* pList, WSDDHandler* pHandler);

#endif
