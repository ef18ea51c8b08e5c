// File: ServedSchemas.h
// The schemas a Tesk host serves itself, so that a client reading a served
// WSDL document needs no network: GET of any page path with ?xsd=NAME
// answers the schema of that name. There is one, "soap-encoding", the schema
// of the SOAP 1.1 encoding namespace (soap-encoding.xsd beside this file,
// built into the library), which every WSDL document with SOAP-encoded arrays
// imports. Served documents are pointed at it by
// setSoapEncodingSchemaLocations (WsdlAddress.h). Pure functions over text.
#ifndef TESK_HOST_MAPPING_SERVEDSCHEMAS_H
#define TESK_HOST_MAPPING_SERVEDSCHEMAS_H

#include <string>
#include <string_view>

namespace teskhost {

// The namespace of SOAP 1.1 encoding, and the name its schema is served by.
inline constexpr std::string_view kSoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view kSoapEncodingSchemaName = "soap-encoding";

// The text of the schema served by that name; empty for a name not served.
std::string_view servedSchema(std::string_view name);

// The value of the parameter xsd of a query string (what follows '?' in a
// request target, without it; parameters separated by '&' or ';'),
// percent-decoded, '+' as a blank. false when the query has no such
// parameter; "xsd" alone gives an empty name.
bool schemaRequested(std::string_view query, std::string* name);

// The query string of a request target: what follows its first '?', up to a
// '#'; empty when there is none.
std::string_view targetQuery(std::string_view target);

}  // namespace teskhost

#endif
