// File: SoapBody.h
// The body of a SOAP reply: a method or a fault.
#ifndef TESK_SOAP_SOAPBODY_H
#define TESK_SOAP_SOAPBODY_H

#include <vector>

#include "TeskTypes.h"

class Attribute;
class SoapFault;
class SoapMethod;
class SoapSerializer;

class SoapBody {
 public:
  SoapBody();
  // Destroys the method, the fault and the attributes.
  virtual ~SoapBody();
  SoapBody(const SoapBody&) = delete;
  SoapBody& operator=(const SoapBody&) = delete;

  // Replaces the method pointer (the old one is not destroyed); owned from
  // then on.
  void setSoapMethod(SoapMethod* method) { m_pSoapMethod = method; }
  // Makes fault the body's fault (owned from then on), destroying a different
  // fault it replaces.
  void setSoapFault(SoapFault* fault);
  SoapMethod* getSoapMethod() const { return m_pSoapMethod; }
  SoapFault* getSoapFault() const { return m_pSoapFault; }
  // Appends (owned from then on); 0.
  int addAttribute(Attribute* attribute);
  // Ready for the next message: destroys the attributes and the fault, and
  // keeps the method, emptied (SoapMethod::clear), for takeMethod.
  void clear();
  // An empty method for the body's next message: the one clear kept, or a
  // new one. Owned by the caller until it is installed with setSoapMethod.
  SoapMethod* takeMethod();

  // Writes the body: the fault if there is one, else the method, else a new
  // "Webservice failed" fault that the body keeps. 0, or -1 on failure (the
  // open elements are left open).
  int serialize(SoapSerializer& serializer, SOAP_VERSIONTag version);

 private:
  std::vector<Attribute*> m_attributes;  // owned
  SoapMethod* m_pSoapMethod;             // owned
  SoapFault* m_pSoapFault;               // owned
  SoapMethod* m_pSpareMethod;            // owned: an earlier message's method, emptied; or null
};

#endif
