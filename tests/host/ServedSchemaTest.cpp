// File: ServedSchemaTest.cpp
// What a host serves so that a client needs no network for a WSDL document
// with SOAP-encoded types: the SOAP encoding schema by name, the ?xsd query
// that asks for it, the schemaLocation set on every import of its namespace
// (and only there); and the access log's line for a SOAP request.
#include <gtest/gtest.h>

#include <string>

#include "AccessLog.h"
#include "ServedSchemas.h"
#include "WsdlAddress.h"

using namespace teskhost;

namespace {

// Checks the string side of serving a WSDL document: looking up a served schema, reading the query
// that asks for it, rewriting the document so that its imports lead back to the server, and
// formatting the access log's line for the request. The tests call the functions directly, without
// a server or a network. Together they follow one path: servedWsdl writes an address ending in
// ?xsd=soap-encoding, schemaRequested reads the name out of that query, and servedSchema turns the
// name into text. Most tests are tables of input and expected output, so a new rule is added as a
// row.
const std::string kEnc = "http://schemas.xmlsoap.org/soap/encoding/";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";
const std::string kWsdl = "http://schemas.xmlsoap.org/wsdl/";
// The location the rewriting tests hand in. It holds no character that XML has to escape, so it
// appears unchanged in the expected documents; escaping is covered by the servedWsdl test.
const std::string L = "http://h:1/tesk/S?xsd=soap-encoding";

// The lookup gives back an empty view for a name it does not know, so the text must be shown to be
// non-empty before its content is looked at.
TEST(ServedSchemas, TheSoapEncodingSchemaIsServedByItsNameOnly) {
  const std::string_view text = servedSchema("soap-encoding");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 5), "<?xml");
  EXPECT_NE(text.find("targetNamespace=\"" + kEnc + "\""), std::string_view::npos);
  // A sample of each kind of declaration a SOAP-encoded WSDL document refers to: the array type,
  // its attribute, and types named after the simple ones.
  for (const char* component :
       {"<complexType name=\"Array\">", "<attribute name=\"arrayType\" type=\"string\"/>", "<complexType name=\"int\">",
        "<complexType name=\"string\">", "<complexType name=\"base64Binary\">", "<simpleType name=\"base64\">"}) {
    EXPECT_NE(text.find(component), std::string_view::npos) << component;
  }
  // No declaration names another of its own namespace: a client would take
  // such a name to mean the schema at the namespace's own address.
  EXPECT_EQ(text.find("xmlns:tns"), std::string_view::npos);
  EXPECT_EQ(text.find("=\"tns:"), std::string_view::npos);
  EXPECT_NE(text.rfind("</schema>\n"), std::string_view::npos);

  // Near misses of the one name: other case, a trailing blank, a path in front. The match is
  // exact, with no trimming and no path handling.
  for (const char* other : {"", "Soap-Encoding", "soap-encoding ", "xsd", "../soap-encoding"}) {
    EXPECT_TRUE(servedSchema(other).empty()) << other;
  }
}

