// File: WSDDDocument.cpp
// The descriptor reader: a state machine over the parser's start and end
// events. An element that has no meaning where it stands is skipped together
// with everything inside it, so the end tags that reach the state machine are
// always those of the sections, flows and handlers it opened.
#include "wsdd/WSDDDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ScopeExit.h"
#include "frame/TeskTrace.h"
#include "soap/xml/XMLParserFactory.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDKeywords.h"

namespace {

// Turns a descriptor, read from a file or from memory, into add and remove calls on a
// WSDDDeployment. parse() pulls elements from the XML parser and passes them to startElement and
// endElement, which share the state in m_iSection, m_iFlow, m_iFlowHandler and m_iSkipDepth. A
// start tag creates a service or handler, attributes and parameters fill it, and its end tag hands
// it over, to be added or removed as the root element says. Library names get their ids from
// m_pLibraries; beginDocument and endDocument carry the largest id in and out, so that numbering
// continues across documents.
bool is(const char* pcName, const char* pcKeyword) { return std::strcmp(pcName, pcKeyword) == 0; }

bool isKeyword(const char* pcName) {
  const char* const kElements[] = {WSDDKeywords::kw_depl, WSDDKeywords::kw_undepl, WSDDKeywords::kw_glconf,
                                   WSDDKeywords::kw_srv,  WSDDKeywords::kw_hdl,    WSDDKeywords::kw_tr,
                                   WSDDKeywords::kw_rqf,  WSDDKeywords::kw_rsf,    WSDDKeywords::kw_param};
  for (const char* pcKeyword : kElements) {
    if (is(pcName, pcKeyword)) return true;
  }
  return false;
}

// Only attributes without a namespace belong to the descriptor's vocabulary;
// others (xml:lang, xsi:type, ...) are nobody's mistake.
bool isPlainAttribute(const AnyElement* pElement, int i) {
  const char* pcUri = pElement->attributes[i + 1];
  return pcUri == nullptr || *pcUri == '\0';
}

std::string quoted(const char* pc) { return std::string("'") + (pc != nullptr ? pc : "") + "'"; }

// Records every piece of pcValue that ends at cSeparator; the text after the
// last separator is not recorded. A value with an asterisk records only "*",
// which allows everything.
template <class F>
void splitList(const char* pcValue, char cSeparator, F record) {
  // The asterisk may stand anywhere: "add * sub " records "*" and neither of the names.
  if (std::strchr(pcValue, '*') != nullptr) {
    record(std::string("*"));
    return;
  }
  const char* pcStart = pcValue;
  for (const char* p = pcValue; *p != '\0'; ++p) {
    // With a space as separator, "add sub " records "add" and "sub". Two separators in a row
    // record an empty piece.
    if (*p == cSeparator) {
      record(std::string(pcStart, p));
      pcStart = p + 1;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte sources

WSDDDocument::WSDDFileInputStream::WSDDFileInputStream(const char* pcPath)
    : m_pcPath(pcPath), m_pFile(nullptr), m_bDone(false), m_iErrno(0) {}

WSDDDocument::WSDDFileInputStream::~WSDDFileInputStream() {
  // Still open when parsing stopped before the end of the file was reported.
  if (m_pFile != nullptr) std::fclose(m_pFile);
}

int WSDDDocument::WSDDFileInputStream::sendBytes(const char*, const void*) { return 0; }

int WSDDDocument::WSDDFileInputStream::getBytes(char* pcBuffer, int* piLength) {
  if (pcBuffer == nullptr || piLength == nullptr || *piLength <= 0) return STREAM_FAILED;
  if (m_bDone) {
    pcBuffer[0] = '\0';
    *piLength = 0;
    return STREAM_AT_END;
  }
  if (m_pFile == nullptr) {
    errno = 0;
    m_pFile = m_pcPath != nullptr ? std::fopen(m_pcPath, "rb") : nullptr;
    if (m_pFile == nullptr) {
      m_iErrno = errno != 0 ? errno : ENOENT;
      *piLength = 0;
      return STREAM_FAILED;
    }
  }
  if (std::feof(m_pFile)) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bDone = true;
    pcBuffer[0] = '\0';
    *piLength = 0;
    return STREAM_AT_END;
  }
  const size_t n = std::fread(pcBuffer, 1, static_cast<size_t>(*piLength), m_pFile);
  if (std::ferror(m_pFile)) {
    m_iErrno = errno != 0 ? errno : EIO;
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bDone = true;
    pcBuffer[0] = '\0';
    *piLength = 0;
    return STREAM_FAILED;
  }
  *piLength = static_cast<int>(n);
  return STREAM_HAS_DATA;
}

int WSDDDocument::WSDDMemBufInputStream::sendBytes(const char*, const void*) { return 0; }

int WSDDDocument::WSDDMemBufInputStream::getBytes(char* pcBuffer, int* piLength) {
  // A buffer needs room for at least one byte and the NUL after it.
  if (m_pcCursor == nullptr || pcBuffer == nullptr || piLength == nullptr || *piLength < 2) {
    if (piLength != nullptr) *piLength = 0;
    return STREAM_FAILED;
  }
  // One byte is kept back for the NUL. With a buffer of 8, the text "<deployment/>" arrives as
  // "<deploy" (7 bytes), then "ment/>" (6 bytes), then STREAM_AT_END. The cursor points into the
  // caller's text, which must outlive the stream.
  const size_t n = strnlen(m_pcCursor, static_cast<size_t>(*piLength - 1));
  if (n == 0) {
    *piLength = 0;
    return STREAM_AT_END;
  }
  std::memcpy(pcBuffer, m_pcCursor, n);
  pcBuffer[n] = '\0';
  m_pcCursor += n;
  *piLength = static_cast<int>(n);
  return STREAM_HAS_DATA;
}

// ---------------------------------------------------------------------------
// The reader

WSDDDocument::WSDDDocument(WSDDLibraryMap* pLibraries)
    : m_iLastLibId(0),
      m_pLibraries(pLibraries),
      m_pDeployment(nullptr),
      m_iSection(WSDD_LEVEL_START),
      m_iFlow(WSDD_LEVEL_START),
      m_iFlowHandler(WSDD_LEVEL_START),
      m_pService(nullptr),
      m_pHandler(nullptr),
      m_iProtocol(TESK_PROTOCOL_HTTP),
      m_iSkipDepth(0),
      m_pParser(nullptr),
      m_bHasProvider(false),
      m_iServiceLine(0),
      m_iServiceColumn(0),
      m_iHandlerLine(0),
      m_iHandlerColumn(0) {
  if (m_pLibraries == nullptr) return;
  for (const auto& rEntry : *m_pLibraries) m_iLastLibId = std::max(m_iLastLibId, rEntry.second);
}

WSDDDocument::~WSDDDocument() {
  // What a cut-off document left unfinished.
  delete m_pService;
  delete m_pHandler;
}

void WSDDDocument::beginDocument(WSDDDeployment* pDeployment) {
  m_pDeployment = pDeployment;
  m_sError.clear();
  m_Warnings.clear();
  // Ids of libraries that were removed are not handed out again: the loader
  // and the pools may still know them.
  if (m_pDeployment != nullptr) m_iLastLibId = std::max(m_iLastLibId, m_pDeployment->target()->m_iLastLibId);
}

// Runs after a failed parse too, so ids handed out before the failure are recorded in the
// deployment that was being filled. Taking the maximum means the stored value never goes down.
void WSDDDocument::endDocument() {
  if (m_pDeployment == nullptr) return;
  WSDDDeployment* pTarget = m_pDeployment->target();
  pTarget->m_iLastLibId = std::max(pTarget->m_iLastLibId, m_iLastLibId);
}

int WSDDDocument::getDeployment(const char* pcPath, WSDDDeployment* pDeployment) {
  beginDocument(pDeployment);
  m_sSource = quoted(pcPath);
  const int iResult = pDeployment != nullptr ? parseDocument(pcPath) : -1;
  endDocument();
  if (iResult != 0) {
    if (m_sError.empty()) m_sError = pcPath != nullptr ? m_sSource + ": not read" : "no descriptor path given";
    TESK_TRACE_VALUE("Deployment descripter loading failed", m_sError.c_str(), 1);
    return -1;
  }
  return 0;
}

int WSDDDocument::updateDeployment(const char* pcText, WSDDDeployment* pDeployment) {
  if (pcText == nullptr || pDeployment == nullptr) return -1;
  beginDocument(pDeployment);
  m_sSource = "the deployment text";
  WSDDMemBufInputStream stream(pcText);
  const int iResult = parse(&stream);
  endDocument();
  if (iResult != 0) {
    if (m_sError.empty()) m_sError = m_sSource + ": not read";
    TESK_TRACE_VALUE("Deployment update refused", m_sError.c_str(), TESK_TRACE_WARN);
  }
  return iResult;
}

int WSDDDocument::parseDocument(const char* pcPath) {
  if (pcPath == nullptr) return -1;
  WSDDFileInputStream stream(pcPath);
  const int iResult = parse(&stream);
  if (iResult != 0 && stream.getErrno() != 0) {
    m_sError = m_sSource + ": cannot be read: " + std::strerror(stream.getErrno());
  }
  return iResult;
}

int WSDDDocument::parse(TeskIOStream* pStream) {
  XMLParser* pParser = XMLParserFactory::getParserObject();
  if (pParser == nullptr) {
    m_sError = m_sSource + ": no XML parser could be made";
    return -1;
  }
  m_pParser = pParser;
  ScopeExit releaseParser([this, pParser] {
    m_pParser = nullptr;
    XMLParserFactory::destroyParserObject(pParser);
  });
  pParser->setInputStream(pStream);
  for (;;) {
    const AnyElement* pElement = pParser->getNextElement(false);
    if (pParser->getStatus() == -1) {
      const char* pcWhy = pParser->getErrorText();
      m_sError = place(pParser->getLineNumber(), pParser->getColumnNumber()) + ": " +
                 (pcWhy != nullptr && *pcWhy != '\0' ? pcWhy : "not well-formed");
      return -1;
    }
    if (pElement == nullptr) return 0;
    if (pElement->nodeType == ANY_START_ELEMENT) {
      startElement(pElement);
    } else if (pElement->nodeType == ANY_END_ELEMENT) {
      endElement(pElement);
    }
  }
}

void WSDDDocument::startElement(const AnyElement* pElement) {
  if (m_iSkipDepth > 0) {
    ++m_iSkipDepth;
    return;
  }
  const char* pcName = pElement->localName != nullptr ? pElement->localName : "";

  // A parameter is a leaf: whatever it contains is skipped. It counts in a
  // service, in a handler (also one in a flow) and, reading nothing, in the
  // global configuration.
  if (is(pcName, WSDDKeywords::kw_param)) {
    const WSDDLevels level = m_iFlow != WSDD_LEVEL_START ? m_iFlowHandler : m_iSection;
    getParameters(level, pElement);
    m_iSkipDepth = 1;
    return;
  }

  if (m_iFlow != WSDD_LEVEL_START) {
    if (m_iFlowHandler == WSDD_LEVEL_START && is(pcName, WSDDKeywords::kw_hdl)) {
      m_iFlowHandler = WSDD_LEVEL_HANDLER;
      m_pHandler = new WSDDHandler;
      m_iHandlerLine = m_pParser->getLineNumber();
      m_iHandlerColumn = m_pParser->getColumnNumber();
      processAttributes(WSDD_LEVEL_HANDLER, pElement);
      return;
    }
    skip(pcName);
    return;
  }

  switch (m_iSection) {
    case WSDD_LEVEL_START:
      if (is(pcName, WSDDKeywords::kw_depl) || is(pcName, WSDDKeywords::kw_undepl)) {
        m_iSection = WSDD_LEVEL_DEPLOYMENT;
        m_pDeployment->setDeploymentType(is(pcName, WSDDKeywords::kw_depl) ? DEPLOYMENTTYPE_DEPLOY
                                                                           : DEPLOYMENTTYPE_UNDEPLOY);
        return;
      }
      break;
    case WSDD_LEVEL_DEPLOYMENT:
      if (is(pcName, WSDDKeywords::kw_glconf)) {
        m_iSection = WSDD_LEVEL_GLOBAL_CONFIGURATION;
        return;
      }
      if (is(pcName, WSDDKeywords::kw_srv)) {
        m_iSection = WSDD_LEVEL_SERVICE;
        m_pService = new WSDDService;
        m_sProvider.clear();
        m_bHasProvider = false;
        m_iServiceLine = m_pParser->getLineNumber();
        m_iServiceColumn = m_pParser->getColumnNumber();
        processAttributes(WSDD_LEVEL_SERVICE, pElement);
        return;
      }
      if (is(pcName, WSDDKeywords::kw_hdl)) {
        m_iSection = WSDD_LEVEL_HANDLER;
        m_pHandler = new WSDDHandler;
        m_iHandlerLine = m_pParser->getLineNumber();
        m_iHandlerColumn = m_pParser->getColumnNumber();
        processAttributes(WSDD_LEVEL_HANDLER, pElement);
        return;
      }
      if (is(pcName, WSDDKeywords::kw_tr)) {
        m_iSection = WSDD_LEVEL_TRANSPORT;
        m_sTransportName.clear();
        processAttributes(WSDD_LEVEL_TRANSPORT, pElement);
        return;
      }
      break;
    case WSDD_LEVEL_GLOBAL_CONFIGURATION:
    case WSDD_LEVEL_SERVICE:
    case WSDD_LEVEL_TRANSPORT:
      if (is(pcName, WSDDKeywords::kw_rqf)) {
        m_iFlow = WSDD_LEVEL_REQUEST_FLOW;
        return;
      }
      if (is(pcName, WSDDKeywords::kw_rsf)) {
        m_iFlow = WSDD_LEVEL_RESPONSE_FLOW;
        return;
      }
      break;
    default:
      break;
  }
  skip(pcName);
}

void WSDDDocument::skip(const char* pcName) {
  // No meaning here: skipped with its content, and said so.
  if (m_iSection == WSDD_LEVEL_START) {
    warn("the root element " + quoted(pcName) + " is neither " + quoted(WSDDKeywords::kw_depl) + " nor " +
         quoted(WSDDKeywords::kw_undepl) + "; nothing in it is read");
  } else if (isKeyword(pcName)) {
    warn("element " + quoted(pcName) + " has no place in " + openSection() + "; it is ignored with its content");
  } else {
    warn("unknown element " + quoted(pcName) + " in " + openSection() + "; it is ignored with its content");
  }
  ++m_iSkipDepth;
}

void WSDDDocument::endElement(const AnyElement*) {
  if (m_iSkipDepth > 0) {
    --m_iSkipDepth;
    return;
  }
  const bool bUndeploy = m_pDeployment->target()->m_DeploymentType == DEPLOYMENTTYPE_UNDEPLOY;

  if (m_iFlow != WSDD_LEVEL_START) {
    if (m_iFlowHandler != WSDD_LEVEL_HANDLER) {  // the flow's own end
      m_iFlow = WSDD_LEVEL_START;
      return;
    }
    checkHandler(bUndeploy);
    m_iFlowHandler = WSDD_LEVEL_START;
    const bool bRequest = m_iFlow == WSDD_LEVEL_REQUEST_FLOW;
    WSDDHandler* pHandler = m_pHandler;
    m_pHandler = nullptr;
    int iResult = 0;
    switch (m_iSection) {
      case WSDD_LEVEL_GLOBAL_CONFIGURATION:
        iResult = bUndeploy ? m_pDeployment->removeHandler(true, bRequest, pHandler, TESK_PROTOCOL_HTTP)
                            : m_pDeployment->addHandler(true, bRequest, pHandler, TESK_PROTOCOL_HTTP);
        break;
      case WSDD_LEVEL_SERVICE:
        // Undeploying looks in the service being read, which has no chains.
        if (bUndeploy) {
          iResult = m_pService->removeHandler(bRequest, pHandler);
        } else {
          m_pService->addHandler(bRequest, pHandler);
        }
        break;
      case WSDD_LEVEL_TRANSPORT:
        iResult = bUndeploy ? m_pDeployment->removeHandler(false, bRequest, pHandler, m_iProtocol)
                            : m_pDeployment->addHandler(false, bRequest, pHandler, m_iProtocol);
        break;
      default:
        iResult = -1;
        break;
    }
    if (iResult != 0) delete pHandler;  // nothing matched: still ours
    return;
  }

  switch (m_iSection) {
    case WSDD_LEVEL_DEPLOYMENT:
      m_iSection = WSDD_LEVEL_START;
      break;
    case WSDD_LEVEL_GLOBAL_CONFIGURATION:
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    case WSDD_LEVEL_SERVICE: {
      checkService(bUndeploy);
      WSDDService* pService = m_pService;
      m_pService = nullptr;
      if (bUndeploy) {
        if (m_pDeployment->removeService(pService) != 0) delete pService;
      } else {
        m_pDeployment->addService(pService);
      }
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    }
    case WSDD_LEVEL_HANDLER:
      // A handler outside any flow has no effect.
      warnAt(m_iHandlerLine, m_iHandlerColumn,
             "handler " + quoted(m_pHandler->getName()) + " stands outside any flow and has no effect");
      delete m_pHandler;
      m_pHandler = nullptr;
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    case WSDD_LEVEL_TRANSPORT:
      m_iProtocol = TESK_PROTOCOL_HTTP;
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    default:
      break;
  }
}

void WSDDDocument::processAttributes(WSDDLevels level, const AnyElement* pElement) {
  for (int i = 0; i + 2 < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i] != nullptr; i += 3) {
    const char* pcName = pElement->attributes[i];
    const char* pcValue = pElement->attributes[i + 2] != nullptr ? pElement->attributes[i + 2] : "";
    if (!isPlainAttribute(pElement, i)) continue;
    bool bKnown = true;
    switch (level) {
      case WSDD_LEVEL_SERVICE:
        if (is(pcName, WSDDKeywords::kw_name)) {
          m_pService->setName(pcValue);
        } else if (is(pcName, WSDDKeywords::kw_prv)) {
          m_pService->setProvider(pcValue);
          m_sProvider = pcValue;
          m_bHasProvider = true;
        } else if (is(pcName, WSDDKeywords::kw_desc)) {
          m_pService->setDescription(pcValue);
        } else {
          bKnown = false;
        }
        break;
      case WSDD_LEVEL_HANDLER:
        if (is(pcName, WSDDKeywords::kw_name)) {
          m_pHandler->setName(pcValue);
        } else if (is(pcName, WSDDKeywords::kw_type)) {
          resolveLibrary(m_pHandler, pcValue);
        } else if (is(pcName, WSDDKeywords::kw_desc)) {
          m_pHandler->setDescription(pcValue);
        } else {
          bKnown = false;
        }
        break;
      case WSDD_LEVEL_TRANSPORT:
        if (is(pcName, WSDDKeywords::kw_name)) {
          m_sTransportName = pcValue;
          // Any other name leaves the protocol as it is.
          if (is(pcValue, WSDDKeywords::kw_http)) {
            m_iProtocol = TESK_PROTOCOL_HTTP;
          } else if (is(pcValue, WSDDKeywords::kw_smtp)) {
            m_iProtocol = TESK_PROTOCOL_SMTP;
          } else {
            warn("transport " + quoted(pcValue) + " is neither " + quoted(WSDDKeywords::kw_http) + " nor " +
                 quoted(WSDDKeywords::kw_smtp) + "; its handlers are filed under http");
          }
        } else {
          bKnown = false;
        }
        break;
      default:
        break;
    }
    if (!bKnown) warn("unknown attribute " + quoted(pcName) + " of " + openSection() + "; it is ignored");
  }
}

void WSDDDocument::getParameters(WSDDLevels level, const AnyElement* pElement) {
  const char* pcName = nullptr;
  const char* pcValue = nullptr;
  for (int i = 0; i + 2 < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i] != nullptr; i += 3) {
    const char* pcAttribute = pElement->attributes[i];
    const char* pcText = pElement->attributes[i + 2] != nullptr ? pElement->attributes[i + 2] : "";
    if (!isPlainAttribute(pElement, i)) continue;
    if (is(pcAttribute, WSDDKeywords::kw_name)) {
      pcName = pcText;
    } else if (is(pcAttribute, WSDDKeywords::kw_value)) {
      pcValue = pcText;
    } else {
      warn("unknown attribute " + quoted(pcAttribute) + " of a parameter in " + openSection() + "; it is ignored");
    }
  }
  const bool bOwned =
      (level == WSDD_LEVEL_SERVICE && m_pService != nullptr) || (level == WSDD_LEVEL_HANDLER && m_pHandler != nullptr);
  // A parameter without a name or a value is ignored.
  if (pcName == nullptr || pcValue == nullptr) {
    warn(std::string("a parameter without a ") + (pcName == nullptr ? "name" : "value") + " attribute in " +
         openSection() + " is ignored");
    return;
  }
  if (!bOwned) {
    warn("parameter " + quoted(pcName) + " has no effect in " + openSection());
    return;
  }

  if (level == WSDD_LEVEL_SERVICE) {
    if (is(pcName, WSDDKeywords::kw_am)) {
      addAllowedMethodsToService(pcValue);
    } else if (is(pcName, WSDDKeywords::kw_cn)) {
      resolveLibrary(m_pService, pcValue);
    } else if (is(pcName, WSDDKeywords::kw_scope)) {
      m_pService->setScope(pcValue);
    } else if (is(pcName, WSDDKeywords::kw_ar)) {
      addAllowedRolesToService(pcValue);
    } else {
      m_pService->addParameter(pcName, pcValue);
    }
  } else {
    if (is(pcName, WSDDKeywords::kw_scope)) {
      m_pHandler->setScope(pcValue);
    } else {
      m_pHandler->addParameter(pcName, pcValue);
    }
  }
}

// ---------------------------------------------------------------------------
// Diagnostics

std::string WSDDDocument::place(int iLine, int iColumn) const {
  if (iLine <= 0) return m_sSource;
  return m_sSource + " line " + std::to_string(iLine) + ", column " + std::to_string(iColumn);
}

void WSDDDocument::warn(const std::string& sText) {
  warnAt(m_pParser != nullptr ? m_pParser->getLineNumber() : 0, m_pParser != nullptr ? m_pParser->getColumnNumber() : 0,
         sText);
}

void WSDDDocument::warnAt(int iLine, int iColumn, const std::string& sText) {
  m_Warnings.push_back(place(iLine, iColumn) + ": " + sText);
  TESK_TRACE_VALUE("Deployment descriptor warning", m_Warnings.back().c_str(), TESK_TRACE_WARN);
}

std::string WSDDDocument::openSection() const {
  std::string sSection;
  switch (m_iSection) {
    case WSDD_LEVEL_DEPLOYMENT:
      sSection =
          m_pDeployment->target()->m_DeploymentType == DEPLOYMENTTYPE_UNDEPLOY ? "the undeployment" : "the deployment";
      break;
    case WSDD_LEVEL_GLOBAL_CONFIGURATION:
      sSection = "the global configuration";
      break;
    case WSDD_LEVEL_SERVICE:
      sSection = "service " + quoted(m_pService != nullptr ? m_pService->getServiceName() : "");
      break;
    case WSDD_LEVEL_HANDLER:
      sSection = "handler " + quoted(m_pHandler != nullptr ? m_pHandler->getName() : "");
      break;
    case WSDD_LEVEL_TRANSPORT:
      sSection = "transport " + quoted(m_sTransportName.c_str());
      break;
    default:
      sSection = "the document";
      break;
  }
  if (m_iFlow == WSDD_LEVEL_START) return sSection;
  sSection = (m_iFlow == WSDD_LEVEL_REQUEST_FLOW ? "the request flow of " : "the response flow of ") + sSection;
  if (m_iFlowHandler == WSDD_LEVEL_HANDLER && m_pHandler != nullptr)
    sSection = "handler " + quoted(m_pHandler->getName()) + " in " + sSection;
  return sSection;
}

void WSDDDocument::checkService(bool bUndeploy) {
  const std::string sService = "service " + quoted(m_pService->getServiceName());
  if (*m_pService->getServiceName() == '\0') warnAt(m_iServiceLine, m_iServiceColumn, "a service without a name");
  // What undeploying a service needs is its name alone.
  if (bUndeploy) return;
  if (!m_bHasProvider) {
    warnAt(m_iServiceLine, m_iServiceColumn, sService + " names no provider; its requests cannot be served");
  } else if (m_pService->getProvider() == PROVIDER_UNKNOWN) {
    warnAt(m_iServiceLine, m_iServiceColumn,
           sService + ": unknown provider " + quoted(m_sProvider.c_str()) +
               " (known: C:RPC, C:DOCUMENT, CPP:RPC, CPP:DOCUMENT, MS:COM); its requests cannot be served");
  }
  if (*m_pService->getLibName() == '\0') {
    warnAt(m_iServiceLine, m_iServiceColumn,
           sService + " names no library (no parameter " + quoted(WSDDKeywords::kw_cn) +
               "); its requests cannot be served");
  }
}

void WSDDDocument::checkHandler(bool bUndeploy) {
  if (bUndeploy || *m_pHandler->getLibName() != '\0') return;
  warnAt(m_iHandlerLine, m_iHandlerColumn,
         "handler " + quoted(m_pHandler->getName()) + " names no library (no attribute " +
             quoted(WSDDKeywords::kw_type) + "); the requests that need it cannot be served");
}

void WSDDDocument::addAllowedMethodsToService(const char* pcValue) {
  if (m_pService == nullptr || pcValue == nullptr) return;
  splitList(pcValue, ' ', [this](const std::string& s) { m_pService->addAllowedMethod(s.c_str()); });
}

void WSDDDocument::addAllowedRolesToService(const char* pcValue) {
  if (m_pService == nullptr || pcValue == nullptr) return;
  splitList(pcValue, ',', [this](const std::string& s) { m_pService->addAllowedRole(s.c_str()); });
  // Unlike methods, a role after the last comma counts too: dropping it would
  // leave "admin" an unrestricted service.
  const char* pcLast = std::strrchr(pcValue, ',');
  pcLast = pcLast != nullptr ? pcLast + 1 : pcValue;
  if (*pcLast != '\0' && std::strchr(pcValue, '*') == nullptr) m_pService->addAllowedRole(pcLast);
}

void WSDDDocument::resolveLibrary(WSDDHandler* pHandler, const char* pcLibName) {
  pHandler->setLibName(pcLibName);
  if (m_pLibraries == nullptr) return;
  // Searches by the name as the handler now holds it, so that the table's key and getLibName()
  // agree; forgetLibraryIfUnused in the deployment compares the two.
  WSDDLibraryMap::iterator it = m_pLibraries->find(pHandler->getLibName());
  // The counter moves only for a new name: if the largest id is 4, an unknown library gets 5,
  // while a known one keeps its id however often it is named.
  if (it == m_pLibraries->end()) it = m_pLibraries->emplace(pHandler->getLibName(), ++m_iLastLibId).first;
  pHandler->setLibId(it->second);
}
