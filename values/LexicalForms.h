// File: LexicalForms.h
// The XML Schema lexical forms of the basic types, checked before a received
// text becomes a value. Each reader answers kValid and the value, kMalformed
// for a text that is not of the type's form, or kOutOfRange for a text of the
// right form whose value the C type cannot hold (the value is then left
// alone). Nothing is saturated or cut: "2147483648" is no int.
//
// Blanks (space, tab, line feed, carriage return) around a value are allowed
// wherever XML Schema collapses white space, which is every type here except
// string: the readers take the text as it stands and trim it themselves.
//
// Forms accepted:
//   integers  an optional sign and one or more decimal digits, nothing else
//             ("+5", "-0", "007"; not "5_0", "1.5", "12abc", "0x10", "")
//   decimal   sign, digits with at most one point, at least one digit, no
//             exponent ("1.", ".5", "-0.00000123")
//   float and double  the decimal form with an optional exponent, or "INF",
//             "+INF", "-INF", "NaN" (not "inf", "nan", "infinity" or hex);
//             a finite text beyond the type's range is out of range, one
//             below its smallest value reads as the nearest value (0 or a
//             subnormal number)
//   boolean   "true", "false", "1", "0"
//   dateTime  [-]yyyy-mm-ddThh:mm:ss[.s+][zone], date [-]yyyy-mm-dd[zone],
//   time      hh:mm:ss[.s+][zone]; zone "Z" or +hh:mm / -hh:mm up to 14:00;
//             a year of four digits or more (more only without a leading
//             zero, never 0000), a day that exists in its month and year,
//             hours 00 to 23 (24:00:00 for the end of a day), minutes and
//             seconds 00 to 59
//   hexBinary an even number of hex digits, either case
//   base64Binary  the Base64 alphabet in groups of four, "=" fill only at the
//             end and only where the last group allows it, blanks anywhere
//             between the characters
// Usable from the values layer up; no allocation except where a text is
// copied out (base64Binary).
#ifndef TESK_VALUES_LEXICALFORMS_H
#define TESK_VALUES_LEXICALFORMS_H

#include <time.h>

#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "TeskTypes.h"
#include "values/XsdTypes.h"

namespace LexicalForms {

enum Result { kValid = 0, kMalformed = 1, kOutOfRange = 2 };

// The text without the blanks around it.
std::string_view trim(std::string_view text);

// Integers within [lo, hi] / [0, hi]; a zero-terminated text is read in one
// pass.
Result toSigned(std::string_view text, long long lo, long long hi, long long* pValue);
Result toSigned(const char* pcText, long long lo, long long hi, long long* pValue);
Result toUnsigned(std::string_view text, unsigned long long hi, unsigned long long* pValue);
Result toUnsigned(const char* pcText, unsigned long long hi, unsigned long long* pValue);

Result toDouble(std::string_view text, double* pValue);
Result toFloat(std::string_view text, float* pValue);
Result toDecimal(std::string_view text, double* pValue);
// 1 or 0.
Result toBoolean(std::string_view text, int* pValue);

// kValid when the text has the form of the type (XSDT_DATETIME, XSDT_DATE or
// XSDT_TIME); the conversion itself is TeskTime's.
Result checkDateTime(std::string_view text, XSDTYPETag type);
// The form checked, then converted by TeskTime into a UTC broken-down time; a
// date that the platform's time functions cannot place is out of range.
Result toTime(const char* pcText, XSDTYPETag type, struct tm* pValue);
// A duration as TeskTime reads it (also its own writer's negative parts), in
// whole seconds; beyond the range of long it is out of range.
Result toDuration(const char* pcText, long* pValue);

// The integer readers for a C type T; text is a std::string_view or a
// zero-terminated const char*.
template <class T, class Text>
Result toSignedOf(Text text, T* pValue) {
  long long v = 0;
  const Result r = toSigned(text, static_cast<long long>(std::numeric_limits<T>::min()),
                            static_cast<long long>(std::numeric_limits<T>::max()), &v);
  if (r == kValid) *pValue = static_cast<T>(v);
  return r;
}

template <class T, class Text>
Result toUnsignedOf(Text text, T* pValue) {
  unsigned long long v = 0;
  const Result r = toUnsigned(text, static_cast<unsigned long long>(std::numeric_limits<T>::max()), &v);
  if (r == kValid) *pValue = static_cast<T>(v);
  return r;
}
// kValid when the text is an even number of hex digits.
Result checkHex(std::string_view text);
// kValid when the text is Base64 as above; *pCompact receives it without its
// blanks (what the decoder reads).
Result compactBase64(std::string_view text, std::string* pCompact);

// Reads a text with the reader of kind `read` into *pValue, of a C type that
// kind reads (kSigned and kUnsigned: integers, kBoolean: int, kDuration:
// long, kFloat: float, kDouble and kDecimal: double, kTime: struct tm, which
// type says the form of); kMalformed for any other kind or C type. With a
// constant kind it compiles to the one reader.
template <class T>
[[gnu::always_inline]] inline Result readAs(XsdTypes::Kind read, XSDTYPETag type, const char* pcText, T* pValue) {
  using namespace XsdTypes;
  if constexpr (std::is_integral_v<T>) {
    if (read == kSigned) return toSignedOf(pcText, pValue);
    if (read == kUnsigned) return toUnsignedOf(pcText, pValue);
    if constexpr (std::is_same_v<T, int>)
      if (read == kBoolean) return toBoolean(pcText, pValue);
    if constexpr (std::is_same_v<T, long>)
      if (read == kDuration) return toDuration(pcText, pValue);
  } else if constexpr (std::is_same_v<T, float>) {
    if (read == kFloat) return toFloat(pcText, pValue);
  } else if constexpr (std::is_same_v<T, double>) {
    if (read == kDouble) return toDouble(pcText, pValue);
    if (read == kDecimal) return toDecimal(pcText, pValue);
  } else if constexpr (std::is_same_v<T, struct tm>) {
    if (read == kTime) return toTime(pcText, type, pValue);
  }
  return kMalformed;
}

// Reads a text of a basic type into *pValue, the type's C type (see
// include/TeskXsdTypes.def), with the reader its line names. The text kinds
// (string, anyURI, QName, hexBinary, base64Binary) and the types without a
// reader are kMalformed here: a text needs storage, which is the caller's.
Result readValue(XSDTYPETag type, const char* pcText, void* pValue);

}  // namespace LexicalForms

#endif
