// File: http_url_fuzz.cpp
// Arbitrary text as an endpoint URL. Asserted: the result is 0 or -1; a refusal
// gives a reason and leaves the record alone; an accepted URL has a host, a
// port in range and a path that starts with '/', and nothing in the parts that
// go into the request head could end a header line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "HTTPUrl.h"

namespace {

void check(bool b) {
  if (!b) std::abort();
}

bool printable(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sUrl(reinterpret_cast<const char*>(data), size);
  HTTPUrl url;
  url.sHost = "unchanged";
  std::string sWhy;
  const int r = parseHTTPUrl(sUrl.c_str(), url, sWhy);
  check(r == 0 || r == -1);
  if (r != 0) {
    check(!sWhy.empty() && url.sHost == "unchanged");
    return 0;
  }
  check(!url.sHost.empty() && !url.sPath.empty() && url.sPath[0] == '/');
  const long iPort = std::strtol(url.sPort.c_str(), nullptr, 10);
  check(iPort >= 1 && iPort <= 65535 && url.sPort == std::to_string(iPort));
  check(printable(url.sHost) && printable(url.sAuthority) && printable(url.sPath));
  check(url.sPath.find('#') == std::string::npos);
  return 0;
}
