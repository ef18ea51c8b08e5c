// File: SoapDeSerializerReaders.cpp
// The typed element and attribute readers, the checks of the values' lexical
// forms and the input fault that a refused read records.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "TeskCodecs.h"
#include "TeskError.h"
#include "TeskTime.h"
#include "frame/TeskTrace.h"
#include "soap/QName.h"
#include "soap/SoapDeSerializer.h"
#include "values/BasicTypeSerializer.h"
#include "values/SoapNamespaces.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

using LexicalForms::Result;

namespace {

const char kTraceUnit[] = "SoapDeSerializer";

// Null names compare as the empty name.
bool sameName(const char* pcA, const char* pcB) { return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0; }

struct tm emptyTime() {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  return t;
}

std::string quoted(const char* pc) { return std::string("'") + (pc ? pc : "") + "'"; }

// "xsd:int" and the like.
std::string schemaName(XSDTYPETag type) { return std::string("xsd:") + BasicTypeSerializer::basicTypeStr(type); }

using LexicalForms::toDuration;
using LexicalForms::toSignedOf;
using LexicalForms::toTime;
using LexicalForms::toUnsignedOf;

Result toText(const char* pc, char** pValue) {
  *pValue = static_cast<char*>(std::malloc(std::strlen(pc) + 1));
  if (*pValue) std::strcpy(*pValue, pc);
  return LexicalForms::kValid;
}

}  // namespace

// ---------------------------------------------------------------------------
// The input fault

void SoapDeSerializer::recordFault(int iCode, const std::string& sReason) {
  m_nStatus = -1;
  if (m_iFaultCode != 0) return;  // the first refusal is the one the client hears of
  m_iFaultCode = iCode;
  m_sFaultReason = sReason;
  if (g_pAT) g_pAT->logtesk("input refused:", m_sFaultReason.c_str(), TESK_TRACE_WARN, kTraceUnit, __LINE__);
}

void SoapDeSerializer::refuseValue(Result result, XSDTYPETag type, const char* pcWhere, const char* pName) {
  refuseValue(result, schemaName(type), pcWhere, pName);
}

void SoapDeSerializer::refuseValue(Result result, const std::string& sTypeName, const char* pcWhere,
                                   const char* pName) {
  std::string sReason = result == LexicalForms::kOutOfRange ? "value out of range: " : "type mismatch: ";
  sReason += sTypeName;
  sReason += " expected in ";
  sReason += pcWhere;
  sReason += " ";
  sReason += quoted(pName);
  recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, sReason);
}

void SoapDeSerializer::refuseNil(XSDTYPETag type, const char* pName) {
  recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH,
              "nil value: " + schemaName(type) + " expected in element " + quoted(pName));
}

void SoapDeSerializer::refuseMissing(const char* pName, const AnyElement* pFound) {
  if (parserFailed()) return;  // the malformed document is the fault
  std::string sReason = "missing element " + quoted(pName);
  if (pFound && pFound->nodeType == ANY_START_ELEMENT) sReason += " (found " + quoted(pFound->localName) + ")";
  recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, sReason);
}

// ---------------------------------------------------------------------------
// Finding elements

bool SoapDeSerializer::isNil(const AnyElement* pElement) {
  if (!pElement || pElement->nodeType != ANY_START_ELEMENT) return false;
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3) {
    // The name first: it is cheaper to compare than the namespace.
    if (std::strcmp(pElement->attributes[i], "nil") != 0 || URIMapping::map(pElement->attributes[i + 1]) != URI_XSI)
      continue;
    const std::string_view v = LexicalForms::trim(pElement->attributes[i + 2] ? pElement->attributes[i + 2] : "");
    return v == "true" || v == "1";
  }
  return false;
}

bool SoapDeSerializer::endNil(const char* pName) {
  const AnyElement* pEnd = pull(false);
  if (!pEnd) return false;
  if (pEnd->nodeType != ANY_END_ELEMENT) {
    // A nil element has no content.
    recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "nil element " + quoted(pName) + " has content");
    return false;
  }
  if (m_nStyle == STYLE_RPC) m_pNode = pEnd;  // as after any parameter
  return true;
}

