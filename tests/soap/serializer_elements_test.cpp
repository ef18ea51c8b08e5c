// File: serializer_elements_test.cpp
// Exact bytes of every kind of element the serializer writes, in both styles
// and both SOAP versions: output parameters of each value kind, arrays of
// basic values and of complex objects, complex objects, raw XML, header
// blocks with their attributes, elements and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Attribute.h"
#include "serializer_support.h"
#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/HeaderBlock.h"

using namespace sertest;

namespace {

// The tests write only x. y still matters, because it fills the gap between two items: an array
// walked in steps of one int instead of one Point would give 1 and 2 where 1 and 3 are expected.
struct Point {
  int x;
  int y;
};

// A service's serialize function for Point: in RPC style it writes the whole
// element, otherwise it completes the start tag the engine left open.
int writePoint(void* object, void* serializer, bool isArrayItem) {
  // Both arguments arrive as void pointers, so nothing checks these casts. The serializer must be
  // passed as an IWrapperSoapSerializer pointer and the object as a Point.
  auto* pSer = static_cast<IWrapperSoapSerializer*>(serializer);
  const Point* p = static_cast<const Point*>(object);
  // The "!" makes the isArrayItem flag visible in the output: the single object {7, 8} gives "7!",
  // while an array item {1, 2} gives "1".
  const std::string x = std::to_string(p->x) + (isArrayItem ? "" : "!");
  // In document style the engine has already written, for example, "<c". The ">" here ends that
  // tag and the engine adds "</c>" afterwards, so a missing ">" would break the XML. The closing
  // nullptr ends the list of texts.
  if (pSer->getStyle() == STYLE_RPC)
    pSer->serialize("<pt>", x.c_str(), "</pt>", nullptr);
  else
    pSer->serialize(">", x.c_str(), nullptr);
  return 0;
}
// Gives the engine the distance in bytes from one array item to the next, which it cannot know for
// a type it sees only as a void pointer.
int pointSize() { return sizeof(Point); }

// The two overloads turn a serialize function or a size function into the void pointer that the
// add methods take. Only these two signatures compile, so a callback with other parameters is
// caught here and not when it is called.
void* fn(int (*f)(void*, void*, bool)) { return reinterpret_cast<void*>(f); }
void* fn(int (*f)()) { return reinterpret_cast<void*>(f); }

// The tests loop over both lists, so a case runs in all four combinations of version and style.
const SOAP_VERSIONTag kVersions[] = {SOAPVER_11, SOAPVER_12};
const TESK_BINDING_STYLE kStyles[] = {STYLE_RPC, STYLE_DOCUMENT};

class ElementsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initTables(); }
};

