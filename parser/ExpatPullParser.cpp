// File: ExpatPullParser.cpp
// The expat-driven pull parser; see ExpatPullParser.h for the design and limits.
#include "ExpatPullParser.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>

namespace {

// Separates URI and local name in expat's names. It cannot occur in XML 1.0
// text, and expat refuses a namespace URI that contains its separator.
constexpr XML_Char kNsSeparator = '\x01';

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";
const char kEmpty[] = "";
const char kNameTooLong[] = "a name, prefix or namespace longer than 4 KiB";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

ExpatPullParser* self(void* pUser) { return static_cast<ExpatPullParser*>(pUser); }

}  // namespace

ExpatPullParser::ExpatPullParser(size_t iBatchBytes)
    : m_pParser(XML_ParserCreateNS(nullptr, kNsSeparator)),
      m_pStream(nullptr),
      m_iNext(0),
      m_iArenaSize(0),
      m_iArenaCap(0),
      m_iGroupDecls(0),
      m_iSafeEvents(0),
      m_bStopAsked(false),
      m_iBatchBytes(iBatchBytes),
      m_iTextStart(0),
      m_bTextOpen(false),
      m_bTextBlank(true),
      m_bGroupFramePushed(false),
      m_bPopPending(false),
      m_iDepth(0),
      m_iFedSinceProgress(0),
      m_iLargestPending(0),
      m_iEmptyReads(0),
      m_bFailPending(false),
      m_pcError(kEmpty),
      m_iErrorLine(0),
      m_iErrorColumn(0),
      m_iLine(0),
      m_iColumn(0),
      m_bFailed(false),
      m_bSuspended(false),
      m_bFinalFed(false),
      m_bDone(true),
      m_aSalts{},
      m_iSaltsLeft(0),
      m_Slot() {
  m_Slot.pPastEnd = nullptr;
  m_Queue.reserve(64);
  m_AttrOffsets.reserve(3 * 32);
  m_Decls.reserve(16);
  m_Scope.reserve(16);
  m_sScopeChars.reserve(512);
  m_Frames.reserve(32);
  reserve(4 * 1024);
  if (m_pParser != nullptr) installHandlers();
}

ExpatPullParser::~ExpatPullParser() {
  if (m_pParser != nullptr) XML_ParserFree(m_pParser);
}

void ExpatPullParser::installHandlers() {
  XML_SetUserData(m_pParser, this);
  XML_SetElementHandler(m_pParser, &ExpatPullParser::onStart, &ExpatPullParser::onEnd);
  XML_SetCharacterDataHandler(m_pParser, &ExpatPullParser::onChars);
  XML_SetStartNamespaceDeclHandler(m_pParser, &ExpatPullParser::onNamespaceStart);
  XML_SetStartDoctypeDeclHandler(m_pParser, &ExpatPullParser::onDoctype);
  // Everything else (XML declaration, comments, processing instructions,
  // blanks outside the root) only shows that expat is making progress. The
  // Expand form keeps references to predefined entities going to onChars.
  XML_SetDefaultHandlerExpand(m_pParser, &ExpatPullParser::onOther);
}

void ExpatPullParser::clearDocument() {
  // A pooled parser keeps its buffers from one document to the next, but one
  // huge text or batch should not pin its size for good.
  if (m_iArenaCap > kKeepBytes) {
    m_pArena.reset();
    m_iArenaCap = 0;
  }
  if (m_sScopeChars.capacity() > kKeepBytes) std::string().swap(m_sScopeChars);
  if (m_Queue.capacity() * sizeof(Event) > kKeepBytes) std::vector<Event>().swap(m_Queue);
  m_Queue.clear();
  m_iNext = 0;
  m_iArenaSize = 0;
  m_AttrOffsets.clear();
  m_Decls.clear();
  m_iGroupDecls = 0;
  m_iSafeEvents = 0;
  m_bStopAsked = false;
  m_iTextStart = 0;
  m_bTextOpen = false;
  m_bTextBlank = true;
  m_sScopeChars.clear();
  m_Scope.clear();
  m_Frames.clear();
  m_bGroupFramePushed = false;
  m_bPopPending = false;
  m_iDepth = 0;
  m_iFedSinceProgress = 0;
  m_iLargestPending = 0;
  m_iEmptyReads = 0;
  m_bFailPending = false;
  m_pcError = kEmpty;
  m_iErrorLine = 0;
  m_iErrorColumn = 0;
  m_iLine = 0;
  m_iColumn = 0;
  m_bFailed = false;
  m_bSuspended = false;
  m_bFinalFed = false;
  m_bDone = false;
}

