// File: HttpMapping.cpp
// URL routing, operation extraction and the small envelope scanner that finds
// the first element inside a SOAP Body (of a request without a SOAPAction, and
// of a reply, to tell a Fault from a result); cookies, statuses, error texts.
#include "HttpMapping.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace teskhost {
namespace {

constexpr std::size_t kMaxNameLength = 1024;  // longer element names end the scan

// ASCII folding alone, independent of the locale; used here for media types, parameter names and
// the transfer coding.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at the first colon: "m:Add" gives "Add", and a name without a colon is returned whole.
// The view points into qname.
std::string_view localPart(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// An unprefixed name has an empty prefix, so two unprefixed names compare as having the same one.
std::string_view prefixPart(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// Reads a text that arrives in pieces one byte at a time, with a short look-ahead
// that may cross into the following pieces.
class PieceCursor {
 public:
  // Skips leading empty pieces at once, so that atEnd and peek are right before the first advance.
  // The pieces must outlive the cursor.
  PieceCursor(const TextPiece* pieces, std::size_t count) : m_pPieces(pieces), m_iCount(count) { skipEmpty(); }

  bool atEnd() const { return m_iPiece >= m_iCount; }

  // The byte k places ahead, or -1 past the end.
  int peek(std::size_t k = 0) const {
    // Carries the offset over piece borders without moving the cursor. With pieces "ab", "" and
    // "cd" and the cursor on 'b', peek(1) starts at offset 2, drops to 0 after "ab", passes the
    // empty piece and answers 'c'.
    std::size_t piece = m_iPiece, offset = m_iOffset + k;
    while (piece < m_iCount && offset >= m_pPieces[piece].size) {
      offset -= m_pPieces[piece].size;
      ++piece;
    }
    if (piece >= m_iCount) return -1;
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    return static_cast<unsigned char>(m_pPieces[piece].data[offset]);
  }

  void advance() {
    if (atEnd()) return;
    ++m_iOffset;
    skipEmpty();
  }

  // Past the end peek gives -1, which equals no byte, so a text cut short simply does not match.
  bool startsWith(std::string_view s) const {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (peek(i) != static_cast<unsigned char>(s[i])) return false;
    }
    return true;
  }

  // Moves past the next occurrence of the terminator; false at the end.
  bool skipPast(std::string_view terminator) {
    // Moves one byte after a mismatch, so overlapping beginnings are not missed: in "--->" the
    // terminator "-->" is found at the second '-'.
    while (!atEnd()) {
      if (startsWith(terminator)) {
        for (std::size_t i = 0; i < terminator.size(); ++i) advance();
        return true;
      }
      advance();
    }
    return false;
  }

 private:
  // Keeps the rule the other methods build on: either the cursor is past the last piece, or
  // m_iOffset lies inside the current one.
  void skipEmpty() {
    while (m_iPiece < m_iCount && m_iOffset >= m_pPieces[m_iPiece].size) {
      m_iOffset = 0;
      ++m_iPiece;
    }
  }

  const TextPiece* m_pPieces;  // not owned
  std::size_t m_iCount;
  std::size_t m_iPiece = 0;
  std::size_t m_iOffset = 0;
};

bool isNameEnd(int c) { return c == -1 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// Reads an element name at the cursor; false when it is empty or too long.
bool readName(PieceCursor& cur, std::string* name) {
  // Stops on the delimiter without consuming it, since skipTagRest still has to see a '/' or '>'
  // that follows the name directly.
  name->clear();
  while (!isNameEnd(cur.peek())) {
    if (name->size() >= kMaxNameLength) return false;
    name->push_back(static_cast<char>(cur.peek()));
    cur.advance();
  }
  return !name->empty();
}

// Moves past the '>' that ends the tag the cursor is in, skipping quoted
// attribute values. selfClosing tells whether the tag ended with "/>".
bool skipTagRest(PieceCursor& cur, bool* selfClosing) {
  int quote = 0;
  // The last character outside quotes that is not a blank. A '/' inside a quoted value does not
  // count: after b="/" last holds the quote, so the tag is not self-closing.
  int last = 0;
  while (!cur.atEnd()) {
    int c = cur.peek();
    cur.advance();
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      *selfClosing = (last == '/');
      return true;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last = c;
  }
  return false;
}

// findFirstBodyChild over one contiguous text, the same steps as below
// without the cursor's per-byte bookkeeping. kShort: the text ended before
// the answer was known (for a piece of a longer text: the cursor decides).
enum class Scan { kFound, kNone, kShort };

// Depth counts the open elements. For an envelope s:Envelope with an empty s:Header, then s:Body
// and m:Add: Envelope raises depth to 1, the self-closing Header leaves it there, Body is
// recognized at 1 and raises it to 2, and the next start tag at 2 is the answer, with qname
// "m:Add" and bodyPrefix "s". No result text refers to t afterwards; the names are copied.
Scan scanFirstBodyChild(std::string_view t, BodyChild* result) {
  const char* const begin = t.data();
  const std::size_t n = t.size();
  std::size_t i = 0;
  int depth = 0;
  bool bInBody = false;
  // On failure i stays where it was; the callers below then give up with kShort, so the position
  // no longer matters.
  auto skipPast = [&](std::string_view terminator) {
    const std::size_t at = t.find(terminator, i);
    if (at == std::string_view::npos) return false;
    i = at + terminator.size();
    return true;
  };
  // A name up to a blank, '/' or '>'; false when empty or too long (end
  // of the text: kShort, told by the caller's check of i).
  auto readName = [&](std::string_view* name) {
    const std::size_t start = i;
    while (i < n) {
      const char c = begin[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') break;
      // A name of 1024 bytes still passes; one more byte ends the scan with i inside the text,
      // which the callers report as kNone rather than kShort.
      if (i - start >= kMaxNameLength) return false;
      ++i;
    }
    *name = t.substr(start, i - start);
    // A name that touches the end of the text may continue in the next piece, so it is not
    // accepted here.
    return i < n && !name->empty();
  };
  auto skipTagRest = [&](bool* selfClosing) {
    char last = 0;
    while (i < n) {
      const char c = begin[i++];
      if (c == '"' || c == '\'') {
        // A quoted value: on past its closing quote.
        const void* end = i < n ? std::memchr(begin + i, c, n - i) : nullptr;
        // The closing quote may lie in a later piece, so this ends as kShort in the callers.
        if (end == nullptr) return false;
        i = static_cast<std::size_t>(static_cast<const char*>(end) - begin) + 1;
      } else if (c == '>') {
        *selfClosing = last == '/';
        return true;
      }
      // Also reached after a quoted value, where c is still the quote, so last ends up the same as
      // in the cursor version.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last = c;
    }
    return false;
  };
  for (;;) {
    const void* lt = i < n ? std::memchr(begin + i, '<', n - i) : nullptr;
    if (lt == nullptr) return Scan::kShort;
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - begin) + 1;
    // A '<' as the very last byte tells nothing yet about the kind of markup.
    if (i >= n) return Scan::kShort;
    const char c = begin[i];
    if (c == '?') {
      if (!skipPast("?>")) return Scan::kShort;
      continue;
    }
    if (c == '!') {
      // The view starts at the '!', so a comment is recognized by "!--". Comments and CDATA need
      // their own terminators because a '>' or a tag inside them must not be read as markup.
      const std::string_view rest = t.substr(i);
      // A part of "!--" or "![CDATA[" cut by the end of the text: the
      // cursor reads on.
      if ((rest.size() < 3 && std::string_view("!--").substr(0, rest.size()) == rest) ||
          (rest.size() < 8 && std::string_view("![CDATA[").substr(0, rest.size()) == rest))
        return Scan::kShort;
      const bool ok = rest.substr(0, 3) == "!--"        ? skipPast("-->")
                      : rest.substr(0, 8) == "![CDATA[" ? skipPast("]]>")
                                                        : skipPast(">");
      if (!ok) return Scan::kShort;
      continue;
    }
    bool selfClosing = false;
    std::string_view name;
    if (c == '/') {
      ++i;
      if (!readName(&name)) return i >= n ? Scan::kShort : Scan::kNone;
      if (!skipTagRest(&selfClosing)) return Scan::kShort;
      // The guard keeps a stray end tag from taking depth below 0, which would shift the levels of
      // what follows.
      if (depth > 0) --depth;
      if (bInBody && depth < 2) return Scan::kNone;  // the Body ended without a child
      continue;
    }
    if (!readName(&name)) return i >= n ? Scan::kShort : Scan::kNone;
    if (!skipTagRest(&selfClosing)) return Scan::kShort;
    // Tested before the Body check and before depth changes, so a first child that is itself named
    // "Body" is found as a child. A self-closing child counts too.
    if (bInBody && depth == 2) {
      result->found = true;
      result->qname.assign(name.data(), name.size());
      return Scan::kFound;
    }
    // Depth 1 limits this to direct children of the root: an element named Body inside the Header
    // sits at depth 2 or more and is passed over. The root's own name is not checked.
    if (!bInBody && depth == 1 && localPart(name) == "Body") {
      if (selfClosing) return Scan::kNone;  // an empty Body
      bInBody = true;
      const std::string_view prefix = prefixPart(name);
      result->bodyPrefix.assign(prefix.data(), prefix.size());
    }
    // A self-closing tag has no end tag to lower depth again, so it must not raise it.
    if (!selfClosing) ++depth;
  }
}

}  // namespace

// Both accessors return views into qname, which become invalid when the BodyChild is changed or
// destroyed.
std::string_view BodyChild::localName() const { return localPart(qname); }
std::string_view BodyChild::prefix() const { return prefixPart(qname); }

// Refusing separators and a leading '.' keeps the name a single path component and rules out "..".
// Bytes from 0x80 up pass, so UTF-8 names are accepted.
bool isSafeWsdlName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// The rest of the path in the result is a view into path, so path must outlive the RouteResult;
// the fixed values "" and "/" are literals.
RouteResult routeRequest(std::string_view method, std::string_view path) {
  const bool bGet = method == "GET" || method == "HEAD";
  const bool bPost = method == "POST";
  if (!bGet && !bPost) return {Route::MethodNotAllowed, {}};

  std::string_view rest;
  bool bBelowMount = false;
  // The '/' right after the mount point is required, so a path that merely begins with the same
  // letters is not taken as below it.
  if (path.size() > kMountPoint.size() && path.substr(0, kMountPoint.size()) == kMountPoint &&
      path[kMountPoint.size()] == '/') {
    bBelowMount = true;
    rest = path.substr(kMountPoint.size() + 1);
  }

  if (bPost) {
    if (bBelowMount && !rest.empty()) return {Route::SoapRequest, rest};
    return {Route::NotFound, {}};
  }
  // The argument tells the pages apart: "" for the root or the mount point without a slash, "/"
  // for the mount point with one, otherwise the name that was asked for.
  if (path == "/" || path == kMountPoint) return {Route::BrowserPage, std::string_view("")};
  if (!bBelowMount) return {Route::NotFound, {}};
  if (rest.empty()) return {Route::BrowserPage, std::string_view("/")};
  if (!isSafeWsdlName(rest)) return {Route::NotFound, {}};
  return {Route::BrowserPage, rest};
}

std::string_view targetPath(std::string_view target) {
  // The absolute form: scheme "://" authority, then the path.
  std::size_t scheme = target.find("://");
  // The "://" must come before any other '/'. In the plain form the path's leading '/' is at 0, so
  // a "://" in the query does not make the target absolute.
  if (scheme != std::string_view::npos && target.find('/') > scheme) {
    std::size_t path = target.find('/', scheme + 3);
    // An absolute target that ends after the authority stands for the root path.
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  std::size_t end = target.find_first_of("?#");
  return end == std::string_view::npos ? target : target.substr(0, end);
}

bool hasControlCharacter(std::string_view text) {
  for (char c : text) {
    // Without the cast a signed char from 0x80 up would be negative and count as a control
    // character.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// An empty result means that the framing is acceptable. Headers that could give the body two
// different lengths are refused instead of choosing one of them.
std::string framingProblem(const std::vector<std::string_view>& contentLengths,
                           const std::vector<std::string_view>& transferEncodings) {
  if (contentLengths.size() > 1) return "the request has more than one Content-Length header.";
  if (!contentLengths.empty()) {
    std::string_view v = trim(contentLengths[0]);
    // 19 digits reach at most 9999999999999999999, which still fits an unsigned 64-bit number; 20
    // digits might not. Signs, inner blanks and lists such as "5, 5" fail the digit test.
    bool bDigits = !v.empty() && v.size() <= 19;
    for (char c : v) bDigits = bDigits && c >= '0' && c <= '9';
    if (!bDigits) return "the Content-Length header is not a plain decimal number.";
  }
  if (!contentLengths.empty() && !transferEncodings.empty()) {
    return "the request has both a Content-Length and a Transfer-Encoding header.";
  }
  // The whole value must be chunked, so a list such as "gzip, chunked" is refused as well.
  if (transferEncodings.size() > 1 ||
      (transferEncodings.size() == 1 && !equalsIgnoreCase(trim(transferEncodings[0]), "chunked"))) {
    return "the only Transfer-Encoding accepted is chunked.";
  }
  return {};
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Decodes in one pass: "%41" becomes 4 * 16 + 1 = 65, 'A', while "%2541" becomes "%41" and is not
// decoded again. An incomplete or non-hex escape such as "%4" or "%zz" stays as it is.
bool decodePath(std::string_view path, std::string* out) {
  out->clear();
  out->reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%' && i + 2 < path.size()) {
      int hi = hexValue(path[i + 1]), lo = hexValue(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    out->push_back(c);
  }
  // The decoded text is checked too, since "%0a" is harmless to the first test and becomes a line
  // feed. out is filled even when the answer is false.
  return !hasControlCharacter(path) && !hasControlCharacter(*out);
}

// Takes what follows the last '#' or '/': a quoted "urn:calc#Add" gives Add. Without either
// character the whole action is the operation, and with one at the very end the result is empty.
std::string_view operationFromAction(std::string_view action) {
  action = trim(action);
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') {
    action = action.substr(1, action.size() - 2);
  }
  std::size_t last = action.find_last_of("#/");
  return last == std::string_view::npos ? action : action.substr(last + 1);
}

// Parameters are cut off first; without a ';' semi is npos and substr keeps the whole value.
bool isSoap12ContentType(std::string_view contentType) {
  std::size_t semi = contentType.find(';');
  return equalsIgnoreCase(trim(contentType.substr(0, semi)), "application/soap+xml");
}

bool isSoapRequestType(std::string_view contentType) {
  std::string_view type = trim(contentType.substr(0, contentType.find(';')));
  return equalsIgnoreCase(type, "text/xml") || equalsIgnoreCase(type, "application/soap+xml") ||
         equalsIgnoreCase(type, "application/xml");
}

// The result is a copy because escapes in a quoted value have to be removed. found separates an
// empty action from a missing one.
std::string actionParameter(std::string_view contentType, bool* found) {
  *found = false;
  std::size_t pos = contentType.find(';');
  // At the top of each round pos is on a ';' that is outside quotes. For a type followed by ;
  // charset=utf-8; action="urn:Add" the first round reads charset and moves on, the second returns
  // urn:Add.
  while (pos != std::string_view::npos && pos < contentType.size()) {
    ++pos;  // past ';'
    std::size_t eq = contentType.find_first_of("=;", pos);
    if (eq == std::string_view::npos) return {};
    std::string_view name = trim(contentType.substr(pos, eq - pos));
    if (contentType[eq] == ';') {  // a parameter without a value
      pos = eq;
      continue;
    }
    std::size_t v = eq + 1;
    while (v < contentType.size() && isBlank(contentType[v])) ++v;
    std::string value;
    if (v < contentType.size() && contentType[v] == '"') {
      ++v;
      while (v < contentType.size() && contentType[v] != '"') {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (contentType[v] == '\\' && v + 1 < contentType.size()) ++v;
        value.push_back(contentType[v]);
        ++v;
      }
      // Searched from the closing quote on, so a ';' inside the quoted value is not taken for a
      // separator.
      pos = contentType.find(';', v);  // whatever follows the closing quote
    } else {
      std::size_t end = contentType.find(';', v);
      value = std::string(trim(contentType.substr(v, end == std::string_view::npos ? end : end - v)));
      pos = end;
    }
    if (equalsIgnoreCase(name, "action")) {
      *found = true;
      return value;
    }
  }
  return {};
}

BodyChild findFirstBodyChild(const TextPiece* pieces, std::size_t count) {
  BodyChild result;
  if (count > 0) {
    const Scan scan = scanFirstBodyChild(std::string_view(pieces[0].data, pieces[0].size), &result);
    if (scan == Scan::kFound) return result;
    // kNone is final even if more pieces follow, since the deciding bytes were all in the first
    // one. With a single piece, kShort also means that there is no child.
    if (scan == Scan::kNone || count == 1) {
      result.found = false;
      result.qname.clear();
      return result;
    }
    // The first scan may have set bodyPrefix already; the cursor starts from the beginning, so the
    // result must too.
    result = BodyChild();  // read again across the pieces
  }
  PieceCursor cur(pieces, count);
  int depth = 0;
  bool bInBody = false;
  std::string name;
  // The same depth rules as in scanFirstBodyChild; a change to one has to be made in the other, or
  // the answer would depend on how the text is split into pieces.
  while (cur.skipPast("<")) {
    int c = cur.peek();
    if (c == '?') {
      if (!cur.skipPast("?>")) break;
      continue;
    }
    if (c == '!') {
      bool ok = cur.startsWith("!--")        ? cur.skipPast("-->")
                : cur.startsWith("![CDATA[") ? cur.skipPast("]]>")
                                             : cur.skipPast(">");
      if (!ok) break;
      continue;
    }
    bool selfClosing = false;
    if (c == '/') {
      cur.advance();
      if (!readName(cur, &name) || !skipTagRest(cur, &selfClosing)) break;
      if (depth > 0) --depth;
      if (bInBody && depth < 2) break;  // the Body ended without a child
      continue;
    }
    if (!readName(cur, &name) || !skipTagRest(cur, &selfClosing)) break;
    if (bInBody && depth == 2) {
      result.found = true;
      result.qname = name;
      return result;
    }
    if (!bInBody && depth == 1 && localPart(name) == "Body") {
      if (selfClosing) break;  // an empty Body
      bInBody = true;
      result.bodyPrefix = std::string(prefixPart(name));
    }
    if (!selfClosing) ++depth;
  }
  // Each break ends here: malformed or cut-off markup gives the same "not found" as an empty Body.
  result.found = false;
  result.qname.clear();
  return result;
}

// The name is copied because child, which owns it, ends with this function.
std::string operationFromBody(std::string_view body) {
  TextPiece piece{body.data(), body.size()};
  BodyChild child = findFirstBodyChild(&piece, 1);
  return child.found ? std::string(child.localName()) : std::string();
}

// Compares prefixes, not namespace addresses: soap:Fault in soap:Body is a fault, while m:Fault in
// the same Body is an ordinary result element.
bool isFaultReply(const TextPiece* pieces, std::size_t count) {
  BodyChild child = findFirstBodyChild(pieces, count);
  return child.found && child.localName() == "Fault" && child.prefix() == child.bodyPrefix;
}

// Allows 0x21 to 0x7e except for characters with a meaning in cookie syntax. A key from
// newSessionKey with the longest usable node id has 64 + 1 + 32 = 97 bytes and stays below 128.
bool isUsableSessionKey(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '"' || c == ',' || c == ';' || c == '\\') return false;
  }
  return true;
}

// The first cookie of that name wins. The value is a view into cookieHeader, and found may be true
// with an empty value.
std::string_view sessionCookieValue(std::string_view cookieHeader, bool* found) {
  *found = false;
  std::size_t pos = 0;
  while (pos <= cookieHeader.size()) {
    std::size_t end = cookieHeader.find(';', pos);
    if (end == std::string_view::npos) end = cookieHeader.size();
    std::string_view pair = trim(cookieHeader.substr(pos, end - pos));
    // The first '=' separates, so the value itself may contain further ones.
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == kSessionCookie) {
      std::string_view value = trim(pair.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      *found = true;
      return value;
    }
    pos = end + 1;
  }
  return {};
}

// The key goes in unescaped, so it must already satisfy isUsableSessionKey; a ';' in it would
// start a new attribute. No lifetime is set, which makes it a browser-session cookie.
std::string sessionSetCookie(std::string_view key) {
  std::string cookie(kSessionCookie);
  cookie += "=";
  cookie += key;
  cookie += "; Path=";
  cookie += kMountPoint;
  cookie += "; HttpOnly";
  return cookie;
}

// '.' is not in the set, so the first '.' of a key from newSessionKey marks where such an id ends.
bool isUsableNodeId(std::string_view nodeId) {
  if (nodeId.empty() || nodeId.size() > 64) return false;
  for (char c : nodeId) {
    const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!bOk) return false;
  }
  return true;
}

// 16 random bytes become 32 hex digits; with node id "n1" the key is "n1." plus those, 35
// characters. An empty result means that no random bytes could be had, and must not be used as a
// key.
std::string newSessionKey(std::string_view nodeId) {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof(bytes)) {
    // getrandom may deliver fewer bytes than asked for or be interrupted, so the loop goes on
    // until the array is full.
    ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string();
    }
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(nodeId.size() + 1 + 2 * sizeof(bytes));
  if (!nodeId.empty()) {
    key.append(nodeId);
    key += '.';
  }
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0xf];
  }
  return key;
}

