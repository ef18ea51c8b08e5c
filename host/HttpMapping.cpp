// File: HttpMapping.cpp
// URL routing, operation extraction and the small envelope scanner that finds
// the first element inside a SOAP Body (of a request without a SOAPAction, and
// of a reply, to tell a Fault from a result).
#include "HttpMapping.h"

namespace teskhost {
namespace {

// Bounds what readName copies: a name of exactly 1024 bytes passes, one more byte makes it fail.
constexpr std::size_t kMaxNameLength = 1024;  // longer element names end the scan

// Folds only A to Z, independent of the locale; other bytes must match exactly.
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

// Splits at the first colon: "soap:Body" gives "Body", and a name without a colon is returned
// whole.
std::string_view localPart(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Empty for a name without a colon, so two unprefixed names compare as having the same prefix.
std::string_view prefixPart(std::string_view qname) {
  std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// Reads a text that arrives in pieces one byte at a time, with a short look-ahead
// that may cross into the following pieces.
class PieceCursor {
 public:
  // Between calls the cursor either stands on a real byte or is at the end; skipEmpty restores
  // this here and after each step, so empty pieces are never visible.
  PieceCursor(const TextPiece* pieces, std::size_t count) : m_pPieces(pieces), m_iCount(count) {
    skipEmpty();
  }

  bool atEnd() const { return m_iPiece >= m_iCount; }

  // The byte k places ahead, or -1 past the end.
  int peek(std::size_t k = 0) const {
    // With pieces "ab", "" and "cd" and the cursor on 'b', peek(1) leaves the first piece with
    // offset 0, passes the empty one and finds 'c'.
    std::size_t piece = m_iPiece, offset = m_iOffset + k;
    while (piece < m_iCount && offset >= m_pPieces[piece].size) {
      offset -= m_pPieces[piece].size;
      ++piece;
    }
    if (piece >= m_iCount) return -1;
    // The unsigned cast keeps byte 0xff apart from the -1 that marks the end.
    return static_cast<unsigned char>(m_pPieces[piece].data[offset]);
  }

  void advance() {
    if (atEnd()) return;
    ++m_iOffset;
    skipEmpty();
  }

  bool startsWith(std::string_view s) const {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (peek(i) != static_cast<unsigned char>(s[i])) return false;
    }
    return true;
  }

  // Moves past the next occurrence of the terminator; false at the end.
  bool skipPast(std::string_view terminator) {
    // Moves one byte after each mismatch, so overlapping starts are not missed: in "--->" the
    // match for "-->" begins at the second dash. Without a match the whole text is used up.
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

// The end of the text also ends a name, which stops readName on a truncated document; skipTagRest
// then fails for want of a '>'.
bool isNameEnd(int c) {
  return c == -1 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Reads an element name at the cursor; false when it is empty or too long.
bool readName(PieceCursor& cur, std::string* name) {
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
  // quote holds the character that opened the value, so a '>' or the other kind of quote inside it
  // is passed over. last is the latest non-blank byte outside a value, so both "/>" and "/ >"
  // count as self-closing.
  int quote = 0;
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

}  // namespace

// This view and the prefix point into qname, so they must not outlive the BodyChild or a change to
// it.
std::string_view BodyChild::localName() const { return localPart(qname); }
std::string_view BodyChild::prefix() const { return prefixPart(qname); }

// Without separators the name is a single path component, and the leading-dot rule also excludes
// "." and "..". Dots further in are accepted, as in "My.Service".
bool isSafeWsdlName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused as control
    // characters; the cast lets them through.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

RouteResult routeRequest(std::string_view method, std::string_view path) {
  const bool bGet = method == "GET";
  const bool bPost = method == "POST";
  if (!bGet && !bPost) return {Route::MethodNotAllowed, {}};

  std::string_view rest;
  bool bBelowMount = false;
  // The size test comes first because it makes the index valid, and the slash test keeps
  // "/teskfoo" out. "/tesk/Calculator" leaves "Calculator" as rest, "/tesk/" leaves it empty.
  if (path.size() > kMountPoint.size() && path.substr(0, kMountPoint.size()) == kMountPoint &&
      path[kMountPoint.size()] == '/') {
    bBelowMount = true;
    rest = path.substr(kMountPoint.size() + 1);
  }

  if (bPost) {
    if (bBelowMount && !rest.empty()) return {Route::SoapRequest, rest};
    return {Route::NotFound, {}};
  }
  // The two list pages differ in their service value because relative links resolve differently
  // with and without the trailing slash.
  if (path == "/" || path == kMountPoint) return {Route::BrowserPage, std::string_view("")};
  if (!bBelowMount) return {Route::NotFound, {}};
  if (rest.empty()) return {Route::BrowserPage, std::string_view("/")};
  if (!isSafeWsdlName(rest)) return {Route::NotFound, {}};
  return {Route::BrowserPage, rest};
}

std::string_view operationFromAction(std::string_view action) {
  action = trim(action);
  // The size test keeps a lone quote from counting as both the opening and the closing one. For
  // "urn:calc#add" in quotes the result is add; a value ending in '/' gives an empty name.
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') {
    action = action.substr(1, action.size() - 2);
  }
  std::size_t last = action.find_last_of("#/");
  return last == std::string_view::npos ? action : action.substr(last + 1);
}

bool isSoap12ContentType(std::string_view contentType) {
  // Without a semicolon semi is npos, and substr then takes the whole value.
  std::size_t semi = contentType.find(';');
  return equalsIgnoreCase(trim(contentType.substr(0, semi)), "application/soap+xml");
}

// Walks the parameters from one semicolon to the next and returns the first named action. found
// separates an empty value from an absent parameter, since the server falls back to the SOAPAction
// header only for the latter.
std::string actionParameter(std::string_view contentType, bool* found) {
  *found = false;
  std::size_t pos = contentType.find(';');
  while (pos != std::string_view::npos && pos < contentType.size()) {
    ++pos;  // past ';'
    std::size_t eq = contentType.find_first_of("=;", pos);
    if (eq == std::string_view::npos) return {};
    std::string_view name = trim(contentType.substr(pos, eq - pos));
    if (contentType[eq] == ';') {  // a parameter without a value
      // Stay on this semicolon; the next round steps past it and reads the following parameter.
      pos = eq;
      continue;
    }
    std::size_t v = eq + 1;
    while (v < contentType.size() && isBlank(contentType[v])) ++v;
    std::string value;
    if (v < contentType.size() && contentType[v] == '"') {
      ++v;
      // A semicolon inside quotes belongs to the value, and a backslash makes the next character
      // literal, so \" does not end it.
      while (v < contentType.size() && contentType[v] != '"') {
        if (contentType[v] == '\\' && v + 1 < contentType.size()) ++v;
        value.push_back(contentType[v]);
        ++v;
      }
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

// Tracks nesting without checking that tags match. depth counts open elements: the Envelope raises
// it to 1 and the Body to 2, so the next start tag seen at depth 2 is the child. Truncated markup
// or an unreadable name ends the scan with found false.
BodyChild findFirstBodyChild(const TextPiece* pieces, std::size_t count) {
  BodyChild result;
  PieceCursor cur(pieces, count);
  int depth = 0;
  bool bInBody = false;
  std::string name;
  while (cur.skipPast("<")) {
    int c = cur.peek();
    if (c == '?') {
      if (!cur.skipPast("?>")) break;
      continue;
    }
    if (c == '!') {
      // Comments and CDATA are skipped to their own terminators, so markup quoted inside them does
      // not change depth.
      bool ok = cur.startsWith("!--")       ? cur.skipPast("-->")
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
    // Depth 1 means a direct child of the root, so an element called Body inside the Header is not
    // taken for it.
    if (!bInBody && depth == 1 && localPart(name) == "Body") {
      if (selfClosing) break;  // an empty Body
      bInBody = true;
      result.bodyPrefix = std::string(prefixPart(name));
    }
    // A self-closing element has no end tag to lower depth again.
    if (!selfClosing) ++depth;
  }
  result.found = false;
  result.qname.clear();
  return result;
}

std::string operationFromBody(std::string_view body) {
  TextPiece piece{body.data(), body.size()};
  BodyChild child = findFirstBodyChild(&piece, 1);
  // The copy is needed because localName() points into child, which ends with this function.
  return child.found ? std::string(child.localName()) : std::string();
}

bool isFaultReply(const TextPiece* pieces, std::size_t count) {
  BodyChild child = findFirstBodyChild(pieces, count);
  // soap:Fault inside soap:Body counts, ns1:Fault does not, so a service's own element named Fault
  // is still answered as a result.
  return child.found && child.localName() == "Fault" && child.prefix() == child.bodyPrefix;
}

// The server ignores a cookie that fails here, and the transport then makes a fresh key when the
// engine asks for one.
bool isUsableSessionKey(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '"' || c == ',' || c == ';' || c == '\\') return false;
  }
  return true;
}

}  // namespace teskhost
