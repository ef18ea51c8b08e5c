// File: SoapDeSerializerReaders.cpp
// The typed element and attribute readers and the number conversions.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "TeskCodecs.h"
#include "TeskTime.h"
#include "frame/TeskTrace.h"
#include "soap/QName.h"
#include "soap/SoapDeSerializer.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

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
bool sameName(const char* pcA, const char* pcB) {
  return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0;
}

// The value date and time readers return when there is nothing to convert. Its tm_mday of 0 lies
// outside the normal 1 to 31, so it cannot be mistaken for a real calendar day.
struct tm emptyTime() {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  return t;
}

}  // namespace

//                                          drop   nil    no text             rpc quiet trace
const SoapDeSerializer::ElementRule SoapDeSerializer::kIntRule = {false, false, kNoTextDrop, false, true};
// In document style an element without text gives 0 and leaves the status alone, so the caller
// cannot tell it from a written 0. In RPC style the same element sets the status to -1.
const SoapDeSerializer::ElementRule SoapDeSerializer::kNumberRule = {false, false, kNoTextDrop, false, false};
// Differs from kNumberRule in the first flag: an element of another name is discarded rather than
// left for the next reader.
const SoapDeSerializer::ElementRule SoapDeSerializer::kShortRule = {true, false, kNoTextDrop, false, false};
// Keeps an element that is present but empty apart from an absent one: the first gives an
// allocated empty string, the second null.
const SoapDeSerializer::ElementRule SoapDeSerializer::kStringRule = {false, false, kNoTextEmptyString, false, false};
// For values that have no meaningful empty form: a matching element without text sets the status
// to -1.
const SoapDeSerializer::ElementRule SoapDeSerializer::kFailRule = {false, false, kNoTextFail, false, false};
// In RPC style a wrong type or missing text gives the empty value and leaves the status unchanged,
// so reading can go on.
const SoapDeSerializer::ElementRule SoapDeSerializer::kBinaryRule = {false, false, kNoTextDrop, true, false};
// Missing text is an error unless the element says nil="true". That test sits in the
// document-style path of beginElement; RPC style never reaches it.
const SoapDeSerializer::ElementRule SoapDeSerializer::kDateRule = {false, true, kNoTextFail, false, false};

// ---------------------------------------------------------------------------
// Finding elements

bool SoapDeSerializer::typeMatches(const AnyElement* pElement, XSDTYPETag type) {
  // The declared type decides first. Only when untyped parameters are allowed can a start element
  // without an xsi:type attribute pass as whatever type the caller asks for.
  if (getXSDType(pElement) == type) return true;
  if (!m_bUntypedParameters || pElement->nodeType != ANY_START_ELEMENT) return false;
  // Attributes lie in triples of name, namespace and value, hence the step of 3; a null name ends
  // the list before the fixed limit does.
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3)
    if (URIMapping::map(pElement->attributes[i + 1]) == URI_XSI &&
        std::strcmp(pElement->attributes[i], "type") == 0)
      return false;  // typed, as another type
  return true;
}

