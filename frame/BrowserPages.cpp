// File: BrowserPages.cpp
// Every piece of a page goes out through its own sendBytes with a null buffer
// identifier; the results are not examined.
#include "frame/BrowserPages.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frame/TeskConfig.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDService.h"

namespace {

#define TESK_BLANKS24 "                        "
#define TESK_BLANKS28 "                            "

const char kPageHead[] =
    "<html><body>" TESK_BLANKS24 "<h1 align=\"center\">Welcome to Tesk</h1>" TESK_BLANKS24 "<br>" TESK_BLANKS24
    "<h2 align=\"center\">List of Deployed Web services</h2><br>" TESK_BLANKS24
    "<table width=\"100%\" border=1 align=\"center\"><tbody>";

const char kHeaderRow[] =
    "<tr><td width=\"20%\"><b>Web Service</b></td>" TESK_BLANKS24
    "<td width=\"10%\" align=\"left\"><b>WSDL</b></td>" TESK_BLANKS24 "<td width=\"70%\"><b>Description</b></td></tr>";

const char kClosing[] =
    "<br><p align=\"center\">"
    "Tesk SOAP server engine"
    "<br></p></body></html>";

const char kNotFoundPage[] =
    "<html><body>" TESK_BLANKS28 "<h1 align=\"center\">Welcome to Tesk</h1>" TESK_BLANKS28 "<br>" TESK_BLANKS28
    "<h2>Deployment Descripter Not Found</h2>" TESK_BLANKS28 "<br>" TESK_BLANKS28 "</body></html>";

#undef TESK_BLANKS24
#undef TESK_BLANKS28

const char kUrlNotAvailable[] = "<h3>Url not available</h3>";

// Each read carries at most 63 bytes of the file and a terminating NUL.
const size_t kWsdlPiece = 63;

int sendWsdl(SOAPTransport* pTransport, const char* pcPath) {
  // The path comes from outside and names a file: only a plain name is looked
  // up, and only when the home directory is known.
  const char* pcHome = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_HOME_DIR) : nullptr;
  if (!pcHome || !isPlainName(pcPath)) {
    pTransport->sendBytes(kUrlNotAvailable, nullptr);
    return 0;
  }
  std::string sFile = pcHome;
  sFile += "/wsdls/";
  sFile += pcPath;
  sFile += ".wsdl";
  // Closed on every way out, also when the host cancels the thread in the
  // middle of a send.
  std::unique_ptr<FILE, int (*)(FILE*)> pFile(std::fopen(sFile.c_str(), "r"), &std::fclose);
  if (!pFile) {
    pTransport->sendBytes(kUrlNotAvailable, nullptr);
    return 0;
  }
  char acPiece[kWsdlPiece + 1];
  size_t n;
  while ((n = std::fread(acPiece, 1, kWsdlPiece, pFile.get())) > 0) {
    acPiece[n] = '\0';
    pTransport->sendBytes(acPiece, nullptr);
  }
  return 0;
}

int sendServiceList(SOAPTransport* pTransport, bool bLink) {
  // The list comes from one deployment snapshot, steady while it is written.
  WSDDDeploymentPin pin;
  const WSDDServiceMap* pServices = g_pWSDDDeployment ? g_pWSDDDeployment->getWSDDServiceMap() : nullptr;
  if (!pServices) {
    pTransport->sendBytes(kNotFoundPage, nullptr);
    return -1;
  }
  pTransport->sendBytes(kPageHead, nullptr);
  pTransport->sendBytes(kHeaderRow, nullptr);
  for (const auto& entry : *pServices) {
    const WSDDService* pService = entry.second;
    if (!pService) continue;
    const char* pcName = pService->getServiceName();
    const char* pcDescription = pService->getDescription();
    pTransport->sendBytes("<tr><td width=\"20%\">", nullptr);
    pTransport->sendBytes(pcName ? pcName : "", nullptr);
    pTransport->sendBytes("</td><td width=\"10%\" align=\"left\"><a href=\"./", nullptr);
    if (bLink) pTransport->sendBytes("tesk/", nullptr);
    pTransport->sendBytes(pcName ? pcName : "", nullptr);
    pTransport->sendBytes("?wsdl", nullptr);
    pTransport->sendBytes("\">wsdl</a></td><td width=\"70%\">", nullptr);
    pTransport->sendBytes(pcDescription ? pcDescription : "", nullptr);
    pTransport->sendBytes("</td></tr>", nullptr);
  }
  pTransport->sendBytes("</tbody></table>", nullptr);
  pTransport->sendBytes(kClosing, nullptr);
  return 0;
}

bool isPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

bool isPlainName(const char* pcPath) {
  if (!pcPath || !*pcPath || *pcPath == '.') return false;
  for (const char* p = pcPath; *p; ++p)
    if (!isPlainChar(*p)) return false;
  return true;
}

int answerGet(SOAPTransport* pTransport) {
  const char* pcPath = pTransport->getRequestValue(TESK_REQUEST_SERVICE);
  if (!pcPath) pcPath = "";
  // "/" asks for the list too, with links that leave out "tesk/".
  bool bLink = true;
  if (std::strcmp(pcPath, "/") == 0) {
    pcPath = "";
    bLink = false;
  }
  if (*pcPath) return sendWsdl(pTransport, pcPath);
  return sendServiceList(pTransport, bLink);
}
