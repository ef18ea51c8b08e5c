// File: SoapEnvelope.cpp
#include "soap/SoapEnvelope.h"

#include "Attribute.h"
#include "soap/SoapBody.h"
#include "soap/SoapHeader.h"
#include "soap/SoapSerializer.h"
#include "values/SoapEnvVersions.h"

// Collects the parts of one SOAP message and writes them out as the envelope element. Header,
// body, attributes and extra namespace declarations belong to the envelope, while the standard
// declarations are borrowed and must outlive their use here. Between messages, clear parks one
// emptied header, which takeHeader hands out again and setSoapHeader installs. Element names and
// prefix come from the version's row, not from the prefix set here.
SoapEnvelope::SoapEnvelope() : m_pSoapHeader(nullptr), m_pSoapBody(nullptr) {
  // Every reply carries the three standard declarations: one allocation for them.
  m_StandardNamespaceDecls.reserve(3);
}

SoapEnvelope::~SoapEnvelope() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  for (Attribute* pDecl : m_namespaceDecls) delete pDecl;
  delete m_pSoapHeader;
  delete m_pSpareHeader;
  delete m_pSoapBody;
}

void SoapEnvelope::clear() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  m_attributes.clear();
  for (Attribute* pDecl : m_namespaceDecls) delete pDecl;
  m_namespaceDecls.clear();
  m_StandardNamespaceDecls.clear();
  // At most one spare is kept. A message that got a new header while a spare was waiting ends with
  // two, and the installed one is destroyed.
  if (m_pSoapHeader) {
    m_pSoapHeader->clear();
    if (m_pSpareHeader == nullptr) {
      m_pSpareHeader = m_pSoapHeader;
    } else {
      delete m_pSoapHeader;
    }
    m_pSoapHeader = nullptr;
  }
  m_sPrefix.clear();
  if (m_pSoapBody) m_pSoapBody->clear();
}

SoapHeader* SoapEnvelope::takeHeader() {
  SoapHeader* pHeader = m_pSpareHeader;
  // Ownership passes to the caller, so the spare must be forgotten or the destructor would delete
  // it a second time.
  m_pSpareHeader = nullptr;
  return pHeader ? pHeader : new SoapHeader();
}

int SoapEnvelope::addAttribute(Attribute* attribute) {
  if (attribute) m_attributes.push_back(attribute);
  return 0;
}

int SoapEnvelope::addNamespaceDecl(Attribute* attribute) {
  if (attribute) m_namespaceDecls.push_back(attribute);
  return 0;
}

int SoapEnvelope::addStandardNamespaceDecl(const Attribute* attribute) {
  if (attribute) m_StandardNamespaceDecls.push_back(attribute);
  return 0;
}

int SoapEnvelope::setPrefix(const char* prefix) {
  m_sPrefix = prefix ? prefix : "";
  return 0;
}

int SoapEnvelope::serialize(SoapSerializer& serializer, SOAP_VERSIONTag version) {
  // Checked before the version indexes the table, and before any output is written.
  if (version != SOAPVER_11 && version != SOAPVER_12) return -1;
  const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[version];
  serializer << "<" << row.pchPrefix << ":" << row.pchWords[KW_ENVELOPE];
  for (const Attribute* pDecl : m_StandardNamespaceDecls) pDecl->serialize(serializer);
  for (const Attribute* pDecl : m_namespaceDecls) pDecl->serialize(serializer);
  for (const Attribute* pAttr : m_attributes) pAttr->serialize(serializer);
  serializer << ">";
  if (m_pSoapHeader && m_pSoapHeader->serialize(serializer, version) != 0) return -1;
  if (m_pSoapBody && m_pSoapBody->serialize(serializer, version) != 0) return -1;
  serializer << "</" << row.pchPrefix << ":" << row.pchWords[KW_ENVELOPE] << ">";
  return 0;
}
