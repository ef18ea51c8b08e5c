// File: URIMapping.cpp
#include "values/URIMapping.h"

#include "common/TeskUtils.h"
#include "values/SoapNamespaces.h"

// Classifies namespace URIs through a static map that initialize() fills from a fixed table and
// map() searches; until it is filled, map() answers URI_UNKNOWN.
bool URIMapping::m_bInit = false;
std::map<std::string, URITYPE, std::less<>> URIMapping::m_sURIMap;

void URIMapping::initialize() {
  if (m_bInit) return;
  static const struct {
    const char* pcUri;
    URITYPE type;
  } kUris[] = {
      {XSI_NAMESPACE_URI, URI_XSI},   {XSD_NAMESPACE_URI, URI_XSD},        {SOAP12_DRAFT_ENCODING_URI, URI_ENC},
      {SOAP11_ENCODING_URI, URI_ENC}, {SOAP11_ENVELOPE_URI, URI_ENVELOPE},
  };
  for (const auto& u : kUris) m_sURIMap[TeskUtils::Convert(u.pcUri)] = u.type;
  m_bInit = true;
}

URITYPE URIMapping::map(const char* pcUri) {
  if (pcUri == nullptr) return URI_UNKNOWN;
  const auto it = m_sURIMap.find(pcUri);
  return it == m_sURIMap.end() ? URI_UNKNOWN : it->second;
}
