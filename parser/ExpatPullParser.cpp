// File: ExpatPullParser.cpp
// The expat-driven pull parser; see ExpatPullParser.h for the design and limits.
#include "ExpatPullParser.h"

#include <cstring>

namespace {

// Separates URI and local name in expat's names. It cannot occur in XML 1.0
// text, and expat refuses a namespace URI that contains its separator.
constexpr XML_Char kNsSeparator = '\x01';

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";
const char kEmpty[] = "";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

ExpatPullParser* self(void* pUser) { return static_cast<ExpatPullParser*>(pUser); }

}  // namespace

ExpatPullParser::ExpatPullParser()
    : m_pParser(XML_ParserCreateNS(nullptr, kNsSeparator)),
      m_pStream(nullptr),
      m_iNext(0),
      m_bTextBlank(true),
      m_bTextQueued(false),
      m_bGroupFramePushed(false),
      m_bPopPending(false),
      m_iDepth(0),
      m_iFedSinceProgress(0),
      m_iLargestPending(0),
      m_iEmptyReads(0),
      m_bFailed(false),
      m_bSuspended(false),
      m_bFinalFed(false),
      m_bDone(true),
      m_Slot() {
  m_Slot.pPastEnd = nullptr;
  m_Queue.reserve(8);
  m_Arena.reserve(1024);
  m_AttrOffsets.reserve(3 * 8);
  m_sText.reserve(256);
  m_Frames.reserve(32);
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
  // huge text should not pin its size for good.
  if (m_sText.capacity() > kKeepBytes) std::string().swap(m_sText);
  if (m_Arena.capacity() > kKeepBytes) std::vector<char>().swap(m_Arena);
  if (m_sScopeChars.capacity() > kKeepBytes) std::string().swap(m_sScopeChars);
  m_Queue.clear();
  m_iNext = 0;
  m_Arena.clear();
  m_AttrOffsets.clear();
  m_GroupDecls.clear();
  m_sText.clear();
  m_bTextBlank = true;
  m_bTextQueued = false;
  m_sScopeChars.clear();
  m_Scope.clear();
  m_Frames.clear();
  m_bGroupFramePushed = false;
  m_bPopPending = false;
  m_iDepth = 0;
  m_iFedSinceProgress = 0;
  m_iLargestPending = 0;
  m_iEmptyReads = 0;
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
      m_bFailed = true;
      return -1;
    }
  }
  installHandlers();
  if (m_pStream == nullptr) {
    m_bFailed = true;
    return -1;
  }
  return 0;
}

int ExpatPullParser::getStatus() { return m_bFailed ? -1 : 0; }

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
        if (!m_bGroupFramePushed) pushFrame();
        if (!bReportDecls) continue;
        break;
      case ANY_START_ELEMENT:
        if (!m_bGroupFramePushed) pushFrame();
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
  r.nodeType = ev.nodeType;
  if (ev.nodeType == ANY_CHARACTERS) {
    r.localName = m_sText.c_str();
    r.namespaceUri = kEmpty;
    r.attributes[0] = nullptr;
    return &r;
  }
  char* pBase = m_Arena.data();
  r.localName = pBase + ev.name;
  r.namespaceUri = pBase + ev.uri;
  const int n = ev.attrCount;
  const size_t* pOff = m_AttrOffsets.data() + ev.firstAttr;
  for (int i = 0; i < 3 * n; ++i) r.attributes[i] = pBase + pOff[i];
  // A full table (all triples used) has no room for the terminator.
  if (3 * n < TESK_ATTRIBUTE_ENTRIES) r.attributes[3 * n] = nullptr;
  return &r;
}

