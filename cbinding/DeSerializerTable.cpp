// File: DeSerializerTable.cpp
// The deserializer's function table for services written in C: 53 forwarders,
// each calling the IWrapperSoapDeSerializer operation of the same name on the
// record's object. A failure inside the engine stops the deserializer (status
// -1) and is kept for the engine (CServiceCall); the entry then returns its
// empty value: -1 for the two body checks, otherwise what a failed reader
// returns (0, null, an empty binary record, a struct tm of zeros).
#include "TeskCBinding.h"

#include "IWrapperSoapDeSerializer.h"
#include "cbinding/Forward.h"
#include "soap/SoapDeSerializer.h"

IWrapperSoapDeSerializerFunctions IWrapperSoapDeSerializer::ms_VFtable;

namespace {

typedef IWrapperSoapDeSerializer DZ;

const xsd__hexBinary kEmptyHex = {nullptr, 0};
const xsd__base64Binary kEmptyBase64 = {nullptr, 0};
const struct tm kEmptyTm = {};
const Tesk_Array kEmptyArray = {nullptr, 0};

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

// The typed readers of elements and attributes.
#define TESK_C_READER(Kind, Name, Type, Empty)                                                                  \
  Type s_Get##Kind##As##Name(void* p, const char* pName, const char* pNamespace) {                              \
    return onDZ(p, static_cast<Type>(Empty), [&](DZ* d) { return d->get##Kind##As##Name(pName, pNamespace); }); \
  }
TESK_C_READER(Element, Int, int, 0)
TESK_C_READER(Element, Boolean, int, 0)
TESK_C_READER(Element, UnsignedInt, unsigned int, 0)
TESK_C_READER(Element, Short, short, 0)
TESK_C_READER(Element, UnsignedShort, unsigned short, 0)
TESK_C_READER(Element, Byte, signed char, 0)
TESK_C_READER(Element, UnsignedByte, unsigned char, 0)
TESK_C_READER(Element, Long, long, 0)
TESK_C_READER(Element, Integer, long, 0)
TESK_C_READER(Element, UnsignedLong, unsigned long, 0)
TESK_C_READER(Element, Float, float, 0.0f)
TESK_C_READER(Element, Double, double, 0.0)
TESK_C_READER(Element, Decimal, double, 0.0)
TESK_C_READER(Element, String, char*, nullptr)
TESK_C_READER(Element, AnyURI, char*, nullptr)
TESK_C_READER(Element, QName, char*, nullptr)
TESK_C_READER(Element, HexBinary, xsd__hexBinary, kEmptyHex)
TESK_C_READER(Element, Base64Binary, xsd__base64Binary, kEmptyBase64)
TESK_C_READER(Element, DateTime, struct tm, kEmptyTm)
TESK_C_READER(Element, Date, struct tm, kEmptyTm)
TESK_C_READER(Element, Time, struct tm, kEmptyTm)
TESK_C_READER(Element, Duration, long, 0)
TESK_C_READER(Attribute, Int, int, 0)
TESK_C_READER(Attribute, Boolean, int, 0)
TESK_C_READER(Attribute, UnsignedInt, unsigned int, 0)
TESK_C_READER(Attribute, Short, short, 0)
TESK_C_READER(Attribute, UnsignedShort, unsigned short, 0)
TESK_C_READER(Attribute, Byte, signed char, 0)
TESK_C_READER(Attribute, UnsignedByte, unsigned char, 0)
TESK_C_READER(Attribute, Long, long, 0)
TESK_C_READER(Attribute, Integer, long, 0)
TESK_C_READER(Attribute, UnsignedLong, unsigned long, 0)
TESK_C_READER(Attribute, Float, float, 0.0f)
TESK_C_READER(Attribute, Double, double, 0.0)
TESK_C_READER(Attribute, Decimal, double, 0.0)
TESK_C_READER(Attribute, String, char*, nullptr)
TESK_C_READER(Attribute, AnyURI, char*, nullptr)
TESK_C_READER(Attribute, QName, char*, nullptr)
TESK_C_READER(Attribute, HexBinary, xsd__hexBinary, kEmptyHex)
TESK_C_READER(Attribute, Base64Binary, xsd__base64Binary, kEmptyBase64)
TESK_C_READER(Attribute, DateTime, struct tm, kEmptyTm)
TESK_C_READER(Attribute, Date, struct tm, kEmptyTm)
TESK_C_READER(Attribute, Time, struct tm, kEmptyTm)
TESK_C_READER(Attribute, Duration, long, 0)
#undef TESK_C_READER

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
  t.getElementAsInt = s_GetElementAsInt;
  t.getFaultDetail = s_GetFaultDetail;
  t.getElementAsBoolean = s_GetElementAsBoolean;
  t.getElementAsUnsignedInt = s_GetElementAsUnsignedInt;
  t.getElementAsShort = s_GetElementAsShort;
  t.getElementAsUnsignedShort = s_GetElementAsUnsignedShort;
  t.getElementAsByte = s_GetElementAsByte;
  t.getElementAsUnsignedByte = s_GetElementAsUnsignedByte;
  t.getElementAsLong = s_GetElementAsLong;
  t.getElementAsInteger = s_GetElementAsInteger;
  t.getElementAsUnsignedLong = s_GetElementAsUnsignedLong;
  t.getElementAsFloat = s_GetElementAsFloat;
  t.getElementAsDouble = s_GetElementAsDouble;
  t.getElementAsDecimal = s_GetElementAsDecimal;
  t.getElementAsString = s_GetElementAsString;
  t.getElementAsAnyURI = s_GetElementAsAnyURI;
  t.getElementAsQName = s_GetElementAsQName;
  t.getElementAsHexBinary = s_GetElementAsHexBinary;
  t.getElementAsBase64Binary = s_GetElementAsBase64Binary;
  t.getElementAsDateTime = s_GetElementAsDateTime;
  t.getElementAsDate = s_GetElementAsDate;
  t.getElementAsTime = s_GetElementAsTime;
  t.getElementAsDuration = s_GetElementAsDuration;
  t.getAttributeAsInt = s_GetAttributeAsInt;
  t.getAttributeAsBoolean = s_GetAttributeAsBoolean;
  t.getAttributeAsUnsignedInt = s_GetAttributeAsUnsignedInt;
  t.getAttributeAsShort = s_GetAttributeAsShort;
  t.getAttributeAsUnsignedShort = s_GetAttributeAsUnsignedShort;
  t.getAttributeAsByte = s_GetAttributeAsByte;
  t.getAttributeAsUnsignedByte = s_GetAttributeAsUnsignedByte;
  t.getAttributeAsLong = s_GetAttributeAsLong;
  t.getAttributeAsInteger = s_GetAttributeAsInteger;
  t.getAttributeAsUnsignedLong = s_GetAttributeAsUnsignedLong;
  t.getAttributeAsFloat = s_GetAttributeAsFloat;
  t.getAttributeAsDouble = s_GetAttributeAsDouble;
  t.getAttributeAsDecimal = s_GetAttributeAsDecimal;
  t.getAttributeAsString = s_GetAttributeAsString;
  t.getAttributeAsAnyURI = s_GetAttributeAsAnyURI;
  t.getAttributeAsQName = s_GetAttributeAsQName;
  t.getAttributeAsHexBinary = s_GetAttributeAsHexBinary;
  t.getAttributeAsBase64Binary = s_GetAttributeAsBase64Binary;
  t.getAttributeAsDateTime = s_GetAttributeAsDateTime;
  t.getAttributeAsDate = s_GetAttributeAsDate;
  t.getAttributeAsTime = s_GetAttributeAsTime;
  t.getAttributeAsDuration = s_GetAttributeAsDuration;
  t.getStatus = s_GetStatus;
  t.getAnyObject = s_GetAnyObject;
  t.isElementPresent = s_IsElementPresent;
  SoapDeSerializer::ms_pCFunctionTable = &ms_VFtable;
  m_bInit = true;
}
