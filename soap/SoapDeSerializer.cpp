// File: SoapDeSerializer.cpp
// The deserializer's state, the envelope, header and body, faults and the
// input stream. The typed readers are in SoapDeSerializerReaders.cpp, arrays
// and complex objects in SoapDeSerializerArrays.cpp, arbitrary content in
// SoapDeSerializerAny.cpp.
#include "soap/SoapDeSerializer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "SOAPTransport.h"
#include "TeskError.h"
#include "TeskException.h"
#include "frame/TeskTrace.h"
#include "Attribute.h"
#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/HeaderBlock.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapHeader.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/LexicalForms.h"

namespace {

const char kTraceUnit[] = "SoapDeSerializer";
const char kFaultTestText[] = "This is a hard coded test error";
// The reason of the fault for a request the parser refused: not well-formed,
// not namespace-well-formed, a document type declaration, a parser limit.
const char kMalformedReason[] = "malformed XML: the request is not well-formed";

bool sameText(const char* pcA, const char* pcB) { return std::strcmp(pcA ? pcA : "", pcB ? pcB : "") == 0; }

void traceCritical(const char* pcText, int iLine) {
  // Without a tracer the message is dropped; callers throw either way.
  if (g_pAT) g_pAT->logtesk(pcText, TESK_TRACE_CRITICAL, kTraceUnit, iLine);
}

bool hasUri(const AnyElement* pNode) { return pNode->namespaceUri && *pNode->namespaceUri; }

}  // namespace

void* SoapDeSerializer::ms_pCFunctionTable = nullptr;

SoapDeSerializer::SoapDeSerializer()
    : m_pParser(XMLParserFactory::getParserObject()),
      m_nStyle(STYLE_RPC),
      m_ProviderType(PROVIDER_UNKNOWN),
      m_pNode(nullptr),
      m_pAttribElement(nullptr),
      m_iReads(0),
      m_iAttribRead(0),
      m_nSoapVersion(SOAPVER_UNKNOWN),
      m_pcEnd(nullptr),
      m_nStatus(0),
      m_iFaultCode(0),
      m_bPeeked(false),
      m_pcFaultDetail(new char[kFaultDetailSize]),
      m_pInputStream(nullptr),
      m_bUntypedParameters(false) {
  m_pcFaultDetail[0] = '\0';
}

SoapDeSerializer::~SoapDeSerializer() {
  m_pHeader.reset();
  delete m_pParser;
}

// ---------------------------------------------------------------------------
// Reading events

const AnyElement* SoapDeSerializer::pull(bool bCharData) {
  m_pNode = nullptr;
  m_bPeeked = false;
  ++m_iReads;
  if (!m_pParser) return nullptr;
  const AnyElement* pNode = m_pParser->getNextElement(bCharData);
  if (!pNode && parserFailed()) recordMalformed();
  return pNode;
}

const AnyElement* SoapDeSerializer::pullAny() {
  m_pNode = nullptr;
  m_bPeeked = false;
  ++m_iReads;
  if (!m_pParser) return nullptr;
  const AnyElement* pNode = m_pParser->getNextAnyElement();
  if (!pNode && parserFailed()) recordMalformed();
  return pNode;
}

void SoapDeSerializer::recordMalformed() {
  // A document that is not well-formed is the fault, whatever was refused in
  // it before the parser came to the point.
  if (m_sFaultReason == kMalformedReason) return;
  m_iFaultCode = 0;
  recordFault(CLIENT_SOAP_SOAP_CONTENT_ERROR, kMalformedReason);
}

bool SoapDeSerializer::parserFailed() { return m_pParser && m_pParser->getStatus() == -1; }

const AnyElement* SoapDeSerializer::currentOrNext() {
  // When the read finds nothing, m_pNode stays null and the next call reads again.
  if (!m_pNode) m_pNode = pull(false);
  return m_pNode;
}

const char* SoapDeSerializer::keyword(SOAP_KEYWORD_INDEX index) const {
  // The envelope of an unknown version has no row of its own; the words the
  // reader uses are the same in both rows.
  const int iRow = m_nSoapVersion == SOAPVER_12 ? SOAPVER_12 : SOAPVER_11;
  return gs_SoapEnvVersionsStruct[iRow].pchWords[index];
}

