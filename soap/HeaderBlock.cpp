// File: HeaderBlock.cpp
#include "soap/HeaderBlock.h"

#include <memory>
#include <string>

#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/SoapSerializer.h"
#include "values/SoapEnvVersions.h"
#include "values/SoapNamespaces.h"

namespace {
// Builds a header block out of attributes, namespace declarations and child nodes, and writes it
// as one element. The create methods make nodes and attributes, and whatever is attached to the
// block is deleted by its destructor. While writing, serialize shares one list of newly generated
// namespace URIs with its attributes and child elements, then uses it to make the serializer
// forget those prefixes.
const char* orEmpty(const char* pcText) { return pcText ? pcText : ""; }

BasicNode* makeNode(NODE_TYPE type, const char* localName, const char* prefix, const char* uri, const char* value) {
  switch (type) {
    case NODE_ELEMENT:
      return new ComplexElement(localName, prefix, uri);
    case NODE_CHARACTER:
      return new CharacterElement(value);
  }
  return nullptr;
}

// The standard attributes (local name, value) by version; a null name: none.
struct StdAttr {
  const char* pcName;
  const char* pcValue;
};
// These strings live as long as the program, so the c_str() pointers placed in a StdAttr stay
// valid after stdAttribute returns.
const std::string kRoleNext = std::string(SOAP12_ENVELOPE_URI) + "/role/next";
const std::string kRoleNone = std::string(SOAP12_ENVELOPE_URI) + "/role/none";
const std::string kRoleUltimate = std::string(SOAP12_ENVELOPE_URI) + "/role/ultimateReceiver";
constexpr char kActorNext[] = "http://schemas.xmlsoap.org/soap/actor/next";

// The role attributes exist only for SOAP 1.2 and the actor only for 1.1; the other pairings give
// a null name. mustUnderstand exists in both, but true is written as 1 in SOAP 1.1 and as true in
// 1.2.
StdAttr stdAttribute(HEADER_BLOCK_STD_ATTR_TYPE type, SOAP_VERSIONTag version) {
  const bool v11 = version == SOAPVER_11;
  switch (type) {
    case STDATTR_ROLE_NEXT:
      return v11 ? StdAttr{nullptr, nullptr} : StdAttr{"role", kRoleNext.c_str()};
    case STDATTR_ROLE_NONE:
      return v11 ? StdAttr{nullptr, nullptr} : StdAttr{"role", kRoleNone.c_str()};
    case STDATTR_ROLE_ULTIMATE_RECEIVER:
      return v11 ? StdAttr{nullptr, nullptr} : StdAttr{"role", kRoleUltimate.c_str()};
    case STDATTR_ACTOR_NEXT:
      return v11 ? StdAttr{"actor", kActorNext} : StdAttr{nullptr, nullptr};
    case STDATTR_MUSTUNDERSTAND_TRUE:
      return {"mustUnderstand", v11 ? "1" : "true"};
    case STDATTR_MUSTUNDERSTAND_FALSE:
      return {"mustUnderstand", v11 ? "0" : "false"};
  }
  return {nullptr, nullptr};
}
}  // namespace

HeaderBlock::HeaderBlock() : m_iNoOFChildren(0) {}

HeaderBlock::HeaderBlock(const char* localName, const char* uri)
    : m_iNoOFChildren(0), m_localname(orEmpty(localName)), m_uri(orEmpty(uri)) {}

HeaderBlock::HeaderBlock(const HeaderBlock& other)
    : IHeaderBlock(other),
      m_iNoOFChildren(other.m_iNoOFChildren),
      m_localname(other.m_localname),
      m_prefix(other.m_prefix),
      m_uri(other.m_uri) {
  // Owned nodes are cloned rather than shared, since both blocks delete theirs on destruction.
  for (BasicNode* pChild : other.m_children) m_children.push_back(pChild->clone());
  for (Attribute* pAttr : other.m_attributes) m_attributes.push_back(pAttr->clone());
  for (Attribute* pDecl : other.m_namespaceDecls) m_namespaceDecls.push_back(pDecl->clone());
}

HeaderBlock::~HeaderBlock() {
  for (BasicNode* pChild : m_children) delete pChild;
  for (Attribute* pAttr : m_attributes) delete pAttr;
  for (Attribute* pDecl : m_namespaceDecls) delete pDecl;
}

BasicNode* HeaderBlock::getFirstChild() { return m_children.empty() ? nullptr : m_children.front(); }

BasicNode* HeaderBlock::getLastChild() { return m_children.empty() ? nullptr : m_children.back(); }

BasicNode* HeaderBlock::getChild(int position) {
  // Positions count from 1 here, whereas getAttribute counts from 0.
  if (m_children.empty() || position > static_cast<int>(m_children.size())) return nullptr;
  if (position < 1) return m_children.front();  // intended: 0 and below give the first child
  return m_children[position - 1];
}

BasicNode* HeaderBlock::createChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                                    const char* value) {
  return makeNode(type, localName, prefix, uri, value);
}

