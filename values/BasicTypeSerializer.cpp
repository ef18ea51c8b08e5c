// File: BasicTypeSerializer.cpp
#include "values/BasicTypeSerializer.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "TeskCodecs.h"
#include "values/XsdTypes.h"

namespace {

// Builds the XML text of one value in the instance's own buffers. The two serialize calls refuse
// what has no text form, write the opening markup into m_sSZ, let appendValue add the value text
// behind it and then close the markup. Numbers are formatted in m_acNumber first, while escaped
// text and binary data go straight into m_sSZ. The separate encode calls share m_AuxStr and
// getEntityReferenced has a buffer of its own, so neither disturbs the last element or attribute
// text. As results point into these buffers, one instance cannot serve two threads at once.
constexpr char kNil[] = " xsi:nil=\"true\"/>";
// The text stops inside the attribute value; serializeAsElement adds the type name and the closing
// quote.
constexpr char kTypeStart[] = " xsi:type=\"xsd:";

// Entity reference of each byte that needs one, null for every other byte.
// Text content escapes the five special characters and the carriage return,
// which every XML parser would otherwise turn into a line feed; attribute
// values also escape tab and line feed, which a parser would turn into blanks.
struct EntityTable {
  const char* entity[256] = {};
  unsigned char length[256] = {};
  // bStopAtZero: the zero byte is marked too (length 0xFF, no entity), so that
  // a scan of a zero-terminated text stops at its end without knowing it.
  constexpr explicit EntityTable(bool bAttribute, bool bStopAtZero = false) {
    if (bStopAtZero) length[0] = 0xFF;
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
constexpr EntityTable kTextEntitiesZ(false, true);
constexpr EntityTable kAttributeEntitiesZ(true, true);

// Writes "NaN", "INF" or "-INF" for values that are no finite number.
inline std::size_t formatNonFinite(char* pcBuffer, double d) {
  // NaN has to be tested first: it compares false with 0 and would otherwise come out as "INF".
  const char* pcText = std::isnan(d) ? "NaN" : (d < 0 ? "-INF" : "INF");
  const std::size_t n = std::strlen(pcText);
  std::memcpy(pcBuffer, pcText, n);
  return n;
}

// Whether the text reads back as d; a float is checked at float precision.
template <class T>
bool readsBackAs(const char* pcBegin, const char* pcEnd, T v) {
  // The text is parsed as a double even when T is float, so a float is judged after the same
  // narrowing that a reader would apply.
  double back = 0;
  const auto r = std::from_chars(pcBegin, pcEnd, back);
  // A text that is only partly consumed counts as a mismatch.
  if (r.ec != std::errc() || r.ptr != pcEnd) return false;
  return static_cast<T>(back) == v;
}

template <class T>
inline std::size_t toChars(char* pcBuffer, T v) {
  return static_cast<std::size_t>(std::to_chars(pcBuffer, pcBuffer + BasicTypeSerializer::kNumberBufferSize, v).ptr -
                                  pcBuffer);
}

}  // namespace

// Until setStyle is called, elements carry xsi:type.
BasicTypeSerializer::BasicTypeSerializer() : m_nStyle(STYLE_RPC) { m_acNumber[0] = '\0'; }

// 1.5 gives "1.500000", which reads back as 1.5 and is kept. 1e-7 gives "0.000000", which reads
// back as 0, so the shortest form "1e-07" replaces it in the buffer.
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

// Compares at float precision: 0.1f widens to about 0.10000000149, yet "0.100000" narrows back to
// the same float and is kept. A double comparison would reject it and produce a much longer text.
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
      std::to_chars(pcBuffer, pcBuffer + kNumberBufferSize, dValue, std::chars_format::fixed).ptr - pcBuffer);
}

const char* BasicTypeSerializer::basicTypeStr(XSDTYPETag type) { return XsdTypes::nameOf(type); }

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

// The same over a zero-terminated text, in one pass (no strlen first).
template <const EntityTable& kTable>
void appendEscapedZWith(std::string& sOut, const char* pcText) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pcText);
  for (;;) {
    const unsigned char* pcRun = p;
    while (kTable.length[*p] == 0) ++p;
    sOut.append(reinterpret_cast<const char*>(pcRun), p - pcRun);
    if (*p == '\0') return;
    sOut.append(kTable.entity[*p], kTable.length[*p]);
    ++p;
  }
}
}  // namespace

void BasicTypeSerializer::appendEscapedTextZ(std::string& sOut, const char* pcText) {
  appendEscapedZWith<kTextEntitiesZ>(sOut, pcText);
}

void BasicTypeSerializer::appendEscapedAttributeZ(std::string& sOut, const char* pcText) {
  appendEscapedZWith<kAttributeEntitiesZ>(sOut, pcText);
}