// Runs the two steps as a pair: targetQuery cuts the query out of the request target, then
// schemaRequested looks for the parameter in it.
TEST(ServedSchemas, TheXsdParameterOfAQuery) {
  struct Case {
    const char* target;
    // True also for a bare xsd without a value. Asking for a schema with an empty name is
    // different from not asking for one.
    bool bFound;
    const char* name;
  };
  // Both & and ; separate parameters, and names as well as values are decoded: %78sd is xsd, %2D
  // is a hyphen and + is a blank. An escape that is not two hex digits stays as written, so %zz%4
  // comes back whole. Whatever follows # is no part of the query, even if it holds a question
  // mark.
  const Case kCases[] = {
      {"/tesk/S?xsd=soap-encoding", true, "soap-encoding"},
      {"/tesk/S?wsdl&xsd=soap-encoding", true, "soap-encoding"},
      {"/tesk/S?a=1;xsd=soap%2Dencoding#x", true, "soap-encoding"},
      {"/tesk/S?xsd", true, ""},
      {"/tesk/S?xsd=", true, ""},
      {"/tesk/S?%78sd=a+b", true, "a b"},
      {"/tesk/S?xsd=a&xsd=b", true, "a"},  // the first counts
      {"/tesk/S?xsd=%zz%4", true, "%zz%4"},
      {"/tesk/S?wsdl", false, ""},
      {"/tesk/S?xsdx=1&axsd=2", false, ""},
      {"/tesk/S", false, ""},
      {"/tesk/S#?xsd=a", false, ""},
      {"/tesk/S?#xsd=a", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    // A value no row expects. For ?xsd and ?xsd= the function has to clear the string itself;
    // leaving it alone would fail the comparison with the empty name.
    std::string name = "unchanged";
    EXPECT_EQ(schemaRequested(targetQuery(c.target), &name), c.bFound);
    if (c.bFound) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST(ServedSchemas, EveryImportOfTheEncodingNamespaceIsPointedAtTheServer) {
  // Makes WSDL the default namespace and binds xsd to the schema namespace. An unprefixed import
  // is then a WSDL import and must stay, while xsd:import is a candidate.
  const std::string decls = "xmlns=\"" + kWsdl + "\" xmlns:xsd=\"" + kXsd + "\"";
  // Starts with a blank because it is inserted directly behind the last attribute, in front of any
  // white space that precedes the end of the tag.
  const std::string set = " schemaLocation=\"" + L + "\"";
  struct Case {
    const char* what;
    std::string wsdl;
    std::string expected;
    // How many imports were given the location, whether it was added or replaced an older one.
    std::size_t count;
  };
  // Namespaces decide, not prefixes. In the row with the default namespace, the import inside the
  // schema element is changed, while the one after its end tag is back under the WSDL default and
  // stays. A replaced location keeps its own quote marks, here single ones.
  const Case kCases[] = {
      {"an import without a location gets one after its attributes",
       "<definitions " + decls + "><types><xsd:schema><xsd:import namespace=\"" + kEnc +
           "\"/><xsd:import namespace=\"" + kWsdl + "\"/></xsd:schema></types></definitions>",
       "<definitions " + decls + "><types><xsd:schema><xsd:import namespace=\"" + kEnc + "\"" + set +
           "/><xsd:import namespace=\"" + kWsdl + "\"/></xsd:schema></types></definitions>",
       1},
      {"a location written in the file is replaced",
       "<definitions " + decls + "><xsd:schema><xsd:import schemaLocation='" + kEnc + "' namespace=\"" + kEnc +
           "\" /></xsd:schema></definitions>",
       "<definitions " + decls + "><xsd:schema><xsd:import schemaLocation='" + L + "' namespace=\"" + kEnc +
           "\" /></xsd:schema></definitions>",
       1},
      {"the schema's default namespace, declared on the schema element",
       "<definitions xmlns=\"" + kWsdl + "\"><types><schema xmlns=\"" + kXsd + "\"><import namespace=\"" + kEnc +
           "\"></import></schema></types><import namespace=\"" + kEnc + "\" location=\"x\"/></definitions>",
       "<definitions xmlns=\"" + kWsdl + "\"><types><schema xmlns=\"" + kXsd + "\"><import namespace=\"" + kEnc + "\"" +
           set + "></import></schema></types><import namespace=\"" + kEnc + "\" location=\"x\"/></definitions>",
       1},
      {"a prefix declared on the import itself",
       "<d><s:import xmlns:s=\"" + kXsd + "\" namespace=\"" + kEnc + "\"/></d>",
       "<d><s:import xmlns:s=\"" + kXsd + "\" namespace=\"" + kEnc + "\"" + set + "/></d>", 1},
      {"a prefix declared on an empty sibling does not reach the import",
       "<d><x xmlns:s=\"" + kXsd + "\"/><s:import namespace=\"" + kEnc + "\"/></d>",
       "<d><x xmlns:s=\"" + kXsd + "\"/><s:import namespace=\"" + kEnc + "\"/></d>", 0},
      {"a prefix bound again below to another namespace",
       "<d " + decls + "><e xmlns:xsd=\"urn:other\"><xsd:import namespace=\"" + kEnc + "\"/></e>" +
           "<xsd:import namespace=\"" + kEnc + "\"/></d>",
       "<d " + decls + "><e xmlns:xsd=\"urn:other\"><xsd:import namespace=\"" + kEnc + "\"/></e>" +
           "<xsd:import namespace=\"" + kEnc + "\"" + set + "/></d>",
       1},
      {"WSDL imports, other namespaces, comments and CDATA stay",
       "<d " + decls + "><import namespace=\"" + kEnc +
           "\"/><xsd:import namespace=\"urn:x\"/><!-- <xsd:import "
           "namespace=\"" +
           kEnc + "\"/> --><![CDATA[<xsd:import namespace=\"" + kEnc + "\"/>]]></d>",
       "<d " + decls + "><import namespace=\"" + kEnc +
           "\"/><xsd:import namespace=\"urn:x\"/><!-- <xsd:import "
           "namespace=\"" +
           kEnc + "\"/> --><![CDATA[<xsd:import namespace=\"" + kEnc + "\"/>]]></d>",
       0},
      {"one import in each of two schemas",
       "<d " + decls + "><xsd:schema><xsd:import namespace=\"" + kEnc +
           "\"/></xsd:schema><xsd:schema>"
           "<xsd:import\n  namespace=\"" +
           kEnc + "\"\n/></xsd:schema></d>",
       "<d " + decls + "><xsd:schema><xsd:import namespace=\"" + kEnc + "\"" + set +
           "/></xsd:schema><xsd:schema>"
           "<xsd:import\n  namespace=\"" +
           kEnc + "\"" + set + "\n/></xsd:schema></d>",
       2},
      {"a tag that does not end leaves the rest as it is", "<d " + decls + "><xsd:import namespace=\"" + kEnc + "\"",
       "<d " + decls + "><xsd:import namespace=\"" + kEnc + "\"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // No row expects 99, so a count of 0 has to be written by the function and cannot be left over
    // from here.
    std::size_t count = 99;
    // Compares the whole document, so a change to white space, quotes or any other byte outside
    // the attribute fails too.
    EXPECT_EQ(setSoapEncodingSchemaLocations(c.wsdl, L, &count), c.expected);
    EXPECT_EQ(count, c.count);
  }
}

TEST(ServedSchemas, AServedWsdlGetsTheAddressAndTheSchemaOfItsServer) {
  const std::string wsdl =
      "<definitions xmlns=\"" + kWsdl + "\" xmlns:xsd=\"" + kXsd +
      "\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><types><xsd:schema><xsd:import namespace=\"" + kEnc +
      "\"/></xsd:schema></types><service><port><soap:address location=\"http://localhost:8080/x\"/></port>"
      "</service></definitions>";
  // The address holds an ampersand on purpose. It goes into attribute values, so both places must
  // show it as &amp;amp; and the query is added behind the escaped address.
  const std::string served = servedWsdl(wsdl, "https://a.example:8443/tesk/S&T");
  EXPECT_NE(served.find("<soap:address location=\"https://a.example:8443/tesk/S&amp;T\"/>"), std::string::npos)
      << served;
  EXPECT_NE(served.find("schemaLocation=\"https://a.example:8443/tesk/S&amp;T?xsd=soap-encoding\""), std::string::npos)
      << served;
}

TEST(AccessLog, TheLineKeepsTheQueryTheSoapActionAndTheOperation) {
  struct Case {
    const char* what;
    SoapNames soap;
    const char* tail;
  };
  // The first member of the names tells a header that was absent from one that was empty: absent
  // is logged as a bare hyphen, empty as a pair of quotes. Quotes, backslashes and control
  // characters become \x and two hex digits, so a line feed is written as \x0a and one request
  // stays one line.
  const Case kCases[] = {
      {"a page", {}, "\" 200 19 42 - -\n"},
      {"a SOAPAction naming the operation", {true, "urn:Calc#add", "add"}, "\" 200 19 42 \"urn:Calc#add\" \"add\"\n"},
      {"an empty SOAPAction, the operation from the Body", {true, "", "echo"}, "\" 200 19 42 \"\" \"echo\"\n"},
      {"no SOAPAction, no operation found", {false, "", ""}, "\" 200 19 42 - -\n"},
      {"names cannot forge a line", {true, "a\"b\nc", "x y\\"}, "\" 200 19 42 \"a\\x22b\\x0ac\" \"x y\\x5c\"\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string line =
        AccessLog::formatLine("127.0.0.1", "POST", "/tesk/S?wsdl&a=b", "HTTP/1.1", 200, 19, 42, 0, c.soap);
    const std::string expected = std::string("\"POST /tesk/S?wsdl&a=b HTTP/1.1") + c.tail;
    // Without this check a line shorter than the expected tail would make the subtraction below
    // wrap around, and substr would throw.
    ASSERT_GE(line.size(), expected.size());
    // Only the end of the line is compared, since what comes before the request text varies with
    // the time.
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << line;
  }
  // Blanks around the value and one pair of quotes are removed. A single quote mark is no pair and
  // is kept.
  for (const auto& [raw, kept] : std::initializer_list<std::pair<const char*, const char*>>{
           {"\"urn:a#b\"", "urn:a#b"}, {" \"x\" ", "x"}, {"\"\"", ""}, {"plain", "plain"}, {"\"", "\""}}) {
    EXPECT_EQ(SoapNames::unquoted(raw), kept) << raw;
  }
}

}  // namespace