// ---------------------------------------------------------------------------
// State

int SoapDeSerializer::setInputStream(SOAPTransport* pInputStream) {
  if (!pInputStream) return -1;
  // Stored before the parser check, so flushInputStream can still drain the transport when there
  // is no parser.
  m_pInputStream = pInputStream;
  if (!m_pParser) return -1;
  return m_pParser->setInputStream(pInputStream);
}

int SoapDeSerializer::init() {
  m_pNode = nullptr;
  m_bPeeked = false;
  m_pAttribElement = nullptr;
  m_bHasEnvelope = false;
  m_pHeader.reset();
  m_nSoapVersion = SOAPVER_UNKNOWN;
  m_nStatus = 0;
  m_iFaultCode = 0;
  m_sFaultReason.clear();
  m_bUntypedParameters = false;
  m_Understood.clear();
  m_NotUnderstood.clear();
  return 0;
}

int SoapDeSerializer::getVersion() {
  if (m_nSoapVersion != SOAPVER_UNKNOWN) return m_nSoapVersion;
  // Only the version and whether there is an envelope are kept: the
  // envelope's model is not built for a request.
  m_bHasEnvelope = readEnvelope() != nullptr;
  return m_nSoapVersion;
}

// ---------------------------------------------------------------------------
// Envelope, header and body

const AnyElement* SoapDeSerializer::readEnvelope() {
  const AnyElement* pNode = currentOrNext();
  // A document the parser refused at once (no XML at all) is recorded by the
  // read; the status tells it from a well-formed one.
  if (!pNode) return nullptr;
  if (pNode->nodeType != ANY_START_ELEMENT ||
      std::strcmp(pNode->localName, gs_SoapEnvVersionsStruct[SOAPVER_11].pchWords[KW_ENVELOPE]) != 0)
    return nullptr;

  const char* pcUri = pNode->namespaceUri ? pNode->namespaceUri : "";
  m_nSoapVersion = SOAPVER_UNKNOWN;
  for (int v = SOAPVER_11; v < SOAP_VERSION_COUNT; ++v)
    if (std::strcmp(pcUri, gs_SoapEnvVersionsStruct[v].pchNamespaceUri) == 0) m_nSoapVersion = v;
  m_pNode = nullptr;
  return pNode;
}

SoapEnvelope* SoapDeSerializer::getEnvelope() {
  const AnyElement* pNode = readEnvelope();
  if (!pNode) return nullptr;
  const char* pcUri = pNode->namespaceUri ? pNode->namespaceUri : "";
  std::unique_ptr<SoapEnvelope> pEnv(new SoapEnvelope());
  // The declaration of the envelope's own namespace: a value without a name.
  pEnv->addNamespaceDecl(new Attribute("", "", "", pcUri));
  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3)
    pEnv->addAttribute(new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1], pNode->attributes[i + 2]));
  return pEnv.release();
}