int ExpatPullParser::setInputStream(TeskIOStream* pInputStream) {
  // Expat's own buffer grew with the largest unfinished piece it held; a
  // fresh expat parser gives that memory back.
  const bool bRenew = m_iLargestPending > kKeepBytes;
  clearDocument();
  m_pStream = pInputStream;
  // A reused parser starts a new document. Reset clears the handlers too.
  if (bRenew || XML_ParserReset(m_pParser, nullptr) == XML_FALSE) {
    XML_ParserFree(m_pParser);
    m_pParser = XML_ParserCreateNS(nullptr, kNsSeparator);
    if (m_pParser == nullptr) {
      // Without expat nothing can be read; the destructor copes with NULL.
      m_pcError = "out of memory";
      m_bFailed = true;
      return -1;
    }
  }
  installHandlers();
  // A fresh salt for every document, drawn from the system a batch at a
  // time. Should the system have none to give, expat draws its own.
  if (m_iSaltsLeft == 0 && getrandom(m_aSalts, sizeof m_aSalts, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof m_aSalts))
    m_iSaltsLeft = kSaltBatch;
  if (m_iSaltsLeft > 0) {
    const unsigned long salt = m_aSalts[--m_iSaltsLeft];
    // Salt 0 would make expat draw one itself.
    XML_SetHashSalt(m_pParser, salt != 0 ? salt : 1);
  }
  if (m_pStream == nullptr) {
    m_pcError = "no input";
    m_bFailed = true;
    return -1;
  }
  return 0;
}

int ExpatPullParser::getStatus() { return m_bFailed ? -1 : 0; }

int ExpatPullParser::getLineNumber() { return m_bFailed ? m_iErrorLine : m_iLine; }

int ExpatPullParser::getColumnNumber() { return m_bFailed ? m_iErrorColumn : m_iColumn; }

const char* ExpatPullParser::getErrorText() { return m_bFailed ? m_pcError : kEmpty; }

void ExpatPullParser::markPosition(Event* pEvent) const {
  pEvent->line = static_cast<int>(XML_GetCurrentLineNumber(m_pParser));
  pEvent->column = static_cast<int>(XML_GetCurrentColumnNumber(m_pParser)) + 1;
}

const AnyElement* ExpatPullParser::getNextElement(bool bCharData) {
  // Blank text is layout between elements, except where the caller asks for
  // the text of a simple element: then it is that element's value.
  return next(false, bCharData);
}

const AnyElement* ExpatPullParser::getNextAnyElement() { return next(true, false); }

const AnyElement* ExpatPullParser::next(bool bReportDecls, bool bReportBlank) {
  for (;;) {
    if (m_bPopPending) {
      popFrame();
      m_bPopPending = false;
    }
    if (m_iNext == m_Queue.size() && !refill()) return nullptr;
    const Event& ev = m_Queue[m_iNext++];
    switch (ev.nodeType) {
      case ANY_NAMESPACE_DECL:
        if (!m_bGroupFramePushed) pushFrame(ev);
        if (!bReportDecls) continue;
        break;
      case ANY_START_ELEMENT:
        if (!m_bGroupFramePushed) pushFrame(ev);
        m_bGroupFramePushed = false;
        break;
      case ANY_END_ELEMENT:
        // Its declarations stay in scope for lookups about this record.
        m_bPopPending = true;
        break;
      case ANY_CHARACTERS:
        if (ev.bBlank && !bReportBlank) continue;
        break;
      default:
        break;
    }
    return fillRecord(ev);
  }
}