void BasicTypeSerializer::appendEscapedText(std::string& sOut, const char* pcText, std::size_t n) {
  appendEscapedWith<kTextEntities>(sOut, pcText, n);
}

void BasicTypeSerializer::appendEscapedAttribute(std::string& sOut, const char* pcText, std::size_t n) {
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
  // A size of zero or less, or a null byte pointer, counts as no data: the result is then an empty
  // text, not null.
  const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
  // The encoder writes through a raw pointer, so the string must have its full length beforehand:
  // 3 bytes need 6 characters.
  m_AuxStr.resize(2 * static_cast<std::size_t>(n));
  Hex_Encode(m_AuxStr.data(), pBinary->bytes, n);
  return m_AuxStr.c_str();
}

const char* BasicTypeSerializer::encodeToBase64Binary(const xsd__base64Binary* pBinary) {
  if (pBinary == nullptr) return nullptr;
  const int n = pBinary->size > 0 && pBinary->bytes != nullptr ? pBinary->size : 0;
  // iRoom includes the terminating zero, hence the minus one when the string is sized.
  const int iRoom = kel_base64_encode_len(n);
  // Null therefore has two meanings for the caller: no record, or data too long to encode.
  if (iRoom < 0) return nullptr;  // beyond what an int can count
  // The encoder writes a terminating zero, which std::string already keeps
  // room for past its size.
  m_AuxStr.resize(static_cast<std::size_t>(iRoom) - 1);
  kel_base64_encode_binary(m_AuxStr.data(), pBinary->bytes, n);
  return m_AuxStr.c_str();
}

// One writer per format kind; appendValue picks it by the type's table line.

bool BasicTypeSerializer::appendText(const char* pcText, bool bAttribute) {
  if (bAttribute)
    appendEscapedAttributeZ(m_sSZ, pcText);
  else
    appendEscapedTextZ(m_sSZ, pcText);
  return true;
}

bool BasicTypeSerializer::appendHex(const xsd__hexBinary& binary) {
  const int n = binary.size > 0 && binary.bytes != nullptr ? binary.size : 0;
  const std::size_t at = m_sSZ.size();
  m_sSZ.resize(at + 2 * static_cast<std::size_t>(n));
  Hex_Encode(m_sSZ.data() + at, binary.bytes, n);
  return true;
}

bool BasicTypeSerializer::appendBase64(const xsd__base64Binary& binary) {
  // Encoded in place; the terminating zero lands in the room std::string
  // keeps past its size.
  const int n = binary.size > 0 && binary.bytes != nullptr ? binary.size : 0;
  const int iRoom = kel_base64_encode_len(n);
  if (iRoom < 0) return false;  // beyond what an int can count
  const std::size_t at = m_sSZ.size();
  m_sSZ.resize(at + static_cast<std::size_t>(iRoom) - 1);
  kel_base64_encode_binary(m_sSZ.data() + at, binary.bytes, n);
  return true;
}

namespace {
// The formats whose text is a number or a boolean word, made in the number
// scratch buffer before it is copied anywhere.
constexpr bool isNumberFormat(XsdTypes::Kind k) {
  using namespace XsdTypes;
  return k == kSigned || k == kUnsigned || k == kFloat || k == kDouble || k == kDecimal || k == kBoolean;
}
}  // namespace

template <class T>
std::size_t BasicTypeSerializer::numberText(XsdTypes::Kind format, const T& v, char* pcBuffer) {
  using namespace XsdTypes;
  if constexpr (std::is_integral_v<T>) {
    if (format == kBoolean) {
      const char* pcWord = v != 0 ? "true" : "false";
      const std::size_t n = v != 0 ? 4 : 5;
      std::memcpy(pcBuffer, pcWord, n);
      return n;
    }
    // std::to_chars writes the char types as numbers too.
    if (format == kSigned || format == kUnsigned) return toChars(pcBuffer, v);
  } else if constexpr (std::is_same_v<T, float>) {
    if (format == kFloat) return formatFloat(pcBuffer, v);
  } else if constexpr (std::is_same_v<T, double>) {
    if (format == kDouble) return formatDouble(pcBuffer, v);
    if (format == kDecimal) return formatDecimal(pcBuffer, v);
  }
  return 0;  // no number format of this C type
}

