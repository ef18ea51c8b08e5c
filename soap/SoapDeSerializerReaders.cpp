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
#include "values/XsdTypes.h"

using LexicalForms::Result;

namespace {

// Turns the current XML node or one of its attributes into a typed C++ value. Each element reader
// hands a rule and a conversion to readElement, which gets the text from beginElement, converts it
// and then reads the end tag with endElement; the string reader runs the same steps itself. The
// attribute readers look up their text with attributeValue in the element chosen earlier by
// getElementForAttributes. The readers share m_pNode, the node still to be handled, and m_nStatus,
// which stops every later element read once it is nonzero. Text belongs to the parser's record, so
// it must be converted or copied before the next read.
const char kTraceUnit[] = "SoapDeSerializer";

// Null names compare as the empty name.
bool sameName(const char* pcA, const char* pcB) { return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0; }

std::string quoted(const char* pc) { return std::string("'") + (pc ? pc : "") + "'"; }

// "xsd:int" and the like.
std::string schemaName(XSDTYPETag type) { return std::string("xsd:") + BasicTypeSerializer::basicTypeStr(type); }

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
    const char* pcName = pElement->attributes[i];
    if (pcName[0] != 'n' || pcName[1] != 'i' || pcName[2] != 'l' || pcName[3] != '\0' ||
        URIMapping::map(pElement->attributes[i + 1]) != URI_XSI)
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

// Texts, binaries, dates and times have a nil in C: null, null bytes, the
// struct tm of zeros. The other types refuse a nil element. Inlined into each
// typed reader, as a hand-written one would be.
template <XSDTYPETag Type, class T>
[[gnu::always_inline]] inline T SoapDeSerializer::readElement(const char* pName, const char* pNamespace) {
  constexpr XsdTypes::Kind kRead = XsdTypes::info(Type).read;
  constexpr bool bHasNil =
      kRead == XsdTypes::kText || kRead == XsdTypes::kHex || kRead == XsdTypes::kBase64 || kRead == XsdTypes::kTime;
  const char* pcText = nullptr;
  switch (beginElement(pName, pNamespace, Type, &pcText)) {
    case Found::kText: {
      T value = T();
      const Result r = convert<Type>(pcText, &value, pName);  // before the next read rewrites the text
      if (r != LexicalForms::kValid) {
        refuseValue(r, Type, "element", m_sElementName.c_str());
        return T();
      }
      if (m_nStatus == 0) endElement();
      // A text is not handed out after a failure (no room for it, content
      // after it); the other values are, the status telling the failure.
      if constexpr (kRead == XsdTypes::kText) {
        if (m_nStatus != 0) {
          std::free(value);
          return T();
        }
      }
      return value;
    }
    case Found::kEmpty: {
      // No text is the empty text: a value only for the types that have one
      // (a string "", a binary of no bytes). An anyURI or a QName is refused.
      if constexpr (Type == XSDT_ANYURI || Type == XSDT_QNAME) {
        refuseValue(LexicalForms::kMalformed, Type, "element", m_sElementName.c_str());
        return T();
      } else {
        T value = T();
        const Result r = convert<Type>("", &value, pName);
        if (r != LexicalForms::kValid) {
          refuseValue(r, Type, "element", m_sElementName.c_str());
          return T();
        }
        return value;
      }
    }
    case Found::kNil:
      if constexpr (!bHasNil) refuseNil(Type, m_sElementName.c_str());
      return T();
    case Found::kNone:
      break;
  }
  return T();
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
  // Storing the read count along with the pointer is what lets a stale selection be detected
  // later; the pointer alone would look unchanged after the parser reused its record. Call this
  // after the read that produced the element, not before.
  m_pAttribElement = pElement;
  m_iAttribRead = m_iReads;
}

bool SoapDeSerializer::attributeElementValid() const { return m_iAttribRead == m_iReads; }

// Returns the text in place, so callers convert or copy it at once. With no element selected, or
// no attribute of that name, the result is null and the status is untouched; only a stale or
// non-start element sets -1. A present attribute with a null value comes back as an empty text.
// Names are compared without regard to namespace.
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

template <XSDTYPETag Type, class T>
[[gnu::always_inline]] inline T SoapDeSerializer::readAttribute(const char* pName) {
  const char* pc = attributeValue(pName);
  if (!pc) return T();
  T value = T();
  const Result r = convert<Type>(pc, &value, pName);
  if (r != LexicalForms::kValid) {
    refuseValue(r, Type, "attribute", pName);
    return T();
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

// Two digits make one byte, so "4A6F" needs 2 bytes. The caller owns the malloc buffer. A null
// pointer marks failure, whereas an empty text still gets a buffer, with size 0.
xsd__hexBinary SoapDeSerializer::decodeFromHexBinary(const char* pcHexBinary) {
  xsd__hexBinary hb = {nullptr, 0};
  const size_t n = std::strlen(pcHexBinary) / 2;
  // Keeps the count and the extra terminator within int, the type of the size field.
  if (n > static_cast<size_t>(INT_MAX) - 1) return hb;
  hb.bytes = static_cast<unsigned char*>(std::malloc(n + 1));
  if (!hb.bytes) return hb;
  Hex_Decode(hb.bytes, pcHexBinary);
  // The closing zero lets the bytes be handled as a C string; it is not part of the size.
  hb.bytes[n] = 0;
  hb.size = static_cast<int>(n);
  return hb;
}

xsd__base64Binary SoapDeSerializer::decodeFromBase64Binary(const char* pcBase64Binary) {
  xsd__base64Binary bb = {nullptr, 0};
  // This length only sizes the buffer, with one more byte for the closing zero; the size reported
  // to the caller is the count returned by the decoder.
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

template <XSDTYPETag Type, class T>
Result SoapDeSerializer::convert(const char* pcText, T* pValue, const char* pName) {
  constexpr XsdTypes::Kind kRead = XsdTypes::info(Type).read;
  if constexpr (kRead == XsdTypes::kText) {
    *pValue = copyRead(pcText, pName);
    return LexicalForms::kValid;
  } else if constexpr (kRead == XsdTypes::kHex || kRead == XsdTypes::kBase64) {
    Result r;
    if constexpr (kRead == XsdTypes::kHex) {
      r = LexicalForms::checkHex(pcText);
      if (r == LexicalForms::kValid) *pValue = decodeTrimmedHex(pcText);
    } else {
      *pValue = decodeCheckedBase64(pcText, &r);
    }
    if (r == LexicalForms::kValid && !pValue->bytes) failForRoom(pName);
    return r;
  } else {
    return LexicalForms::readAs(kRead, Type, pcText, pValue);
  }
}

// ---------------------------------------------------------------------------
// The typed readers: a pair for each type with a reader in TeskXsdTypes.def.

#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags)                        \
  ctype SoapDeSerializer::getElementAs##reader(const char* pName, const char* pNamespace) { \
    return readElement<tag, ctype>(pName, pNamespace);                                      \
  }                                                                                         \
  ctype SoapDeSerializer::getAttributeAs##reader(const char* pName, const char*) {          \
    return readAttribute<tag, ctype>(pName);                                                \
  }
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"
