// File: values_lexical_test.cpp
// The XML Schema lexical forms per type: a table of texts accepted (with the
// value read) and refused (malformed or out of range) for each reader.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "values/LexicalForms.h"

using namespace LexicalForms;

namespace {

// The value read, printed; "bad" or "range" for a refusal.
template <class T, class Read>
std::string outcome(const char* pcText, Read read) {
  T v{};
  switch (read(pcText, &v)) {
    case kMalformed:
      return "bad";
    case kOutOfRange:
      return "range";
    case kValid:
      break;
  }
  if constexpr (std::is_floating_point_v<T>) {
    char ac[64];
    std::snprintf(ac, sizeof ac, "%.17g", static_cast<double>(v));
    return ac;
  } else {
    return std::to_string(v);
  }
}

struct Case {
  const char* text;
  const char* expected;
};

template <class T, class Read>
void runTable(const char* pcType, const std::vector<Case>& cases, Read read) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(pcType) + " '" + c.text + "'");
    EXPECT_EQ(c.expected, (outcome<T>(c.text, read)));
  }
}

TEST(LexicalForms, Integers) {
  runTable<int>("int",
                {{"0", "0"},
                 {"+5", "5"},
                 {"-0", "0"},
                 {"007", "7"},
                 {" 42\n", "42"},  // blanks around are collapsed away
                 {"2147483647", "2147483647"},
                 {"-2147483648", "-2147483648"},
                 {"2147483648", "range"},  // not saturated
                 {"-2147483649", "range"},
                 {"99999999999999999999999", "range"},
                 {"12abc", "bad"},
                 {"one", "bad"},
                 {"1.5", "bad"},
                 {"5_0", "bad"},
                 {"1e3", "bad"},
                 {"0x10", "bad"},
                 {"", "bad"},
                 {"-", "bad"},
                 {"+-1", "bad"},
                 {"4 2", "bad"}},
                [](const char* pc, int* p) { return toSignedOf(pc, p); });
  runTable<short>("short", {{"32767", "32767"}, {"-32768", "-32768"}, {"32768", "range"}},
                  [](const char* pc, short* p) { return toSignedOf(pc, p); });
  runTable<signed char>("byte", {{"127", "127"}, {"-128", "-128"}, {"-129", "range"}},
                        [](const char* pc, signed char* p) { return toSignedOf(pc, p); });
  runTable<long>("long",
                 {{"9223372036854775807", "9223372036854775807"},
                  {"-9223372036854775808", "-9223372036854775808"},
                  {"9223372036854775808", "range"}},
                 [](const char* pc, long* p) { return toSignedOf(pc, p); });
  runTable<unsigned int>(
      "unsignedInt", {{"4294967295", "4294967295"}, {"4294967296", "range"}, {"-1", "range"}, {"-0", "0"}, {"+3", "3"}},
      [](const char* pc, unsigned int* p) { return toUnsignedOf(pc, p); });
  runTable<unsigned short>("unsignedShort", {{"65535", "65535"}, {"65536", "range"}},
                           [](const char* pc, unsigned short* p) { return toUnsignedOf(pc, p); });
  runTable<unsigned char>("unsignedByte", {{"255", "255"}, {"256", "range"}, {"2a", "bad"}},
                          [](const char* pc, unsigned char* p) { return toUnsignedOf(pc, p); });
  runTable<unsigned long>("unsignedLong",
                          {{"18446744073709551615", "18446744073709551615"}, {"18446744073709551616", "range"}},
                          [](const char* pc, unsigned long* p) { return toUnsignedOf(pc, p); });
}

TEST(LexicalForms, FloatingPoint) {
  runTable<double>("double",
                   {{"1.5", "1.5"},
                    {"-0.25", "-0.25"},
                    {"1e3", "1000"},
                    {"1E-2", "0.01"},
                    {".5", "0.5"},
                    {"5.", "5"},
                    {" 2.5 ", "2.5"},
                    {"INF", "inf"},
                    {"+INF", "inf"},
                    {"-INF", "-inf"},
                    {"NaN", "nan"},
                    {"1e400", "range"},
                    {"-1e400", "range"},
                    {"1e-400", "0"},  // below the smallest value: the nearest one
                    {"4.9e-324", "4.9406564584124654e-324"},
                    {"inf", "bad"},
                    {"nan", "bad"},
                    {"Infinity", "bad"},
                    {"0x1p3", "bad"},
                    {"1.5x", "bad"},
                    {"1e", "bad"},
                    {"e5", "bad"},
                    {".", "bad"},
                    {"", "bad"},
                    {"1,5", "bad"}},
                   [](const char* pc, double* p) { return toDouble(pc, p); });
  runTable<float>(
      "float",
      {{"0.5", "0.5"}, {"3.4e38", "3.3999999521443642e+38"}, {"1e39", "range"}, {"-INF", "-inf"}, {"1e-50", "0"}},
      [](const char* pc, float* p) { return toFloat(pc, p); });
  runTable<double>("decimal",
                   {{"123.456", "123.456"},
                    {"-0.00000123456789012", "-1.23456789012e-06"},
                    {"+1.", "1"},
                    {".5", "0.5"},
                    {"1e3", "bad"},  // a decimal has no exponent
                    {"INF", "bad"},
                    {"NaN", "bad"},
                    {"1.2.3", "bad"},
                    {"", "bad"}},
                   [](const char* pc, double* p) { return toDecimal(pc, p); });
}

