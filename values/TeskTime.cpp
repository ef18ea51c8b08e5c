// File: TeskTime.cpp
// Dates, times and durations between their XML Schema texts and struct tm /
// seconds. Only the reentrant time functions are used (gmtime_r, timegm, and
// mktime, which glibc guards itself), so requests may parse and format times on
// many threads at once.
#include "TeskTime.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

constexpr long kSecondsPerYear = 31536000;  // 365 days
constexpr long kSecondsPerMonth = 2592000;  // 30 days
constexpr long kSecondsPerDay = 86400;
constexpr long kSecondsPerHour = 3600;
constexpr long kSecondsPerMinute = 60;

struct tm zeroTm() {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  return t;
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads one decimal integer the way scanf's "%d" does: leading white space,
// an optional sign, at least one digit. Values beyond the range of int fail
// the read, so that no field arithmetic can overflow.
bool scanInt(const char*& p, int& iValue) {
  const char* q = p;
  while (isSpace(*q)) ++q;
  bool bNegative = false;
  if (*q == '+' || *q == '-') bNegative = (*q++ == '-');
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    v = v * 10 + (*q - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (bNegative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  iValue = static_cast<int>(v);
  p = q;
  return true;
}

// The year and month fields of struct tm (years since 1900, months from 0);
// false when they would leave the range of int.
bool setYearMonth(int iYear, int iMonth, struct tm& t) {
  if (iYear < INT_MIN + 1900 || iMonth == INT_MIN) return false;
  t.tm_year = iYear - 1900;
  t.tm_mon = iMonth - 1;
  return true;
}

// Reads up to iCount integers separated by the literal characters of
// pcSeparators (one between each two), as sscanf would with "%d-%d-%d" and
// the like. Returns the number of integers read.
int scanFields(const char* pcText, const char* pcSeparators, int* piFields, int iCount) {
  const char* p = pcText;
  for (int i = 0; i < iCount; ++i) {
    if (i > 0) {
      if (*p != pcSeparators[i - 1]) return i;
      ++p;
    }
    if (!scanInt(p, piFields[i])) return i;
  }
  return iCount;
}

// The UTC broken-down time of an instant; false when it cannot be represented.
bool toUtc(time_t t, struct tm& out) {
  struct tm r;
  if (gmtime_r(&t, &r) == nullptr) return false;
  out = r;
  return true;
}

// Seconds since the epoch of broken-down fields read as UTC.
bool fieldsAsUtc(struct tm fields, time_t& t) {
  errno = 0;
  t = timegm(&fields);
  // -1 is also the valid instant one second before the epoch.
  return !(t == static_cast<time_t>(-1) && errno != 0);
}

// Seconds since the epoch of broken-down fields read as the machine's local
// time, daylight saving as the zone rules say for that date.
bool fieldsAsLocal(struct tm fields, time_t& t) {
  fields.tm_isdst = -1;
  errno = 0;
  t = mktime(&fields);
  return !(t == static_cast<time_t>(-1) && errno != 0);
}

// An offset "hh:mm" after its sign character at pcSign; the instant is the
// written time minus the offset for "+" and plus it for "-".
bool applyOffset(const struct tm& fields, const char* pcSign, time_t& t) {
  int hm[2];
  if (scanFields(pcSign + 1, ":", hm, 2) < 2) return false;
  if (!fieldsAsUtc(fields, t)) return false;
  const long long offset =
      static_cast<long long>(hm[0]) * kSecondsPerHour + static_cast<long long>(hm[1]) * kSecondsPerMinute;
  t = *pcSign == '-' ? t + offset : t - offset;
  return true;
}

// Appends v as decimal digits, at least iWidth of them (zero-padded), a minus
// sign before them when negative.
char* putNumber(char* p, long long v, int iWidth) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v < 0 ? -v : v);
  const int n = static_cast<int>(r.ptr - digits);
  if (v < 0) *p++ = '-';
  for (int i = n; i < iWidth; ++i) *p++ = '0';
  std::memcpy(p, digits, n);
  return p + n;
}

// Two-digit fields as strftime writes them: zero-padded when 0 to 9,
// otherwise the plain number.
char* putField(char* p, long long v) { return v >= 0 && v < 10 ? putNumber(p, v, 2) : putNumber(p, v, 0); }

char* putDate(char* p, const struct tm& t) {
  // At least four year digits, as XML Schema requires.
  p = putNumber(p, static_cast<long long>(t.tm_year) + 1900, 4);
  *p++ = '-';
  p = putField(p, static_cast<long long>(t.tm_mon) + 1);  // any int month, without overflow
  *p++ = '-';
  return putField(p, t.tm_mday);
}

char* putTime(char* p, const struct tm& t) {
  p = putField(p, t.tm_hour);
  *p++ = ':';
  p = putField(p, t.tm_min);
  *p++ = ':';
  return putField(p, t.tm_sec);
}

}  // namespace

