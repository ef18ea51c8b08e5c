// File: Param.cpp
#include "soap/Param.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "soap/ArrayBean.h"
#include "soap/ComplexObjectHandler.h"
#include "soap/SoapSerializer.h"
#include "values/SoapNamespaces.h"
#include "values/XsdTypes.h"

Param::Param() : m_Type(XSDT_USERTYPE), m_bOwnsText(false) { memset(&m_Value, 0, sizeof(m_Value)); }

Param::~Param() { releaseValue(); }

void Param::clear() {
  releaseValue();
  memset(&m_Value, 0, sizeof(m_Value));
  m_Type = XSDT_USERTYPE;
  m_bOwnsText = false;
  m_sName.clear();
  m_sPrefix.clear();
  m_sURI.clear();
}

void Param::releaseValue() {
  switch (XsdTypes::info(m_Type).format) {
    case XsdTypes::kText:
      if (SoapSerializer::ms_bServer || m_bOwnsText) free(m_Value.pStrValue);
      break;
    case XsdTypes::kHex:
      if (SoapSerializer::ms_bServer) free(m_Value.hbValue.bytes);
      break;
    case XsdTypes::kBase64:
      if (SoapSerializer::ms_bServer) free(m_Value.b64bValue.bytes);
      break;
    default:
      break;
  }
  switch (m_Type) {
    case XSDT_ARRAY:
      delete m_Value.pArray;
      break;
    case XSDT_USERTYPE:
      delete m_Value.pCplxObj;  // its own destructor applies the server rule
      break;
    case XSDT_ANYTYPE:
      if (AnyType* pAny = m_Value.pAnyObject) {
        if (pAny->texts) {
          for (int i = 0; i < pAny->count; ++i) free(pAny->texts[i]);
          free(pAny->texts);
        }
        free(pAny);
      }
      break;
    default:
      break;
  }
  memset(&m_Value, 0, sizeof(m_Value));
}

int Param::setArrayElements(void* elements) {
  if (m_Type != XSDT_ARRAY || m_Value.pArray == nullptr || m_Value.pArray->m_type == XSDT_USERTYPE) return -1;
  m_Value.pArray->m_pElements = elements;
  return 0;
}

int Param::setArrayElements(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int),
                            int (*sizeFn)()) {
  if (m_Type != XSDT_ARRAY || m_Value.pArray == nullptr || m_Value.pArray->m_type != XSDT_USERTYPE) return -1;
  ComplexObjectHandler* pHandler = new ComplexObjectHandler();
  pHandler->m_pObject = object;
  pHandler->m_pDZFunct = deserializeFn;
  pHandler->m_pDelFunct = deleteFn;
  pHandler->m_pSizeFunct = sizeFn;
  ComplexObjectHandler* pOld = static_cast<ComplexObjectHandler*>(m_Value.pArray->m_pElements);
  if (pOld) {
    pOld->m_pObject = nullptr;  // the array holder releases arrays, not the handler
    delete pOld;
  }
  m_Value.pArray->m_pElements = pHandler;
  return 0;
}

int Param::setUserType(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int)) {
  if (m_Type != XSDT_USERTYPE) return -1;
  ComplexObjectHandler* pHandler = new ComplexObjectHandler();
  pHandler->m_pObject = object;
  pHandler->m_pDZFunct = deserializeFn;
  pHandler->m_pDelFunct = deleteFn;
  if (ComplexObjectHandler* pOld = m_Value.pCplxObj) {
    if (pOld->m_pObject == object) pOld->m_pObject = nullptr;  // now held by the new handler
    delete pOld;
  }
  m_Value.pCplxObj = pHandler;
  return 0;
}

void Param::setName(const char* name) { m_sName = name ? name : ""; }

void Param::setPrefix(const char* prefix) { m_sPrefix = prefix ? prefix : ""; }

void Param::setUri(const char* uri) { m_sURI = uri ? uri : ""; }

int Param::setValue(XSDTYPETag type, uParamValue value) {
  // A refused type changes nothing, so that destruction never reads the value
  // as something it is not.
  if (XsdTypes::hasTextForm(type)) {
    // The type's own member, at the start of the union like every other.
    std::memcpy(&m_Value, &value, XsdTypes::info(type).size);
  } else if (type == XSDT_ARRAY) {
    m_Value.pArray = value.pArray;
  } else if (type == XSDT_USERTYPE) {
    m_Value.pCplxObj = value.pCplxObj;
  } else {
    return -1;  // 0, XSDT_UNKNOWN, the g-types and anything above XSDT_USERTYPE
  }
  m_Type = type;
  return 0;
}

