// File: ValueTestSupport.h
// Small helpers shared by the value tests: a uParamValue from any value, a
// broken-down time from its fields, a scoped time zone.
#ifndef TESK_TESTS_VALUES_VALUETESTSUPPORT_H
#define TESK_TESTS_VALUES_VALUETESTSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "TeskParamValue.h"

// A uParamValue holding v in its first bytes, as every alternative does.
template <class T>
uParamValue paramValue(T v) {
  static_assert(sizeof(T) <= sizeof(uParamValue), "fits the union");
  uParamValue u;
  std::memset(&u, 0, sizeof u);
  std::memcpy(&u, &v, sizeof v);
  return u;
}

inline struct tm makeTm(int year, int month, int day, int hour, int minute, int second) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// "YYYY-MM-DD hh:mm:ss" of the date and time fields, for comparisons.
inline std::string tmText(const struct tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

// Sets TZ (a POSIX zone string, so no zone database is needed) for the
// lifetime of the object and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* pcZone) {
    const char* pcOld = std::getenv("TZ");
    m_bHadOld = pcOld != nullptr;
    if (m_bHadOld) m_sOld = pcOld;
    setenv("TZ", pcZone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_bHadOld) {
      setenv("TZ", m_sOld.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool m_bHadOld = false;
  std::string m_sOld;
};

#endif
