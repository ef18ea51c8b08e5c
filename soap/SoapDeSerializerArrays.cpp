// File: SoapDeSerializerArrays.cpp
// Arrays of basic values, arrays of complex values and single complex values.
// In STYLE_RPC an array is a SOAP-encoded array: a wrapper element whose
// arrayType states the count, then that many items. In STYLE_DOCUMENT it is a
// run of consecutive sibling elements with the same local name.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "TeskCRecords.h"
#include "TeskError.h"
#include "TeskTime.h"
#include "soap/QName.h"
#include "soap/SoapDeSerializer.h"
#include "values/SoapNamespaces.h"
#include "values/URIMapping.h"
#include "values/XsdTypes.h"

namespace {

bool sameName(const char* pcA, const char* pcB) { return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0; }

// A document-style item or object: a start tag of that name. An end tag of
// that name closes the element that holds the items (a tree's node, say).
bool isItemStart(const AnyElement* pNode, const char* pcName) {
  return pNode->nodeType == ANY_START_ELEMENT && sameName(pNode->localName, pcName);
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

namespace {
// What statedArraySize answers besides a count.
constexpr int kToEnd = -1;    // "[]" or arraySize "*": the items run to the end
constexpr int kBadSize = -2;  // a size that is no count
constexpr int kNoSize = -3;   // no arrayType or arraySize at all

// Leading decimal digits of pc: their value (capped above kMaxArrayItems),
// or kBadSize when there are none.
int countAt(const char* pc, int iCap) {
  if (*pc < '0' || *pc > '9') return kBadSize;
  long long v = 0;
  for (; *pc >= '0' && *pc <= '9'; ++pc)
    if (v <= iCap) v = 10 * v + (*pc - '0');
  return v > iCap ? iCap + 1 : static_cast<int>(v);
}
}  // namespace

const char* SoapDeSerializer::arrayTypeValue(const AnyElement* pElement) {
  if (!pElement || pElement->nodeType != ANY_START_ELEMENT) return nullptr;
  const char* pcWord = keyword(KW_ARRAYTYPE);
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3)
    if (URIMapping::map(pElement->attributes[i + 1]) == URI_ENC && std::strcmp(pElement->attributes[i], pcWord) == 0)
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

int SoapDeSerializer::statedArraySize(const AnyElement* pElement) {
  // SOAP 1.1 encoding (and the draft 1.2 one): arrayType="xsd:int[5]"; for an
  // array of arrays ("xsd:int[][5]") the last brackets give the size, and of
  // several dimensions ("[2,3]") the first.
  if (const char* pcType = arrayTypeValue(pElement)) {
    const char* pcOpen = std::strrchr(pcType, '[');
    if (!pcOpen) return kBadSize;
    if (pcOpen[1] == ']') return kToEnd;
    return countAt(pcOpen + 1, kMaxArrayItems);
  }
  // SOAP 1.2 encoding: enc:arraySize="5", or "*" for a size not stated.
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3) {
    if (std::strcmp(pElement->attributes[i + 1], SOAP12_ENCODING_URI) != 0 ||
        std::strcmp(pElement->attributes[i], "arraySize") != 0)
      continue;
    const char* pc = pElement->attributes[i + 2] ? pElement->attributes[i + 2] : "";
    while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r') ++pc;
    if (*pc == '*') return kToEnd;
    return countAt(pc, kMaxArrayItems);
  }
  return kNoSize;
}

std::size_t SoapDeSerializer::basicItemSize(XSDTYPETag type) {
  // Booleans, the g-types and the composite kinds are not read as arrays;
  // the text kinds are kept as texts.
  if (!XsdTypes::hasFlag(type, XsdTypes::kArrayIn)) return 0;
  return XsdTypes::readsAsText(type) ? sizeof(char*) : XsdTypes::info(type).size;
}

bool SoapDeSerializer::storeBasicItem(XSDTYPETag type, const char* pcText, bool bNil, bool bNilAllowed, void* pItem,
                                      const char* pcItem) {
  using namespace LexicalForms;
  if (bNil) {
    if (XsdTypes::readsAsText(type)) {
      *static_cast<char**>(pItem) = nullptr;  // a nil text is NULL
      return true;
    }
    if (type == XSDT_DATETIME || type == XSDT_TIME || type == XSDT_DATE || bNilAllowed) {
      std::memset(pItem, 0, basicItemSize(type));
      return true;
    }
    refuseNil(type, pcItem);
    return false;
  }
  const bool bEmpty = pcText == nullptr;
  const char* pc = bEmpty ? "" : pcText;
  Result r = kValid;
  if (XsdTypes::readsAsText(type)) {
    // The text kinds are kept as texts (hexBinary and base64Binary items
    // are not decoded, but they must be of their form); an anyURI or QName
    // item needs a text.
    const XsdTypes::Kind read = XsdTypes::info(type).read;
    if (read == XsdTypes::kHex) r = checkHex(pc);
    if (read == XsdTypes::kBase64) r = compactBase64(pc, &m_sCompact);
    if (bEmpty && (type == XSDT_ANYURI || type == XSDT_QNAME)) r = kMalformed;
    if (r == kValid) {
      char* pcCopy = copyRead(pc, pcItem);
      if (!pcCopy) return false;
      *static_cast<char**>(pItem) = pcCopy;
    }
  } else {
    r = readValue(type, pc, pItem);
  }
  if (r != kValid) {
    refuseValue(r, type, "element", pcItem);
    return false;
  }
  return true;
}

bool SoapDeSerializer::readBasicItem(XSDTYPETag type, void* pItem, bool bNilAllowed) {
  // Kept for the faults; the items of an array mostly share one name.
  const char* pcName = m_pNode->localName;
  const char* pcKept = m_sElementName.c_str();
  std::size_t i = 0;
  while (i < m_sElementName.size() && pcKept[i] == pcName[i]) ++i;
  if (i != m_sElementName.size() || pcName[i] != '\0') m_sElementName = pcName;
  const char* pcItem = m_sElementName.c_str();
  if (isNil(m_pNode)) return endNil(pcItem) && storeBasicItem(type, nullptr, true, bNilAllowed, pItem, pcItem);
  const AnyElement* pText = pull(true);
  if (!pText) return false;
  if (pText->nodeType == ANY_END_ELEMENT) return storeBasicItem(type, nullptr, false, false, pItem, pcItem);
  if (pText->nodeType != ANY_CHARACTERS) {
    refuseValue(LexicalForms::kMalformed, type, "element", pcItem);
    return false;
  }
  if (!storeBasicItem(type, pText->localName, false, false, pItem, pcItem)) return false;
  const AnyElement* pEnd = pull(false);
  if (pEnd && pEnd->nodeType == ANY_END_ELEMENT) return true;
  if (pEnd) recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "unexpected content in element '" + m_sElementName + "'");
  if (XsdTypes::readsAsText(type)) std::free(*static_cast<char**>(pItem));
  return false;
}

