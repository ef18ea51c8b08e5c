// File: ArrayBean.cpp
#include "soap/ArrayBean.h"

#include <cstdlib>
#include <ctime>

#include "soap/ComplexObjectHandler.h"
#include "soap/SoapSerializer.h"

namespace {
template <typename T>
void deleteArray(void* pElements) {
  delete[] static_cast<T*>(pElements);
}

template <typename Binary>
void freeBinaryArray(void* pElements, int count) {
  Binary* pItems = static_cast<Binary*>(pElements);
  for (int i = 0; i < count; ++i) free(pItems[i].bytes);
  free(pItems);
}
}  // namespace

ArrayBean::ArrayBean() : m_type(XSDT_UNKNOWN), m_nSize(0), m_pElements(nullptr) {}

ArrayBean::~ArrayBean() {
  if (m_type == XSDT_USERTYPE) {
    ComplexObjectHandler* pHandler = static_cast<ComplexObjectHandler*>(m_pElements);
    if (pHandler == nullptr) return;
    if (pHandler->m_pObject && SoapSerializer::ms_bServer && pHandler->m_pDelFunct)
      pHandler->m_pDelFunct(pHandler->m_pObject, true, m_nSize);
    // The whole array went with deleteFn; the handler must not release it again.
    pHandler->m_pObject = nullptr;
    delete pHandler;
    return;
  }
  if (m_pElements == nullptr || !SoapSerializer::ms_bServer) return;
  switch (m_type) {
    case XSDT_STRING:
    case XSDT_ANYURI:
    case XSDT_QNAME:
    case XSDT_NONAME: {
      char** ppTexts = static_cast<char**>(m_pElements);
      for (int i = 0; i < m_nSize; ++i) free(ppTexts[i]);
      free(ppTexts);
      break;
    }
    case XSDT_HEXBINARY:
      freeBinaryArray<xsd__hexBinary>(m_pElements, m_nSize);
      break;
    case XSDT_BASE64BINARY:
      freeBinaryArray<xsd__base64Binary>(m_pElements, m_nSize);
      break;
    case XSDT_INT:
    case XSDT_BOOLEAN:
      deleteArray<int>(m_pElements);
      break;
    case XSDT_UNSIGNEDINT:
      deleteArray<unsigned int>(m_pElements);
      break;
    case XSDT_FLOAT:
      deleteArray<float>(m_pElements);
      break;
    case XSDT_LONG:
    case XSDT_INTEGER:
    case XSDT_DURATION:
      deleteArray<long>(m_pElements);
      break;
    case XSDT_UNSIGNEDLONG:
      deleteArray<unsigned long>(m_pElements);
      break;
    case XSDT_SHORT:
      deleteArray<short>(m_pElements);
      break;
    case XSDT_UNSIGNEDSHORT:
      deleteArray<unsigned short>(m_pElements);
      break;
    case XSDT_BYTE:
      deleteArray<char>(m_pElements);
      break;
    case XSDT_UNSIGNEDBYTE:
      deleteArray<unsigned char>(m_pElements);
      break;
    case XSDT_DOUBLE:
    case XSDT_DECIMAL:
      deleteArray<double>(m_pElements);
      break;
    case XSDT_DATETIME:
    case XSDT_TIME:
    case XSDT_DATE:
    case XSDT_GYEARMONTH:
    case XSDT_GYEAR:
    case XSDT_GMONTHDAY:
    case XSDT_GDAY:
    case XSDT_GMONTH:
      deleteArray<struct tm>(m_pElements);
      break;
    default:  // XSDT_UNKNOWN, unassigned values and the composite kinds hold nothing
      break;
  }
}

void ArrayBean::SetDimension(int count) { m_nSize = count; }

bool ArrayBean::isNil() const {
  if (m_type == XSDT_USERTYPE) {
    const ComplexObjectHandler* pHandler = static_cast<const ComplexObjectHandler*>(m_pElements);
    return pHandler == nullptr || pHandler->m_pObject == nullptr;
  }
  return m_pElements == nullptr;
}

