// File: SerializerTable.cpp
// The serializer's function table for services written in C: 18 forwarders,
// each calling the IWrapperSoapSerializer operation of the same name on the
// record's object. A failure inside the engine is kept for the engine
// (CServiceCall, which also stops the request's deserializer); the entry then
// returns -1 (null for getNamespacePrefix).
#include "TeskCBinding.h"

#include "IWrapperSoapSerializer.h"
#include "cbinding/CBindingTables.h"
#include "cbinding/Forward.h"
#include "soap/SoapSerializer.h"

// Lets a C service drive the engine's serializer through plain function pointers. The service
// passes the record's object as first argument; a forwarder wraps the operation and its other
// arguments in a lambda and gives that to CBinding::forward or forwardVoid, with the value to
// return on failure where there is one. The lambdas capture by reference, so they are valid only
// while the forwarder's own frame lives. initializeSerializerTable must run before a service uses
// the table, because nothing else here sets its entries.
IWrapperSoapSerializerFunctions IWrapperSoapSerializer::ms_VFtable;

namespace {

// A record's object is stored as an IWrapperSoapSerializer* turned into void*. It has to be read
// back as exactly this type, as a void* does not adjust the address between base classes.
typedef IWrapperSoapSerializer SZ;

// Shared path of the entries that return int. A -1 from the serializer itself looks the same to
// the C caller as a caught failure; only the running CServiceCall tells the two apart.
template <class Call>
int onSZ(void* pvObject, Call call) {
  return CBinding::forward<SZ>(pvObject, -1, nullptr, call);
}

int s_CreateSoapMethod(void* p, const char* pcLocalName, const char* pcUri) {
  return onSZ(p, [&](SZ* s) { return s->createSoapMethod(pcLocalName, pcUri); });
}
int s_CreateSoapFault(void* p, const char* pcLocalName, const char* pcUri) {
  return onSZ(p, [&](SZ* s) { return s->createSoapFault(pcLocalName, pcUri); });
}
const char* s_GetNamespacePrefix(void* p, const char* pcUri) {
  return CBinding::forward<SZ>(p, static_cast<const char*>(nullptr), nullptr,
                               [&](SZ* s) { return s->getNamespacePrefix(pcUri); });
}
void s_RemoveNamespacePrefix(void* p, const char* pcUri) {
  CBinding::forwardVoid<SZ>(p, nullptr, [&](SZ* s) { s->removeNamespacePrefix(pcUri); });
}
int s_AddOutputParam(void* p, const char* pcName, void* pValue, XSDTYPETag nType) {
  return onSZ(p, [&](SZ* s) { return s->addOutputParam(pcName, pValue, nType); });
}
int s_AddOutputCmplxArrayParam(void* p, const Tesk_Array* pArray, void* pSZFunct, void* pDelFunct, void* pSizeFunct,
                               const char* pcName, const char* pcUri) {
  return onSZ(
      p, [&](SZ* s) { return s->addOutputCmplxArrayParam(pArray, pSZFunct, pDelFunct, pSizeFunct, pcName, pcUri); });
}
int s_AddOutputBasicArrayParam(void* p, const Tesk_Array* pArray, XSDTYPETag nType, const char* pcName) {
  return onSZ(p, [&](SZ* s) { return s->addOutputBasicArrayParam(pArray, nType, pcName); });
}
int s_AddOutputCmplxParam(void* p, void* pObject, void* pSZFunct, void* pDelFunct, const char* pcName,
                          const char* pcUri) {
  return onSZ(p, [&](SZ* s) { return s->addOutputCmplxParam(pObject, pSZFunct, pDelFunct, pcName, pcUri); });
}
int s_AddFaultDetail(void* p, void* pObject, void* pSZFunct, void* pDelFunct, const char* pcName, const char* pcUri) {
  return onSZ(p, [&](SZ* s) { return s->addFaultDetail(pObject, pSZFunct, pDelFunct, pcName, pcUri); });
}
int s_SerializeCmplxArray(void* p, const Tesk_Array* pArray, void* pSZFunct, void* pDelFunct, void* pSizeFunct,
                          const char* pcName, const char* pcUri) {
  return onSZ(p, [&](SZ* s) { return s->serializeCmplxArray(pArray, pSZFunct, pDelFunct, pSizeFunct, pcName, pcUri); });
}
int s_SerializeBasicArray(void* p, const Tesk_Array* pArray, XSDTYPETag nType, const char* pcName) {
  return onSZ(p, [&](SZ* s) { return s->serializeBasicArray(pArray, nType, pcName); });
}
int s_SerializeAsElement(void* p, const char* pcName, void* pValue, XSDTYPETag nType) {
  return onSZ(p, [&](SZ* s) { return s->serializeAsElement(pcName, pValue, nType); });
}
int s_SerializeAsAttribute(void* p, const char* pcName, const char* pcUri, void* pValue, XSDTYPETag nType) {
  return onSZ(p, [&](SZ* s) { return s->serializeAsAttribute(pcName, pcUri, pValue, nType); });
}
// The interface takes a list of texts ended by a null; C code passes one.
int s_Serialize(void* p, const char* pcText) {
  return onSZ(p, [&](SZ* s) { return s->serialize(pcText, static_cast<const char*>(nullptr)); });
}
int s_SerializeStartElementOfType(void* p, const char* pcName, const char* pcUri, const char* pcPrefix) {
  return onSZ(p, [&](SZ* s) { return s->serializeStartElementOfType(pcName, pcUri, pcPrefix); });
}
int s_SerializeEndElementOfType(void* p, const char* pcName) {
  return onSZ(p, [&](SZ* s) { return s->serializeEndElementOfType(pcName); });
}
int s_AddOutputAnyObject(void* p, AnyType* pAny) {
  return onSZ(p, [&](SZ* s) { return s->addOutputAnyObject(pAny); });
}
int s_SerializeAnyObject(void* p, AnyType* pAny) {
  return onSZ(p, [&](SZ* s) { return s->serializeAnyObject(pAny); });
}

}  // namespace

