// File: TypeMapping.cpp
#include "values/TypeMapping.h"

#include "common/TeskUtils.h"

// Turns schema type names into XSDTYPETag values through one static map shared by all callers.
// initialize() copies a fixed table into it and map() searches it; until the map is filled, map()
// answers XSDT_UNKNOWN.
bool TypeMapping::m_bInit = false;
std::map<std::string, XSDTYPETag, std::less<>> TypeMapping::m_sTypeMap;

void TypeMapping::initialize() {
  if (m_bInit) return;
  static const struct {
    const char* pcName;
    XSDTYPETag type;
  } kTypes[] = {
      {"int", XSDT_INT},
      {"float", XSDT_FLOAT},
      {"string", XSDT_STRING},
      {"long", XSDT_LONG},
      {"short", XSDT_SHORT},
      {"byte", XSDT_BYTE},
      {"unsignedLong", XSDT_UNSIGNEDLONG},
      {"boolean", XSDT_BOOLEAN},
      {"unsignedInt", XSDT_UNSIGNEDINT},
      {"unsignedShort", XSDT_UNSIGNEDSHORT},
      {"unsignedByte", XSDT_UNSIGNEDBYTE},
      {"double", XSDT_DOUBLE},
      {"decimal", XSDT_DECIMAL},
      {"duration", XSDT_DURATION},
      {"dateTime", XSDT_DATETIME},
      {"time", XSDT_TIME},
      {"date", XSDT_DATE},
      {"gYearMonth", XSDT_GYEARMONTH},
      {"gYear", XSDT_GYEAR},
      {"gMonthDay", XSDT_GMONTHDAY},
      {"gDay", XSDT_GDAY},
      {"gMonth", XSDT_GMONTH},
      {"hexBinary", XSDT_HEXBINARY},
      {"base64Binary", XSDT_BASE64BINARY},
      {"anyURI", XSDT_ANYURI},
      {"QName", XSDT_QNAME},
      {"integer", XSDT_INTEGER},
  };
  // Assigning through [] lets a repeated name take its last type instead of failing.
  for (const auto& t : kTypes) m_sTypeMap[TeskUtils::Convert(t.pcName)] = t.type;
  // Set only after the loop, so a fill cut short by an exception is run again by the next call.
  m_bInit = true;
}

XSDTYPETag TypeMapping::map(const char* pcName) {
  // Null must be turned away here, because find() compares the argument as zero-terminated text.
  if (pcName == nullptr) return XSDT_UNKNOWN;
  const auto it = m_sTypeMap.find(pcName);
  return it == m_sTypeMap.end() ? XSDT_UNKNOWN : it->second;
}