void ArrayBean::SetItemName(const char* name) { m_ItemName = name ? name : ""; }

void ArrayBean::SetTypeName(const char* name) { m_TypeName = name ? name : ""; }

void ArrayBean::SetUri(const char* uri) { m_URI = uri ? uri : ""; }

void ArrayBean::RemoveArrayPointer() {
  if (m_type == XSDT_USERTYPE) {
    if (m_pElements) static_cast<ComplexObjectHandler*>(m_pElements)->m_pObject = nullptr;
  } else {
    m_pElements = nullptr;
  }
}

size_t ArrayBean::elementSize(XSDTYPETag type) {
  switch (type) {
    case XSDT_INT:
    case XSDT_BOOLEAN:
      return sizeof(int);
    case XSDT_UNSIGNEDINT:
      return sizeof(unsigned int);
    case XSDT_FLOAT:
      return sizeof(float);
    case XSDT_LONG:
    case XSDT_INTEGER:
    case XSDT_DURATION:
      return sizeof(long);
    case XSDT_UNSIGNEDLONG:
      return sizeof(unsigned long);
    case XSDT_STRING:
    case XSDT_ANYURI:
    case XSDT_QNAME:
    case XSDT_NONAME:
      return sizeof(char*);
    case XSDT_SHORT:
      return sizeof(short);
    case XSDT_UNSIGNEDSHORT:
      return sizeof(unsigned short);
    case XSDT_BYTE:
      return sizeof(char);
    case XSDT_UNSIGNEDBYTE:
      return sizeof(unsigned char);
    case XSDT_DOUBLE:
    case XSDT_DECIMAL:
      return sizeof(double);
    case XSDT_HEXBINARY:
      return sizeof(xsd__hexBinary);
    case XSDT_BASE64BINARY:
      return sizeof(xsd__base64Binary);
    case XSDT_DATETIME:
    case XSDT_TIME:
    case XSDT_DATE:
    case XSDT_GYEARMONTH:
    case XSDT_GYEAR:
    case XSDT_GMONTHDAY:
    case XSDT_GDAY:
    case XSDT_GMONTH:
      return sizeof(struct tm);
    default:
      return 0;
  }
}

int ArrayBean::Serialize(SoapSerializer& serializer) {
  if (m_type == XSDT_USERTYPE) {
    ComplexObjectHandler* pHandler = static_cast<ComplexObjectHandler*>(m_pElements);
    if (pHandler == nullptr || pHandler->m_pObject == nullptr || pHandler->m_pSZFunct == nullptr ||
        pHandler->m_pSizeFunct == nullptr)
      return 0;
    const int iItemSize = pHandler->m_pSizeFunct();
    if (iItemSize <= 0) return 0;
    IWrapperSoapSerializer_C record;
    void* pArg = serializer.userSerializerArg(record);
    const bool bDocument = serializer.getStyle() == STYLE_DOCUMENT;
    char* pItem = static_cast<char*>(pHandler->m_pObject);
    for (int i = 0; i < m_nSize; ++i, pItem += iItemSize) {
      if (bDocument) {
        // The start tag is left open for the service's function.
        serializer << "<" << m_ItemName.c_str();
        pHandler->m_pSZFunct(pItem, pArg, true);
        serializer << "</" << m_ItemName.c_str() << ">";
      } else {
        pHandler->m_pSZFunct(pItem, pArg, true);
      }
    }
    return 0;
  }

  const size_t step = elementSize(m_type);
  if (m_pElements == nullptr || step == 0) return 0;
  // Items of an RPC array carry no xsi:type of their own.
  const bool bRpc = serializer.getStyle() == STYLE_RPC;
  if (bRpc) serializer.setStyle(STYLE_ARRAY_ITEMS);
  char* pItem = static_cast<char*>(m_pElements);
  for (int i = 0; i < m_nSize; ++i, pItem += step)
    serializer.serializeAsElement(m_ItemName.c_str(), pItem, m_type);
  if (bRpc) serializer.setStyle(STYLE_RPC);
  return 0;
}