// Each case adds its parameters to a fresh serializer and compares the whole reply, envelope
// included, so stray text outside the method element fails too.
TEST_F(ElementsTest, OutputParametersInBothStylesAndVersions) {
  // Values live for the whole test: the serializer runs in client mode here and
  // releases none of them.
  static char text[] = "a<b&'c'";
  // A string value is passed as the address of a char pointer. That is why pcNull below is a null
  // string at a valid address, written as an element with xsi:nil, and not a missing value.
  static char* pcText = text;
  static char* pcNull = nullptr;
  static int iFive = 5;
  // Larger than 32 bits can hold (4294967295 at most), so a value cut down to an int on the way
  // would show. The test needs a platform whose long has 64 bits.
  static long lBig = 9876543210L;
  static double dHalf = 1.5;
  static short sNeg = -3;
  // Above 127, so reading it as a signed char would give -56 instead of 200.
  static unsigned char ucByte = 200;
  // 0xAB and 0x01 must give "AB01": upper-case digits, and the leading zero of the second byte
  // kept.
  static unsigned char hexBytes[] = {0xAB, 0x01};
  static xsd__hexBinary hex = {hexBytes, 2};
  static int ints[] = {1, 2, 3};
  static short shorts[] = {1, -2};
  static long longs[] = {lBig, -1};
  static double doubles[] = {0.25, 2};
  static char* texts[] = {text, nullptr};
  // The contents do not matter, because gYear is used here as a type for which the serializer
  // writes no text.
  static struct tm years[2] = {};
  static Point points[] = {{1, 2}, {3, 4}};
  static Point one = {7, 8};

  // The rpc and doc texts are only what stands inside the method element. They go through expand
  // with the version under test, so that one text serves both SOAP versions.
  struct Case {
    const char* what;
    std::function<void(SoapSerializer&)> build;
    const char* rpc;  // the method's content in STYLE_RPC
    const char* doc;  // in STYLE_DOCUMENT
  };
  // The lambdas capture nothing, which works because the values they name are static. Static
  // storage also keeps the values valid until write runs, after build has returned.
  const Case kCases[] = {
      {"int", [](SoapSerializer& s) { s.addOutputParam("r", &iFive, XSDT_INT); }, "<r xsi:type=\"xsd:int\">5</r>",
       "<r>5</r>"},
      {"long keeps all its bits", [](SoapSerializer& s) { s.addOutputParam("r", &lBig, XSDT_LONG); },
       "<r xsi:type=\"xsd:long\">9876543210</r>", "<r>9876543210</r>"},
      {"double", [](SoapSerializer& s) { s.addOutputParam("r", &dHalf, XSDT_DOUBLE); },
       "<r xsi:type=\"xsd:double\">1.500000</r>", "<r>1.500000</r>"},
      {"short", [](SoapSerializer& s) { s.addOutputParam("r", &sNeg, XSDT_SHORT); }, "<r xsi:type=\"xsd:short\">-3</r>",
       "<r>-3</r>"},
      {"unsignedByte", [](SoapSerializer& s) { s.addOutputParam("r", &ucByte, XSDT_UNSIGNEDBYTE); },
       "<r xsi:type=\"xsd:unsignedByte\">200</r>", "<r>200</r>"},
      {"string, escaped", [](SoapSerializer& s) { s.addOutputParam("r", &pcText, XSDT_STRING); },
       "<r xsi:type=\"xsd:string\">a&lt;b&amp;&apos;c&apos;</r>", "<r>a&lt;b&amp;&apos;c&apos;</r>"},
      {"null string", [](SoapSerializer& s) { s.addOutputParam("r", &pcNull, XSDT_STRING); }, "<r xsi:nil=\"true\"/>",
       "<r xsi:nil=\"true\"/>"},
      {"hexBinary", [](SoapSerializer& s) { s.addOutputParam("r", &hex, XSDT_HEXBINARY); },
       "<r xsi:type=\"xsd:hexBinary\">AB01</r>", "<r>AB01</r>"},
      {"parameters in order of addition",
       [](SoapSerializer& s) {
         s.addOutputParam("a", &iFive, XSDT_INT);
         s.addOutputParam("b", &sNeg, XSDT_SHORT);
       },
       "<a xsi:type=\"xsd:int\">5</a><b xsi:type=\"xsd:short\">-3</b>", "<a>5</a><b>-3</b>"},
      {"int array",
       [](SoapSerializer& s) {
         // The Tesk_Array itself is gone once the lambda returns, before anything is written, so
         // only the items may be needed later. RPC style wraps them in one element, the name plus
         // "Array", with the count in arrayType; document style repeats the name for each item.
         Tesk_Array a = {ints, 3};
         s.addOutputBasicArrayParam(&a, XSDT_INT, "values");
       },
       "<valuesArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:int[3]\"><item>1</item><item>2</item>"
       "<item>3</item></valuesArray>",
       "<values>1</values><values>2</values><values>3</values>"},
      {"short array steps by a short",
       [](SoapSerializer& s) {
         // The two shorts together fill the space of one int, so a step of an int would join them
         // into one number and then read past the array.
         Tesk_Array a = {shorts, 2};
         s.addOutputBasicArrayParam(&a, XSDT_SHORT, "v");
       },
       "<vArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:short[2]\"><item>1</item><item>-2</item>"
       "</vArray>",
       "<v>1</v><v>-2</v>"},
      {"long array steps by a long",
       [](SoapSerializer& s) {
         // With a step of four bytes the second item would come from the upper half of 9876543210
         // instead of being -1.
         Tesk_Array a = {longs, 2};
         s.addOutputBasicArrayParam(&a, XSDT_LONG, "v");
       },
       "<vArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:long[2]\"><item>9876543210</item>"
       "<item>-1</item></vArray>",
       "<v>9876543210</v><v>-1</v>"},
      {"double array",
       [](SoapSerializer& s) {
         Tesk_Array a = {doubles, 2};
         s.addOutputBasicArrayParam(&a, XSDT_DOUBLE, "v");
       },
       "<vArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:double[2]\"><item>0.250000</item>"
       "<item>2.000000</item></vArray>",
       "<v>0.250000</v><v>2.000000</v>"},
      {"string array with a null item",
       [](SoapSerializer& s) {
         // The null entry keeps its place as an xsi:nil element, so the number of items still
         // matches the 2 in arrayType.
         Tesk_Array a = {texts, 2};
         s.addOutputBasicArrayParam(&a, XSDT_STRING, "s");
       },
       "<sArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:string[2]\"><item>a&lt;b&amp;&apos;c&apos;"
       "</item><item xsi:nil=\"true\"/></sArray>",
       "<s>a&lt;b&amp;&apos;c&apos;</s><s xsi:nil=\"true\"/>"},
      {"gYear array: no items",
       [](SoapSerializer& s) {
         // The count of 2 still appears in arrayType although no item follows. Document style has
         // no wrapping element, so there nothing at all is written.
         Tesk_Array a = {years, 2};
         s.addOutputBasicArrayParam(&a, XSDT_GYEAR, "g");
       },
       "<gArray xmlns:enc=\"$D\" enc:arrayType=\"xsd:gYear[2]\"></gArray>", ""},
      {"complex array",
       [](SoapSerializer& s) {
         // The item type gets ns2 because the method already took ns1. In RPC style writePoint
         // supplies the whole "<pt>" elements, in document style only the part after "<Point".
         Tesk_Array a = {points, 2};
         s.addOutputCmplxArrayParam(&a, fn(writePoint), nullptr, fn(pointSize), "Point", "urn:p");
       },
       "<PointArray xmlns:enc=\"$D\" xmlns:ns2=\"urn:p\" enc:arrayType=\"ns2:Point[2]\">"
       "<pt>1</pt><pt>3</pt></PointArray>",
       "<Point>1</Point><Point>3</Point>"},
      {"two complex arrays: the type prefix is fresh each time",
       [](SoapSerializer& s) {
         // The declaration of ns2 ends with the first array's element, so the second array cannot
         // rely on it and declares ns3 for the same namespace.
         Tesk_Array a = {points, 1};
         s.addOutputCmplxArrayParam(&a, fn(writePoint), nullptr, fn(pointSize), "Point", "urn:p");
         s.addOutputCmplxArrayParam(&a, fn(writePoint), nullptr, fn(pointSize), "Point", "urn:p");
       },
       "<PointArray xmlns:enc=\"$D\" xmlns:ns2=\"urn:p\" enc:arrayType=\"ns2:Point[1]\"><pt>1</pt>"
       "</PointArray><PointArray xmlns:enc=\"$D\" xmlns:ns3=\"urn:p\" "
       "enc:arrayType=\"ns3:Point[1]\"><pt>1</pt></PointArray>",
       "<Point>1</Point><Point>1</Point>"},
      {"complex array without a type namespace: the type is unqualified",
       [](SoapSerializer& s) {
         // An empty namespace must lead to neither a prefix nor an xmlns declaration, since XML
         // 1.0 namespaces do not allow a prefix bound to an empty URI.
         Tesk_Array a = {points, 1};
         s.addOutputCmplxArrayParam(&a, fn(writePoint), nullptr, fn(pointSize), "Point", "");
       },
       "<PointArray xmlns:enc=\"$D\" enc:arrayType=\"Point[1]\"><pt>1</pt></PointArray>", "<Point>1</Point>"},
      {"complex object", [](SoapSerializer& s) { s.addOutputCmplxParam(&one, fn(writePoint), nullptr, "c", nullptr); },
       "<pt>7!</pt>", "<c>7!</c>"},
  };
  for (SOAP_VERSIONTag v : kVersions) {
    for (TESK_BINDING_STYLE style : kStyles) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + (v == SOAPVER_11 ? ", SOAP 1.1" : ", SOAP 1.2") +
                     (style == STYLE_RPC ? ", rpc" : ", document"));
        // A new serializer for each case keeps parameters and prefix numbers of one case out of
        // the next; the expected ns2 and ns3 depend on that.
        SoapSerializer s;
        start(s, v, style);
        // Must come before build: the method's namespace is the first to ask for a generated
        // prefix and so gets ns1, which the expected texts take for granted.
        s.createSoapMethod("m", "urn:m");
        c.build(s);
        const std::string inner = style == STYLE_RPC ? c.rpc : c.doc;
        EXPECT_EQ(write(s), replyWithBody(v, "<ns1:m xmlns:ns1=\"urn:m\">" + expand(inner, v) + "</ns1:m>"));
        // The style is read after write, because it is the writing of arrays that changes it for a
        // time.
        EXPECT_EQ(s.getStyle(), style);  // arrays restore the style they changed
      }
    }
  }
}

