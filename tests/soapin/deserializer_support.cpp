// File: deserializer_support.cpp
#include "deserializer_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/TeskConfig.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

namespace soapin {

// Builds SOAP 1.1 requests, moves a deserializer into the operation element, and prepares the
// process-wide state the engine needs. Body and header text go in unescaped, so callers supply
// ready markup. The global environment object is registered during static initialisation, and its
// SetUp runs before the first test.
std::string envelope(const std::string& sBody, const std::string& sHeader) {
  std::string s = std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnv11 + "\" xmlns:xsd=\"" + kXsd +
                  "\" xmlns:xsi=\"" + kXsi + "\" xmlns:enc=\"" + kEnc11 + "\">";
  if (!sHeader.empty()) s += "<SOAP-ENV:Header>" + sHeader + "</SOAP-ENV:Header>";
  return s + "<SOAP-ENV:Body>" + sBody + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string operation(const std::string& sParams) { return envelope("<op xmlns=\"urn:t\">" + sParams + "</op>"); }

// Text nodes keep their characters in localName, so the same field serves as name or content; a
// null one prints as empty.
std::string describe(const AnyElement* pNode) {
  if (!pNode) return "null";
  const char* pcName = pNode->localName ? pNode->localName : "";
  switch (pNode->nodeType) {
    case ANY_START_ELEMENT:
      return std::string("<") + pcName + ">";
    case ANY_END_ELEMENT:
      return std::string("</") + pcName + ">";
    case ANY_CHARACTERS:
      return std::string("'") + pcName + "'";
    default:
      return std::string("xmlns:") + pcName;
  }
}

bool Request::enterOperation(const char* pcOperation, const char* pcNamespace) {
  // The calls follow the order of the message: version, header, then body.
  if (dz.getVersion() == SOAPVER_UNKNOWN) return false;
  if (dz.getHeader() != 0) return false;
  try {
    return dz.checkMessageBody(pcOperation, pcNamespace) == 0;
  } catch (...) {
    return false;
  }
}

namespace {

// The process-wide set-up that start-up does for the engine.
class DeserializerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_pConfig = new TeskConfig();
    // The parser path must be configured before the factory is initialised.
    char acPath[] = TESK_TEST_PARSER_LIB;
    g_pConfig->setValue(static_cast<int>(std::strlen(acPath)), CONF_XML_PARSER, acPath);
    XMLParserFactory::initialize();
    TypeMapping::initialize();
    URIMapping::initialize();
    SoapKeywordMapping::initialize();
  }
};

::testing::Environment* const g_pEnvironment = ::testing::AddGlobalTestEnvironment(new DeserializerEnvironment());

}  // namespace

}  // namespace soapin
