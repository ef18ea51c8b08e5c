// File: SoapMethod.h
// The RPC reply element: a name in a namespace, its attributes and its output
// parameters in order of addition.
#ifndef TESK_SOAP_SOAPMETHOD_H
#define TESK_SOAP_SOAPMETHOD_H

#include <string>
#include <vector>

#include "soap/ISoapMethod.h"

class Attribute;
class Param;
class SoapSerializer;

class SoapMethod : public ISoapMethod {
 public:
  SoapMethod();
  // Destroys the attributes and the parameters.
  ~SoapMethod() override;
  SoapMethod(const SoapMethod&) = delete;
  SoapMethod& operator=(const SoapMethod&) = delete;

  int setLocalName(const char* localName) override;
  int setUri(const char* uri) override;
  int setPrefix(const char* prefix) override;

  // Appends param (owned from then on); null is ignored.
  void addOutputParam(Param* param);
  // Appends attribute (owned from then on); 0.
  int addAttribute(Attribute* attribute);
  const char* getMethodName() const { return m_strLocalname.c_str(); }
  const char* getPrefix() const { return m_strPrefix.c_str(); }
  const char* getUri() const { return m_strUri.c_str(); }
  int getNoOfOutputParams() const { return static_cast<int>(m_OutputParams.size()); }
  // True when both the prefix and the URI are non-empty.
  bool isSerializable() const;
  // Empties the texts and both lists without destroying their members; 0.
  int reset();
  // Destroys the attributes, empties the parameters (Param::clear; a few are
  // kept for takeParam, the others destroyed) and the texts, keeping their
  // storage: the method is ready for another message.
  void clear();
  // An empty parameter: one that clear kept, or a new one. Owned by the
  // caller until it is added with addOutputParam.
  Param* takeParam();

  // Writes the element: 0, or -1 (nothing written) without prefix or URI, or
  // the first failing parameter's result (the element is left open).
  int serialize(SoapSerializer& serializer);

 private:
  std::vector<Attribute*> m_attributes;  // owned
  std::string m_strPrefix;               // namespace prefix of the element
  std::string m_strLocalname;            // element name
  std::string m_strUri;                  // namespace URI of the element
  std::vector<Param*> m_OutputParams;    // owned; written in order of addition
  std::vector<Param*> m_SpareParams;     // owned: emptied parameters of earlier messages
  static constexpr size_t kSpareParams = 8;
};

#endif
