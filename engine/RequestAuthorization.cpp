// File: RequestAuthorization.cpp
#include "engine/RequestAuthorization.h"

#include "engine/MessageData.h"
#include "wsdd/WSDDService.h"

#include <cstring>
#include <string>
#include <vector>

namespace request_authorization {

const char kUserProperty[] = "tesk.user";
const char kRolesProperty[] = "tesk.roles";
const char kClientFaultProperty[] = "tesk.fault.client";
const char kFailureProperty[] = "tesk.auth.failure";
const char kNotAuthorized[] = "Not authorized";
const char kRolesOfOperation[] = "allowedRoles.";

std::string property(MessageData* pMsg, const char* pcName) {
  std::string sName = pcName;
  return pMsg->getProperty(&sName[0]);
}

void takeTransportUser(SOAPTransport* pSoap, MessageData* pMsg) {
  if (pSoap == nullptr || pMsg == nullptr) return;
  const char* pcUser = pSoap->getTransportProperty(kUserProperty);
  if (pcUser == nullptr || *pcUser == '\0') return;
  std::string sUser = pcUser;
  pMsg->setUserName(sUser);
  const char* pcRoles = pSoap->getTransportProperty(kRolesProperty);
  std::string sName = kRolesProperty;
  pMsg->setProperty(&sName[0], pcRoles != nullptr ? pcRoles : "");
}

namespace {

// Whether the roles (comma list) pass one allowed list ("*": any user).
bool passes(const std::string& sRoles, const std::vector<std::string>& allowed) {
  for (const std::string& rAllowed : allowed) {
    if (rAllowed == "*") return true;
    // Whole names of the comma list only.
    std::string::size_type iStart = 0;
    while (iStart <= sRoles.size()) {
      std::string::size_type iEnd = sRoles.find(',', iStart);
      if (iEnd == std::string::npos) iEnd = sRoles.size();
      if (iEnd > iStart && rAllowed.size() == iEnd - iStart && sRoles.compare(iStart, iEnd - iStart, rAllowed) == 0)
        return true;
      iStart = iEnd + 1;
    }
  }
  return false;
}

// The pieces of a comma list, empty ones left out.
std::vector<std::string> listOf(const char* pcValue) {
  std::vector<std::string> items;
  const std::string s = pcValue != nullptr ? pcValue : "";
  std::string::size_type iStart = 0;
  while (iStart <= s.size()) {
    std::string::size_type iEnd = s.find(',', iStart);
    if (iEnd == std::string::npos) iEnd = s.size();
    if (iEnd > iStart) items.push_back(s.substr(iStart, iEnd - iStart));
    iStart = iEnd + 1;
  }
  return items;
}

// The service's parameter "allowedRoles.OPERATION" for the operation, or
// null. Found by walking the service's few parameters, so that no key text is
// made for every request.
const char* operationRoles(const WSDDService& rService, const char* pcOperation) {
  const WSDDParameterMap* pParameters = rService.getParameterList();
  if (pParameters == nullptr || pcOperation == nullptr) return nullptr;
  const size_t iPrefix = std::strlen(kRolesOfOperation);
  for (const auto& parameter : *pParameters) {
    const std::string& sName = parameter.first;
    if (sName.size() >= iPrefix && sName.compare(0, iPrefix, kRolesOfOperation) == 0 &&
        std::strcmp(sName.c_str() + iPrefix, pcOperation) == 0)
      return parameter.second.c_str();
  }
  return nullptr;
}

}  // namespace

Verdict check(const WSDDService* pService, MessageData* pMsg) {
  if (pService == nullptr) return kAllowed;
  const std::vector<std::string>& serviceRoles = pService->getAllowedRoles();
  // An operation may ask for roles of its own: the parameter
  // "allowedRoles.OPERATION", a comma list. A request passes both lists.
  const char* pcOperationRoles = pMsg != nullptr ? operationRoles(*pService, pMsg->getOperationName()) : nullptr;
  if (serviceRoles.empty() && pcOperationRoles == nullptr) return kAllowed;
  if (pMsg == nullptr || pMsg->getUserName().empty()) return kNoCredentials;
  const std::string sRoles = property(pMsg, kRolesProperty);
  if (!serviceRoles.empty() && !passes(sRoles, serviceRoles)) return kLacksRole;
  // An operation list that names no role admits nobody.
  if (pcOperationRoles != nullptr && !passes(sRoles, listOf(pcOperationRoles))) return kLacksRole;
  return kAllowed;
}

}  // namespace request_authorization
