// File: PullParser.cpp
// The scanning pull parser; see PullParser.h for the design and limits.
#include "PullParser.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";
const char kEmpty[] = "";
const char kInvalid[] = "not well-formed (invalid token)";
const char kNameTooLong[] = "a name, prefix or namespace longer than 4 KiB";

// --- character classes -----------------------------------------------------

enum : uint8_t {
  kNameStart = 1,    // may start a name
  kNameChar = 2,     // may follow in a name (not the colon)
  kSpace = 4,        // a blank between markup
  kTextPlain = 8,    // copied from text as it is
  kAttrPlain = 16,   // copied from an attribute value as it is
  kCdataPlain = 32,  // copied from a CDATA section as it is
  kAsciiChar = 64,   // an XML character
};

struct ClassTable {
  uint8_t v[256];
  constexpr ClassTable() : v() {
    for (int c = 0; c < 128; ++c) {
      uint8_t k = 0;
      const bool bLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      if (bLetter) k |= kNameStart | kNameChar;
      if ((c >= '0' && c <= '9') || c == '.' || c == '-') k |= kNameChar;
      const bool bBlank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (bBlank) k |= kSpace;
      const bool bChar = c >= 0x20 || bBlank;
      if (bChar) k |= kAsciiChar;
      if ((c >= 0x20 || c == '\t' || c == '\n') && c != '<' && c != '&' && c != ']') k |= kTextPlain;
      if (c >= 0x20 && c != '<' && c != '&' && c != '"' && c != '\'') k |= kAttrPlain;
      if ((c >= 0x20 || c == '\t' || c == '\n') && c != ']') k |= kCdataPlain;
      v[c] = k;
    }
  }
};
constexpr ClassTable kClasses;

inline uint8_t cls(char c) { return kClasses.v[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return (cls(c) & kSpace) != 0; }
inline bool isBlankRun(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!isSpace(p[i])) return false;
  return true;
}

struct CodeRange {
  uint32_t lo, hi;
};
#include "XmlNameTables.inc"

template <size_t N>
bool inRanges(const CodeRange (&r)[N], uint32_t c) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (c < r[mid].lo) {
      hi = mid;
    } else if (c > r[mid].hi) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

inline bool isTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

