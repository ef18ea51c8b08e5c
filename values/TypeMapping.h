// File: TypeMapping.h
// XML Schema type names to XSDTYPETag, for reading xsi:type values. Filled once
// by initialize() at start-up, before the first request, and only read
// afterwards, so lookups take no lock.
#ifndef TESK_VALUES_TYPEMAPPING_H
#define TESK_VALUES_TYPEMAPPING_H

#include <functional>
#include <map>
#include <string>

#include "TeskTypes.h"

class TypeMapping {
 public:
  // Fills m_sTypeMap with the schema type names of include/TeskXsdTypes.def (27);
  // a second call does nothing.
  static void initialize();
  // Exact, case-sensitive lookup of a local type name (no prefix);
  // XSDT_UNKNOWN when absent or null. Never inserts.
  static XSDTYPETag map(const char* pcName);

  static bool m_bInit;
  // std::less<> lets a lookup compare the C text without making a string.
  static std::map<std::string, XSDTYPETag, std::less<>> m_sTypeMap;
};

#endif
