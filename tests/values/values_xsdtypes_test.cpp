// File: values_xsdtypes_test.cpp
// The type table (include/TeskXsdTypes.def) against the enumeration, the
// typed readers and the value union services use, its writers against its
// readers, and the number readers against the C library's conversions they
// replace.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "IWrapperSoapDeSerializer.h"
#include "TeskParamValue.h"
#include "values/BasicTypeSerializer.h"
#include "values/LexicalForms.h"
#include "values/XsdTypes.h"

using namespace LexicalForms;

namespace {

// The size of each basic type is that of the member of uParamValue its
// services read and write (TeskParamValue.h), and only the types that have a
// member have an entry.
TEST(XsdTypes, SizesAreThoseOfTheValueUnion) {
  const uParamValue u{};
  struct Case {
    XSDTYPETag type;
    std::size_t size;
  };
  const Case kCases[] = {
      {XSDT_INT, sizeof u.nValue},
      {XSDT_BOOLEAN, sizeof u.nValue},
      {XSDT_UNSIGNEDINT, sizeof u.unValue},
      {XSDT_FLOAT, sizeof u.fValue},
      {XSDT_LONG, sizeof u.lValue},
      {XSDT_INTEGER, sizeof u.lValue},
      {XSDT_DURATION, sizeof u.lValue},
      {XSDT_UNSIGNEDLONG, sizeof u.ulValue},
      {XSDT_SHORT, sizeof u.sValue},
      {XSDT_UNSIGNEDSHORT, sizeof u.usValue},
      {XSDT_BYTE, sizeof u.cValue},
      {XSDT_UNSIGNEDBYTE, sizeof u.ucValue},
      {XSDT_DOUBLE, sizeof u.dValue},
      {XSDT_DECIMAL, sizeof u.dValue},
      {XSDT_STRING, sizeof u.pStrValue},
      {XSDT_ANYURI, sizeof u.pStrValue},
      {XSDT_QNAME, sizeof u.pStrValue},
      {XSDT_NONAME, sizeof u.pStrValue},
      {XSDT_HEXBINARY, sizeof u.hbValue},
      {XSDT_BASE64BINARY, sizeof u.b64bValue},
      {XSDT_DATETIME, sizeof u.tValue},
      {XSDT_TIME, sizeof u.tValue},
      {XSDT_DATE, sizeof u.tValue},
      {XSDT_GYEAR, sizeof u.tValue},
      {XSDT_UNKNOWN, 0},
      {XSDT_ARRAY, 0},
      {XSDT_USERTYPE, 0},
      {XSDT_ANYTYPE, 0},
      {static_cast<XSDTYPETag>(0), 0},
      {static_cast<XSDTYPETag>(32), 0},
      {static_cast<XSDTYPETag>(33), 0},
      {static_cast<XSDTYPETag>(63), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(XsdTypes::info(c.type).size, c.size);
    EXPECT_EQ(XsdTypes::isBasic(c.type), c.size != 0);
  }
  // Every line's C type fits the union, which is what travels with the tag.
  for (int i = 0; i < XsdTypes::kTagLimit; ++i)
    EXPECT_LE(XsdTypes::info(static_cast<XSDTYPETag>(i)).size, sizeof(uParamValue)) << i;
}

// The table against the interface services use (TeskTypes.h,
// IWrapperSoapDeSerializer.h): each line's readers return the line's C type.
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags)                               \
  static_assert(std::is_same_v<decltype(&IWrapperSoapDeSerializer::getElementAs##reader),          \
                               ctype (IWrapperSoapDeSerializer::*)(const char*, const char*)> &&   \
                    std::is_same_v<decltype(&IWrapperSoapDeSerializer::getAttributeAs##reader),    \
                                   ctype (IWrapperSoapDeSerializer::*)(const char*, const char*)>, \
                #tag ": its readers return another C type");
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"

// Every enumerator of a basic type, XSDT_INT (2) to XSDT_INTEGER (29), has its
// line in the table, and no other value has one.
TEST(XsdTypes, EveryBasicEnumeratorHasItsLine) {
  EXPECT_EQ(static_cast<int>(XSDT_INT), 2);
  EXPECT_EQ(static_cast<int>(XSDT_INTEGER), 29);
  for (int v = 0; v < 64; ++v)
    EXPECT_EQ(XsdTypes::isBasic(static_cast<XSDTYPETag>(v)), v >= XSDT_INT && v <= XSDT_INTEGER) << v;
}

// The text the formatter writes for a value of each type with a writer and a
// reader reads back as the same value: a writer or reader of the wrong kind,
// or a C type that does not match, on any line of the table fails here.
TEST(XsdTypes, EveryWrittenValueReadsBack) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = 104;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  struct tm day = t;
  day.tm_hour = day.tm_min = day.tm_sec = 0;
  struct tm clock;
  std::memset(&clock, 0, sizeof clock);
  clock.tm_year = 70;
  clock.tm_mday = 1;
  clock.tm_hour = 10;
  clock.tm_min = 20;
  clock.tm_sec = 30;
  const int i = -2147483647 - 1, boolean = 1;
  const unsigned int ui = 4294967295u;
  const long l = LONG_MIN, duration = 93784;
  const unsigned long ul = ULONG_MAX;
  const short sh = -32768;
  const unsigned short us = 65535;
  const signed char b = -128;
  const unsigned char ub = 255;
  const float f = 0.1f;
  const double d = 3.141592653589793, dec = 0.0000001;
  struct Case {
    XSDTYPETag type;
    const void* value;
  };
  const Case kCases[] = {
      {XSDT_INT, &i},           {XSDT_BOOLEAN, &boolean}, {XSDT_UNSIGNEDINT, &ui},
      {XSDT_LONG, &l},          {XSDT_INTEGER, &l},       {XSDT_DURATION, &duration},
      {XSDT_UNSIGNEDLONG, &ul}, {XSDT_SHORT, &sh},        {XSDT_UNSIGNEDSHORT, &us},
      {XSDT_BYTE, &b},          {XSDT_UNSIGNEDBYTE, &ub}, {XSDT_FLOAT, &f},
      {XSDT_DOUBLE, &d},        {XSDT_DECIMAL, &dec},     {XSDT_DATETIME, &t},
      {XSDT_DATE, &day},        {XSDT_TIME, &clock},
  };
  BasicTypeSerializer formatter;
  formatter.setStyle(STYLE_DOCUMENT);
  int iCovered = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(XsdTypes::nameOf(c.type));
    const char* pcElement = formatter.serializeAsElement("v", c.value, c.type);
    ASSERT_NE(pcElement, nullptr);
    const std::string element(pcElement);
    ASSERT_EQ(element.compare(0, 3, "<v>"), 0) << element;
    const std::string text = element.substr(3, element.size() - 3 - 4);
    alignas(16) unsigned char back[sizeof(uParamValue)] = {};
    ASSERT_EQ(readValue(c.type, text.c_str(), back), kValid) << text;
    if (XsdTypes::info(c.type).read == XsdTypes::kTime) {
      const struct tm& want = *static_cast<const struct tm*>(c.value);
      const struct tm& got = *reinterpret_cast<const struct tm*>(back);
      EXPECT_EQ(std::make_tuple(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec),
                std::make_tuple(want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour, want.tm_min, want.tm_sec))
          << text;
    } else {
      EXPECT_EQ(std::memcmp(back, c.value, XsdTypes::info(c.type).size), 0) << text;
    }
    ++iCovered;
  }
  // Every line with a writer and a reader of its own (the texts are the
  // caller's to store) is in the table above.
  int iLines = 0;
  for (int k = 0; k < XsdTypes::kTagLimit; ++k) {
    const XSDTYPETag type = static_cast<XSDTYPETag>(k);
    if (XsdTypes::hasTextForm(type) && XsdTypes::info(type).read != XsdTypes::kNone && !XsdTypes::readsAsText(type))
      ++iLines;
  }
  EXPECT_EQ(iCovered, iLines);
  // The text kinds and the types without a reader are not read into a value.
  unsigned char scratch[sizeof(uParamValue)];
  EXPECT_EQ(readValue(XSDT_STRING, "x", scratch), kMalformed);
  EXPECT_EQ(readValue(XSDT_HEXBINARY, "00", scratch), kMalformed);
  EXPECT_EQ(readValue(XSDT_GYEAR, "2004", scratch), kMalformed);
  EXPECT_EQ(readValue(XSDT_ARRAY, "1", scratch), kMalformed);
}

// What the C library's conversion in the "C" locale answers for a text the
// lexical check accepted: the value, or "range" past the largest value.
template <class T>
std::string libraryOutcome(const char* pcText) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  errno = 0;
  const T v = sizeof(T) == sizeof(float) ? strtof_l(pcText, nullptr, c) : strtod_l(pcText, nullptr, c);
  if (errno == ERANGE && std::isinf(v)) return "range";
  char ac[64];
  std::snprintf(ac, sizeof ac, "%a", static_cast<double>(v));
  return ac;
}

template <class T>
std::string readerOutcome(const char* pcText, Result (*read)(std::string_view, T*)) {
  T v{};
  const Result r = read(pcText, &v);
  if (r == kOutOfRange) return "range";
  if (r == kMalformed) return "bad";
  char ac[64];
  std::snprintf(ac, sizeof ac, "%a", static_cast<double>(v));
  return ac;
}

// The float and double readers give exactly strtod's value (correct rounding,
// subnormal numbers, the nearest value below the smallest, out of range past
// the largest) for texts of every shape they accept.
TEST(LexicalForms, FloatingPointAgreesWithTheCLibrary) {
  std::vector<std::string> texts = {
      "0",
      "-0",
      "+0.0",
      "1",
      "+1.5",
      "-.5",
      "5.",
      "007.25",
      "1e0",
      "1E+308",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "2e308",
      "4.9e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "1e-320",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      "1e-400",
      "-1e-400",
      "3.4028234663852886e38",
      "3.4028235677973366e38",
      "3.5e38",
      "1.4e-45",
      "7e-46",
      "1.1754943e-38",
      "0.1",
      "0.2",
      "0.30000000000000004",
      "9007199254740993",
      "123456789012345678901234567890",
      "1." + std::string(400, '0') + "1",
      "0." + std::string(350, '0') + "1",
      std::string(310, '9'),
      "1" + std::string(40, '0') + "e-40",
  };
  std::mt19937_64 random(20270104);
  char ac[64];
  for (int k = 0; k < 20000; ++k) {
    double d;
    const std::uint64_t bits = random();
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    switch (k % 4) {
      case 0:
        std::snprintf(ac, sizeof ac, "%.17g", d);
        break;
      case 1:
        std::snprintf(ac, sizeof ac, "%.*e", static_cast<int>(random() % 20), d);
        break;
      case 2:
        std::snprintf(ac, sizeof ac, "%.9g", static_cast<double>(static_cast<float>(d)));
        break;
      default:
        std::snprintf(ac, sizeof ac, "%.*f", static_cast<int>(random() % 12),
                      std::ldexp(static_cast<double>(bits % 1000000), -static_cast<int>(random() % 40)));
    }
    if (std::strpbrk(ac, "in") == nullptr) texts.push_back(ac);  // a float's "inf" is not of the form
  }
  for (const std::string& s : texts) {
    SCOPED_TRACE(s.size() > 60 ? s.substr(0, 60) + "..." : s);
    const bool bExponent = s.find_first_of("eE") != std::string::npos;
    EXPECT_EQ(readerOutcome<double>(s.c_str(), toDouble), libraryOutcome<double>(s.c_str()));
    EXPECT_EQ(readerOutcome<float>(s.c_str(), toFloat), libraryOutcome<float>(s.c_str()));
    if (!bExponent) {
      EXPECT_EQ(readerOutcome<double>(s.c_str(), toDecimal), libraryOutcome<double>(s.c_str()));
    }
  }
}

// A zero-terminated text and a text with its length are read alike; the
// length is respected (nothing past it is read) and a zero byte inside a
// counted text is no end.
TEST(LexicalForms, IntegerTextsWithAndWithoutLength) {
  const char* const kTexts[] = {"0",
                                "-0",
                                "+5",
                                " 12 ",
                                "\t-7\r\n",
                                "1 2",
                                "",
                                "+",
                                "-",
                                "  ",
                                "12a",
                                "a12",
                                "007",
                                "9223372036854775807",
                                "9223372036854775808",
                                "-9223372036854775808",
                                "-9223372036854775809",
                                "18446744073709551615",
                                "18446744073709551616",
                                "99999999999999999999999"};
  for (const char* pc : kTexts) {
    SCOPED_TRACE(std::string("'") + pc + "'");
    long long a = 1, b = 1;
    EXPECT_EQ(toSigned(pc, LLONG_MIN, LLONG_MAX, &a), toSigned(std::string_view(pc), LLONG_MIN, LLONG_MAX, &b));
    EXPECT_EQ(a, b);
    unsigned long long ua = 1, ub = 1;
    EXPECT_EQ(toUnsigned(pc, ULLONG_MAX, &ua), toUnsigned(std::string_view(pc), ULLONG_MAX, &ub));
    EXPECT_EQ(ua, ub);
  }
  long long v = 0;
  EXPECT_EQ(toSigned(std::string_view("12345", 3), LLONG_MIN, LLONG_MAX, &v), kValid);
  EXPECT_EQ(v, 123);
  EXPECT_EQ(toSigned(std::string_view("12\0"
                                      "3",
                                      4),
                     LLONG_MIN, LLONG_MAX, &v),
            kMalformed);
  EXPECT_EQ(toSigned(std::string_view("12 \0", 4), LLONG_MIN, LLONG_MAX, &v), kMalformed);
  unsigned long long u = 0;
  EXPECT_EQ(toUnsigned(std::string_view("-0 ", 3), ULLONG_MAX, &u), kValid);
  EXPECT_EQ(u, 0u);
}

}  // namespace