const AnyElement* ExpatPullParser::fillRecord(const Event& ev) {
  AnyElement& r = m_Slot.record;
  char* pBase = m_pArena.get();
  if (ev.line > 0) {
    m_iLine = ev.line;
    m_iColumn = ev.column;
  }
  r.nodeType = ev.nodeType;
  r.localName = pBase + ev.name;
  if (ev.nodeType == ANY_CHARACTERS) {
    r.namespaceUri = kEmpty;
    r.attributes[0] = nullptr;
    return &r;
  }
  r.namespaceUri = pBase + ev.uri;
  const int n = ev.attrCount;
  const size_t* pOff = m_AttrOffsets.data() + ev.firstAttr;
  for (int i = 0; i < 3 * n; ++i) r.attributes[i] = pBase + pOff[i];
  // A full table (all triples used) has no room for the terminator.
  if (3 * n < TESK_ATTRIBUTE_ENTRIES) r.attributes[3 * n] = nullptr;
  return &r;
}

void ExpatPullParser::startBatch() {
  m_Queue.clear();
  m_iNext = 0;
  m_AttrOffsets.clear();
  m_Decls.clear();
  m_iGroupDecls = 0;
  m_iSafeEvents = 0;
  // Text still open (it ends with a tag not yet parsed) is the arena's tail.
  if (m_bTextOpen && m_iTextStart > 0) {
    const size_t n = m_iArenaSize - m_iTextStart;
    std::memmove(m_pArena.get(), m_pArena.get() + m_iTextStart, n);
    m_iArenaSize = n;
    m_iTextStart = 0;
  } else if (!m_bTextOpen) {
    m_iArenaSize = 0;
  }
}

bool ExpatPullParser::refill() {
  if (m_bFailPending) {
    // The complete groups before the refused input have been handed out.
    m_bFailPending = false;
    m_bFailed = true;
  }
  if (m_bFailed || m_bDone || m_pStream == nullptr) return false;
  // The records handed out so far may be overwritten from here on.
  startBatch();
  while (m_Queue.empty()) {
    if (m_bFailPending) {
      m_bFailPending = false;
      m_bFailed = true;
    }
    if (m_bFailed) return false;
    if (m_bDone) return false;
    XML_Status st;
    m_bStopAsked = false;
    if (m_bSuspended) {
      m_bSuspended = false;
      st = XML_ResumeParser(m_pParser);
    } else if (m_bFinalFed) {
      m_bDone = true;
      return false;
    } else {
      // Expat scans an unfinished token again from its start at every call.
      // While one is pending it gets at least as many bytes again before the
      // next call, so that what it holds doubles from call to call and the
      // scanning stays linear in the token however its bytes arrive.
      const size_t kChunk = static_cast<size_t>(kChunkBytes);
      const size_t iNeed = std::min(m_iFedSinceProgress, kMaxMarkupBytes);
      const size_t iWant = std::max(kChunk, iNeed);
      char* pBuf = static_cast<char*>(XML_GetBuffer(m_pParser, static_cast<int>(iWant)));
      if (pBuf == nullptr) {
        fail("out of memory");
        continue;
      }
      size_t iGot = 0;
      int iResult = STREAM_HAS_DATA;
      const char* pcBad = nullptr;
      while (iResult == STREAM_HAS_DATA && iGot < iWant) {
        int iLen = static_cast<int>(std::min(kChunk, iWant - iGot));
        const int iAsked = iLen;
        iResult = m_pStream->getBytes(pBuf + iGot, &iLen);
        if ((iResult != STREAM_HAS_DATA && iResult != STREAM_AT_END) || iLen < 0 || iLen > iAsked) {
          pcBad = "the input could not be read";
          break;
        }
        if (iResult == STREAM_HAS_DATA && iLen == 0) {
          if (++m_iEmptyReads >= kMaxEmptyReads) {
            pcBad = "the input gives no bytes";
            break;
          }
          continue;
        }
        m_iEmptyReads = 0;
        iGot += static_cast<size_t>(iLen);
        if (iGot >= iNeed) break;
      }
      if (pcBad != nullptr) {
        fail(pcBad);
        continue;
      }
      m_bFinalFed = iResult == STREAM_AT_END;
      m_iFedSinceProgress += iGot;
      st = XML_ParseBuffer(m_pParser, static_cast<int>(iGot), m_bFinalFed ? XML_TRUE : XML_FALSE);
    }
    if (m_bFailPending || st == XML_STATUS_ERROR) {
      if (!m_bFailPending) fail(XML_ErrorString(XML_GetErrorCode(m_pParser)));
      // The groups queued before the failure are still handed out.
      break;
    }
    if (st == XML_STATUS_SUSPENDED) {
      m_bSuspended = true;
    } else if (m_bFinalFed) {
      m_bDone = true;
    }
    if (m_iFedSinceProgress > m_iLargestPending) m_iLargestPending = m_iFedSinceProgress;
    if (m_iFedSinceProgress > kMaxMarkupBytes) {
      fail("a piece of markup longer than 16 MiB");
      break;
    }
  }
  if (m_Queue.empty()) {
    m_bFailPending = false;
    m_bFailed = true;
    return false;
  }
  return true;
}

