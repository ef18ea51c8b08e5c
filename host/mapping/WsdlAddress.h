// File: WsdlAddress.h
// The address a served WSDL document gives for its service. The documents in
// a home carry whatever address their author wrote (often
// http://localhost:8080/...); a client that reads the document through
// another port, another name or a reverse proxy must be sent back the way it
// came. So the host rewrites the location of every soap:address and
// soap12:address to the URL the client used: the scheme, host and port of the
// request (its Host header), or those a trusted proxy reports
// (X-Forwarded-Proto, X-Forwarded-Host, Forwarded), or a fixed public URL.
// The file itself is never changed. Pure functions over text.
#ifndef TESK_HOST_MAPPING_WSDLADDRESS_H
#define TESK_HOST_MAPPING_WSDLADDRESS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace teskhost {

// The peers whose forwarding headers are believed: numeric IPv4 and IPv6
// addresses and networks, separated by commas or blanks
// ("127.0.0.1, 10.0.0.0/8, ::1, fd00::/8"). Empty: nobody.
class ProxyList {
 public:
  // false with a message naming the first entry that is no address or network.
  bool parse(std::string_view list, std::string* error);
  // address as text, IPv4 or IPv6 (an IPv4-mapped IPv6 address counts as its
  // IPv4 address).
  bool contains(std::string_view address) const;
  bool empty() const { return m_Nets.empty(); }

 private:
  struct Net {
    bool bV6;
    unsigned char bytes[16];
    int bits;
  };
  std::vector<Net> m_Nets;
};

// What a request tells of the URL its client used.
struct RequestOrigin {
  std::string_view host;            // the Host header; empty when absent
  std::string_view forwardedProto;  // X-Forwarded-Proto
  std::string_view forwardedHost;   // X-Forwarded-Host
  std::string_view forwarded;       // Forwarded
  bool bTrustedPeer = false;        // the peer is a trusted proxy: the three above count
  bool bTls = false;                // the connection itself was https
  std::string_view localHost;       // host[:port] the connection reached, when no Host is usable
};

// "scheme://host[:port]" the client used. A forwarded value that is not a
// usable scheme or host is passed over; the Forwarded header wins over the
// X-Forwarded ones, and of each only the first (the client's) entry counts.
std::string clientBaseUrl(const RequestOrigin& origin);

// A host[:port] usable in a URL: a name or IPv4 address of letters, digits,
// '-', '.' and '_', or an IPv6 address in brackets; then an optional ':' and
// a port number up to 65535.
bool isUsableHost(std::string_view hostPort);

// Checks a --public-url value: "http://" or "https://", a usable host[:port],
// an optional path; no query, fragment or user information. normalized gets
// it without a trailing '/'. false with a message otherwise.
bool parsePublicUrl(std::string_view url, std::string* normalized, std::string* error);

// The address of a service below a base URL: base + "/tesk/" + the name,
// percent-encoded where a URL path needs it.
std::string serviceAddress(std::string_view base, std::string_view serviceName);

// The document with the location attribute of every soap:address and
// soap12:address (elements named address in the namespace of the SOAP 1.1 or
// SOAP 1.2 binding of WSDL 1.1, whatever their prefix) set to address
// (escaped for the attribute). count, when given, gets how many were set.
std::string rewriteSoapAddresses(std::string_view wsdl, std::string_view address, std::size_t* count = nullptr);

// The document with every import of the SOAP 1.1 encoding namespace (an
// element named import in the XML Schema namespace, resolved with the
// namespace declarations in scope, whose namespace attribute is
// http://schemas.xmlsoap.org/soap/encoding/) given the schemaLocation
// location (escaped for the attribute): set where it had one, added where it
// had none. A client then reads that schema from the server instead of from
// the namespace's own address. count, when given, gets how many were set.
std::string setSoapEncodingSchemaLocations(std::string_view wsdl, std::string_view location,
                                           std::size_t* count = nullptr);

// What a host serves for a WSDL document of the service at serviceUrl (as
// serviceAddress gives it): every soap:address and soap12:address set to it,
// and the SOAP encoding schema imported from serviceUrl + "?xsd=soap-encoding"
// (ServedSchemas.h).
std::string servedWsdl(std::string_view wsdl, std::string_view serviceUrl);

}  // namespace teskhost

#endif