TeskTime::TeskTime()
    : m_Type(XSDT_UNKNOWN),
      m_TMUTC(zeroTm()),
      m_TM(zeroTm()),
      m_Duration(0),
      m_iYears(0),
      m_iMonths(0),
      m_iDays(0),
      m_iHours(0),
      m_iMinutes(0),
      m_iSeconds(0) {
  m_acDuration[0] = '\0';
  m_acDateTime[0] = '\0';
}

TeskTime::TeskTime(struct tm t) : TeskTime() { m_TMUTC = t; }

TeskTime::TeskTime(long lSeconds) : TeskTime() { toUtc(static_cast<time_t>(lSeconds), m_TMUTC); }

void TeskTime::setType(XSDTYPETag type) { m_Type = type; }

int TeskTime::setValue(const char* pcValue) {
  m_sValue.assign(pcValue != nullptr ? pcValue : "");
  return mkCTime();
}

int TeskTime::setValue(XSDTYPETag type, uParamValue value) {
  m_Type = type;
  if (type == XSDT_DURATION) {
    m_Duration = static_cast<double>(value.lValue);
  } else {
    m_TM = value.tValue;
  }
  return 0;
}

std::string TeskTime::getValue() { return m_sValue; }

int TeskTime::mkCTime() {
  switch (m_Type) {
    case XSDT_DURATION:
      return parseDuration();
    case XSDT_DATETIME:
      return parseDateTime();
    case XSDT_DATE:
      return parseDate();
    case XSDT_TIME:
      return parseTime();
    default:
      return 0;
  }
}

double TeskTime::getDuration() { return m_Duration; }
struct tm TeskTime::getDateTime() {
  return m_TMUTC;
}
struct tm TeskTime::getDate() {
  return m_TMUTC;
}
struct tm TeskTime::getTime() {
  return m_TMUTC;
}

