// File: SoapFault.h
// The body content of a fault reply, and the fault table that maps each error
// code to a SOAP faultcode and faultstring.
#ifndef TESK_SOAP_SOAPFAULT_H
#define TESK_SOAP_SOAPFAULT_H

#include <string>

#include "TeskTypes.h"

class Param;
class SoapSerializer;

// One record of the fault table; null texts in records without an entry.
struct SoapFaultStruct {
  const char* pcFaultcode;
  const char* pcFaultstring;
  const char* pcFaultactor;
  const char* pcFaultDetail;
};

class SoapFault {
 public:
  SoapFault();
  // Stores the four texts only (no element parameters are made).
  SoapFault(const std::string& faultcode, const std::string& faultstring, const std::string& faultactor,
            const std::string& detail);
  // Destroys the parameters that are set.
  virtual ~SoapFault();
  SoapFault(const SoapFault&) = delete;
  SoapFault& operator=(const SoapFault&) = delete;

  // Publishes the fault table; a second call does nothing.
  static void initialize();
  // A new fault (owned by the caller) for an error code: faultcode
  // "SOAP-ENV:" and the table's code, the table's faultstring, no faultactor
  // and an empty text detail. A code without a record
  // gives "SOAP-ENV:Client" / "Cannot deserialize the requested element" for
  // TESKC_NODE_VALUE_MISMATCH_EXCEPTION and "SOAP-ENV:Server" / "Unknown
  // exception" for any other.
  static SoapFault* getSoapFault(int code);

  // Each makes a new string parameter ("faultcode", "faultstring",
  // "faultactor", "faultdetail") holding a copy of the text, replacing (and
  // destroying) the previous one, and stores the text; 0.
  int setFaultcode(const std::string& text);
  int setFaultstring(const std::string& text);
  int setFaultactor(const std::string& text);
  int setFaultDetail(const std::string& text);
  // Makes detail (owned from then on) the detail, destroying a different one
  // set earlier; written inside the version's detail element. 0.
  int setFaultDetail(const Param* detail);
  // -1 for a null parameter; otherwise sets its type and name and gives it a
  // private copy of the text at value; 0.
  int setParam(Param* param, const char* name, const void* value, XSDTYPETag type);

  int setPrefix(const char* prefix);
  int setLocalName(const char* localName);
  int setUri(const char* uri);

  const char* getSoapString() const { return m_sFaultstring.c_str(); }
  std::string getFaultcode() const { return m_sFaultcode; }
  std::string getFaultstring() const { return m_sFaultstring; }
  std::string getFaultactor() const { return m_sFaultactor; }
  std::string getFaultDetail() const { return m_sFaultDetail; }
  bool isSimpleDetail() const { return m_bIsSimpleDetail; }

  // True when faultcode, faultstring, faultactor and detail texts are equal.
  bool operator==(const SoapFault& other) const;

  // The local name of the fault's code as the version says it: SOAP 1.1
  // Client, Server, VersionMismatch, MustUnderstand (a dotted "Client.X"
  // kept); SOAP 1.2 Sender for Client, Receiver for Server and any code it
  // does not know, VersionMismatch, MustUnderstand, DataEncodingUnknown.
  std::string codeLocalName(SOAP_VERSIONTag version) const;

  // Writes the Fault element in the shape of the version, every text
  // escaped. SOAP 1.1: <faultcode>SOAP-ENV:Client</faultcode>,
  // <faultstring>, <faultactor> when an actor is set, <detail> when there is
  // a detail. SOAP 1.2: <env:Code><env:Value>env:Sender</env:Value></env:Code>,
  // <env:Reason><env:Text xml:lang="en">, <env:Role> when an actor is set,
  // <env:Detail> when there is a detail. The code is qualified with the
  // envelope's prefix, which the envelope declares. 0; -1 for another version.
  int serialize(SoapSerializer& serializer, SOAP_VERSIONTag version);

  static bool m_bInit;
  static const SoapFaultStruct* s_parrSoapFaultStruct;  // the table once initialize ran

 private:
  // A fresh string parameter named name holding a copy of text.
  Param* makeTextParam(const char* name, const std::string& text);
  // A new text parameter named name replaces *rpParam; rsText keeps the text.
  void replaceTextParam(Param*& rpParam, std::string& rsText, const char* name, const std::string& text);

  std::string m_sFaultDetail;
  std::string m_sFaultactor;
  std::string m_sFaultstring;
  std::string m_sFaultcode;
  Param* m_pFaultcodeParam;    // owned
  Param* m_pFaultstringParam;  // owned
  Param* m_pFaultactorParam;   // owned; may be null
  Param* m_pFaultDetail;       // owned; may be null
  std::string m_sPrefix;       // stored only
  std::string m_sLocalName;    // stored only
  std::string m_sUri;          // stored only
  bool m_bIsSimpleDetail;      // the detail was last set as text
};

#endif
