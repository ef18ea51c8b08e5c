// File: HeaderBlock.h
// A SOAP header block: the block's root element with its attributes,
// namespace declarations and a tree of child nodes, all owned.
#ifndef TESK_SOAP_HEADERBLOCK_H
#define TESK_SOAP_HEADERBLOCK_H

#include <string>
#include <vector>

#include "IHeaderBlock.h"

class SoapSerializer;

class HeaderBlock : public IHeaderBlock {
 public:
  HeaderBlock();
  // Copies the texts; the prefix stays empty.
  HeaderBlock(const char* localName, const char* uri);
  // Deep: texts, cloned children, attributes and namespace declarations.
  HeaderBlock(const HeaderBlock& other);
  HeaderBlock& operator=(const HeaderBlock&) = delete;
  ~HeaderBlock() override;

  BasicNode* getFirstChild() override;
  int getNoOfChildren() override { return m_iNoOFChildren; }
  BasicNode* createChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                         const char* value) override;
  BasicNode* createImmediateChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                                  const char* value) override;
  Attribute* createStdAttribute(HEADER_BLOCK_STD_ATTR_TYPE type, SOAP_VERSIONTag version) override;
  Attribute* createAttribute(const char* localName, const char* prefix, const char* uri, const char* value) override;
  Attribute* createAttribute(const char* localName, const char* prefix, const char* value) override;
  BasicNode* createImmediateChild(NODE_TYPE type) override;
  BasicNode* createChild(NODE_TYPE type) override;
  BasicNode* getLastChild() override;
  BasicNode* getChild(int position) override;
  int addChild(BasicNode* child) override;
  int setLocalName(const char* localName) override;
  int setUri(const char* uri) override;
  IHeaderBlock* clone() override;

  // Append (owned from then on); 0.
  int addAttribute(Attribute* attribute);
  int addNamespaceDecl(Attribute* attribute);

  const char* getLocalName() const { return m_localname.c_str(); }
  const char* getUri() const { return m_uri.c_str(); }
  int getNoOfAttributes() const { return static_cast<int>(m_attributes.size()); }
  // Counted from 0; null outside the list.
  Attribute* getAttribute(int index) const {
    return index >= 0 && index < getNoOfAttributes() ? m_attributes[index] : nullptr;
  }
  // Destroys the attribute at index (counted from 0); nothing outside the list.
  void removeAttribute(int index);

  // Writes the block, declaring its own namespace. A prefix generated for the
  // block, its attributes or its elements lasts for this write only; one that
  // the rest of the reply holds (the method's) is not used inside the block,
  // where it is not declared. A block without a namespace URI is written
  // unqualified. 0, or -1 when the block has no local name (nothing written)
  // or an attribute could not be written (the block is left open).
  int serialize(SoapSerializer& serializer);

 private:
  int m_iNoOFChildren;
  std::vector<BasicNode*> m_children;  // owned
  std::string m_localname;
  std::string m_prefix;  // set only while the block is written
  std::string m_uri;
  std::vector<Attribute*> m_attributes;      // owned
  std::vector<Attribute*> m_namespaceDecls;  // owned
};

#endif