int SoapDeSerializer::getHeader() {
  if (m_pHeader) return m_nStatus;

  const AnyElement* pNode = pull(false);
  if (!pNode) {
    m_nStatus = -1;
    return -1;
  }
  m_pNode = pNode;
  if (pNode->nodeType != ANY_START_ELEMENT || std::strcmp(pNode->localName, keyword(KW_HEADER)) != 0)
    return m_nStatus;  // normally the Body start, which stays current for getBody

  m_pNode = nullptr;
  m_pHeader.reset(new SoapHeader());
  const char* pcHeaderWord = keyword(KW_HEADER);
  // Between blocks pBlock is null; inside one, open holds the elements open
  // below it, innermost last. Each element is its parent's child from its
  // start tag on, so the block owns the whole tree.
  std::unique_ptr<HeaderBlock> pBlock;
  std::vector<ComplexElement*> open;  // not owned: elements of pBlock's tree
  for (;;) {
    pNode = pull(false);
    if (!pNode) {
      m_nStatus = -1;
      return -1;
    }
    switch (pNode->nodeType) {
      case ANY_START_ELEMENT:
        if (!pBlock) {
          pBlock.reset(new HeaderBlock());
          if (hasUri(pNode)) pBlock->setUri(pNode->namespaceUri);
          pBlock->setLocalName(pNode->localName);
          for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3) {
            m_sItem.clear();
            appendEscapedAttribute(m_sItem, pNode->attributes[i + 2]);
            std::unique_ptr<Attribute> pAttr(
                new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1], m_sItem.c_str()));
            pBlock->addAttribute(pAttr.get());
            pAttr.release();
          }
        } else {
          // Owned here until its parent holds it.
          std::unique_ptr<ComplexElement> pOwned(new ComplexElement());
          ComplexElement* pChild = pOwned.get();
          if (hasUri(pNode)) pChild->setURI(pNode->namespaceUri);
          pChild->setLocalName(pNode->localName);
          for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3) {
            m_sItem.clear();
            appendEscapedAttribute(m_sItem, pNode->attributes[i + 2]);
            std::unique_ptr<Attribute> pAttr(
                new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1], m_sItem.c_str()));
            pChild->addAttribute(pAttr.get());
            pAttr.release();
          }
          open.reserve(open.size() + 1);  // so that the push below cannot fail once the parent holds it
          if (open.empty())
            pBlock->addChild(pChild);
          else
            open.back()->addChild(pChild);
          pOwned.release();
          open.push_back(pChild);
        }
        break;
      case ANY_END_ELEMENT:
        // A block or child element may itself be named Header; only between
        // blocks does that name close the header.
        if (!pBlock) {
          if (std::strcmp(pNode->localName, pcHeaderWord) == 0) return m_nStatus;
        } else if (open.empty()) {
          m_pHeader->addHeaderBlock(pBlock.get());
          pBlock.release();
        } else {
          open.pop_back();
        }
        break;
      case ANY_CHARACTERS:
        if (!pBlock) break;
        m_sItem.clear();
        appendEscaped(m_sItem, pNode->localName);
        {
          std::unique_ptr<CharacterElement> pText(new CharacterElement(m_sItem.c_str()));
          if (open.empty())
            pBlock->addChild(pText.get());
          else
            open.back()->addChild(pText.get());
          pText.release();
        }
        break;
      default:
        break;
    }
  }
}

int SoapDeSerializer::getBody() {
  const AnyElement* pNode = currentOrNext();
  if (!pNode) {
    m_nStatus = -1;
    return -1;
  }
  if (pNode->nodeType == ANY_START_ELEMENT && std::strcmp(pNode->localName, keyword(KW_BODY)) == 0) {
    m_pNode = nullptr;
    return 0;
  }
  m_nStatus = -1;
  return -1;
}

int SoapDeSerializer::checkMessageBody(const char* pName, const char* pNamespace) {
  // Each refusal is recorded as the input fault (the client sent another
  // operation or none) before the exception ends the service.
  if (getBody() != 0) {
    refuseMissing(keyword(KW_BODY), m_pNode);
    traceCritical("SERVER_UNKNOWN_ERROR", __LINE__);
    throw TeskGenException(SERVER_UNKNOWN_ERROR);
  }
  const AnyElement* pNode = currentOrNext();
  if (!pNode || pNode->nodeType != ANY_START_ELEMENT) {
    refuseMissing(pName, pNode);
    traceCritical("SERVER_UNKNOWN_ERROR", __LINE__);
    throw TeskGenException(SERVER_UNKNOWN_ERROR);
  }
  // Document style compares the namespace as well, when one is given.
  if (!sameText(pNode->localName, pName) ||
      (m_nStyle != STYLE_RPC && pNamespace && !sameText(pNode->namespaceUri, pNamespace))) {
    elementMatches(pNode, pName, m_nStyle != STYLE_RPC ? pNamespace : nullptr);
    traceCritical("TESKC_NODE_VALUE_MISMATCH_EXCEPTION", __LINE__);
    throw TeskGenException(TESKC_NODE_VALUE_MISMATCH_EXCEPTION);
  }
  m_pNode = nullptr;
  return 0;
}