void SoapDeSerializer::releaseBasicArray(XSDTYPETag type, void* pItems, int iCount) {
  if (pItems && XsdTypes::readsAsText(type))
    for (int i = 0; i < iCount; ++i) std::free(static_cast<char**>(pItems)[i]);
  std::free(pItems);
}

int SoapDeSerializer::callDeserialize(void* pDZFunct, void* pObject, const char* pName) {
  TESK_DESERIALIZE_FUNCT deserialize = reinterpret_cast<TESK_DESERIALIZE_FUNCT>(pDZFunct);
  IWrapperSoapDeSerializer* pSelf = this;
  const std::string sName = pName ? pName : "";
  int iResult;
  // Services written in C get the deserializer with its C function table.
  if ((m_ProviderType == PROVIDER_C_RPC && m_nStyle == STYLE_RPC) ||
      (m_ProviderType == PROVIDER_C_DOCUMENT && m_nStyle == STYLE_DOCUMENT)) {
    IWrapperSoapDeSerializer_C record;
    record.object = pSelf;
    record.functions = ms_pCFunctionTable;
    iResult = deserialize(pObject, &record);
  } else {
    iResult = deserialize(pObject, pSelf);
  }
  // A callback that refused what it read without a reader refusing it.
  if (iResult != 0 && m_iFaultCode == 0)
    recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "cannot deserialize element '" + sName + "'");
  // The status never goes back to 0 once a read failed.
  return iResult == 0 && m_nStatus == 0 ? 0 : -1;
}