bool SoapDeSerializer::typeMatches(const AnyElement* pElement, XSDTYPETag type) {
  if (getXSDType(pElement) == type) return true;
  if (!m_bUntypedParameters || pElement->nodeType != ANY_START_ELEMENT) return false;
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3)
    if (URIMapping::map(pElement->attributes[i + 1]) == URI_XSI && std::strcmp(pElement->attributes[i], "type") == 0)
      return false;  // typed, as another type
  return true;
}

bool SoapDeSerializer::elementMatches(const AnyElement* pNode, const char* pName, const char* pNamespace) {
  if (!pNode || pNode->nodeType != ANY_START_ELEMENT || !sameName(pName, pNode->localName)) {
    refuseMissing(pName, pNode);
    return false;
  }
  if (pNamespace && !sameName(pNamespace, pNode->namespaceUri)) {
    std::string sReason = "wrong namespace for element " + quoted(pName) + ": ";
    sReason += *pNamespace ? quoted(pNamespace) : std::string("no namespace");
    sReason += " expected";
    recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, sReason);
    return false;
  }
  return true;
}

bool SoapDeSerializer::parameterPresent(const AnyElement* pNode, const char* pName) {
  if (pNode && pNode->nodeType == ANY_START_ELEMENT) return true;
  refuseMissing(pName, pNode);
  return false;
}

SoapDeSerializer::Found SoapDeSerializer::beginElement(const char* pName, const char* pNamespace, XSDTYPETag type,
                                                       const char** ppcText) {
  if (m_nStatus != 0) return Found::kNone;

  const AnyElement* pNode;
  if (m_nStyle == STYLE_RPC) {
    // Parameters are read by position: always the next element.
    pNode = nextParameter();
    if (!parameterPresent(pNode, pName)) return Found::kNone;
    m_sElementName = pNode->localName;
    if (isNil(pNode)) return endNil(m_sElementName.c_str()) ? Found::kNil : Found::kNone;
    if (!typeMatches(pNode, type)) {
      refuseValue(LexicalForms::kMalformed, type, "element", pNode->localName);
      return Found::kNone;
    }
  } else {
    pNode = currentOrNext();
    // The int reader logs both names it compares.
    if (type == XSDT_INT && pNode && g_pAT) {
      g_pAT->logtesk("pName", pName, TESK_TRACE_INFO, kTraceUnit, __LINE__);
      g_pAT->logtesk("pName", pNode->localName, TESK_TRACE_INFO, kTraceUnit, __LINE__);
    }
    // The element stays current when it is not the one asked for.
    if (!elementMatches(pNode, pName, pNamespace)) return Found::kNone;
    m_sElementName = pNode->localName;
    if (isNil(pNode)) return endNil(m_sElementName.c_str()) ? Found::kNil : Found::kNone;
  }

  const AnyElement* pText = pull(true);
  if (!pText) return Found::kNone;
  switch (pText->nodeType) {
    case ANY_CHARACTERS:
      m_pNode = pText;
      *ppcText = pText->localName;
      return Found::kText;
    case ANY_END_ELEMENT:
      // In RPC style the end stays current, as after any parameter.
      if (m_nStyle == STYLE_RPC) m_pNode = pText;
      return Found::kEmpty;
    default:
      // Element content where a simple value was expected.
      refuseValue(LexicalForms::kMalformed, type, "element", m_sElementName.c_str());
      return Found::kNone;
  }
}

void SoapDeSerializer::endElement() {
  const AnyElement* pEnd = pull(false);
  if (!pEnd) return;
  if (pEnd->nodeType != ANY_END_ELEMENT) {
    // Text followed by element content: no simple value.
    recordFault(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, "unexpected content in element " + quoted(m_sElementName.c_str()));
    return;
  }
  // In RPC style the end element stays current; the next reader pulls anyway.
  if (m_nStyle == STYLE_RPC) m_pNode = pEnd;
}