int SoapDeSerializer::checkForFault(const char* pName, const char* /*pNamespace*/) {
  if (pName && std::strcmp(pName, "Fault") == 0) {
    // Callers ask right after a read; with nothing held the next event is
    // the one examined.
    const AnyElement* pNode = currentOrNext();
    m_nStatus = m_iFaultCode != 0 ? -1 : 0;
    m_pNode = nullptr;
    if (pNode && std::strcmp(pNode->localName, "Fault") == 0) return 0;
    traceCritical("TESKC_NODE_VALUE_MISMATCH_EXCEPTION", __LINE__);
    throw TeskGenException(TESKC_NODE_VALUE_MISMATCH_EXCEPTION);
  }
  pull(false);  // skipped; the parser's record now holds it, so nothing stays current
  m_nStatus = m_iFaultCode != 0 ? -1 : 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Header blocks and the node

namespace {

const char kNextActor11[] = "http://schemas.xmlsoap.org/soap/actor/next";
const char kRoleNext12[] = "/role/next";
const char kRoleUltimateReceiver12[] = "/role/ultimateReceiver";

// The block's attribute pcName in the request's envelope namespace, or null.
const Attribute* envelopeAttribute(const HeaderBlock& block, int iVersion, const char* pcName) {
  const char* pcEnvelope = gs_SoapEnvVersionsStruct[iVersion].pchNamespaceUri;
  for (int i = 0; i < block.getNoOfAttributes(); ++i) {
    const Attribute* pAttr = block.getAttribute(i);
    if (sameText(pAttr->getUri(), pcEnvelope) && sameText(pAttr->getLocalName(), pcName)) return pAttr;
  }
  return nullptr;
}

const char* targetWord(int iVersion) { return iVersion == SOAPVER_12 ? "role" : "actor"; }

bool aimedAtThisNode(const HeaderBlock& block, int iVersion) {
  const Attribute* pTarget = envelopeAttribute(block, iVersion, targetWord(iVersion));
  if (!pTarget || *pTarget->getValue() == '\0') return true;  // no actor or role: this node
  const std::string sTarget(LexicalForms::trim(pTarget->getValue()));
  if (iVersion != SOAPVER_12) return sTarget == kNextActor11;
  const std::string sEnvelope = gs_SoapEnvVersionsStruct[SOAPVER_12].pchNamespaceUri;
  return sTarget == sEnvelope + kRoleNext12 || sTarget == sEnvelope + kRoleUltimateReceiver12;
}

bool mustBeUnderstood(const HeaderBlock& block, int iVersion) {
  const Attribute* pAttr = envelopeAttribute(block, iVersion, "mustUnderstand");
  if (!pAttr) return false;
  const std::string_view v = LexicalForms::trim(pAttr->getValue());
  return v == "1" || v == "true";
}

}  // namespace

void SoapDeSerializer::setUnderstoodHeaders(const char* pcNames) {
  m_Understood.clear();
  if (!pcNames) return;
  const char* p = pcNames;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '\0') break;
    const char* pcStart = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    const std::string sName(pcStart, p);
    // "{namespace}local"; a name without braces is in no namespace.
    const size_t iClose = sName.find('}');
    if (sName[0] == '{' && iClose != std::string::npos)
      m_Understood.emplace_back(sName.substr(1, iClose - 1), sName.substr(iClose + 1));
    else
      m_Understood.emplace_back(std::string(), sName);
  }
}

bool SoapDeSerializer::isAnyMustUnderstandHeadersLeft() {
  m_NotUnderstood.clear();
  if (!m_pHeader) return false;
  const int iRow = m_nSoapVersion == SOAPVER_12 ? SOAPVER_12 : SOAPVER_11;
  for (int i = 0; i < m_pHeader->getNoOfHeaderBlocks(); ++i) {
    const HeaderBlock& block = *m_pHeader->headerBlockAt(i);
    if (!aimedAtThisNode(block, iRow) || !mustBeUnderstood(block, iRow)) continue;
    bool bUnderstood = false;
    for (const auto& name : m_Understood)
      bUnderstood = bUnderstood || (name.first == block.getUri() && name.second == block.getLocalName());
    if (!bUnderstood) m_NotUnderstood.emplace_back(block.getUri(), block.getLocalName());
  }
  return !m_NotUnderstood.empty();
}

