// File: HostHeadersFuzz.cpp
// Arbitrary bytes through what tesk-server makes of a request's codings and
// of the address its client used: Content-Encoding and Accept-Encoding
// values, a request body decoded as gzip and as deflate within a limit, the
// Host and forwarding headers, the trusted-proxy list. Contracts: a decoded
// body never exceeds the limit; the base URL is always http:// or https://
// and a usable host, so it cannot break out of the attribute it goes into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Compression.h"
#include "WsdlAddress.h"

using namespace teskhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<Coding> codings;
  (void)parseContentEncoding(text, &codings);
  (void)acceptsGzip(text);

  constexpr std::size_t kLimit = 1 << 20;
  for (const std::vector<Coding>& cs : {std::vector<Coding>{Coding::Gzip}, std::vector<Coding>{Coding::Deflate},
                                        std::vector<Coding>{Coding::Deflate, Coding::Gzip}}) {
    std::string body(text);
    if (decodeBody(&body, cs, kLimit) == DecodeResult::Ok && body.size() > kLimit) std::abort();
  }

  // Four header values, a line each; the first byte says whether the peer
  // is trusted and whether the connection is TLS.
  std::vector<std::string_view> parts;
  std::size_t at = size > 0 ? 1 : 0;
  while (parts.size() < 4) {
    const std::size_t nl = text.find('\n', at);
    parts.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    at = nl == std::string_view::npos ? size : nl + 1;
  }
  RequestOrigin origin;
  origin.host = parts[0];
  origin.forwardedProto = parts[1];
  origin.forwardedHost = parts[2];
  origin.forwarded = parts[3];
  origin.bTrustedPeer = size > 0 && (data[0] & 1) != 0;
  origin.bTls = size > 0 && (data[0] & 2) != 0;
  origin.localHost = "127.0.0.1:8080";
  const std::string base = clientBaseUrl(origin);
  std::string_view rest(base);
  if (rest.substr(0, 7) == "http://") {
    rest.remove_prefix(7);
  } else if (rest.substr(0, 8) == "https://") {
    rest.remove_prefix(8);
  } else {
    std::abort();
  }
  if (!isUsableHost(rest)) std::abort();
  if (isUsableHost(text) && text.find_first_of("\"'<>& \t\r\n/") != std::string_view::npos) std::abort();

  ProxyList proxies;
  std::string error;
  if (proxies.parse(text, &error)) (void)proxies.contains(parts[0]);
  std::string normalized;
  (void)parsePublicUrl(text, &normalized, &error);

  // A WSDL document: where no import of the SOAP encoding namespace is
  // found, the document is served as it is.
  std::size_t set = 0;
  const std::string served = setSoapEncodingSchemaLocations(text, "http://h:1/tesk/S?xsd=soap-encoding", &set);
  if (set == 0 && served != text) std::abort();
  return 0;
}
