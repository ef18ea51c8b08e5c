// File: ServedSchemas.cpp
#include "ServedSchemas.h"

namespace teskhost {

// Turns the query of a request target into a schema name and that name into the schema's text.
// targetQuery cuts the query out, schemaRequested finds and decodes the xsd parameter, and
// servedSchema compares the decoded name exactly, case included.
extern const std::string_view kSoapEncodingSchemaText;  // SoapEncodingSchema.cpp, made from soap-encoding.xsd

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < s.size()) {
      const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      // Both digits must be valid before either is consumed: "%2D" becomes '-', while "%2x" stays
      // as written. A decoded character is not looked at again, so "%2B" gives '+', not a blank.
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string_view servedSchema(std::string_view name) {
  if (name == kSoapEncodingSchemaName) return kSoapEncodingSchemaText;
  return {};
}

std::string_view targetQuery(std::string_view target) {
  target = target.substr(0, target.find('#'));
  const std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

bool schemaRequested(std::string_view query, std::string* name) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    // Split before decoding, so an encoded "%26" stays inside its value. The first xsd wins:
    // "xsd=a&xsd=b" gives "a".
    std::size_t end = query.find_first_of("&;", pos);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(pos, end - pos);
    const std::size_t eq = pair.find('=');
    if (decodeComponent(pair.substr(0, eq)) == "xsd") {
      *name = eq == std::string_view::npos ? std::string() : decodeComponent(pair.substr(eq + 1));
      return true;
    }
    pos = end + 1;
  }
  return false;
}

}  // namespace teskhost
