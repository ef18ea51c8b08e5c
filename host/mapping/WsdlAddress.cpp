// File: WsdlAddress.cpp
#include "WsdlAddress.h"

#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <utility>

#include "ServedSchemas.h"

namespace teskhost {
namespace {

// Works out the address a client reaches the host by and writes it into the WSDL documents handed
// out. clientBaseUrl or parsePublicUrl yields a base URL, serviceAddress appends the service to
// it, and servedWsdl puts the result into SOAP address elements and schema imports; ProxyList
// tells whether a peer belongs to a list of networks. Documents are scanned as text, not parsed
// into a tree, so everything outside the edited attributes is copied byte for byte. Names and
// offsets found by the scan refer to the input document, which must stay alive and unchanged
// meanwhile.
constexpr std::string_view kSoap11Binding = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr std::string_view kSoap12Binding = "http://schemas.xmlsoap.org/wsdl/soap12/";
constexpr std::string_view kXmlSchema = "http://www.w3.org/2001/XMLSchema";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters without asking the locale, so header names compare alike whatever locale the
// process runs in.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first entry of a comma-separated header value.
std::string_view firstEntry(std::string_view value) { return trim(value.substr(0, value.find(','))); }

// "http" or "https" (any case, as lower case), else empty.
std::string_view usableScheme(std::string_view s) {
  // The result is a literal, not a piece of the argument, so it may outlive the header text it was
  // judged from.
  s = trim(s);
  if (equalsIgnoreCase(s, "http")) return "http";
  if (equalsIgnoreCase(s, "https")) return "https";
  return {};
}

std::string_view unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// proto and host of the first element of a Forwarded header.
void forwardedParts(std::string_view value, std::string_view* proto, std::string_view* host) {
  std::string_view element = value.substr(0, value.find(','));
  std::size_t pos = 0;
  while (pos <= element.size()) {
    std::size_t end = element.find(';', pos);
    if (end == std::string_view::npos) end = element.size();
    std::string_view pair = trim(element.substr(pos, end - pos));
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string_view name = trim(pair.substr(0, eq));
      if (equalsIgnoreCase(name, "proto")) *proto = unquote(pair.substr(eq + 1));
      if (equalsIgnoreCase(name, "host")) *host = unquote(pair.substr(eq + 1));
    }
    pos = end + 1;
  }
}

// Brings an address into one comparable form: IPv4 fills the first 4 bytes and leaves the rest
// zero, IPv6 fills all 16. The family flag has to be compared along with the bytes, since the
// bytes alone do not tell the two apart.
bool parseAddress(std::string_view text, bool* bV6, unsigned char bytes[16]) {
  std::string s(text);
  std::memset(bytes, 0, 16);
  if (inet_pton(AF_INET, s.c_str(), bytes) == 1) {
    *bV6 = false;
    return true;
  }
  unsigned char six[16];
  if (inet_pton(AF_INET6, s.c_str(), six) != 1) return false;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(six, kMapped, 12) == 0) {  // ::ffff:a.b.c.d is a.b.c.d
    std::memcpy(bytes, six + 12, 4);
    *bV6 = false;
    return true;
  }
  std::memcpy(bytes, six, 16);
  *bV6 = true;
  return true;
}

bool isUnreservedOrSubDelim(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~!$&'()*+,;=:@", c) != nullptr;
}

// Escapes both kinds of quote, so the text fits an attribute whichever quote the document delimits
// it with. The text must be raw: an "&amp;" already in it would become "&amp;amp;".
void appendAttributeText(std::string* out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&apos;";
        break;
      default:
        out->push_back(c);
    }
  }
}

