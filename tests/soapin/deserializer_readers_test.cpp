// File: deserializer_readers_test.cpp
// The typed element and attribute readers in both styles: value, status and
// the node left current, as tables of small envelopes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "deserializer_support.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"

using namespace soapin;

namespace {

enum Kind {
  kInt, kBoolean, kUnsignedInt, kShort, kUnsignedShort, kByte, kUnsignedByte, kLong, kInteger,
  kUnsignedLong, kFloat, kDouble, kDecimal, kString, kAnyURI, kQName, kHex, kBase64, kDateTime,
  kDate, kTime, kDuration
};

std::string text(char* pc) {
  if (!pc) return "null";
  std::string s = std::string("'") + pc + "'";
  std::free(pc);
  return s;
}

// Checks the zero byte after the data, frees the buffer.
std::string bytes(unsigned char* p, int iSize) {
  if (!p) return iSize == 0 ? "null" : "null with a size";
  std::string s = std::to_string(iSize) + ":";
  char ac[3];
  for (int i = 0; i < iSize; ++i) {
    std::snprintf(ac, sizeof ac, "%02X", p[i]);
    s += ac;
  }
  if (p[iSize] != 0) s += " (no zero byte)";
  std::free(p);
  return s;
}

std::string time(const struct tm& t) {
  struct tm zero;
  std::memset(&zero, 0, sizeof zero);
  if (std::memcmp(&t, &zero, sizeof t) == 0) return "0";
  char ac[64];
  std::snprintf(ac, sizeof ac, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return ac;
}

std::string number(double d) {
  char ac[64];
  std::snprintf(ac, sizeof ac, "%g", d);
  return ac;
}

// Element reads, printed.
std::string readElement(SoapDeSerializer& dz, Kind k, const char* n) {
  switch (k) {
    case kInt: return std::to_string(dz.getElementAsInt(n, nullptr));
    case kBoolean: return std::to_string(dz.getElementAsBoolean(n, nullptr));
    case kUnsignedInt: return std::to_string(dz.getElementAsUnsignedInt(n, nullptr));
    case kShort: return std::to_string(dz.getElementAsShort(n, nullptr));
    case kUnsignedShort: return std::to_string(dz.getElementAsUnsignedShort(n, nullptr));
    case kByte: return std::to_string(dz.getElementAsByte(n, nullptr));
    case kUnsignedByte: return std::to_string(dz.getElementAsUnsignedByte(n, nullptr));
    case kLong: return std::to_string(dz.getElementAsLong(n, nullptr));
    case kInteger: return std::to_string(dz.getElementAsInteger(n, nullptr));
    case kUnsignedLong: return std::to_string(dz.getElementAsUnsignedLong(n, nullptr));
    case kFloat: return number(dz.getElementAsFloat(n, nullptr));
    case kDouble: return number(dz.getElementAsDouble(n, nullptr));
    case kDecimal: return number(dz.getElementAsDecimal(n, nullptr));
    case kString: return text(dz.getElementAsString(n, nullptr));
    case kAnyURI: return text(dz.getElementAsAnyURI(n, nullptr));
    case kQName: return text(dz.getElementAsQName(n, nullptr));
    case kHex: {
      xsd__hexBinary v = dz.getElementAsHexBinary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kBase64: {
      xsd__base64Binary v = dz.getElementAsBase64Binary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kDateTime: return time(dz.getElementAsDateTime(n, nullptr));
    case kDate: return time(dz.getElementAsDate(n, nullptr));
    case kTime: return time(dz.getElementAsTime(n, nullptr));
    case kDuration: return std::to_string(dz.getElementAsDuration(n, nullptr));
  }
  return "?";
}

std::string readAttribute(SoapDeSerializer& dz, Kind k, const char* n) {
  switch (k) {
    case kInt: return std::to_string(dz.getAttributeAsInt(n, nullptr));
    case kBoolean: return std::to_string(dz.getAttributeAsBoolean(n, nullptr));
    case kUnsignedInt: return std::to_string(dz.getAttributeAsUnsignedInt(n, nullptr));
    case kShort: return std::to_string(dz.getAttributeAsShort(n, nullptr));
    case kUnsignedShort: return std::to_string(dz.getAttributeAsUnsignedShort(n, nullptr));
    case kByte: return std::to_string(dz.getAttributeAsByte(n, nullptr));
    case kUnsignedByte: return std::to_string(dz.getAttributeAsUnsignedByte(n, nullptr));
    case kLong: return std::to_string(dz.getAttributeAsLong(n, nullptr));
    case kInteger: return std::to_string(dz.getAttributeAsInteger(n, nullptr));
    case kUnsignedLong: return std::to_string(dz.getAttributeAsUnsignedLong(n, nullptr));
    case kFloat: return number(dz.getAttributeAsFloat(n, nullptr));
    case kDouble: return number(dz.getAttributeAsDouble(n, nullptr));
    case kDecimal: return number(dz.getAttributeAsDecimal(n, nullptr));
    case kString: return text(dz.getAttributeAsString(n, nullptr));
    case kAnyURI: return text(dz.getAttributeAsAnyURI(n, nullptr));
    case kQName: return text(dz.getAttributeAsQName(n, nullptr));
    case kHex: {
      xsd__hexBinary v = dz.getAttributeAsHexBinary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kBase64: {
      xsd__base64Binary v = dz.getAttributeAsBase64Binary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kDateTime: return time(dz.getAttributeAsDateTime(n, nullptr));
    case kDate: return time(dz.getAttributeAsDate(n, nullptr));
    case kTime: return time(dz.getAttributeAsTime(n, nullptr));
    case kDuration: return std::to_string(dz.getAttributeAsDuration(n, nullptr));
  }
  return "?";
}

// An RPC parameter: <name xsi:type="xsd:type">value</name>.
std::string typed(const char* pcType, const char* pcName, const char* pcValue) {
  return std::string("<") + pcName + " xsi:type=\"xsd:" + pcType + "\">" + pcValue + "</" + pcName +
         ">";
}

struct Step {
  Kind kind;
  const char* name;
  const char* value;
};

struct Case {
  const char* title;
  TESK_BINDING_STYLE style;
  std::string params;  // the content of <op>
  std::vector<Step> steps;
  int status;
  const char* current;  // the node held after the last step
  bool untyped;
};

class DeserializerReaderTest : public ::testing::TestWithParam<int> {
 protected:
  void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      Request r(operation(c.params), GetParam(), c.style);
      r.dz.setUntypedParameters(c.untyped);
      ASSERT_TRUE(r.enterOperation());
      for (const Step& s : c.steps) EXPECT_EQ(s.value, readElement(r.dz, s.kind, s.name)) << s.name;
      EXPECT_EQ(c.status, r.dz.getStatus());
      EXPECT_EQ(c.current, r.current());
    }
  }
};
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerReaderTest, ::testing::ValuesIn(kChunkSizes));

TEST_P(DeserializerReaderTest, DocumentStyle) {
  const TESK_BINDING_STYLE D = STYLE_DOCUMENT;
  run({
      {"int", D, "<a>42</a>", {{kInt, "a", "42"}}, 0, "null", false},
      // An absent optional element is skipped: the next element stays current.
      {"optional absent", D, "<c>7</c>", {{kInt, "b", "0"}, {kInt, "c", "7"}}, 0, "null", false},
      {"mismatch keeps the element", D, "<c>7</c>", {{kString, "b", "null"}}, 0, "<c>", false},
      // getElementAsShort alone drops what it does not match.
      {"short drops", D, "<c>7</c>", {{kShort, "b", "0"}, {kInt, "c", "0"}}, 0, "'7'", false},
      {"empty elements", D, "<s/><i/><u/><a>1</a>",
       {{kString, "s", "''"}, {kInt, "i", "0"}, {kAnyURI, "u", "null"}, {kInt, "a", "0"}}, -1,
       "</u>", false},
      {"empty QName and duration fail", D, "<q></q>", {{kQName, "q", "null"}}, -1, "</q>", false},
      {"empty duration", D, "<d/>", {{kDuration, "d", "0"}}, -1, "</d>", false},
      {"entities resolved", D, "<s>a &lt; b &amp; c</s>", {{kString, "s", "'a < b & c'"}}, 0,
       "null", false},
      {"booleans", D, "<a>1</a><b>0</b><c>false</c><d>true</d><e>yes</e>",
       {{kBoolean, "a", "1"}, {kBoolean, "b", "0"}, {kBoolean, "c", "0"}, {kBoolean, "d", "1"},
        {kBoolean, "e", "1"}},
       0, "null", false},
      {"integer ranges", D,
       "<i>2147483648</i><j>-2147483649</j><s>70000</s><ub>300</ub><ui>4294967296</ui>"
       "<m>-1</m><us>65537</us><b>-5</b><l>9223372036854775808</l><in>-12</in><ul>7</ul>",
       {{kInt, "i", "2147483647"},        // saturates rather than wrapping
        {kInt, "j", "-2147483648"},
        {kShort, "s", "4464"},            // cut to 16 bits
        {kUnsignedByte, "ub", "44"},      // cut to 8 bits
        {kUnsignedInt, "ui", "4294967295"},
        {kUnsignedInt, "m", "4294967295"},
        {kUnsignedShort, "us", "1"},
        {kByte, "b", "-5"},
        {kLong, "l", "9223372036854775807"},
        {kInteger, "in", "-12"},
        {kUnsignedLong, "ul", "7"}},
       0, "null", false},
      // Trailing text is ignored, a text that is no number reads as 0.
      {"not numbers", D, "<x>12abc</x><y>abc</y>", {{kInt, "x", "12"}, {kInt, "y", "0"}}, 0, "null",
       false},
      {"floating point", D, "<f>1.5</f><d>0.1</d><e>1e-7</e><g>INF</g><h>1e300</h>",
       {{kFloat, "f", "1.5"}, {kDouble, "d", "0.1"}, {kDecimal, "e", "1e-07"}, {kFloat, "g", "inf"},
        {kFloat, "h", "inf"}},
       0, "null", false},
      // Odd hex: whole pairs only.
      {"binary", D, "<h>0fA0</h><o>0fA</o><b>AAEC</b><e>=</e>",
       {{kHex, "h", "2:0FA0"}, {kHex, "o", "1:0F"}, {kBase64, "b", "3:000102"},
        {kBase64, "e", "0:"}},
       0, "null", false},
      {"empty binary", D, "<h/>", {{kHex, "h", "null"}}, 0, "null", false},
      {"dates and durations", D,
       "<t>2004-02-29T10:20:30Z</t><d>2004-02-29Z</d><tm>10:20:30Z</tm><du>P0Y0M0DT1H1M1S</du>",
       {{kDateTime, "t", "2004-02-29T10:20:30"}, {kDate, "d", "2004-02-29T00:00:00"},
        {kTime, "tm", "1970-01-01T10:20:30"}, {kDuration, "du", "3661"}},
       0, "null", false},
      // A nil dateTime is consumed whole; the next element reads.
      {"nil dateTime", D, "<t xsi:nil=\"true\"/><a>5</a>", {{kDateTime, "t", "0"}, {kInt, "a", "5"}},
       0, "null", false},
      {"empty dateTime", D, "<t/>", {{kDateTime, "t", "0"}}, -1, "</t>", false},
      {"QName keeps its prefix", D, "<q>xsd:int</q>", {{kQName, "q", "'xsd:int'"}}, 0, "null",
       false},
      // Document style does not look at xsi:type.
      {"xsi:type ignored", D, typed("string", "a", "3"), {{kInt, "a", "3"}}, 0, "null", false},
  });
}

TEST_P(DeserializerReaderTest, RpcStyle) {
  const TESK_BINDING_STYLE R = STYLE_RPC;
  run({
      {"typed int", R, typed("int", "a", "42"), {{kInt, "a", "42"}}, 0, "</a>", false},
      // Parameters are read by position; their names are not compared.
      {"by position", R, typed("int", "p", "1") + typed("string", "q", "s"),
       {{kInt, "x", "1"}, {kString, "y", "'s'"}}, 0, "</q>", false},
      // Without xsi:type the read fails, and every later reader is empty.
      {"untyped refused", R, "<a>42</a>" + typed("int", "b", "1"),
       {{kInt, "a", "0"}, {kInt, "b", "0"}}, -1, "<a>", false},
      {"prefix of another namespace", R, "<a xmlns:x=\"urn:x\" xsi:type=\"x:int\">42</a>",
       {{kInt, "a", "0"}}, -1, "<a>", false},
      // The first instance attribute is taken, whatever its name.
      {"xsi:nil first", R, "<a xsi:nil=\"false\" xsi:type=\"xsd:int\">5</a>", {{kInt, "a", "0"}}, -1,
       "<a>", false},
      {"wrong type", R, typed("string", "a", "x"), {{kInt, "a", "0"}}, -1, "<a>", false},
      {"booleans", R,
       typed("boolean", "a", "1") + typed("boolean", "b", "true") + typed("boolean", "c", "TRUE") +
           typed("boolean", "d", "0"),
       {{kBoolean, "a", "1"}, {kBoolean, "b", "1"}, {kBoolean, "c", "0"}, {kBoolean, "d", "0"}}, 0,
       "</d>", false},
      // The empty string is a value like any other; the next parameter reads on.
      {"empty string", R, "<s xsi:type=\"xsd:string\"/>" + typed("int", "i", "3"),
       {{kString, "s", "''"}, {kInt, "i", "3"}}, 0, "</i>", false},
      {"empty AnyURI fails", R, "<u xsi:type=\"xsd:anyURI\"/>", {{kAnyURI, "u", "null"}}, -1, "</u>", false},
      // Binary readers fail quietly: the status stays, the node is dropped.
      {"binary without type", R, "<h>0F</h>", {{kHex, "h", "null"}}, 0, "null", false},
      {"binary", R, typed("hexBinary", "h", "0F") + typed("base64Binary", "b", "AAEC"),
       {{kHex, "h", "1:0F"}, {kBase64, "b", "3:000102"}}, 0, "</b>", false},
      {"every type", R,
       typed("unsignedInt", "a", "1") + typed("short", "b", "-2") + typed("unsignedShort", "c", "3") +
           typed("byte", "d", "-4") + typed("unsignedByte", "e", "5") + typed("long", "f", "6") +
           typed("integer", "g", "7") + typed("unsignedLong", "h", "8") + typed("float", "i", "0.5") +
           typed("double", "j", "1.25") + typed("decimal", "k", "2.5") +
           typed("anyURI", "l", "urn:x") + typed("QName", "m", "a:b") +
           typed("dateTime", "n", "2004-02-29T10:20:30Z") + typed("date", "o", "2004-02-29Z") +
           typed("time", "p", "10:20:30Z") + typed("duration", "q", "P0Y0M1DT0H0M0S"),
       {{kUnsignedInt, "a", "1"}, {kShort, "b", "-2"}, {kUnsignedShort, "c", "3"},
        {kByte, "d", "-4"}, {kUnsignedByte, "e", "5"}, {kLong, "f", "6"}, {kInteger, "g", "7"},
        {kUnsignedLong, "h", "8"}, {kFloat, "i", "0.5"}, {kDouble, "j", "1.25"},
        {kDecimal, "k", "2.5"}, {kAnyURI, "l", "'urn:x'"}, {kQName, "m", "'a:b'"},
        {kDateTime, "n", "2004-02-29T10:20:30"}, {kDate, "o", "2004-02-29T00:00:00"},
        {kTime, "p", "1970-01-01T10:20:30"}, {kDuration, "q", "86400"}},
       0, "</q>", false},
      // Untyped parameters: no xsi:type reads as asked; another type still fails.
      {"untyped accepted", R, "<a>42</a><b>x</b>" + typed("string", "c", "1"),
       {{kInt, "a", "42"}, {kString, "b", "'x'"}, {kInt, "c", "0"}}, -1, "<c>", true},
  });
}

TEST_P(DeserializerReaderTest, Attributes) {
  const std::string params =
      "<e id=\"42\" flag=\"true\" one=\"1\" s=\"x&amp;y\" h=\"0fA0\" b64=\"AAEC\" "
      "d=\"P0Y0M0DT0H1M0S\" t=\"2004-02-29T10:20:30Z\" neg=\"-5\" big=\"70000\" x:q=\"v\" "
      "xmlns:x=\"urn:x\"><child>1</child></e>";
  Request r(operation(params), GetParam());
  ASSERT_TRUE(r.enterOperation());
  // Another name: refused, and the element stays for the next reader.
  EXPECT_EQ(-1, r.dz.getElementForAttributes("other", nullptr));
  EXPECT_EQ("<e>", r.current());
  r.dz.init();

  Request s(operation(params), GetParam());
  ASSERT_TRUE(s.enterOperation());
  ASSERT_EQ(0, s.dz.getElementForAttributes("e", nullptr));
  EXPECT_EQ(0, s.dz.getElementForAttributes("e", nullptr));  // already selected
  const Step kSteps[] = {
      {kInt, "id", "42"},       {kBoolean, "flag", "1"},  {kBoolean, "one", "0"},
      {kString, "s", "'x&y'"},  {kHex, "h", "2:0FA0"},    {kBase64, "b64", "3:000102"},
      {kDuration, "d", "60"},   {kDateTime, "t", "2004-02-29T10:20:30"},
      {kByte, "neg", "-5"},     {kShort, "big", "4464"},  {kLong, "id", "42"},
      {kString, "q", "'v'"},    // matched by local name only
      {kInt, "missing", "0"},   {kString, "missing", "null"},
  };
  for (const Step& st : kSteps) EXPECT_EQ(st.value, readAttribute(s.dz, st.kind, st.name)) << st.name;
  EXPECT_EQ(0, s.dz.getStatus());
  // The children are read next.
  EXPECT_EQ(1, s.dz.getElementAsInt("child", nullptr));
  // Once something else was read the element's attributes are gone.
  EXPECT_EQ("0", readAttribute(s.dz, kInt, "id"));
  EXPECT_EQ(-1, s.dz.getStatus());
}

TEST(DeserializerReaders, AttributesWithoutSelection) {
  SoapDeSerializer dz;
  EXPECT_EQ(0, dz.getAttributeAsInt("a", nullptr));
  EXPECT_EQ(nullptr, dz.getAttributeAsString("a", nullptr));
  EXPECT_EQ(0, dz.getStatus());
}

TEST(DeserializerReaders, DecodeBinary) {
  SoapDeSerializer dz;
  struct Case {
    const char* text;
    const char* hex;
    const char* base64;
  };
  const Case kCases[] = {
      {"", "0:", "0:"},
      {"0F", "1:0F", "1:D0"},
      {"abc", "1:AB", "2:69B7"},  // hex ignores the unpaired digit
      {"AAEC\nAAEC", "4:AAEC0AAE", "3:000102"},  // base64 stops at the line break
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    xsd__hexBinary h = dz.decodeFromHexBinary(c.text);
    EXPECT_EQ(c.hex, bytes(h.bytes, h.size));
    xsd__base64Binary b = dz.decodeFromBase64Binary(c.text);
    EXPECT_EQ(c.base64, bytes(b.bytes, b.size));
  }
}

// getElementAsInt logs both names it compares, at level 3.
TEST(DeserializerReaders, IntReaderTracesTheNames) {
  char acLog[] = "/tmp/soapin_traceXXXXXX";
  const int fd = mkstemp(acLog);
  ASSERT_GE(fd, 0);
  close(fd);
  g_pConfig->setValue(static_cast<int>(std::strlen(acLog)), CONF_LOG_FILE, acLog);
  char acLevel[] = "INFO";  // level 3 is below the default
  g_pConfig->setValue(4, CONF_LOG_LEVEL, acLevel);
  g_pAT = new TeskTrace();
  ASSERT_EQ(0, g_pAT->openFile());
  {
    Request r(operation("<x>5</x>"), 0);
    ASSERT_TRUE(r.enterOperation());
    EXPECT_EQ(0, r.dz.getElementAsInt("a", nullptr));
  }
  delete g_pAT;
  g_pAT = nullptr;
  std::ifstream in(acLog);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(acLog);
  const std::string log = ss.str();
  const size_t first = log.find("pName: a\n");
  const size_t second = log.find("pName: x\n");
  ASSERT_NE(std::string::npos, first) << log;
  ASSERT_NE(std::string::npos, second) << log;
  EXPECT_LT(first, second);
  EXPECT_NE(std::string::npos, log.find(" INFO [SoapDeSerializer:"));
}

}  // namespace