void SoapDeSerializer::skipElementEnd(const char* pName) {
  // A document-style reader that finds the enclosing element's end where it
  // looked for an optional field (isElementPresent) leaves that end current:
  // it is the end looked for here, and the next event belongs to what follows.
  if (m_nStyle != STYLE_RPC && m_pNode && m_pNode->nodeType == ANY_END_ELEMENT) {
    m_pNode = nullptr;
    return;
  }
  // A start tag held where an optional field was looked for is content the
  // callback did not read; so is one that follows. (In RPC style the
  // object's own start is held when the callback read nothing.)
  const bool bHeldStart = m_pNode && m_pNode->nodeType == ANY_START_ELEMENT && (m_nStyle != STYLE_RPC || m_bPeeked);
  const AnyElement* pEnd = bHeldStart ? m_pNode : pull(false);
  if (!pEnd) return;
  if (pEnd->nodeType != ANY_END_ELEMENT) {
    // Content the callback did not read: the value is not what was asked for.
    recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR,
                "unexpected element '" + std::string(pEnd->localName) + "' in element '" + (pName ? pName : "") + "'");
    return;
  }
  if (m_nStyle == STYLE_RPC) m_pNode = pEnd;  // as after any parameter
}

// ---------------------------------------------------------------------------
// Basic arrays

Tesk_Array SoapDeSerializer::getBasicArray(XSDTYPETag nType, const char* pName, const char* pNamespace) {
  Tesk_Array empty = {nullptr, 0};
  if (m_nStatus != 0) return empty;
  if (basicItemSize(nType) == 0) {
    m_nStatus = -1;
    return empty;
  }
  return m_nStyle == STYLE_RPC ? basicArrayRpc(nType, pName) : basicArrayDocument(nType, pName, pNamespace);
}

bool SoapDeSerializer::beginRpcArray(const char* pName, Tesk_Array* /*pResult*/, int* piCount, bool* pbToEnd) {
  const AnyElement* pWrapper = nextParameter();
  if (!parameterPresent(pWrapper, pName)) return false;
  m_sElementName = pWrapper->localName;
  // A nil array: no items and no storage.
  if (isNil(pWrapper)) {
    endNil(m_sElementName.c_str());
    return false;
  }
  const int iSize = statedArraySize(pWrapper);
  *pbToEnd = iSize == kToEnd || (iSize == kNoSize && m_bUntypedParameters);
  *piCount = *pbToEnd ? kMaxArrayItems : iSize;
  if (*pbToEnd) return true;
  if (iSize < 0) {
    refuseValue(LexicalForms::kMalformed, "SOAP-ENC:Array", "element", m_sElementName.c_str());
    return false;
  }
  if (iSize > kMaxArrayItems) {
    refuseValue(LexicalForms::kOutOfRange, "SOAP-ENC:Array", "element", m_sElementName.c_str());
    return false;
  }
  return true;
}

bool SoapDeSerializer::endRpcArray(const char* /*pName*/) {
  const AnyElement* pEnd = pull(false);
  if (!pEnd) return false;
  if (pEnd->nodeType != ANY_END_ELEMENT) {
    recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, "array '" + m_sArrayName + "' holds more items than its size states");
    return false;
  }
  m_pNode = pEnd;  // as after any parameter
  return true;
}

Tesk_Array SoapDeSerializer::basicArrayRpc(XSDTYPETag type, const char* pName) {
  Tesk_Array result = {nullptr, 0};
  int iCount = 0;
  bool bToEnd = false;
  if (!beginRpcArray(pName, &result, &iCount, &bToEnd)) return result;
  m_sArrayName = m_sElementName;  // for the faults; the item reads reuse m_sElementName
  const std::string& sArray = m_sArrayName;

  const std::size_t iSize = basicItemSize(type);
  // Storage grows as items arrive; an empty array still has a block.
  int iCapacity = iCount < 1 ? 1 : minInt(iCount, kInitialArrayItems);
  void* pItems = std::malloc(iSize * static_cast<std::size_t>(iCapacity));
  if (!pItems) {
    m_nStatus = -1;
    return result;
  }
  int n = 0;
  for (;;) {
    if (!bToEnd && n == iCount) {
      if (!endRpcArray(pName)) break;
      result.elements = pItems;
      result.count = n;
      return result;
    }
    // Neither the item's name nor its xsi:type is examined.
    const AnyElement* pItem = pull(false);
    if (!pItem) break;
    if (pItem->nodeType == ANY_END_ELEMENT) {
      if (bToEnd) {
        m_pNode = pItem;  // the wrapper's end
        result.elements = pItems;
        result.count = n;
        return result;
      }
      recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, "array '" + sArray + "' holds fewer items than its size states");
      break;
    }
    if (n == kMaxArrayItems) {
      refuseValue(LexicalForms::kOutOfRange, "SOAP-ENC:Array", "element", sArray.c_str());
      break;
    }
    if (n == iCapacity) {
      iCapacity = minInt(2 * iCapacity, iCount);
      if (!growItems(pItems, iSize, iCapacity)) {
        m_nStatus = -1;
        break;
      }
    }
    m_pNode = pItem;
    if (!readBasicItem(type, static_cast<char*>(pItems) + iSize * n, false)) break;
    ++n;
  }
  releaseBasicArray(type, pItems, n);
  m_pNode = nullptr;
  return result;
}

