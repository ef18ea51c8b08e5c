// File: WsdlNames.h
// The namespaces and URIs that the WSDL writer writes and the reader expects.
#ifndef TESK_GEN_WSDLNAMES_H
#define TESK_GEN_WSDLNAMES_H

namespace teskgen {

constexpr char kWsdlNs[] = "http://schemas.xmlsoap.org/wsdl/";
constexpr char kSoapNs[] = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr char kSoap12Ns[] = "http://schemas.xmlsoap.org/wsdl/soap12/";
constexpr char kSoapEncNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";
constexpr char kHttpTransport[] = "http://schemas.xmlsoap.org/soap/http";

}  // namespace teskgen

#endif
