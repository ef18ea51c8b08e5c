// File: SoapNamespaces.h
// The namespace URIs that the SOAP writer and reader recognise or declare.
#ifndef TESK_VALUES_SOAPNAMESPACES_H
#define TESK_VALUES_SOAPNAMESPACES_H

inline constexpr char XSI_NAMESPACE_URI[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char XSD_NAMESPACE_URI[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char SOAP11_ENVELOPE_URI[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char SOAP12_ENVELOPE_URI[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char SOAP11_ENCODING_URI[] = "http://schemas.xmlsoap.org/soap/encoding/";
// The SOAP 1.2 encoding, whose arrays state their size in enc:arraySize.
inline constexpr char SOAP12_ENCODING_URI[] = "http://www.w3.org/2003/05/soap-encoding";
// The draft SOAP 1.2 encoding namespace; the array writer declares it as "enc".
inline constexpr char SOAP12_DRAFT_ENCODING_URI[] = "http://www.w3.org/2001/06/soap-encoding";

#endif