// Convert(text, &value) checks and converts; its result decides. A nil
// element is refused, except for the types whose empty value stands for nil
// (dates and times: the struct tm of zeros).
template <class T, class Convert>
T SoapDeSerializer::readElement(const char* pName, const char* pNamespace, XSDTYPETag type, T empty, Convert convert) {
  const bool bNilIsEmpty = type == XSDT_DATETIME || type == XSDT_DATE || type == XSDT_TIME;
  const char* pcText = nullptr;
  switch (beginElement(pName, pNamespace, type, &pcText)) {
    case Found::kText: {
      T value = empty;
      const Result r = convert(pcText, &value);  // before the next read rewrites the text
      if (r != LexicalForms::kValid) {
        refuseValue(r, type, "element", m_sElementName.c_str());
        return empty;
      }
      endElement();
      return value;
    }
    case Found::kEmpty: {
      // No text is the empty text: a value only for the types that have one.
      T value = empty;
      const Result r = convert("", &value);
      if (r != LexicalForms::kValid) {
        refuseValue(r, type, "element", m_sElementName.c_str());
        return empty;
      }
      return value;
    }
    case Found::kNil:
      if (!bNilIsEmpty) refuseNil(type, m_sElementName.c_str());
      return empty;
    case Found::kNone:
      break;
  }
  return empty;
}

const AnyElement* SoapDeSerializer::nextParameter() {
  // What isElementPresent looked at is the next parameter; anything else held
  // is the end of the one read before.
  if (m_bPeeked && m_pNode) {
    m_bPeeked = false;
    return m_pNode;
  }
  m_pNode = pull(false);
  return m_pNode;
}

int SoapDeSerializer::isElementPresent(const char* pName, const char* pNamespace) {
  if (m_nStatus != 0) return 0;
  const AnyElement* pNode;
  if (m_nStyle == STYLE_RPC) {
    if (!m_bPeeked || !m_pNode) {
      m_pNode = pull(false);
      m_bPeeked = true;
    }
    pNode = m_pNode;
    return pNode && pNode->nodeType == ANY_START_ELEMENT ? 1 : 0;
  }
  pNode = currentOrNext();
  if (!pNode || pNode->nodeType != ANY_START_ELEMENT) return 0;
  if (!sameName(pName, pNode->localName)) return 0;
  return !pNamespace || sameName(pNamespace, pNode->namespaceUri) ? 1 : 0;
}

XSDTYPETag SoapDeSerializer::getXSDType(const AnyElement* pElement) {
  if (!pElement || pElement->nodeType != ANY_START_ELEMENT) return XSDT_UNKNOWN;
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3) {
    // xsi:type; other attributes of the instance namespace (xsi:nil) are not
    // type names.
    if (std::strcmp(pElement->attributes[i], "type") != 0 || URIMapping::map(pElement->attributes[i + 1]) != URI_XSI)
      continue;
    QName qn;
    qn.splitQNameString(pElement->attributes[i + 2], ':');
    const char* pcNs = m_pParser ? m_pParser->getNamespaceOfPrefix(qn.m_pcPrefix) : nullptr;
    XSDTYPETag type = XSDT_UNKNOWN;
    if (URIMapping::map(pcNs) == URI_XSD) {
      type = TypeMapping::map(qn.m_pcLocalName);
    } else if (pcNs && std::strcmp(pcNs, SOAP11_ENCODING_URI) == 0) {
      // The SOAP 1.1 encoding names the schema types after their own names,
      // and base64Binary "base64".
      type = std::strcmp(qn.m_pcLocalName, "base64") == 0 ? XSDT_BASE64BINARY : TypeMapping::map(qn.m_pcLocalName);
    }
    qn.mergeQNameString(':');
    return type;
  }
  return XSDT_UNKNOWN;
}

// ---------------------------------------------------------------------------
// Attributes

void SoapDeSerializer::setAttributeElement(const AnyElement* pElement) {
  m_pAttribElement = pElement;
  m_iAttribRead = m_iReads;
}

