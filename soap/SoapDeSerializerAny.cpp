// File: SoapDeSerializerAny.cpp
// Arbitrary XML content, collected as one well-formed text per top-level item
// and rebuilt from the parser's events. The parser resolves entity and
// character references, so character data and attribute values are escaped
// again on the way out; the serializer can then echo the texts verbatim.
#include <cstdlib>
#include <cstring>

#include "soap/SoapDeSerializer.h"

namespace {

// The prefix to write for a namespace URI, or null for none.
const char* prefixOf(XMLParser* pParser, const char* pcUri) {
  if (!pParser || !pcUri || !*pcUri) return nullptr;
  const char* pcPrefix = pParser->getPrefixOfNamespace(pcUri);
  return pcPrefix && *pcPrefix ? pcPrefix : nullptr;
}

}  // namespace

int SoapDeSerializer::serializeTag(std::string& sXml, const AnyElement* pNode, std::string& sNsDecls) {
  if (!pNode) return 0;
  if (pNode->nodeType == ANY_START_ELEMENT) {
    sXml += '<';
    if (const char* pcPrefix = prefixOf(m_pParser, pNode->namespaceUri)) {
      sXml += pcPrefix;
      sXml += ':';
    }
    sXml += pNode->localName;
    sXml += sNsDecls;
    for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3) {
      sXml += ' ';
      if (const char* pcPrefix = prefixOf(m_pParser, pNode->attributes[i + 1])) {
        sXml += pcPrefix;
        sXml += ':';
      }
      sXml += pNode->attributes[i];
      sXml += "=\"";
      appendEscapedAttribute(sXml, pNode->attributes[i + 2]);
      sXml += '"';
    }
    sXml += '>';
  } else if (pNode->nodeType == ANY_END_ELEMENT) {
    sXml += "</";
    if (const char* pcPrefix = prefixOf(m_pParser, pNode->namespaceUri)) {
      sXml += pcPrefix;
      sXml += ':';
    }
    sXml += pNode->localName;
    sXml += '>';
  }
  return 0;
}

void SoapDeSerializer::declareUsedPrefix(const char* pcUri) {
  const char* pcPrefix = prefixOf(m_pParser, pcUri);
  // No prefix, or the one bound by XML itself: nothing to declare.
  if (!pcPrefix || std::strcmp(pcPrefix, "xml") == 0) return;
  for (const std::string& s : m_AnyDeclared)
    if (s == pcPrefix) return;
  m_sNsDecls += " xmlns:";
  m_sNsDecls += pcPrefix;
  m_sNsDecls += "=\"";
  appendEscapedAttribute(m_sNsDecls, pcUri);
  m_sNsDecls += '"';
  m_AnyDeclared.emplace_back(pcPrefix);
}

AnyType* SoapDeSerializer::getAnyObject() {
  AnyType* pAny = static_cast<AnyType*>(std::malloc(sizeof(AnyType)));
  if (!pAny) return nullptr;
  pAny->texts = nullptr;
  pAny->count = 0;
  m_sItem.clear();
  m_sNsDecls.clear();
  m_Items.clear();
  m_AnyDeclared.clear();
  m_AnyScopeMarks.clear();
  m_AnyPending.clear();

  // In RPC style a held end element is the end of the parameter read last,
  // which the next reader passes over: the content begins after it.
  if (m_pNode && m_nStyle == STYLE_RPC && m_pNode->nodeType == ANY_END_ELEMENT) m_pNode = nullptr;
  if (!m_pNode) m_pNode = pullAny();
  const AnyElement* pNode = m_pNode;
  if (!pNode || pNode->nodeType == ANY_END_ELEMENT)
    return pAny;  // no content: the enclosing element's end stays current
  // Depth counts the collected elements open after the node; text or a
  // namespace declaration first is at the top level.
  int iDepth = pNode->nodeType == ANY_START_ELEMENT ? 1 : 0;
  for (;;) {
    switch (pNode->nodeType) {
      case ANY_NAMESPACE_DECL:
        // Goes into the start tag that follows.
        m_sNsDecls += " xmlns";
        if (pNode->localName && *pNode->localName) {
          m_sNsDecls += ':';
          m_sNsDecls += pNode->localName;
        }
        m_sNsDecls += "=\"";
        appendEscapedAttribute(m_sNsDecls, pNode->namespaceUri);
        m_sNsDecls += '"';
        m_AnyPending.emplace_back(pNode->localName ? pNode->localName : "");
        break;
      case ANY_CHARACTERS:
        appendEscaped(m_sItem, pNode->localName);
        break;
      case ANY_START_ELEMENT:
        // Every text stands on its own: the prefixes this tag writes are
        // declared in the text, here when nothing inside it has yet.
        m_AnyScopeMarks.push_back(m_AnyDeclared.size());
        for (std::string& s : m_AnyPending) m_AnyDeclared.push_back(std::move(s));
        m_AnyPending.clear();
        declareUsedPrefix(pNode->namespaceUri);
        for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3)
          declareUsedPrefix(pNode->attributes[i + 1]);
        serializeTag(m_sItem, pNode, m_sNsDecls);
        m_sNsDecls.clear();
        break;
      default:
        serializeTag(m_sItem, pNode, m_sNsDecls);
        m_sNsDecls.clear();
        if (pNode->nodeType == ANY_END_ELEMENT && !m_AnyScopeMarks.empty()) {
          m_AnyDeclared.resize(m_AnyScopeMarks.back());
          m_AnyScopeMarks.pop_back();
        }
        break;
    }
    if (iDepth == 0 && !m_sItem.empty()) {
      m_Items.push_back(copyText(m_sItem.c_str()));
      m_sItem.clear();
    }
    m_pNode = pullAny();
    pNode = m_pNode;
    if (!pNode) break;
    if (pNode->nodeType == ANY_END_ELEMENT) {
      // The end of the element that contains the content stays current.
      if (--iDepth < 0) break;
    } else if (pNode->nodeType == ANY_START_ELEMENT) {
      ++iDepth;
    }
  }

  if (!m_Items.empty()) {
    pAny->texts = static_cast<char**>(std::malloc(m_Items.size() * sizeof(char*)));
    if (pAny->texts) {
      std::memcpy(pAny->texts, m_Items.data(), m_Items.size() * sizeof(char*));
      pAny->count = static_cast<int>(m_Items.size());
    } else {
      for (char* pc : m_Items) std::free(pc);
    }
  }
  m_Items.clear();
  return pAny;
}
