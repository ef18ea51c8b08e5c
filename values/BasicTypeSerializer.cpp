// File: BasicTypeSerializer.cpp
#include "values/BasicTypeSerializer.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "TeskCodecs.h"

namespace {

constexpr char kNil[] = " xsi:nil=\"true\"/>";
constexpr char kTypeStart[] = " xsi:type=\"xsd:";

// Entity reference of each byte that needs one, null for every other byte.
// Text content escapes the five special characters and the carriage return,
// which every XML parser would otherwise turn into a line feed; attribute
// values also escape tab and line feed, which a parser would turn into blanks.
struct EntityTable {
  const char* entity[256] = {};
  unsigned char length[256] = {};
  constexpr explicit EntityTable(bool bAttribute) {
    set('<', ENCODED_LESSER_STR);
    set('>', ENCODED_GREATOR_STR);
    set('&', ENCODED_AMPERSAND_STR);
    set('"', ENCODED_DBL_QUOTE_STR);
    set('\'', ENCODED_SGL_QUOTE_STR);
    set('\r', ENCODED_CR_STR);
    if (bAttribute) {
      set('\t', ENCODED_TAB_STR);
      set('\n', ENCODED_LF_STR);
    }
  }
  constexpr void set(unsigned char c, const char* pcEntity) {
    entity[c] = pcEntity;
    unsigned char n = 0;
    while (pcEntity[n] != '\0') ++n;
    length[c] = n;
  }
};
constexpr EntityTable kTextEntities(false);
constexpr EntityTable kAttributeEntities(true);

inline bool isTextType(XSDTYPETag type) {
  return type == XSDT_STRING || type == XSDT_ANYURI || type == XSDT_QNAME || type == XSDT_NONAME;
}

// The types that have a text form.
inline bool hasTextForm(XSDTYPETag type) {
  switch (type) {
    case XSDT_INT: case XSDT_FLOAT: case XSDT_STRING: case XSDT_LONG: case XSDT_SHORT:
    case XSDT_BYTE: case XSDT_UNSIGNEDLONG: case XSDT_BOOLEAN: case XSDT_UNSIGNEDINT:
    case XSDT_UNSIGNEDSHORT: case XSDT_UNSIGNEDBYTE: case XSDT_DOUBLE: case XSDT_DECIMAL:
    case XSDT_DURATION: case XSDT_DATETIME: case XSDT_TIME: case XSDT_DATE:
    case XSDT_HEXBINARY: case XSDT_BASE64BINARY: case XSDT_ANYURI: case XSDT_QNAME:
    case XSDT_NONAME: case XSDT_INTEGER:
      return true;
    default:
      return false;
  }
}

// Writes "NaN", "INF" or "-INF" for values that are no finite number.
inline std::size_t formatNonFinite(char* pcBuffer, double d) {
  const char* pcText = std::isnan(d) ? "NaN" : (d < 0 ? "-INF" : "INF");
  const std::size_t n = std::strlen(pcText);
  std::memcpy(pcBuffer, pcText, n);
  return n;
}

// Whether the text reads back as d; a float is checked at float precision.
template <class T>
bool readsBackAs(const char* pcBegin, const char* pcEnd, T v) {
  double back = 0;
  const auto r = std::from_chars(pcBegin, pcEnd, back);
  if (r.ec != std::errc() || r.ptr != pcEnd) return false;
  return static_cast<T>(back) == v;
}

template <class T>
inline std::size_t toChars(char* pcBuffer, T v) {
  return static_cast<std::size_t>(
      std::to_chars(pcBuffer, pcBuffer + BasicTypeSerializer::kNumberBufferSize, v).ptr - pcBuffer);
}

}  // namespace

BasicTypeSerializer::BasicTypeSerializer() : m_nStyle(STYLE_RPC) { m_acNumber[0] = '\0'; }