bool SoapDeSerializer::attributeElementValid() const { return m_iAttribRead == m_iReads; }

char* SoapDeSerializer::attributeValue(const char* pName) {
  if (!m_pAttribElement) return nullptr;
  // The parser rewrites its record on every read: once anything was read
  // after the element was selected, its attributes are gone.
  if (!attributeElementValid() || m_pAttribElement->nodeType != ANY_START_ELEMENT) {
    m_nStatus = -1;
    return nullptr;
  }
  char* const* ppAttrs = m_pAttribElement->attributes;
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && ppAttrs[i]; i += 3)
    if (sameName(ppAttrs[i], pName)) return ppAttrs[i + 2] ? ppAttrs[i + 2] : const_cast<char*>("");
  return nullptr;
}

template <class T, class Convert>
T SoapDeSerializer::readAttribute(const char* pName, XSDTYPETag type, T empty, Convert convert) {
  const char* pc = attributeValue(pName);
  if (!pc) return empty;
  T value = empty;
  const Result r = convert(pc, &value);
  if (r != LexicalForms::kValid) {
    refuseValue(r, type, "attribute", pName);
    return empty;
  }
  return value;
}

int SoapDeSerializer::getElementForAttributes(const char* pName, const char* /*pNamespace*/) {
  if (m_pAttribElement && attributeElementValid() && sameName(m_pAttribElement->localName, pName)) return m_nStatus;
  const AnyElement* pNode = currentOrNext();
  if (!pNode) {
    m_nStatus = -1;
    m_pAttribElement = nullptr;
    return -1;
  }
  setAttributeElement(pNode);
  if (sameName(pNode->localName, pName)) {
    m_pNode = nullptr;  // the start is consumed; its children are read next
    return m_nStatus;
  }
  m_nStatus = -1;
  m_pAttribElement = nullptr;
  return -1;
}

// ---------------------------------------------------------------------------
// Conversions

char* SoapDeSerializer::copyText(const char* pcText) {
  const size_t n = std::strlen(pcText);
  char* pc = static_cast<char*>(std::malloc(n + 1));
  if (pc) std::memcpy(pc, pcText, n + 1);
  return pc;
}

char* SoapDeSerializer::copyRead(const char* pcText, const char* pName) {
  char* pc = copyText(pcText);
  if (!pc) failForRoom(pName);
  return pc;
}

void SoapDeSerializer::failForRoom(const char* pName) {
  m_nStatus = -1;
  static const char kReason[] = "out of memory: the value could not be kept";
  if (g_pAT) g_pAT->logtesk(kReason, pName ? pName : "", TESK_TRACE_CRITICAL, kTraceUnit, __LINE__);
  if (m_iFaultCode != 0 || !m_sFaultReason.empty()) return;
  try {
    m_sFaultReason = kReason;
  } catch (const std::bad_alloc&) {
    // The status alone tells the failure.
  }
}

unsigned char* SoapDeSerializer::emptyBytes() {
  unsigned char* p = static_cast<unsigned char*>(std::malloc(1));
  if (p) *p = 0;
  return p;
}

xsd__hexBinary SoapDeSerializer::decodeFromHexBinary(const char* pcHexBinary) {
  xsd__hexBinary hb = {nullptr, 0};
  const size_t n = std::strlen(pcHexBinary) / 2;
  if (n > static_cast<size_t>(INT_MAX) - 1) return hb;
  hb.bytes = static_cast<unsigned char*>(std::malloc(n + 1));
  if (!hb.bytes) return hb;
  Hex_Decode(hb.bytes, pcHexBinary);
  hb.bytes[n] = 0;
  hb.size = static_cast<int>(n);
  return hb;
}

xsd__base64Binary SoapDeSerializer::decodeFromBase64Binary(const char* pcBase64Binary) {
  xsd__base64Binary bb = {nullptr, 0};
  const int iRoom = kel_base64_decode_len(pcBase64Binary);
  if (iRoom < 1 || iRoom == INT_MAX) return bb;
  bb.bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(iRoom) + 1));
  if (!bb.bytes) return bb;
  bb.size = kel_base64_decode_binary(bb.bytes, pcBase64Binary);
  bb.bytes[bb.size] = 0;
  return bb;
}

