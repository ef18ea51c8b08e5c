// File: SoapDeSerializerArrays.cpp
// Arrays of basic values, arrays of complex values and single complex values.
// In STYLE_RPC an array is a SOAP-encoded array: a wrapper element whose
// arrayType states the count, then that many items. In STYLE_DOCUMENT it is a
// run of consecutive sibling elements with the same local name.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "TeskCRecords.h"
#include "TeskTime.h"
#include "soap/QName.h"
#include "soap/SoapDeSerializer.h"
#include "values/URIMapping.h"

namespace {

bool sameName(const char* pcA, const char* pcB) {
  return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0;
}

// A document-style item or object: a start tag of that name. An end tag of
// that name closes the element that holds the items (a tree's node, say).
bool isItemStart(const AnyElement* pNode, const char* pcName) {
  return pNode->nodeType == ANY_START_ELEMENT && sameName(pNode->localName, pcName);
}

bool isTextType(XSDTYPETag type) {
  switch (type) {
    case XSDT_STRING:
    case XSDT_ANYURI:
    case XSDT_QNAME:
    case XSDT_NONAME:
    case XSDT_HEXBINARY:
    case XSDT_BASE64BINARY:
      return true;
    default:
      return false;
  }
}

// Grows a malloc'ed item block; false (the block unchanged) when it cannot.
bool growItems(void*& pItems, std::size_t iItemSize, int iItems) {
  void* p = std::realloc(pItems, iItemSize * static_cast<std::size_t>(iItems));
  if (!p) return false;
  pItems = p;
  return true;
}

// The service's callbacks for a complex type.
struct ComplexCallbacks {
  TESK_CREATE_FUNCT create;
  TESK_DELETE_FUNCT remove;
  TESK_OBJECT_SIZE_FUNCT size;

  ComplexCallbacks(void* pCreFunct, void* pDelFunct, void* pSizeFunct)
      : create(reinterpret_cast<TESK_CREATE_FUNCT>(pCreFunct)),
        remove(reinterpret_cast<TESK_DELETE_FUNCT>(pDelFunct)),
        size(reinterpret_cast<TESK_OBJECT_SIZE_FUNCT>(pSizeFunct)) {}
  void release(void* pArray, int iCount) const {
    if (remove && pArray) remove(pArray, true, iCount);
  }
};

void* itemAt(void* pArray, int iIndex, int iSize) {
  return static_cast<char*>(pArray) + static_cast<std::ptrdiff_t>(iIndex) * iSize;
}

int minInt(int a, int b) { return a < b ? a : b; }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

const char* SoapDeSerializer::arrayTypeValue(const AnyElement* pElement) {
  if (!pElement || pElement->nodeType != ANY_START_ELEMENT) return nullptr;
  const char* pcWord = keyword(KW_ARRAYTYPE);
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3)
    if (URIMapping::map(pElement->attributes[i + 1]) == URI_ENC &&
        std::strcmp(pElement->attributes[i], pcWord) == 0)
      return pElement->attributes[i + 2] ? pElement->attributes[i + 2] : "";
  return nullptr;
}

int SoapDeSerializer::getArraySize(const AnyElement* pElement) {
  char* pcValue = const_cast<char*>(arrayTypeValue(pElement));
  if (!pcValue) return 0;
  QName qn;
  qn.splitQNameString(pcValue, '[');
  // strtol stops at ']' or ',': the first dimension.
  const long l = std::strtol(qn.m_pcLocalName, &m_pcEnd, 10);
  qn.mergeQNameString('[');
  if (l > INT_MAX) return INT_MAX;
  if (l < INT_MIN) return INT_MIN;
  return static_cast<int>(l);
}