TEST(LexicalForms, Booleans) {
  runTable<int>("boolean",
                {{"true", "1"},
                 {"false", "0"},
                 {"1", "1"},
                 {"0", "0"},
                 {" true\t", "1"},
                 {"TRUE", "bad"},
                 {"yes", "bad"},
                 {"2", "bad"},
                 {"", "bad"}},
                [](const char* pc, int* p) { return toBoolean(pc, p); });
}

TEST(LexicalForms, DatesAndTimes) {
  struct DateCase {
    XSDTYPETag type;
    const char* text;
    bool valid;
  };
  const DateCase kCases[] = {
      {XSDT_DATETIME, "2004-02-29T10:20:30Z", true},
      {XSDT_DATETIME, "2004-02-29T10:20:30.125+05:30", true},
      {XSDT_DATETIME, "2004-02-29T10:20:30", true},
      {XSDT_DATETIME, " 2004-02-29T24:00:00-14:00 ", true},
      {XSDT_DATETIME, "12004-02-29T10:20:30Z", true},  // a year of five digits
      {XSDT_DATETIME, "-0044-03-15T12:00:00Z", true},
      {XSDT_DATETIME, "2003-02-29T10:20:30Z", false},  // not a leap year
      {XSDT_DATETIME, "2004-13-01T10:20:30Z", false},
      {XSDT_DATETIME, "2004-04-31T10:20:30Z", false},
      {XSDT_DATETIME, "2004-02-29T24:00:01Z", false},
      {XSDT_DATETIME, "2004-02-29T10:60:30Z", false},
      {XSDT_DATETIME, "2004-02-29T10:20:30+15:00", false},
      {XSDT_DATETIME, "2004-02-29 10:20:30Z", false},
      {XSDT_DATETIME, "2004-2-29T10:20:30Z", false},
      {XSDT_DATETIME, "0000-01-01T00:00:00Z", false},  // there is no year 0
      {XSDT_DATETIME, "02004-01-01T00:00:00Z", false},
      {XSDT_DATETIME, "2004-02-29T10:20:30.Z", false},
      {XSDT_DATETIME, "2004-02-29T10:20:30Zjunk", false},
      {XSDT_DATETIME, "tomorrow", false},
      {XSDT_DATETIME, "", false},
      {XSDT_DATE, "2000-02-29", true},
      {XSDT_DATE, "1900-02-29", false},
      {XSDT_DATE, "2004-02-29-05:00", true},
      {XSDT_DATE, "2004-02-29T00:00:00", false},
      {XSDT_TIME, "10:20:30Z", true},
      {XSDT_TIME, "10:20:30.5", true},
      {XSDT_TIME, "25:00:00", false},
      {XSDT_TIME, "10:20", false},
  };
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.valid, checkDateTime(c.text, c.type) == kValid);
  }
  struct tm t {};
  ASSERT_EQ(kValid, toTime("2004-02-29T10:20:30Z", XSDT_DATETIME, &t));
  EXPECT_EQ(104, t.tm_year);
  EXPECT_EQ(29, t.tm_mday);
  EXPECT_EQ(kMalformed, toTime("2004-02-30T10:20:30Z", XSDT_DATETIME, &t));
}

TEST(LexicalForms, Durations) {
  runTable<long>("duration",
                 {{"P0Y0M0DT1H1M1S", "3661"},
                  {"PT1M", "60"},
                  {"P1D", "86400"},
                  {"-PT1S", "-1"},
                  {"PT1.5S", "1"},  // the fraction is dropped
                  {"P", "bad"},
                  {"PT", "bad"},
                  {"1D", "bad"},
                  {"P1S", "bad"},
                  {"P99999999999999Y", "range"}},
                 [](const char* pc, long* p) { return toDuration(pc, p); });
}

TEST(LexicalForms, Binary) {
  const Case kHex[] = {{"", "ok"}, {"0fA0", "ok"}, {" 0F ", "ok"}, {"0fA", "bad"}, {"0G", "bad"}, {"0 F", "bad"}};
  for (const Case& c : kHex) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, std::string(checkHex(c.text) == kValid ? "ok" : "bad"));
  }
  struct B64 {
    const char* text;
    const char* compact;  // null: refused
  };
  const B64 kB64[] = {
      {"", ""},          {"YWJj", "YWJj"},      {"YQ==", "YQ=="},
      {"YWI=", "YWI="},  {"YW\r\nJj ", "YWJj"},  // blanks anywhere between the characters
      {"YWJ", nullptr},                          // not a multiple of four
      {"YR==", nullptr},                         // the last digit carries bits the fill says are absent
      {"YWJ=", nullptr}, {"Y===", nullptr},     {"YQ=a", nullptr},  // a digit after the fill
      {"YW*j", nullptr},                                            // outside the alphabet
      {"YW-j", nullptr},                                            // the URL alphabet is not Base64
  };
  std::string sCompact;
  for (const B64& c : kB64) {
    SCOPED_TRACE(c.text);
    const Result r = compactBase64(c.text, &sCompact);
    if (c.compact == nullptr) {
      EXPECT_EQ(kMalformed, r);
    } else {
      ASSERT_EQ(kValid, r);
      EXPECT_EQ(c.compact, sCompact);
    }
  }
}

}  // namespace
