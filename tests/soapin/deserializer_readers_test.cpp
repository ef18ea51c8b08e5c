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

#include "TeskError.h"
#include "deserializer_support.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"

using namespace soapin;

namespace {

// Drives the typed element and attribute readers of SoapDeSerializer over small envelopes held in
// memory. A Kind picks the reader to call, and readElement or readAttribute prints its result as
// text, so one table can hold expectations for ints, strings, binaries and dates alike. For each
// Case, run builds a fresh Request, enters <op>, performs the steps in order on that one
// deserializer, and then checks status, fault reason and current node. Faults and position
// therefore carry from step to step but not from case to case. Tests written with TEST_P repeat at
// each size in kChunkSizes; the plain TEST ones run once.
enum Kind {
  kInt,
  kBoolean,
  kUnsignedInt,
  kShort,
  kUnsignedShort,
  kByte,
  kUnsignedByte,
  kLong,
  kInteger,
  kUnsignedLong,
  kFloat,
  kDouble,
  kDecimal,
  kString,
  kAnyURI,
  kQName,
  kHex,
  kBase64,
  kDateTime,
  kDate,
  kTime,
  kDuration
};

// Takes ownership of the reader's buffer and releases it with free. The quotes keep a null result
// apart from text: a null pointer prints null, the empty string prints '' and a string holding the
// word null would print 'null'.
std::string text(char* pc) {
  if (!pc) return "null";
  std::string s = std::string("'") + pc + "'";
  std::free(pc);
  return s;
}

// Checks the zero byte after the data, frees the buffer.
std::string bytes(unsigned char* p, int iSize) {
  // A null pointer that comes with a nonzero size prints a text no table expects, so that
  // combination fails the comparison instead of passing as a plain null.
  if (!p) return iSize == 0 ? "null" : "null with a size";
  std::string s = std::to_string(iSize) + ":";
  // Two hex digits and the terminator for one byte at a time.
  char ac[3];
  for (int i = 0; i < iSize; ++i) {
    std::snprintf(ac, sizeof ac, "%02X", p[i]);
    s += ac;
  }
  // Reads one byte past the data, so a reader's buffer must hold at least iSize + 1 bytes. The
  // check has to come before the free. A correct two-byte result prints as 2:0FA0; a missing
  // terminator adds a suffix that makes the comparison fail.
  if (p[iSize] != 0) s += " (no zero byte)";
  std::free(p);
  return s;
}

// Prints a struct tm in one fixed form whichever reader produced it. An all-zero struct, which the
// tables expect for nil and refused values, becomes 0; without that case it would print as
// 1900-01-00T00:00:00.
std::string time(const struct tm& t) {
  struct tm zero;
  std::memset(&zero, 0, sizeof zero);
  // Compares the whole struct and not just the six printed fields, so one nonzero byte anywhere is
  // enough to have it printed as a date.
  if (std::memcmp(&t, &zero, sizeof t) == 0) return "0";
  char ac[64];
  // tm_year counts from 1900 and tm_mon from 0, so 104 and 1 print as 2004-02.
  std::snprintf(ac, sizeof ac, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return ac;
}

// %g keeps six significant digits, which hides the widening of a float to double: 0.1 prints as
// 0.1. It also fixes the spelling used in the tables, such as 1e-07, inf and nan.
std::string number(double d) {
  char ac[64];
  std::snprintf(ac, sizeof ac, "%g", d);
  return ac;
}

// Element reads, printed.
std::string readElement(SoapDeSerializer& dz, Kind k, const char* n) {
  // Each reader gets a null namespace, and the tables expect that to match children in urn:t.
  // DocumentNamespaces covers the calls that do name one.
  switch (k) {
    case kInt:
      return std::to_string(dz.getElementAsInt(n, nullptr));
    case kBoolean:
      // Booleans print as numbers, so the tables expect 1 or 0 whether the input said true or 1.
      return std::to_string(dz.getElementAsBoolean(n, nullptr));
    case kUnsignedInt:
      return std::to_string(dz.getElementAsUnsignedInt(n, nullptr));
    case kShort:
      return std::to_string(dz.getElementAsShort(n, nullptr));
    case kUnsignedShort:
      return std::to_string(dz.getElementAsUnsignedShort(n, nullptr));
    case kByte:
      // std::to_string has no overload for character types, so a byte is promoted and prints as a
      // number: -128, not a character.
      return std::to_string(dz.getElementAsByte(n, nullptr));
    case kUnsignedByte:
      return std::to_string(dz.getElementAsUnsignedByte(n, nullptr));
    case kLong:
      return std::to_string(dz.getElementAsLong(n, nullptr));
    case kInteger:
      return std::to_string(dz.getElementAsInteger(n, nullptr));
    case kUnsignedLong:
      return std::to_string(dz.getElementAsUnsignedLong(n, nullptr));
    case kFloat:
      return number(dz.getElementAsFloat(n, nullptr));
    case kDouble:
      return number(dz.getElementAsDouble(n, nullptr));
    case kDecimal:
      return number(dz.getElementAsDecimal(n, nullptr));
    case kString:
      return text(dz.getElementAsString(n, nullptr));
    case kAnyURI:
      return text(dz.getElementAsAnyURI(n, nullptr));
    case kQName:
      return text(dz.getElementAsQName(n, nullptr));
    case kHex: {
      xsd__hexBinary v = dz.getElementAsHexBinary(n, nullptr);
      // The struct carries a raw pointer, and bytes frees it after printing, so v.bytes must not
      // be used after this call.
      return bytes(v.bytes, v.size);
    }
    case kBase64: {
      xsd__base64Binary v = dz.getElementAsBase64Binary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kDateTime:
      return time(dz.getElementAsDateTime(n, nullptr));
    case kDate:
      return time(dz.getElementAsDate(n, nullptr));
    case kTime:
      return time(dz.getElementAsTime(n, nullptr));
    case kDuration:
      return std::to_string(dz.getElementAsDuration(n, nullptr));
  }
  // Reached only by a value outside the enumerators, since each of them returns above. Leaving out
  // a default lets the compiler warn when a new Kind is not handled.
  return "?";
}

// Counterpart of readElement for the attributes of the element chosen by getElementForAttributes,
// which has to be called first. Results print in the same form, so Step serves both kinds of
// table.
std::string readAttribute(SoapDeSerializer& dz, Kind k, const char* n) {
  switch (k) {
    case kInt:
      return std::to_string(dz.getAttributeAsInt(n, nullptr));
    case kBoolean:
      return std::to_string(dz.getAttributeAsBoolean(n, nullptr));
    case kUnsignedInt:
      return std::to_string(dz.getAttributeAsUnsignedInt(n, nullptr));
    case kShort:
      return std::to_string(dz.getAttributeAsShort(n, nullptr));
    case kUnsignedShort:
      return std::to_string(dz.getAttributeAsUnsignedShort(n, nullptr));
    case kByte:
      return std::to_string(dz.getAttributeAsByte(n, nullptr));
    case kUnsignedByte:
      return std::to_string(dz.getAttributeAsUnsignedByte(n, nullptr));
    case kLong:
      return std::to_string(dz.getAttributeAsLong(n, nullptr));
    case kInteger:
      return std::to_string(dz.getAttributeAsInteger(n, nullptr));
    case kUnsignedLong:
      return std::to_string(dz.getAttributeAsUnsignedLong(n, nullptr));
    case kFloat:
      return number(dz.getAttributeAsFloat(n, nullptr));
    case kDouble:
      return number(dz.getAttributeAsDouble(n, nullptr));
    case kDecimal:
      return number(dz.getAttributeAsDecimal(n, nullptr));
    case kString:
      return text(dz.getAttributeAsString(n, nullptr));
    case kAnyURI:
      return text(dz.getAttributeAsAnyURI(n, nullptr));
    case kQName:
      return text(dz.getAttributeAsQName(n, nullptr));
    case kHex: {
      xsd__hexBinary v = dz.getAttributeAsHexBinary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kBase64: {
      xsd__base64Binary v = dz.getAttributeAsBase64Binary(n, nullptr);
      return bytes(v.bytes, v.size);
    }
    case kDateTime:
      return time(dz.getAttributeAsDateTime(n, nullptr));
    case kDate:
      return time(dz.getAttributeAsDate(n, nullptr));
    case kTime:
      return time(dz.getAttributeAsTime(n, nullptr));
    case kDuration:
      return std::to_string(dz.getAttributeAsDuration(n, nullptr));
  }
  return "?";
}

// An RPC parameter: <name xsi:type="xsd:type">value</name>.
std::string typed(const char* pcType, const char* pcName, const char* pcValue) {
  // The value is inserted as it is, so markup characters in it must already be escaped. The xsd
  // and xsi prefixes are declared by envelope(). For example, typed("int", "a", "42") gives <a
  // xsi:type="xsd:int">42</a>.
  return std::string("<") + pcName + " xsi:type=\"xsd:" + pcType + "\">" + pcValue + "</" + pcName + ">";
}

// One read and its expected printed result. The kind says which reader is called, not what the
// envelope declares, so a table can ask for an int where the element is typed as a string and
// expect 0.
struct Step {
  Kind kind;
  const char* name;
  const char* value;
};

// One envelope, the reads made on it and the state expected afterwards. The initialisers are
// positional, so a new field must go at the end or every table entry has to change.
struct Case {
  const char* title;
  TESK_BINDING_STYLE style;
  std::string params;  // the content of <op>
  // Run in order on one deserializer; a step after a refused one shows what later readers return
  // once a fault is recorded.
  std::vector<Step> steps;
  const char* reason;   // the input fault recorded, "" for none (status 0)
  const char* current;  // the node held after the last step
  // Passed to setUntypedParameters. When true, an RPC parameter without xsi:type is read as the
  // type asked for.
  bool untyped;
};

// The test parameter is the chunk size in which the transport hands out the request, not a case
// number; the cases come from the table given to run.
class DeserializerReaderTest : public ::testing::TestWithParam<int> {
 protected:
  void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Adds the case title to each failure, since all cases of a table share the same source
      // lines.
      SCOPED_TRACE(c.title);
      // A new request for each case keeps a recorded fault, which makes later reads come back
      // empty, from spilling into the next case.
      Request r(operation(c.params), GetParam(), c.style);
      r.dz.setUntypedParameters(c.untyped);
      // A failed ASSERT returns from run, so the remaining cases of the table are skipped, whereas
      // the EXPECT checks below let them go on.
      ASSERT_TRUE(r.enterOperation());
      // The right-hand side is a std::string, so the expected const char* is compared by content.
      // Steps continue after a mismatch or a refusal.
      for (const Step& s : c.steps) EXPECT_EQ(s.value, readElement(r.dz, s.kind, s.name)) << s.name;
      // The expected status follows from the reason: an empty reason means 0 and any other text
      // means -1, so a case cannot state the two inconsistently.
      EXPECT_EQ(*c.reason ? -1 : 0, r.dz.getStatus());
      EXPECT_STREQ(c.reason, r.dz.getFaultReason());
      // Taken after the last step, since each read may move the current node. It shows how far a
      // refused read got before it stopped.
      EXPECT_EQ(c.current, r.current());
    }
  }
};
// Makes one instance of each TEST_P for each chunk size. With size 1, tags, entities and numbers
// are all split across reads, and the results must equal those at size 0, where everything arrives
// at once.
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerReaderTest, ::testing::ValuesIn(kChunkSizes));

// Document style matches elements by name and consumes a good value together with its end tag, so
// the current node is null after a successful read. A wrong element stays current as <c>, and text
// that cannot be converted stays as '12abc', while an empty or nil element leaves null.
TEST_P(DeserializerReaderTest, DocumentStyle) {
  const TESK_BINDING_STYLE D = STYLE_DOCUMENT;
  // Range cases sit on or just past the limits: 2147483647 is read as an int and 2147483648 is
  // refused with 0. In the binary case, AAEC holds the sextets 0, 0, 4 and 2, which make the bytes
  // 00 01 02. The duration P0Y0M0DT1H1M1S is 3600 + 60 + 1 = 3661 seconds. In the mixed content
  // case the int 1 is returned although a fault is recorded, so callers must look at the status
  // and not only at the value.
  run({
      {"int", D, "<a>42</a>", {{kInt, "a", "42"}}, "", "null", false},
      // Every element asked for is required: another one in its place is no
      // value, and it stays current.
      {"missing element",
       D,
       "<c>7</c>",
       {{kInt, "b", "0"}, {kInt, "c", "0"}},
       "missing element 'b' (found 'c')",
       "<c>",
       false},
      {"missing at the end", D, "", {{kString, "s", "null"}}, "missing element 's'", "</op>", false},
      {"element content is no int",
       D,
       "<a><b>1</b></a>",
       {{kInt, "a", "0"}},
       "type mismatch: xsd:int expected in element 'a'",
       "null",
       false},
      {"empty elements",
       D,
       "<s/><h/><i/>",
       {{kString, "s", "''"}, {kHex, "h", "0:"}, {kInt, "i", "0"}},
       "type mismatch: xsd:int expected in element 'i'",
       "null",
       false},
      {"empty anyURI",
       D,
       "<u/>",
       {{kAnyURI, "u", "null"}},
       "type mismatch: xsd:anyURI expected in element 'u'",
       "null",
       false},
      {"empty duration",
       D,
       "<d/>",
       {{kDuration, "d", "0"}},
       "type mismatch: xsd:duration expected in element 'd'",
       "null",
       false},
      {"entities resolved, CR kept",
       D,
       "<s>a &lt; b &amp; c&#xD;&#xa;</s>",
       {{kString, "s", "'a < b & c\r\n'"}},
       "",
       "null",
       false},
      {"a string keeps its blanks",
       D,
       "<s> x </s><t> </t>",
       {{kString, "s", "' x '"}, {kString, "t", "' '"}},
       "",
       "null",
       false},
      {"blanks around a value",
       D,
       "<a> 42\n</a><b>\ttrue </b><d> 2004-02-29Z </d>",
       {{kInt, "a", "42"}, {kBoolean, "b", "1"}, {kDate, "d", "2004-02-29T00:00:00"}},
       "",
       "null",
       false},
      {"booleans",
       D,
       "<a>1</a><b>0</b><c>false</c><d>true</d><e>yes</e>",
       {{kBoolean, "a", "1"}, {kBoolean, "b", "0"}, {kBoolean, "c", "0"}, {kBoolean, "d", "1"}, {kBoolean, "e", "0"}},
       "type mismatch: xsd:boolean expected in element 'e'",
       "'yes'",
       false},
      // No value is cut or saturated: beyond the range is refused.
      {"int range",
       D,
       "<i>2147483648</i>",
       {{kInt, "i", "0"}},
       "value out of range: xsd:int expected in element 'i'",
       "'2147483648'",
       false},
      {"unsigned negative",
       D,
       "<u>-1</u>",
       {{kUnsignedInt, "u", "0"}},
       "value out of range: xsd:unsignedInt expected in element 'u'",
       "'-1'",
       false},
      {"integer ranges",
       D,
       "<i>2147483647</i><j>-2147483648</j><s>-32768</s><ub>255</ub><ui>4294967295</ui>"
       "<us>65535</us><b>-128</b><l>9223372036854775807</l><in>-12</in><ul>18446744073709551615</ul>",
       {{kInt, "i", "2147483647"},
        {kInt, "j", "-2147483648"},
        {kShort, "s", "-32768"},
        {kUnsignedByte, "ub", "255"},
        {kUnsignedInt, "ui", "4294967295"},
        {kUnsignedShort, "us", "65535"},
        {kByte, "b", "-128"},
        {kLong, "l", "9223372036854775807"},
        {kInteger, "in", "-12"},
        {kUnsignedLong, "ul", "18446744073709551615"}},
       "",
       "null",
       false},
      {"short range",
       D,
       "<s>70000</s>",
       {{kShort, "s", "0"}},
       "value out of range: xsd:short expected in element 's'",
       "'70000'",
       false},
      {"byte range",
       D,
       "<b>128</b>",
       {{kByte, "b", "0"}},
       "value out of range: xsd:byte expected in element 'b'",
       "'128'",
       false},
      // Trailing text, a text that is no number: refused, not read as a part.
      {"trailing text",
       D,
       "<x>12abc</x>",
       {{kInt, "x", "0"}},
       "type mismatch: xsd:int expected in element 'x'",
       "'12abc'",
       false},
      {"floating point",
       D,
       "<f>1.5</f><d>0.1</d><e>1e-7</e><g>INF</g><h>-INF</h><n>NaN</n>",
       {{kFloat, "f", "1.5"},
        {kDouble, "d", "0.1"},
        {kDouble, "e", "1e-07"},
        {kFloat, "g", "inf"},
        {kDouble, "h", "-inf"},
        {kDouble, "n", "nan"}},
       "",
       "null",
       false},
      {"float range",
       D,
       "<h>1e300</h>",
       {{kFloat, "h", "0"}},
       "value out of range: xsd:float expected in element 'h'",
       "'1e300'",
       false},
      {"decimal has no exponent",
       D,
       "<e>1e-7</e>",
       {{kDecimal, "e", "0"}},
       "type mismatch: xsd:decimal expected in element 'e'",
       "'1e-7'",
       false},
      {"binary",
       D,
       "<h>0fA0</h><b>AAEC</b><c> AA\nEC </c>",
       {{kHex, "h", "2:0FA0"}, {kBase64, "b", "3:000102"}, {kBase64, "c", "3:000102"}},
       "",
       "null",
       false},
      {"odd hex",
       D,
       "<o>0fA</o>",
       {{kHex, "o", "null"}},
       "type mismatch: xsd:hexBinary expected in element 'o'",
       "'0fA'",
       false},
      {"bad base64 fill",
       D,
       "<b>AB=C</b>",
       {{kBase64, "b", "null"}},
       "type mismatch: xsd:base64Binary expected in element 'b'",
       "'AB=C'",
       false},
      {"dates and durations",
       D,
       "<t>2004-02-29T10:20:30Z</t><d>2004-02-29Z</d><tm>10:20:30Z</tm><du>P0Y0M0DT1H1M1S</du>"
       "<p>PT1M</p>",
       {{kDateTime, "t", "2004-02-29T10:20:30"},
        {kDate, "d", "2004-02-29T00:00:00"},
        {kTime, "tm", "1970-01-01T10:20:30"},
        {kDuration, "du", "3661"},
        {kDuration, "p", "60"}},
       "",
       "null",
       false},
      // A text that is no date is refused, not read as 1900-01-00.
      {"no date",
       D,
       "<t>tomorrow</t>",
       {{kDateTime, "t", "0"}},
       "type mismatch: xsd:dateTime expected in element 't'",
       "'tomorrow'",
       false},
      {"no day 30 in February",
       D,
       "<d>2004-02-30Z</d>",
       {{kDate, "d", "0"}},
       "type mismatch: xsd:date expected in element 'd'",
       "'2004-02-30Z'",
       false},
      // Nil: null texts, the zero struct tm, and a fault for types without nil.
      {"nil string, dateTime and binary",
       D,
       "<s xsi:nil=\"true\"/><t xsi:nil=\"1\"/><h xsi:nil=\"true\"></h><a>5</a>",
       {{kString, "s", "null"}, {kDateTime, "t", "0"}, {kHex, "h", "null"}, {kInt, "a", "5"}},
       "",
       "null",
       false},
      {"nil int",
       D,
       "<i xsi:nil=\"true\"/>",
       {{kInt, "i", "0"}},
       "nil value: xsd:int expected in element 'i'",
       "null",
       false},
      {"nil with content",
       D,
       "<s xsi:nil=\"true\">x</s>",
       {{kString, "s", "null"}},
       "nil element 's' has content",
       "null",
       false},
      {"xsi:nil false is a value", D, "<s xsi:nil=\"false\">x</s>", {{kString, "s", "'x'"}}, "", "null", false},
      {"QName keeps its prefix", D, "<q>xsd:int</q>", {{kQName, "q", "'xsd:int'"}}, "", "null", false},
      // Document style does not look at xsi:type.
      {"xsi:type ignored", D, typed("string", "a", "3"), {{kInt, "a", "3"}}, "", "null", false},
      {"mixed content", D, "<a>1<b/></a>", {{kInt, "a", "1"}}, "unexpected content in element 'a'", "null", false},
  });
}

TEST_P(DeserializerReaderTest, DocumentNamespaces) {
  // The operation element's default namespace urn:t is the children's too.
  for (const char* pcNs : {"urn:t", "urn:other", ""}) {
    SCOPED_TRACE(pcNs);
    // No style is given, so Request uses its default, STYLE_DOCUMENT.
    Request r(operation("<a>1</a>"), GetParam());
    ASSERT_TRUE(r.enterOperation());
    // Unlike the table steps, this passes an explicit namespace. The empty string is not the same
    // as null: it asks for an element in no namespace, which <a> is not.
    const int v = r.dz.getElementAsInt("a", pcNs);
    if (std::strcmp(pcNs, "urn:t") == 0) {
      EXPECT_EQ(1, v);
      EXPECT_EQ(0, r.dz.getStatus());
    } else {
      EXPECT_EQ(0, v);
      // The two refusals are worded differently: a named namespace is quoted in the reason, while
      // the empty one is reported as no namespace expected.
      EXPECT_STREQ(*pcNs ? "wrong namespace for element 'a': 'urn:other' expected"
                         : "wrong namespace for element 'a': no namespace expected",
                   r.dz.getFaultReason());
    }
  }
}

// isElementPresent only looks ahead: whatever the answer, the element stays for the next reader
// and no fault is recorded. That is what lets a caller test for an optional element before reading
// it.
TEST_P(DeserializerReaderTest, OptionalElements) {
  Request r(operation("<c>7</c><d>8</d>"), GetParam());
  ASSERT_TRUE(r.enterOperation());
  EXPECT_EQ(0, r.dz.isElementPresent("b", nullptr));  // absent: nothing read
  EXPECT_EQ(1, r.dz.isElementPresent("c", nullptr));
  // A matching name in another namespace counts as absent, and <c> can still be read on the next
  // line.
  EXPECT_EQ(0, r.dz.isElementPresent("c", "urn:other"));
  EXPECT_EQ(7, r.dz.getElementAsInt("c", nullptr));
  EXPECT_EQ(1, r.dz.isElementPresent("d", "urn:t"));
  EXPECT_EQ(8, r.dz.getElementAsInt("d", nullptr));
  EXPECT_EQ(0, r.dz.isElementPresent("e", nullptr));  // the end of <op>
  EXPECT_EQ(0, r.dz.getStatus());
  // Looking past the last child stops at the end tag of <op> and does not consume it.
  EXPECT_EQ("</op>", r.current());

  // The style is fixed when the Request is built, so RPC needs a second one. There the name is not
  // compared, and the answer only says whether another parameter follows.
  Request q(operation(typed("int", "p", "1")), GetParam(), STYLE_RPC);
  ASSERT_TRUE(q.enterOperation());
  EXPECT_EQ(1, q.dz.isElementPresent("whatever", nullptr));  // a parameter follows
  EXPECT_EQ(1, q.dz.getElementAsInt("p", nullptr));
  EXPECT_EQ(0, q.dz.isElementPresent("next", nullptr));
}

// RPC style takes parameters by position and checks xsi:type before the value. A successful read
// leaves the parameter's end tag current, where document style leaves null. A refused type leaves
// the start tag, and refused text leaves the text itself.
TEST_P(DeserializerReaderTest, RpcStyle) {
  const TESK_BINDING_STYLE R = STYLE_RPC;
  // Fault reasons name the element found, so asking for x reports 'inputInteger'; only when no
  // parameter is left does the reason use the name asked for. The prefix in xsi:type is resolved
  // to its namespace: x:int bound to urn:x is refused, while E:base64 bound to the encoding
  // namespace is accepted. The duration P0Y0M1DT0H0M0S is one day, 86400 seconds.
  run({
      {"typed int", R, typed("int", "a", "42"), {{kInt, "a", "42"}}, "", "</a>", false},
      // Parameters are read by position; their names are not compared.
      {"by position",
       R,
       typed("int", "p", "1") + typed("string", "q", "s"),
       {{kInt, "x", "1"}, {kString, "y", "'s'"}},
       "",
       "</q>",
       false},
      // Without xsi:type the read fails, and every later reader is empty.
      {"untyped refused",
       R,
       "<a>42</a>" + typed("int", "b", "1"),
       {{kInt, "a", "0"}, {kInt, "b", "0"}},
       "type mismatch: xsd:int expected in element 'a'",
       "<a>",
       false},
      {"prefix of another namespace",
       R,
       "<a xmlns:x=\"urn:x\" xsi:type=\"x:int\">42</a>",
       {{kInt, "a", "0"}},
       "type mismatch: xsd:int expected in element 'a'",
       "<a>",
       false},
      // xsi:type is found by its name, whatever comes first.
      {"xsi:nil first", R, "<a xsi:nil=\"false\" xsi:type=\"xsd:int\">5</a>", {{kInt, "a", "5"}}, "", "</a>", false},
      {"wrong type",
       R,
       typed("string", "a", "x"),
       {{kInt, "a", "0"}},
       "type mismatch: xsd:int expected in element 'a'",
       "<a>",
       false},
      {"missing parameter",
       R,
       typed("int", "a", "1"),
       {{kInt, "a", "1"}, {kInt, "b", "0"}},
       "missing element 'b'",
       "</op>",
       false},
      {"a wrong value",
       R,
       typed("int", "inputInteger", "one"),
       {{kInt, "x", "0"}},
       "type mismatch: xsd:int expected in element 'inputInteger'",
       "'one'",
       false},
      {"booleans",
       R,
       typed("boolean", "a", "1") + typed("boolean", "b", "true") + typed("boolean", "d", "0"),
       {{kBoolean, "a", "1"}, {kBoolean, "b", "1"}, {kBoolean, "d", "0"}},
       "",
       "</d>",
       false},
      {"boolean TRUE",
       R,
       typed("boolean", "c", "TRUE"),
       {{kBoolean, "c", "0"}},
       "type mismatch: xsd:boolean expected in element 'c'",
       "'TRUE'",
       false},
      // The empty string is a value like any other; the next parameter reads on.
      {"empty string",
       R,
       "<s xsi:type=\"xsd:string\"/>" + typed("int", "i", "3"),
       {{kString, "s", "''"}, {kInt, "i", "3"}},
       "",
       "</i>",
       false},
      {"nil string",
       R,
       "<s xsi:type=\"xsd:string\" xsi:nil=\"true\"/>" + typed("int", "i", "3"),
       {{kString, "s", "null"}, {kInt, "i", "3"}},
       "",
       "</i>",
       false},
      // Nil needs no xsi:type.
      {"nil without type", R, "<s xsi:nil=\"true\"/>", {{kString, "s", "null"}}, "", "</s>", false},
      {"nil int",
       R,
       "<i xsi:nil=\"true\"/>",
       {{kInt, "i", "0"}},
       "nil value: xsd:int expected in element 'i'",
       "</i>",
       false},
      {"empty AnyURI fails",
       R,
       "<u xsi:type=\"xsd:anyURI\"/>",
       {{kAnyURI, "u", "null"}},
       "type mismatch: xsd:anyURI expected in element 'u'",
       "</u>",
       false},
      // A binary without its type is refused like any other value.
      {"binary without type",
       R,
       "<h>0F</h>",
       {{kHex, "h", "null"}},
       "type mismatch: xsd:hexBinary expected in element 'h'",
       "<h>",
       false},
      {"binary",
       R,
       typed("hexBinary", "h", "0F") + typed("base64Binary", "b", "AAEC") +
           "<e xmlns:E=\"http://schemas.xmlsoap.org/soap/encoding/\" xsi:type=\"E:base64\">AAEC</e>",
       {{kHex, "h", "1:0F"}, {kBase64, "b", "3:000102"}, {kBase64, "e", "3:000102"}},
       "",
       "</e>",
       false},
      {"every type",
       R,
       typed("unsignedInt", "a", "1") + typed("short", "b", "-2") + typed("unsignedShort", "c", "3") +
           typed("byte", "d", "-4") + typed("unsignedByte", "e", "5") + typed("long", "f", "6") +
           typed("integer", "g", "7") + typed("unsignedLong", "h", "8") + typed("float", "i", "0.5") +
           typed("double", "j", "1.25") + typed("decimal", "k", "2.5") + typed("anyURI", "l", "urn:x") +
           typed("QName", "m", "a:b") + typed("dateTime", "n", "2004-02-29T10:20:30Z") +
           typed("date", "o", "2004-02-29Z") + typed("time", "p", "10:20:30Z") +
           typed("duration", "q", "P0Y0M1DT0H0M0S"),
       {{kUnsignedInt, "a", "1"},
        {kShort, "b", "-2"},
        {kUnsignedShort, "c", "3"},
        {kByte, "d", "-4"},
        {kUnsignedByte, "e", "5"},
        {kLong, "f", "6"},
        {kInteger, "g", "7"},
        {kUnsignedLong, "h", "8"},
        {kFloat, "i", "0.5"},
        {kDouble, "j", "1.25"},
        {kDecimal, "k", "2.5"},
        {kAnyURI, "l", "'urn:x'"},
        {kQName, "m", "'a:b'"},
        {kDateTime, "n", "2004-02-29T10:20:30"},
        {kDate, "o", "2004-02-29T00:00:00"},
        {kTime, "p", "1970-01-01T10:20:30"},
        {kDuration, "q", "86400"}},
       "",
       "</q>",
       false},
      // Untyped parameters: no xsi:type reads as asked; another type still fails.
      {"untyped accepted",
       R,
       "<a>42</a><b>x</b>" + typed("string", "c", "1"),
       {{kInt, "a", "42"}, {kString, "b", "'x'"}, {kInt, "c", "0"}},
       "type mismatch: xsd:int expected in element 'c'",
       "<c>",
       true},
  });
}

// A refused read stays refused: the first reason is the one kept, and no
// later reader reads.
TEST(DeserializerReaders, TheFirstRefusalIsKept) {
  // Neither x nor y is an int, so both reads would be refused on their own; only the name in the
  // reason shows which fault was kept.
  Request r(operation("<a>x</a><b>y</b>"), 0);
  ASSERT_TRUE(r.enterOperation());
  EXPECT_EQ(0, r.dz.getElementAsInt("a", nullptr));
  EXPECT_EQ(0, r.dz.getElementAsInt("b", nullptr));
  EXPECT_STREQ("type mismatch: xsd:int expected in element 'a'", r.dz.getFaultReason());
  EXPECT_EQ(CLIENT_WSDD_PARAMETER_TYPE_MISMATCH, r.dz.getFaultCode());
  r.dz.setStatus(0);  // an input fault is not cleared
  EXPECT_EQ(-1, r.dz.getStatus());
  // init is what clears an input fault: status, code and reason all go back to their empty values,
  // and the reason is then an empty string, not null.
  r.dz.init();
  EXPECT_EQ(0, r.dz.getStatus());
  EXPECT_EQ(0, r.dz.getFaultCode());
  EXPECT_STREQ("", r.dz.getFaultReason());
}

// Attributes are read in two stages: getElementForAttributes selects the element, then the
// attribute readers look values up by name, in any order and more than once. The selection lasts
// until another element is read.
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