bool ExpatPullParser::refill() {
  if (m_bFailed || m_bDone || m_pStream == nullptr) return false;
  // The records handed out so far may be overwritten from here on.
  m_Queue.clear();
  m_iNext = 0;
  m_Arena.clear();
  m_AttrOffsets.clear();
  m_GroupDecls.clear();
  if (m_bTextQueued) {
    m_sText.clear();
    m_bTextBlank = true;
    m_bTextQueued = false;
  }
  while (m_Queue.empty()) {
    if (m_bFailed) return false;
    if (m_bDone) return false;
    XML_Status st;
    if (m_bSuspended) {
      m_bSuspended = false;
      st = XML_ResumeParser(m_pParser);
    } else if (m_bFinalFed) {
      m_bDone = true;
      return false;
    } else {
      void* pBuf = XML_GetBuffer(m_pParser, kChunkBytes);
      if (pBuf == nullptr) {
        fail();
        return false;
      }
      int iLen = kChunkBytes;
      const int iResult = m_pStream->getBytes(static_cast<char*>(pBuf), &iLen);
      if ((iResult != STREAM_HAS_DATA && iResult != STREAM_AT_END) || iLen < 0 ||
          iLen > kChunkBytes) {
        fail();
        return false;
      }
      if (iResult == STREAM_HAS_DATA && iLen == 0) {
        if (++m_iEmptyReads >= kMaxEmptyReads) {
          fail();
          return false;
        }
        continue;
      }
      m_iEmptyReads = 0;
      m_bFinalFed = iResult == STREAM_AT_END;
      m_iFedSinceProgress += static_cast<size_t>(iLen);
      st = XML_ParseBuffer(m_pParser, iLen, m_bFinalFed ? XML_TRUE : XML_FALSE);
    }
    if (m_bFailed || st == XML_STATUS_ERROR) {
      fail();
      return false;
    }
    if (st == XML_STATUS_SUSPENDED) {
      m_bSuspended = true;
    } else if (m_bFinalFed) {
      m_bDone = true;
    }
    if (m_iFedSinceProgress > m_iLargestPending) m_iLargestPending = m_iFedSinceProgress;
    if (m_iFedSinceProgress > kMaxMarkupBytes) {
      fail();
      return false;
    }
  }
  return true;
}

void ExpatPullParser::fail() {
  m_bFailed = true;
  m_Queue.clear();
  m_iNext = 0;
}

void ExpatPullParser::refuseInCallback() {
  m_bFailed = true;
  XML_StopParser(m_pParser, XML_FALSE);
}

size_t ExpatPullParser::store(const char* pc, size_t n) {
  const size_t off = m_Arena.size();
  m_Arena.insert(m_Arena.end(), pc, pc + n);
  m_Arena.push_back('\0');
  return off;
}

bool ExpatPullParser::storeName(const XML_Char* pcName, size_t* pLocal, size_t* pUri) {
  const char* pSep = std::strchr(pcName, kNsSeparator);
  if (pSep == nullptr) {
    const size_t n = std::strlen(pcName);
    if (n > kMaxNameBytes) return false;
    *pUri = store(kEmpty, 0);
    *pLocal = store(pcName, n);
    return true;
  }
  const size_t nUri = static_cast<size_t>(pSep - pcName);
  const size_t nLocal = std::strlen(pSep + 1);
  if (nUri > kMaxNameBytes || nLocal > kMaxNameBytes) return false;
  *pUri = store(pcName, nUri);
  *pLocal = store(pSep + 1, nLocal);
  return true;
}

void ExpatPullParser::queueText() {
  if (m_sText.empty() || m_bTextQueued) return;
  m_Queue.push_back(Event{ANY_CHARACTERS, 0, 0, 0, 0, m_bTextBlank});
  m_bTextQueued = true;
}

