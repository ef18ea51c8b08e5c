// File: SoapMethod.cpp
#include "soap/SoapMethod.h"

#include <list>
#include <new>
#include <string>

#include "Attribute.h"
#include "soap/Param.h"
#include "soap/SoapSerializer.h"

// Gathers a prefix, URI, local name, attributes and parameters, which serialize then streams into
// a SoapSerializer as one element. Added pointers stay with the object until clear or the
// destructor disposes of them. Between messages clear moves emptied parameters to a spare list,
// which takeParam draws on before it allocates.
SoapMethod::SoapMethod() {}

SoapMethod::~SoapMethod() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  for (Param* pParam : m_OutputParams) delete pParam;
  for (Param* pParam : m_SpareParams) delete pParam;
}

int SoapMethod::setLocalName(const char* localName) {
  m_strLocalname = localName ? localName : "";
  return 0;
}

int SoapMethod::setUri(const char* uri) {
  m_strUri = uri ? uri : "";
  return 0;
}

int SoapMethod::setPrefix(const char* prefix) {
  m_strPrefix = prefix ? prefix : "";
  return 0;
}

void SoapMethod::addOutputParam(Param* param) {
  if (param) m_OutputParams.push_back(param);
}

int SoapMethod::addAttribute(Attribute* attribute) {
  if (attribute) m_attributes.push_back(attribute);
  return 0;
}

bool SoapMethod::isSerializable() const { return !m_strPrefix.empty() && !m_strUri.empty(); }

int SoapMethod::reset() {
  m_strPrefix.clear();
  m_strLocalname.clear();
  m_strUri.clear();
  m_attributes.clear();
  m_OutputParams.clear();
  return 0;
}

void SoapMethod::clear() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  for (Param* pParam : m_OutputParams) {
    // With 5 spares held and 6 parameters to empty, the first 3 fill the list to 8 and the other 3
    // are deleted.
    if (m_SpareParams.size() < kSpareParams) {
      pParam->clear();
      // Called from the engine's destructor (through SoapSerializer::init):
      // when memory is short the parameter is simply destroyed.
      try {
        m_SpareParams.push_back(pParam);
      } catch (const std::bad_alloc&) {
        delete pParam;
      }
    } else {
      delete pParam;
    }
  }
  // reset only forgets the pointers, so it must follow the loops that delete or move what they
  // point to.
  reset();
}

Param* SoapMethod::takeParam() {
  if (m_SpareParams.empty()) return new Param();
  Param* pParam = m_SpareParams.back();
  // Taken off the list, or the destructor would also delete a parameter the caller now owns.
  m_SpareParams.pop_back();
  return pParam;
}

int SoapMethod::serialize(SoapSerializer& serializer) {
  if (!isSerializable()) return -1;
  serializer << "<" << m_strPrefix.c_str() << ":" << m_strLocalname.c_str() << " xmlns:" << m_strPrefix.c_str() << "=\""
             << m_strUri.c_str() << "\"";
  std::list<std::string> namespaces;  // URIs whose prefixes the attributes generated
  for (Attribute* pAttr : m_attributes) pAttr->serialize(serializer, namespaces);
  serializer << ">";
  for (Param* pParam : m_OutputParams) {
    const int iStatus = pParam->serialize(serializer);
    if (iStatus != 0) return iStatus;
  }
  serializer << "</" << m_strPrefix.c_str() << ":" << m_strLocalname.c_str() << ">";
  // Removed only after the end tag: prefixes bound inside this element mean nothing beyond it, so
  // a later use of the URI gets a new one.
  for (const std::string& sUri : namespaces) serializer.removeNamespacePrefix(sUri.c_str());
  return 0;
}