void ExpatPullParser::fail(const char* pcWhy) {
  if (!m_bFailPending) {
    m_pcError = pcWhy != nullptr ? pcWhy : kEmpty;
    m_iErrorLine = static_cast<int>(XML_GetCurrentLineNumber(m_pParser));
    m_iErrorColumn = static_cast<int>(XML_GetCurrentColumnNumber(m_pParser)) + 1;
  }
  m_bFailPending = true;
  // The group being read when the input was refused is dropped whole, as is
  // any text still open.
  m_Queue.resize(m_iSafeEvents);
  m_bTextOpen = false;
}

void ExpatPullParser::refuseInCallback(const char* pcWhy) {
  fail(pcWhy);
  XML_StopParser(m_pParser, XML_FALSE);
}

char* ExpatPullParser::grow(size_t n) {
  size_t iCap = m_iArenaCap != 0 ? m_iArenaCap : 1024;
  while (iCap - m_iArenaSize < n) iCap *= 2;
  std::unique_ptr<char[]> p(new char[iCap]);
  if (m_iArenaSize != 0) std::memcpy(p.get(), m_pArena.get(), m_iArenaSize);
  m_pArena = std::move(p);
  m_iArenaCap = iCap;
  return m_pArena.get() + m_iArenaSize;
}

size_t ExpatPullParser::store(const char* pc, size_t n) {
  const size_t off = m_iArenaSize;
  char* p = reserve(n + 1);
  std::memcpy(p, pc, n);
  p[n] = '\0';
  m_iArenaSize += n + 1;
  return off;
}

bool ExpatPullParser::storeName(const XML_Char* pcName, size_t* pLocal, size_t* pUri) {
  const char* pSep = std::strchr(pcName, kNsSeparator);
  if (pSep == nullptr) {
    const size_t n = std::strlen(pcName);
    if (n > kMaxNameBytes) return false;
    // One NUL serves as the empty URI; the local name follows it.
    *pUri = store(kEmpty, 0);
    *pLocal = store(pcName, n);
    return true;
  }
  const size_t nUri = static_cast<size_t>(pSep - pcName);
  const size_t nLocal = std::strlen(pSep + 1);
  if (nUri > kMaxNameBytes || nLocal > kMaxNameBytes) return false;
  // "uri<sep>local" goes in as one piece; the separator becomes the URI's NUL.
  const size_t off = store(pcName, nUri + 1 + nLocal);
  m_pArena[off + nUri] = '\0';
  *pUri = off;
  *pLocal = off + nUri + 1;
  return true;
}

void ExpatPullParser::queueText() {
  if (!m_bTextOpen) return;
  m_bTextOpen = false;
  *reserve(1) = '\0';
  ++m_iArenaSize;
  Event ev{ANY_CHARACTERS, 0, m_iTextStart, 0, 0, 0, 0, m_bTextBlank, 0, 0};
  m_Queue.push_back(ev);
}