// The order decides: a status set by the service, then the fault code, and last a scan of the
// reply itself. "202" gives 202, while "99" or "600" is ignored and the next step applies.
int soapReplyStatus(std::string_view statusProperty, std::string_view faultCode, bool bSoap12, const TextPiece* pieces,
                    std::size_t count) {
  if (statusProperty.size() == 3 && statusProperty[0] >= '2' && statusProperty[0] <= '5' && statusProperty[1] >= '0' &&
      statusProperty[1] <= '9' && statusProperty[2] >= '0' && statusProperty[2] <= '9') {
    return (statusProperty[0] - '0') * 100 + (statusProperty[1] - '0') * 10 + (statusProperty[2] - '0');
  }
  if (!faultCode.empty()) return bSoap12 && faultCode == "Sender" ? 400 : 500;
  return isFaultReply(pieces, count) ? 500 : 200;
}

bool listPageNamesService(std::string_view page, std::string_view name) {
  // Each row: <tr><td width="20%">NAME</td><td width="10%" align="left"><a href=...
  // (the header row's cells are set apart by blanks and never match).
  static constexpr std::string_view kRowStart = "<tr><td width=\"20%\">";
  static constexpr std::string_view kNameEnd = "</td><td width=\"10%\"";
  if (name.empty()) return false;
  // Goes on one byte behind the last row start, so a row that does not match cannot stop the
  // search.
  for (std::size_t at = page.find(kRowStart); at != std::string_view::npos; at = page.find(kRowStart, at + 1)) {
    std::size_t start = at + kRowStart.size();
    // The end mark keeps "Calc" from matching a row for "Calculator". The second substr runs just
    // when the name matched in full, so its start cannot lie beyond the page.
    if (page.substr(start, name.size()) == name && page.substr(start + name.size(), kNameEnd.size()) == kNameEnd) {
      return true;
    }
  }
  return false;
}

// The phrases are literals with static lifetime, so the caller may keep the pointer and must not
// free it.
const char* reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

std::string errorText(int status, std::string_view detail) {
  // The longest line, for status 431, takes 35 characters, so 64 bytes hold number and phrase.
  // detail is appended outside the buffer and may have any length.
  char head[64];
  std::snprintf(head, sizeof(head), "%d %s", status, reasonPhrase(status));
  std::string text(head);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  text += "\n";
  return text;
}

}  // namespace teskhost
