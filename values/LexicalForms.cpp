// File: LexicalForms.cpp
#include "values/LexicalForms.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "TeskTime.h"
#include "values/XsdTypes.h"

namespace LexicalForms {

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The "C" locale for the number conversions: a host that sets another locale
// must not change what a decimal point is.
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Sign, digits, at most one point, at least one digit; with bExponent an
// optional exponent after them. The text is already trimmed.
bool isDecimalForm(std::string_view s, bool bExponent) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t iDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++iDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++iDigits;
  }
  if (iDigits == 0) return false;
  if (bExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t iExp = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++iExp;
    if (iExp == 0) return false;
  }
  return i == s.size();
}

// Runs strtod_l / strtof_l over a NUL-terminated copy of a checked text.
template <class T, class Convert>
Result convertWithStrtod(std::string_view s, T hugeValue, T* pValue, Convert convert) {
  char acShort[128];
  std::string sLong;
  const char* pc;
  if (s.size() < sizeof(acShort)) {
    std::memcpy(acShort, s.data(), s.size());
    acShort[s.size()] = '\0';
    pc = acShort;
  } else {
    sLong.assign(s.data(), s.size());
    pc = sLong.c_str();
  }
  const int iSavedErrno = errno;
  errno = 0;
  const T v = convert(pc, nullptr, cLocale());
  const bool bRange = errno == ERANGE;
  errno = iSavedErrno;
  // Past the largest value: out of range. Below the smallest: the nearest
  // value, which strtod already gives.
  if (bRange && (v == hugeValue || v == -hugeValue)) return kOutOfRange;
  *pValue = v;
  return kValid;
}

// Converts a checked text: std::from_chars (no locale, no copy, correctly
// rounded as strtod), and strtod only for the texts beyond the type's range,
// where from_chars gives no value and strtod tells too large from too small.
template <class T, class Convert>
Result convertFloating(std::string_view s, T hugeValue, T* pValue, Convert convert) {
  const char* pcBegin = s.data();
  const char* const pcEnd = pcBegin + s.size();
  if (pcBegin != pcEnd && *pcBegin == '+') ++pcBegin;  // from_chars takes no plus sign
  T v;
  const auto r = std::from_chars(pcBegin, pcEnd, v, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == pcEnd) {
    *pValue = v;
    return kValid;
  }
  return convertWithStrtod(s, hugeValue, pValue, convert);
}

// The special values of float and double.
template <class T>
bool specialValue(std::string_view s, T* pValue) {
  if (s == "INF" || s == "+INF") {
    *pValue = static_cast<T>(INFINITY);
  } else if (s == "-INF") {
    *pValue = -static_cast<T>(INFINITY);
  } else if (s == "NaN") {
    *pValue = static_cast<T>(NAN);
  } else {
    return false;
  }
  return true;
}

// Exactly n digits at s[i]; their value in *pValue.
bool digits(std::string_view s, size_t& i, size_t n, int* pValue) {
  if (i + n > s.size()) return false;
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!isDigit(s[i + k])) return false;
    v = 10 * v + (s[i + k] - '0');
  }
  *pValue = v;
  i += n;
  return true;
}

bool literal(std::string_view s, size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

// [-]yyyy-mm-dd; the year of four digits or more.
bool datePart(std::string_view s, size_t& i) {
  bool bNegative = false;
  if (i < s.size() && s[i] == '-') {
    bNegative = true;
    ++i;
  }
  const size_t iStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  const size_t n = i - iStart;
  if (n < 4 || (n > 4 && s[iStart] == '0')) return false;
  bool bZeroYear = true;
  long long year = 0;
  for (size_t k = iStart; k < i; ++k) {
    if (s[k] != '0') bZeroYear = false;
    if (year < 100000000LL) year = 10 * year + (s[k] - '0');
  }
  if (bZeroYear) return false;  // there is no year 0
  int month = 0, day = 0;
  if (!literal(s, i, '-') || !digits(s, i, 2, &month) || !literal(s, i, '-') || !digits(s, i, 2, &day)) return false;
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  if (month == 2 && day == 29) {
    // Years before 1 count back from 1 BCE, which is a leap year (year 0).
    const long long y = bNegative ? 1 - year : year;
    const long long m400 = ((y % 400) + 400) % 400;
    const bool bLeap = m400 % 4 == 0 && (m400 % 100 != 0 || m400 == 0);
    if (!bLeap) return false;
  }
  return true;
}

// hh:mm:ss[.s+]
bool timePart(std::string_view s, size_t& i) {
  int hour = 0, minute = 0, second = 0;
  if (!digits(s, i, 2, &hour) || !literal(s, i, ':') || !digits(s, i, 2, &minute) || !literal(s, i, ':') ||
      !digits(s, i, 2, &second))
    return false;
  bool bFractionZero = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t iStart = i;
    while (i < s.size() && isDigit(s[i])) {
      if (s[i] != '0') bFractionZero = false;
      ++i;
    }
    if (i == iStart) return false;
  }
  if (minute > 59 || second > 59) return false;
  if (hour == 24) return minute == 0 && second == 0 && bFractionZero;
  return hour <= 23;
}