template <class T>
bool BasicTypeSerializer::appendAs(XsdTypes::Kind format, XSDTYPETag type, const T& v, bool bAttribute) {
  using namespace XsdTypes;
  if (isNumberFormat(format)) {
    const std::size_t n = numberText(format, v, m_acNumber);
    if (n == 0) return false;
    appendNumber(n);
    return true;
  }
  if constexpr (std::is_integral_v<T>) {
    if (format == kDuration) {
      m_sSZ.append(m_TeskTime.serialize(nullptr, static_cast<long>(v), type));
      return true;
    }
  } else if constexpr (std::is_same_v<T, char*>) {
    if (format == kText) return appendText(v, bAttribute);
  } else if constexpr (std::is_same_v<T, xsd__hexBinary>) {
    if (format == kHex) return appendHex(v);
  } else if constexpr (std::is_same_v<T, xsd__base64Binary>) {
    if (format == kBase64) return appendBase64(v);
  } else if constexpr (std::is_same_v<T, struct tm>) {
    if (format == kTime) {
      m_sSZ.append(m_TeskTime.serialize(nullptr, v, type));
      return true;
    }
  }
  return false;  // no text form (the g-types), or a kind the C type cannot have
}

const char* BasicTypeSerializer::numberElement(const char* pcName, std::size_t nName, XSDTYPETag type,
                                               std::size_t nText) {
  // The whole element in one resize: the pieces are copied, not appended.
  const XsdTypes::Info& info = XsdTypes::info(type);
  const bool bTyped = m_nStyle == STYLE_RPC;
  const std::size_t nTypeStart = sizeof(kTypeStart) - 1;
  const std::size_t nTotal = 1 + nName + (bTyped ? nTypeStart + info.nameLength + 1 : 0) + 1 + nText + 2 + nName + 1;
  m_sSZ.resize(nTotal);
  char* p = m_sSZ.data();
  *p++ = '<';
  std::memcpy(p, pcName, nName);
  p += nName;
  if (bTyped) {
    std::memcpy(p, kTypeStart, nTypeStart);
    p += nTypeStart;
    std::memcpy(p, info.name, info.nameLength);
    p += info.nameLength;
    *p++ = '"';
  }
  *p++ = '>';
  std::memcpy(p, m_acNumber, nText);
  p += nText;
  *p++ = '<';
  *p++ = '/';
  std::memcpy(p, pcName, nName);
  p += nName;
  *p = '>';
  return m_sSZ.c_str();
}

bool BasicTypeSerializer::appendValue(const void* pValue, XSDTYPETag type, bool bAttribute) {
  const XsdTypes::Kind format = XsdTypes::info(type).format;
  return XsdTypes::visit(type, [&](auto* pTyped) {
    using T = std::remove_pointer_t<decltype(pTyped)>;
    if constexpr (std::is_void_v<T>)
      return false;
    else
      return appendAs(format, type, *static_cast<const T*>(pValue), bAttribute);
  });
}

const char* BasicTypeSerializer::serializeAsElement(const char* pcName, const void* pValue, XSDTYPETag type) {
  if (pValue == nullptr || !XsdTypes::hasTextForm(type)) return nullptr;
  if (pcName == nullptr) pcName = "";
  const std::size_t nName = std::strlen(pcName);
  const XsdTypes::Kind format = XsdTypes::info(type).format;
  if (isNumberFormat(format)) {
    const std::size_t nText = XsdTypes::visit(type, [&](auto* pTyped) -> std::size_t {
      using T = std::remove_pointer_t<decltype(pTyped)>;
      if constexpr (std::is_void_v<T>)
        return 0;
      else
        return numberText(format, *static_cast<const T*>(pValue), m_acNumber);
    });
    if (nText == 0) return nullptr;
    return numberElement(pcName, nName, type, nText);
  }
  m_sSZ.clear();
  m_sSZ.append("<").append(pcName, nName);
  if (XsdTypes::isText(type) && *static_cast<char* const*>(pValue) == nullptr) {
    m_sSZ.append(kNil);
    return m_sSZ.c_str();
  }
  if (m_nStyle == STYLE_RPC) m_sSZ.append(kTypeStart).append(basicTypeStr(type)).append("\"");
  m_sSZ.append(">");
  if (!appendValue(pValue, type, false)) return nullptr;
  m_sSZ.append("</").append(pcName, nName).append(">");
  return m_sSZ.c_str();
}

const char* BasicTypeSerializer::serializeAsAttribute(const char* pcName, const char* pcPrefix, const void* pValue,
                                                      XSDTYPETag type) {
  if (pValue == nullptr || !XsdTypes::hasTextForm(type)) return nullptr;
  if (XsdTypes::isText(type) && *static_cast<char* const*>(pValue) == nullptr) return nullptr;
  if (pcName == nullptr) pcName = "";
  m_sSZ.clear();
  m_sSZ.append(" ");
  if (pcPrefix != nullptr && *pcPrefix != '\0') m_sSZ.append(pcPrefix).append(":");
  m_sSZ.append(pcName).append("=\"");
  if (!appendValue(pValue, type, true)) return nullptr;
  m_sSZ.append("\"");
  return m_sSZ.c_str();
}