std::size_t BasicTypeSerializer::formatDouble(char* pcBuffer, double dValue) {
  if (!std::isfinite(dValue)) return formatNonFinite(pcBuffer, dValue);
  char* pcEnd = pcBuffer + kNumberBufferSize;
  // Six decimals, as printf's "%f", when that keeps the value.
  const auto fixed = std::to_chars(pcBuffer, pcEnd, dValue, std::chars_format::fixed, 6);
  if (fixed.ec == std::errc() && readsBackAs(pcBuffer, fixed.ptr, dValue))
    return static_cast<std::size_t>(fixed.ptr - pcBuffer);
  // Otherwise the shortest text that reads back exactly.
  return toChars(pcBuffer, dValue);
}

std::size_t BasicTypeSerializer::formatFloat(char* pcBuffer, float fValue) {
  const double dValue = fValue;
  if (!std::isfinite(dValue)) return formatNonFinite(pcBuffer, dValue);
  char* pcEnd = pcBuffer + kNumberBufferSize;
  const auto fixed = std::to_chars(pcBuffer, pcEnd, dValue, std::chars_format::fixed, 6);
  if (fixed.ec == std::errc() && readsBackAs(pcBuffer, fixed.ptr, fValue))
    return static_cast<std::size_t>(fixed.ptr - pcBuffer);
  // The shortest float text; readers parse a double and narrow it, so check
  // that path too, and fall back to the exact text of the widened value.
  std::size_t n = toChars(pcBuffer, fValue);
  if (readsBackAs(pcBuffer, pcBuffer + n, fValue)) return n;
  return toChars(pcBuffer, dValue);
}

std::size_t BasicTypeSerializer::formatDecimal(char* pcBuffer, double dValue) {
  // A decimal has no exponent and no special values; the infinities and
  // not-a-number have no decimal text at all, and the nearest one is written.
  if (std::isnan(dValue)) dValue = 0;
  if (std::isinf(dValue)) dValue = dValue < 0 ? -DBL_MAX : DBL_MAX;
  // The shortest plain text that reads back as the same value.
  return static_cast<std::size_t>(
      std::to_chars(pcBuffer, pcBuffer + kNumberBufferSize, dValue, std::chars_format::fixed).ptr -
      pcBuffer);
}

const char* BasicTypeSerializer::basicTypeStr(XSDTYPETag type) {
  switch (type) {
    case XSDT_INT: return "int";
    case XSDT_FLOAT: return "float";
    case XSDT_STRING: return "string";
    case XSDT_LONG: return "long";
    case XSDT_SHORT: return "short";
    case XSDT_BYTE: return "byte";
    case XSDT_UNSIGNEDLONG: return "unsignedLong";
    case XSDT_BOOLEAN: return "boolean";
    case XSDT_UNSIGNEDINT: return "unsignedInt";
    case XSDT_UNSIGNEDSHORT: return "unsignedShort";
    case XSDT_UNSIGNEDBYTE: return "unsignedByte";
    case XSDT_DOUBLE: return "double";
    case XSDT_DECIMAL: return "decimal";
    case XSDT_DURATION: return "duration";
    case XSDT_DATETIME: return "dateTime";
    case XSDT_TIME: return "time";
    case XSDT_DATE: return "date";
    case XSDT_GYEARMONTH: return "gYearMonth";
    case XSDT_GYEAR: return "gYear";
    case XSDT_GMONTHDAY: return "gMonthDay";
    case XSDT_GDAY: return "gDay";
    case XSDT_GMONTH: return "gMonth";
    case XSDT_HEXBINARY: return "hexBinary";
    case XSDT_BASE64BINARY: return "base64Binary";
    case XSDT_ANYURI: return "anyURI";
    case XSDT_QNAME: return "QName";
    case XSDT_INTEGER: return "integer";
    default: return " ";
  }
}

