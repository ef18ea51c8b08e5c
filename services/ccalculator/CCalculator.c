/*
 * File: CCalculator.c
 * The calculator web service written in C99 (provider C:RPC, namespace
 * http://tesk.example.org/Calculator): add, sub, mul and div, each reading the
 * two ints a and b and answering <opResponse> with the int <op>Return, exactly
 * as the C++ calculator does. It reaches the engine only through the function
 * tables that the message context hands out.
 *
 * Division by zero and results outside the range of int are answered with the
 * service's own SOAP fault ("Division by zero", "Integer overflow"). C cannot
 * raise, so the service writes the fault into the reply through its table and
 * returns 0: the body's fault is then written instead of a method.
 */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "BasicHandler.h"
#include "IMessageData.h"
#include "TeskCBinding.h"
#include "TeskCRecords.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

static const char kNamespace[] = "http://tesk.example.org/Calculator";
static const char kDivisionByZero[] = "Division by zero";
static const char kOverflow[] = "Integer overflow";

/* Computes a op b into *pResult; on failure returns the faultstring. */
typedef const char* (*Compute)(int a, int b, int* pResult);

static const char* calc_add(int a, int b, int* pResult) {
  return __builtin_add_overflow(a, b, pResult) ? kOverflow : NULL;
}
static const char* calc_sub(int a, int b, int* pResult) {
  return __builtin_sub_overflow(a, b, pResult) ? kOverflow : NULL;
}
static const char* calc_mul(int a, int b, int* pResult) {
  return __builtin_mul_overflow(a, b, pResult) ? kOverflow : NULL;
}
static const char* calc_div(int a, int b, int* pResult) {
  if (b == 0) return kDivisionByZero;
  if (b == -1) return __builtin_sub_overflow(0, a, pResult) ? kOverflow : NULL; /* INT_MIN / -1 */
  *pResult = a / b;
  return NULL;
}

typedef struct {
  const char* name;     /* the operation, also the request's body element */
  const char* response; /* the reply's method element */
  const char* result;   /* the reply's one parameter */
  Compute compute;
} Operation;

static const Operation kOperations[] = {
    {"add", "addResponse", "addReturn", calc_add},
    {"sub", "subResponse", "subReturn", calc_sub},
    {"mul", "mulResponse", "mulReturn", calc_mul},
    {"div", "divResponse", "divReturn", calc_div},
};

static const Operation* findOperation(const char* pcName) {
  size_t i;
  if (pcName == NULL) return NULL;
  for (i = 0; i < sizeof(kOperations) / sizeof(kOperations[0]); ++i)
    if (strcmp(kOperations[i].name, pcName) == 0) return &kOperations[i];
  return NULL;
}

static int ccalc_invoke(void* pState, IMessageData_C* pMsg) {
  const IMessageDataFunctions* pMsgFns;
  IWrapperSoapSerializer_C sz = {NULL, NULL};
  IWrapperSoapDeSerializer_C dz = {NULL, NULL};
  const IWrapperSoapSerializerFunctions* pSZ;
  const IWrapperSoapDeSerializerFunctions* pDZ;
  const Operation* pOp;
  const char* pcFault;
  int a, b, iResult = 0;
  (void)pState;

  if (pMsg == NULL || pMsg->functions == NULL) return -1;
  pMsgFns = (const IMessageDataFunctions*)pMsg->functions;
  pMsgFns->getSoapSerializer(pMsg->object, &sz);
  pMsgFns->getSoapDeSerializer(pMsg->object, &dz);
  pOp = findOperation(pMsgFns->getOperationName(pMsg->object));
  if (sz.functions == NULL || dz.functions == NULL || pOp == NULL) return -1;
  pSZ = (const IWrapperSoapSerializerFunctions*)sz.functions;
  pDZ = (const IWrapperSoapDeSerializerFunctions*)dz.functions;

  /* A body that names another operation leaves the status at -1 (and the
   * engine answers with the code the deserializer reported). */
  pDZ->checkMessageBody(dz.object, pOp->name, kNamespace);
  a = pDZ->getElementAsInt(dz.object, "a", NULL);
  b = pDZ->getElementAsInt(dz.object, "b", NULL);
  if (pDZ->getStatus(dz.object) != 0) return -1;

  pcFault = pOp->compute(a, b, &iResult);
  if (pcFault != NULL) {
    /* Without a method in the reply the body writes this fault. */
    return pSZ->createSoapFault(sz.object, pcFault, kNamespace) == 0 ? 0 : -1;
  }
  if (pSZ->createSoapMethod(sz.object, pOp->response, kNamespace) != 0) return -1;
  return pSZ->addOutputParam(sz.object, pOp->result, &iResult, XSDT_INT);
}

static void ccalc_onFault(void* pState, IMessageData_C* pMsg) {
  (void)pState;
  (void)pMsg;
}
static int ccalc_init(void* pState) {
  (void)pState;
  return 0;
}
static void ccalc_fini(void* pState) { (void)pState; }
static int ccalc_getType(void* pState) {
  (void)pState;
  return 0;
}
static TESK_BINDING_STYLE ccalc_getBindingStyle(void* pState) {
  (void)pState;
  return STYLE_RPC;
}

static BasicHandlerFunctions s_Functions = {ccalc_invoke, ccalc_onFault, ccalc_init,
                                            ccalc_fini,   ccalc_getType, ccalc_getBindingStyle};

/* The service keeps no state of its own; the record's instance is a small
 * block so that every instance is distinct. */
typedef struct {
  int unused;
} CCalculatorState;

TESK_API int GetClassInstance(BasicHandler** ppOut) {
  BasicHandler* pRecord;
  CCalculatorState* pState;
  if (ppOut == NULL) return -1;
  *ppOut = NULL;
  pRecord = (BasicHandler*)malloc(sizeof(BasicHandler));
  pState = (CCalculatorState*)calloc(1, sizeof(CCalculatorState));
  if (pRecord == NULL || pState == NULL) {
    free(pRecord);
    free(pState);
    return -1;
  }
  pRecord->instance = pState;
  pRecord->cTable = &s_Functions;
  *ppOut = pRecord;
  return 0;
}

TESK_API int DestroyInstance(BasicHandler* pRecord) {
  if (pRecord == NULL) return -1;
  free(pRecord->instance);
  free(pRecord);
  return 0;
}
