// File: URIMapping.h
// Namespace URIs to URITYPE: the schema instance and schema namespaces, the two
// encoding namespaces and the SOAP 1.1 envelope. Filled once by initialize()
// at start-up, before the first request, and only read afterwards, so lookups
// take no lock.
#ifndef TESK_VALUES_URIMAPPING_H
#define TESK_VALUES_URIMAPPING_H

#include <functional>
#include <map>
#include <string>

#include "TeskTypes.h"

class URIMapping {
 public:
  // Fills m_sURIMap with its five URIs; a second call does nothing.
  static void initialize();
  // Exact, case-sensitive lookup of the whole URI; URI_UNKNOWN when absent or
  // null (the SOAP 1.2 envelope URI is not listed). Never inserts.
  static URITYPE map(const char* pcUri);

  static bool m_bInit;
  // std::less<> lets a lookup compare the C text without making a string.
  static std::map<std::string, URITYPE, std::less<>> m_sURIMap;
};

#endif