  // The refusal above is recorded in r, so the successful path starts from a new request on the
  // same text.
  Request s(operation(params), GetParam());
  ASSERT_TRUE(s.enterOperation());
  // An ASSERT, since every attribute read below depends on this selection.
  ASSERT_EQ(0, s.dz.getElementForAttributes("e", nullptr));
  EXPECT_EQ(0, s.dz.getElementForAttributes("e", nullptr));  // already selected
  // The order differs from the one in the element on purpose of lookup by name, and id is read
  // twice, as an int and as a long. The last two entries ask for an attribute that does not exist
  // and expect the empty value of their type.
  const Step kSteps[] = {
      {kInt, "id", "42"},     {kBoolean, "flag", "1"},
      {kBoolean, "one", "1"}, {kString, "s", "'x&y'"},
      {kHex, "h", "2:0FA0"},  {kBase64, "b64", "3:000102"},
      {kDuration, "d", "60"}, {kDateTime, "t", "2004-02-29T10:20:30"},
      {kByte, "neg", "-5"},   {kLong, "id", "42"},
      {kString, "q", "'v'"},  // matched by local name only
      {kInt, "missing", "0"}, {kString, "missing", "null"},
  };
  for (const Step& st : kSteps) EXPECT_EQ(st.value, readAttribute(s.dz, st.kind, st.name)) << st.name;
  // Checked after the reads of the missing attribute, which shows that an absent attribute is no
  // fault.
  EXPECT_EQ(0, s.dz.getStatus());
  // The children are read next.
  EXPECT_EQ(1, s.dz.getElementAsInt("child", nullptr));
  // Once something else was read the element's attributes are gone.
  EXPECT_EQ("0", readAttribute(s.dz, kInt, "id"));
  // Reading an attribute after the selection has gone is a fault, unlike reading one the selected
  // element does not have.
  EXPECT_EQ(-1, s.dz.getStatus());

