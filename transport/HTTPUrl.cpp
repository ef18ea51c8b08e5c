// File: HTTPUrl.cpp
#include "HTTPUrl.h"

#include <arpa/inet.h>

#include <cstring>
#include <utility>

namespace {

// Takes an endpoint URL apart from left to right: it screens the bytes, matches the scheme, cuts
// out the authority, splits host from port and keeps the rest as path and query. Later steps rely
// on earlier ones, so the host, port and path code never meets a space or a control character. The
// parts gather in a local HTTPUrl that is moved to the caller only at the end, so a refusal just
// sets its reason and returns -1.
bool startsWithNoCase(const char* pc, const char* pcPrefix) {
  for (; *pcPrefix != '\0'; ++pc, ++pcPrefix) {
    char c = *pc;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The prefix must be given in lower case, as only pc is folded. The zero that ends a short pc
    // differs from every prefix character, so the scan stops there.
    if (c != *pcPrefix) return false;
  }
  return true;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool isV6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

int parseHTTPUrl(const char* pcUrl, HTTPUrl& rUrl, std::string& rsWhy) {
  if (pcUrl == nullptr) {
    rsWhy = "no endpoint URL";
    return -1;
  }
  // Everything goes into the request line and the Host header, so nothing that
  // could end or split a header line gets through.
  for (const char* p = pcUrl; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7f) {
      rsWhy = "the endpoint URL holds a space, a control character or a non-ASCII byte";
      return -1;
    }
  }
  const bool bTls = startsWithNoCase(pcUrl, "https://");
  if (!bTls && !startsWithNoCase(pcUrl, "http://")) {
    rsWhy = "only http:// and https:// URLs are supported";
    return -1;
  }
  const char* pcAuth = pcUrl + (bTls ? std::strlen("https://") : std::strlen("http://"));
  const size_t iAuthLen = std::strcspn(pcAuth, "/?#");
  const std::string sAuth(pcAuth, iAuthLen);
  if (sAuth.find('@') != std::string::npos) {
    rsWhy = "user information in the endpoint URL is not supported";
    return -1;
  }

  HTTPUrl url;
  url.bTls = bTls;
  size_t iPortAt;  // index of the ':' before the port, or npos
  if (!sAuth.empty() && sAuth[0] == '[') {
    const size_t iClose = sAuth.find(']');
    if (iClose == std::string::npos || iClose == 1) {
      rsWhy = "bad IPv6 address in the endpoint URL";
      return -1;
    }
    url.sHost = sAuth.substr(1, iClose - 1);
    // Brackets hold an IPv6 address and nothing else: a name or an IPv4 address
    // written there must not be looked up or connected to as if it were one.
    bool bV6 = true;
    for (char c : url.sHost) bV6 = bV6 && isV6Char(c);
    in6_addr addr;
    if (!bV6 || inet_pton(AF_INET6, url.sHost.c_str(), &addr) != 1) {
      rsWhy = "bad IPv6 address in the endpoint URL";
      return -1;
    }
    if (iClose + 1 < sAuth.size() && sAuth[iClose + 1] != ':') {
      rsWhy = "unexpected text after the IPv6 address in the endpoint URL";
      return -1;
    }
    iPortAt = iClose + 1 < sAuth.size() ? iClose + 1 : std::string::npos;
  } else {
    iPortAt = sAuth.find(':');
    url.sHost = sAuth.substr(0, iPortAt);
    for (char c : url.sHost) {
      if (!isNameChar(c)) {
        rsWhy = "bad host name in the endpoint URL";
        return -1;
      }
    }
  }
  if (url.sHost.empty()) {
    rsWhy = "no host in the endpoint URL";
    return -1;
  }

  url.sPort = bTls ? "443" : "80";
  if (iPortAt != std::string::npos && iPortAt + 1 < sAuth.size()) {
    const std::string sPort = sAuth.substr(iPortAt + 1);
    long iPort = 0;
    bool bOk = sPort.size() <= 5;
    for (char c : sPort) {
      if (c < '0' || c > '9') bOk = false;
      if (bOk) iPort = iPort * 10 + (c - '0');
    }
    if (!bOk || iPort < 1 || iPort > 65535) {
      rsWhy = "bad port in the endpoint URL";
      return -1;
    }
    url.sPort = std::to_string(iPort);
  }
  url.sAuthority = sAuth;

  const char* pcRest = pcAuth + iAuthLen;
  const size_t iPathLen = std::strcspn(pcRest, "#");
  url.sPath.assign(pcRest, iPathLen);
  if (url.sPath.empty() || url.sPath[0] != '/') url.sPath.insert(0, "/");

  rUrl = std::move(url);
  return 0;
}
