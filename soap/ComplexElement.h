// File: ComplexElement.h
// An element node of a header block's tree: a name, a prefix, a namespace
// URI, owned attributes and owned children.
#ifndef TESK_SOAP_COMPLEXELEMENT_H
#define TESK_SOAP_COMPLEXELEMENT_H

#include <string>
#include <vector>

#include "Attribute.h"
#include "BasicNode.h"

class ComplexElement : public BasicNode {
 public:
  ComplexElement();
  // Copies the three texts (null counts as empty).
  ComplexElement(const char* localName, const char* prefix, const char* uri);
  // Copies the texts and clones every child.
  ComplexElement(const ComplexElement& other);
  ~ComplexElement() override;

  int getNoOfChildren() override { return m_iNoOfChildren; }
  BasicNode* getFirstChild() override;
  BasicNode* getLastChild() override;
  BasicNode* getChild(int position) override;
  int addChild(BasicNode* child) override;
  NODE_TYPE getNodeType() override { return m_iNodeType; }
  const char* getValue() override { return nullptr; }
  int setValue(const char*) override { return -1; }
  int setURI(const char* uri) override;
  int setLocalName(const char* localName) override;
  int setPrefix(const char* prefix) override;
  int serialize(SoapSerializer& serializer) override;
  int serialize(SoapSerializer& serializer, std::list<std::string>& namespaces) override;
  BasicNode* clone() override;

  const char* getLocalName() const override { return m_sLocalName.c_str(); }
  const char* getPrefix() const { return m_sPrefix.c_str(); }
  const char* getURI() const override { return m_sURI.c_str(); }
  const char* getAttributeValue(const char* localName, const char* uri) const override;
  // Appends an attribute, which the element then owns (written after the
  // element's name).
  void addAttribute(Attribute* pAttribute);
  // True when the element has a local name.
  bool isSerializable() const { return !m_sLocalName.empty(); }

 private:
  int m_iNoOfChildren;
  std::vector<BasicNode*> m_children;    // owned
  std::vector<Attribute*> m_attributes;  // owned
  std::string m_sPrefix;
  std::string m_sLocalName;
  std::string m_sURI;
};

#endif