std::size_t SoapDeSerializer::basicItemSize(XSDTYPETag type) {
  switch (type) {
    case XSDT_INT:
      return sizeof(int);
    case XSDT_LONG:
    case XSDT_INTEGER:
    case XSDT_DURATION:
      return sizeof(long);
    case XSDT_UNSIGNEDINT:
      return sizeof(unsigned int);
    case XSDT_UNSIGNEDLONG:
      return sizeof(unsigned long);
    case XSDT_SHORT:
      return sizeof(short);
    case XSDT_UNSIGNEDSHORT:
      return sizeof(unsigned short);
    case XSDT_BYTE:
      return sizeof(signed char);
    case XSDT_UNSIGNEDBYTE:
      return sizeof(unsigned char);
    case XSDT_FLOAT:
      return sizeof(float);
    case XSDT_DOUBLE:
    case XSDT_DECIMAL:
      return sizeof(double);
    case XSDT_DATETIME:
    case XSDT_TIME:
    case XSDT_DATE:
      return sizeof(struct tm);
    case XSDT_STRING:
    case XSDT_ANYURI:
    case XSDT_QNAME:
    case XSDT_NONAME:
    case XSDT_HEXBINARY:
    case XSDT_BASE64BINARY:
      return sizeof(char*);
    default:
      return 0;  // booleans, the g-types and the composite kinds are not read as arrays
  }
}

bool SoapDeSerializer::isEmptyStringItem(XSDTYPETag type, const AnyElement* pAfterStart) {
  // An item of a string type with no text: its end follows its start at once.
  return (type == XSDT_STRING || type == XSDT_NONAME) && pAfterStart != nullptr &&
         pAfterStart->nodeType == ANY_END_ELEMENT;
}

void SoapDeSerializer::storeBasicItem(XSDTYPETag type, const char* pcText, void* pItem) {
  switch (type) {
    case XSDT_INT:
      *static_cast<int*>(pItem) = toInt(pcText);
      break;
    case XSDT_LONG:
    case XSDT_INTEGER:
      *static_cast<long*>(pItem) = toLong(pcText);
      break;
    case XSDT_DURATION:
      *static_cast<long*>(pItem) = TeskTime::deserializeDuration(pcText, XSDT_DURATION);
      break;
    case XSDT_UNSIGNEDINT:
      *static_cast<unsigned int*>(pItem) = toUnsignedInt(pcText);
      break;
    case XSDT_UNSIGNEDLONG:
      *static_cast<unsigned long*>(pItem) = toUnsignedLong(pcText);
      break;
    case XSDT_SHORT:
      *static_cast<short*>(pItem) = static_cast<short>(toInt(pcText));
      break;
    case XSDT_UNSIGNEDSHORT:
      *static_cast<unsigned short*>(pItem) = static_cast<unsigned short>(toUnsignedInt(pcText));
      break;
    case XSDT_BYTE:
      *static_cast<signed char*>(pItem) = static_cast<signed char>(toInt(pcText));
      break;
    case XSDT_UNSIGNEDBYTE:
      *static_cast<unsigned char*>(pItem) = static_cast<unsigned char>(toUnsignedInt(pcText));
      break;
    case XSDT_FLOAT:
      *static_cast<float*>(pItem) = toFloat(pcText);
      break;
    case XSDT_DOUBLE:
    case XSDT_DECIMAL:
      *static_cast<double*>(pItem) = toDouble(pcText);
      break;
    case XSDT_DATETIME:
    case XSDT_TIME:
    case XSDT_DATE:
      *static_cast<struct tm*>(pItem) = TeskTime::deserialize(pcText, type);
      break;
    default:  // the text kinds: hexBinary and base64Binary items are not decoded
      *static_cast<char**>(pItem) = copyText(pcText);
      break;
  }
}

void SoapDeSerializer::releaseBasicArray(XSDTYPETag type, void* pItems, int iCount) {
  if (pItems && isTextType(type))
    for (int i = 0; i < iCount; ++i) std::free(static_cast<char**>(pItems)[i]);
  std::free(pItems);
}

