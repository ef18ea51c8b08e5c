// File: Calculator.cpp
// The calculator web service (provider CPP:RPC, namespace
// http://tesk.example.org/Calculator): add, sub, mul and div, each reading the
// two ints a and b and answering <opResponse> with the int <op>Return.
// Division by zero and results outside the range of int are answered with the
// service's own SOAP fault ("Division by zero", "Integer overflow"): the
// service writes the fault into the reply and raises
// TESKC_SERVICE_THROWN_EXCEPTION, so the engine sends the reply as it stands.
#include <cstring>
#include <new>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "TeskError.h"
#include "TeskException.h"
#include "TeskHandlerExport.h"

namespace {

const char kNamespace[] = "http://tesk.example.org/Calculator";
const char kDivisionByZero[] = "Division by zero";
const char kOverflow[] = "Integer overflow";

// Computes a op b into *pResult; on failure returns the faultstring.
typedef const char* (*Compute)(int a, int b, int* pResult);

const char* add(int a, int b, int* pResult) { return __builtin_add_overflow(a, b, pResult) ? kOverflow : nullptr; }
const char* sub(int a, int b, int* pResult) { return __builtin_sub_overflow(a, b, pResult) ? kOverflow : nullptr; }
const char* mul(int a, int b, int* pResult) { return __builtin_mul_overflow(a, b, pResult) ? kOverflow : nullptr; }
const char* div(int a, int b, int* pResult) {
  if (b == 0) return kDivisionByZero;
  if (b == -1) return __builtin_sub_overflow(0, a, pResult) ? kOverflow : nullptr;  // INT_MIN / -1
  *pResult = a / b;
  return nullptr;
}

struct Operation {
  const char* name;      // the operation, also the request's body element
  const char* response;  // the reply's method element
  const char* result;    // the reply's one parameter
  Compute compute;
};

const Operation kOperations[] = {
    {"add", "addResponse", "addReturn", add},
    {"sub", "subResponse", "subReturn", sub},
    {"mul", "mulResponse", "mulReturn", mul},
    {"div", "divResponse", "divReturn", div},
};

const Operation* findOperation(const char* pcName) {
  if (pcName == nullptr) return nullptr;
  for (const Operation& op : kOperations)
    if (std::strcmp(op.name, pcName) == 0) return &op;
  return nullptr;
}

class Calculator : public ServiceHandlerBase {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    IWrapperSoapSerializer* pSZ = nullptr;
    IWrapperSoapDeSerializer* pDZ = nullptr;
    pMsg->getSoapSerializer(&pSZ);
    pMsg->getSoapDeSerializer(&pDZ);
    const Operation* pOp = findOperation(pMsg->getOperationName());
    if (pSZ == nullptr || pDZ == nullptr || pOp == nullptr) return -1;

    // Raises TESKC_NODE_VALUE_MISMATCH_EXCEPTION when the body names another
    // operation than the request does.
    pDZ->checkMessageBody(pOp->name, kNamespace);
    const int a = pDZ->getElementAsInt("a", nullptr);
    const int b = pDZ->getElementAsInt("b", nullptr);
    if (pDZ->getStatus() != 0) return -1;  // a parameter is missing or of another type

    int iResult = 0;
    if (const char* pcFault = pOp->compute(a, b, &iResult)) {
      pSZ->createSoapFault(pcFault, kNamespace);
      throw TeskGenException(static_cast<int>(TESKC_SERVICE_THROWN_EXCEPTION));
    }
    pSZ->createSoapMethod(pOp->response, kNamespace);
    return pSZ->addOutputParam(pOp->result, &iResult, XSDT_INT);
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
  TESK_BINDING_STYLE getServiceStyle() override { return STYLE_RPC; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(Calculator)
