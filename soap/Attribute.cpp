// File: Attribute.cpp
#include "Attribute.h"

#include "soap/SoapSerializer.h"

namespace {
// Builds an XML attribute from copied texts and writes it into a start tag that the caller has
// left open. The plain serialize uses just the stored prefix. The form with a list can also obtain
// a prefix from the URI, and it reports each newly generated one through the list so that the
// caller can drop it later.
const char* orEmpty(const char* pcText) { return pcText ? pcText : ""; }
}  // namespace

Attribute::Attribute() {}

Attribute::Attribute(const char* localName, const char* prefix, const char* uri, const char* value)
    : m_sLocalName(orEmpty(localName)), m_sPrefix(orEmpty(prefix)), m_sUri(orEmpty(uri)), m_sValue(orEmpty(value)) {}

Attribute::Attribute(const char* localName, const char* prefix, const char* value)
    : Attribute(localName, prefix, "", value) {}

Attribute::Attribute(const Attribute& other)
    : m_sLocalName(other.m_sLocalName), m_sPrefix(other.m_sPrefix), m_sUri(other.m_sUri), m_sValue(other.m_sValue) {}

Attribute::~Attribute() {}

int Attribute::setLocalName(const char* localName) {
  m_sLocalName = orEmpty(localName);
  return 0;
}

int Attribute::setPrefix(const char* prefix) {
  m_sPrefix = orEmpty(prefix);
  return 0;
}

int Attribute::setUri(const char* uri) {
  m_sUri = orEmpty(uri);
  return 0;
}

int Attribute::setValue(const char* value) {
  m_sValue = orEmpty(value);
  return 0;
}

Attribute* Attribute::clone() const { return new Attribute(*this); }

bool Attribute::isSerializable() const { return !m_sLocalName.empty(); }

int Attribute::serialize(SoapSerializer& serializer) const {
  if (m_sLocalName.empty()) return -1;
  serializer << " ";
  if (!m_sPrefix.empty()) serializer << m_sPrefix.c_str() << ":";
  serializer << m_sLocalName.c_str() << "=\"" << m_sValue.c_str() << "\"";
  return 0;
}

int Attribute::serialize(SoapSerializer& serializer, std::list<std::string>& namespaces) {
  if (m_sLocalName.empty()) return -1;
  serializer << " ";
  // A stored prefix wins over the URI and is written without a declaration, which then has to come
  // from elsewhere in the output.
  if (!m_sPrefix.empty()) {
    serializer << m_sPrefix.c_str() << ":";
  } else if (!m_sUri.empty()) {
    // The prefix is looked up for every write and not kept: a prefix generated
    // here is forgotten by the serializer once the enclosing element ends, and
    // a later write must declare it again.
    bool isNew = false;
    const char* pcPrefix = serializer.getNamespacePrefix(m_sUri.c_str(), isNew);
    // With URI urn:a, a new prefix ns1, name n and value v, the output is xmlns:ns1="urn:a"
    // ns1:n="v"; the space after the declaration keeps the two attributes apart.
    if (isNew) {
      namespaces.push_back(m_sUri);
      serializer << "xmlns:" << pcPrefix << "=\"" << m_sUri.c_str() << "\" ";
    }
    serializer << pcPrefix << ":";
  }
  serializer << m_sLocalName.c_str() << "=\"" << m_sValue.c_str() << "\"";
  return 0;
}
