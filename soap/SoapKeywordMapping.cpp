// File: SoapKeywordMapping.cpp
#include "soap/SoapKeywordMapping.h"

#include "Attribute.h"
#include "common/TeskUtils.h"
#include "values/SoapNamespaces.h"

// Turns the version table into one ready record per SOAP version, adding the namespace
// declarations that envelopes borrow. Initialize must run before map is useful, and uninitialize
// only after the last envelope using those declarations has been written. The flag makes repeated
// calls of either harmless, but it is a plain bool without locking.
bool SoapKeywordMapping::m_bInit = false;
SoapKeywordEntry SoapKeywordMapping::m_Map[SOAP_VERSION_COUNT];

void SoapKeywordMapping::initialize() {
  if (m_bInit) return;
  for (int v = 0; v < SOAP_VERSION_COUNT; ++v) {
    const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[v];
    SoapKeywordEntry& entry = m_Map[v];
    entry.namespaceUri = TeskUtils::ToTeskXMLCh(row.pchNamespaceUri);
    entry.prefix = TeskUtils::ToTeskXMLCh(row.pchPrefix);
    for (int j = 0; j < SOAP_KEYWORD_COUNT; ++j) entry.words[j] = TeskUtils::ToTeskXMLCh(row.pchWords[j]);
  }
  // In this order: SOAP 1.1 envelope, xsi, xsd; SOAP 1.2 envelope, xsi, xsd.
  for (int v = 0; v < SOAP_VERSION_COUNT; ++v) {
    SoapKeywordEntry& entry = m_Map[v];
    entry.stdNamespaceDecls[STD_NS_ENVELOPE] = new Attribute(entry.prefix, "xmlns", "", entry.namespaceUri);
    entry.stdNamespaceDecls[STD_NS_XSI] = new Attribute("xsi", "xmlns", "", XSI_NAMESPACE_URI);
    entry.stdNamespaceDecls[STD_NS_XSD] = new Attribute("xsd", "xmlns", "", XSD_NAMESPACE_URI);
  }
  m_bInit = true;
}

void SoapKeywordMapping::uninitialize() {
  if (!m_bInit) return;
  for (SoapKeywordEntry& entry : m_Map) {
    // Taken by reference so that the null lands in the table itself and no record keeps a dangling
    // pointer.
    for (Attribute*& pDecl : entry.stdNamespaceDecls) {
      delete pDecl;
      pDecl = nullptr;
    }
  }
  m_bInit = false;
}

const SoapKeywordEntry& SoapKeywordMapping::map(int version) {
  // Static because a reference to it is returned, which must stay valid after the call.
  static const SoapKeywordEntry kNone = {};
  if (version < 0 || version >= SOAP_VERSION_COUNT) return kNone;
  return m_Map[version];
}