// An optional zone, then the end of the text.
bool zoneAndEnd(std::string_view s, size_t& i) {
  if (i == s.size()) return true;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  ++i;
  int hh = 0, mm = 0;
  if (!digits(s, i, 2, &hh) || !literal(s, i, ':') || !digits(s, i, 2, &mm)) return false;
  if (mm > 59 || hh > 14 || (hh == 14 && mm != 0)) return false;
  return i == s.size();
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string_view trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

namespace {

// The end of a text: one past its last byte, or its terminating zero (so that
// a zero-terminated text is read in one pass, without strlen first).
struct ViewEnd {
  const char* pcEnd;
  bool at(const char* p) const { return p == pcEnd; }
};
struct ZeroEnd {
  bool at(const char* p) const { return *p == '\0'; }
};

// Blanks, a sign, one or more digits, blanks, the end; one pass. The
// magnitude is accumulated without a check for the first 19 digits, which
// cannot pass the range of unsigned long long; *pbOverflow tells a magnitude
// beyond it (the rest is still checked for its form).
template <class End>
Result integerText(const char* p, End end, bool* pbNegative, bool* pbOverflow, unsigned long long* pMagnitude) {
  while (!end.at(p) && isBlank(*p)) ++p;
  *pbNegative = false;
  if (!end.at(p) && (*p == '+' || *p == '-')) *pbNegative = *p++ == '-';
  const char* const pcDigits = p;
  unsigned long long v = 0;
  bool bOverflow = false;
  for (int iDigits = 0; !end.at(p) && isDigit(*p); ++p, ++iDigits) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (iDigits < 19) {
      v = 10 * v + d;
    } else if (!bOverflow) {
      if (v > (ULLONG_MAX - d) / 10)
        bOverflow = true;
      else
        v = 10 * v + d;
    }
  }
  if (p == pcDigits) return kMalformed;
  while (!end.at(p) && isBlank(*p)) ++p;
  if (!end.at(p)) return kMalformed;
  *pbOverflow = bOverflow;
  *pMagnitude = v;
  return kValid;
}

template <class End>
Result parseSigned(const char* p, End end, long long lo, long long hi, long long* pValue) {
  bool bNegative, bOverflow;
  unsigned long long u = 0;
  const Result r = integerText(p, end, &bNegative, &bOverflow, &u);
  if (r != kValid) return r;
  // The magnitude of the lowest long long is one more than the highest's.
  const unsigned long long uLimit = static_cast<unsigned long long>(LLONG_MAX) + (bNegative ? 1 : 0);
  if (bOverflow || u > uLimit) return kOutOfRange;
  const long long v = bNegative ? (u == uLimit ? LLONG_MIN : -static_cast<long long>(u)) : static_cast<long long>(u);
  if (v < lo || v > hi) return kOutOfRange;
  *pValue = v;
  return kValid;
}

template <class End>
Result parseUnsigned(const char* p, End end, unsigned long long hi, unsigned long long* pValue) {
  bool bNegative, bOverflow;
  unsigned long long v = 0;
  const Result r = integerText(p, end, &bNegative, &bOverflow, &v);
  if (r != kValid) return r;
  // "-0" is zero; any other negative value is outside an unsigned type.
  if (bOverflow || (bNegative && v != 0) || v > hi) return kOutOfRange;
  *pValue = v;
  return kValid;
}

}  // namespace

Result toSigned(std::string_view text, long long lo, long long hi, long long* pValue) {
  return parseSigned(text.data(), ViewEnd{text.data() + text.size()}, lo, hi, pValue);
}

Result toSigned(const char* pcText, long long lo, long long hi, long long* pValue) {
  return parseSigned(pcText, ZeroEnd{}, lo, hi, pValue);
}

Result toUnsigned(std::string_view text, unsigned long long hi, unsigned long long* pValue) {
  return parseUnsigned(text.data(), ViewEnd{text.data() + text.size()}, hi, pValue);
}

