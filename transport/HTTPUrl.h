// File: HTTPUrl.h
// Splits an "http://" or "https://" endpoint URL into what the client
// transport needs to connect (and to check the server's certificate) and to
// write the request line and Host header.
#ifndef TESK_TRANSPORT_HTTPURL_H
#define TESK_TRANSPORT_HTTPURL_H

#include <string>

struct HTTPUrl {
  bool bTls = false;       // https: the connection runs TLS
  std::string sHost;       // a name or an address; an IPv6 address without its brackets
  std::string sPort;       // decimal, 1 to 65535; "80" (http) or "443" (https) when the URL gives none
  std::string sAuthority;  // host[:port] as written, for the Host header
  std::string sPath;       // path and query, at least "/"; a fragment is dropped
};

// Answers 0 and fills rUrl, or -1 with a readable reason in rsWhy (rUrl is then
// left as it was). Only http and https are taken: another scheme, user
// information ("a@host"), bytes outside printable ASCII, an empty host or a
// bad port are refused.
int parseHTTPUrl(const char* pcUrl, HTTPUrl& rUrl, std::string& rsWhy);

#endif