xsd__hexBinary SoapDeSerializer::decodeTrimmedHex(const char* pcText) {
  const std::string_view s = LexicalForms::trim(pcText);
  if (s.size() == std::strlen(pcText)) return decodeFromHexBinary(pcText);
  m_sCompact.assign(s.data(), s.size());
  return decodeFromHexBinary(m_sCompact.c_str());
}

xsd__base64Binary SoapDeSerializer::decodeCheckedBase64(const char* pcText, Result* pResult) {
  xsd__base64Binary bb = {nullptr, 0};
  *pResult = LexicalForms::compactBase64(pcText, &m_sCompact);
  if (*pResult == LexicalForms::kValid) bb = decodeFromBase64Binary(m_sCompact.c_str());
  return bb;
}

// ---------------------------------------------------------------------------
// Element readers

int SoapDeSerializer::getElementAsInt(const char* pName, const char* pNamespace) {
  return readElement<int>(pName, pNamespace, XSDT_INT, 0, [](const char* pc, int* p) { return toSignedOf(pc, p); });
}

int SoapDeSerializer::getElementAsBoolean(const char* pName, const char* pNamespace) {
  return readElement<int>(pName, pNamespace, XSDT_BOOLEAN, 0,
                          [](const char* pc, int* p) { return LexicalForms::toBoolean(pc, p); });
}

unsigned int SoapDeSerializer::getElementAsUnsignedInt(const char* pName, const char* pNamespace) {
  return readElement<unsigned int>(pName, pNamespace, XSDT_UNSIGNEDINT, 0u,
                                   [](const char* pc, unsigned int* p) { return toUnsignedOf(pc, p); });
}

short SoapDeSerializer::getElementAsShort(const char* pName, const char* pNamespace) {
  return readElement<short>(pName, pNamespace, XSDT_SHORT, 0,
                            [](const char* pc, short* p) { return toSignedOf(pc, p); });
}

unsigned short SoapDeSerializer::getElementAsUnsignedShort(const char* pName, const char* pNamespace) {
  return readElement<unsigned short>(pName, pNamespace, XSDT_UNSIGNEDSHORT, 0,
                                     [](const char* pc, unsigned short* p) { return toUnsignedOf(pc, p); });
}

signed char SoapDeSerializer::getElementAsByte(const char* pName, const char* pNamespace) {
  return readElement<signed char>(pName, pNamespace, XSDT_BYTE, 0,
                                  [](const char* pc, signed char* p) { return toSignedOf(pc, p); });
}

unsigned char SoapDeSerializer::getElementAsUnsignedByte(const char* pName, const char* pNamespace) {
  return readElement<unsigned char>(pName, pNamespace, XSDT_UNSIGNEDBYTE, 0,
                                    [](const char* pc, unsigned char* p) { return toUnsignedOf(pc, p); });
}

long SoapDeSerializer::getElementAsLong(const char* pName, const char* pNamespace) {
  return readElement<long>(pName, pNamespace, XSDT_LONG, 0L, [](const char* pc, long* p) { return toSignedOf(pc, p); });
}

long SoapDeSerializer::getElementAsInteger(const char* pName, const char* pNamespace) {
  return readElement<long>(pName, pNamespace, XSDT_INTEGER, 0L,
                           [](const char* pc, long* p) { return toSignedOf(pc, p); });
}

unsigned long SoapDeSerializer::getElementAsUnsignedLong(const char* pName, const char* pNamespace) {
  return readElement<unsigned long>(pName, pNamespace, XSDT_UNSIGNEDLONG, 0UL,
                                    [](const char* pc, unsigned long* p) { return toUnsignedOf(pc, p); });
}

float SoapDeSerializer::getElementAsFloat(const char* pName, const char* pNamespace) {
  return readElement<float>(pName, pNamespace, XSDT_FLOAT, 0.0f,
                            [](const char* pc, float* p) { return LexicalForms::toFloat(pc, p); });
}