int SoapDeSerializer::callDeserialize(void* pDZFunct, void* pObject) {
  TESK_DESERIALIZE_FUNCT deserialize = reinterpret_cast<TESK_DESERIALIZE_FUNCT>(pDZFunct);
  IWrapperSoapDeSerializer* pSelf = this;
  // Services written in C get the deserializer with its C function table.
  if ((m_ProviderType == PROVIDER_C_RPC && m_nStyle == STYLE_RPC) ||
      (m_ProviderType == PROVIDER_C_DOCUMENT && m_nStyle == STYLE_DOCUMENT)) {
    IWrapperSoapDeSerializer_C record;
    record.object = pSelf;
    record.functions = ms_pCFunctionTable;
    return deserialize(pObject, &record) == 0 ? 0 : -1;
  }
  return deserialize(pObject, pSelf) == 0 ? 0 : -1;
}

void SoapDeSerializer::skipElementEnd() {
  // A document-style reader that finds the enclosing element's end where it
  // looked for an optional field leaves that end current: it is the end
  // looked for here, and the next event belongs to what follows.
  if (m_nStyle != STYLE_RPC && m_pNode && m_pNode->nodeType == ANY_END_ELEMENT) {
    m_pNode = nullptr;
    return;
  }
  pull(false);
}

// ---------------------------------------------------------------------------
// Basic arrays

Tesk_Array SoapDeSerializer::getBasicArray(XSDTYPETag nType, const char* pName,
                                           const char* /*pNamespace*/) {
  Tesk_Array empty = {nullptr, 0};
  if (m_nStatus != 0) return empty;
  if (basicItemSize(nType) == 0) {
    m_nStatus = -1;
    return empty;
  }
  return m_nStyle == STYLE_RPC ? basicArrayRpc(nType) : basicArrayDocument(nType, pName);
}

bool SoapDeSerializer::beginRpcArray(Tesk_Array* pResult, int* piCount, bool* pbUntyped) {
  const AnyElement* pWrapper = pull(false);
  m_pNode = pWrapper;
  if (!pWrapper) return false;

  // Untyped parameters: a wrapper without arrayType holds items up to its end.
  *pbUntyped = m_bUntypedParameters && pWrapper->nodeType == ANY_START_ELEMENT &&
               !arrayTypeValue(pWrapper);
  *piCount = kMaxArrayItems;
  if (*pbUntyped) return true;
  *piCount = getArraySize(pWrapper);
  if (*piCount < 1 || *piCount > kMaxArrayItems) {
    m_nStatus = -1;
    m_pNode = nullptr;
    pResult->count = *piCount < 1 ? *piCount : 0;
    return false;
  }
  return true;
}

Tesk_Array SoapDeSerializer::basicArrayRpc(XSDTYPETag type) {
  Tesk_Array result = {nullptr, 0};
  int iCount = 0;
  bool bUntyped = false;
  if (!beginRpcArray(&result, &iCount, &bUntyped)) return result;

  const std::size_t iSize = basicItemSize(type);
  int iCapacity = minInt(iCount, kInitialArrayItems);
  void* pItems = std::malloc(iSize * static_cast<std::size_t>(iCapacity));
  if (!pItems) {
    m_nStatus = -1;
    return result;
  }
  int n = 0;
  for (;;) {
    if (!bUntyped && n == iCount) break;
    // Neither the item's name nor its xsi:type is examined.
    const AnyElement* pItem = pull(false);
    if (bUntyped && pItem && pItem->nodeType == ANY_END_ELEMENT) {
      m_pNode = pItem;  // the wrapper's end
      break;
    }
    bool bOk = !(bUntyped && (!pItem || n == kMaxArrayItems));
    const AnyElement* pText = bOk ? pull(true) : nullptr;
    const bool bEmptyString = isEmptyStringItem(type, pText);
    bOk = pText && (pText->nodeType == ANY_CHARACTERS || bEmptyString);
    if (bOk && n == iCapacity) {
      iCapacity = minInt(2 * iCapacity, iCount);
      bOk = growItems(pItems, iSize, iCapacity);
    }
    if (!bOk) {
      m_nStatus = -1;
      m_pNode = nullptr;
      releaseBasicArray(type, pItems, n);
      return result;
    }
    storeBasicItem(type, bEmptyString ? "" : pText->localName, static_cast<char*>(pItems) + iSize * n);
    ++n;
    m_pNode = bEmptyString ? pText : pull(false);  // the item's end stays current
  }
  if (n == 0) {
    std::free(pItems);
    return result;
  }
  // Counted arrays leave the wrapper's end unread: the next read receives it.
  result.elements = pItems;
  result.count = n;
  return result;
}

