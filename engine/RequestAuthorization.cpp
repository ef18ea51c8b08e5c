// File: RequestAuthorization.cpp
#include "engine/RequestAuthorization.h"

#include "engine/MessageData.h"
#include "wsdd/WSDDService.h"

namespace request_authorization {

const char kUserProperty[] = "tesk.user";
const char kRolesProperty[] = "tesk.roles";
const char kClientFaultProperty[] = "tesk.fault.client";
const char kFailureProperty[] = "tesk.auth.failure";
const char kNotAuthorized[] = "Not authorized";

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

Verdict check(const WSDDService* pService, MessageData* pMsg) {
  if (pService == nullptr || pService->getAllowedRoles().empty()) return kAllowed;
  if (pMsg == nullptr || pMsg->getUserName().empty()) return kNoCredentials;
  const std::string sRoles = property(pMsg, kRolesProperty);
  for (const std::string& rAllowed : pService->getAllowedRoles()) {
    if (rAllowed == "*") return kAllowed;
    // Whole names of the comma list only.
    std::string::size_type iStart = 0;
    while (iStart <= sRoles.size()) {
      std::string::size_type iEnd = sRoles.find(',', iStart);
      if (iEnd == std::string::npos) iEnd = sRoles.size();
      if (iEnd > iStart && sRoles.compare(iStart, iEnd - iStart, rAllowed) == 0 &&
          rAllowed.size() == iEnd - iStart)
        return kAllowed;
      iStart = iEnd + 1;
    }
  }
  return kLacksRole;
}

}  // namespace request_authorization
