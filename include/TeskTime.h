/*
 * File: TeskTime.h
 * TeskTime converts between the XML Schema texts of dateTime, date, time and
 * duration and the values services handle: a broken-down time (struct tm,
 * always meaning UTC) and a duration in seconds.
 *
 * Durations use fixed unit lengths: a year is 365 days, a month 30 days.
 *
 * Every operation works on the object's own state or on its arguments only
 * (no process-wide buffers), so separate objects may be used on separate
 * threads at once; one object is not to be shared between threads.
 */
#ifndef TESK_TIME_H
#define TESK_TIME_H

#include <time.h>

#include <string>

#include "TeskGDefine.h"
#include "TeskParamValue.h"
#include "TeskTypes.h"

class TESK_API TeskTime {
 public:
  // An empty value: no text, type XSDT_UNKNOWN, times all zero, duration 0.
  TeskTime();
  // The parsed time is t (taken as UTC).
  explicit TeskTime(struct tm t);
  // The parsed time is the UTC broken-down time of lSeconds since
  // 1970-01-01T00:00:00Z.
  explicit TeskTime(long lSeconds);

  // The type used by the next parse: XSDT_DATETIME, XSDT_DATE, XSDT_TIME or
  // XSDT_DURATION.
  void setType(XSDTYPETag type);
  // Stores the text and parses it by the type (mkCTime). Returns 0, or -1 when
  // the text cannot be used; on -1 the previously parsed values stay. A null
  // text is stored as the empty text.
  int setValue(const char* pcValue);
  // Sets the type; for XSDT_DURATION the duration becomes value.lValue, for
  // other types value.tValue is kept as the second broken-down time.
  int setValue(XSDTYPETag type, uParamValue value);
  // A copy of the text last given to setValue.
  std::string getValue();
  // Parses the stored text by the type: 0 or -1. Other types than the four
  // above give 0 without parsing.
  int mkCTime();

  // The duration in seconds.
  double getDuration();
  // The parsed broken-down time, UTC (the three are the same).
  struct tm getDateTime();
  struct tm getDate();
  struct tm getTime();

  // The duration text of lValue seconds: "P<y>Y<m>M<d>DT<h>H<m>M<s>S", all six
  // parts written, zeros included; a negative duration gives negative parts.
  // pcName and type are not used. The text is held by the object until the
  // next call of this operation.
  const char* serialize(const char* pcName, long lValue, XSDTYPETag type);
  // The text of t for XSDT_DATETIME ("2004-02-29T10:20:30Z"), XSDT_DATE
  // ("2004-02-29Z") or XSDT_TIME ("10:20:30Z"); t must already be UTC. Any
  // other type returns the previous text unchanged. pcName is not used. The
  // text is held by the object until the next call of this operation.
  const char* serialize(const char* pcName, struct tm t, XSDTYPETag type);

  // Parses pcValue as the given type and returns the UTC broken-down time;
  // a text that cannot be parsed (or null) gives a time with every field 0.
  static struct tm deserialize(const char* pcValue, XSDTYPETag type);
  // Parses pcValue as a duration and returns its seconds (fraction dropped,
  // held within the range of long); a text that cannot be parsed gives 0.
  static long deserializeDuration(const char* pcValue, XSDTYPETag type);

 private:
  int parseDuration();
  int parseDateTime();
  int parseDate();
  int parseTime();

  std::string m_sValue;  // the text last given to setValue
  XSDTYPETag m_Type;     // the type of the next parse
  struct tm m_TMUTC;     // the parsed broken-down time, UTC
  struct tm m_TM;        // set by setValue(XSDTYPETag, uParamValue) only
  double m_Duration;     // seconds
  // The parts of the last parsed duration (saturated to the range of int).
  int m_iYears;
  int m_iMonths;
  int m_iDays;
  int m_iHours;
  int m_iMinutes;
  int m_iSeconds;
  char m_acDuration[96];  // text of the last duration serialize
  char m_acDateTime[80];  // text of the last date/time serialize
};

#endif