  // A value that is refused names the attribute.
  Request t(operation(params), GetParam());
  ASSERT_TRUE(t.enterOperation());
  ASSERT_EQ(0, t.dz.getElementForAttributes("e", nullptr));
  // 70000 is above the short maximum of 32767, so the result is 0 and not a truncated number. The
  // reason says attribute where the element readers say element.
  EXPECT_EQ("0", readAttribute(t.dz, kShort, "big"));
  EXPECT_STREQ("value out of range: xsd:short expected in attribute 'big'", t.dz.getFaultReason());
}

TEST(DeserializerReaders, AttributesWithoutSelection) {
  // No stream is set and no element selected. The readers still return 0 and null, and the status
  // stays 0.
  SoapDeSerializer dz;
  EXPECT_EQ(0, dz.getAttributeAsInt("a", nullptr));
  EXPECT_EQ(nullptr, dz.getAttributeAsString("a", nullptr));
  EXPECT_EQ(0, dz.getStatus());
}

// Calls the two decoders directly, without a request. They are more lenient than the element
// readers: abc decodes as hex here, while an element holding 0fA is refused.
TEST(DeserializerReaders, DecodeBinary) {
  SoapDeSerializer dz;
  struct Case {
    const char* text;
    const char* hex;
    const char* base64;
  };
  // Base64 0F holds the sextets 52 and 5, whose first eight bits are D0; abc holds 26, 27 and 28,
  // which give 69 B7. In the hex reading of the last text the line break counts as a digit of
  // value 0, so the pairs are AA, EC, 0A and AE, and the final C is unpaired. Empty text gives a
  // buffer of size 0 with its zero byte, not null.
  const Case kCases[] = {
      {"", "0:", "0:"},
      {"0F", "1:0F", "1:D0"},
      {"abc", "1:AB", "2:69B7"},                 // hex ignores the unpaired digit
      {"AAEC\nAAEC", "4:AAEC0AAE", "3:000102"},  // the decoder stops at the line break
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    xsd__hexBinary h = dz.decodeFromHexBinary(c.text);
    // bytes frees the decoded buffer, so each result is printed exactly once.
    EXPECT_EQ(c.hex, bytes(h.bytes, h.size));
    xsd__base64Binary b = dz.decodeFromBase64Binary(c.text);
    EXPECT_EQ(c.base64, bytes(b.bytes, b.size));
  }
}

