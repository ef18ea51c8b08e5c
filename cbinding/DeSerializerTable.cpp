// File: DeSerializerTable.cpp
// The deserializer's function table for services written in C: a forwarder
// for each entry, calling the IWrapperSoapDeSerializer operation of the same
// name on the record's object. A failure inside the engine stops the deserializer (status
// -1) and is kept for the engine (CServiceCall); the entry then returns its
// empty value: -1 for the two body checks, otherwise what a failed reader
// returns (0, null, an empty binary record, a struct tm of zeros).
#include "TeskCBinding.h"

#include "IWrapperSoapDeSerializer.h"
#include "cbinding/Forward.h"
#include "soap/SoapDeSerializer.h"

// Static storage starts out as zeros, so the entries are null pointers until s_Initialize has
// filled them.
IWrapperSoapDeSerializerFunctions IWrapperSoapDeSerializer::ms_VFtable;

namespace {

// The void* in a C record has to come from a pointer of exactly this type. A cast from void* does
// not adjust the address, so a pointer to a derived class stored there could be misread.
typedef IWrapperSoapDeSerializer DZ;

const Tesk_Array kEmptyArray = {nullptr, 0};

// Passes the object twice: as the target of the call and as the deserializer to stop if the call
// fails. Result is deduced from empty alone, so the type of the empty value fixes the return type.
// The lambdas may capture by reference because forward runs them before it returns.
template <class Result, class Call>
Result onDZ(void* pvObject, Result empty, Call call) {
  return CBinding::forward<DZ>(pvObject, empty, static_cast<DZ*>(pvObject), call);
}

int s_CheckMessageBody(void* p, const char* pName, const char* pNamespace) {
  return onDZ(p, -1, [&](DZ* d) { return d->checkMessageBody(pName, pNamespace); });
}
int s_CheckForFault(void* p, const char* pName, const char* pNamespace) {
  return onDZ(p, -1, [&](DZ* d) { return d->checkForFault(pName, pNamespace); });
}
Tesk_Array s_GetCmplxArray(void* p, void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct,
                           const char* pName, const char* pNamespace) {
  return onDZ(p, kEmptyArray,
              [&](DZ* d) { return d->getCmplxArray(pDZFunct, pCreFunct, pDelFunct, pSizeFunct, pName, pNamespace); });
}
Tesk_Array s_GetBasicArray(void* p, XSDTYPETag nType, const char* pName, const char* pNamespace) {
  return onDZ(p, kEmptyArray, [&](DZ* d) { return d->getBasicArray(nType, pName, pNamespace); });
}
void* s_GetCmplxObject(void* p, void* pDZFunct, void* pCreFunct, void* pDelFunct, const char* pName,
                       const char* pNamespace) {
  return onDZ(p, static_cast<void*>(nullptr),
              [&](DZ* d) { return d->getCmplxObject(pDZFunct, pCreFunct, pDelFunct, pName, pNamespace); });
}
int s_GetFaultDetail(void* p, char** ppcDetail) {
  return onDZ(p, -1, [&](DZ* d) { return d->getFaultDetail(ppcDetail); });
}
int s_GetStatus(void* p) {
  return onDZ(p, -1, [&](DZ* d) { return d->getStatus(); });
}
AnyType* s_GetAnyObject(void* p) {
  return onDZ(p, static_cast<AnyType*>(nullptr), [&](DZ* d) { return d->getAnyObject(); });
}
int s_IsElementPresent(void* p, const char* pName, const char* pNamespace) {
  return onDZ(p, 0, [&](DZ* d) { return d->isElementPresent(pName, pNamespace); });
}

// The typed readers of elements and attributes: a pair for every type of the
// type table that has readers; a failed one returns the type's empty value.
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags)                              \
  ctype s_GetElementAs##reader(void* p, const char* pName, const char* pNamespace) {              \
    using Value = ctype;                                                                          \
    return onDZ(p, Value{}, [&](DZ* d) { return d->getElementAs##reader(pName, pNamespace); });   \
  }                                                                                               \
  ctype s_GetAttributeAs##reader(void* p, const char* pName, const char* pNamespace) {            \
    using Value = ctype;                                                                          \
    return onDZ(p, Value{}, [&](DZ* d) { return d->getAttributeAs##reader(pName, pNamespace); }); \
  }
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"

}  // namespace

void IWrapperSoapDeSerializer::s_Initialize() {
  static bool m_bInit = false;
  if (m_bInit) return;
  IWrapperSoapDeSerializerFunctions& t = ms_VFtable;
  t.checkMessageBody = s_CheckMessageBody;
  t.checkForFault = s_CheckForFault;
  t.getCmplxArray = s_GetCmplxArray;
  t.getBasicArray = s_GetBasicArray;
  t.getCmplxObject = s_GetCmplxObject;
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags) \
  t.getElementAs##reader = s_GetElementAs##reader;                   \
  t.getAttributeAs##reader = s_GetAttributeAs##reader;
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"
  t.getFaultDetail = s_GetFaultDetail;
  t.getStatus = s_GetStatus;
  t.getAnyObject = s_GetAnyObject;
  t.isElementPresent = s_IsElementPresent;
  SoapDeSerializer::ms_pCFunctionTable = &ms_VFtable;
  m_bInit = true;
}
