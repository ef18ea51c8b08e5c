// File: Counter.cpp
// The counter web service (provider CPP:RPC, namespace
// http://tesk.example.org/Counter), deployed with session scope so that each
// client session has an instance of its own: increment() adds one to the
// session's count and answers the new count as the int <incrementReturn>;
// get() answers the count as <getReturn> without changing it. A session
// starts at 0. A count at the largest int is not incremented: the reply is the
// SOAP fault "Integer overflow".
#include <climits>
#include <cstring>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "TeskError.h"
#include "TeskException.h"
#include "TeskHandlerExport.h"

namespace {

const char kNamespace[] = "http://tesk.example.org/Counter";
const char kOverflow[] = "Integer overflow";

class Counter : public ServiceHandlerBase {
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

    const bool bIncrement = std::strcmp(pcOperation, "increment") == 0;
    if (!bIncrement && std::strcmp(pcOperation, "get") != 0) return -1;
    // Raises TESKC_NODE_VALUE_MISMATCH_EXCEPTION when the body names another
    // operation than the request does.
    pDZ->checkMessageBody(pcOperation, kNamespace);
    if (pDZ->getStatus() != 0) return -1;

    if (bIncrement) {
      if (m_iCount == INT_MAX) {
        pSZ->createSoapFault(kOverflow, kNamespace);
        throw TeskGenException(static_cast<int>(TESKC_SERVICE_THROWN_EXCEPTION));
      }
      ++m_iCount;
    }
    int iCount = m_iCount;
    pSZ->createSoapMethod(bIncrement ? "incrementResponse" : "getResponse", kNamespace);
    return pSZ->addOutputParam(bIncrement ? "incrementReturn" : "getReturn", &iCount, XSDT_INT);
  }
  int onFault(void*) override { return 0; }
  // Called before every request the instance serves: the count stays.
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
  TESK_BINDING_STYLE getServiceStyle() override { return STYLE_RPC; }

 private:
  // The session's count. Only one request at a time holds a session-scope
  // instance, so it needs no lock.
  int m_iCount = 0;
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(Counter)