// Raw XML is written the same in both styles, without a type attribute or a wrapping element. A
// new object is built in each round because the serializer frees the one it was given.
TEST_F(ElementsTest, RawXmlIsWrittenVerbatimAndOwned) {
  for (TESK_BINDING_STYLE style : kStyles) {
    SoapSerializer s;
    start(s, SOAPVER_11, style);
    s.createSoapMethod("m", "urn:m");
    // The engine frees raw XML whatever the mode: hand over malloc'd copies.
    AnyType* pAny = static_cast<AnyType*>(malloc(sizeof(AnyType)));
    // The count includes the null entry in the middle, which is skipped without ending the list:
    // "</a>" after it must still be written.
    pAny->count = 3;
    pAny->texts = static_cast<char**>(malloc(3 * sizeof(char*)));
    // strdup allocates with malloc, as the struct and the pointer array do, so that the engine can
    // release all of them with free. A string literal here would make that free invalid.
    pAny->texts[0] = strdup("<a x='1'>&amp;");
    pAny->texts[1] = nullptr;
    pAny->texts[2] = strdup("</a>");
    // From here on the serializer owns pAny, so the test must not free it. The expected text below
    // still has "&amp;" and not "&amp;amp;", which shows that raw XML is not escaped a second
    // time.
    EXPECT_EQ(s.addOutputAnyObject(pAny), 0);
    EXPECT_EQ(write(s), replyWithBody(SOAPVER_11, "<ns1:m xmlns:ns1=\"urn:m\"><a x='1'>&amp;</a></ns1:m>"));
  }
}

