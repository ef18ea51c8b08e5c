// The SOAP version table and the type and URI maps.
#include "values/SoapEnvVersions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "values/SoapNamespaces.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

namespace {

// Both rows are indexed by the same keywords, so code can choose the row by version and then the
// word by keyword. The words differ only for the fault code, string, actor and detail:
// KW_FAULTCODE gives "faultcode" in one row and "Code" in the other.
TEST(SoapEnvVersions, Rows) {
  const SoapEnvVersionsStruct& v11 = gs_SoapEnvVersionsStruct[SOAPVER_11];
  const SoapEnvVersionsStruct& v12 = gs_SoapEnvVersionsStruct[SOAPVER_12];
  EXPECT_STREQ(v11.pchNamespaceUri, "http://schemas.xmlsoap.org/soap/envelope/");
  EXPECT_STREQ(v12.pchNamespaceUri, "http://www.w3.org/2003/05/soap-envelope");
  EXPECT_STREQ(v11.pchPrefix, "SOAP-ENV");
  EXPECT_STREQ(v12.pchPrefix, "env");
  struct Case {
    SOAP_KEYWORD_INDEX word;
    const char* v11;
    const char* v12;
  };
  const Case kCases[] = {
      {KW_ENVELOPE, "Envelope", "Envelope"},
      {KW_HEADER, "Header", "Header"},
      {KW_BODY, "Body", "Body"},
      {KW_MUSTUNDERSTAND, "mustUnderstand", "mustUnderstand"},
      {KW_ACTOR, "actor", "actor"},
      {KW_ENCODINGSTYLE, "encodingStyle", "encodingStyle"},
      {KW_FAULT, "Fault", "Fault"},
      {KW_FAULTCODE, "faultcode", "Code"},
      {KW_FAULTSTRING, "faultstring", "Reason"},
      {KW_FAULTACTOR, "faultactor", "Role"},
      {KW_DETAIL, "detail", "Detail"},
      {KW_MULTIREF, "multiRef", "multiRef"},
      {KW_TYPE, "type", "type"},
      {KW_ARRAYTYPE, "arrayType", "arrayType"},
      {KW_HREF, "href", "href"},
      {KW_ID, "id", "id"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v11);
    // The local v11 is the table row, c.v11 the expected word.
    EXPECT_STREQ(v11.pchWords[c.word], c.v11);
    EXPECT_STREQ(v12.pchWords[c.word], c.v12);
  }
}

TEST(TypeMapping, Lookups) {
  TypeMapping::initialize();
  struct Case {
    const char* name;
    int type;
  };
  const Case kCases[] = {
      {"int", 2},
      {"float", 3},
      {"string", 4},
      {"long", 5},
      {"short", 6},
      {"byte", 7},
      {"unsignedLong", 8},
      {"boolean", 9},
      {"unsignedInt", 10},
      {"unsignedShort", 11},
      {"unsignedByte", 12},
      {"double", 13},
      {"decimal", 14},
      {"duration", 15},
      {"dateTime", 16},
      {"time", 17},
      {"date", 18},
      {"gYearMonth", 19},
      {"gYear", 20},
      {"gMonthDay", 21},
      {"gDay", 22},
      {"gMonth", 23},
      {"hexBinary", 24},
      {"base64Binary", 25},
      {"anyURI", 26},
      {"QName", 27},
      {"integer", 29},
      // Exact, case-sensitive, local names only.
      {"Int", 1},
      {"", 1},
      {"xsd:int", 1},
      {"int ", 1},
      {"anyType", 1},
      {"array", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypeMapping::map(c.name), c.type);
  }
  EXPECT_EQ(TypeMapping::map(nullptr), XSDT_UNKNOWN);
  EXPECT_EQ(TypeMapping::m_sTypeMap.size(), 27u);  // lookups never insert
}

TEST(URIMapping, Lookups) {
  URIMapping::initialize();
  struct Case {
    const char* uri;
    URITYPE type;
  };
  const Case kCases[] = {
      {"http://www.w3.org/2001/XMLSchema-instance", URI_XSI},
      {"http://www.w3.org/2001/XMLSchema", URI_XSD},
      {"http://www.w3.org/2001/06/soap-encoding", URI_ENC},
      {"http://schemas.xmlsoap.org/soap/encoding/", URI_ENC},
      {"http://schemas.xmlsoap.org/soap/envelope/", URI_ENVELOPE},
      {"http://www.w3.org/2003/05/soap-envelope", URI_UNKNOWN},   // not listed
      {"http://schemas.xmlsoap.org/soap/envelope", URI_UNKNOWN},  // whole string only
      {"HTTP://www.w3.org/2001/XMLSchema", URI_UNKNOWN},
      {"", URI_UNKNOWN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(URIMapping::map(c.uri), c.type);
  }
  EXPECT_EQ(URIMapping::map(nullptr), URI_UNKNOWN);
  EXPECT_EQ(URIMapping::m_sURIMap.size(), 5u);
}

TEST(NameTables, SecondInitializeChangesNothing) {
  TypeMapping::initialize();
  URIMapping::initialize();
  // Copies, not references; otherwise the final comparisons would compare each map with itself.
  const auto types = TypeMapping::m_sTypeMap;
  const auto uris = URIMapping::m_sURIMap;
  // A wrong value planted under an existing key shows whether the next initialize() writes the
  // entries again, which a comparison of unchanged maps could not.
  TypeMapping::m_sTypeMap["int"] = XSDT_UNKNOWN;  // would be restored by a refill
  TypeMapping::initialize();
  URIMapping::initialize();
  // EXPECT rather than ASSERT matters here: after a failure the next line must still run.
  EXPECT_EQ(TypeMapping::map("int"), XSDT_UNKNOWN);
  // The map is static and shared by the tests of the program, so without this a later lookup of
  // "int" would give XSDT_UNKNOWN.
  TypeMapping::m_sTypeMap["int"] = XSDT_INT;
  EXPECT_EQ(TypeMapping::m_sTypeMap, types);
  EXPECT_EQ(URIMapping::m_sURIMap, uris);
}

}  // namespace