// The UTF-8 sequence of one XML character at p, whose first byte is not
// ASCII: its length, 0 when it is not one (a malformed or overlong sequence,
// a surrogate, U+FFFE or U+FFFF), -1 when the data ends inside it. *pCode
// gets the code point.
int utf8Char(const char* pc, const char* pcEnd, uint32_t* pCode) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pc);
  const unsigned char c = p[0];
  int n;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
  } else {
    return 0;
  }
  if (pcEnd - pc < n) {
    // Refuse at once what can no longer become a character.
    for (int i = 1; i < pcEnd - pc; ++i)
      if (!isTrail(p[i])) return 0;
    return -1;
  }
  switch (n) {
    case 2:
      if (!isTrail(p[1])) return 0;
      *pCode = (uint32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
      return 2;
    case 3:
      if (!isTrail(p[1]) || !isTrail(p[2])) return 0;
      if (c == 0xE0 && p[1] < 0xA0) return 0;                  // overlong
      if (c == 0xED && p[1] > 0x9F) return 0;                  // a surrogate
      if (c == 0xEF && p[1] == 0xBF && p[2] > 0xBD) return 0;  // U+FFFE, U+FFFF
      *pCode = (uint32_t(c & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      return 3;
    default:
      if (!isTrail(p[1]) || !isTrail(p[2]) || !isTrail(p[3])) return 0;
      if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
      if (c == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
      *pCode =
          (uint32_t(c & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      return 4;
  }
}

// True when [p, e) holds XML characters only.
bool validChars(const char* p, const char* e) {
  while (p < e) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      if (!(cls(*p) & kAsciiChar)) return false;
      ++p;
      continue;
    }
    uint32_t c;
    const int n = utf8Char(p, e, &c);
    if (n <= 0) return false;
    p += n;
  }
  return true;
}

size_t encodeUtf8(uint32_t c, char* p) {
  if (c < 0x80) {
    p[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    p[0] = static_cast<char>(0xC0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    p[0] = static_cast<char>(0xE0 | (c >> 12));
    p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  p[0] = static_cast<char>(0xF0 | (c >> 18));
  p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  p[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

bool isXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

enum class Scan { kOk, kMore, kError };

// A qualified name at p (NCName, or NCName ':' NCName): *ppEnd gets the
// byte after it and *pColon the colon's offset in it (0 for none). kMore when
// the data ends before the name does.
Scan scanQName(const char* p, const char* pEnd, const char** ppEnd, uint32_t* pColon) {
  const char* const s = p;
  *pColon = 0;
  // The common name: ASCII letters first, then letters, digits, '.', '-',
  // and perhaps a prefix of the same before it. Anything else is read again
  // from the start below.
  if (cls(*p) & kNameStart) {
    ++p;
    while (cls(*p) & kNameChar) ++p;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c != ':' && c < 0x80 && p != pEnd) {
      *ppEnd = p;
      return Scan::kOk;
    }
    if (c == ':' && (cls(p[1]) & kNameStart)) {
      const uint32_t iColon = static_cast<uint32_t>(p - s);
      p += 2;
      while (cls(*p) & kNameChar) ++p;
      c = static_cast<unsigned char>(*p);
      if (c != ':' && c < 0x80 && p != pEnd) {
        *pColon = iColon;
        *ppEnd = p;
        return Scan::kOk;
      }
      p = s;
    }
  }
  bool bStart = p == s;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      const uint8_t k = kClasses.v[c];
      if (k & (bStart ? kNameStart : kNameChar)) {
        ++p;
        bStart = false;
        continue;
      }
      if (p == pEnd) return Scan::kMore;
      if (c == ':') {
        // One colon, between two non-empty parts.
        if (bStart || *pColon != 0) return *ppEnd = p, Scan::kError;
        *pColon = static_cast<uint32_t>(p - s);
        ++p;
        bStart = true;
        continue;
      }
      if (bStart) return *ppEnd = p, Scan::kError;
      *ppEnd = p;
      return Scan::kOk;
    }
    uint32_t code = 0;
    const int n = utf8Char(p, pEnd, &code);
    if (n < 0) return Scan::kMore;
    if (n == 0) return *ppEnd = p, Scan::kError;
    if (!(bStart ? inRanges(kNameStartRanges, code) : inRanges(kNameRanges, code))) {
      if (bStart) return *ppEnd = p, Scan::kError;
      *ppEnd = p;
      return Scan::kOk;
    }
    p += n;
    bStart = false;
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The one XML declaration the scanner reads itself: version 1.0, encoding
// UTF-8 if named at all, standalone yes or no if given. [p, e) is what
// follows "<?xml" up to "?>". Anything else is expat's to judge.
bool plainDeclaration(const char* p, const char* e) {
  auto blanks = [&] {
    const char* s = p;
    while (p < e && isSpace(*p)) ++p;
    return p > s;
  };
  auto pseudo = [&](const char* pcName, const char* pcValue1, const char* pcValue2, bool bAnyCase) {
    const size_t n = std::strlen(pcName);
    if (static_cast<size_t>(e - p) < n || std::memcmp(p, pcName, n) != 0) return false;
    p += n;
    blanks();
    if (p == e || *p != '=') return false;
    ++p;
    blanks();
    if (p == e || (*p != '"' && *p != '\'')) return false;
    const char q = *p++;
    const char* v = p;
    while (p < e && *p != q) ++p;
    if (p == e) return false;
    const size_t nv = static_cast<size_t>(p - v);
    ++p;
    for (const char* pcValue : {pcValue1, pcValue2}) {
      if (pcValue == nullptr || std::strlen(pcValue) != nv) continue;
      bool bSame = true;
      for (size_t i = 0; i < nv && bSame; ++i) {
        char a = v[i], b = pcValue[i];
        if (bAnyCase && a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        bSame = a == b;
      }
      if (bSame) return true;
    }
    return false;
  };
  if (!blanks() || !pseudo("version", "1.0", nullptr, false)) return false;
  bool bBlank = blanks();
  if (bBlank && p < e && *p == 'e') {
    if (!pseudo("encoding", "UTF-8", nullptr, true)) return false;
    bBlank = blanks();
  }
  if (bBlank && p < e && *p == 's') {
    if (!pseudo("standalone", "yes", "no", false)) return false;
    blanks();
  }
  return p == e;
}

// Two names of n bytes the same: short ones (prefixes, most element names)
// compared in place of a call.
inline bool equalBytes(const char* a, const char* b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 8);
    std::memcpy(&y0, b, 8);
    std::memcpy(&x1, a + n - 8, 8);
    std::memcpy(&y1, b + n - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 4);
    std::memcpy(&y0, b, 4);
    std::memcpy(&x1, a + n - 4, 4);
    std::memcpy(&y1, b + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool same(const char* p, size_t n, const char* pcLiteral) {
  return std::strlen(pcLiteral) == n && std::memcmp(p, pcLiteral, n) == 0;
}

}  // namespace

// --- the replayed source of a delegated document ----------------------------

void PullParser::Replay::reset(const char* p, size_t n, TeskIOStream* pSource, bool bSourceEnded) {
  m_p = p;
  m_iLeft = n;
  m_pSource = pSource;
  m_bSourceEnded = bSourceEnded;
}

int PullParser::Replay::getBytes(char* pBuf, int* pLen) {
  if (m_iLeft == 0) {
    if (m_bSourceEnded) {
      *pLen = 0;
      return STREAM_AT_END;
    }
    return m_pSource->getBytes(pBuf, pLen);
  }
  const size_t n = std::min(m_iLeft, static_cast<size_t>(*pLen > 0 ? *pLen : 0));
  std::memcpy(pBuf, m_p, n);
  m_p += n;
  m_iLeft -= n;
  *pLen = static_cast<int>(n);
  return m_iLeft == 0 && m_bSourceEnded ? STREAM_AT_END : STREAM_HAS_DATA;
}

// --- set-up ----------------------------------------------------------------

PullParser::PullParser()
    : m_pStream(nullptr),
      m_State(State::kDone),
      m_bInCdata(false),
      m_bFinal(false),
      m_iEmptyReads(0),
      m_iInCap(2 * kChunkBytes),
      m_iTok(0),
      m_iEnd(0),
      m_iResumeAt(0),
      m_cQuote(0),
      m_iQueued(0),
      m_iNext(0),
      m_iTextLen(0),
      m_iTextCap(4 * 1024),
      m_bTextBlank(true),
      m_iSlotsUsed(0),
      m_iLastPrefix(0),
      m_iLastPrefixLen(0),
      m_iLastBinding(-1),
      m_iDefaultBinding(-1),
      m_iVisibleBindings(0),
      m_iHashSeed(0x9E3779B9u),
      m_bPopPending(false),
      m_iPosAt(0),
      m_iPosLine(0),
      m_iPosColumn(0),
      m_bPosAfterCr(false),
      m_iTagAt(0),
      m_iTagLine(0),
      m_iTagColumn(0),
      m_iLine(0),
      m_iColumn(0),
      m_bRecordLazy(false),
      m_iRecordAt(0),
      m_pcWhy(nullptr),
      m_iWhyAt(0),
      m_pcError(kEmpty),
      m_iErrorLine(0),
      m_iErrorColumn(0),
      m_bDelegated(false),
      m_Slot() {
  m_Slot.pPastEnd = nullptr;
  m_pIn.reset(new char[m_iInCap + 1]);
  m_pIn[0] = '\0';
  m_pText.reset(new char[m_iTextCap]);
  uint32_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) m_iHashSeed = seed;
  m_Attrs.resize(TESK_ATTRIBUTE_ENTRIES);
  m_RawAttrs.reserve(16);
  m_Bindings.reserve(16);
  m_ScopeChars.reserve(512);
  m_Slots.assign(32, -1);
  m_Stack.reserve(32);
  m_StackChars.reserve(512);
}

PullParser::~PullParser() = default;

void PullParser::clearDocument() {
  // A pooled parser keeps its buffers from one document to the next, but one
  // huge text or tag should not pin its size for good.
  if (m_iInCap > kKeepBytes) {
    m_iInCap = 2 * kChunkBytes;
    m_pIn.reset(new char[m_iInCap + 1]);
  }
  if (m_iTextCap > kKeepBytes) {
    m_iTextCap = 4 * 1024;
    m_pText.reset(new char[m_iTextCap]);
  }
  if (m_ScopeChars.capacity() > kKeepBytes) std::vector<char>().swap(m_ScopeChars);
  if (m_Bindings.capacity() * sizeof(Binding) > kKeepBytes) std::vector<Binding>().swap(m_Bindings);
  if (m_Slots.size() * sizeof(int32_t) > kKeepBytes) {
    m_Slots.assign(32, -1);
    m_iSlotsUsed = 0;
  }
  if (m_iSlotsUsed != 0) std::fill(m_Slots.begin(), m_Slots.end(), -1);
  m_iSlotsUsed = 0;
  m_iLastPrefixLen = 0;
  m_State = State::kStart;
  m_bInCdata = false;
  m_bFinal = false;
  m_iEmptyReads = 0;
  m_iTok = 0;
  m_iEnd = 0;
  m_pIn[0] = '\0';
  m_iResumeAt = 0;
  m_cQuote = 0;
  m_iQueued = 0;
  m_iNext = 0;
  m_iTextLen = 0;
  m_bTextBlank = true;
  m_Bindings.clear();
  m_ScopeChars.clear();
  m_iDefaultBinding = -1;
  m_iVisibleBindings = 0;
  m_Stack.clear();
  m_StackChars.clear();
  m_bPopPending = false;
  m_iPosAt = 0;
  m_iPosLine = 0;
  m_iPosColumn = 0;
  m_bPosAfterCr = false;
  m_iTagAt = 0;
  m_iTagLine = 0;
  m_iTagColumn = 0;
  m_iLine = 0;
  m_iColumn = 0;
  m_bRecordLazy = false;
  m_iRecordAt = 0;
  m_pcWhy = nullptr;
  m_iWhyAt = 0;
  m_pcError = kEmpty;
  m_iErrorLine = 0;
  m_iErrorColumn = 0;
  m_bDelegated = false;
}

int PullParser::setInputStream(TeskIOStream* pInputStream) {
  clearDocument();
  m_pStream = pInputStream;
  if (m_pStream == nullptr) {
    m_State = State::kFailed;
    m_pcError = "no input";
    return -1;
  }
  return 0;
}

int PullParser::getStatus() {
  if (m_bDelegated) return m_pExpat->getStatus();
  return m_State == State::kFailed ? -1 : 0;
}

int PullParser::getLineNumber() {
  if (m_bDelegated) return m_pExpat->getLineNumber();
  settleRecord();
  return m_State == State::kFailed ? m_iErrorLine : m_iLine;
}

int PullParser::getColumnNumber() {
  if (m_bDelegated) return m_pExpat->getColumnNumber();
  settleRecord();
  return m_State == State::kFailed ? m_iErrorColumn : m_iColumn;
}

const char* PullParser::getErrorText() {
  if (m_bDelegated) return m_pExpat->getErrorText();
  return m_State == State::kFailed ? m_pcError : kEmpty;
}

const AnyElement* PullParser::getNextElement(bool bCharData) {
  // Blank text is layout between elements, except where the caller asks for
  // the text of a simple element: then it is that element's value.
  return next(false, bCharData);
}

const AnyElement* PullParser::getNextAnyElement() { return next(true, false); }

const AnyElement* PullParser::next(bool bReportDecls, bool bReportBlank) {
  for (;;) {
    if (m_bDelegated) {
      return bReportDecls ? m_pExpat->getNextAnyElement() : m_pExpat->getNextElement(bReportBlank);
    }
    if (m_bPopPending) {
      popElement();
      m_bPopPending = false;
    }
    if (m_iNext == m_iQueued) {
      if (!parseGroup()) {
        if (m_bDelegated) continue;
        return nullptr;
      }
    }
    const Out& ev = m_aQueue[m_iNext++];
    switch (ev.nodeType) {
      case ANY_NAMESPACE_DECL:
        m_iVisibleBindings = static_cast<uint32_t>(m_Bindings.size());
        if (!bReportDecls) continue;
        break;
      case ANY_START_ELEMENT:
        m_iVisibleBindings = static_cast<uint32_t>(m_Bindings.size());
        break;
      case ANY_END_ELEMENT:
        // Its declarations stay in scope for lookups about this record.
        m_bPopPending = true;
        break;
      default:
        if (ev.bBlank && !bReportBlank) continue;
        break;
    }
    return fillRecord(ev);
  }
}

const AnyElement* PullParser::fillRecord(const Out& ev) {
  AnyElement& r = m_Slot.record;
  if (ev.line > 0) {
    m_iLine = ev.line;
    m_iColumn = ev.column;
    m_bRecordLazy = false;
  } else if (ev.line < 0) {
    m_iRecordAt = ev.at;
    m_bRecordLazy = true;
  }
  r.nodeType = ev.nodeType;
  r.localName = ev.name;
  r.namespaceUri = ev.uri;
  if (ev.nodeType != ANY_START_ELEMENT) {
    r.attributes[0] = nullptr;
    return &r;
  }
  const size_t n = 3 * static_cast<size_t>(ev.attrCount);
  if (n != 0) std::memcpy(r.attributes, m_Attrs.data(), n * sizeof(char*));
  // A full table (all triples used) has no room for the terminator.
  if (n < TESK_ATTRIBUTE_ENTRIES) r.attributes[n] = nullptr;
  return &r;
}

void PullParser::fail() {
  if (m_State == State::kFailed) return;
  if (m_pcWhy == nullptr) {
    m_pcWhy = kInvalid;
    m_iWhyAt = m_iTok;
  }
  if (m_bFinal && m_pcWhy == kInvalid && m_iWhyAt < m_iEnd) {
    // A character cut short by the end of the input, however its bytes
    // look: expat reports it at the token it is in.
    const unsigned char c = static_cast<unsigned char>(in()[m_iWhyAt]);
    const size_t n = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (m_iWhyAt + n > m_iEnd) {
      m_pcWhy = "partial character";
      m_iWhyAt = std::min(m_iWhyAt, m_iTok);
    }
  }
  m_pcError = m_pcWhy;
  settleRecord();
  if (m_iWhyAt >= m_iPosAt) {
    advancePosition(std::min(m_iWhyAt, m_iEnd));
    m_iErrorLine = m_iPosLine + 1;
    m_iErrorColumn = m_iPosColumn + 1;
  } else {
    // Within the start tag placed last, refused whole: counted again from its
    // start (a namespace URI before the place may be decoded already).
    m_iPosAt = m_iTagAt;
    m_iPosLine = m_iTagLine - 1;
    m_iPosColumn = m_iTagColumn - 1;
    m_bPosAfterCr = false;
    advancePosition(m_iWhyAt);
    m_iErrorLine = m_iPosLine + 1;
    m_iErrorColumn = m_iPosColumn + 1;
  }
  m_State = State::kFailed;
  m_iQueued = 0;
  m_iNext = 0;
}

PullParser::Step PullParser::refuse(const char* pcWhy, const char* pAt) {
  if (m_pcWhy == nullptr) {
    m_pcWhy = pcWhy;
    m_iWhyAt = static_cast<size_t>(pAt - in());
  }
  return Step::kError;
}

void PullParser::advancePosition(size_t iTo) {
  if (iTo <= m_iPosAt) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in()) + m_iPosAt;
  const unsigned char* const e = reinterpret_cast<const unsigned char*>(in()) + iTo;
  m_iPosAt = iTo;
  if (m_bPosAfterCr && *p == '\n') ++p;  // the LF of a CR LF counted already
  m_bPosAfterCr = false;
  int line = m_iPosLine;
  int column = m_iPosColumn;
  // Eight bytes at a time while they hold no line end and no byte of a
  // multi-byte character: all the bytes of most documents.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto hasByte = [](uint64_t w, uint64_t b) {
    const uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHigh) != 0;
  };
  while (p < e) {
    if (e - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if ((w & kHigh) == 0 && !hasByte(w, '\n') && !hasByte(w, '\r')) {
        column += 8;
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p++;
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (c == '\r') {
      ++line;
      column = 0;
      if (p < e) {
        if (*p == '\n') ++p;
      } else {
        m_bPosAfterCr = true;
      }
    } else {
      // Columns count characters: every byte but UTF-8 continuation bytes.
      column += (c & 0xC0) != 0x80;
    }
  }
  m_iPosLine = line;
  m_iPosColumn = column;
}

void PullParser::settleRecord() {
  if (!m_bRecordLazy) return;
  m_bRecordLazy = false;
  advancePosition(m_iRecordAt);
  m_iLine = m_iPosLine + 1;
  m_iColumn = m_iPosColumn + 1;
}

void PullParser::markTag(size_t iStart, size_t iEnd) {
  settleRecord();
  advancePosition(iStart);
  m_iTagAt = iStart;
  m_iTagLine = m_iPosLine + 1;
  m_iTagColumn = m_iPosColumn + 1;
  advancePosition(iEnd);
}

bool PullParser::parseGroup() {
  m_iQueued = 0;
  m_iNext = 0;
  m_iTextLen = 0;
  m_bTextBlank = true;
  for (;;) {
    Step s;
    switch (m_State) {
      case State::kStart:
        s = start();
        if (m_bDelegated) return false;
        break;
      case State::kProlog:
      case State::kEpilog:
        s = outside();
        if (s == Step::kOk) s = markup();
        break;
      case State::kContent:
        s = content();
        break;
      default:
        return false;
    }
    switch (s) {
      case Step::kOk:
        continue;
      case Step::kGroup:
        return true;
      case Step::kEnd:
        m_State = State::kDone;
        return false;
      case Step::kMore:
        // An unfinished token at the end of the input, or one too large.
        if (!m_bFinal && m_iEnd - m_iTok <= kMaxMarkupBytes && fill()) continue;
        if (m_bFinal && !m_bInCdata && (m_State == State::kContent || m_State == State::kProlog) &&
            m_iEnd - m_iTok >= 2 && in()[m_iTok] == '<' && std::strchr("/?!", in()[m_iTok + 1]) == nullptr) {
          // A start tag the input cuts short: read what there is of it once
          // more, for the first fault in it (checking changes no byte).
          parseStartTag();
        }
        if (m_pcWhy == nullptr && m_bFinal) {
          // The input ends within a character of several bytes.
          for (size_t k = 1; k <= 3 && k <= m_iEnd - m_iTok; ++k) {
            const unsigned char c = static_cast<unsigned char>(in()[m_iEnd - k]);
            if (c < 0x80 || c >= 0xF8) break;
            if (c < 0xC0) continue;
            if ((c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : 2u) > k) refuse("partial character", in() + m_iTok);
            break;
          }
        }
        if (m_pcWhy == nullptr) {
          if (!m_bFinal) {
            refuse("a piece of markup longer than 16 MiB", in() + m_iTok);
          } else if (m_bInCdata) {
            refuse("unclosed CDATA section", in() + m_iTok);
          } else if (m_iTok == m_iEnd || (m_State == State::kContent && in()[m_iTok] != '<' && in()[m_iTok] != '&')) {
            refuse("no element found", in() + m_iEnd);
          } else {
            refuse("unclosed token", in() + m_iTok);
          }
        }
        fail();
        return false;
      case Step::kError:
        fail();
        return false;
    }
  }
}

// --- input -----------------------------------------------------------------

bool PullParser::fill() {
  if (m_pStream == nullptr) {
    refuse("no input", in() + m_iEnd);
    return false;
  }
  const size_t kChunk = static_cast<size_t>(kChunkBytes);
  if (m_iInCap - m_iEnd < kChunk) {
    if (m_iTok > 0) compact();
    if (m_iInCap - m_iEnd < kChunk) {
      const size_t iCap = std::max(2 * m_iInCap, m_iEnd + kChunk);
      std::unique_ptr<char[]> p(new (std::nothrow) char[iCap + 1]);
      if (!p) {
        refuse("out of memory", in() + m_iEnd);
        return false;
      }
      std::memcpy(p.get(), m_pIn.get(), m_iEnd);
      m_pIn = std::move(p);
      m_iInCap = iCap;
    }
  }
  for (;;) {
    int iLen = kChunkBytes;
    const int iResult = m_pStream->getBytes(m_pIn.get() + m_iEnd, &iLen);
    if ((iResult != STREAM_HAS_DATA && iResult != STREAM_AT_END) || iLen < 0 || iLen > kChunkBytes) {
      refuse("the input could not be read", in() + m_iEnd);
      return false;
    }
    if (iResult == STREAM_HAS_DATA && iLen == 0) {
      if (++m_iEmptyReads >= kMaxEmptyReads) {
        refuse("the input gives no bytes", in() + m_iEnd);
        return false;
      }
      continue;
    }
    m_iEmptyReads = 0;
    m_iEnd += static_cast<size_t>(iLen);
    m_pIn[m_iEnd] = '\0';
    m_bFinal = iResult == STREAM_AT_END;
    return true;
  }
}

void PullParser::compact() {
  // Everything before the current token has been read; positions are kept
  // relative to the token, so nothing else moves with it. The bytes about to
  // go are counted first.
  settleRecord();
  advancePosition(m_iTok);
  m_iPosAt -= m_iTok;
  const size_t n = m_iEnd - m_iTok;
  std::memmove(m_pIn.get(), m_pIn.get() + m_iTok, n);
  m_iTok = 0;
  m_iEnd = n;
  m_pIn[n] = '\0';
}

PullParser::Step PullParser::start() {
  // Reads as far as it takes to tell the encoding: a byte order mark, the
  // first two characters and, if the document may begin with one, "<?xml ".
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in());
  const size_t n = m_iEnd;
  size_t i = 0;
  if (n >= 1 && p[0] == 0xEF) {
    if (n < 3 && !m_bFinal) return Step::kMore;
    if (n < 3 || p[1] != 0xBB || p[2] != 0xBF) {
      delegate();
      return Step::kOk;
    }
    i = 3;
  }
  if (!m_bFinal) {
    if (n < i + 2) return Step::kMore;
    if (n < i + 6 && std::memcmp(p + i, "<?xml", n - i < 5 ? n - i : 5) == 0) return Step::kMore;
  }
  // UTF-16 (with a byte order mark or without: "<" is then next to a zero
  // byte), or any other byte no UTF-8 document starts with.
  if (n > i && (p[i] == 0 || p[i] >= 0x80 || (n > i + 1 && p[i + 1] == 0))) {
    delegate();
    return Step::kOk;
  }
  if (n - i >= 6 && std::memcmp(p + i, "<?xml", 5) == 0) {
    const unsigned char c = p[i + 5];
    const bool bPiName = c >= 0x80 || c == ':' || (cls(static_cast<char>(c)) & kNameChar) != 0;
    if (!bPiName) {
      // An XML declaration. The scanner reads the plain one; any other goes
      // to expat, which also knows the other encodings.
      const char* pDecl = in() + i;
      const size_t iAvail = std::min(n - i, kMaxDeclBytes);
      const char* q = nullptr;
      for (size_t k = 5; k + 1 < iAvail; ++k) {
        if (pDecl[k] == '?' && pDecl[k + 1] == '>') {
          q = pDecl + k;
          break;
        }
      }
      if (q == nullptr) {
        if (n - i < kMaxDeclBytes && !m_bFinal) return Step::kMore;
        delegate();
        return Step::kOk;
      }
      if (!plainDeclaration(pDecl + 5, q)) {
        delegate();
        return Step::kOk;
      }
      i = static_cast<size_t>(q + 2 - in());
    }
  }
  m_iTok = i;
  m_State = State::kProlog;
  return Step::kOk;
}

void PullParser::delegate() {
  m_bDelegated = true;
  if (!m_pExpat) {
    m_pExpat.reset(new (std::nothrow) ExpatPullParser());
    if (m_pExpat && !m_pExpat->isUsable()) m_pExpat.reset();
  }
  if (!m_pExpat) {
    // Nothing can read this document.
    m_bDelegated = false;
    fail();
    return;
  }
  // Nothing has been consumed yet: expat starts at the document's first byte.
  m_Replay.reset(in(), m_iEnd, m_pStream, m_bFinal);
  if (m_pExpat->setInputStream(&m_Replay) != 0) {
    m_bDelegated = false;
    fail();
  }
}

// --- scanning --------------------------------------------------------------

PullParser::Step PullParser::outside() {
  // Before and after the document element only blanks, comments and
  // processing instructions may stand.
  const char* p = in() + m_iTok;
  while (isSpace(*p)) ++p;
  m_iTok = static_cast<size_t>(p - in());
  if (*p == '<') return Step::kOk;
  if (m_iTok == m_iEnd) return m_State == State::kEpilog && m_bFinal ? Step::kEnd : Step::kMore;
  // A name is a token out of place; anything else no token at all.
  const unsigned char c = static_cast<unsigned char>(*p);
  if (c < 0x80 && !(cls(*p) & kNameStart) && (c == 0 || std::strchr(":>[]()|,%\"'", *p) == nullptr))
    return refuse(kInvalid, p);
  return refuse(m_State == State::kEpilog ? "junk after document element" : "syntax error", p);
}

PullParser::Step PullParser::content() {
  for (;;) {
    if (m_bInCdata) {
      const Step s = cdata();
      if (s != Step::kOk) return s;
      continue;
    }
    Step s = text();
    if (s != Step::kOk) return s;
    s = markup();
    if (s != Step::kOk) return s;
  }
}

PullParser::Step PullParser::text() {
  const char* p = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  if (*p == '<') return Step::kOk;
  // Decoding never makes text longer: room for the text up to the next '<'
  // (not in the part of a character reference already read).
  const char* pScan = p + m_iResumeAt;
  const char* pLt = static_cast<const char*>(std::memchr(pScan, '<', static_cast<size_t>(pEnd - pScan)));
  char* w = reserveText(static_cast<size_t>((pLt != nullptr ? pLt : pEnd) - p) + 1);
  char* const w0 = w;
  bool bBlank = m_bTextBlank;
  Step result;
  for (;;) {
    const char* q = p;
    while (cls(*q) & kTextPlain) ++q;
    if (q != p) {
      const size_t n = static_cast<size_t>(q - p);
      if (bBlank) bBlank = isBlankRun(p, n);
      std::memcpy(w, p, n);
      w += n;
      p = q;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '<') {
      result = Step::kOk;
      break;
    }
    if (c == '&') {
      size_t n = 0;
      const char* pNext = nullptr;
      result = reference(p, w, &n, &pNext, true);
      if (result != Step::kOk) break;
      if (bBlank) bBlank = isBlankRun(w, n);
      w += n;
      p = pNext;
      m_iResumeAt = 0;
      continue;
    }
    if (c == '\r') {
      // A line end is one LF, whether CR LF, CR or LF.
      if (p + 1 == pEnd) {
        result = Step::kMore;
        break;
      }
      *w++ = '\n';
      p += p[1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == ']') {
      // "]]>" may not stand in text.
      if (p + 1 == pEnd || (p[1] == ']' && p + 2 == pEnd)) {
        result = Step::kMore;
        break;
      }
      if (p[1] == ']' && p[2] == '>') {
        result = refuse(kInvalid, p + 2);
        break;
      }
      *w++ = ']';
      bBlank = false;
      ++p;
      continue;
    }
    if (c >= 0x80) {
      uint32_t code;
      const int n = utf8Char(p, pEnd, &code);
      if (n <= 0) {
        result = n < 0 ? Step::kMore : Step::kError;
        break;
      }
      std::memcpy(w, p, static_cast<size_t>(n));
      w += n;
      p += n;
      bBlank = false;
      continue;
    }
    // The end of the data, a NUL byte or another control character.
    result = p == pEnd ? Step::kMore : Step::kError;
    break;
  }
  return endTextRun(static_cast<size_t>(w - w0), bBlank, p, result);
}

// After a run of text or CDATA: its bytes are added to the text, reading
// goes on at p, and a text beyond the limit is refused.
PullParser::Step PullParser::endTextRun(size_t iWritten, bool bBlank, const char* p, Step result) {
  m_iTextLen += iWritten;
  m_bTextBlank = bBlank;
  m_iTok = static_cast<size_t>(p - in());
  if (m_iTextLen > kMaxTextBytes) return refuse("a text longer than 16 MiB", in() + m_iTok);
  return result;
}

PullParser::Step PullParser::cdata() {
  // Inside <![CDATA[ ... ]]>: characters as they stand, line ends joined.
  const char* p = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  char* w = reserveText(static_cast<size_t>(pEnd - p) + 1);
  char* const w0 = w;
  bool bBlank = m_bTextBlank;
  Step result;
  for (;;) {
    const char* q = p;
    while (cls(*q) & kCdataPlain) ++q;
    if (q != p) {
      const size_t n = static_cast<size_t>(q - p);
      if (bBlank) bBlank = isBlankRun(p, n);
      std::memcpy(w, p, n);
      w += n;
      p = q;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ']') {
      if (p + 1 == pEnd || (p[1] == ']' && p + 2 == pEnd)) {
        result = Step::kMore;
        break;
      }
      if (p[1] == ']' && p[2] == '>') {
        p += 3;
        m_bInCdata = false;
        result = Step::kOk;
        break;
      }
      *w++ = ']';
      bBlank = false;
      ++p;
      continue;
    }
    if (c == '\r') {
      if (p + 1 == pEnd) {
        result = Step::kMore;
        break;
      }
      *w++ = '\n';
      p += p[1] == '\n' ? 2 : 1;
      continue;
    }
    if (c >= 0x80) {
      uint32_t code;
      const int n = utf8Char(p, pEnd, &code);
      if (n <= 0) {
        result = n < 0 ? Step::kMore : Step::kError;
        break;
      }
      std::memcpy(w, p, static_cast<size_t>(n));
      w += n;
      p += n;
      bBlank = false;
      continue;
    }
    result = p == pEnd ? Step::kMore : Step::kError;
    break;
  }
  return endTextRun(static_cast<size_t>(w - w0), bBlank, p, result);
}

char* PullParser::growText(size_t n) {
  size_t iCap = m_iTextCap;
  while (iCap - m_iTextLen < n) iCap *= 2;
  std::unique_ptr<char[]> p(new char[iCap]);
  std::memcpy(p.get(), m_pText.get(), m_iTextLen);
  m_pText = std::move(p);
  m_iTextCap = iCap;
  return m_pText.get() + m_iTextLen;
}

PullParser::Step PullParser::reference(const char* p, char* pOut, size_t* pLen, const char** ppNext, bool bResume) {
  // p is at '&'. Only the predefined entities and character references
  // exist here: without a DTD every other name is undefined.
  const char* const pEnd = in() + m_iEnd;
  if (p + 1 == pEnd) return Step::kMore;
  if (p[1] == '#') {
    if (p + 2 == pEnd) return Step::kMore;
    const bool bHex = p[2] == 'x';
    const char* q = p + 2 + (bHex ? 1 : 0);
    bool bDigits = false;
    if (bResume && m_iResumeAt > 0) {
      // Leading zeros already read, however many there were.
      q = p + m_iResumeAt;
      bDigits = true;
    }
    uint32_t v = 0;
    for (;; ++q) {
      const int d = bHex ? hexDigit(*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
      if (d < 0) break;
      if (v == 0 && d == 0 && bResume) m_iResumeAt = static_cast<size_t>(q + 1 - p);
      v = v * (bHex ? 16 : 10) + static_cast<uint32_t>(d);
      if (v > 0x10FFFF) return refuse("reference to invalid character number", p);
      bDigits = true;
    }
    if (q == pEnd) return Step::kMore;
    if (*q != ';' || !bDigits) return refuse(kInvalid, p);
    if (!isXmlChar(v)) return refuse("reference to invalid character number", p);
    *pLen = encodeUtf8(v, pOut);
    *ppNext = q + 1;
    return Step::kOk;
  }
  const char* q = p + 1;
  while (q < p + 6 && *q != ';') {
    if (q == pEnd) return Step::kMore;
    ++q;
  }
  if (q == pEnd) return Step::kMore;
  if (*q != ';') return Step::kError;
  const size_t n = static_cast<size_t>(q - p - 1);
  if (n == 0) return refuse(kInvalid, q);
  char c;
  if (same(p + 1, n, "amp")) {
    c = '&';
  } else if (same(p + 1, n, "lt")) {
    c = '<';
  } else if (same(p + 1, n, "gt")) {
    c = '>';
  } else if (same(p + 1, n, "quot")) {
    c = '"';
  } else if (same(p + 1, n, "apos")) {
    c = '\'';
  } else {
    return refuse("undefined entity", p);
  }
  *pOut = c;
  *pLen = 1;
  *ppNext = q + 1;
  return Step::kOk;
}

PullParser::Step PullParser::markup() {
  // At '<': a tag, a comment, a processing instruction or a CDATA section.
  const char* p = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  if (p + 1 == pEnd) return Step::kMore;
  switch (p[1]) {
    case '/':
      if (m_State == State::kContent) return endTag();
      return refuse(kInvalid, p + 1);
    case '?':
      return processingInstruction();
    case '!': {
      static const char kCdataStart[] = "<![CDATA[";
      const char* pcLiteral = m_State == State::kContent && p + 2 < pEnd && p[2] == '[' ? kCdataStart : "<!--";
      const size_t n = std::strlen(pcLiteral);
      for (size_t i = 2; i < n; ++i) {
        if (p + i == pEnd) return Step::kMore;
        // Anything else, a document type declaration among it, is refused.
        if (p[i] != pcLiteral[i]) {
          if (m_State == State::kContent || p[2] == '-') return refuse(kInvalid, p + i);
          static const char kDoctype[] = "<!DOCTYPE";
          for (size_t j = 2; j < sizeof kDoctype - 1; ++j) {
            if (p + j == pEnd) return Step::kMore;
            if (p[j] != kDoctype[j] || m_State == State::kEpilog) return refuse(kInvalid, p + j);
          }
          // Placed, as expat places it, at the '[' or '>' after the name;
          // the search resumes where it stopped as data comes.
          const char* q = p + std::max<size_t>(2, m_iResumeAt);
          while (q < pEnd && *q != '[' && *q != '>') ++q;
          if (q == pEnd && !m_bFinal) {
            m_iResumeAt = static_cast<size_t>(q - p);
            return Step::kMore;
          }
          return refuse("document type declarations are not accepted", q < pEnd ? q : p);
        }
      }
      if (pcLiteral == kCdataStart) {
        m_iTok += n;
        m_bInCdata = true;
        return Step::kOk;
      }
      return comment();
    }
    default:
      if (m_State == State::kEpilog) return refuse("junk after document element", p);
      return startTag();
  }
}

PullParser::Step PullParser::comment() {
  // <!-- ... -->: the first "--" must end it.
  const char* const base = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  const char* q = base + std::max<size_t>(4, m_iResumeAt);
  for (;;) {
    q = static_cast<const char*>(std::memchr(q, '-', static_cast<size_t>(pEnd - q)));
    if (q == nullptr || q + 2 > pEnd || (q + 2 == pEnd && q[1] == '-')) {
      m_iResumeAt = q == nullptr ? static_cast<size_t>(pEnd - base) : static_cast<size_t>(q - base);
      return Step::kMore;
    }
    if (q[1] != '-') {
      ++q;
      continue;
    }
    if (q[2] != '>') return Step::kError;
    break;
  }
  if (!validChars(base + 4, q)) return Step::kError;
  m_iTok = static_cast<size_t>(q + 3 - in());
  m_iResumeAt = 0;
  return Step::kOk;
}

PullParser::Step PullParser::processingInstruction() {
  // <?target ...?>: found whole first, then checked.
  const char* const base = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  if (m_iResumeAt < 64) {
    // A target that cannot be a name is refused where it goes wrong, before
    // the end of the instruction is looked for (while little of it is read,
    // so that a long one is not scanned again and again).
    const char* pBad = nullptr;
    uint32_t iColon = 0;
    if (scanQName(base + 2, pEnd, &pBad, &iColon) == Scan::kError) return refuse(kInvalid, pBad);
  }
  const char* q = base + std::max<size_t>(2, m_iResumeAt);
  for (;;) {
    q = static_cast<const char*>(std::memchr(q, '?', static_cast<size_t>(pEnd - q)));
    if (q == nullptr || q + 1 == pEnd) {
      m_iResumeAt = q == nullptr ? static_cast<size_t>(pEnd - base) : static_cast<size_t>(q - base);
      return Step::kMore;
    }
    if (q[1] == '>') break;
    ++q;
  }
  const char* pTargetEnd = nullptr;
  uint32_t colon = 0;
  // The target ends at the latest at the '?' found.
  if (scanQName(base + 2, pEnd, &pTargetEnd, &colon) != Scan::kOk || colon != 0 || pTargetEnd > q) return Step::kError;
  const size_t n = static_cast<size_t>(pTargetEnd - base - 2);
  // "xml" in any case is reserved; the declaration only stands first.
  if (n == 3 && (base[2] | 0x20) == 'x' && (base[3] | 0x20) == 'm' && (base[4] | 0x20) == 'l')
    return refuse("XML or text declaration not at start of entity", base);
  if (pTargetEnd != q && !isSpace(*pTargetEnd)) return Step::kError;
  if (!validChars(pTargetEnd, q)) return Step::kError;
  m_iTok = static_cast<size_t>(q + 2 - in());
  m_iResumeAt = 0;
  return Step::kOk;
}

bool PullParser::findTagEnd() {
  // The '>' outside the quoted values, searched for from where the last
  // search stopped.
  const char* const base = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  const char* p = base + std::max<size_t>(1, m_iResumeAt);
  char q = m_cQuote;
  while (p < pEnd) {
    if (q != 0) {
      p = static_cast<const char*>(std::memchr(p, q, static_cast<size_t>(pEnd - p)));
      if (p == nullptr) break;
      q = 0;
    } else if (*p == '"' || *p == '\'') {
      q = *p;
    } else if (*p == '>') {
      m_iResumeAt = static_cast<size_t>(p - base);
      m_cQuote = 0;
      return true;
    }
    ++p;
  }
  m_iResumeAt = static_cast<size_t>(pEnd - base);
  m_cQuote = q;
  return false;
}

PullParser::Step PullParser::startTag() {
  if (m_iResumeAt > 0 && !findTagEnd()) return Step::kMore;
  const Step s = parseStartTag();
  if (s != Step::kMore) return s;
  // The tag goes on past the data: look for its end as data comes, and read
  // it whole once it is there.
  if (m_iResumeAt > 0) {
    ++m_iResumeAt;  // past a '>' that did not end it after all
  } else {
    m_cQuote = 0;
    findTagEnd();
  }
  return Step::kMore;
}

PullParser::Step PullParser::parseStartTag() {
  char* const base = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  auto off = [base](const char* p) { return static_cast<uint32_t>(p - base); };

  // First the whole tag is checked without changing a byte, so that a tag
  // the data cuts short is read again unchanged.
  const char* p = base + 1;
  const char* pNameEnd = nullptr;
  uint32_t iColon = 0;
  Scan sc = scanQName(p, pEnd, &pNameEnd, &iColon);
  if (sc != Scan::kOk) return sc == Scan::kMore ? Step::kMore : refuse(kInvalid, pNameEnd);
  const uint32_t iNameLen = off(pNameEnd) - 1;
  m_RawAttrs.clear();
  bool bEmpty = false;
  p = pNameEnd;
  for (;;) {
    const char* pBlank = p;
    while (isSpace(*p)) ++p;
    if (*p == '>') {
      ++p;
      break;
    }
    if (*p == '/') {
      if (p + 1 == pEnd) return Step::kMore;
      if (p[1] != '>') return refuse(kInvalid, p + 1);
      p += 2;
      bEmpty = true;
      break;
    }
    if (p == pEnd) return Step::kMore;
    if (p == pBlank) return refuse(kInvalid, p);  // attributes are set apart by blanks
    if (m_RawAttrs.size() >= static_cast<size_t>(kMaxAttributes + kMaxNamespaceDecls)) return Step::kError;
    RawAttr a;
    a.name = off(p);
    sc = scanQName(p, pEnd, &pNameEnd, &a.colon);
    if (sc != Scan::kOk) return sc == Scan::kMore ? Step::kMore : refuse(kInvalid, pNameEnd);
    a.nameLen = off(pNameEnd) - a.name;
    p = pNameEnd;
    while (isSpace(*p)) ++p;
    if (p == pEnd) return Step::kMore;
    if (*p != '=') return refuse(kInvalid, p);
    ++p;
    while (isSpace(*p)) ++p;
    if (p == pEnd) return Step::kMore;
    const char q = *p;
    if (q != '"' && q != '\'') return refuse(kInvalid, p);
    ++p;
    a.value = off(p);
    a.bSpecial = false;
    for (;;) {
      while (cls(*p) & kAttrPlain) ++p;
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == static_cast<unsigned char>(q)) break;
      if (c == '"' || c == '\'') {
        ++p;
        continue;
      }
      if (c == '\t' || c == '\n' || c == '\r') {
        a.bSpecial = true;
        ++p;
        continue;
      }
      if (c == '&') {
        char aScratch[4];
        size_t n = 0;
        const char* pNext = nullptr;
        const Step r = reference(p, aScratch, &n, &pNext, false);
        if (r != Step::kOk) return r;
        a.bSpecial = true;
        p = pNext;
        continue;
      }
      if (c >= 0x80) {
        uint32_t code;
        const int n = utf8Char(p, pEnd, &code);
        if (n <= 0) return n < 0 ? Step::kMore : refuse(kInvalid, p);
        p += n;
        continue;
      }
      // '<', a control character, or the end of the data.
      return p == pEnd ? Step::kMore : refuse(kInvalid, p);
    }
    a.valueEnd = off(p);
    ++p;
    m_RawAttrs.push_back(a);
  }
  const char* const pTagEnd = p;
  // Decoding in place puts a NUL after each name and may rewrite values;
  // only a NUL over a line end or a rewritten value changes how the tag
  // counts, and only then is it placed now. Any other tag is placed when
  // asked.
  bool bCountNow = base[1 + iNameLen] == '\n' || base[1 + iNameLen] == '\r';
  for (const RawAttr& a : m_RawAttrs) {
    const char c = base[a.name + a.nameLen];
    bCountNow = bCountNow || a.bSpecial || c == '\n' || c == '\r';
  }
  if (bCountNow) markTag(m_iTok, static_cast<size_t>(pTagEnd - in()));

  // The tag is whole and well-formed; now its namespaces.
  if (m_Stack.size() >= static_cast<size_t>(kMaxDepth)) return refuse("more than 256 open elements", base);
  const uint32_t iFirstBinding = static_cast<uint32_t>(m_Bindings.size());
  const uint32_t iScopeChars = static_cast<uint32_t>(m_ScopeChars.size());
  int nDecls = 0, nAttrs = 0;
  for (RawAttr& a : m_RawAttrs) {
    const char* pcName = base + a.name;
    const bool bDecl =
        (a.colon == 0 && same(pcName, a.nameLen, "xmlns")) || (a.colon == 5 && std::memcmp(pcName, "xmlns", 5) == 0);
    a.binding = bDecl ? INT32_MIN : kNoBinding;
    if (!bDecl) {
      if (++nAttrs > kMaxAttributes) return refuse("more than 100 attributes on one element", base);
      continue;
    }
    if (++nDecls > kMaxNamespaceDecls) return refuse("more than 100 namespace declarations on one element", base);
    if (!declare(a, iFirstBinding)) {
      if (m_pcWhy == nullptr) refuse("a namespace declaration that is not allowed", base);
      return Step::kError;
    }
  }
  // The element's namespace.
  int32_t iElemBinding = kNoBinding;
  if (iColon != 0) {
    if (same(base + 1, iColon, "xml")) {
      iElemBinding = kXmlBinding;
    } else {
      iElemBinding = lookup(base + 1, iColon);
      if (iElemBinding < 0) return refuse("unbound prefix", base);
    }
  } else if (m_iDefaultBinding >= 0 && m_Bindings[static_cast<size_t>(m_iDefaultBinding)].uriLen != 0) {
    iElemBinding = m_iDefaultBinding;
  }
  const uint32_t iLocal = iColon != 0 ? iColon + 1 : 0;
  if (iNameLen - iLocal > kMaxNameBytes) return refuse(kNameTooLong, base);
  // The attributes' namespaces, then no two of them the same.
  for (RawAttr& a : m_RawAttrs) {
    if (a.binding == INT32_MIN) continue;
    const char* pcName = base + a.name;
    const uint32_t iLocalAt = a.colon != 0 ? a.colon + 1 : 0;
    if (a.nameLen - iLocalAt > kMaxNameBytes) return refuse(kNameTooLong, base);
    // The hash serves only to tell two attributes apart.
    uint32_t h = nAttrs > 1 ? hashBytes(pcName + iLocalAt, a.nameLen - iLocalAt) : 0;
    if (a.colon != 0) {
      if (same(pcName, a.colon, "xml")) {
        a.binding = kXmlBinding;
        h ^= 0x5bd1e995u;
      } else {
        a.binding = lookup(pcName, a.colon);
        if (a.binding < 0) return refuse("unbound prefix", base);
        h ^= m_Bindings[static_cast<size_t>(a.binding)].uriHash;
      }
    }
    a.hash = h;
  }
  if (nAttrs > 1) {
    for (size_t i = 0; i < m_RawAttrs.size(); ++i) {
      const RawAttr& a = m_RawAttrs[i];
      if (a.binding == INT32_MIN) continue;
      for (size_t j = i + 1; j < m_RawAttrs.size(); ++j) {
        const RawAttr& b = m_RawAttrs[j];
        if (b.binding == INT32_MIN || b.hash != a.hash) continue;
        const uint32_t la = a.colon != 0 ? a.colon + 1 : 0, lb = b.colon != 0 ? b.colon + 1 : 0;
        if (a.nameLen - la != b.nameLen - lb ||
            std::memcmp(base + a.name + la, base + b.name + lb, a.nameLen - la) != 0)
          continue;
        if (std::strcmp(bindingUri(a.binding), bindingUri(b.binding)) == 0)
          return refuse("duplicate attribute", base + b.name);
      }
    }
  }

  // Accepted: terminate names and values in place and queue the group.
  base[1 + iNameLen] = '\0';
  const char* pcLocal = base + 1 + iLocal;
  const char* pcUri = bindingUri(iElemBinding);
  if (m_iTextLen != 0) {
    m_pText[m_iTextLen] = '\0';
    queue(Out{ANY_CHARACTERS, 0, m_pText.get(), kEmpty, m_bTextBlank, 0, 0, 0});
  }
  for (uint32_t i = iFirstBinding; i < m_Bindings.size(); ++i) {
    const Binding& b = m_Bindings[i];
    queue(Out{ANY_NAMESPACE_DECL, 0, m_ScopeChars.data() + b.prefix, m_ScopeChars.data() + b.uri, false, 0, 0, 0});
  }
  char** ppAttr = m_Attrs.data();
  for (RawAttr& a : m_RawAttrs) {
    if (a.binding == INT32_MIN) continue;
    char* pcName = base + a.name;
    pcName[a.nameLen] = '\0';
    char* pcValue = base + a.value;
    if (a.bSpecial) {
      // Values are decoded in place: a reference is never shorter than its
      // character, and a blank becomes one space (CR LF too).
      const char* r = pcValue;
      const char* const e = base + a.valueEnd;
      char* w = pcValue;
      while (r < e) {
        const char c = *r;
        if (c == '&') {
          size_t n = 0;
          const char* pNext = nullptr;
          char aChars[4];
          reference(r, aChars, &n, &pNext, false);
          std::memcpy(w, aChars, n);
          w += n;
          r = pNext;
        } else if (c == '\r') {
          *w++ = ' ';
          r += r + 1 < e && r[1] == '\n' ? 2 : 1;
        } else if (c == '\t' || c == '\n') {
          *w++ = ' ';
          ++r;
        } else {
          *w++ = *r++;
        }
      }
      *w = '\0';
    } else {
      pcValue[a.valueEnd - a.value] = '\0';
    }
    *ppAttr++ = pcName + (a.colon != 0 ? a.colon + 1 : 0);
    *ppAttr++ = const_cast<char*>(bindingUri(a.binding));
    *ppAttr++ = pcValue;
  }
  // An empty element ends where its tag does, as expat places it.
  if (bCountNow) {
    queue(Out{ANY_START_ELEMENT, nAttrs, pcLocal, pcUri, false, m_iTagLine, m_iTagColumn, 0});
    if (bEmpty) queue(Out{ANY_END_ELEMENT, 0, pcLocal, pcUri, false, m_iPosLine + 1, m_iPosColumn + 1, 0});
  } else {
    queue(lazyPlace(Out{ANY_START_ELEMENT, nAttrs, pcLocal, pcUri, false, 0, 0, 0}, m_iTok));
    if (bEmpty)
      queue(lazyPlace(Out{ANY_END_ELEMENT, 0, pcLocal, pcUri, false, 0, 0, 0}, static_cast<size_t>(pTagEnd - in())));
  }

  Elem e;
  e.qname = static_cast<uint32_t>(m_StackChars.size());
  e.qnameLen = iNameLen;
  e.localOffset = iLocal;
  e.binding = iElemBinding;
  e.bindings = iFirstBinding;
  e.scopeChars = iScopeChars;
  if (!bEmpty) {
    m_StackChars.resize(e.qname + iNameLen);
    std::memcpy(m_StackChars.data() + e.qname, base + 1, iNameLen);
  }
  m_Stack.push_back(e);
  m_State = bEmpty && m_Stack.size() == 1 ? State::kEpilog : State::kContent;
  m_iTok = static_cast<size_t>(pTagEnd - in());
  m_iResumeAt = 0;
  m_cQuote = 0;
  return Step::kGroup;
}

PullParser::Step PullParser::endTag() {
  char* const base = in() + m_iTok;
  const char* const pEnd = in() + m_iEnd;
  if (m_iResumeAt > 0) {
    const char* q =
        static_cast<const char*>(std::memchr(base + m_iResumeAt, '>', static_cast<size_t>(pEnd - base) - m_iResumeAt));
    if (q == nullptr) {
      m_iResumeAt = static_cast<size_t>(pEnd - base);
      return Step::kMore;
    }
  }
  const char* pNameEnd = nullptr;
  uint32_t iColon = 0;
  const Scan sc = scanQName(base + 2, pEnd, &pNameEnd, &iColon);
  const char* p = pNameEnd;
  if (sc == Scan::kOk)
    while (isSpace(*p)) ++p;
  if (sc == Scan::kMore || (sc == Scan::kOk && p == pEnd)) {
    // The end tag goes on past the data: wait for its '>'.
    if (m_iResumeAt == 0) m_iResumeAt = static_cast<size_t>(pEnd - base);
    return Step::kMore;
  }
  if (sc == Scan::kError || *p != '>') return Step::kError;
  const Elem& e = m_Stack.back();
  const uint32_t n = static_cast<uint32_t>(pNameEnd - base - 2);
  if (n != e.qnameLen || !equalBytes(base + 2, m_StackChars.data() + e.qname, n))
    return refuse("mismatched tag", base + 2);
  // The NUL after the name changes how the tag counts only over a line end.
  const bool bCountNow = base[2 + n] == '\n' || base[2 + n] == '\r';
  if (bCountNow) markTag(m_iTok, static_cast<size_t>(p + 1 - in()));
  base[2 + n] = '\0';
  if (m_iTextLen != 0) {
    m_pText[m_iTextLen] = '\0';
    queue(Out{ANY_CHARACTERS, 0, m_pText.get(), kEmpty, m_bTextBlank, 0, 0, 0});
  }
  const Out end{ANY_END_ELEMENT, 0, base + 2 + e.localOffset, bindingUri(e.binding), false, m_iTagLine,
                m_iTagColumn,    0};
  queue(bCountNow ? end : lazyPlace(end, m_iTok));
  if (m_Stack.size() == 1) m_State = State::kEpilog;
  m_iTok = static_cast<size_t>(p + 1 - in());
  m_iResumeAt = 0;
  return Step::kGroup;
}

// --- namespaces ------------------------------------------------------------

bool PullParser::declare(const RawAttr& a, uint32_t iFirstBinding) {
  char* const base = in() + m_iTok;
  const char* pcPrefix = a.colon != 0 ? base + a.name + 6 : kEmpty;
  const size_t nPrefix = a.colon != 0 ? a.nameLen - 6 : 0;
  // The URI, decoded in place like any value.
  char* pcUri = base + a.value;
  size_t nUri = a.valueEnd - a.value;
  if (a.bSpecial) {
    const char* r = pcUri;
    const char* const e = base + a.valueEnd;
    char* w = pcUri;
    while (r < e) {
      const char c = *r;
      if (c == '&') {
        size_t n = 0;
        const char* pNext = nullptr;
        char aChars[4];
        reference(r, aChars, &n, &pNext, false);
        std::memcpy(w, aChars, n);
        w += n;
        r = pNext;
      } else if (c == '\r') {
        *w++ = ' ';
        r += r + 1 < e && r[1] == '\n' ? 2 : 1;
      } else if (c == '\t' || c == '\n') {
        *w++ = ' ';
        ++r;
      } else {
        *w++ = *r++;
      }
    }
    nUri = static_cast<size_t>(w - pcUri);
  }
  if (nPrefix > kMaxNameBytes || nUri > kMaxNameBytes) {
    refuse(kNameTooLong, base);
    return false;
  }
  // The reserved prefixes and namespaces: xml only with its own namespace,
  // xmlns never, and neither namespace for another prefix.
  const bool bXmlPrefix = same(pcPrefix, nPrefix, "xml");
  const bool bXmlUri = same(pcUri, nUri, kXmlNamespace);
  const char* pcWhy = nullptr;
  if (same(pcPrefix, nPrefix, "xmlns")) {
    pcWhy = "reserved prefix (xmlns) must not be declared or undeclared";
  } else if (bXmlPrefix && !bXmlUri) {
    pcWhy = "reserved prefix (xml) must not be undeclared or bound to another namespace name";
  } else if (bXmlUri != bXmlPrefix || same(pcUri, nUri, kXmlnsNamespace)) {
    pcWhy = "prefix must not be bound to one of the reserved namespace names";
  } else if (nPrefix != 0 && nUri == 0) {
    // A prefix cannot be undeclared; only the default namespace can.
    pcWhy = "must not undeclare prefix";
  }
  const int32_t iTop = nPrefix != 0 ? lookup(pcPrefix, nPrefix) : m_iDefaultBinding;
  if (pcWhy == nullptr && iTop >= static_cast<int32_t>(iFirstBinding))
    pcWhy = "duplicate attribute";  // declared twice on one tag
  if (pcWhy != nullptr) {
    refuse(pcWhy, base);
    return false;
  }

  Binding b;
  b.prefix = static_cast<uint32_t>(m_ScopeChars.size());
  b.prefixLen = static_cast<uint32_t>(nPrefix);
  m_ScopeChars.insert(m_ScopeChars.end(), pcPrefix, pcPrefix + nPrefix);
  m_ScopeChars.push_back('\0');
  b.uri = static_cast<uint32_t>(m_ScopeChars.size());
  b.uriLen = static_cast<uint32_t>(nUri);
  m_ScopeChars.insert(m_ScopeChars.end(), pcUri, pcUri + nUri);
  m_ScopeChars.push_back('\0');
  b.prev = iTop;
  b.uriHash = hashBytes(pcUri, nUri);
  const int32_t iNew = static_cast<int32_t>(m_Bindings.size());
  m_Bindings.push_back(b);
  if (nPrefix != 0) {
    tableSet(pcPrefix, nPrefix, iNew);
  } else {
    m_iDefaultBinding = iNew;
  }
  return true;
}

uint32_t PullParser::hashBytes(const char* p, size_t n) const {
  // FNV-1a from a per-parser seed, finished with a mix of all bits.
  uint32_t h = m_iHashSeed ^ 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

size_t PullParser::slotOf(const char* p, size_t n, uint32_t h) const {
  // The slot that holds the prefix, or the empty slot where it would go.
  const size_t mask = m_Slots.size() - 1;
  size_t i = h & mask;
  for (;;) {
    const int32_t b = m_Slots[i];
    if (b < 0) return i;
    const Binding& x = m_Bindings[static_cast<size_t>(b)];
    if (x.prefixLen == n && equalBytes(m_ScopeChars.data() + x.prefix, p, n)) return i;
    i = (i + 1) & mask;
  }
}

int32_t PullParser::lookup(const char* p, size_t n) const {
  if (m_iSlotsUsed == 0) return -1;
  if (n > 8) return m_Slots[slotOf(p, n, hashBytes(p, n))];
  uint64_t key = 0;
  for (size_t i = 0; i < n; ++i) key |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  if (n == m_iLastPrefixLen && key == m_iLastPrefix) return m_iLastBinding;
  m_iLastBinding = m_Slots[slotOf(p, n, hashBytes(p, n))];
  m_iLastPrefix = key;
  m_iLastPrefixLen = static_cast<uint32_t>(n);
  return m_iLastBinding;
}

void PullParser::tableSet(const char* p, size_t n, int32_t b) {
  m_iLastPrefixLen = 0;
  if (2 * (m_iSlotsUsed + 1) > m_Slots.size()) rehash(2 * m_Slots.size());
  const size_t i = slotOf(p, n, hashBytes(p, n));
  if (m_Slots[i] < 0) ++m_iSlotsUsed;
  m_Slots[i] = b;
}

void PullParser::tableRemove(const char* p, size_t n) {
  m_iLastPrefixLen = 0;
  const size_t mask = m_Slots.size() - 1;
  size_t i = slotOf(p, n, hashBytes(p, n));
  if (m_Slots[i] < 0) return;
  m_Slots[i] = -1;
  --m_iSlotsUsed;
  // Linear probing: move back every later entry of the run that the hole
  // would otherwise cut off from its home slot.
  for (size_t j = (i + 1) & mask; m_Slots[j] >= 0; j = (j + 1) & mask) {
    const Binding& x = m_Bindings[static_cast<size_t>(m_Slots[j])];
    const size_t home = hashBytes(m_ScopeChars.data() + x.prefix, x.prefixLen) & mask;
    const bool bStays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (bStays) continue;
    m_Slots[i] = m_Slots[j];
    m_Slots[j] = -1;
    i = j;
  }
}

void PullParser::rehash(size_t iSlots) {
  std::vector<int32_t> old(iSlots, -1);
  old.swap(m_Slots);
  for (const int32_t b : old) {
    if (b < 0) continue;
    const Binding& x = m_Bindings[static_cast<size_t>(b)];
    m_Slots[slotOf(m_ScopeChars.data() + x.prefix, x.prefixLen,
                   hashBytes(m_ScopeChars.data() + x.prefix, x.prefixLen))] = b;
  }
}

int32_t PullParser::visibleBinding(int32_t b) const {
  // Skips the declarations of a tag whose events have not been handed out.
  while (b >= static_cast<int32_t>(m_iVisibleBindings)) b = m_Bindings[static_cast<size_t>(b)].prev;
  return b;
}

int32_t PullParser::findVisible(const char* p, size_t n) const {
  return visibleBinding(n == 0 ? m_iDefaultBinding : lookup(p, n));
}

const char* PullParser::bindingUri(int32_t b) const {
  if (b == kXmlBinding) return kXmlNamespace;
  if (b < 0) return kEmpty;
  return m_ScopeChars.data() + m_Bindings[static_cast<size_t>(b)].uri;
}

void PullParser::popElement() {
  if (m_Stack.empty()) return;
  const Elem e = m_Stack.back();
  m_Stack.pop_back();
  for (size_t i = m_Bindings.size(); i-- > e.bindings;) {
    const Binding& b = m_Bindings[i];
    const char* pcPrefix = m_ScopeChars.data() + b.prefix;
    if (b.prefixLen == 0) {
      m_iDefaultBinding = b.prev;
    } else if (b.prev >= 0) {
      tableSet(pcPrefix, b.prefixLen, b.prev);
    } else {
      tableRemove(pcPrefix, b.prefixLen);
    }
  }
  m_Bindings.resize(e.bindings);
  m_ScopeChars.resize(e.scopeChars);
  m_StackChars.resize(e.qname);
  if (m_iVisibleBindings > e.bindings) m_iVisibleBindings = e.bindings;
}

const char* PullParser::getNamespaceOfPrefix(const char* pcPrefix) {
  if (m_bDelegated) return m_pExpat->getNamespaceOfPrefix(pcPrefix);
  const char* p = pcPrefix != nullptr ? pcPrefix : kEmpty;
  if (std::strcmp(p, "xml") == 0) return kXmlNamespace;
  if (std::strcmp(p, "xmlns") == 0) return kXmlnsNamespace;
  const int32_t b = findVisible(p, std::strlen(p));
  if (b < 0) return nullptr;
  const char* pcUri = bindingUri(b);
  // xmlns="" takes the default namespace away again.
  return *pcUri != '\0' ? pcUri : nullptr;
}

const char* PullParser::getPrefixOfNamespace(const char* pcNamespace) {
  if (m_bDelegated) return m_pExpat->getPrefixOfNamespace(pcNamespace);
  if (pcNamespace == nullptr || *pcNamespace == '\0') return nullptr;
  if (std::strcmp(pcNamespace, kXmlNamespace) == 0) return "xml";
  bool bDefault = false;
  // Innermost first, skipping shadowed bindings. A named prefix is preferred
  // over the default namespace: it also serves attributes, which the default
  // namespace does not reach.
  for (int32_t i = static_cast<int32_t>(m_iVisibleBindings); i-- > 0;) {
    const Binding& b = m_Bindings[static_cast<size_t>(i)];
    if (std::strcmp(m_ScopeChars.data() + b.uri, pcNamespace) != 0) continue;
    if (findVisible(m_ScopeChars.data() + b.prefix, b.prefixLen) != i) continue;
    if (b.prefixLen != 0) return m_ScopeChars.data() + b.prefix;
    bDefault = true;
  }
  return bDefault ? kEmpty : nullptr;
}
