// File: CharacterElement.h
// A text node of a header block's tree; its text is written verbatim.
#ifndef TESK_SOAP_CHARACTERELEMENT_H
#define TESK_SOAP_CHARACTERELEMENT_H

#include "BasicNode.h"

class CharacterElement : public BasicNode {
 public:
  CharacterElement();
  explicit CharacterElement(const char* value);  // copied
  CharacterElement(const CharacterElement& other);
  ~CharacterElement() override;

  int getNoOfChildren() override { return 0; }
  BasicNode* getFirstChild() override { return nullptr; }
  BasicNode* getLastChild() override { return nullptr; }
  BasicNode* getChild(int) override { return nullptr; }
  int addChild(BasicNode*) override { return -1; }
  NODE_TYPE getNodeType() override { return m_iNodeType; }
  const char* getValue() override { return m_pcValue; }
  int setValue(const char* value) override;
  int setURI(const char*) override { return -1; }
  int setLocalName(const char*) override { return -1; }
  int setPrefix(const char*) override { return -1; }
  // -1 without text; otherwise writes the text verbatim: 0.
  int serialize(SoapSerializer& serializer) override;
  // Writes nothing: 0 (text nodes are always written with the first form).
  int serialize(SoapSerializer& serializer, std::list<std::string>& namespaces) override;
  BasicNode* clone() override;
  const char* getLocalName() const override { return nullptr; }
  const char* getURI() const override { return nullptr; }
  const char* getAttributeValue(const char*, const char*) const override { return nullptr; }

  // The two texts are equal.
  bool operator==(const CharacterElement& other) const;
};

#endif