// Moves to the text of the wanted element and returns it, still inside the parser's record. Null
// means there is nothing to convert, and the caller must then not call endElement, because no text
// node was reached. Whether null is also an error is told by m_nStatus, and *pbEmptyString is set
// only under a rule that accepts empty strings; the caller must initialise it to false.
const char* SoapDeSerializer::beginElement(const char* pName, XSDTYPETag type,
                                           const ElementRule& rule, bool* pbEmptyString) {
  // Errors stick: after one failure the remaining element readers return their empty values
  // without consuming input.
  if (m_nStatus != 0) return nullptr;

  if (m_nStyle == STYLE_RPC) {
    // Parameters are read by position: always the next element.
    m_pNode = pull(false);
    if (!m_pNode) return nullptr;
    // The name is not compared in RPC style; the type is the only check that caller and message
    // agree on the order of parameters.
    if (!typeMatches(m_pNode, type)) {
      if (rule.bRpcQuiet)
        m_pNode = nullptr;
      else
        m_nStatus = -1;
      return nullptr;
    }
    m_pNode = pull(true);
    // Only an end element counts as an empty string here. A child element or the end of input
    // falls through to the failure below.
    if (rule.eNoText == kNoTextEmptyString && m_pNode && m_pNode->nodeType == ANY_END_ELEMENT) {
      // An empty string is a value like any other: the element's end is
      // already read and stays current, as after any parameter.
      *pbEmptyString = true;
      return nullptr;
    }
    if (!m_pNode || m_pNode->nodeType != ANY_CHARACTERS) {
      if (rule.bRpcQuiet)
        m_pNode = nullptr;
      else
        m_nStatus = -1;
      return nullptr;
    }
    return m_pNode->localName;
  }

  // A node left over from an earlier mismatch is used again before anything new is read. This is
  // how optional elements work: asking for a and then b when only b is present leaves b in place
  // for the second call.
  const AnyElement* pNode = currentOrNext();
  if (!pNode) return nullptr;
  if (rule.bTrace && g_pAT) {
    g_pAT->logtesk("pName", pName, TESK_TRACE_INFO, kTraceUnit, __LINE__);
    g_pAT->logtesk("pName", pNode->localName, TESK_TRACE_INFO, kTraceUnit, __LINE__);
  }
  // The kind of node is not examined: an end element of that name matches too.
  if (!sameName(pName, pNode->localName)) {
    // The element stays for the next reader (an absent optional element).
    if (rule.bDropOnMismatch) m_pNode = nullptr;
    return nullptr;
  }
  // The attributes must be examined before the text is pulled, since that read overwrites the
  // record. The test also replaces the element selected for attribute reading with this one.
  if (rule.bNilTest && pNode->nodeType == ANY_START_ELEMENT && pNode->attributes[0]) {
    setAttributeElement(pNode);
    if (getAttributeAsBoolean("nil", nullptr)) {
      pull(false);  // the element's end
      return nullptr;
    }
  }
  m_pNode = pull(true);
  // Unlike the RPC branch, whatever is not text takes the rule's no-text path, be it an end tag, a
  // child element or the end of input.
  if (!m_pNode || m_pNode->nodeType != ANY_CHARACTERS) {
    switch (rule.eNoText) {
      case kNoTextDrop:
        m_pNode = nullptr;
        break;
      case kNoTextEmptyString:
        m_pNode = nullptr;
        *pbEmptyString = true;
        break;
      case kNoTextFail:
        m_nStatus = -1;
        break;
    }
    return nullptr;
  }
  return m_pNode->localName;
}

// Must follow a successful beginElement exactly once. Skipping it would leave the end tag to be
// taken for the next element, and in document style an end tag with a matching name is accepted.
void SoapDeSerializer::endElement() {
  const AnyElement* pEnd = pull(false);
  // In RPC style the end element stays current; the next reader pulls anyway.
  if (m_nStyle == STYLE_RPC) m_pNode = pEnd;
}

// The shared sequence behind nearly all element readers. The empty value is returned both for an
// absent element and for a failed read, so callers that care must look at the status.
template <class T, class Convert>
T SoapDeSerializer::readElement(const char* pName, XSDTYPETag type, const ElementRule& rule,
                                T empty, Convert convert) {
  bool bEmptyString = false;
  const char* pcText = beginElement(pName, type, rule, &bEmptyString);
  if (!pcText) return empty;
  const T value = convert(pcText);  // before the next read rewrites the text
  endElement();
  return value;
}