namespace {
// The table is a template argument, so that the scan over the runs that need
// no reference compiles to a tight loop over the one-byte length table.
template <const EntityTable& kTable>
void appendEscapedWith(std::string& sOut, const char* pcText, std::size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pcText);
  const unsigned char* const pcEnd = p + n;
  for (;;) {
    const unsigned char* pcRun = p;
    while (p < pcEnd && kTable.length[*p] == 0) ++p;
    sOut.append(reinterpret_cast<const char*>(pcRun), p - pcRun);
    if (p == pcEnd) return;
    sOut.append(kTable.entity[*p], kTable.length[*p]);
    ++p;
  }
}
}  // namespace

void BasicTypeSerializer::appendEscapedText(std::string& sOut, const char* pcText, std::size_t n) {
  appendEscapedWith<kTextEntities>(sOut, pcText, n);
}

void BasicTypeSerializer::appendEscapedAttribute(std::string& sOut, const char* pcText,
                                                 std::size_t n) {
  appendEscapedWith<kAttributeEntities>(sOut, pcText, n);
}

const std::string& BasicTypeSerializer::getEntityReferenced(const std::string& sText) {
  if (sText.find_first_of(XML_TEXT_ESCAPED_CHARS) == std::string::npos) return sText;
  m_strReturnVal.clear();
  appendEscapedText(m_strReturnVal, sText.data(), sText.size());
  return m_strReturnVal;
}

const char* BasicTypeSerializer::encodeToHexBinary(const xsd__hexBinary* pBinary) {
  if (pBinary == nullptr) return nullptr;
  const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
  m_AuxStr.resize(2 * static_cast<std::size_t>(n));
  Hex_Encode(m_AuxStr.data(), pBinary->bytes, n);
  return m_AuxStr.c_str();
}

const char* BasicTypeSerializer::encodeToBase64Binary(const xsd__base64Binary* pBinary) {
  if (pBinary == nullptr) return nullptr;
  const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
  const int iRoom = kel_base64_encode_len(n);
  if (iRoom < 0) return nullptr;  // beyond what an int can count
  // The encoder writes a terminating zero, which std::string already keeps
  // room for past its size.
  m_AuxStr.resize(static_cast<std::size_t>(iRoom) - 1);
  kel_base64_encode_binary(m_AuxStr.data(), pBinary->bytes, n);
  return m_AuxStr.c_str();
}