// build also receives the version, because the standard attributes are made for one version and
// their prefix and values differ: SOAP-ENV with 1 and 0 in SOAP 1.1, env with true and false in
// SOAP 1.2.
TEST_F(ElementsTest, HeaderBlocksInBothVersions) {
  struct Case {
    const char* what;
    std::function<void(SoapSerializer&, SOAP_VERSIONTag)> build;
    const char* v11;  // the header's content in SOAP 1.1
    const char* v12;  // in SOAP 1.2
  };
  const Case kCases[] = {
      {"block with mustUnderstand and a text",
       [](SoapSerializer& s, SOAP_VERSIONTag v) {
         IHeaderBlock* b = s.createHeaderBlock("Trans", "urn:t");
         b->createStdAttribute(STDATTR_MUSTUNDERSTAND_TRUE, v);
         // For a character node only the last argument, the text, is used; name, prefix and
         // namespace stay null.
         b->createImmediateChild(NODE_CHARACTER, nullptr, nullptr, nullptr, "5");
       },
       "<ns2:Trans xmlns:ns2=\"urn:t\" SOAP-ENV:mustUnderstand=\"1\">5</ns2:Trans>",
       "<ns2:Trans xmlns:ns2=\"urn:t\" env:mustUnderstand=\"true\">5</ns2:Trans>"},
      {"mustUnderstand false",
       [](SoapSerializer& s, SOAP_VERSIONTag v) {
         // A false value is written out and not left away. A block without children still gets a
         // separate end tag.
         s.createHeaderBlock("T", "urn:t")->createStdAttribute(STDATTR_MUSTUNDERSTAND_FALSE, v);
       },
       "<ns2:T xmlns:ns2=\"urn:t\" SOAP-ENV:mustUnderstand=\"0\"></ns2:T>",
       "<ns2:T xmlns:ns2=\"urn:t\" env:mustUnderstand=\"false\"></ns2:T>"},
      {"actor and roles exist in one version each",
       [](SoapSerializer& s, SOAP_VERSIONTag v) {
         // All four attributes are requested in both versions. The ones the given version does not
         // have leave no trace: SOAP 1.1 keeps only the actor, SOAP 1.2 only the three roles.
         IHeaderBlock* b = s.createHeaderBlock("T", "urn:t");
         b->createStdAttribute(STDATTR_ACTOR_NEXT, v);
         b->createStdAttribute(STDATTR_ROLE_NEXT, v);
         b->createStdAttribute(STDATTR_ROLE_NONE, v);
         b->createStdAttribute(STDATTR_ROLE_ULTIMATE_RECEIVER, v);
       },
       "<ns2:T xmlns:ns2=\"urn:t\" SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\">"
       "</ns2:T>",
       "<ns2:T xmlns:ns2=\"urn:t\" env:role=\"http://www.w3.org/2003/05/soap-envelope/role/next\""
       " env:role=\"http://www.w3.org/2003/05/soap-envelope/role/none\""
       " env:role=\"http://www.w3.org/2003/05/soap-envelope/role/ultimateReceiver\"></ns2:T>"},
      {"block without namespace is unqualified",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         s.createHeaderBlock("Trans", "")->createImmediateChild(NODE_CHARACTER, nullptr, nullptr, nullptr, "5");
       },
       "<Trans>5</Trans>", "<Trans>5</Trans>"},
      {"attribute in a namespace declares its prefix before it",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // The null prefix asks for a generated one. ns2 went to the block, so the attribute's
         // namespace gets ns3, declared in the same start tag.
         s.createHeaderBlock("T", "urn:t")->createAttribute("at", nullptr, "urn:x", "v");
       },
       "<ns2:T xmlns:ns2=\"urn:t\" xmlns:ns3=\"urn:x\" ns3:at=\"v\"></ns2:T>",
       "<ns2:T xmlns:ns2=\"urn:t\" xmlns:ns3=\"urn:x\" ns3:at=\"v\"></ns2:T>"},
      {"attribute and namespace declaration of the block",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // The cast to the concrete class is unchecked and relies on createHeaderBlock returning a
         // HeaderBlock.
         auto* b = static_cast<HeaderBlock*>(s.createHeaderBlock("B", "urn:b"));
         b->createAttribute("plain", nullptr, "1");
         // An attribute is written as prefix, colon, name and value, so the prefix "xmlns" with
         // the name "q" yields xmlns:q="urn:q". The block takes the object over; nothing here
         // deletes it.
         b->addNamespaceDecl(new Attribute("q", "xmlns", "urn:q"));
         // The element names the prefix q that the block has declared, so the expected text has no
         // second xmlns:q, unlike an element written on its own in
         // NodesAndAttributesWrittenDirectly.
         b->createImmediateChild(NODE_ELEMENT, "a", "q", "urn:q", nullptr)->addChild(new CharacterElement("1"));
       },
       "<ns2:B xmlns:ns2=\"urn:b\" plain=\"1\" xmlns:q=\"urn:q\"><q:a>1</q:a></ns2:B>",
       "<ns2:B xmlns:ns2=\"urn:b\" plain=\"1\" xmlns:q=\"urn:q\"><q:a>1</q:a></ns2:B>"},
      {"elements: the block's namespace, a nested one, siblings in one namespace",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         IHeaderBlock* b = s.createHeaderBlock("B", "urn:b");
         // The element is in the block's own namespace and inside its start and end tags, so it
         // uses ns2 without a declaration.
         b->createImmediateChild(NODE_ELEMENT, "same", nullptr, "urn:b", nullptr);
         BasicNode* a = b->createImmediateChild(NODE_ELEMENT, "a", nullptr, "urn:v", nullptr);
         // c lies inside a, where ns3 is still in scope, and reuses it. The sibling d comes after
         // "</ns3:a>", where that declaration has ended, so the same namespace gets ns4 there.
         a->addChild(new ComplexElement("c", nullptr, "urn:v"));
         b->createImmediateChild(NODE_ELEMENT, "d", nullptr, "urn:v", nullptr)->addChild(new CharacterElement("2"));
       },
       "<ns2:B xmlns:ns2=\"urn:b\"><ns2:same></ns2:same><ns3:a xmlns:ns3=\"urn:v\"><ns3:c></ns3:c>"
       "</ns3:a><ns4:d xmlns:ns4=\"urn:v\">2</ns4:d></ns2:B>",
       "<ns2:B xmlns:ns2=\"urn:b\"><ns2:same></ns2:same><ns3:a xmlns:ns3=\"urn:v\"><ns3:c></ns3:c>"
       "</ns3:a><ns4:d xmlns:ns4=\"urn:v\">2</ns4:d></ns2:B>"},
      {"nodes that cannot be written are skipped",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // The first two nodes lack what they need to be written. The "x" after them proves that
         // skipping a node does not stop the ones that follow.
         IHeaderBlock* b = s.createHeaderBlock("B", "urn:b");
         b->createImmediateChild(NODE_CHARACTER);  // no text
         b->createImmediateChild(NODE_ELEMENT);    // no name
         b->createImmediateChild(NODE_CHARACTER, nullptr, nullptr, nullptr, "x");
       },
       "<ns2:B xmlns:ns2=\"urn:b\">x</ns2:B>", "<ns2:B xmlns:ns2=\"urn:b\">x</ns2:B>"},
      {"a block in the method's namespace declares the method's prefix",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // The method's prefix ns1 is reused, but the header comes before the body, where the
         // method element declares it, so the block has to declare ns1 itself. The attribute then
         // needs no declaration of its own.
         s.createHeaderBlock("T", "urn:m")->createAttribute("a", nullptr, "urn:m", "1");
       },
       "<ns1:T xmlns:ns1=\"urn:m\" ns1:a=\"1\"></ns1:T>", "<ns1:T xmlns:ns1=\"urn:m\" ns1:a=\"1\"></ns1:T>"},
      {"an element in the method's namespace declares a prefix inside the block",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // ns1 is known to the serializer, yet the method element that declares it comes only
         // later, in the body. A bare "ns1:e" would be undeclared here, so the element declares a
         // fresh ns3.
         s.createHeaderBlock("B", "urn:b")->createImmediateChild(NODE_ELEMENT, "e", nullptr, "urn:m", nullptr);
       },
       "<ns2:B xmlns:ns2=\"urn:b\"><ns3:e xmlns:ns3=\"urn:m\"></ns3:e></ns2:B>",
       "<ns2:B xmlns:ns2=\"urn:b\"><ns3:e xmlns:ns3=\"urn:m\"></ns3:e></ns2:B>"},
      {"an attribute in the method's namespace declares a prefix the elements share",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         IHeaderBlock* b = s.createHeaderBlock("B", "urn:b");
         // Declared in the block's start tag, ns3 is in scope for all of its children, so the
         // element below uses it without a declaration.
         b->createAttribute("a", nullptr, "urn:m", "1");
         b->createImmediateChild(NODE_ELEMENT, "e", nullptr, "urn:m", nullptr);
       },
       "<ns2:B xmlns:ns2=\"urn:b\" xmlns:ns3=\"urn:m\" ns3:a=\"1\"><ns3:e></ns3:e></ns2:B>",
       "<ns2:B xmlns:ns2=\"urn:b\" xmlns:ns3=\"urn:m\" ns3:a=\"1\"><ns3:e></ns3:e></ns2:B>"},
      {"an element in the envelope's namespace uses the envelope's prefix",
       [](SoapSerializer& s, SOAP_VERSIONTag v) {
         // The envelope element encloses the header, so its prefix is in scope here. It needs no
         // declaration and uses up no number.
         s.createHeaderBlock("B", "urn:b")->createImmediateChild(NODE_ELEMENT, "e", nullptr, envUriOf(v), nullptr);
       },
       "<ns2:B xmlns:ns2=\"urn:b\"><SOAP-ENV:e></SOAP-ENV:e></ns2:B>",
       "<ns2:B xmlns:ns2=\"urn:b\"><env:e></env:e></ns2:B>"},
      {"two blocks in one namespace get fresh prefixes",
       [](SoapSerializer& s, SOAP_VERSIONTag) {
         // Siblings do not share a scope: ns2 ends with the first block, so the second declares
         // ns3 for the same namespace.
         s.createHeaderBlock("A", "urn:t");
         s.createHeaderBlock("B", "urn:t");
       },
       "<ns2:A xmlns:ns2=\"urn:t\"></ns2:A><ns3:B xmlns:ns3=\"urn:t\"></ns3:B>",
       "<ns2:A xmlns:ns2=\"urn:t\"></ns2:A><ns3:B xmlns:ns3=\"urn:t\"></ns3:B>"},
  };
  for (SOAP_VERSIONTag v : kVersions) {
    for (TESK_BINDING_STYLE style : kStyles) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + (v == SOAPVER_11 ? ", SOAP 1.1" : ", SOAP 1.2") +
                     (style == STYLE_RPC ? ", rpc" : ", document"));
        SoapSerializer s;
        start(s, v, style);
        // The method comes before the blocks, so it holds ns1 and the first block starts at ns2,
        // although the header is written ahead of the body.
        s.createSoapMethod("m", "urn:m");
        c.build(s, v);
        const std::string header = v == SOAPVER_11 ? c.v11 : c.v12;
        // The method has no parameters, so its element is empty and a difference can only come
        // from the header. One expected header serves both styles, because the binding style must
        // not affect header blocks.
        EXPECT_EQ(write(s), replyWithBody(v, "<ns1:m xmlns:ns1=\"urn:m\"></ns1:m>", &header));
      }
    }
  }
}