Result toUnsigned(const char* pcText, unsigned long long hi, unsigned long long* pValue) {
  return parseUnsigned(pcText, ZeroEnd{}, hi, pValue);
}

Result toDouble(std::string_view text, double* pValue) {
  const std::string_view s = trim(text);
  if (specialValue(s, pValue)) return kValid;
  if (!isDecimalForm(s, true)) return kMalformed;
  return convertFloating<double>(s, HUGE_VAL, pValue, strtod_l);
}

Result toFloat(std::string_view text, float* pValue) {
  const std::string_view s = trim(text);
  if (specialValue(s, pValue)) return kValid;
  if (!isDecimalForm(s, true)) return kMalformed;
  return convertFloating<float>(s, HUGE_VALF, pValue, strtof_l);
}

Result toDecimal(std::string_view text, double* pValue) {
  const std::string_view s = trim(text);
  if (!isDecimalForm(s, false)) return kMalformed;
  return convertFloating<double>(s, HUGE_VAL, pValue, strtod_l);
}

Result toBoolean(std::string_view text, int* pValue) {
  const std::string_view s = trim(text);
  if (s == "true" || s == "1") {
    *pValue = 1;
  } else if (s == "false" || s == "0") {
    *pValue = 0;
  } else {
    return kMalformed;
  }
  return kValid;
}

Result checkDateTime(std::string_view text, XSDTYPETag type) {
  const std::string_view s = trim(text);
  size_t i = 0;
  bool bOk = false;
  switch (type) {
    case XSDT_DATETIME:
      bOk = datePart(s, i) && literal(s, i, 'T') && timePart(s, i) && zoneAndEnd(s, i);
      break;
    case XSDT_DATE:
      bOk = datePart(s, i) && zoneAndEnd(s, i);
      break;
    case XSDT_TIME:
      bOk = timePart(s, i) && zoneAndEnd(s, i);
      break;
    default:
      break;
  }
  return bOk ? kValid : kMalformed;
}

Result toTime(const char* pcText, XSDTYPETag type, struct tm* pValue) {
  const std::string_view text(pcText);
  const Result r = checkDateTime(text, type);
  if (r != kValid) return r;
  TeskTime time;
  time.setType(type);
  // The text itself when it has no blanks around it, else a trimmed copy.
  const std::string_view s = trim(text);
  const int iSet = s.size() == text.size() ? time.setValue(pcText) : time.setValue(std::string(s).c_str());
  if (iSet != 0) return kOutOfRange;
  *pValue = time.getDateTime();
  return kValid;
}

Result toDuration(const char* pcText, long* pValue) {
  TeskTime time;
  time.setType(XSDT_DURATION);
  if (time.setValue(pcText) != 0) return kMalformed;  // TeskTime skips blanks around it
  const double d = time.getDuration();
  if (!(d >= static_cast<double>(LONG_MIN) && d < static_cast<double>(LONG_MAX))) return kOutOfRange;
  *pValue = static_cast<long>(d);
  return kValid;
}

Result checkHex(std::string_view text) {
  const std::string_view s = trim(text);
  if (s.size() % 2 != 0) return kMalformed;
  for (char c : s)
    if (!isDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return kMalformed;
  return kValid;
}

Result compactBase64(std::string_view text, std::string* pCompact) {
  pCompact->clear();
  pCompact->reserve(text.size());
  size_t iFill = 0;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (c == '=') {
      ++iFill;
    } else if (iFill != 0 || base64Value(c) < 0) {
      return kMalformed;  // a digit after the fill, or no Base64 digit at all
    }
    pCompact->push_back(c);
  }
  const size_t n = pCompact->size();
  if (n % 4 != 0 || iFill > 2) return kMalformed;
  // The digit before the fill must not carry bits the fill says are absent.
  if (iFill == 2 && (base64Value((*pCompact)[n - 3]) & 0x0F) != 0) return kMalformed;
  if (iFill == 1 && (base64Value((*pCompact)[n - 2]) & 0x03) != 0) return kMalformed;
  return kValid;
}

Result readValue(XSDTYPETag type, const char* pcText, void* pValue) {
  const XsdTypes::Kind read = XsdTypes::info(type).read;
  return XsdTypes::visit(type, [&](auto* pTyped) {
    using T = std::remove_pointer_t<decltype(pTyped)>;
    if constexpr (std::is_void_v<T>)
      return kMalformed;
    else
      return readAs(read, type, pcText, static_cast<T*>(pValue));
  });
}

}  // namespace LexicalForms