bool BasicTypeSerializer::appendValue(const void* pValue, XSDTYPETag type, bool bAttribute) {
  switch (type) {
    case XSDT_INT:
      appendNumber(toChars(m_acNumber, *static_cast<const int*>(pValue)));
      return true;
    case XSDT_LONG:
    case XSDT_INTEGER:
      appendNumber(toChars(m_acNumber, *static_cast<const long*>(pValue)));
      return true;
    case XSDT_SHORT:
      appendNumber(toChars(m_acNumber, static_cast<int>(*static_cast<const short*>(pValue))));
      return true;
    case XSDT_BYTE:
      appendNumber(toChars(m_acNumber, static_cast<int>(*static_cast<const signed char*>(pValue))));
      return true;
    case XSDT_UNSIGNEDINT:
      appendNumber(toChars(m_acNumber, *static_cast<const unsigned int*>(pValue)));
      return true;
    case XSDT_UNSIGNEDLONG:
      appendNumber(toChars(m_acNumber, *static_cast<const unsigned long*>(pValue)));
      return true;
    case XSDT_UNSIGNEDSHORT:
      appendNumber(toChars(m_acNumber,
                           static_cast<unsigned>(*static_cast<const unsigned short*>(pValue))));
      return true;
    case XSDT_UNSIGNEDBYTE:
      appendNumber(toChars(m_acNumber,
                           static_cast<unsigned>(*static_cast<const unsigned char*>(pValue))));
      return true;
    case XSDT_FLOAT:
      appendNumber(formatFloat(m_acNumber, *static_cast<const float*>(pValue)));
      return true;
    case XSDT_DOUBLE:
      appendNumber(formatDouble(m_acNumber, *static_cast<const double*>(pValue)));
      return true;
    case XSDT_DECIMAL:
      appendNumber(formatDecimal(m_acNumber, *static_cast<const double*>(pValue)));
      return true;
    case XSDT_BOOLEAN:
      m_sSZ.append(*static_cast<const int*>(pValue) != 0 ? "true" : "false");
      return true;
    case XSDT_STRING:
    case XSDT_ANYURI:
    case XSDT_QNAME:
    case XSDT_NONAME: {
      const char* pcText = *static_cast<char* const*>(pValue);
      if (bAttribute)
        appendEscapedAttribute(m_sSZ, pcText, std::strlen(pcText));
      else
        appendEscapedText(m_sSZ, pcText, std::strlen(pcText));
      return true;
    }
    case XSDT_HEXBINARY: {
      const xsd__hexBinary* pBinary = static_cast<const xsd__hexBinary*>(pValue);
      const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
      const std::size_t at = m_sSZ.size();
      m_sSZ.resize(at + 2 * static_cast<std::size_t>(n));
      Hex_Encode(m_sSZ.data() + at, pBinary->bytes, n);
      return true;
    }
    case XSDT_BASE64BINARY: {
      // Encoded in place; the terminating zero lands in the room std::string
      // keeps past its size.
      const xsd__base64Binary* pBinary = static_cast<const xsd__base64Binary*>(pValue);
      const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
      const int iRoom = kel_base64_encode_len(n);
      if (iRoom < 0) return false;  // beyond what an int can count
      const std::size_t at = m_sSZ.size();
      m_sSZ.resize(at + static_cast<std::size_t>(iRoom) - 1);
      kel_base64_encode_binary(m_sSZ.data() + at, pBinary->bytes, n);
      return true;
    }
    case XSDT_DURATION:
      m_sSZ.append(m_TeskTime.serialize(nullptr, *static_cast<const long*>(pValue), type));
      return true;
    case XSDT_DATETIME:
    case XSDT_TIME:
    case XSDT_DATE:
      m_sSZ.append(m_TeskTime.serialize(nullptr, *static_cast<const struct tm*>(pValue), type));
      return true;
    default:
      return false;
  }
}

const char* BasicTypeSerializer::serializeAsElement(const char* pcName, const void* pValue,
                                                    XSDTYPETag type) {
  if (pValue == nullptr || !hasTextForm(type)) return nullptr;
  if (pcName == nullptr) pcName = "";
  m_sSZ.clear();
  m_sSZ.append("<").append(pcName);
  if (isTextType(type) && *static_cast<char* const*>(pValue) == nullptr) {
    m_sSZ.append(kNil);
    return m_sSZ.c_str();
  }
  if (m_nStyle == STYLE_RPC) m_sSZ.append(kTypeStart).append(basicTypeStr(type)).append("\"");
  m_sSZ.append(">");
  if (!appendValue(pValue, type, false)) return nullptr;
  m_sSZ.append("</").append(pcName).append(">");
  return m_sSZ.c_str();
}

const char* BasicTypeSerializer::serializeAsAttribute(const char* pcName, const char* pcPrefix,
                                                      const void* pValue, XSDTYPETag type) {
  if (pValue == nullptr || !hasTextForm(type)) return nullptr;
  if (isTextType(type) && *static_cast<char* const*>(pValue) == nullptr) return nullptr;
  if (pcName == nullptr) pcName = "";
  m_sSZ.clear();
  m_sSZ.append(" ");
  if (pcPrefix != nullptr && *pcPrefix != '\0') m_sSZ.append(pcPrefix).append(":");
  m_sSZ.append(pcName).append("=\"");
  if (!appendValue(pValue, type, true)) return nullptr;
  m_sSZ.append("\"");
  return m_sSZ.c_str();
}