void Param::setAnyObject(AnyType* any) {
  // Runs before the tag changes, because releasing reads the old tag to know what is held.
  releaseValue();
  m_Type = XSDT_ANYTYPE;
  m_Value.pAnyObject = any;
}

int Param::serialize(SoapSerializer& serializer) {
  switch (m_Type) {
    case XSDT_ARRAY: {
      ArrayBean* pArray = m_Value.pArray;
      if (pArray == nullptr) return -1;
      if (pArray->isNil()) {
        // A NULL array is nil: the element the array would have, empty.
        if (serializer.getStyle() != STYLE_RPC) {
          serializer << "<" << pArray->m_ItemName.c_str() << " xsi:nil=\"true\"/>";
        } else if (!m_sPrefix.empty()) {
          serializer << "<" << m_sPrefix.c_str() << ":" << m_sName.c_str() << "Array xmlns:" << m_sPrefix.c_str()
                     << "=\"" << m_sURI.c_str() << "\" xsi:nil=\"true\"/>";
        } else {
          serializer << "<" << m_sName.c_str() << "Array xsi:nil=\"true\"/>";
        }
        return 0;
      }
      if (serializer.getStyle() != STYLE_RPC) {
        pArray->Serialize(serializer);  // the items alone
        return 0;
      }
      // The SOAP-encoded array element: the parameter name followed by "Array".
      serializer << "<";
      if (!m_sPrefix.empty())
        serializer << m_sPrefix.c_str() << ":" << m_sName.c_str() << "Array"
                   << " xmlns:" << m_sPrefix.c_str() << "=\"" << m_sURI.c_str() << "\"";
      else
        serializer << m_sName.c_str() << "Array";
      const bool bComplex = pArray->m_type == XSDT_USERTYPE;
      const char* pcTypeUri = pArray->m_URI.c_str();
      // A basic array's type namespace is empty; it takes a prefix (and a
      // number) all the same.
      const std::string sTypePrefix = serializer.getNamespacePrefix(pcTypeUri);
      serializer << " xmlns:enc"
                 << "=\"" << SOAP12_DRAFT_ENCODING_URI << "\" ";
      // An empty type namespace cannot be bound to a prefix: such a type is
      // written unqualified.
      const bool bQualified = bComplex && *pcTypeUri;
      if (bQualified) serializer << "xmlns:" << sTypePrefix.c_str() << "=\"" << pcTypeUri << "\" ";
      serializer << "enc:arrayType=\"";
      if (bComplex) {
        if (bQualified) serializer << sTypePrefix.c_str() << ":";
        serializer << pArray->m_TypeName.c_str();
      } else {
        serializer << "xsd:" << BasicTypeSerializer::basicTypeStr(pArray->m_type);
      }
      char acCount[3 * sizeof(int) + 4];
      char* pc = acCount;
      *pc++ = '[';
      pc = std::to_chars(pc, acCount + sizeof(acCount) - 3, pArray->GetArraySize()).ptr;
      *pc++ = ']';
      *pc = '\0';
      serializer << acCount << "\">";
      pArray->Serialize(serializer);
      serializer << "</";
      if (!m_sPrefix.empty()) serializer << m_sPrefix.c_str() << ":";
      serializer << m_sName.c_str() << "Array";
      serializer.removeNamespacePrefix(pcTypeUri);
      serializer << ">";
      return 0;
    }
    case XSDT_USERTYPE: {
      ComplexObjectHandler* pHandler = m_Value.pCplxObj;
      if (pHandler == nullptr || pHandler->m_pSZFunct == nullptr) return 0;
      IWrapperSoapSerializer_C record;
      void* pArg = serializer.userSerializerArg(record);
      if (serializer.getStyle() == STYLE_RPC) {
        // The service's function writes the whole element.
        pHandler->m_pSZFunct(pHandler->m_pObject, pArg, false);
      } else {
        // The start tag is left open for the service's function.
        serializer << "<" << m_sName.c_str();
        pHandler->m_pSZFunct(pHandler->m_pObject, pArg, false);
        serializer << "</" << m_sName.c_str() << ">";
      }
      return 0;
    }
    case XSDT_ANYTYPE:
      serializer.serializeAnyObject(m_Value.pAnyObject);
      return 0;
    default:
      // A type without a text form is skipped.
      serializer.serializeAsElement(m_sName.c_str(), &m_Value, m_Type);
      return 0;
  }
}
