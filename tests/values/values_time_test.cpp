// Dates, times and durations: texts, zones and round trips.
#include "TeskTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ValueTestSupport.h"

namespace {

// POSIX zone strings, so that no zone database is needed.
constexpr char kUtc[] = "UTC0";
constexpr char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";  // UTC-5, UTC-4 in summer
constexpr char kKolkata[] = "IST-5:30";                // UTC+5:30
constexpr char kPlusTwo[] = "EET-2";                   // UTC+2, no summer time
const char* const kZones[] = {kUtc, kNewYork, kKolkata};

TEST(TeskTimeDuration, Texts) {
  struct Case {
    long seconds;
    const char* text;
  };
  const Case kCases[] = {
      {0, "P0Y0M0DT0H0M0S"},
      {3661, "P0Y0M0DT1H1M1S"},
      {400L * 86400, "P1Y1M5DT0H0M0S"},  // a year is 365 days, a month 30
      {31536000L + 2592000 + 86400 + 3600 + 60 + 1, "P1Y1M1DT1H1M1S"},
      {86399, "P0Y0M0DT23H59M59S"},
      {-3661, "P0Y0M0DT-1H-1M-1S"},  // a negative duration gives negative parts
      {-400L * 86400, "P-1Y-1M-5DT0H0M0S"},
      {1000000000000L, "P31709Y9M19DT1H46M40S"},
  };
  TeskTime time;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(time.serialize("d", c.seconds, XSDT_DURATION), c.text);
    // Text -> seconds -> text.
    EXPECT_EQ(TeskTime::deserializeDuration(c.text, XSDT_DURATION), c.seconds);
  }
}

TEST(TeskTimeDuration, Parsing) {
  struct Case {
    const char* text;
    int result;
    double seconds;
  };
  const Case kCases[] = {
      {"P0Y0M0DT1H1M1S", 0, 3661},
      {"P1Y2M3DT4H5M6S", 0, 31536000.0 + 2 * 2592000 + 3 * 86400 + 4 * 3600 + 5 * 60 + 6},
      // Designators may be left out.
      {"P1D", 0, 86400},
      {"PT5M", 0, 300},
      {"P1M", 0, 2592000},  // months before "T", minutes after it
      {"PT0.5S", 0, 0.5},
      {"P1YT1S", 0, 31536001},
      {"-P1D", 0, -86400},
      {"P0Y0M0DT-1H-1M-1S", 0, -3661},
      {" PT1H\n", 0, 3600},  // surrounding white space
      {"", -1, 0},
      {"P", -1, 0},
      {"PT", -1, 0},
      {"P1DT", -1, 0},
      {"1D", -1, 0},
      {"P1S", -1, 0},    // seconds only after "T"
      {"PT1D", -1, 0},   // days only before it
      {"P1D2Y", -1, 0},  // out of order
      {"P1Y1Y", -1, 0},  // twice
      {"P1.5D", -1, 0},  // a fraction only in the seconds
      {"PXD", -1, 0},
      {"P1D junk", -1, 0},
      {"PT.S", -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TeskTime time;
    time.setType(XSDT_DURATION);
    ASSERT_EQ(time.setValue("P7D"), 0);
    EXPECT_EQ(time.setValue(c.text), c.result);
    EXPECT_EQ(time.getValue(), c.text);
    // A text that cannot be used leaves the previous value.
    EXPECT_DOUBLE_EQ(time.getDuration(), c.result == 0 ? c.seconds : 7 * 86400.0);
  }
  // The readers' conversion drops the fraction and gives 0 for unusable text.
  EXPECT_EQ(TeskTime::deserializeDuration("PT1.9S", XSDT_DURATION), 1);
  EXPECT_EQ(TeskTime::deserializeDuration("nonsense", XSDT_DURATION), 0);
  EXPECT_EQ(TeskTime::deserializeDuration(nullptr, XSDT_DURATION), 0);
  EXPECT_EQ(TeskTime::deserializeDuration("P999999999999999Y", XSDT_DURATION), LONG_MAX);
}

// Parsing by type; every expected value is the UTC time.
struct ZoneCase {
  const char* zone;
  XSDTYPETag type;
  const char* text;
  const char* utc;  // null: the text cannot be used
};

void checkZoneCases(const std::vector<ZoneCase>& cases) {
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    ScopedTimeZone zone(c.zone);
    TeskTime time;
    time.setType(c.type);
    const int result = time.setValue(c.text);
    if (c.utc == nullptr) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(tmText(time.getDateTime()), "1900-01-00 00:00:00");  // unchanged
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(tmText(time.getDateTime()), c.utc);
      EXPECT_EQ(tmText(TeskTime::deserialize(c.text, c.type)), c.utc);
    }
  }
}

