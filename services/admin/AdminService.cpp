// File: AdminService.cpp
// The administration service (provider CPP:RPC, namespace
// http://tesk.example.org/Admin), the safe way to change a running server:
//   deploy(descriptor)  applies a "deployment" text (IAdminUtils::updateWSDD,
//                       which accepts only libraries inside ServiceLibraryDir)
//   undeploy(name)      removes the deployed service of that name
//   list()              every deployed service: <listReturn> holding one
//                       <service name provider scope library methods roles/>
// It answers nobody until the home's tesk.conf names a UsersFile, and then
// only an authenticated user with the role "admin" (the user and roles the
// host or a WS-Security handler put into the message context). Deploy it with
// allowedRoles "admin" as well, so that the engine refuses everyone else
// before the service runs. Its own refusals are faults "Not authorized".
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IAdminUtils.h"
#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "TeskConfigFile.h"
#include "TeskCredentials.h"
#include "TeskDeployedItems.h"
#include "TeskError.h"
#include "TeskException.h"
#include "TeskHandlerExport.h"

namespace {

const char kNamespace[] = "http://tesk.example.org/Admin";
const char kAdminRole[] = "admin";
const char kNotAuthorized[] = "Not authorized";

std::string escaped(const char* pc) {
  std::string s;
  for (; pc != nullptr && *pc != '\0'; ++pc) {
    switch (*pc) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\t':
        s += "&#9;";
        break;
      case '\n':
        s += "&#10;";
        break;
      case '\r':
        s += "&#13;";
        break;
      default:
        s += *pc;
    }
  }
  return s;
}

struct Listed {
  std::string sXml;
  std::vector<std::string> names;
};

void visitService(void* pContext, const TESK_DEPLOYED_ITEM* pItem) {
  if (std::strcmp(pItem->kind, "service") != 0) return;
  Listed* pListed = static_cast<Listed*>(pContext);
  pListed->names.push_back(pItem->name);
  pListed->sXml += "<service name=\"" + escaped(pItem->name) + "\" provider=\"" + escaped(pItem->provider) +
                   "\" scope=\"" + escaped(pItem->scope) + "\" library=\"" + escaped(pItem->library) + "\" methods=\"" +
                   escaped(pItem->methods) + "\" roles=\"" + escaped(pItem->roles) + "\"/>";
}

// Writes the service's own fault and ends the request with it.
[[noreturn]] void fault(IWrapperSoapSerializer* pSZ, const std::string& sText) {
  pSZ->createSoapFault(sText.c_str(), kNamespace);
  throw TeskGenException(static_cast<int>(TESKC_SERVICE_THROWN_EXCEPTION));
}

int answerText(IWrapperSoapSerializer* pSZ, const char* pcMethod, const char* pcResult, const std::string& sText) {
  pSZ->createSoapMethod(pcMethod, kNamespace);
  char* pcOut = static_cast<char*>(std::malloc(sText.size() + 1));
  if (pcOut == nullptr) return -1;
  std::memcpy(pcOut, sText.c_str(), sText.size() + 1);
  return pSZ->addOutputParam(pcResult, &pcOut, XSDT_STRING);
}

int apply(IMessageData* pMsg, IWrapperSoapSerializer* pSZ, std::string sText) {
  IAdminUtils* pAdmin = nullptr;
  pMsg->getAdminUtils(&pAdmin);
  if (pAdmin == nullptr) fault(pSZ, "Deployment refused: run-time deployment is not available");
  if (pAdmin->updateWSDD(&sText[0]) != 0) fault(pSZ, std::string("Deployment refused: ") + pAdmin->getLastError());
  return 0;
}

class AdminService : public ServiceHandlerBase {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    IWrapperSoapSerializer* pSZ = nullptr;
    IWrapperSoapDeSerializer* pDZ = nullptr;
    pMsg->getSoapSerializer(&pSZ);
    pMsg->getSoapDeSerializer(&pDZ);
    const char* pcOperation = pMsg->getOperationName();
    if (pSZ == nullptr || pDZ == nullptr || pcOperation == nullptr) return -1;

    // Nobody until users are configured; then only administrators.
    if (tesk_auth::confValue(std::string(), CONF_USERS_FILE).empty())
      fault(pSZ, std::string(kNotAuthorized) + ": no users are configured (UsersFile in tesk.conf)");
    char acRoles[] = "tesk.roles";
    if (pMsg->getUserName().empty() ||
        !tesk_auth::rolesAllow(pMsg->getProperty(acRoles), std::vector<std::string>{kAdminRole}))
      fault(pSZ, kNotAuthorized);

    const std::string sOperation = pcOperation;
    if (sOperation == "deploy") {
      pDZ->checkMessageBody("deploy", kNamespace);
      char* pcText = pDZ->getElementAsString("descriptor", nullptr);
      const std::string sText = pcText != nullptr ? pcText : "";
      std::free(pcText);
      if (pDZ->getStatus() != 0) return -1;
      apply(pMsg, pSZ, sText);
      return answerText(pSZ, "deployResponse", "deployReturn", "deployed");
    }
    if (sOperation == "undeploy") {
      pDZ->checkMessageBody("undeploy", kNamespace);
      char* pcName = pDZ->getElementAsString("name", nullptr);
      const std::string sName = pcName != nullptr ? pcName : "";
      std::free(pcName);
      if (pDZ->getStatus() != 0) return -1;
      Listed listed;
      tesk_visit_deployment(visitService, &listed);
      bool bFound = false;
      for (const std::string& s : listed.names) bFound = bFound || s == sName;
      if (!bFound) fault(pSZ, "No service '" + sName + "' is deployed");
      apply(pMsg, pSZ, "<undeployment><service name=\"" + escaped(sName.c_str()) + "\"/></undeployment>");
      return answerText(pSZ, "undeployResponse", "undeployReturn", "undeployed");
    }
    if (sOperation == "list") {
      pDZ->checkMessageBody("list", kNamespace);
      if (pDZ->getStatus() != 0) return -1;
      Listed listed;
      if (tesk_visit_deployment(visitService, &listed) != 0) return -1;
      const std::string sXml = "<listReturn>" + listed.sXml + "</listReturn>";
      pSZ->createSoapMethod("listResponse", kNamespace);
      AnyType* pAny = static_cast<AnyType*>(std::malloc(sizeof(AnyType)));
      char** ppTexts = static_cast<char**>(std::malloc(sizeof(char*)));
      char* pcText = static_cast<char*>(std::malloc(sXml.size() + 1));
      if (pAny == nullptr || ppTexts == nullptr || pcText == nullptr) {
        std::free(pAny);
        std::free(ppTexts);
        std::free(pcText);
        return -1;
      }
      std::memcpy(pcText, sXml.c_str(), sXml.size() + 1);
      ppTexts[0] = pcText;
      pAny->texts = ppTexts;
      pAny->count = 1;
      return pSZ->addOutputAnyObject(pAny);
    }
    return -1;
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
  TESK_BINDING_STYLE getServiceStyle() override { return STYLE_RPC; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(AdminService)
