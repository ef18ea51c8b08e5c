// File: HttpMapping.h
// How tesk-server maps HTTP onto the engine's request values: which URL paths
// name a service or a browser page, which operation a SOAP request names (its
// SOAPAction, the action parameter of a SOAP 1.2 Content-Type, or the first
// element of its Body), which content type a reply carries, and whether a
// reply body is a SOAP Fault. Pure functions over text: no sockets, no
// libmicrohttpd, so that they can be tested and fuzzed alone.
#ifndef TESK_HOST_HTTPMAPPING_H
#define TESK_HOST_HTTPMAPPING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace teskhost {

// Every service lives below this mount point: POST /tesk/NAME, GET /tesk/NAME?wsdl.
inline constexpr std::string_view kMountPoint = "/tesk";

enum class Route {
  SoapRequest,       // POST /tesk/NAME
  BrowserPage,       // GET of the service list or of a WSDL document
  NotFound,          // a path outside the mount point, or an unusable name
  MethodNotAllowed,  // neither GET nor POST
};

struct RouteResult {
  Route route;
  // SoapRequest: the service name. BrowserPage: the service path handed to the
  // engine ("" for the list with links ./tesk/NAME?wsdl, "/" for the list with
  // links ./NAME?wsdl, a name for its WSDL). Points into the path given.
  std::string_view service;
};

// method as sent ("GET", "POST", ...); path without its query string.
RouteResult routeRequest(std::string_view method, std::string_view path);

// A name that may be looked up as a WSDL file below the home's wsdls folder:
// not empty, no path separator, no leading dot, no control character.
bool isSafeWsdlName(std::string_view name);

// The operation named by a SOAPAction value (or by the action parameter of a
// SOAP 1.2 Content-Type): surrounding quotes removed, then only what follows
// the last '#' or '/'. May be empty.
std::string_view operationFromAction(std::string_view action);

// True for a media type of application/soap+xml (SOAP 1.2), any case.
bool isSoap12ContentType(std::string_view contentType);

// The value of the parameter "action" of a Content-Type, unquoted; found is
// false when there is none.
std::string actionParameter(std::string_view contentType, bool* found);

// One contiguous piece of a text that arrives in several pieces.
struct TextPiece {
  const char* data;
  std::size_t size;
};

// The first element inside the Body of a SOAP envelope. Nothing is decoded or
// validated beyond what finding it needs.
struct BodyChild {
  bool found = false;
  std::string qname;       // as written: "prefix:local" or "local"
  std::string bodyPrefix;  // the prefix the Body element was written with
  std::string_view localName() const;
  std::string_view prefix() const;
};

BodyChild findFirstBodyChild(const TextPiece* pieces, std::size_t count);

// The operation of a request that names none in its headers: the local name
// of the first element inside its SOAP Body, empty when there is none.
std::string operationFromBody(std::string_view body);

// True when the first element inside the reply's Body is the SOAP Fault
// element (local name "Fault", written with the Body's own prefix).
bool isFaultReply(const TextPiece* pieces, std::size_t count);

// A TESK_SESSION cookie value usable as a session key: 1 to 128 characters,
// each a printable ASCII character other than blank, '"', ',', ';' and '\'.
bool isUsableSessionKey(std::string_view key);

}  // namespace teskhost

#endif
