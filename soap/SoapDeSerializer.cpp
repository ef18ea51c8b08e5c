// File: SoapDeSerializer.cpp
// The deserializer's state, the envelope, header and body, faults and the
// input stream. The typed readers are in SoapDeSerializerReaders.cpp, arrays
// and complex objects in SoapDeSerializerArrays.cpp, arbitrary content in
// SoapDeSerializerAny.cpp.
#include "soap/SoapDeSerializer.h"

#include <cstring>
#include <vector>

#include "SOAPTransport.h"
#include "TeskException.h"
#include "frame/TeskTrace.h"
#include "Attribute.h"
#include "soap/CharacterElement.h"
#include "soap/ComplexElement.h"
#include "soap/HeaderBlock.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapHeader.h"
#include "soap/xml/XMLParserFactory.h"

namespace {

const char kTraceUnit[] = "SoapDeSerializer";
const char kFaultTestText[] = "This is a hard coded test error";

void traceCritical(const char* pcText, int iLine) {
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
      m_pcFaultDetail(new char[kFaultDetailSize]),
      m_pInputStream(nullptr),
      m_bUntypedParameters(false) {
  m_pcFaultDetail[0] = '\0';
}

SoapDeSerializer::~SoapDeSerializer() {
  m_pHeader.reset();
  m_pEnvelope.reset();
  delete m_pParser;
}

// ---------------------------------------------------------------------------
// Reading events

const AnyElement* SoapDeSerializer::pull(bool bCharData) {
  m_pNode = nullptr;
  ++m_iReads;
  return m_pParser ? m_pParser->getNextElement(bCharData) : nullptr;
}

const AnyElement* SoapDeSerializer::pullAny() {
  m_pNode = nullptr;
  ++m_iReads;
  return m_pParser ? m_pParser->getNextAnyElement() : nullptr;
}

const AnyElement* SoapDeSerializer::currentOrNext() {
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
  m_pInputStream = pInputStream;
  if (!m_pParser) return -1;
  return m_pParser->setInputStream(pInputStream);
}

int SoapDeSerializer::init() {
  m_pNode = nullptr;
  m_pAttribElement = nullptr;
  m_pEnvelope.reset();
  m_pHeader.reset();
  m_nSoapVersion = SOAPVER_UNKNOWN;
  m_nStatus = 0;
  m_bUntypedParameters = false;
  return 0;
}

int SoapDeSerializer::getVersion() {
  if (m_nSoapVersion != SOAPVER_UNKNOWN) return m_nSoapVersion;
  m_pEnvelope.reset();
  m_pEnvelope.reset(getEnvelope());
  return m_nSoapVersion;
}

// ---------------------------------------------------------------------------
// Envelope, header and body

SoapEnvelope* SoapDeSerializer::getEnvelope() {
  const AnyElement* pNode = currentOrNext();
  if (!pNode) return nullptr;
  if (pNode->nodeType != ANY_START_ELEMENT ||
      std::strcmp(pNode->localName, gs_SoapEnvVersionsStruct[SOAPVER_11].pchWords[KW_ENVELOPE]) != 0)
    return nullptr;

  const char* pcUri = pNode->namespaceUri ? pNode->namespaceUri : "";
  std::unique_ptr<SoapEnvelope> pEnv(new SoapEnvelope());
  // The declaration of the envelope's own namespace: a value without a name.
  pEnv->addNamespaceDecl(new Attribute("", "", "", pcUri));

  m_nSoapVersion = SOAPVER_UNKNOWN;
  for (int v = SOAPVER_11; v < SOAP_VERSION_COUNT; ++v)
    if (std::strcmp(pcUri, gs_SoapEnvVersionsStruct[v].pchNamespaceUri) == 0) m_nSoapVersion = v;

  for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3)
    pEnv->addAttribute(
        new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1], pNode->attributes[i + 2]));

  m_pNode = nullptr;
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
            appendEscaped(m_sItem, pNode->attributes[i + 2]);
            pBlock->addAttribute(new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1],
                                               m_sItem.c_str()));
          }
        } else {
          ComplexElement* pChild = new ComplexElement();
          if (hasUri(pNode)) pChild->setURI(pNode->namespaceUri);
          pChild->setLocalName(pNode->localName);
          for (int i = 0; i < TESK_ATTRIBUTE_ENTRIES && pNode->attributes[i]; i += 3) {
            m_sItem.clear();
            appendEscaped(m_sItem, pNode->attributes[i + 2]);
            pChild->addAttribute(new Attribute(pNode->attributes[i], "", pNode->attributes[i + 1],
                                               m_sItem.c_str()));
          }
          if (open.empty())
            pBlock->addChild(pChild);
          else
            open.back()->addChild(pChild);
          open.push_back(pChild);
        }
        break;
      case ANY_END_ELEMENT:
        // A block or child element may itself be named Header; only between
        // blocks does that name close the header.
        if (!pBlock) {
          if (std::strcmp(pNode->localName, pcHeaderWord) == 0) return m_nStatus;
        } else if (open.empty()) {
          m_pHeader->addHeaderBlock(pBlock.release());
        } else {
          open.pop_back();
        }
        break;
      case ANY_CHARACTERS:
        if (!pBlock) break;
        m_sItem.clear();
        appendEscaped(m_sItem, pNode->localName);
        if (open.empty())
          pBlock->addChild(new CharacterElement(m_sItem.c_str()));
        else
          open.back()->addChild(new CharacterElement(m_sItem.c_str()));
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

int SoapDeSerializer::checkMessageBody(const char* pName, const char* /*pNamespace*/) {
  if (getBody() != 0) {
    traceCritical("SERVER_UNKNOWN_ERROR", __LINE__);
    throw TeskGenException(SERVER_UNKNOWN_ERROR);
  }
  const AnyElement* pNode = currentOrNext();
  if (!pNode || pNode->nodeType != ANY_START_ELEMENT) {
    traceCritical("SERVER_UNKNOWN_ERROR", __LINE__);
    throw TeskGenException(SERVER_UNKNOWN_ERROR);
  }
  if (std::strcmp(pNode->localName, pName ? pName : "") != 0) {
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
    m_nStatus = 0;
    m_pNode = nullptr;
    if (pNode && std::strcmp(pNode->localName, "Fault") == 0) return 0;
    traceCritical("TESKC_NODE_VALUE_MISMATCH_EXCEPTION", __LINE__);
    throw TeskGenException(TESKC_NODE_VALUE_MISMATCH_EXCEPTION);
  }
  pull(false);  // skipped; the parser's record now holds it, so nothing stays current
  m_nStatus = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Faults, header blocks, body texts

int SoapDeSerializer::getFault() {
  std::strncpy(m_pcFaultDetail.get(), kFaultTestText, kFaultDetailSize - 1);
  m_pcFaultDetail[kFaultDetailSize - 1] = '\0';
  return 0;
}

int SoapDeSerializer::getFaultDetail(char** ppcDetail) {
  if (!ppcDetail) return -1;
  *ppcDetail = m_pcFaultDetail.get();
  return 0;
}

IHeaderBlock* SoapDeSerializer::getHeaderBlock(const char* pName, const char* pNamespace) {
  if (!m_pHeader) return nullptr;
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

int SoapDeSerializer::flushInputStream() {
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
  if (!std::strpbrk(pcText, XML_ENTITY_REFERENCE_CAHRS)) {
    sOut += pcText;
    return;
  }
  m_sScratch.assign(pcText);
  sOut += m_Escaper.getEntityReferenced(m_sScratch);
}
