// File: SoapEnvelope.h
// The envelope of a SOAP message: an optional header, a body, attributes and
// namespace declarations. The serializer builds one per reply; the
// deserializer builds one for the request.
#ifndef TESK_SOAP_SOAPENVELOPE_H
#define TESK_SOAP_SOAPENVELOPE_H

#include <string>
#include <vector>

#include "TeskTypes.h"

class Attribute;
class SoapBody;
class SoapHeader;
class SoapSerializer;

class SoapEnvelope {
 public:
  SoapEnvelope();
  // Destroys the header, the body, the attributes and the namespace
  // declarations (not the standard declarations).
  virtual ~SoapEnvelope();
  SoapEnvelope(const SoapEnvelope&) = delete;
  SoapEnvelope& operator=(const SoapEnvelope&) = delete;

  // Replace the pointer (the old object is not destroyed); owned from then on.
  void setSoapHeader(SoapHeader* header) { m_pSoapHeader = header; }
  void setSoapBody(SoapBody* body) { m_pSoapBody = body; }
  SoapHeader* getSoapHeader() const { return m_pSoapHeader; }
  SoapBody* getSoapBody() const { return m_pSoapBody; }
  // Append (owned from then on); 0.
  int addAttribute(Attribute* attribute);
  int addNamespaceDecl(Attribute* attribute);
  // Appends a shared declaration (not owned); 0.
  int addStandardNamespaceDecl(const Attribute* attribute);
  int setPrefix(const char* prefix);
  // Ready for the next message: takes the header out (emptied, it is kept
  // for takeHeader), destroys the attributes and the namespace declarations,
  // forgets the standard declarations and the prefix, and empties the body
  // (SoapBody::clear), keeping the storage for reuse.
  void clear();
  // An empty header: the one clear kept, or a new one. Owned by the caller
  // until it is installed with setSoapHeader.
  SoapHeader* takeHeader();

  const std::vector<Attribute*>& attributes() const { return m_attributes; }
  const std::vector<Attribute*>& namespaceDecls() const { return m_namespaceDecls; }
  const std::vector<const Attribute*>& standardNamespaceDecls() const { return m_StandardNamespaceDecls; }

  // Writes the envelope in that version: 0, or -1 when the header or the body
  // could not be written (the open elements are left open).
  int serialize(SoapSerializer& serializer, SOAP_VERSIONTag version);

 private:
  SoapHeader* m_pSoapHeader;                               // owned; null until a header is installed
  SoapHeader* m_pSpareHeader = nullptr;                    // owned: an earlier message's header, emptied; or null
  SoapBody* m_pSoapBody;                                   // owned
  std::vector<Attribute*> m_attributes;                    // owned; written after the declarations
  std::vector<Attribute*> m_namespaceDecls;                // owned; extra namespace declarations
  std::vector<const Attribute*> m_StandardNamespaceDecls;  // not owned: the keyword records'
  std::string m_sPrefix;                                   // stored only
};

#endif
