// File: SoapBody.cpp
#include "soap/SoapBody.h"

#include "Attribute.h"
#include "TeskError.h"
#include "soap/SoapFault.h"
#include "soap/SoapMethod.h"
#include "soap/SoapSerializer.h"
#include "values/SoapEnvVersions.h"

SoapBody::SoapBody() : m_pSoapMethod(nullptr), m_pSoapFault(nullptr), m_pSpareMethod(nullptr) {}

SoapBody::~SoapBody() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  delete m_pSoapMethod;
  delete m_pSoapFault;
  delete m_pSpareMethod;
}

void SoapBody::clear() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  m_attributes.clear();
  delete m_pSoapFault;
  m_pSoapFault = nullptr;
  if (m_pSoapMethod) {
    m_pSoapMethod->clear();
    if (m_pSpareMethod == nullptr) {
      m_pSpareMethod = m_pSoapMethod;
    } else {
      delete m_pSoapMethod;
    }
    m_pSoapMethod = nullptr;
  }
}

SoapMethod* SoapBody::takeMethod() {
  SoapMethod* pMethod = m_pSpareMethod;
  m_pSpareMethod = nullptr;
  return pMethod ? pMethod : new SoapMethod();
}

void SoapBody::setSoapFault(SoapFault* fault) {
  // Setting the same fault again keeps it alive; a null argument deletes the held fault and lets
  // the method be written.
  if (fault != m_pSoapFault) delete m_pSoapFault;
  m_pSoapFault = fault;
}

int SoapBody::addAttribute(Attribute* attribute) {
  // Null is dropped here because serialize dereferences each entry unchecked.
  if (attribute) m_attributes.push_back(attribute);
  return 0;
}

int SoapBody::serialize(SoapSerializer& serializer, SOAP_VERSIONTag version) {
  // The version indexes the table of envelope rows, so it is checked before the lookup.
  if (version != SOAPVER_11 && version != SOAPVER_12) return -1;
  const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[version];
  serializer << "<" << row.pchPrefix << ":" << row.pchWords[KW_BODY];
  for (const Attribute* pAttr : m_attributes)
    if (pAttr->serialize(serializer) != 0) return -1;
  serializer << ">";
  if (m_pSoapFault) {
    if (m_pSoapFault->serialize(serializer, version) != 0) return -1;
  } else if (m_pSoapMethod) {
    if (m_pSoapMethod->serialize(serializer) != 0) return -1;
  } else {
    // Nothing to answer with: the reply says the service failed.
    m_pSoapFault = SoapFault::getSoapFault(SERVER_ENGINE_WEBSERVICEFAILED);
    if (m_pSoapFault->serialize(serializer, version) != 0) return -1;
  }
  serializer << "</" << row.pchPrefix << ":" << row.pchWords[KW_BODY] << ">";
  return 0;
}