// Defines where a tag or attribute name ends, not which names XML permits; a colon counts as part
// of the name, and callers split the prefix off themselves.
bool isNameChar(char c) { return !isBlank(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

// One attribute of a start tag: name and the value between its quotes.
struct Attr {
  // A view into the scanned document, prefix included, as in "xmlns:soap".
  std::string_view name;
  // The value lies in [valueStart, valueEnd): the opening quote is just before it and valueEnd is
  // the offset of the closing quote. An edit can thus replace the value and leave both quotes in
  // place.
  std::size_t valueStart;  // offset of the value in the document
  std::size_t valueEnd;
};

// Reads the attributes of the start tag whose name ends at pos; false for a
// tag that does not end. end gets the offset just past the '>'.
bool readAttributes(std::string_view doc, std::size_t pos, std::vector<Attr>* attrs, std::size_t* end) {
  attrs->clear();
  while (pos < doc.size()) {
    while (pos < doc.size() && isBlank(doc[pos])) ++pos;
    if (pos >= doc.size()) return false;
    if (doc[pos] == '>') {
      *end = pos + 1;
      return true;
    }
    // The slash of an empty element is stepped over here without being reported; a caller that
    // needs to know looks back from end.
    if (doc[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t nameStart = pos;
    while (pos < doc.size() && isNameChar(doc[pos])) ++pos;
    std::string_view name = doc.substr(nameStart, pos - nameStart);
    while (pos < doc.size() && isBlank(doc[pos])) ++pos;
    if (pos >= doc.size() || doc[pos] != '=') {
      // With an empty name the position has not moved, so without this step the loop would stay on
      // the same character forever. A name without '=' has already moved it and is dropped.
      if (name.empty()) ++pos;  // a stray character: step over it
      continue;
    }
    ++pos;
    while (pos < doc.size() && isBlank(doc[pos])) ++pos;
    if (pos >= doc.size() || (doc[pos] != '"' && doc[pos] != '\'')) continue;
    const char quote = doc[pos++];
    // Searching for the same quote character skips the other kind and any '>' within the value, so
    // a="x>y" does not end the tag early.
    std::size_t close = doc.find(quote, pos);
    if (close == std::string_view::npos) return false;
    attrs->push_back({name, pos, close});
    pos = close + 1;
  }
  return false;
}

bool isBindingNamespace(std::string_view uri) { return uri == kSoap11Binding || uri == kSoap12Binding; }

// Where the comment, CDATA section, processing instruction or other "<!"
// declaration at doc[pos] ends (just after it); npos when it is not closed;
// 0 when doc[pos] begins a start or end tag instead.
std::size_t endOfOtherMarkup(std::string_view doc, std::size_t pos) {
  // The return value 0 is free to mean "a tag", because a real end lies at least one character
  // past pos.
  const std::string_view rest = doc.substr(pos);
  std::string_view close;
  std::size_t from = 0;
  // The order matters: "<!--" and "<![CDATA[" also begin with "<!", and the last test would end
  // them at their first '>', exposing tags inside them to the scan.
  if (rest.substr(0, 4) == "<!--") {
    close = "-->", from = 4;
  } else if (rest.substr(0, 9) == "<![CDATA[") {
    close = "]]>", from = 9;
  } else if (rest.substr(0, 2) == "<?") {
    close = "?>", from = 2;
  } else if (rest.substr(0, 2) == "<!") {
    close = ">", from = 2;
  } else {
    return 0;
  }
  // The search starts after the opening characters so that they cannot serve as part of the end:
  // in "<!-->" the "-->" overlaps the start and does not count.
  const std::size_t at = doc.find(close, pos + from);
  return at == std::string_view::npos ? at : at + close.size();
}

}  // namespace

bool ProxyList::parse(std::string_view list, std::string* error) {
  // The old list goes first, so a failed parse leaves the entries read before the bad one, not the
  // previous list.
  m_Nets.clear();
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find_first_of(", \t", pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    Net net{};
    std::string_view address = entry;
    // -1 means that no prefix length was written; it becomes the full length further down, so a
    // plain address matches itself alone.
    int bits = -1;
    std::size_t slash = entry.find('/');
    if (slash != std::string_view::npos) {
      address = entry.substr(0, slash);
      std::string_view b = entry.substr(slash + 1);
      bits = 0;
      // At most three digits keep the number below 1000, so the sum cannot overflow and cannot
      // equal the 1000 that marks a malformed length.
      bool bOk = !b.empty() && b.size() <= 3;
      for (char c : b) {
        bOk = bOk && c >= '0' && c <= '9';
        if (bOk) bits = bits * 10 + (c - '0');
      }
      // Larger than either family's maximum and beyond the 128 that the mapped form accepts, so a
      // malformed length reaches the range check below and is reported there.
      if (!bOk) bits = 1000;
    }
    if (!parseAddress(address, &net.bV6, net.bytes)) {
      *error = "'" + std::string(entry) + "' is not a numeric IPv4 or IPv6 address or network";
      return false;
    }
    const int maxBits = net.bV6 ? 128 : 32;
    // An IPv4-mapped network keeps its IPv4 prefix length.
    if (!net.bV6 && bits > 32 && address.find(':') != std::string_view::npos && bits <= 128) bits -= 96;
    if (bits < 0) bits = maxBits;
    if (bits > maxBits) {
      *error = "'" + std::string(entry) + "' has a prefix length beyond " + std::to_string(maxBits);
      return false;
    }
    net.bits = bits;
    m_Nets.push_back(net);
  }
  return true;
}

bool ProxyList::contains(std::string_view address) const {
  if (m_Nets.empty()) return false;
  bool bV6 = false;
  unsigned char bytes[16];
  if (!parseAddress(address, &bV6, bytes)) return false;
  for (const Net& net : m_Nets) {
    if (net.bV6 != bV6) continue;
    int bits = net.bits;
    bool bMatch = true;
    // Compares eight bits per round and stops at the first difference. For a /20 the masks are
    // 0xff, 0xff and then, with 4 bits left, 0xff << 4 cut to 0xf0. A length of 0 runs no round
    // and matches every address of its family.
    for (int i = 0; bMatch && bits > 0; ++i, bits -= 8) {
      const unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
      bMatch = (bytes[i] & mask) == (net.bytes[i] & mask);
    }
    if (bMatch) return true;
  }
  return false;
}

bool isUsableHost(std::string_view hostPort) {
  // Checks the form of host[:port], not whether the host exists. Nothing is trimmed, so the caller
  // removes blanks first.
  if (hostPort.empty() || hostPort.size() > 255) return false;
  std::size_t hostEnd;
  if (hostPort.front() == '[') {
    hostEnd = hostPort.find(']');
    // The shortest bracketed form that passes is "[::]", with ']' at offset 3. Brackets are
    // required for IPv6 because the other branch takes the first colon as the start of the port.
    if (hostEnd == std::string_view::npos || hostEnd < 3) return false;
    for (char c : hostPort.substr(1, hostEnd - 1)) {
      const bool bHex = (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
      if (!bHex && c != ':' && c != '.') return false;
    }
    // Moves past the ']' so that both branches leave hostEnd where the text must end or the ':' of
    // the port must stand; "[::1]x" is refused there.
    ++hostEnd;
  } else {
    hostEnd = hostPort.find(':');
    if (hostEnd == std::string_view::npos) hostEnd = hostPort.size();
    if (hostEnd == 0) return false;
    for (char c : hostPort.substr(0, hostEnd)) {
      const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_';
      if (!bOk) return false;
    }
  }
  if (hostEnd == hostPort.size()) return true;
  if (hostPort[hostEnd] != ':') return false;
  std::string_view port = hostPort.substr(hostEnd + 1);
  // Five digits are at most 99999, so value cannot overflow before it is compared with 65535.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

std::string clientBaseUrl(const RequestOrigin& o) {
  // Starts from the connection itself; a forwarded scheme replaces this only when it is http or
  // https.
  std::string_view scheme = o.bTls ? "https" : "http";
  std::string_view host;
  // The client can send these headers itself, so they count only when the caller has set
  // bTrustedPeer. Otherwise anyone could choose the address that is written into the reply.
  if (o.bTrustedPeer) {
    std::string_view proto, fhost;
    // A non-blank Forwarded header shuts out the other two fields entirely, even for a part it
    // does not name: with "proto=https" alone the host comes from the Host header.
    if (!trim(o.forwarded).empty()) {
      forwardedParts(o.forwarded, &proto, &fhost);
    } else {
      proto = firstEntry(o.forwardedProto);
      fhost = firstEntry(o.forwardedHost);
    }
    if (!usableScheme(proto).empty()) scheme = usableScheme(proto);
    if (isUsableHost(fhost)) host = fhost;
  }
  // Candidates fall through in order: forwarded host, Host header, then localHost, which is taken
  // without a check. Scheme and host are judged apart, so an unusable forwarded host does not
  // discard a usable forwarded scheme.
  if (host.empty() && isUsableHost(trim(o.host))) host = trim(o.host);
  if (host.empty()) host = o.localHost;
  std::string url(scheme);
  url += "://";
  url += host;
  return url;
}

bool parsePublicUrl(std::string_view url, std::string* normalized, std::string* error) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || usableScheme(url.substr(0, colon)).empty()) {
    *error = "'" + std::string(url) + "' does not begin with http:// or https://";
    return false;
  }
  std::string_view rest = url.substr(colon + 3);
  std::size_t slash = rest.find('/');
  // Without a slash, find gives npos and substr takes all the rest as the host, leaving the path
  // empty.
  std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (!isUsableHost(host)) {
    *error = "'" + std::string(url) + "' names no usable host[:port]";
    return false;
  }
  for (char c : path) {
    if (c != '/' && c != '%' && !isUnreservedOrSubDelim(c)) {
      *error = "'" + std::string(url) + "' has a character that does not belong in a URL path";
      return false;
    }
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  *normalized = std::string(usableScheme(url.substr(0, colon))) + "://" + std::string(host) + std::string(path);
  return true;
}

std::string serviceAddress(std::string_view base, std::string_view serviceName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(base);
  out += "/tesk/";
  // Unlike a public URL's path, the name is raw text for a single segment: '/' becomes %2F and '%'
  // becomes %25, so neither can add a segment or pass for an escape. "a b" ends as "a%20b".
  for (char c : serviceName) {
    if (isUnreservedOrSubDelim(c)) {
      out.push_back(c);
    } else {
      // A byte above 0x7f may be negative as a char, and the shift would then give a negative
      // index into kHex.
      const unsigned char u = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xf]);
    }
  }
  return out;
}

std::string rewriteSoapAddresses(std::string_view doc, std::string_view address, std::size_t* count) {
  std::size_t replaced = 0;
  // The prefixes bound to a SOAP binding namespace anywhere in the document.
  std::set<std::string_view> prefixes;
  std::vector<Attr> attrs;
  // This first pass looks at raw text, without regard to scope, so a prefix counts throughout the
  // document once any declaration binds it to a binding namespace. For xmlns:soap="..." the name
  // starts 6 characters after at, the length of "xmlns:".
  for (std::size_t at = doc.find("xmlns:"); at != std::string_view::npos; at = doc.find("xmlns:", at + 6)) {
    std::size_t nameEnd = at + 6;
    while (nameEnd < doc.size() && isNameChar(doc[nameEnd])) ++nameEnd;
    std::size_t v = nameEnd;
    while (v < doc.size() && isBlank(doc[v])) ++v;
    if (v >= doc.size() || doc[v] != '=') continue;
    ++v;
    while (v < doc.size() && isBlank(doc[v])) ++v;
    if (v >= doc.size() || (doc[v] != '"' && doc[v] != '\'')) continue;
    std::size_t close = doc.find(doc[v], v + 1);
    if (close == std::string_view::npos) break;
    if (isBindingNamespace(doc.substr(v + 1, close - v - 1))) prefixes.insert(doc.substr(at + 6, nameEnd - at - 6));
  }

  std::string out;
  out.reserve(doc.size() + 64);
  std::size_t copied = 0;  // doc[copied..] is not in out yet
  std::size_t pos = 0;
  // Each round handles one piece of markup and jumps to its end, so an address element inside a
  // comment or CDATA section is not touched.
  while ((pos = doc.find('<', pos)) != std::string_view::npos) {
    std::size_t skipTo = endOfOtherMarkup(doc, pos);
    if (skipTo == 0 && doc.substr(pos, 2) == "</") {
      skipTo = doc.find('>', pos + 2);
      if (skipTo != std::string_view::npos) skipTo += 1;
    } else if (skipTo == 0) {
      std::size_t nameEnd = pos + 1;
      while (nameEnd < doc.size() && isNameChar(doc[nameEnd])) ++nameEnd;
      std::string_view name = doc.substr(pos + 1, nameEnd - pos - 1);
      std::size_t tagEnd = 0;
      // At an unfinished tag the scan ends, and the text not yet copied is appended unchanged;
      // replacements made before it stay.
      if (!readAttributes(doc, nameEnd, &attrs, &tagEnd)) break;
      std::size_t colon = name.find(':');
      std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
      std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
      if (local == "address") {
        bool bSoap = !prefix.empty() && prefixes.count(prefix) != 0;
        // An address without a prefix is judged by an xmlns on the element itself, one with a
        // prefix by its own xmlns:prefix if there is one. That can also turn a prefix found in the
        // first pass down, as when the element binds it to another namespace.
        const std::string ownDecl = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
        for (const Attr& a : attrs) {  // a declaration on the element itself decides
          if (a.name == ownDecl) bSoap = isBindingNamespace(doc.substr(a.valueStart, a.valueEnd - a.valueStart));
        }
        for (const Attr& a : attrs) {
          if (!bSoap || a.name != "location") continue;
          // Copies up to and including the opening quote, writes the new value, then resumes at
          // the old closing quote. Offsets refer to doc, not out, so a value of another length
          // does not disturb later ones.
          out.append(doc.data() + copied, a.valueStart - copied);
          appendAttributeText(&out, address);
          copied = a.valueEnd;
          ++replaced;
        }
      }
      skipTo = tagEnd;
    }
    if (skipTo == std::string_view::npos) break;
    pos = skipTo;
  }
  out.append(doc.data() + copied, doc.size() - copied);
  if (count != nullptr) *count = replaced;
  return out;
}

std::string setSoapEncodingSchemaLocations(std::string_view doc, std::string_view location, std::size_t* count) {
  std::size_t set = 0;
  // The namespace declarations of each open element, innermost last: a
  // prefix ("" for the default namespace) and its URI.
  struct Declaration {
    std::string_view prefix, uri;
  };
  // Holds an entry for each open element, even one without declarations, so that an end tag can
  // remove exactly one entry.
  std::vector<std::vector<Declaration>> open;
  auto lookup = [&open](std::string_view prefix, const std::vector<Declaration>& own) -> std::string_view {
    // The element's own declarations come first because they already apply to its own name, though
    // they are not on the stack yet. After them the innermost scope wins, so a redeclared prefix
    // hides the outer one.
    for (const Declaration& d : own) {
      if (d.prefix == prefix) return d.uri;
    }
    for (auto scope = open.rbegin(); scope != open.rend(); ++scope) {
      for (const Declaration& d : *scope) {
        if (d.prefix == prefix) return d.uri;
      }
    }
    return {};
  };

  std::string out;
  out.reserve(doc.size() + 128);
  std::size_t copied = 0;  // doc[copied..] is not in out yet
  std::vector<Attr> attrs;
  std::size_t pos = 0;
  while ((pos = doc.find('<', pos)) != std::string_view::npos) {
    std::size_t skipTo = endOfOtherMarkup(doc, pos);
    if (skipTo == 0 && doc.substr(pos, 2) == "</") {
      // Names are not compared; an end tag with nothing open is passed over.
      if (!open.empty()) open.pop_back();
      skipTo = doc.find('>', pos + 2);
      if (skipTo != std::string_view::npos) skipTo += 1;
    } else if (skipTo == 0) {
      std::size_t nameEnd = pos + 1;
      while (nameEnd < doc.size() && isNameChar(doc[nameEnd])) ++nameEnd;
      std::string_view name = doc.substr(pos + 1, nameEnd - pos - 1);
      std::size_t tagEnd = 0;
      if (!readAttributes(doc, nameEnd, &attrs, &tagEnd)) break;
      std::vector<Declaration> own;
      for (const Attr& a : attrs) {
        const std::string_view value = doc.substr(a.valueStart, a.valueEnd - a.valueStart);
        if (a.name == "xmlns") own.push_back({{}, value});
        if (a.name.substr(0, 6) == "xmlns:") own.push_back({a.name.substr(6), value});
      }
      const std::size_t colon = name.find(':');
      const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
      const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
      // Resolving the prefix separates a schema import from a WSDL import, which has the same
      // local name but another namespace, whatever prefixes the document uses.
      if (local == "import" && lookup(prefix, own) == kXmlSchema) {
        const Attr* pNamespace = nullptr;
        const Attr* pLocation = nullptr;
        for (const Attr& a : attrs) {
          if (a.name == "namespace") pNamespace = &a;
          if (a.name == "schemaLocation") pLocation = &a;
        }
        if (pNamespace != nullptr &&
            doc.substr(pNamespace->valueStart, pNamespace->valueEnd - pNamespace->valueStart) ==
                kSoapEncodingNamespace) {
          if (pLocation != nullptr) {
            out.append(doc.data() + copied, pLocation->valueStart - copied);
            appendAttributeText(&out, location);
            copied = pLocation->valueEnd;
          } else {  // after the last attribute
            // Just past the closing quote of the last attribute. The list cannot be empty here,
            // since the namespace attribute was found in it. Inserting before the end of the tag
            // keeps a following "/>" intact.
            const std::size_t at = attrs.back().valueEnd + 1;
            out.append(doc.data() + copied, at - copied);
            out += " schemaLocation=\"";
            appendAttributeText(&out, location);
            out += '"';
            copied = at;
          }
          ++set;
        }
      }
      // An element that is not empty keeps its declarations until its end tag.
      std::size_t last = tagEnd - 2;
      while (last > nameEnd && isBlank(doc[last])) --last;
      // Looks at the last non-blank character before '>', so a slash inside a quoted value is not
      // mistaken for an empty element. Pushing an empty element would leave its declarations in
      // force, since no end tag would remove them.
      if (doc[last] != '/') open.push_back(std::move(own));
      skipTo = tagEnd;
    }
    if (skipTo == std::string_view::npos) break;
    pos = skipTo;
  }
  out.append(doc.data() + copied, doc.size() - copied);
  if (count != nullptr) *count = set;
  return out;
}

std::string servedWsdl(std::string_view wsdl, std::string_view serviceUrl) {
  std::string schema(serviceUrl);
  schema += "?xsd=";
  schema += kSoapEncodingSchemaName;
  return setSoapEncodingSchemaLocations(rewriteSoapAddresses(wsdl, serviceUrl), schema);
}

}  // namespace teskhost
