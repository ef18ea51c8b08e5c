// File: ProcessingTimeResponse.cpp
// The response-flow half of the processing-time handlers: adds to the reply a
// header block holding the microseconds since the request-flow half
// (ProcessingTimeRequest.cpp) saw the request, for example
//   <ns2:ProcessingTime xmlns:ns2="http://tesk.example.org/ProcessingTime">137</ns2:ProcessingTime>
// Parameters (handler parameters in the deployment descriptor):
//   headerName  the block's element name (an XML name without a prefix);
//               default "ProcessingTime"
//   namespace   the block's namespace URI; default
//               "http://tesk.example.org/ProcessingTime"; empty: no namespace
// A request that the request-flow half did not see gets no block. A parameter
// that cannot be written as given (a headerName that is no XML name, a
// namespace holding '<', '&', '"' or a control character) makes the handler
// fail without adding a block; the reply is written all the same.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IHandlerSoapSerializer.h"
#include "IHeaderBlock.h"
#include "IMessageData.h"
#include "ProcessingTime.h"
#include "TeskHandlerExport.h"

namespace {

const char kDefaultHeaderName[] = "ProcessingTime";
const char kDefaultNamespace[] = "http://tesk.example.org/ProcessingTime";

bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

// An XML name without a colon, as the element's local name must be.
bool isLocalName(const char* pc) {
  if (pc == nullptr || !isNameStart(static_cast<unsigned char>(*pc))) return false;
  for (++pc; *pc != '\0'; ++pc) {
    const unsigned char c = static_cast<unsigned char>(*pc);
    if (!isNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// Header blocks write their namespace verbatim inside double quotes.
bool isWritableUri(const char* pc) {
  if (pc == nullptr) return false;
  for (; *pc != '\0'; ++pc) {
    const unsigned char c = static_cast<unsigned char>(*pc);
    if (c < 0x20 || c == '<' || c == '&' || c == '"') return false;
  }
  return true;
}

class ProcessingTimeResponse : public ConfiguredHandler {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    char acName[sizeof(processingtime::kStartProperty)];
    std::snprintf(acName, sizeof(acName), "%s", processingtime::kStartProperty);
    const char* pcStart = pMsg->getProperty(acName);
    if (pcStart == nullptr || *pcStart == '\0') return 0;  // the request half did not run

    const char* pcHeaderName = getOption("headerName");
    const char* pcNamespace = getOption("namespace");
    if (pcHeaderName == nullptr) pcHeaderName = kDefaultHeaderName;
    if (pcNamespace == nullptr) pcNamespace = kDefaultNamespace;
    if (!isLocalName(pcHeaderName) || !isWritableUri(pcNamespace)) return -1;

    char* pcEnd = nullptr;
    errno = 0;
    const long long llStart = std::strtoll(pcStart, &pcEnd, 10);
    if (errno != 0 || pcEnd == pcStart || *pcEnd != '\0') return -1;
    long long llElapsed = processingtime::nowMicros() - llStart;
    if (llElapsed < 0) llElapsed = 0;

    IHandlerSoapSerializer* pSZ = nullptr;
    pMsg->getSoapSerializer(&pSZ);
    if (pSZ == nullptr) return -1;
    IHeaderBlock* pBlock = pSZ->createHeaderBlock(pcHeaderName, pcNamespace);
    if (pBlock == nullptr) return -1;
    char acElapsed[32];
    std::snprintf(acElapsed, sizeof(acElapsed), "%lld", llElapsed);
    return pBlock->createImmediateChild(NODE_CHARACTER, nullptr, nullptr, nullptr, acElapsed) ? 0 : -1;
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(ProcessingTimeResponse)