Tesk_Array SoapDeSerializer::basicArrayDocument(XSDTYPETag type, const char* pName, const char* pNamespace) {
  Tesk_Array result = {nullptr, 0};
  const std::size_t iSize = basicItemSize(type);
  int iCapacity = 1;
  void* pItems = std::malloc(iSize);
  if (!pItems) {
    m_nStatus = -1;
    return result;
  }
  int n = 0;
  bool bFirstNil = false;
  for (;;) {
    const AnyElement* pNode = currentOrNext();
    // The run ends at any other element (it stays current) or at the end of
    // the enclosing element.
    if (!pNode || !isItemStart(pNode, pName)) {
      if (!pNode && parserFailed()) break;
      if (n == 1 && bFirstNil) {
        // One nil element alone is a nil array.
        releaseBasicArray(type, pItems, n);
        return result;
      }
      if (bFirstNil && n > 1 && !XsdTypes::readsAsText(type)) {
        refuseNil(type, pName);
        break;
      }
      result.elements = pItems;
      result.count = n;
      return result;
    }
    if (!elementMatches(pNode, pName, pNamespace)) break;
    if (n == kMaxArrayItems) {
      refuseValue(LexicalForms::kOutOfRange, "array", "element", pName);
      break;
    }
    if (n == iCapacity) {
      if (!growItems(pItems, iSize, 2 * iCapacity)) {
        m_nStatus = -1;
        break;
      }
      iCapacity *= 2;
    }
    const bool bNil = isNil(pNode);
    if (n == 0) bFirstNil = bNil;
    if (!readBasicItem(type, static_cast<char*>(pItems) + iSize * n, n == 0)) break;
    ++n;
    m_pNode = nullptr;
  }
  releaseBasicArray(type, pItems, n);
  m_pNode = nullptr;
  return result;
}

// ---------------------------------------------------------------------------
// Complex arrays and objects

Tesk_Array SoapDeSerializer::getCmplxArray(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct,
                                           const char* pName, const char* pNamespace) {
  Tesk_Array empty = {nullptr, 0};
  if (m_nStatus != 0) return empty;
  return m_nStyle == STYLE_RPC ? cmplxArrayRpc(pDZFunct, pCreFunct, pDelFunct, pSizeFunct, pName)
                               : cmplxArrayDocument(pDZFunct, pCreFunct, pDelFunct, pSizeFunct, pName, pNamespace);
}

Tesk_Array SoapDeSerializer::cmplxArrayRpc(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct,
                                           const char* pName) {
  Tesk_Array result = {nullptr, 0};
  const ComplexCallbacks fn(pCreFunct, pDelFunct, pSizeFunct);
  int iCount = 0;
  bool bToEnd = false;
  if (!beginRpcArray(pName, &result, &iCount, &bToEnd)) return result;
  m_sArrayName = m_sElementName;
  const std::string& sArray = m_sArrayName;
  if (!pDZFunct || !fn.create || !fn.size) {
    m_nStatus = -1;
    return result;
  }

  // The array grows as items arrive: a count the request does not back with
  // items makes the service create no more than the items that came. An
  // empty array is an array of one that holds none.
  int iCapacity = iCount < 1 ? 1 : minInt(iCount, kInitialArrayItems);
  void* pArray = fn.create(nullptr, true, iCapacity);
  if (!pArray) {
    m_nStatus = -1;
    return result;
  }
  const int iSize = fn.size();
  int n = 0;
  for (;;) {
    if (!bToEnd && n == iCount) {
      if (!endRpcArray(pName)) break;
      result.elements = pArray;
      result.count = n;
      return result;
    }
    const AnyElement* pItem = pull(false);  // no name test
    if (!pItem) break;
    if (pItem->nodeType == ANY_END_ELEMENT) {
      if (bToEnd) {
        m_pNode = pItem;  // the wrapper's end
        result.elements = pArray;
        result.count = n;
        return result;
      }
      recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, "array '" + sArray + "' holds fewer items than its size states");
      break;
    }
    if (n == kMaxArrayItems) {
      refuseValue(LexicalForms::kOutOfRange, "SOAP-ENC:Array", "element", sArray.c_str());
      break;
    }
    const std::string sItem = pItem->localName;
    if (isNil(pItem)) {
      // An item of a struct array is a value: it has no nil.
      recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "nil value: item expected in element '" + sItem + "'");
      break;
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
    setAttributeElement(pItem);
    if (callDeserialize(pDZFunct, itemAt(pArray, n, iSize), sItem.c_str()) != 0) break;
    ++n;
    skipElementEnd(sItem.c_str());  // the item's end stays current
    if (m_nStatus != 0) break;
  }
  fn.release(pArray, iCapacity);
  m_pNode = nullptr;
  return result;
}