// getElementAsInt logs both names it compares, at level 3.
TEST(DeserializerReaders, IntReaderTracesTheNames) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char acLog[] = "/tmp/soapin_traceXXXXXX";
  const int fd = mkstemp(acLog);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the trace opens the file itself by that name.
  close(fd);
  g_pConfig->setValue(static_cast<int>(std::strlen(acLog)), CONF_LOG_FILE, acLog);
  char acLevel[] = "INFO";  // level 3 is below the default
  // The first argument is the length of the value without its terminator, 4 for INFO.
  g_pConfig->setValue(4, CONF_LOG_LEVEL, acLevel);
  // Created after the file name and level are in the configuration, and opened before the request
  // whose reads are to be logged.
  g_pAT = new TeskTrace();
  ASSERT_EQ(0, g_pAT->openFile());
  {
    // The inner block destroys the request, and its deserializer, before the trace object is
    // deleted.
    Request r(operation("<x>5</x>"), 0);
    ASSERT_TRUE(r.enterOperation());
    // Asks for a where the envelope has x, so the requested and the found name differ and can be
    // told apart in the log.
    EXPECT_EQ(0, r.dz.getElementAsInt("a", nullptr));
  }
  delete g_pAT;
  // Reset so that tests running later in this process do not reach the deleted object through the
  // global.
  g_pAT = nullptr;
  std::ifstream in(acLog);
  std::stringstream ss;
  ss << in.rdbuf();
  // Removed before the assertions, so that the file does not stay behind when one of them fails.
  std::remove(acLog);
  const std::string log = ss.str();
  // The newline in the search text makes the whole name match; without it, any logged name
  // beginning with a would do.
  const size_t first = log.find("pName: a\n");
  const size_t second = log.find("pName: x\n");
  // npos is the largest size_t, so both positions must be known to exist before their order means
  // anything.
  ASSERT_NE(std::string::npos, first) << log;
  ASSERT_NE(std::string::npos, second) << log;
  // The name asked for is logged before the name found.
  EXPECT_LT(first, second);
  EXPECT_NE(std::string::npos, log.find(" INFO [SoapDeSerializer:"));
}

}  // namespace