// Calls serialize on the nodes themselves, outside a header block, and checks the return value
// along with the text: 0 for success, -1 for a node that cannot be written.
TEST_F(ElementsTest, NodesAndAttributesWrittenDirectly) {
  struct Case {
    const char* what;
    std::function<int(SoapSerializer&)> code;
    // Some cases add the results of two calls, so -2 means that both failed.
    int result;
    const char* written;
  };
  const Case kCases[] = {
      {"element with prefix and namespace declares it",
       [](SoapSerializer& s) {
         ComplexElement e("a", "p", "urn:p");
         e.addChild(new CharacterElement("1"));
         return e.serialize(s);
       },
       0, "<p:a xmlns:p=\"urn:p\">1</p:a>"},
      {"element without prefix",
       [](SoapSerializer& s) {
         // Without a prefix this form writes no namespace at all, even though a URI is given.
         // Inside a header block the same kind of element gets a generated prefix.
         ComplexElement e("a", nullptr, "urn:p");
         e.addChild(new ComplexElement("b", nullptr, nullptr));
         return e.serialize(s);
       },
       0, "<a><b></b></a>"},
      {"element without a name",
       [](SoapSerializer& s) {
         // Both forms must refuse the nameless element and write nothing: -1 and -1 make the
         // expected -2.
         ComplexElement e;
         std::list<std::string> ns;
         return e.serialize(s) + e.serialize(s, ns);
       },
       -2, ""},
      {"text node, verbatim", [](SoapSerializer& s) { return CharacterElement("a&b<").serialize(s); }, 0, "a&b<"},
      {"text node without text", [](SoapSerializer& s) { return CharacterElement().serialize(s); }, -1, ""},
      {"attribute, simple form",
       [](SoapSerializer& s) { return Attribute("n", "p", "v").serialize(s) + Attribute("m", "", "w").serialize(s); },
       0, " p:n=\"v\" m=\"w\""},
      {"attribute, namespace-aware form, generated prefix",
       [](SoapSerializer& s) {
         Attribute a("n", nullptr, "urn:x", "v");
         // The list receives the namespaces for which the call had to declare a new prefix; here
         // that must be exactly urn:x.
         std::list<std::string> ns;
         const int r = a.serialize(s, ns);
         // A wrong list is reported as 99, a value no serialize call here is expected to return,
         // so it shows up as a wrong result.
         return ns.size() == 1 && ns.front() == "urn:x" ? r : 99;
       },
       0, " xmlns:ns2=\"urn:x\" ns2:n=\"v\""},
      {"attribute, namespace-aware form, known prefix",
       [](SoapSerializer& s) {
         // urn:m already has the prefix ns1 in the serializer that writtenBy supplies, so no
         // declaration is written and the list must stay empty.
         Attribute a("n", nullptr, "urn:m", "v");
         std::list<std::string> ns;
         const int r = a.serialize(s, ns);
         return ns.empty() ? r : 99;
       },
       0, " ns1:n=\"v\""},
      {"attribute without a name, both forms",
       [](SoapSerializer& s) {
         // An empty name counts as no name. Both forms return -1 and leave nothing behind, not
         // even the leading space.
         Attribute a("", "p", "v");
         std::list<std::string> ns;
         return a.serialize(s) + a.serialize(s, ns);
       },
       -2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no case expects, so code that was never run cannot pass for a success.
    int result = 99;
    // The code runs inside writtenBy, which returns the text it wrote. result is set through the
    // captured reference, so it can be checked only after this line.
    EXPECT_EQ(writtenBy([&](SoapSerializer& s) { result = c.code(s); }), c.written);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
