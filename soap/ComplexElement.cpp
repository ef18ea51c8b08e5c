// File: ComplexElement.cpp
#include "soap/ComplexElement.h"

#include <cstring>

#include "soap/SoapSerializer.h"

namespace {
// Builds an element with owned child nodes and writes the tree by recursion, start tag first, then
// children, then end tag. The one-argument serialize uses the stored prefix as it is, while the
// form with a list asks the serializer for one when only a URI is set. That list is passed down to
// child elements and not changed here.
const char* orEmpty(const char* pcText) { return pcText ? pcText : ""; }
}  // namespace

ComplexElement::ComplexElement() : BasicNode(NODE_ELEMENT), m_iNoOfChildren(0) {}

ComplexElement::ComplexElement(const char* localName, const char* prefix, const char* uri)
    : BasicNode(NODE_ELEMENT),
      m_iNoOfChildren(0),
      m_sPrefix(orEmpty(prefix)),
      m_sLocalName(orEmpty(localName)),
      m_sURI(orEmpty(uri)) {}

ComplexElement::ComplexElement(const ComplexElement& other)
    : BasicNode(other),
      m_iNoOfChildren(other.m_iNoOfChildren),
      m_sPrefix(other.m_sPrefix),
      m_sLocalName(other.m_sLocalName),
      m_sURI(other.m_sURI) {
  m_children.reserve(other.m_children.size());
  for (BasicNode* pChild : other.m_children) m_children.push_back(pChild->clone());
  for (const Attribute* pAttr : other.m_attributes) m_attributes.push_back(pAttr->clone());
}

ComplexElement::~ComplexElement() {
  for (BasicNode* pChild : m_children) delete pChild;
  for (Attribute* pAttr : m_attributes) delete pAttr;
}

void ComplexElement::addAttribute(Attribute* pAttribute) {
  if (pAttribute != nullptr) m_attributes.push_back(pAttribute);
}

const char* ComplexElement::getAttributeValue(const char* localName, const char* uri) const {
  const char* pcUri = orEmpty(uri);
  for (const Attribute* pAttr : m_attributes) {
    if (std::strcmp(pAttr->getLocalName(), orEmpty(localName)) == 0 && std::strcmp(pAttr->getUri(), pcUri) == 0)
      return pAttr->getValue();
  }
  return nullptr;
}

BasicNode* ComplexElement::getFirstChild() { return m_children.empty() ? nullptr : m_children.front(); }

BasicNode* ComplexElement::getLastChild() { return m_children.empty() ? nullptr : m_children.back(); }

BasicNode* ComplexElement::getChild(int position) {
  // Positions count from 1: with three children, 3 gives the last one and 4 gives null.
  if (m_children.empty() || position > static_cast<int>(m_children.size())) return nullptr;
  if (position < 1) return m_children.front();  // intended: 0 and below give the first child
  return m_children[position - 1];
}

int ComplexElement::addChild(BasicNode* child) {
  if (child == nullptr) return -1;
  // The destructor deletes the node from here on, so it must come from new and belong to one
  // parent only.
  m_children.push_back(child);
  ++m_iNoOfChildren;
  return 0;
}

int ComplexElement::setURI(const char* uri) {
  m_sURI = orEmpty(uri);
  return 0;
}

int ComplexElement::setLocalName(const char* localName) {
  m_sLocalName = orEmpty(localName);
  return 0;
}

int ComplexElement::setPrefix(const char* prefix) {
  m_sPrefix = orEmpty(prefix);
  return 0;
}

int ComplexElement::serialize(SoapSerializer& serializer) {
  if (m_sLocalName.empty()) return -1;
  serializer << "<";
  if (!m_sPrefix.empty()) serializer << m_sPrefix.c_str() << ":";
  serializer << m_sLocalName.c_str();
  if (!m_sPrefix.empty() && !m_sURI.empty())
    serializer << " xmlns:" << m_sPrefix.c_str() << "=\"" << m_sURI.c_str() << "\"";
  for (const Attribute* pAttr : m_attributes) pAttr->serialize(serializer);
  serializer << ">";
  for (BasicNode* pChild : m_children) pChild->serialize(serializer);
  serializer << "</";
  if (!m_sPrefix.empty()) serializer << m_sPrefix.c_str() << ":";
  serializer << m_sLocalName.c_str() << ">";
  return 0;
}

int ComplexElement::serialize(SoapSerializer& serializer, std::list<std::string>& namespaces) {
  if (m_sLocalName.empty()) return -1;
  const char* pcPrefix = m_sPrefix.c_str();
  bool isNew = false;
  if (m_sPrefix.empty() && !m_sURI.empty()) pcPrefix = serializer.getNamespacePrefix(m_sURI.c_str(), isNew);
  serializer << "<";
  if (*pcPrefix) serializer << pcPrefix << ":";
  serializer << m_sLocalName.c_str();
  if (isNew) serializer << " xmlns:" << pcPrefix << "=\"" << m_sURI.c_str() << "\"";
  for (Attribute* pAttr : m_attributes) pAttr->serialize(serializer, namespaces);
  serializer << ">";
  for (BasicNode* pChild : m_children) {
    if (pChild->getNodeType() == NODE_ELEMENT)
      pChild->serialize(serializer, namespaces);
    else
      pChild->serialize(serializer);
  }
  serializer << "</";
  if (*pcPrefix) serializer << pcPrefix << ":";
  serializer << m_sLocalName.c_str() << ">";
  // A prefix generated here is declared on this element only: forget it once
  // the element ends, so that a sibling in the same namespace declares its own.
  if (isNew) serializer.removeNamespacePrefix(m_sURI.c_str());
  return 0;
}

BasicNode* ComplexElement::clone() { return new ComplexElement(*this); }
