// File: deserializer_support.h
// Shared by the deserializer tests: the process set-up (configuration naming
// the built parser library, the parser factory, the type and URI maps, the
// keyword records), a request read from memory through FakeTransport, and
// small helpers to build envelopes and describe parser events.
#ifndef TESK_TESTS_SOAPIN_DESERIALIZER_SUPPORT_H
#define TESK_TESTS_SOAPIN_DESERIALIZER_SUPPORT_H

#include <string>

#include "AnyElement.h"
#include "FakeTransport.h"
#include "soap/SoapDeSerializer.h"

namespace soapin {

inline const char kXsd[] = "http://www.w3.org/2001/XMLSchema";
inline const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";
inline const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";
inline const char kEnc11[] = "http://schemas.xmlsoap.org/soap/encoding/";

// A SOAP 1.1 envelope (prefix "SOAP-ENV", xsd and xsi declared, "enc" bound
// to the SOAP 1.1 encoding) around an optional header content and a body.
std::string envelope(const std::string& sBody, const std::string& sHeader = "");
// The same body wrapped in an operation element <op>.
std::string operation(const std::string& sParams);

// "null", "<name>", "</name>", "'text'" or "xmlns:prefix".
std::string describe(const AnyElement* pNode);

// One request read from memory, handed out in chunks of iChunk bytes (0: all
// at once).
struct Request {
  Request(const std::string& sXml, int iChunk, TESK_BINDING_STYLE style = STYLE_DOCUMENT) : transport(sXml, iChunk) {
    dz.init();
    dz.setInputStream(&transport);
    dz.setStyle(style);
  }
  // Reads the envelope and the header and enters <op> in urn:t (document
  // style compares the namespace): true on success.
  bool enterOperation(const char* pcOperation = "op", const char* pcNamespace = "urn:t");
  std::string current() const { return describe(dz.getCurrentNode()); }

  FakeTransport transport;
  SoapDeSerializer dz;
};

// Every test runs at these chunk sizes: most parser faults sit at buffer
// boundaries.
inline const int kChunkSizes[] = {0, 1, 2, 7};

}  // namespace soapin

#endif