Tesk_Array SoapDeSerializer::basicArrayDocument(XSDTYPETag type, const char* pName) {
  Tesk_Array result = {nullptr, 0};
  const std::size_t iSize = basicItemSize(type);
  int iCapacity = 1;
  void* pItems = std::malloc(iSize);
  if (!pItems) {
    m_nStatus = -1;
    return result;
  }
  int n = 0;
  for (;;) {
    const AnyElement* pNode = currentOrNext();
    if (pNode && !isItemStart(pNode, pName) && n > 0) {
      result.elements = pItems;  // the run has ended; the other element stays current
      result.count = n;
      return result;
    }
    const AnyElement* pText =
        (!pNode || !isItemStart(pNode, pName) || n == kMaxArrayItems) ? nullptr : pull(true);
    const bool bEmptyString = isEmptyStringItem(type, pText);
    if (!pText || (pText->nodeType != ANY_CHARACTERS && !bEmptyString)) {
      m_nStatus = -1;
      m_pNode = nullptr;
      releaseBasicArray(type, pItems, n);
      return result;
    }
    storeBasicItem(type, bEmptyString ? "" : pText->localName, static_cast<char*>(pItems) + iSize * n);
    ++n;
    if (!bEmptyString) pull(false);  // the item's end
    if (n == iCapacity) {
      if (!growItems(pItems, iSize, 2 * iCapacity)) {
        m_nStatus = -1;
        releaseBasicArray(type, pItems, n);
        return result;
      }
      iCapacity *= 2;
    }
  }
}

// ---------------------------------------------------------------------------
// Complex arrays and objects

Tesk_Array SoapDeSerializer::getCmplxArray(void* pDZFunct, void* pCreFunct, void* pDelFunct,
                                           void* pSizeFunct, const char* pName,
                                           const char* /*pNamespace*/) {
  Tesk_Array empty = {nullptr, 0};
  if (m_nStatus != 0) return empty;
  return m_nStyle == STYLE_RPC ? cmplxArrayRpc(pDZFunct, pCreFunct, pDelFunct, pSizeFunct)
                               : cmplxArrayDocument(pDZFunct, pCreFunct, pDelFunct, pSizeFunct, pName);
}

Tesk_Array SoapDeSerializer::cmplxArrayRpc(void* pDZFunct, void* pCreFunct, void* pDelFunct,
                                           void* pSizeFunct) {
  Tesk_Array result = {nullptr, 0};
  const ComplexCallbacks fn(pCreFunct, pDelFunct, pSizeFunct);
  int iCount = 0;
  bool bUntyped = false;
  if (!beginRpcArray(&result, &iCount, &bUntyped)) return result;
  if (!pDZFunct || !fn.create || !fn.size) {
    m_nStatus = -1;
    return result;
  }

  // The array grows as items arrive: a count the request does not back with
  // items makes the service create no more than the items that came.
  int iCapacity = minInt(iCount, kInitialArrayItems);
  void* pArray = fn.create(nullptr, true, iCapacity);
  if (!pArray) {
    m_nStatus = -1;
    return result;
  }
  const int iSize = fn.size();
  int n = 0;
  for (;;) {
    if (!bUntyped && n == iCount) break;
    const AnyElement* pItem = pull(false);  // no name test
    if (!pItem) {
      fn.release(pArray, iCapacity);
      return result;
    }
    if (bUntyped && pItem->nodeType == ANY_END_ELEMENT) {
      m_pNode = pItem;  // the wrapper's end
      break;
    }
    if (bUntyped && n == kMaxArrayItems) {
      m_nStatus = -1;
      fn.release(pArray, iCapacity);
      return result;
    }
    if (n == iCapacity) {
      const int iNewCapacity = minInt(2 * iCapacity, iCount);
      void* pGrown = fn.create(pArray, true, iNewCapacity);  // gives up the old array
      if (!pGrown) {
        m_nStatus = -1;
        return result;
      }
      pArray = pGrown;
      iCapacity = iNewCapacity;
    }
    m_pNode = pItem;
    // A failure does not stop the loop; the readers the callback uses return
    // empty values from then on.
    m_nStatus = callDeserialize(pDZFunct, itemAt(pArray, n, iSize));
    ++n;
    m_pNode = pull(false);  // the item's end stays current
    if (!m_pNode) {
      fn.release(pArray, iCapacity);
      return result;
    }
  }
  if (n == 0) {
    fn.release(pArray, iCapacity);
    return result;
  }
  result.elements = pArray;
  result.count = n;
  return result;
}