void ExpatPullParser::endGroup() {
  m_iSafeEvents = m_Queue.size();
  // A batch that has grown large is handed out before expat reads on. After
  // an empty element's start the parser is already suspended.
  if (m_bStopAsked) return;
  const size_t iBytes = m_iArenaSize + m_Queue.size() * sizeof(Event) + m_AttrOffsets.size() * sizeof(size_t) +
                        m_Decls.size() * sizeof(Binding);
  if (iBytes < m_iBatchBytes) return;
  m_bStopAsked = true;
  XML_StopParser(m_pParser, XML_TRUE);
}

void ExpatPullParser::pushFrame(const Event& ev) {
  m_Frames.push_back(Frame{m_Scope.size(), m_sScopeChars.size()});
  const char* pBase = m_pArena.get();
  for (size_t i = ev.firstDecl; i < ev.firstDecl + ev.declCount; ++i) {
    const char* pPrefix = pBase + m_Decls[i].prefix;
    const char* pUri = pBase + m_Decls[i].uri;
    Binding s;
    s.prefix = m_sScopeChars.size();
    m_sScopeChars.append(pPrefix, std::strlen(pPrefix) + 1);
    s.uri = m_sScopeChars.size();
    m_sScopeChars.append(pUri, std::strlen(pUri) + 1);
    m_Scope.push_back(s);
  }
  m_bGroupFramePushed = true;
}

void ExpatPullParser::popFrame() {
  if (m_Frames.empty()) return;
  const Frame f = m_Frames.back();
  m_Frames.pop_back();
  m_Scope.resize(f.bindings);
  m_sScopeChars.resize(f.chars);
}

const char* ExpatPullParser::getNamespaceOfPrefix(const char* pcPrefix) {
  const char* p = pcPrefix != nullptr ? pcPrefix : kEmpty;
  if (std::strcmp(p, "xml") == 0) return kXmlNamespace;
  if (std::strcmp(p, "xmlns") == 0) return kXmlnsNamespace;
  const char* pBase = m_sScopeChars.c_str();
  for (size_t i = m_Scope.size(); i-- > 0;) {
    if (std::strcmp(pBase + m_Scope[i].prefix, p) != 0) continue;
    const char* pUri = pBase + m_Scope[i].uri;
    // xmlns="" takes the default namespace away again.
    return *pUri != '\0' ? pUri : nullptr;
  }
  return nullptr;
}

const char* ExpatPullParser::getPrefixOfNamespace(const char* pcNamespace) {
  if (pcNamespace == nullptr || *pcNamespace == '\0') return nullptr;
  if (std::strcmp(pcNamespace, kXmlNamespace) == 0) return "xml";
  const char* pBase = m_sScopeChars.c_str();
  bool bDefault = false;
  // Innermost first. A named prefix is preferred over the default namespace:
  // it also serves attributes, which the default namespace does not reach.
  for (size_t i = m_Scope.size(); i-- > 0;) {
    if (std::strcmp(pBase + m_Scope[i].uri, pcNamespace) != 0) continue;
    const char* pPrefix = pBase + m_Scope[i].prefix;
    bool bShadowed = false;
    for (size_t j = i + 1; j < m_Scope.size() && !bShadowed; ++j)
      bShadowed = std::strcmp(pBase + m_Scope[j].prefix, pPrefix) == 0;
    if (bShadowed) continue;
    if (*pPrefix != '\0') return pPrefix;
    bDefault = true;
  }
  return bDefault ? kEmpty : nullptr;
}

// --- expat callbacks -------------------------------------------------------

void XMLCALL ExpatPullParser::onNamespaceStart(void* pUser, const XML_Char* pcPrefix, const XML_Char* pcUri) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailPending) return;
  p->m_iFedSinceProgress = 0;
  p->queueText();
  if (p->m_Decls.size() - p->m_iGroupDecls >= static_cast<size_t>(kMaxNamespaceDecls))
    return p->refuseInCallback("more than 100 namespace declarations on one element");
  const char* pPrefix = pcPrefix != nullptr ? pcPrefix : kEmpty;
  const char* pUri = pcUri != nullptr ? pcUri : kEmpty;
  const size_t nPrefix = std::strlen(pPrefix);
  const size_t nUri = std::strlen(pUri);
  if (nPrefix > kMaxNameBytes || nUri > kMaxNameBytes) return p->refuseInCallback(kNameTooLong);
  Binding b;
  b.prefix = p->store(pPrefix, nPrefix);
  b.uri = p->store(pUri, nUri);
  p->m_Decls.push_back(b);
  // The range of the tag's declarations is filled in by onStart.
  p->m_Queue.push_back(Event{ANY_NAMESPACE_DECL, 0, b.prefix, b.uri, 0, 0, 0, false, 0, 0});
}