double SoapDeSerializer::getElementAsDouble(const char* pName, const char* pNamespace) {
  return readElement<double>(pName, pNamespace, XSDT_DOUBLE, 0.0,
                             [](const char* pc, double* p) { return LexicalForms::toDouble(pc, p); });
}

double SoapDeSerializer::getElementAsDecimal(const char* pName, const char* pNamespace) {
  return readElement<double>(pName, pNamespace, XSDT_DECIMAL, 0.0,
                             [](const char* pc, double* p) { return LexicalForms::toDecimal(pc, p); });
}

char* SoapDeSerializer::getElementAsString(const char* pName, const char* pNamespace) {
  const char* pcText = nullptr;
  switch (beginElement(pName, pNamespace, XSDT_STRING, &pcText)) {
    case Found::kText: {
      char* pcValue = copyRead(pcText, pName);
      endElement();
      if (m_nStatus != 0) {
        std::free(pcValue);
        return nullptr;
      }
      return pcValue;
    }
    case Found::kEmpty:
      return copyRead("", pName);  // the empty string, not nil
    case Found::kNil:
    case Found::kNone:
      break;
  }
  return nullptr;
}

// anyURI and QName: an element without text is refused, a nil one is null.
char* SoapDeSerializer::getElementAsAnyURI(const char* pName, const char* pNamespace) {
  const char* pcText = nullptr;
  const Found found = beginElement(pName, pNamespace, XSDT_ANYURI, &pcText);
  if (found == Found::kEmpty) refuseValue(LexicalForms::kMalformed, XSDT_ANYURI, "element", m_sElementName.c_str());
  if (found != Found::kText) return nullptr;
  char* pcValue = copyRead(pcText, pName);
  endElement();
  if (m_nStatus != 0) {
    std::free(pcValue);
    return nullptr;
  }
  return pcValue;
}

char* SoapDeSerializer::getElementAsQName(const char* pName, const char* pNamespace) {
  const char* pcText = nullptr;
  const Found found = beginElement(pName, pNamespace, XSDT_QNAME, &pcText);
  if (found == Found::kEmpty) refuseValue(LexicalForms::kMalformed, XSDT_QNAME, "element", m_sElementName.c_str());
  if (found != Found::kText) return nullptr;
  char* pcValue = copyRead(pcText, pName);
  endElement();
  if (m_nStatus != 0) {
    std::free(pcValue);
    return nullptr;
  }
  return pcValue;
}

xsd__hexBinary SoapDeSerializer::getElementAsHexBinary(const char* pName, const char* pNamespace) {
  xsd__hexBinary value = {nullptr, 0};
  const char* pcText = nullptr;
  switch (beginElement(pName, pNamespace, XSDT_HEXBINARY, &pcText)) {
    case Found::kText: {
      const Result r = LexicalForms::checkHex(pcText);
      if (r != LexicalForms::kValid) {
        refuseValue(r, XSDT_HEXBINARY, "element", m_sElementName.c_str());
        break;
      }
      value = decodeTrimmedHex(pcText);
      if (!value.bytes) {
        failForRoom(pName);
        break;
      }
      endElement();
      break;
    }
    case Found::kEmpty:
      value.bytes = emptyBytes();  // no bytes, which is not nil
      if (!value.bytes) failForRoom(pName);
      break;
    case Found::kNil:
    case Found::kNone:
      break;
  }
  return value;
}

xsd__base64Binary SoapDeSerializer::getElementAsBase64Binary(const char* pName, const char* pNamespace) {
  xsd__base64Binary value = {nullptr, 0};
  const char* pcText = nullptr;
  switch (beginElement(pName, pNamespace, XSDT_BASE64BINARY, &pcText)) {
    case Found::kText: {
      Result r;
      value = decodeCheckedBase64(pcText, &r);
      if (r != LexicalForms::kValid) {
        refuseValue(r, XSDT_BASE64BINARY, "element", m_sElementName.c_str());
        break;
      }
      if (!value.bytes) {
        failForRoom(pName);
        break;
      }
      endElement();
      break;
    }
    case Found::kEmpty:
      value.bytes = emptyBytes();
      if (!value.bytes) failForRoom(pName);
      break;
    case Found::kNil:
    case Found::kNone:
      break;
  }
  return value;
}

