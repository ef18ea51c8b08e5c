// File: BasicTypeSerializer.h
// Turns one value of an XML Schema basic type into XML text: a whole element
// (start tag, text, end tag) or one attribute. The serializer owns one
// instance and streams the texts it returns; each text lives in a buffer of
// the instance, valid until the next call on the same instance. The buffers
// keep their capacity, so once they have grown a call allocates nothing.
//
// The value is passed by address; what it points at depends on the type (the
// C type column of include/TeskXsdTypes.def):
//   XSDT_INT, XSDT_BOOLEAN                     int
//   XSDT_LONG, XSDT_INTEGER, XSDT_DURATION     long (a duration in seconds)
//   XSDT_UNSIGNEDINT                           unsigned int
//   XSDT_UNSIGNEDLONG                          unsigned long
//   XSDT_SHORT, XSDT_UNSIGNEDSHORT             short, unsigned short
//   XSDT_BYTE, XSDT_UNSIGNEDBYTE               signed char, unsigned char
//   XSDT_FLOAT                                 float
//   XSDT_DOUBLE, XSDT_DECIMAL                  double
//   XSDT_STRING, XSDT_ANYURI, XSDT_QNAME,      char* (the address of the pointer);
//   XSDT_NONAME                                  a null pointer gives the nil element
//   XSDT_HEXBINARY, XSDT_BASE64BINARY          xsd__hexBinary, xsd__base64Binary
//   XSDT_DATETIME, XSDT_TIME, XSDT_DATE        struct tm, UTC
// Every other type has no text form: the calls return null.
//
// Numbers keep their value: float and double are written with six decimals
// ("1.500000") when that text reads back as the same value, otherwise with
// the shortest text that reads back exactly ("1e-07"); not-a-number and the
// infinities are "NaN", "INF" and "-INF". A decimal is written as the shortest
// text without exponent that reads back exactly ("1.5", "0.0000001").
//
// Text content escapes the five special characters and the carriage return;
// attribute values also escape tab and line feed, so that a received value
// survives the parser's normalisation on its way back.
#ifndef TESK_VALUES_BASICTYPESERIALIZER_H
#define TESK_VALUES_BASICTYPESERIALIZER_H

#include <cstddef>
#include <string>

#include "TeskTime.h"
#include "TeskTypes.h"
#include "values/XsdTypes.h"

// The five XML special characters and their entity references, and the
// other characters escaped in text content (carriage return) and in attribute
// values (tab, line feed and carriage return), which a parser would otherwise
// normalise away.
#define XML_ENTITY_REFERENCE_CAHRS "<>&\"'"
#define XML_TEXT_ESCAPED_CHARS "<>&\"'\r"
#define XML_ATTRIBUTE_ESCAPED_CHARS "<>&\"'\t\n\r"
#define ENCODED_LESSER_STR "&lt;"
#define ENCODED_GREATOR_STR "&gt;"
#define ENCODED_AMPERSAND_STR "&amp;"
#define ENCODED_DBL_QUOTE_STR "&quot;"
#define ENCODED_SGL_QUOTE_STR "&apos;"
#define ENCODED_CR_STR "&#xD;"
#define ENCODED_LF_STR "&#xA;"
#define ENCODED_TAB_STR "&#x9;"

class BasicTypeSerializer {
 public:
  BasicTypeSerializer();

  // "<name" [" xsi:type=\"xsd:" type name "\"" in STYLE_RPC] ">" text "</name>";
  // for a text type with a null pointer "<name xsi:nil=\"true\"/>". Null for a
  // type without a text form or a null value address.
  const char* serializeAsElement(const char* pcName, const void* pValue, XSDTYPETag type);
  // " " [prefix ":"] name "=\"" text "\"" (pcPrefix null or empty: no prefix). Null for a
  // type without a text form, a null value address or a text type with a null
  // pointer (the attribute is then left out).
  const char* serializeAsAttribute(const char* pcName, const char* pcPrefix, const void* pValue, XSDTYPETag type);