BasicNode* HeaderBlock::createImmediateChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                                             const char* value) {
  std::unique_ptr<BasicNode> pNode(makeNode(type, localName, prefix, uri, value));
  // Owned here until the list holds it.
  if (pNode && addChild(pNode.get()) == 0) return pNode.release();
  return nullptr;
}

BasicNode* HeaderBlock::createChild(NODE_TYPE type) { return makeNode(type, nullptr, nullptr, nullptr, nullptr); }

BasicNode* HeaderBlock::createImmediateChild(NODE_TYPE type) {
  std::unique_ptr<BasicNode> pNode(makeNode(type, nullptr, nullptr, nullptr, nullptr));
  // Owned here until the list holds it.
  if (pNode && addChild(pNode.get()) == 0) return pNode.release();
  return nullptr;
}

Attribute* HeaderBlock::createStdAttribute(HEADER_BLOCK_STD_ATTR_TYPE type, SOAP_VERSIONTag version) {
  if (version != SOAPVER_11 && version != SOAPVER_12) return nullptr;
  const StdAttr attr = stdAttribute(type, version);
  if (attr.pcName == nullptr) return nullptr;
  // Owned here until the list holds it.
  std::unique_ptr<Attribute> pAttr(
      new Attribute(attr.pcName, gs_SoapEnvVersionsStruct[version].pchPrefix, "", attr.pcValue));
  m_attributes.push_back(pAttr.get());
  return pAttr.release();
}

Attribute* HeaderBlock::createAttribute(const char* localName, const char* prefix, const char* uri, const char* value) {
  std::unique_ptr<Attribute> pAttr(new Attribute(localName, prefix, uri, value));
  m_attributes.push_back(pAttr.get());
  return pAttr.release();
}

Attribute* HeaderBlock::createAttribute(const char* localName, const char* prefix, const char* value) {
  return createAttribute(localName, prefix, "", value);
}

int HeaderBlock::addChild(BasicNode* child) {
  if (child == nullptr) return -1;
  m_children.push_back(child);
  ++m_iNoOFChildren;
  return 0;
}

int HeaderBlock::setLocalName(const char* localName) {
  m_localname = orEmpty(localName);
  return 0;
}

int HeaderBlock::setUri(const char* uri) {
  m_uri = orEmpty(uri);
  return 0;
}

IHeaderBlock* HeaderBlock::clone() { return new HeaderBlock(*this); }

int HeaderBlock::addAttribute(Attribute* attribute) {
  // Null is ignored and still reported as 0, unlike addChild, which returns -1 for it.
  if (attribute) m_attributes.push_back(attribute);
  return 0;
}

void HeaderBlock::removeAttribute(int index) {
  if (index < 0 || index >= getNoOfAttributes()) return;
  delete m_attributes[index];
  m_attributes.erase(m_attributes.begin() + index);
}

int HeaderBlock::addNamespaceDecl(Attribute* attribute) {
  if (attribute) m_namespaceDecls.push_back(attribute);
  return 0;
}

int HeaderBlock::serialize(SoapSerializer& serializer) {
  if (m_localname.empty()) return -1;
  std::list<std::string> namespaces;  // URIs whose prefixes were generated for this block
  int iStatus = 0;
  serializer << "<";
  // A block without a namespace is written unqualified: an empty namespace
  // cannot be bound to a prefix.
  if (m_prefix.empty() && !m_uri.empty()) {
    bool isNew = false;
    m_prefix = serializer.getNamespacePrefix(m_uri.c_str(), isNew);
    if (isNew) namespaces.push_back(m_uri);
  }
  if (!m_prefix.empty()) serializer << m_prefix.c_str() << ":";
  serializer << m_localname.c_str();
  if (!m_uri.empty()) serializer << " xmlns:" << m_prefix.c_str() << "=\"" << m_uri.c_str() << "\"";
  // Prefixes declared elsewhere in the reply are not declared around the
  // block: its attributes and elements get prefixes declared inside it.
  serializer.setPrefixesAside(m_uri.c_str());
  for (Attribute* pAttr : m_attributes) {
    if (pAttr->serialize(serializer, namespaces) != 0) {
      iStatus = -1;
      break;
    }
  }
  if (iStatus == 0) {
    for (Attribute* pDecl : m_namespaceDecls) pDecl->serialize(serializer);
    serializer << ">";
    for (BasicNode* pChild : m_children) {
      if (pChild->getNodeType() == NODE_ELEMENT)
        pChild->serialize(serializer, namespaces);
      else
        pChild->serialize(serializer);
    }
    serializer << "</";
    if (!m_prefix.empty()) serializer << m_prefix.c_str() << ":";
    serializer << m_localname.c_str() << ">";
    for (const std::string& sUri : namespaces) serializer.removeNamespacePrefix(sUri.c_str());
  }
  serializer.restorePrefixesSetAside();
  // The block's prefix lives for one write only.
  m_prefix.clear();
  return iStatus;
}