// Dates and times have a nil of their own: the struct tm of zeros.
struct tm SoapDeSerializer::getElementAsDateTime(const char* pName, const char* pNamespace) {
  return readElement<struct tm>(pName, pNamespace, XSDT_DATETIME, emptyTime(),
                                [](const char* pc, struct tm* p) { return toTime(pc, XSDT_DATETIME, p); });
}

struct tm SoapDeSerializer::getElementAsDate(const char* pName, const char* pNamespace) {
  return readElement<struct tm>(pName, pNamespace, XSDT_DATE, emptyTime(),
                                [](const char* pc, struct tm* p) { return toTime(pc, XSDT_DATE, p); });
}

struct tm SoapDeSerializer::getElementAsTime(const char* pName, const char* pNamespace) {
  return readElement<struct tm>(pName, pNamespace, XSDT_TIME, emptyTime(),
                                [](const char* pc, struct tm* p) { return toTime(pc, XSDT_TIME, p); });
}

long SoapDeSerializer::getElementAsDuration(const char* pName, const char* pNamespace) {
  return readElement<long>(pName, pNamespace, XSDT_DURATION, 0L,
                           [](const char* pc, long* p) { return toDuration(pc, p); });
}

// ---------------------------------------------------------------------------
// Attribute readers

int SoapDeSerializer::getAttributeAsInt(const char* pName, const char*) {
  return readAttribute<int>(pName, XSDT_INT, 0, [](const char* pc, int* p) { return toSignedOf(pc, p); });
}

int SoapDeSerializer::getAttributeAsBoolean(const char* pName, const char*) {
  return readAttribute<int>(pName, XSDT_BOOLEAN, 0,
                            [](const char* pc, int* p) { return LexicalForms::toBoolean(pc, p); });
}

unsigned int SoapDeSerializer::getAttributeAsUnsignedInt(const char* pName, const char*) {
  return readAttribute<unsigned int>(pName, XSDT_UNSIGNEDINT, 0u,
                                     [](const char* pc, unsigned int* p) { return toUnsignedOf(pc, p); });
}

short SoapDeSerializer::getAttributeAsShort(const char* pName, const char*) {
  return readAttribute<short>(pName, XSDT_SHORT, 0, [](const char* pc, short* p) { return toSignedOf(pc, p); });
}

unsigned short SoapDeSerializer::getAttributeAsUnsignedShort(const char* pName, const char*) {
  return readAttribute<unsigned short>(pName, XSDT_UNSIGNEDSHORT, 0,
                                       [](const char* pc, unsigned short* p) { return toUnsignedOf(pc, p); });
}

signed char SoapDeSerializer::getAttributeAsByte(const char* pName, const char*) {
  return readAttribute<signed char>(pName, XSDT_BYTE, 0,
                                    [](const char* pc, signed char* p) { return toSignedOf(pc, p); });
}

unsigned char SoapDeSerializer::getAttributeAsUnsignedByte(const char* pName, const char*) {
  return readAttribute<unsigned char>(pName, XSDT_UNSIGNEDBYTE, 0,
                                      [](const char* pc, unsigned char* p) { return toUnsignedOf(pc, p); });
}

long SoapDeSerializer::getAttributeAsLong(const char* pName, const char*) {
  return readAttribute<long>(pName, XSDT_LONG, 0L, [](const char* pc, long* p) { return toSignedOf(pc, p); });
}

long SoapDeSerializer::getAttributeAsInteger(const char* pName, const char*) {
  return readAttribute<long>(pName, XSDT_INTEGER, 0L, [](const char* pc, long* p) { return toSignedOf(pc, p); });
}