Tesk_Array SoapDeSerializer::cmplxArrayDocument(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct,
                                                const char* pName, const char* pNamespace) {
  Tesk_Array result = {nullptr, 0};
  const ComplexCallbacks fn(pCreFunct, pDelFunct, pSizeFunct);
  if (!pDZFunct || !fn.create || !fn.size) {
    m_nStatus = -1;
    return result;
  }
  int iCapacity = 1;
  void* pArray = fn.create(nullptr, true, iCapacity);
  if (!pArray) {
    m_nStatus = -1;
    return result;
  }
  const int iSize = fn.size();
  int n = 0;
  bool bNil = false;
  for (;;) {
    const AnyElement* pNode = currentOrNext();
    if (!pNode || !isItemStart(pNode, pName)) {
      // The run has ended; the other element stays current. No items is an
      // empty array, one nil element alone a nil array.
      if (!pNode && parserFailed()) break;
      if (bNil) {
        fn.release(pArray, iCapacity);
        return result;
      }
      result.elements = pArray;
      result.count = n;
      return result;
    }
    if (!elementMatches(pNode, pName, pNamespace)) break;
    if (bNil || (isNil(pNode) && n > 0)) {
      recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH,
                  "nil value: item expected in element '" + std::string(pName ? pName : "") + "'");
      break;
    }
    if (n == kMaxArrayItems) {
      refuseValue(LexicalForms::kOutOfRange, "array", "element", pName);
      break;
    }
    if (isNil(pNode)) {
      bNil = true;
      if (!endNil(pName)) break;
      m_pNode = nullptr;
      continue;
    }
    // The item's attributes are read first by the callback.
    setAttributeElement(pNode);
    m_pNode = nullptr;  // the start is consumed
    if (callDeserialize(pDZFunct, itemAt(pArray, n, iSize), pName) != 0) break;
    ++n;
    skipElementEnd(pName);
    if (m_nStatus != 0) break;
    if (n == iCapacity) {
      void* pGrown = fn.create(pArray, true, 2 * iCapacity);  // gives up the old array
      if (!pGrown) {
        m_nStatus = -1;
        return result;
      }
      pArray = pGrown;
      iCapacity *= 2;
    }
  }
  fn.release(pArray, iCapacity);
  m_pNode = nullptr;
  return result;
}

void* SoapDeSerializer::getCmplxObject(void* pDZFunct, void* pCreFunct, void* pDelFunct, const char* pName,
                                       const char* pNamespace) {
  if (m_nStatus != 0) return nullptr;
  const ComplexCallbacks fn(pCreFunct, pDelFunct, nullptr);
  std::string sName;
  if (m_nStyle != STYLE_RPC) {
    const AnyElement* pNode = currentOrNext();
    if (!elementMatches(pNode, pName, pNamespace)) return nullptr;  // stays current
    sName = pNode->localName;
    if (isNil(pNode)) {
      endNil(sName.c_str());
      return nullptr;
    }
    setAttributeElement(pNode);
    m_pNode = nullptr;  // the start is consumed
  } else {
    nextParameter();  // no name test; it stays current
    if (!parameterPresent(m_pNode, pName)) return nullptr;
    sName = m_pNode->localName;
    if (isNil(m_pNode)) {
      endNil(sName.c_str());
      return nullptr;
    }
    setAttributeElement(m_pNode);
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
  if (callDeserialize(pDZFunct, pObject, sName.c_str()) == 0) {
    skipElementEnd(sName.c_str());
    if (m_nStatus == 0) return pObject;
  }
  if (fn.remove) fn.remove(pObject, false, 0);
  return nullptr;
}