  // The schema type name written after "xsd:" in xsi:type; " " for a type
  // without one.
  static const char* basicTypeStr(XSDTYPETag type);

  // The text with "<", ">", "&", '"', "'" and the carriage return replaced by
  // their references (text content). A text without any of them is returned
  // itself; otherwise the result is held by the instance until the next call.
  const std::string& getEntityReferenced(const std::string& sText);
  // Two upper-case hex digits per byte; held by the instance until the next
  // encode call. Null for a null record.
  const char* encodeToHexBinary(const xsd__hexBinary* pBinary);
  // The Base64 text of the bytes, "=" fill, no line breaks; held by the
  // instance until the next encode call. Null for a null record.
  const char* encodeToBase64Binary(const xsd__base64Binary* pBinary);

  // Only STYLE_RPC writes xsi:type. The serializer sets this whenever it sets
  // its own style.
  void setStyle(TESK_BINDING_STYLE style) { m_nStyle = style; }
  TESK_BINDING_STYLE getStyle() const { return m_nStyle; }

  // Room for any number text: "%f" of the largest double has 309 integer digits.
  static constexpr std::size_t kNumberBufferSize = 400;
  // Writes the text of a double or a float (see above) into pcBuffer
  // (kNumberBufferSize bytes, no terminating zero); returns its length.
  static std::size_t formatDouble(char* pcBuffer, double dValue);
  static std::size_t formatFloat(char* pcBuffer, float fValue);
  // The shortest text without exponent that reads back as the value
  // ("0.00000123456789012", "1.5", "5"): the decimal form.
  static std::size_t formatDecimal(char* pcBuffer, double dValue);

  // Append n bytes of text escaped for text content, or for an attribute
  // value (see XML_TEXT_ESCAPED_CHARS and XML_ATTRIBUTE_ESCAPED_CHARS).
  static void appendEscapedText(std::string& sOut, const char* pcText, std::size_t n);
  static void appendEscapedAttribute(std::string& sOut, const char* pcText, std::size_t n);
  // The same for a zero-terminated text, read once.
  static void appendEscapedTextZ(std::string& sOut, const char* pcText);
  static void appendEscapedAttributeZ(std::string& sOut, const char* pcText);

  // The length of the text the last serializeAsElement / serializeAsAttribute
  // call returned (valid while that text is).
  std::size_t lastLength() const { return m_sSZ.size(); }

 private:
  // Appends the value text to m_sSZ; false when the type has no text form.
  // The writer is chosen by the type's line in TeskXsdTypes.def.
  bool appendValue(const void* pValue, XSDTYPETag type, bool bAttribute);
  template <class T>
  bool appendAs(XsdTypes::Kind format, XSDTYPETag type, const T& v, bool bAttribute);
  // The text of a number or boolean value into pcBuffer (kNumberBufferSize
  // bytes); its length, 0 when the format is no number format of T.
  template <class T>
  static std::size_t numberText(XsdTypes::Kind format, const T& v, char* pcBuffer);
  // The element of a number whose text (nText bytes) is in m_acNumber.
  const char* numberElement(const char* pcName, std::size_t nName, XSDTYPETag type, std::size_t nText);
  bool appendText(const char* pcText, bool bAttribute);
  bool appendHex(const xsd__hexBinary& binary);
  bool appendBase64(const xsd__base64Binary& binary);
  void appendNumber(std::size_t n) { m_sSZ.append(m_acNumber, n); }

  std::string m_sSZ;                   // the text of the last element or attribute call
  std::string m_AuxStr;                // the last encoded value text
  std::string m_strReturnVal;          // the last escaped text of getEntityReferenced
  char m_acNumber[kNumberBufferSize];  // scratch for number texts
  TeskTime m_TeskTime;                 // formats dates, times and durations
  TESK_BINDING_STYLE m_nStyle;
};

#endif