TEST(TeskTimeZones, DateTime) {
  std::vector<ZoneCase> cases;
  for (const char* zone : kZones) {
    // With "Z" or an offset the machine's zone plays no part.
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30Z", "2004-02-29 10:20:30"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30+05:00", "2004-02-29 05:20:30"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30-05:00", "2004-02-29 15:20:30"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30+05:30", "2004-02-29 04:50:30"});
    cases.push_back({zone, XSDT_DATETIME, "2004-03-01T01:00:00+05:00", "2004-02-29 20:00:00"});
    cases.push_back({zone, XSDT_DATETIME, "2004-12-31T23:30:00-01:00", "2005-01-01 00:30:00"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30.75Z", "2004-02-29 10:20:30"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:75Z", "2004-02-29 10:21:15"});
    // The instant one second before the epoch is a time like any other.
    cases.push_back({zone, XSDT_DATETIME, "1969-12-31T23:59:59Z", "1969-12-31 23:59:59"});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29", nullptr});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20", nullptr});
    cases.push_back({zone, XSDT_DATETIME, "", nullptr});
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T10:20:30+05:xx", nullptr});
    // A long time field without any offset sign.
    cases.push_back({zone, XSDT_DATETIME, "2004-02-29T100:20:30", nullptr});
    cases.push_back({zone, XSDT_DATETIME, "99999999999-01-01T00:00:00Z", nullptr});
    // A month whose struct tm field (month - 1) leaves the range of int.
    cases.push_back({zone, XSDT_DATETIME, "2004--2147483648-01T00:00:00Z", nullptr});
    cases.push_back({zone, XSDT_DATETIME, "2004--2147483648-01T00:00:00+01:00", nullptr});
  }
  // Without a zone the text is the machine's local time.
  cases.push_back({kUtc, XSDT_DATETIME, "2004-01-15T10:20:30", "2004-01-15 10:20:30"});
  cases.push_back({kNewYork, XSDT_DATETIME, "2004-01-15T10:20:30", "2004-01-15 15:20:30"});
  cases.push_back({kNewYork, XSDT_DATETIME, "2004-07-15T10:20:30", "2004-07-15 14:20:30"});
  cases.push_back({kKolkata, XSDT_DATETIME, "2004-01-15T02:20:30", "2004-01-14 20:50:30"});
  cases.push_back({kKolkata, XSDT_DATETIME, "2004-01-15T10:20:30.5", "2004-01-15 04:50:30"});
  checkZoneCases(cases);
}

TEST(TeskTimeZones, Time) {
  std::vector<ZoneCase> cases;
  for (const char* zone : kZones) {
    cases.push_back({zone, XSDT_TIME, "10:20:30Z", "1970-01-01 10:20:30"});
    cases.push_back({zone, XSDT_TIME, "10:20:30+05:00", "1970-01-01 05:20:30"});
    // The instant falls on the day before or after; only the time of day stays.
    cases.push_back({zone, XSDT_TIME, "01:00:00+05:00", "1970-01-01 20:00:00"});
    cases.push_back({zone, XSDT_TIME, "23:00:00-05:00", "1970-01-01 04:00:00"});
    cases.push_back({zone, XSDT_TIME, "10:20", nullptr});
    cases.push_back({zone, XSDT_TIME, "10:20:30+xx:00", nullptr});
  }
  cases.push_back({kUtc, XSDT_TIME, "10:20:30", "1970-01-01 10:20:30"});
  cases.push_back({kNewYork, XSDT_TIME, "22:20:30", "1970-01-01 03:20:30"});
  cases.push_back({kKolkata, XSDT_TIME, "05:20:30", "1970-01-01 23:50:30"});
  checkZoneCases(cases);
}

TEST(TeskTimeZones, Date) {
  std::vector<ZoneCase> cases;
  for (const char* zone : kZones) {
    cases.push_back({zone, XSDT_DATE, "2004-02-29Z", "2004-02-29 00:00:00"});
    cases.push_back({zone, XSDT_DATE, "2004-02-29+05:00", "2004-02-28 19:00:00"});
    cases.push_back({zone, XSDT_DATE, "2004-02-29-05:00", "2004-02-29 05:00:00"});
    cases.push_back({zone, XSDT_DATE, "2004-02", nullptr});
    cases.push_back({zone, XSDT_DATE, "2004--2147483648-01Z", nullptr});
    cases.push_back({zone, XSDT_DATE, "2004--2147483648-01", nullptr});
  }
  // Without a zone: local midnight, so east of UTC the day before. An offset
  // needs its ":"; without it the text counts as zoneless.
  cases.push_back({kUtc, XSDT_DATE, "2004-02-29+05", "2004-02-29 00:00:00"});
  cases.push_back({kKolkata, XSDT_DATE, "2004-02-29+05", "2004-02-28 18:30:00"});
  cases.push_back({kUtc, XSDT_DATE, "2004-02-29", "2004-02-29 00:00:00"});
  cases.push_back({kNewYork, XSDT_DATE, "2004-02-29", "2004-02-29 05:00:00"});
  cases.push_back({kKolkata, XSDT_DATE, "2004-02-29", "2004-02-28 18:30:00"});
  cases.push_back({kPlusTwo, XSDT_DATE, "2004-03-01", "2004-02-29 22:00:00"});
  checkZoneCases(cases);

  // Written back as that previous day.
  ScopedTimeZone zone(kPlusTwo);
  TeskTime time;
  EXPECT_STREQ(time.serialize("d", TeskTime::deserialize("2004-03-01", XSDT_DATE), XSDT_DATE), "2004-02-29Z");
}