void ExpatPullParser::pushFrame() {
  m_Frames.push_back(Frame{m_Scope.size(), m_sScopeChars.size()});
  for (const Binding& b : m_GroupDecls) {
    const char* pPrefix = m_Arena.data() + b.prefix;
    const char* pUri = m_Arena.data() + b.uri;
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

void XMLCALL ExpatPullParser::onNamespaceStart(void* pUser, const XML_Char* pcPrefix,
                                               const XML_Char* pcUri) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailed) return;
  p->m_iFedSinceProgress = 0;
  p->queueText();
  if (static_cast<int>(p->m_GroupDecls.size()) >= kMaxNamespaceDecls) return p->refuseInCallback();
  const char* pPrefix = pcPrefix != nullptr ? pcPrefix : kEmpty;
  const char* pUri = pcUri != nullptr ? pcUri : kEmpty;
  const size_t nPrefix = std::strlen(pPrefix);
  const size_t nUri = std::strlen(pUri);
  if (nPrefix > kMaxNameBytes || nUri > kMaxNameBytes) return p->refuseInCallback();
  Binding b;
  b.prefix = p->store(pPrefix, nPrefix);
  b.uri = p->store(pUri, nUri);
  p->m_GroupDecls.push_back(b);
  p->m_Queue.push_back(Event{ANY_NAMESPACE_DECL, b.prefix, b.uri, 0, 0, false});
}

void XMLCALL ExpatPullParser::onStart(void* pUser, const XML_Char* pcName,
                                      const XML_Char** ppAtts) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailed) return;
  p->m_iFedSinceProgress = 0;
  if (++p->m_iDepth > kMaxDepth) return p->refuseInCallback();
  p->queueText();
  int n = 0;
  while (ppAtts[2 * n] != nullptr) {
    if (++n > kMaxAttributes) return p->refuseInCallback();
  }
  Event ev{ANY_START_ELEMENT, 0, 0, p->m_AttrOffsets.size(), n, false};
  if (!p->storeName(pcName, &ev.name, &ev.uri)) return p->refuseInCallback();
  for (int i = 0; i < n; ++i) {
    size_t local = 0, uri = 0;
    if (!p->storeName(ppAtts[2 * i], &local, &uri)) return p->refuseInCallback();
    const char* pcValue = ppAtts[2 * i + 1];
    const size_t value = p->store(pcValue, std::strlen(pcValue));
    p->m_AttrOffsets.push_back(local);
    p->m_AttrOffsets.push_back(uri);
    p->m_AttrOffsets.push_back(value);
  }
  p->m_Queue.push_back(ev);
  // Hand this tag out before expat reads on. Refused only when already
  // suspended, which cannot happen before the first tag of a batch.
  XML_StopParser(p->m_pParser, XML_TRUE);
}

void XMLCALL ExpatPullParser::onEnd(void* pUser, const XML_Char* pcName) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailed) return;
  p->m_iFedSinceProgress = 0;
  --p->m_iDepth;
  p->queueText();
  Event ev{ANY_END_ELEMENT, 0, 0, 0, 0, false};
  // Its start tag passed the same length checks.
  if (!p->storeName(pcName, &ev.name, &ev.uri)) return p->refuseInCallback();
  p->m_Queue.push_back(ev);
  // After an empty element's start the parser is already suspended; expat
  // then refuses the second stop, which is fine.
  XML_StopParser(p->m_pParser, XML_TRUE);
}

void XMLCALL ExpatPullParser::onChars(void* pUser, const XML_Char* pcText, int iLen) {
  ExpatPullParser* p = self(pUser);
  if (p->m_bFailed || iLen <= 0) return;
  p->m_iFedSinceProgress = 0;
  // Text after a queued text would mean expat read past a suspended tag.
  if (p->m_bTextQueued) return p->refuseInCallback();
  const size_t n = static_cast<size_t>(iLen);
  if (n > kMaxTextBytes - p->m_sText.size()) return p->refuseInCallback();
  if (p->m_bTextBlank) {
    for (size_t i = 0; i < n && p->m_bTextBlank; ++i) p->m_bTextBlank = isBlank(pcText[i]);
  }
  p->m_sText.append(pcText, n);
}

void XMLCALL ExpatPullParser::onDoctype(void* pUser, const XML_Char*, const XML_Char*,
                                        const XML_Char*, int) {
  // No document type declarations: SOAP forbids them, and refusing them
  // keeps entity expansion out altogether.
  self(pUser)->refuseInCallback();
}

void XMLCALL ExpatPullParser::onOther(void* pUser, const XML_Char*, int) {
  self(pUser)->m_iFedSinceProgress = 0;
}