namespace CBinding {

// Repeated calls do nothing. The flag is a plain static without a lock, so the first call has to
// finish before other threads call this or use the table.
void initializeSerializerTable() {
  static bool m_bInit = false;
  if (m_bInit) return;
  IWrapperSoapSerializerFunctions& t = IWrapperSoapSerializer::ms_VFtable;
  // Entries are assigned by name, so the order of the record's fields does not matter here, but a
  // new field stays unset until it gets a line of its own.
  t.createSoapMethod = s_CreateSoapMethod;
  t.createSoapFault = s_CreateSoapFault;
  t.getNamespacePrefix = s_GetNamespacePrefix;
  t.removeNamespacePrefix = s_RemoveNamespacePrefix;
  t.addOutputParam = s_AddOutputParam;
  t.addOutputCmplxArrayParam = s_AddOutputCmplxArrayParam;
  t.addOutputBasicArrayParam = s_AddOutputBasicArrayParam;
  t.addOutputCmplxParam = s_AddOutputCmplxParam;
  t.addFaultDetail = s_AddFaultDetail;
  t.serializeCmplxArray = s_SerializeCmplxArray;
  t.serializeBasicArray = s_SerializeBasicArray;
  t.serializeAsElement = s_SerializeAsElement;
  t.serializeAsAttribute = s_SerializeAsAttribute;
  t.serialize = s_Serialize;
  t.serializeStartElementOfType = s_SerializeStartElementOfType;
  t.serializeEndElementOfType = s_SerializeEndElementOfType;
  t.addOutputAnyObject = s_AddOutputAnyObject;
  t.serializeAnyObject = s_SerializeAnyObject;
  // Published after the entries are filled, so code that follows this pointer once it is set finds
  // a complete table.
  SoapSerializer::ms_pCFunctionTable = &IWrapperSoapSerializer::ms_VFtable;
  m_bInit = true;
}

}  // namespace CBinding