Tesk_Array SoapDeSerializer::cmplxArrayDocument(void* pDZFunct, void* pCreFunct, void* pDelFunct,
                                                void* pSizeFunct, const char* pName) {
  Tesk_Array result = {nullptr, 0};
  const ComplexCallbacks fn(pCreFunct, pDelFunct, pSizeFunct);
  if (!pDZFunct || !fn.create || !fn.size) {
    m_nStatus = -1;
    return result;
  }
  int iCapacity = 1;
  void* pArray = fn.create(nullptr, true, iCapacity);
  if (!pArray) return result;
  const int iSize = fn.size();
  int n = 0;
  for (;;) {
    const AnyElement* pNode = currentOrNext();
    if (!pNode) {
      fn.release(pArray, iCapacity);
      return result;
    }
    if (!isItemStart(pNode, pName)) {
      // The run has ended; the other element stays current.
      if (n == 0) {
        fn.release(pArray, iCapacity);
        return result;
      }
      result.elements = pArray;
      result.count = n;
      return result;
    }
    if (n == kMaxArrayItems) {
      m_nStatus = -1;
      m_pNode = nullptr;
      fn.release(pArray, iCapacity);
      return result;
    }
    // The item's attributes are read first by the callback.
    setAttributeElement(pNode);
    m_pNode = nullptr;  // the start is consumed
    m_nStatus = callDeserialize(pDZFunct, itemAt(pArray, n, iSize));
    if (m_nStatus != 0) {
      fn.release(pArray, iCapacity);
      return result;
    }
    ++n;
    skipElementEnd();
    if (n == iCapacity) {
      void* pGrown = fn.create(pArray, true, 2 * iCapacity);  // gives up the old array
      if (!pGrown) return result;
      pArray = pGrown;
      iCapacity *= 2;
    }
  }
}

void* SoapDeSerializer::getCmplxObject(void* pDZFunct, void* pCreFunct, void* pDelFunct,
                                       const char* pName, const char* /*pNamespace*/) {
  if (m_nStatus != 0) return nullptr;
  const ComplexCallbacks fn(pCreFunct, pDelFunct, nullptr);
  if (m_nStyle != STYLE_RPC) {
    const AnyElement* pNode = currentOrNext();
    if (!pNode || !isItemStart(pNode, pName)) return nullptr;  // stays current
    setAttributeElement(pNode);
    if (pNode->attributes[0] && getAttributeAsBoolean("nil", nullptr)) {
      pull(false);  // the element's end
      return nullptr;
    }
    m_pNode = nullptr;  // the start is consumed
  } else {
    m_pNode = pull(false);  // no name test; it stays current
    if (!m_pNode) return nullptr;
  }

  if (!pDZFunct || !fn.create) {
    m_nStatus = -1;
    return nullptr;
  }
  void* pObject = fn.create(nullptr, false, 0);
  if (!pObject) {
    m_nStatus = -1;
    return nullptr;
  }
  m_nStatus = callDeserialize(pDZFunct, pObject);
  if (m_nStatus == 0) {
    skipElementEnd();
    return pObject;
  }
  if (fn.remove) fn.remove(pObject, false, 0);
  return nullptr;
}
