// File: HttpMapping.h
// How a Tesk host maps HTTP onto the engine's request values: which URL paths
// name a service or a browser page, which operation a SOAP request names (its
// SOAPAction, the action parameter of a SOAP 1.2 Content-Type, or the first
// element of its Body), the session cookie, which content type and status a
// reply carries, whether a reply body is a SOAP Fault, and the texts of the
// error pages. Pure functions over text: no sockets, no HTTP library and no
// engine, so that every host shares them and they can be tested and fuzzed
// alone.
#ifndef TESK_HOST_HTTPMAPPING_H
#define TESK_HOST_HTTPMAPPING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace teskhost {

// Every service lives below this mount point: POST /tesk/NAME, GET /tesk/NAME?wsdl.
inline constexpr std::string_view kMountPoint = "/tesk";

// The content types of replies.
inline constexpr const char* kTextXml = "text/xml; charset=utf-8";
inline constexpr const char* kSoap12Xml = "application/soap+xml; charset=utf-8";
inline constexpr const char* kTextHtml = "text/html; charset=utf-8";
inline constexpr const char* kTextPlain = "text/plain; charset=utf-8";

// The methods a host answers, for the Allow header of a 405.
inline constexpr const char* kAllowedMethods = "GET, HEAD, POST";

// The engine's answer to a GET for a WSDL document it cannot open.
inline constexpr std::string_view kUrlNotAvailable = "<h3>Url not available</h3>";

enum class Route {
  SoapRequest,       // POST /tesk/NAME
  BrowserPage,       // GET (or HEAD) of the service list or of a WSDL document
  NotFound,          // a path outside the mount point, or an unusable name
  MethodNotAllowed,  // neither GET, HEAD nor POST
};

struct RouteResult {
  Route route;
  // SoapRequest: the service name. BrowserPage: the service path handed to the
  // engine ("" for the list with links ./tesk/NAME?wsdl, "/" for the list with
  // links ./NAME?wsdl, a name for its WSDL). Points into the path given.
  std::string_view service;
};

// method as sent ("GET", "POST", ...); path decoded, without its query string.
// HEAD is routed as GET (the host leaves the body out).
RouteResult routeRequest(std::string_view method, std::string_view path);

// The path of a request target: the origin form's path, or the path of the
// absolute form ("http://host/path"), without the query; still encoded.
std::string_view targetPath(std::string_view target);

// Percent-decodes a path into out (a malformed escape stays as written).
// false when the path, raw or decoded, holds a control character (below 0x20
// or 0x7f): such a target is refused.
bool decodePath(std::string_view path, std::string* out);

// True for a text holding a control character (below 0x20, or 0x7f).
bool hasControlCharacter(std::string_view text);

// The framing of a request body, judged from every Content-Length and every
// Transfer-Encoding field as received (values without surrounding blanks).
// Refused: more than one Content-Length, one that is not plain decimal
// digits, both fields at once, or a Transfer-Encoding other than "chunked"
// (any case). A refused request is answered 400 and its connection closed:
// where its body ends is not known. Empty when sound, else what is wrong.
std::string framingProblem(const std::vector<std::string_view>& contentLengths,
                           const std::vector<std::string_view>& transferEncodings);

// A name that may be looked up as a WSDL file below the home's wsdls folder:
// not empty, no path separator, no leading dot, no control character.
bool isSafeWsdlName(std::string_view name);

// The operation named by a SOAPAction value (or by the action parameter of a
// SOAP 1.2 Content-Type): surrounding quotes removed, then only what follows
// the last '#' or '/'. May be empty.
std::string_view operationFromAction(std::string_view action);

// True for a media type of application/soap+xml (SOAP 1.2), any case.
bool isSoap12ContentType(std::string_view contentType);

// True for the media types a SOAP request may have: text/xml,
// application/soap+xml and application/xml, any case, any parameters.
bool isSoapRequestType(std::string_view contentType);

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

// The session cookie: its name, the value of it in a Cookie header (the
// first, unquoted; found false when there is none), and the Set-Cookie value
// that hands a new key to the client.
inline constexpr std::string_view kSessionCookie = "TESK_SESSION";
std::string_view sessionCookieValue(std::string_view cookieHeader, bool* found);
std::string sessionSetCookie(std::string_view key);

// A node name that prefixes the session keys a host makes, so that a proxy in
// front of several nodes can send a session back to the node that holds it:
// 1 to 64 ASCII letters, digits, '-' and '_' (no '.': it ends the prefix).
bool isUsableNodeId(std::string_view nodeId);

// A fresh session key: 128 random bits from the kernel as 32 hex digits,
// written after "NODE." when a node id is given. Empty when the kernel has no
// randomness to give: no session rather than a guessable one.
std::string newSessionKey(std::string_view nodeId = {});

// The HTTP status of the reply to a SOAP request. statusProperty and faultCode
// are what the engine set ("tesk.http.status", "tesk.fault.code"; empty when
// it set nothing). A valid status (three digits, 200 to 599) is taken as it
// stands. Otherwise a fault is 500, or 400 for a SOAP 1.2 request whose fault
// code is Sender; without a fault code the reply's Body is looked at (a
// Fault: 500). Everything else is 200.
int soapReplyStatus(std::string_view statusProperty, std::string_view faultCode, bool bSoap12, const TextPiece* pieces,
                    std::size_t count);

// True when the engine's service list page has a row for the service name.
bool listPageNamesService(std::string_view page, std::string_view name);

// The reason phrase of a status ("Not Found"); "Unknown" for one not listed.
const char* reasonPhrase(int status);

// The body of an error reply, in plain text: the status, its reason and what
// went wrong, for example "404 Not Found: no service 'X' is deployed here.\n".
// detail is written as given: callers never put request bytes in it raw.
std::string errorText(int status, std::string_view detail);

}  // namespace teskhost

#endif