void XMLCALL ExpatPullParser::onStart(void* pUser, const XML_Char* pcName, const XML_Char** ppAtts) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailPending) return;
  p->m_iFedSinceProgress = 0;
  if (++p->m_iDepth > kMaxDepth) return p->refuseInCallback("more than 256 open elements");
  p->queueText();
  int n = 0;
  while (ppAtts[2 * n] != nullptr) {
    if (++n > kMaxAttributes) return p->refuseInCallback("more than 100 attributes on one element");
  }
  const size_t iFirstDecl = p->m_iGroupDecls;
  const size_t iDecls = p->m_Decls.size() - iFirstDecl;
  p->m_iGroupDecls = p->m_Decls.size();
  Event ev{ANY_START_ELEMENT, n, 0, 0, p->m_AttrOffsets.size(), iFirstDecl, iDecls, false, 0, 0};
  p->markPosition(&ev);
  if (!p->storeName(pcName, &ev.name, &ev.uri)) return p->refuseInCallback(kNameTooLong);
  for (int i = 0; i < n; ++i) {
    size_t local = 0, uri = 0;
    if (!p->storeName(ppAtts[2 * i], &local, &uri)) return p->refuseInCallback(kNameTooLong);
    const char* pcValue = ppAtts[2 * i + 1];
    const size_t value = p->store(pcValue, std::strlen(pcValue));
    p->m_AttrOffsets.push_back(local);
    p->m_AttrOffsets.push_back(uri);
    p->m_AttrOffsets.push_back(value);
  }
  // The tag's declaration events sit right before it in the queue.
  const size_t iQueued = p->m_Queue.size();
  for (size_t i = iQueued - iDecls; i < iQueued; ++i) {
    p->m_Queue[i].firstDecl = iFirstDecl;
    p->m_Queue[i].declCount = iDecls;
  }
  p->m_Queue.push_back(ev);
  p->endGroup();
}

void XMLCALL ExpatPullParser::onEnd(void* pUser, const XML_Char* pcName) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailPending) return;
  p->m_iFedSinceProgress = 0;
  --p->m_iDepth;
  p->queueText();
  Event ev{ANY_END_ELEMENT, 0, 0, 0, 0, 0, 0, false, 0, 0};
  p->markPosition(&ev);
  // Its start tag passed the same length checks.
  if (!p->storeName(pcName, &ev.name, &ev.uri)) return p->refuseInCallback(kNameTooLong);
  p->m_Queue.push_back(ev);
  p->endGroup();
}

void XMLCALL ExpatPullParser::onChars(void* pUser, const XML_Char* pcText, int iLen) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailPending || iLen <= 0) return;
  p->m_iFedSinceProgress = 0;
  const size_t n = static_cast<size_t>(iLen);
  if (!p->m_bTextOpen) {
    p->m_bTextOpen = true;
    p->m_bTextBlank = true;
    p->m_iTextStart = p->m_iArenaSize;
  }
  if (n > kMaxTextBytes - (p->m_iArenaSize - p->m_iTextStart)) return p->refuseInCallback("a text longer than 16 MiB");
  if (p->m_bTextBlank) {
    for (size_t i = 0; i < n && p->m_bTextBlank; ++i) p->m_bTextBlank = isBlank(pcText[i]);
  }
  std::memcpy(p->reserve(n), pcText, n);
  p->m_iArenaSize += n;
}

void XMLCALL ExpatPullParser::onDoctype(void* pUser, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // No document type declarations: SOAP forbids them, and refusing them
  // keeps entity expansion out altogether.
  self(pUser)->refuseInCallback("document type declarations are not accepted");
}

void XMLCALL ExpatPullParser::onOther(void* pUser, const XML_Char*, int) { self(pUser)->m_iFedSinceProgress = 0; }
