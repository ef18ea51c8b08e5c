// File: DeployedItems.cpp
// tesk_visit_deployment: the deployment as a list of services and handlers
// with their libraries, for a host's start-up check.
#include "TeskDeployedItems.h"

#include <string>
#include <vector>

#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDService.h"

namespace {

// Walks the deployment in a fixed order (global chains, the transport chains of HTTP and SMTP,
// then each service followed by its own two chains) and hands the host's callback one flat record
// per entry. visitChain builds the handler records, tesk_visit_deployment the service ones. Some
// text fields point into strings local to the walk, so a visitor that keeps them must copy them
// before it returns.
const char* scopeText(int iScope) {
  switch (iScope) {
    case HANDLER_SCOPE_APPLICATION:
      return "application";
    case HANDLER_SCOPE_SESSION:
      return "session";
    default:
      return "request";
  }
}

// pcAfter follows every item, the last included: "a" and "b" with "," give "a,b,", and an empty
// list gives an empty string.
std::string joinedList(const std::vector<std::string>& items, const char* pcAfter) {
  std::string s;
  for (const std::string& r : items) s += r + pcAfter;
  return s;
}

void visitChain(const WSDDHandlerList* pChain, const std::string& sWhere, TESK_DEPLOYED_ITEM_VISITOR visit,
                void* pContext) {
  if (pChain == nullptr) return;
  for (const WSDDHandler* pHandler : *pChain) {
    // Handlers use the same record type as services; provider, methods and roles have no value
    // here and stay null.
    const TESK_DEPLOYED_ITEM item = {"handler",
                                     pHandler->getName(),
                                     pHandler->getLibName(),
                                     nullptr,
                                     sWhere.c_str(),
                                     scopeText(pHandler->getScope()),
                                     nullptr,
                                     nullptr};
    visit(pContext, &item);
  }
}

}  // namespace

int tesk_visit_deployment(TESK_DEPLOYED_ITEM_VISITOR visit, void* pContext) {
  // -1 is returned before any callback has run.
  if (visit == nullptr || g_pWSDDDeployment == nullptr) return -1;
  WSDDDeploymentPin pin;  // one snapshot for the whole visit
  const WSDDDeployment& d = *g_pWSDDDeployment;
  visitChain(d.getGlobalRequestFlowHandlers(), "global request flow", visit, pContext);
  visitChain(d.getGlobalResponseFlowHandlers(), "global response flow", visit, pContext);
  const struct {
    TESK_PROTOCOL_TYPE protocol;
    const char* pcName;
  } kProtocols[] = {{TESK_PROTOCOL_HTTP, "http"}, {TESK_PROTOCOL_SMTP, "smtp"}};
  for (const auto& p : kProtocols) {
    visitChain(d.getTransportRequestFlowHandlers(p.protocol), std::string(p.pcName) + " transport request flow", visit,
               pContext);
    visitChain(d.getTransportResponseFlowHandlers(p.protocol), std::string(p.pcName) + " transport response flow",
               visit, pContext);
  }
  if (const WSDDServiceMap* pServices = d.getWSDDServiceMap()) {
    for (const auto& rEntry : *pServices) {
      const WSDDService* pService = rEntry.second;
      // The place text uses the map's key, while the record's name comes from the service itself.
      const std::string sWhere = "service " + rEntry.first;
      const std::string sMethods = joinedList(pService->getAllowedMethods(), " ");
      std::string sRoles = joinedList(pService->getAllowedRoles(), ",");
      // Drops the trailing comma, so "a,b," becomes "a,b"; pop_back on an empty string is
      // undefined, hence the test. The method list keeps its trailing blank.
      if (!sRoles.empty()) sRoles.pop_back();
      const TESK_DEPLOYED_ITEM item = {
          "service",      pService->getServiceName(),      pService->getLibName(), pService->getProviderString(),
          sWhere.c_str(), scopeText(pService->getScope()), sMethods.c_str(),       sRoles.c_str()};
      visit(pContext, &item);
      visitChain(pService->getRequestFlowHandlers(), sWhere + " request flow", visit, pContext);
      visitChain(pService->getResponseFlowHandlers(), sWhere + " response flow", visit, pContext);
    }
  }
  return 0;
}