IHeaderBlock* SoapDeSerializer::takeEchoHeaderBlock() {
  if (!m_pHeader) return nullptr;
  const int iRow = m_nSoapVersion == SOAPVER_12 ? SOAPVER_12 : SOAPVER_11;
  while (HeaderBlock* pBlock = static_cast<HeaderBlock*>(m_pHeader->getHeaderBlock(true))) {
    bool bDrop = !aimedAtThisNode(*pBlock, iRow);
    // A block the service understands is its own business (a security
    // header, say): it never goes back to the client.
    for (const auto& name : m_Understood)
      bDrop = bDrop || (name.first == pBlock->getUri() && name.second == pBlock->getLocalName());
    if (bDrop) {
      delete pBlock;
      continue;
    }
    // What the block asked of this node is not asked of the client.
    const char* pcEnvelope = gs_SoapEnvVersionsStruct[iRow].pchNamespaceUri;
    for (int i = pBlock->getNoOfAttributes(); i-- > 0;) {
      const Attribute* pAttr = pBlock->getAttribute(i);
      if (!sameText(pAttr->getUri(), pcEnvelope)) continue;
      if (sameText(pAttr->getLocalName(), "mustUnderstand") || sameText(pAttr->getLocalName(), "actor") ||
          sameText(pAttr->getLocalName(), "role"))
        pBlock->removeAttribute(i);
    }
    return pBlock;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Faults, header blocks, body texts

int SoapDeSerializer::getFault() {
  // The text has 31 characters, so strncpy fills the other 68 of its 99 bytes with zeros; the last
  // byte is set separately.
  std::strncpy(m_pcFaultDetail.get(), kFaultTestText, kFaultDetailSize - 1);
  m_pcFaultDetail[kFaultDetailSize - 1] = '\0';
  return 0;
}

int SoapDeSerializer::getFaultDetail(char** ppcDetail) {
  // The caller gets a pointer into this object's own buffer and must not free it.
  if (!ppcDetail) return -1;
  *ppcDetail = m_pcFaultDetail.get();
  return 0;
}

IHeaderBlock* SoapDeSerializer::getHeaderBlock(const char* pName, const char* pNamespace) {
  if (!m_pHeader) return nullptr;
  // The final true takes the block out of the header, so asking again for the same name finds the
  // next match, if there is one.
  return m_pHeader->getHeaderBlock(pName ? pName : "", pNamespace ? pNamespace : "", true);
}

IHeaderBlock* SoapDeSerializer::getHeaderBlock() {
  if (!m_pHeader) return nullptr;
  return m_pHeader->getHeaderBlock(true);
}

int SoapDeSerializer::addHeaderBlock(HeaderBlock* pBlock) {
  if (!m_pHeader) m_pHeader.reset(new SoapHeader());
  m_pHeader->addHeaderBlock(pBlock);
  return 0;
}

xsd__hexBinary SoapDeSerializer::getBodyAsHexBinary() {
  xsd__hexBinary hb = {nullptr, 0};
  return hb;
}

xsd__base64Binary SoapDeSerializer::getBodyAsBase64Binary() {
  xsd__base64Binary bb = {nullptr, 0};
  return bb;
}

int SoapDeSerializer::setNewSoapBody(char* /*pcNewSoapBody*/) { return 0; }

int SoapDeSerializer::readToEnd() {
  if (!m_pParser) return 0;
  // What is held was read already; the rest is read and dropped until the
  // document ends or the parser refuses it (recorded by the read).
  while (pull(false)) {
  }
  return parserFailed() ? -1 : 0;
}

int SoapDeSerializer::flushInputStream() {
  // Reads from the transport directly, past the parser, and discards the bytes until it reports
  // something other than STREAM_HAS_DATA.
  if (!m_pInputStream) return -1;
  char acScratch[100];
  int iLength;
  do {
    // Offer the whole scratch buffer every time: a transport that delivered
    // less (or nothing yet) must not shrink the next read to nothing.
    iLength = static_cast<int>(sizeof(acScratch));
  } while (m_pInputStream->getBytes(acScratch, &iLength) == STREAM_HAS_DATA);
  return 0;
}

// ---------------------------------------------------------------------------
// Escaping

void SoapDeSerializer::appendEscaped(std::string& sOut, const char* pcText) {
  if (!pcText) return;
  BasicTypeSerializer::appendEscapedText(sOut, pcText, std::strlen(pcText));
}

void SoapDeSerializer::appendEscapedAttribute(std::string& sOut, const char* pcText) {
  if (!pcText) return;
  BasicTypeSerializer::appendEscapedAttribute(sOut, pcText, std::strlen(pcText));
}