// Durations: "[-]P[nY][nM][nD][T[nH][nM][n[.n]S]]" with at least one part and,
// after "T", at least one time part. A part may also carry its own sign, as our
// own writer gives negative durations ("P0Y0M0DT-1H-1M-1S"). Only the seconds
// may have a fraction.
int TeskTime::parseDuration() {
  const char* p = m_sValue.c_str();
  while (isSpace(*p)) ++p;
  bool bNegative = false;
  if (*p == '-') {
    bNegative = true;
    ++p;
  }
  if (*p++ != 'P') return -1;

  double parts[6] = {0, 0, 0, 0, 0, 0};  // Y M D H M S
  int iLast = -1;                        // index of the last part read
  bool bTime = false;
  bool bTimePart = false;
  bool bAnyPart = false;
  while (*p != '\0' && !isSpace(*p)) {
    if (*p == 'T') {
      if (bTime) return -1;
      bTime = true;
      iLast = 2;
      ++p;
      continue;
    }
    bool bPartNegative = false;
    if (*p == '+' || *p == '-') bPartNegative = (*p++ == '-');
    const char* pcDigits = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool bFraction = false;
    if (*p == '.') {
      bFraction = true;
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (p == pcDigits || (bFraction && p == pcDigits + 1)) return -1;  // no digits
    double v = 0;
    if (std::from_chars(pcDigits, p, v, std::chars_format::fixed).ec != std::errc()) return -1;
    if (bPartNegative) v = -v;
    int iIndex;
    switch (*p) {
      case 'Y':
        iIndex = bTime ? -1 : 0;
        break;
      case 'M':
        iIndex = bTime ? 4 : 1;
        break;
      case 'D':
        iIndex = bTime ? -1 : 2;
        break;
      case 'H':
        iIndex = bTime ? 3 : -1;
        break;
      case 'S':
        iIndex = bTime ? 5 : -1;
        break;
      default:
        iIndex = -1;
        break;
    }
    // Each designator once, in order; only the seconds may have a fraction.
    if (iIndex < 0 || iIndex <= iLast || (bFraction && iIndex != 5)) return -1;
    parts[iIndex] = v;
    iLast = iIndex;
    bAnyPart = true;
    if (bTime) bTimePart = true;
    ++p;
  }
  while (isSpace(*p)) ++p;
  if (*p != '\0' || !bAnyPart || (bTime && !bTimePart)) return -1;

  double d = parts[0] * kSecondsPerYear + parts[1] * kSecondsPerMonth + parts[2] * kSecondsPerDay +
             parts[3] * kSecondsPerHour + parts[4] * kSecondsPerMinute + parts[5];
  if (bNegative) d = -d;
  const auto toInt = [bNegative](double v) {
    if (bNegative) v = -v;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
  };
  m_iYears = toInt(parts[0]);
  m_iMonths = toInt(parts[1]);
  m_iDays = toInt(parts[2]);
  m_iHours = toInt(parts[3]);
  m_iMinutes = toInt(parts[4]);
  m_iSeconds = toInt(parts[5]);
  m_Duration = d;
  return 0;
}

int TeskTime::parseDateTime() {
  const char* pcText = m_sValue.c_str();
  int f[6];
  if (scanFields(pcText, "--T::", f, 6) < 6) return -1;
  struct tm fields = zeroTm();
  if (!setYearMonth(f[0], f[1], fields)) return -1;
  fields.tm_mday = f[2];
  fields.tm_hour = f[3];
  fields.tm_min = f[4];
  fields.tm_sec = f[5];
  fields.tm_isdst = -1;

  time_t t;
  if (std::strchr(pcText, 'Z') != nullptr) {
    if (!fieldsAsUtc(fields, t)) return -1;
  } else {
    const char* pcT = std::strchr(pcText, 'T');
    const char* pcLastColon = std::strrchr(pcText, ':');
    if (pcLastColon - pcT <= 6) {
      // "Thh:mm" and nothing with a colon after it: no zone, local time.
      if (!fieldsAsLocal(fields, t)) return -1;
    } else {
      const char* pcSign = std::strchr(pcT, '+');
      if (pcSign == nullptr) pcSign = std::strchr(pcT, '-');
      if (pcSign == nullptr || !applyOffset(fields, pcSign, t)) return -1;
    }
  }
  struct tm utc;
  if (!toUtc(t, utc)) return -1;
  m_TMUTC = utc;
  return 0;
}

int TeskTime::parseTime() {
  const char* pcText = m_sValue.c_str();
  int f[3];
  if (scanFields(pcText, "::", f, 3) < 3) return -1;
  struct tm fields = zeroTm();
  fields.tm_year = 70;
  fields.tm_mon = 0;
  fields.tm_mday = 1;
  fields.tm_hour = f[0];
  fields.tm_min = f[1];
  fields.tm_sec = f[2];
  fields.tm_isdst = -1;

  time_t t;
  if (std::strchr(pcText, 'Z') != nullptr) {
    if (!fieldsAsUtc(fields, t)) return -1;
  } else {
    const char* pcLastColon = std::strrchr(pcText, ':');
    if (pcLastColon - pcText <= 6) {
      if (!fieldsAsLocal(fields, t)) return -1;
    } else {
      const char* pcSign = std::strchr(pcText, '+');
      if (pcSign == nullptr) pcSign = std::strchr(pcText, '-');
      if (pcSign == nullptr || !applyOffset(fields, pcSign, t)) return -1;
    }
  }
  struct tm utc;
  if (!toUtc(t, utc)) return -1;
  // The instant may fall on the day before or after; only the time of day is
  // kept, on 1970-01-01.
  struct tm result = zeroTm();
  if (!toUtc(0, result)) return -1;
  result.tm_hour = utc.tm_hour;
  result.tm_min = utc.tm_min;
  result.tm_sec = utc.tm_sec;
  m_TMUTC = result;
  return 0;
}

int TeskTime::parseDate() {
  const char* pcText = m_sValue.c_str();
  int f[3];
  if (scanFields(pcText, "--", f, 3) < 3) return -1;
  struct tm fields = zeroTm();
  if (!setYearMonth(f[0], f[1], fields)) return -1;
  fields.tm_mday = f[2];
  fields.tm_isdst = -1;

  time_t t;
  if (std::strchr(pcText, 'Z') != nullptr) {
    if (!fieldsAsUtc(fields, t)) return -1;
  } else if (std::strchr(pcText, ':') != nullptr) {
    const char* pcSign = std::strrchr(pcText, '+');
    if (pcSign == nullptr) pcSign = std::strrchr(pcText, '-');
    if (pcSign == nullptr || !applyOffset(fields, pcSign, t)) return -1;
  } else {
    // Local midnight: east of UTC this is the evening of the day before.
    if (!fieldsAsLocal(fields, t)) return -1;
  }
  struct tm utc;
  if (!toUtc(t, utc)) return -1;
  m_TMUTC = utc;
  return 0;
}

const char* TeskTime::serialize(const char* /*pcName*/, long lValue, XSDTYPETag /*type*/) {
  // Truncating integer arithmetic: a negative duration gives negative parts.
  const long years = lValue / kSecondsPerYear;
  const long r = lValue - years * kSecondsPerYear;
  const long months = r / kSecondsPerMonth;
  const long days = (r % kSecondsPerMonth) / kSecondsPerDay;
  const long h = (r % kSecondsPerMonth) - days * kSecondsPerDay;
  const long hours = h / kSecondsPerHour;
  const long minutes = (h - hours * kSecondsPerHour) / kSecondsPerMinute;
  const long seconds = h - hours * kSecondsPerHour - minutes * kSecondsPerMinute;

  char* p = m_acDuration;
  *p++ = 'P';
  p = putNumber(p, years, 0);
  *p++ = 'Y';
  p = putNumber(p, months, 0);
  *p++ = 'M';
  p = putNumber(p, days, 0);
  *p++ = 'D';
  *p++ = 'T';
  p = putNumber(p, hours, 0);
  *p++ = 'H';
  p = putNumber(p, minutes, 0);
  *p++ = 'M';
  p = putNumber(p, seconds, 0);
  *p++ = 'S';
  *p = '\0';
  return m_acDuration;
}

const char* TeskTime::serialize(const char* /*pcName*/, struct tm t, XSDTYPETag type) {
  char* p = m_acDateTime;
  switch (type) {
    case XSDT_DATETIME:
      p = putDate(p, t);
      *p++ = 'T';
      p = putTime(p, t);
      break;
    case XSDT_DATE:
      p = putDate(p, t);
      break;
    case XSDT_TIME:
      p = putTime(p, t);
      break;
    default:
      return m_acDateTime;
  }
  *p++ = 'Z';
  *p = '\0';
  return m_acDateTime;
}

struct tm TeskTime::deserialize(const char* pcValue, XSDTYPETag type) {
  TeskTime time;
  time.setType(type);
  time.setValue(pcValue);
  return time.getDateTime();
}

long TeskTime::deserializeDuration(const char* pcValue, XSDTYPETag type) {
  TeskTime time;
  time.setType(type);
  time.setValue(pcValue);
  const double d = time.getDuration();
  // Held within the range of long; the fraction is dropped.
  if (!(d < 9223372036854775808.0)) return d != d ? 0 : LONG_MAX;
  if (d < -9223372036854775808.0) return LONG_MIN;
  return static_cast<long>(d);
}