// Resolves the value of an instance attribute to a schema type. For xsi:type="xsd:int" the value
// splits into xsd and int; the prefix is looked up in the parser, and the local name is mapped
// only if that prefix stands for the schema namespace. The same local name under another namespace
// therefore gives XSDT_UNKNOWN.
XSDTYPETag SoapDeSerializer::getXSDType(const AnyElement* pElement) {
  if (!pElement || pElement->nodeType != ANY_START_ELEMENT) return XSDT_UNKNOWN;
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i]; i += 3) {
    // The first attribute in the instance namespace, whatever its name.
    if (URIMapping::map(pElement->attributes[i + 1]) != URI_XSI) continue;
    QName qn;
    qn.splitQNameString(pElement->attributes[i + 2], ':');
    const char* pcNs = m_pParser ? m_pParser->getNamespaceOfPrefix(qn.m_pcPrefix) : nullptr;
    const XSDTYPETag type =
        URIMapping::map(pcNs) == URI_XSD ? TypeMapping::map(qn.m_pcLocalName) : XSDT_UNKNOWN;
    // The split works on the attribute's own text, so it is joined again before returning, for
    // later readers of the same record.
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

// Selects the element whose attributes are read next and returns the status, which may still hold
// an earlier error. Asking again for the same element before any further read keeps the selection
// and consumes nothing. Call it before the element's children are read, because the selection
// expires with the next read.
int SoapDeSerializer::getElementForAttributes(const char* pName, const char* /*pNamespace*/) {
  if (m_pAttribElement && attributeElementValid() && sameName(m_pAttribElement->localName, pName))
    return m_nStatus;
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
  // The element itself is not consumed on a mismatch, but the status is now -1, so the element
  // readers will stop.
  m_nStatus = -1;
  m_pAttribElement = nullptr;
  return -1;
}

// ---------------------------------------------------------------------------
// Conversions

// strtol as it behaves with a 32-bit long: out-of-range values saturate at
// the int range rather than wrapping.
int SoapDeSerializer::toInt(const char* pcText) {
  // Conversion ends at the first character that does not fit, and m_pcEnd is left there: "12abc"
  // gives 12, and text without leading digits gives 0. Where long has 64 bits, "3000000000" parses
  // fully and is then cut to 2147483647.
  const long l = std::strtol(pcText, &m_pcEnd, 10);
  if (l > INT_MAX) return INT_MAX;
  if (l < INT_MIN) return INT_MIN;
  return static_cast<int>(l);
}

// strtoul as it behaves with a 32-bit unsigned long: a magnitude beyond the
// range saturates, a negative text is negated in 32 bits.
unsigned int SoapDeSerializer::toUnsignedInt(const char* pcText) {
  // strtoul sets errno only on failure, so it must be cleared to tell a real overflow from an old
  // value. The caller's errno is put back afterwards.
  const int iSavedErrno = errno;
  errno = 0;
  const unsigned long ul = std::strtoul(pcText, &m_pcEnd, 10);
  const bool bRange = errno == ERANGE;
  errno = iSavedErrno;
  // Skips the same white space strtoul skips, to find the sign it saw.
  const char* pc = pcText;
  while (*pc == ' ' || (*pc >= '\t' && *pc <= '\r')) ++pc;
  const bool bNegative = *pc == '-';
  // strtoul returns the negated value for a minus sign, so the magnitude is recovered before the
  // range test. "-5" has magnitude 5, passes, and is narrowed to 4294967291; "4294967296" exceeds
  // the range and gives 4294967295. The overflow flag is needed as well: on overflow strtoul
  // returns ULONG_MAX, which behind a minus sign would look like magnitude 1.
  const unsigned long ulMagnitude = bNegative ? 0UL - ul : ul;
  if (bRange || ulMagnitude > UINT_MAX) return UINT_MAX;
  return static_cast<unsigned int>(ul);
}

// Saturates at the limits of the platform's long, whose width differs between systems.
long SoapDeSerializer::toLong(const char* pcText) { return std::strtol(pcText, &m_pcEnd, 10); }

unsigned long SoapDeSerializer::toUnsignedLong(const char* pcText) {
  return std::strtoul(pcText, &m_pcEnd, 10);
}

// strtod takes the decimal point from the current C locale, so "1.5" is read in full only where
// that is a dot.
double SoapDeSerializer::toDouble(const char* pcText) { return std::strtod(pcText, &m_pcEnd); }

float SoapDeSerializer::toFloat(const char* pcText) {
  // The range test comes before the cast because converting a double outside the float range is
  // undefined. "1e39" is finite as a double but above FLT_MAX, so it becomes infinity; NaN and
  // infinities go straight to the cast.
  const double d = toDouble(pcText);
  // Beyond the float range the narrowed value is the infinity of that sign.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

// The two styles treat unknown text in opposite ways: "yes" is 0 in RPC style, which looks for
// true, and 1 in document style, which looks for false. The comparison is exact, including case
// and blanks.
int SoapDeSerializer::toBoolean(const char* pcText) {
  if (m_nStyle == STYLE_RPC)  // both lexical forms of true
    return std::strcmp(pcText, "true") == 0 || std::strcmp(pcText, "1") == 0 ? 1 : 0;
  return std::strcmp(pcText, "false") == 0 || std::strcmp(pcText, "0") == 0 ? 0 : 1;
}

// The result comes from malloc and belongs to the caller, who releases it with free. Null means
// the allocation failed.
char* SoapDeSerializer::copyText(const char* pcText) {
  const size_t n = std::strlen(pcText);
  char* pc = static_cast<char*>(std::malloc(n + 1));
  if (pc) std::memcpy(pc, pcText, n + 1);
  return pc;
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

// ---------------------------------------------------------------------------
// Element readers

int SoapDeSerializer::getElementAsInt(const char* pName, const char*) {
  // The one reader whose rule turns tracing on: in document style both the requested and the found
  // name are logged if a trace object exists.
  return readElement<int>(pName, XSDT_INT, kIntRule, 0, [this](const char* pc) { return toInt(pc); });
}

int SoapDeSerializer::getElementAsBoolean(const char* pName, const char*) {
  return readElement<int>(pName, XSDT_BOOLEAN, kNumberRule, 0,
                          [this](const char* pc) { return toBoolean(pc); });
}

unsigned int SoapDeSerializer::getElementAsUnsignedInt(const char* pName, const char*) {
  return readElement<unsigned int>(pName, XSDT_UNSIGNEDINT, kNumberRule, 0u,
                                   [this](const char* pc) { return toUnsignedInt(pc); });
}

// The text is limited to the int range first and then narrowed, which keeps the low 16 bits:
// "70000" gives 70000 - 65536 = 4464.
short SoapDeSerializer::getElementAsShort(const char* pName, const char*) {
  return readElement<short>(pName, XSDT_SHORT, kShortRule, 0,
                            [this](const char* pc) { return static_cast<short>(toInt(pc)); });
}

// Goes through 32 bits and keeps the low 16, so "-1" gives 65535 and "65536" gives 0.
unsigned short SoapDeSerializer::getElementAsUnsignedShort(const char* pName, const char*) {
  return readElement<unsigned short>(
      pName, XSDT_UNSIGNEDSHORT, kNumberRule, 0,
      [this](const char* pc) { return static_cast<unsigned short>(toUnsignedInt(pc)); });
}

// Narrowing keeps the low 8 bits: "200" gives 200 - 256 = -56.
signed char SoapDeSerializer::getElementAsByte(const char* pName, const char*) {
  return readElement<signed char>(pName, XSDT_BYTE, kNumberRule, 0,
                                  [this](const char* pc) { return static_cast<signed char>(toInt(pc)); });
}

unsigned char SoapDeSerializer::getElementAsUnsignedByte(const char* pName, const char*) {
  return readElement<unsigned char>(
      pName, XSDT_UNSIGNEDBYTE, kNumberRule, 0,
      [this](const char* pc) { return static_cast<unsigned char>(toUnsignedInt(pc)); });
}

long SoapDeSerializer::getElementAsLong(const char* pName, const char*) {
  return readElement<long>(pName, XSDT_LONG, kNumberRule, 0L,
                           [this](const char* pc) { return toLong(pc); });
}

// Schema integers have no upper bound, but the result is a long and saturates at its limits.
long SoapDeSerializer::getElementAsInteger(const char* pName, const char*) {
  return readElement<long>(pName, XSDT_INTEGER, kNumberRule, 0L,
                           [this](const char* pc) { return toLong(pc); });
}

unsigned long SoapDeSerializer::getElementAsUnsignedLong(const char* pName, const char*) {
  return readElement<unsigned long>(pName, XSDT_UNSIGNEDLONG, kNumberRule, 0UL,
                                    [this](const char* pc) { return toUnsignedLong(pc); });
}

float SoapDeSerializer::getElementAsFloat(const char* pName, const char*) {
  return readElement<float>(pName, XSDT_FLOAT, kNumberRule, 0.0f,
                            [this](const char* pc) { return toFloat(pc); });
}

double SoapDeSerializer::getElementAsDouble(const char* pName, const char*) {
  return readElement<double>(pName, XSDT_DOUBLE, kNumberRule, 0.0,
                             [this](const char* pc) { return toDouble(pc); });
}

// Decimals travel as double, so digits beyond its precision of about 15 are not kept.
double SoapDeSerializer::getElementAsDecimal(const char* pName, const char*) {
  return readElement<double>(pName, XSDT_DECIMAL, kNumberRule, 0.0,
                             [this](const char* pc) { return toDouble(pc); });
}

// Does not use readElement, because a null text has two meanings here: an empty element gives an
// allocated "", an absent or failed one gives null. The caller frees the result in both non-null
// cases.
char* SoapDeSerializer::getElementAsString(const char* pName, const char*) {
  bool bEmptyString = false;
  const char* pcText = beginElement(pName, XSDT_STRING, kStringRule, &bEmptyString);
  if (!pcText) return bEmptyString ? copyText("") : nullptr;
  char* pcValue = copyText(pcText);
  endElement();
  return pcValue;
}

// An element without text is an error here, unlike in getElementAsString.
char* SoapDeSerializer::getElementAsAnyURI(const char* pName, const char*) {
  return readElement<char*>(pName, XSDT_ANYURI, kFailRule, nullptr,
                            [](const char* pc) { return copyText(pc); });
}

// The text is copied with its prefix unresolved; looking up the namespace is left to the caller.
char* SoapDeSerializer::getElementAsQName(const char* pName, const char*) {
  return readElement<char*>(pName, XSDT_QNAME, kFailRule, nullptr,
                            [](const char* pc) { return copyText(pc); });
}

xsd__hexBinary SoapDeSerializer::getElementAsHexBinary(const char* pName, const char*) {
  const xsd__hexBinary empty = {nullptr, 0};
  return readElement<xsd__hexBinary>(pName, XSDT_HEXBINARY, kBinaryRule, empty,
                                     [this](const char* pc) { return decodeFromHexBinary(pc); });
}

xsd__base64Binary SoapDeSerializer::getElementAsBase64Binary(const char* pName, const char*) {
  const xsd__base64Binary empty = {nullptr, 0};
  return readElement<xsd__base64Binary>(
      pName, XSDT_BASE64BINARY, kBinaryRule, empty,
      [this](const char* pc) { return decodeFromBase64Binary(pc); });
}

// A nil element in document style gives the all-zero time with the status unchanged, while an
// empty element gives the same value with status -1.
struct tm SoapDeSerializer::getElementAsDateTime(const char* pName, const char*) {
  return readElement<struct tm>(pName, XSDT_DATETIME, kDateRule, emptyTime(), [](const char* pc) {
    return TeskTime::deserialize(pc, XSDT_DATETIME);
  });
}

struct tm SoapDeSerializer::getElementAsDate(const char* pName, const char*) {
  return readElement<struct tm>(pName, XSDT_DATE, kDateRule, emptyTime(), [](const char* pc) {
    return TeskTime::deserialize(pc, XSDT_DATE);
  });
}

struct tm SoapDeSerializer::getElementAsTime(const char* pName, const char*) {
  return readElement<struct tm>(pName, XSDT_TIME, kDateRule, emptyTime(), [](const char* pc) {
    return TeskTime::deserialize(pc, XSDT_TIME);
  });
}

long SoapDeSerializer::getElementAsDuration(const char* pName, const char*) {
  return readElement<long>(pName, XSDT_DURATION, kFailRule, 0L, [](const char* pc) {
    return TeskTime::deserializeDuration(pc, XSDT_DURATION);
  });
}

// ---------------------------------------------------------------------------
// Attribute readers

int SoapDeSerializer::getAttributeAsInt(const char* pName, const char*) {
  // An absent, empty or non-numeric attribute gives 0 just as a written 0 does, and the other
  // number readers behave alike.
  const char* pc = attributeValue(pName);
  return pc ? toInt(pc) : 0;
}

int SoapDeSerializer::getAttributeAsBoolean(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  // Does not go through toBoolean, so the message style has no influence; beginElement relies on
  // this for its nil test.
  return pc && std::strcmp(pc, "true") == 0 ? 1 : 0;
}

unsigned int SoapDeSerializer::getAttributeAsUnsignedInt(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toUnsignedInt(pc) : 0u;
}

short SoapDeSerializer::getAttributeAsShort(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? static_cast<short>(toInt(pc)) : 0;
}

unsigned short SoapDeSerializer::getAttributeAsUnsignedShort(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? static_cast<unsigned short>(toUnsignedInt(pc)) : 0;
}

signed char SoapDeSerializer::getAttributeAsByte(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? static_cast<signed char>(toInt(pc)) : 0;
}

unsigned char SoapDeSerializer::getAttributeAsUnsignedByte(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? static_cast<unsigned char>(toUnsignedInt(pc)) : 0;
}

long SoapDeSerializer::getAttributeAsLong(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toLong(pc) : 0L;
}

long SoapDeSerializer::getAttributeAsInteger(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toLong(pc) : 0L;
}

unsigned long SoapDeSerializer::getAttributeAsUnsignedLong(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toUnsignedLong(pc) : 0UL;
}

float SoapDeSerializer::getAttributeAsFloat(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toFloat(pc) : 0.0f;
}

double SoapDeSerializer::getAttributeAsDouble(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toDouble(pc) : 0.0;
}

double SoapDeSerializer::getAttributeAsDecimal(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? toDouble(pc) : 0.0;
}

char* SoapDeSerializer::getAttributeAsString(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  // Null means the attribute is absent or the selection is unusable; an attribute with an empty
  // value gives an allocated "". The caller frees the result.
  return pc ? copyText(pc) : nullptr;
}

char* SoapDeSerializer::getAttributeAsAnyURI(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? copyText(pc) : nullptr;
}

char* SoapDeSerializer::getAttributeAsQName(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? copyText(pc) : nullptr;
}

xsd__hexBinary SoapDeSerializer::getAttributeAsHexBinary(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  if (pc) return decodeFromHexBinary(pc);
  const xsd__hexBinary empty = {nullptr, 0};
  return empty;
}

xsd__base64Binary SoapDeSerializer::getAttributeAsBase64Binary(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  if (pc) return decodeFromBase64Binary(pc);
  const xsd__base64Binary empty = {nullptr, 0};
  return empty;
}

struct tm SoapDeSerializer::getAttributeAsDateTime(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? TeskTime::deserialize(pc, XSDT_DATETIME) : emptyTime();
}

struct tm SoapDeSerializer::getAttributeAsDate(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? TeskTime::deserialize(pc, XSDT_DATE) : emptyTime();
}

struct tm SoapDeSerializer::getAttributeAsTime(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? TeskTime::deserialize(pc, XSDT_TIME) : emptyTime();
}

long SoapDeSerializer::getAttributeAsDuration(const char* pName, const char*) {
  const char* pc = attributeValue(pName);
  return pc ? TeskTime::deserializeDuration(pc, XSDT_DURATION) : 0L;
}
