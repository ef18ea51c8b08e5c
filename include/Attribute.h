// File: Attribute.h
// An attribute or a namespace declaration of the SOAP object model: a local
// name, a prefix, a namespace URI and a value, all copied. An attribute is
// owned by whatever holds it (an envelope, a header, a method, a header block
// or an element). The value is written exactly as given: escape it first.
#ifndef TESK_ATTRIBUTE_H
#define TESK_ATTRIBUTE_H

#include <list>
#include <string>

#include "TeskGDefine.h"

class SoapSerializer;

class TESK_API Attribute {
 public:
  Attribute();
  // Null texts count as empty.
  Attribute(const char* localName, const char* prefix, const char* uri, const char* value);
  Attribute(const char* localName, const char* prefix, const char* value);
  Attribute(const Attribute& other);
  Attribute& operator=(const Attribute&) = delete;
  virtual ~Attribute();

  int setLocalName(const char* localName);
  int setPrefix(const char* prefix);
  int setUri(const char* uri);
  int setValue(const char* value);
  const char* getLocalName() const { return m_sLocalName.c_str(); }
  const char* getPrefix() const { return m_sPrefix.c_str(); }
  const char* getUri() const { return m_sUri.c_str(); }
  const char* getValue() const { return m_sValue.c_str(); }

  // A new copy, owned by the caller.
  Attribute* clone() const;
  // True when the attribute has a local name.
  bool isSerializable() const;

  // Writes ' [prefix:]localName="value"'; -1 (nothing written) without a local
  // name.
  int serialize(SoapSerializer& serializer) const;
  // The same, but an attribute with a namespace URI and no prefix takes the
  // serializer's prefix for it (kept in the attribute); a prefix generated here
  // is declared just before the attribute and its URI appended to namespaces.
  int serialize(SoapSerializer& serializer, std::list<std::string>& namespaces);

 private:
  std::string m_sLocalName;
  std::string m_sPrefix;
  std::string m_sUri;
  std::string m_sValue;
};

#endif
