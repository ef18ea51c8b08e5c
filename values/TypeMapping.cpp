// File: TypeMapping.cpp
#include "values/TypeMapping.h"

#include "common/TeskUtils.h"
#include "values/XsdTypes.h"

// Turns schema type names into XSDTYPETag values through one static map shared by all callers.
// initialize() copies a fixed table into it and map() searches it; until the map is filled, map()
// answers XSDT_UNKNOWN.
bool TypeMapping::m_bInit = false;
std::map<std::string, XSDTYPETag, std::less<>> TypeMapping::m_sTypeMap;

void TypeMapping::initialize() {
  if (m_bInit) return;
  // Every basic type that has a schema name (include/TeskXsdTypes.def).
  for (int i = 0; i < XsdTypes::kTagLimit; ++i) {
    const XSDTYPETag type = static_cast<XSDTYPETag>(i);
    if (XsdTypes::isBasic(type) && XsdTypes::info(type).name != nullptr)
      m_sTypeMap[TeskUtils::Convert(XsdTypes::info(type).name)] = type;
  }
  m_bInit = true;
}

XSDTYPETag TypeMapping::map(const char* pcName) {
  // Null must be turned away here, because find() compares the argument as zero-terminated text.
  if (pcName == nullptr) return XSDT_UNKNOWN;
  const auto it = m_sTypeMap.find(pcName);
  return it == m_sTypeMap.end() ? XSDT_UNKNOWN : it->second;
}