unsigned long SoapDeSerializer::getAttributeAsUnsignedLong(const char* pName, const char*) {
  return readAttribute<unsigned long>(pName, XSDT_UNSIGNEDLONG, 0UL,
                                      [](const char* pc, unsigned long* p) { return toUnsignedOf(pc, p); });
}

float SoapDeSerializer::getAttributeAsFloat(const char* pName, const char*) {
  return readAttribute<float>(pName, XSDT_FLOAT, 0.0f,
                              [](const char* pc, float* p) { return LexicalForms::toFloat(pc, p); });
}

double SoapDeSerializer::getAttributeAsDouble(const char* pName, const char*) {
  return readAttribute<double>(pName, XSDT_DOUBLE, 0.0,
                               [](const char* pc, double* p) { return LexicalForms::toDouble(pc, p); });
}

double SoapDeSerializer::getAttributeAsDecimal(const char* pName, const char*) {
  return readAttribute<double>(pName, XSDT_DECIMAL, 0.0,
                               [](const char* pc, double* p) { return LexicalForms::toDecimal(pc, p); });
}

char* SoapDeSerializer::getAttributeAsString(const char* pName, const char*) {
  char* pcValue = readAttribute<char*>(pName, XSDT_STRING, nullptr, toText);
  if (!pcValue && attributeValue(pName)) failForRoom(pName);
  return pcValue;
}

char* SoapDeSerializer::getAttributeAsAnyURI(const char* pName, const char*) {
  char* pcValue = readAttribute<char*>(pName, XSDT_ANYURI, nullptr, toText);
  if (!pcValue && attributeValue(pName)) failForRoom(pName);
  return pcValue;
}

char* SoapDeSerializer::getAttributeAsQName(const char* pName, const char*) {
  char* pcValue = readAttribute<char*>(pName, XSDT_QNAME, nullptr, toText);
  if (!pcValue && attributeValue(pName)) failForRoom(pName);
  return pcValue;
}

xsd__hexBinary SoapDeSerializer::getAttributeAsHexBinary(const char* pName, const char*) {
  const xsd__hexBinary empty = {nullptr, 0};
  return readAttribute<xsd__hexBinary>(pName, XSDT_HEXBINARY, empty, [this, pName](const char* pc, xsd__hexBinary* p) {
    const Result r = LexicalForms::checkHex(pc);
    if (r == LexicalForms::kValid) *p = decodeTrimmedHex(pc);
    if (r == LexicalForms::kValid && !p->bytes) failForRoom(pName);
    return r;
  });
}

xsd__base64Binary SoapDeSerializer::getAttributeAsBase64Binary(const char* pName, const char*) {
  const xsd__base64Binary empty = {nullptr, 0};
  return readAttribute<xsd__base64Binary>(pName, XSDT_BASE64BINARY, empty,
                                          [this, pName](const char* pc, xsd__base64Binary* p) {
                                            Result r;
                                            *p = decodeCheckedBase64(pc, &r);
                                            if (r == LexicalForms::kValid && !p->bytes) failForRoom(pName);
                                            return r;
                                          });
}

struct tm SoapDeSerializer::getAttributeAsDateTime(const char* pName, const char*) {
  return readAttribute<struct tm>(pName, XSDT_DATETIME, emptyTime(),
                                  [](const char* pc, struct tm* p) { return toTime(pc, XSDT_DATETIME, p); });
}

struct tm SoapDeSerializer::getAttributeAsDate(const char* pName, const char*) {
  return readAttribute<struct tm>(pName, XSDT_DATE, emptyTime(),
                                  [](const char* pc, struct tm* p) { return toTime(pc, XSDT_DATE, p); });
}

struct tm SoapDeSerializer::getAttributeAsTime(const char* pName, const char*) {
  return readAttribute<struct tm>(pName, XSDT_TIME, emptyTime(),
                                  [](const char* pc, struct tm* p) { return toTime(pc, XSDT_TIME, p); });
}

long SoapDeSerializer::getAttributeAsDuration(const char* pName, const char*) {
  return readAttribute<long>(pName, XSDT_DURATION, 0L, [](const char* pc, long* p) { return toDuration(pc, p); });
}
