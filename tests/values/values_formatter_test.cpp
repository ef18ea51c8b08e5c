// Element and attribute texts of the basic type formatter.
#include "values/BasicTypeSerializer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "values/TypeMapping.h"

namespace {

// paramValue copies the structure that points here, not the bytes, so these arrays have to outlive
// the case tables. They read "0FA0" in hex and "YWJj" in Base64.
unsigned char kHexBytes[] = {15, 160};
unsigned char kAbc[] = {'a', 'b', 'c'};

// One row of the element table. The union does not record which alternative it holds, so type has
// to match the C++ type given to paramValue: a long for XSDT_LONG, a char pointer for the string
// kinds, a struct tm for the date kinds.
struct ElementCase {
  const char* label;
  XSDTYPETag type;
  uParamValue value;
  TESK_BINDING_STYLE style;
  const char* expected;  // null: no text form
};

// One formatter serves all rows, so a style or text left over from an earlier row would show up in
// a later one. Only STYLE_RPC rows expect an xsi:type attribute, and the nil element goes without
// it even there.
TEST(BasicTypeSerializer, ElementTexts) {
  // The number rows turn on whether six decimals read back to the same value. 0.1 does as
  // "0.100000", but 1e-7 would become "0.000000" and 1.23456789 would be cut to "1.234568", so
  // these two take the shortest exact text instead. The duration 3661 splits into 3600 + 60 + 1
  // seconds, hence T1H1M1S. The date rows expect the broken-down fields unchanged with a Z added,
  // so no time zone shift takes place.
  const ElementCase kCases[] = {
      {"int rpc", XSDT_INT, paramValue(5), STYLE_RPC, "<a xsi:type=\"xsd:int\">5</a>"},
      {"int document", XSDT_INT, paramValue(5), STYLE_DOCUMENT, "<a>5</a>"},
      {"int array item", XSDT_INT, paramValue(5), STYLE_ARRAY_ITEMS, "<a>5</a>"},
      {"int min", XSDT_INT, paramValue(INT_MIN), STYLE_DOCUMENT, "<a>-2147483648</a>"},
      {"int max", XSDT_INT, paramValue(INT_MAX), STYLE_DOCUMENT, "<a>2147483647</a>"},
      // long and integer are the platform's long.
      {"long", XSDT_LONG, paramValue(9000000000L), STYLE_RPC, "<a xsi:type=\"xsd:long\">9000000000</a>"},
      {"integer", XSDT_INTEGER, paramValue(-7L), STYLE_RPC, "<a xsi:type=\"xsd:integer\">-7</a>"},
      {"short", XSDT_SHORT, paramValue(static_cast<short>(-32768)), STYLE_DOCUMENT, "<a>-32768</a>"},
      {"unsignedShort", XSDT_UNSIGNEDSHORT, paramValue(static_cast<unsigned short>(65535)), STYLE_DOCUMENT,
       "<a>65535</a>"},
      {"byte", XSDT_BYTE, paramValue(static_cast<signed char>(-5)), STYLE_RPC, "<a xsi:type=\"xsd:byte\">-5</a>"},
      {"unsignedByte", XSDT_UNSIGNEDBYTE, paramValue(static_cast<unsigned char>(200)), STYLE_DOCUMENT, "<a>200</a>"},
      {"unsignedInt", XSDT_UNSIGNEDINT, paramValue(4294967295u), STYLE_DOCUMENT, "<a>4294967295</a>"},
      {"unsignedLong", XSDT_UNSIGNEDLONG, paramValue(ULONG_MAX), STYLE_RPC,
       "<a xsi:type=\"xsd:unsignedLong\">18446744073709551615</a>"},
      {"boolean 2", XSDT_BOOLEAN, paramValue(2), STYLE_RPC, "<a xsi:type=\"xsd:boolean\">true</a>"},
      {"boolean 0", XSDT_BOOLEAN, paramValue(0), STYLE_DOCUMENT, "<a>false</a>"},
      // Six decimals when they keep the value, else the shortest exact text.
      {"float 1.5", XSDT_FLOAT, paramValue(1.5f), STYLE_RPC, "<a xsi:type=\"xsd:float\">1.500000</a>"},
      {"float 0.1", XSDT_FLOAT, paramValue(0.1f), STYLE_DOCUMENT, "<a>0.100000</a>"},
      {"float 1e-7", XSDT_FLOAT, paramValue(1e-7f), STYLE_DOCUMENT, "<a>1e-07</a>"},
      {"float 3.1415927", XSDT_FLOAT, paramValue(3.1415927f), STYLE_DOCUMENT, "<a>3.1415927</a>"},
      {"double 1e-7", XSDT_DOUBLE, paramValue(1e-7), STYLE_RPC, "<a xsi:type=\"xsd:double\">1e-07</a>"},
      {"double 0.1", XSDT_DOUBLE, paramValue(0.1), STYLE_DOCUMENT, "<a>0.100000</a>"},
      {"double 1.23456789", XSDT_DOUBLE, paramValue(1.23456789), STYLE_DOCUMENT, "<a>1.23456789</a>"},
      {"double -0", XSDT_DOUBLE, paramValue(-0.0), STYLE_DOCUMENT, "<a>-0.000000</a>"},
      {"double 1e22", XSDT_DOUBLE, paramValue(1e22), STYLE_DOCUMENT, "<a>10000000000000000000000.000000</a>"},
      {"double NaN", XSDT_DOUBLE, paramValue(std::nan("")), STYLE_DOCUMENT, "<a>NaN</a>"},
      {"double INF", XSDT_DOUBLE, paramValue(HUGE_VAL), STYLE_DOCUMENT, "<a>INF</a>"},
      {"double -INF", XSDT_DOUBLE, paramValue(-HUGE_VAL), STYLE_DOCUMENT, "<a>-INF</a>"},
      {"float -INF", XSDT_FLOAT, paramValue(-HUGE_VALF), STYLE_DOCUMENT, "<a>-INF</a>"},
      // A decimal is the shortest text without exponent that reads back.
      {"decimal", XSDT_DECIMAL, paramValue(2.5), STYLE_RPC, "<a xsi:type=\"xsd:decimal\">2.5</a>"},
      {"decimal small", XSDT_DECIMAL, paramValue(.00000123456789012), STYLE_DOCUMENT, "<a>0.00000123456789012</a>"},
      {"decimal whole", XSDT_DECIMAL, paramValue(-5.0), STYLE_DOCUMENT, "<a>-5</a>"},
      {"decimal 1e22", XSDT_DECIMAL, paramValue(1e22), STYLE_DOCUMENT, "<a>10000000000000000000000</a>"},
      {"string escaped", XSDT_STRING, paramValue("x<y & 'z'"), STYLE_RPC,
       "<a xsi:type=\"xsd:string\">x&lt;y &amp; &apos;z&apos;</a>"},
      {"string all five", XSDT_STRING, paramValue("<>&\"'"), STYLE_DOCUMENT, "<a>&lt;&gt;&amp;&quot;&apos;</a>"},
      {"string bytes kept", XSDT_STRING, paramValue("caf\xc3\xa9\t\n"), STYLE_DOCUMENT, "<a>caf\xc3\xa9\t\n</a>"},
      // A raw CR would come back as a line feed from any parser.
      {"string CR", XSDT_STRING, paramValue("a\r\nb\r"), STYLE_DOCUMENT, "<a>a&#xD;\nb&#xD;</a>"},
      {"string empty", XSDT_STRING, paramValue(""), STYLE_RPC, "<a xsi:type=\"xsd:string\"></a>"},
      // A null text is the nil element, without a type and without an end tag.
      {"string null rpc", XSDT_STRING, paramValue(static_cast<const char*>(nullptr)), STYLE_RPC,
       "<a xsi:nil=\"true\"/>"},
      {"string null document", XSDT_STRING, paramValue(static_cast<const char*>(nullptr)), STYLE_DOCUMENT,
       "<a xsi:nil=\"true\"/>"},
      {"anyURI", XSDT_ANYURI, paramValue("http://x/?a=1&b=2"), STYLE_RPC,
       "<a xsi:type=\"xsd:anyURI\">http://x/?a=1&amp;b=2</a>"},
      {"QName", XSDT_QNAME, paramValue("ns:n"), STYLE_RPC, "<a xsi:type=\"xsd:QName\">ns:n</a>"},
      // No schema name: the type attribute carries a single space.
      {"noname", XSDT_NONAME, paramValue("t"), STYLE_RPC, "<a xsi:type=\"xsd: \">t</a>"},
      {"qname null", XSDT_QNAME, paramValue(static_cast<const char*>(nullptr)), STYLE_RPC, "<a xsi:nil=\"true\"/>"},
      {"hexBinary", XSDT_HEXBINARY, paramValue(xsd__hexBinary{kHexBytes, 2}), STYLE_RPC,
       "<a xsi:type=\"xsd:hexBinary\">0FA0</a>"},
      {"hexBinary empty", XSDT_HEXBINARY, paramValue(xsd__hexBinary{nullptr, 0}), STYLE_DOCUMENT, "<a></a>"},
      {"base64Binary", XSDT_BASE64BINARY, paramValue(xsd__base64Binary{kAbc, 3}), STYLE_RPC,
       "<a xsi:type=\"xsd:base64Binary\">YWJj</a>"},
      {"base64Binary fill", XSDT_BASE64BINARY, paramValue(xsd__base64Binary{kAbc, 1}), STYLE_DOCUMENT, "<a>YQ==</a>"},
      {"duration", XSDT_DURATION, paramValue(3661L), STYLE_RPC, "<a xsi:type=\"xsd:duration\">P0Y0M0DT1H1M1S</a>"},
      {"dateTime", XSDT_DATETIME, paramValue(makeTm(2004, 2, 29, 10, 20, 30)), STYLE_RPC,
       "<a xsi:type=\"xsd:dateTime\">2004-02-29T10:20:30Z</a>"},
      {"date", XSDT_DATE, paramValue(makeTm(2004, 2, 29, 10, 20, 30)), STYLE_DOCUMENT, "<a>2004-02-29Z</a>"},
      {"time", XSDT_TIME, paramValue(makeTm(2004, 2, 29, 1, 2, 3)), STYLE_RPC,
       "<a xsi:type=\"xsd:time\">01:02:03Z</a>"},
      // The g-types have a name but no text form; nor do the composite kinds.
      {"gYear", XSDT_GYEAR, paramValue(makeTm(2004, 1, 1, 0, 0, 0)), STYLE_RPC, nullptr},
      {"gMonth", XSDT_GMONTH, paramValue(makeTm(2004, 1, 1, 0, 0, 0)), STYLE_DOCUMENT, nullptr},
      {"unknown", XSDT_UNKNOWN, paramValue(5), STYLE_RPC, nullptr},
      {"unassigned 0", static_cast<XSDTYPETag>(0), paramValue(5), STYLE_RPC, nullptr},
      {"array", XSDT_ARRAY, paramValue(5), STYLE_RPC, nullptr},
      {"usertype", XSDT_USERTYPE, paramValue(5), STYLE_RPC, nullptr},
      {"anytype", XSDT_ANYTYPE, paramValue(5), STYLE_RPC, nullptr},
      {"unassigned 33", static_cast<XSDTYPETag>(33), paramValue(5), STYLE_RPC, nullptr},
  };
  BasicTypeSerializer formatter;
  for (const ElementCase& c : kCases) {
    SCOPED_TRACE(c.label);
    formatter.setStyle(c.style);
    // The formatter gets the address of the value, which for a string row is the address of the
    // char pointer and not the text itself. The result is compared at once because the next row's
    // call reuses the buffer behind it.
    const char* pcText = formatter.serializeAsElement("a", &c.value, c.type);
    // A null result means that the type has no text form. It differs from an empty value, which
    // still gives an element, as the empty hexBinary row expects.
    if (c.expected == nullptr) {
      EXPECT_EQ(pcText, nullptr);
    } else {
      ASSERT_NE(pcText, nullptr);
      EXPECT_STREQ(pcText, c.expected);
    }
  }
}

// One row of the attribute table. The expected text starts with a blank, so it can follow an
// element name or another attribute directly. A null and an empty prefix both leave out the prefix
// and its colon.
struct AttributeCase {
  const char* label;
  const char* prefix;
  XSDTYPETag type;
  uParamValue value;
  const char* expected;  // null: nothing to write
};

TEST(BasicTypeSerializer, AttributeTexts) {
  // The blanks row differs from element content: there a tab and a line feed stay raw and only CR
  // is escaped, while here all three become character references. The ordinary space before "e"
  // stays as it is.
  const AttributeCase kCases[] = {
      {"int with prefix", "ns1", XSDT_INT, paramValue(42), " ns1:a=\"42\""},
      {"int without prefix", nullptr, XSDT_INT, paramValue(42), " a=\"42\""},
      {"empty prefix is none", "", XSDT_INT, paramValue(42), " a=\"42\""},
      {"boolean", nullptr, XSDT_BOOLEAN, paramValue(1), " a=\"true\""},
      {"double", nullptr, XSDT_DOUBLE, paramValue(1e-7), " a=\"1e-07\""},
      {"string quoted", "p", XSDT_STRING, paramValue("say \"hi\" & <bye>"),
       " p:a=\"say &quot;hi&quot; &amp; &lt;bye&gt;\""},
      // A parser turns tab, line feed and CR in attribute values into blanks.
      {"string blanks", nullptr, XSDT_STRING, paramValue("a\tb\nc\rd e"), " a=\"a&#x9;b&#xA;c&#xD;d e\""},
      {"dateTime", nullptr, XSDT_DATETIME, paramValue(makeTm(1999, 12, 31, 23, 59, 59)), " a=\"1999-12-31T23:59:59Z\""},
      {"hexBinary", nullptr, XSDT_HEXBINARY, paramValue(xsd__hexBinary{kHexBytes, 2}), " a=\"0FA0\""},
      // No nil form for attributes: a null text leaves the attribute out.
      {"string null", nullptr, XSDT_STRING, paramValue(static_cast<const char*>(nullptr)), nullptr},
      {"gYear", nullptr, XSDT_GYEAR, paramValue(makeTm(2004, 1, 1, 0, 0, 0)), nullptr},
      {"usertype", nullptr, XSDT_USERTYPE, paramValue(1), nullptr},
  };
  BasicTypeSerializer formatter;
  // The whole table runs once per style against the same expected texts, so any influence of the
  // style on attributes fails the second pass or the first.
  for (TESK_BINDING_STYLE style : {STYLE_RPC, STYLE_DOCUMENT}) {
    formatter.setStyle(style);  // attributes never carry xsi:type
    for (const AttributeCase& c : kCases) {
      SCOPED_TRACE(c.label);
      const char* pcText = formatter.serializeAsAttribute("a", c.prefix, &c.value, c.type);
      if (c.expected == nullptr) {
        EXPECT_EQ(pcText, nullptr);
      } else {
        ASSERT_NE(pcText, nullptr);
        EXPECT_STREQ(pcText, c.expected);
      }
    }
  }
}

// A null address of the value is not the same as a null text. With no address there is no result
// even for an element, whereas a valid address of a null char pointer gives the nil element in
// ElementTexts.
TEST(BasicTypeSerializer, NullValueAddressHasNoText) {
  BasicTypeSerializer formatter;
  EXPECT_EQ(formatter.serializeAsElement("a", nullptr, XSDT_INT), nullptr);
  EXPECT_EQ(formatter.serializeAsAttribute("a", nullptr, nullptr, XSDT_STRING), nullptr);
}

// Texts far longer than any fixed buffer are written whole.
TEST(BasicTypeSerializer, LongTextsAreWrittenWhole) {
  BasicTypeSerializer formatter;
  formatter.setStyle(STYLE_DOCUMENT);

  // With "%f" DBL_MAX takes 309 digits, a point and six decimals, 316 characters in all, so 512
  // leaves room. The check below makes sure that the text really is a long one.
  char expected[512];
  std::snprintf(expected, sizeof expected, "%f", DBL_MAX);
  ASSERT_GT(std::strlen(expected), 300u);
  double dMax = DBL_MAX;
  // The right side is a std::string, so the comparison is by content and not by pointer.
  EXPECT_EQ(formatter.serializeAsElement("d", &dMax, XSDT_DOUBLE), "<d>" + std::string(expected) + "</d>");
  double dMin = -DBL_MAX;
  EXPECT_EQ(formatter.serializeAsElement("d", &dMin, XSDT_DOUBLE), "<d>-" + std::string(expected) + "</d>");

  const std::string sSpecials(100000, '&');
  // A named pointer is needed because the formatter takes the address of the char pointer. Each of
  // the 100000 ampersands grows from one character to five, so the escaped text has 500000.
  const char* pcSpecials = sSpecials.c_str();
  std::string sEscaped;
  for (int i = 0; i < 100000; ++i) sEscaped += "&amp;";
  EXPECT_EQ(formatter.serializeAsElement("s", &pcSpecials, XSDT_STRING), "<s>" + sEscaped + "</s>");

  // 300001 bytes of 0xff make 100000 full groups and one byte over. A full group is 24 one bits,
  // four digits of value 63, which is '/': 400000 of them. The last byte gives six one bits,
  // another '/', then the bits 11 padded to 110000, which is 48 or 'w', and two fill characters.
  std::vector<unsigned char> bytes(3 * 100000 + 1, 0xff);
  xsd__base64Binary b64{bytes.data(), static_cast<int>(bytes.size())};
  const std::string sB64 = formatter.serializeAsElement("b", &b64, XSDT_BASE64BINARY);
  EXPECT_EQ(sB64, "<b>" + std::string(400000, '/') + "/w==</b>");
}

// The formatter's number texts read back exactly with the readers' strtod.
TEST(BasicTypeSerializer, NumberTextsReadBackExactly) {
  // The values sit where number texts tend to go wrong: both zeros, values too small for six
  // decimals, the ends of the normal range, 4.9e-324 as the smallest subnormal and a value just
  // below DBL_MIN. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is
  // already 9007199254740992 before it is formatted.
  const double kDoubles[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             1.0 / 3,
                             M_PI,
                             1e-7,
                             5e-7,
                             1.5e-6,
                             1e22,
                             1e23,
                             123456789.123456789,
                             DBL_MIN,
                             DBL_MAX,
                             -DBL_MAX,
                             4.9e-324,
                             2.2250738585072009e-308,
                             -1e-300,
                             0.000001,
                             0.0000005,
                             9007199254740993.0};
  // The format functions return a length and the test adds the zero itself, so one byte is kept
  // beyond the formatter's own limit.
  char buf[BasicTypeSerializer::kNumberBufferSize + 1];
  for (double d : kDoubles) {
    const std::size_t n = BasicTypeSerializer::formatDouble(buf, d);
    buf[n] = '\0';
    SCOPED_TRACE(buf);
    const double back = std::strtod(buf, nullptr);
    // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal, so a lost sign fails
    // here.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  }
  // 16777217 is 2^24 + 1, one more than a float can hold exactly, so the stored value is 16777216.
  // 1e-45f is rounded to the smallest subnormal float.
  const float kFloats[] = {0.0f,    1.0f,    0.1f,     1.0f / 3,    3.1415927f, 1e-7f, 1e-45f,
                           FLT_MIN, FLT_MAX, -FLT_MAX, 16777217.0f, 0.3f,       1e10f, 2.5e-6f};
  for (float f : kFloats) {
    const std::size_t n = BasicTypeSerializer::formatFloat(buf, f);
    buf[n] = '\0';
    SCOPED_TRACE(buf);
    // The text is read as a double first and then narrowed, so it has to give the same float after
    // two roundings.
    const float back = static_cast<float>(std::strtod(buf, nullptr));  // the float reader's path
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
  }
  for (double d : kDoubles) {
    const std::size_t n = BasicTypeSerializer::formatDecimal(buf, d);
    buf[n] = '\0';
    SCOPED_TRACE(buf);
    EXPECT_EQ(std::strpbrk(buf, "eE"), nullptr);  // no exponent in a decimal
    const double back = std::strtod(buf, nullptr);
    // Compared by value and not by bytes, so the sign of a zero is left open for decimals.
    EXPECT_EQ(back, d);
  }
  // Not-a-number and the infinities read back from their schema texts.
  EXPECT_TRUE(std::isnan(std::strtod("NaN", nullptr)));
  EXPECT_EQ(std::strtod("INF", nullptr), HUGE_VAL);
  EXPECT_EQ(std::strtod("-INF", nullptr), -HUGE_VAL);
}

TEST(BasicTypeSerializer, EntityReferences) {
  BasicTypeSerializer formatter;
  const std::string sPlain = "plain text";
  const std::string sEmpty;
  // Texts without a special character come back as themselves.
  EXPECT_EQ(&formatter.getEntityReferenced(sPlain), &sPlain);
  // Comparing addresses shows that nothing is copied. The reference is to the caller's own string,
  // so it is valid only as long as that string is.
  EXPECT_EQ(&formatter.getEntityReferenced(sEmpty), &sEmpty);
  EXPECT_EQ(formatter.getEntityReferenced("a<b>c&d\"e'f"), "a&lt;b&gt;c&amp;d&quot;e&apos;f");
  EXPECT_EQ(formatter.getEntityReferenced("&amp;"), "&amp;amp;");  // no double-escape check
  // The explicit lengths keep the NUL inside the strings. Three bytes become six, since 'a' and
  // the NUL stay and '<' turns into four characters, so escaping must not stop at the NUL.
  EXPECT_EQ(formatter.getEntityReferenced(std::string("a\0<", 3)), std::string("a\0&lt;", 6));
}

TEST(BasicTypeSerializer, Encoders) {
  BasicTypeSerializer formatter;
  const xsd__hexBinary hex{kHexBytes, 2};
  EXPECT_STREQ(formatter.encodeToHexBinary(&hex), "0FA0");
  // Only two of the three bytes are encoded, which gives three digits and one fill character.
  const xsd__base64Binary b64{kAbc, 2};
  EXPECT_STREQ(formatter.encodeToBase64Binary(&b64), "YWI=");
  const xsd__base64Binary none{nullptr, 5};  // no bytes: nothing to encode
  EXPECT_STREQ(formatter.encodeToBase64Binary(&none), "");
  // A null structure gives a null result, while a structure without bytes gives an empty text.
  EXPECT_EQ(formatter.encodeToHexBinary(nullptr), nullptr);
}

// The names written in xsi:type are those the reader's type map knows.
TEST(BasicTypeSerializer, TypeNamesMatchTheTypeMap) {
  TypeMapping::initialize();
  int iNamed = 0;
  // The range runs past the tags in use so that unassigned values are covered too. If a type with
  // a name were added above 40, this loop would miss it and the count at the end would no longer
  // match the map.
  for (int v = 0; v <= 40; ++v) {
    const XSDTYPETag type = static_cast<XSDTYPETag>(v);
    const char* pcName = BasicTypeSerializer::basicTypeStr(type);
    SCOPED_TRACE(v);
    // A single space stands for "no name". Such a tag is accepted only below 2, for XSDT_NONAME or
    // from XSDT_ARRAY upwards, and it is not counted.
    if (std::strcmp(pcName, " ") == 0) {
      EXPECT_TRUE(v < 2 || v == XSDT_NONAME || v >= XSDT_ARRAY) << v;
      continue;
    }
    ++iNamed;
    EXPECT_EQ(TypeMapping::map(pcName), type);
  }
  // Each counted name mapped back to its own tag, so the names are distinct and all in the map.
  // With equal counts the map holds no name that the formatter does not write.
  EXPECT_EQ(iNamed, static_cast<int>(TypeMapping::m_sTypeMap.size()));
  EXPECT_STREQ(BasicTypeSerializer::basicTypeStr(XSDT_UNKNOWN), " ");
  // This type has a schema name although serializeAsElement gives no text for it, so a name alone
  // does not mean that a value can be written.
  EXPECT_STREQ(BasicTypeSerializer::basicTypeStr(XSDT_GYEAR), "gYear");
}

// The returned text stays valid until the next call, which reuses the buffer.
TEST(BasicTypeSerializer, TextLivesUntilNextCall) {
  BasicTypeSerializer formatter;
  formatter.setStyle(STYLE_DOCUMENT);
  int i = 1;
  // Copied into a string before the second call, which overwrites the buffer that the returned
  // pointer refers to.
  const std::string sFirst = formatter.serializeAsElement("a", &i, XSDT_INT);
  i = 2;
  // Kept as a raw pointer, which is valid here because no further call on the formatter comes
  // before the comparison.
  const char* pcSecond = formatter.serializeAsElement("b", &i, XSDT_INT);
  EXPECT_EQ(sFirst, "<a>1</a>");
  EXPECT_STREQ(pcSecond, "<b>2</b>");
}

}  // namespace