TEST(TeskTimeFormat, Texts) {
  struct Case {
    struct tm value;
    XSDTYPETag type;
    const char* text;
  };
  const Case kCases[] = {
      {makeTm(2004, 2, 29, 10, 20, 30), XSDT_DATETIME, "2004-02-29T10:20:30Z"},
      {makeTm(2004, 2, 29, 10, 20, 30), XSDT_DATE, "2004-02-29Z"},
      {makeTm(2004, 2, 29, 1, 2, 3), XSDT_TIME, "01:02:03Z"},
      {makeTm(1970, 1, 1, 0, 0, 0), XSDT_DATETIME, "1970-01-01T00:00:00Z"},
      // Years keep at least four digits.
      {makeTm(5, 1, 2, 3, 4, 5), XSDT_DATETIME, "0005-01-02T03:04:05Z"},
      {makeTm(-44, 3, 15, 0, 0, 0), XSDT_DATE, "-0044-03-15Z"},
      {makeTm(12345, 6, 7, 8, 9, 10), XSDT_DATETIME, "12345-06-07T08:09:10Z"},
  };
  TeskTime time;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(time.serialize("t", c.value, c.type), c.text);
  }
  // Any other type leaves the previous text.
  EXPECT_STREQ(time.serialize("t", makeTm(2001, 1, 1, 0, 0, 0), XSDT_GYEAR), "12345-06-07T08:09:10Z");
  // A service's fields are written as they stand, also at the ends of int.
  struct tm extreme = makeTm(2004, 1, 1, 0, 0, 0);
  extreme.tm_year = INT_MAX;
  extreme.tm_mon = INT_MAX;
  extreme.tm_mday = INT_MIN;
  EXPECT_STREQ(time.serialize("t", extreme, XSDT_DATE), "2147485547-2147483648--2147483648Z");
}

// Text -> value -> text, in every zone.
TEST(TeskTimeFormat, RoundTrips) {
  const struct {
    XSDTYPETag type;
    const char* text;
  } kCases[] = {
      {XSDT_DATETIME, "2004-02-29T10:20:30Z"},
      {XSDT_DATETIME, "1969-07-20T20:17:40Z"},
      {XSDT_DATETIME, "2038-01-19T03:14:08Z"},
      {XSDT_DATETIME, "1900-03-01T00:00:00Z"},
      {XSDT_DATE, "2000-02-29Z"},
      {XSDT_DATE, "2100-12-31Z"},
      {XSDT_TIME, "00:00:00Z"},
      {XSDT_TIME, "23:59:59Z"},
  };
  for (const char* zone : kZones) {
    ScopedTimeZone scoped(zone);
    TeskTime time;
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(zone) + " " + c.text);
      EXPECT_STREQ(time.serialize("t", TeskTime::deserialize(c.text, c.type), c.type), c.text);
    }
  }
}

TEST(TeskTimeValue, ConstructorsAndSetters) {
  EXPECT_EQ(tmText(TeskTime(0L).getDateTime()), "1970-01-01 00:00:00");
  EXPECT_EQ(tmText(TeskTime(951782400L).getDate()), "2000-02-29 00:00:00");
  EXPECT_EQ(tmText(TeskTime(-1L).getTime()), "1969-12-31 23:59:59");
  const struct tm t = makeTm(2010, 5, 6, 7, 8, 9);
  EXPECT_EQ(tmText(TeskTime(t).getDateTime()), "2010-05-06 07:08:09");

  TeskTime time;
  EXPECT_EQ(time.getDuration(), 0);
  EXPECT_EQ(time.setValue(XSDT_DURATION, paramValue(90L)), 0);
  EXPECT_EQ(time.getDuration(), 90);
  // A time given this way is kept apart; the parsed time stays as it was.
  EXPECT_EQ(time.setValue(XSDT_DATETIME, paramValue(t)), 0);
  EXPECT_EQ(tmText(time.getDateTime()), "1900-01-00 00:00:00");
  // Types other than the four are not parsed.
  time.setType(XSDT_STRING);
  EXPECT_EQ(time.setValue("anything"), 0);
  EXPECT_EQ(tmText(TeskTime::deserialize("2004-01-01Z", XSDT_STRING)), "1900-01-00 00:00:00");
  EXPECT_EQ(tmText(TeskTime::deserialize(nullptr, XSDT_DATE)), "1900-01-00 00:00:00");
}

}  // namespace
