// File: WSDDDocument.cpp
// The descriptor reader: a state machine over the parser's start and end
// events. An element that has no meaning where it stands is skipped together
// with everything inside it, so the end tags that reach the state machine are
// always those of the sections, flows and handlers it opened.
#include "wsdd/WSDDDocument.h"

#include <algorithm>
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

// Calls f(localName, value) for each attribute of a start element.
template <class F>
void forEachAttribute(const AnyElement* pElement, F f) {
  // Attributes lie in groups of three, with the local name first and the value third; a null name
  // ends them. Testing i + 2 keeps the value's index inside the array. A null value is passed on
  // as an empty string.
  for (int i = 0; i + 2 < TESK_ATTRIBUTE_ENTRIES && pElement->attributes[i] != nullptr; i += 3) {
    const char* pcValue = pElement->attributes[i + 2];
    f(pElement->attributes[i], pcValue != nullptr ? pcValue : "");
  }
}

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
    : m_pcPath(pcPath), m_pFile(nullptr), m_bDone(false) {}

WSDDDocument::WSDDFileInputStream::~WSDDFileInputStream() {
  // Still open when parsing stopped before the end of the file was reported.
  if (m_pFile != nullptr) std::fclose(m_pFile);
}

int WSDDDocument::WSDDFileInputStream::sendBytes(const char*, const void*) { return 0; }

int WSDDDocument::WSDDFileInputStream::getBytes(char* pcBuffer, int* piLength) {
  if (pcBuffer == nullptr || piLength == nullptr || *piLength <= 0) return STREAM_FAILED;
  // Once the end or a read error has been reported, m_pFile is null again. Without this test the
  // next call would reopen the file and deliver it from the start.
  if (m_bDone) {
    pcBuffer[0] = '\0';
    *piLength = 0;
    return STREAM_AT_END;
  }
  // The file is opened by the first read, so a missing file or a null path shows up as a failed
  // read and not at construction.
  if (m_pFile == nullptr) {
    m_pFile = m_pcPath != nullptr ? std::fopen(m_pcPath, "rb") : nullptr;
    if (m_pFile == nullptr) {
      *piLength = 0;
      return STREAM_FAILED;
    }
  }
  // The end is reported one call after the read that met it. A file of 10 bytes read with a buffer
  // of 4096 gives 10 bytes first and STREAM_AT_END on the second call.
  if (std::feof(m_pFile)) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bDone = true;
    pcBuffer[0] = '\0';
    *piLength = 0;
    return STREAM_AT_END;
  }
  // The data may fill the whole buffer and gets no NUL after it, unlike that of the memory source,
  // so the reader has to go by the length.
  const size_t n = std::fread(pcBuffer, 1, static_cast<size_t>(*piLength), m_pFile);
  if (std::ferror(m_pFile)) {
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
      m_iSkipDepth(0) {
  if (m_pLibraries == nullptr) return;
  // Numbering goes on from the largest id in the table; with an empty table the first library gets
  // id 1.
  for (const auto& rEntry : *m_pLibraries) m_iLastLibId = std::max(m_iLastLibId, rEntry.second);
}

WSDDDocument::~WSDDDocument() {
  // What a cut-off document left unfinished.
  delete m_pService;
  delete m_pHandler;
}

void WSDDDocument::beginDocument(WSDDDeployment* pDeployment) {
  m_pDeployment = pDeployment;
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
  const int iResult = pDeployment != nullptr ? parseDocument(pcPath) : -1;
  endDocument();
  if (iResult != 0) {
    TESK_TRACE("Deployment descripter loading failed", 1);
    return -1;
  }
  return 0;
}

int WSDDDocument::updateDeployment(const char* pcText, WSDDDeployment* pDeployment) {
  if (pcText == nullptr || pDeployment == nullptr) return -1;
  beginDocument(pDeployment);
  WSDDMemBufInputStream stream(pcText);
  const int iResult = parse(&stream);
  endDocument();
  return iResult;
}

int WSDDDocument::parseDocument(const char* pcPath) {
  if (pcPath == nullptr) return -1;
  WSDDFileInputStream stream(pcPath);
  return parse(&stream);
}

int WSDDDocument::parse(TeskIOStream* pStream) {
  XMLParser* pParser = XMLParserFactory::getParserObject();
  if (pParser == nullptr) return -1;
  // Gives the parser back on each way out of the loop below.
  ScopeExit releaseParser([pParser] { XMLParserFactory::destroyParserObject(pParser); });
  pParser->setInputStream(pStream);
  for (;;) {
    const AnyElement* pElement = pParser->getNextElement(false);
    // Tested before the element, so that a null element counts as the normal end of the document
    // only when there was no error.
    if (pParser->getStatus() == -1) return -1;
    if (pElement == nullptr) return 0;
    // Nodes of other kinds, such as text between the tags, are passed over.
    if (pElement->nodeType == ANY_START_ELEMENT) {
      startElement(pElement);
    } else if (pElement->nodeType == ANY_END_ELEMENT) {
      endElement(pElement);
    }
  }
}

void WSDDDocument::startElement(const AnyElement* pElement) {
  if (m_iSkipDepth > 0) {
    // Counts the open elements inside the skipped part, so that its end tags can be matched
    // without looking at names. For an unknown element with one child the depth goes 1, 2, 1, 0,
    // and the next tag is handled normally.
    ++m_iSkipDepth;
    return;
  }
  const char* pcName = pElement->localName != nullptr ? pElement->localName : "";

  // A parameter is a leaf: whatever it contains is skipped. It counts in a
  // service, in a handler (also one in a flow) and, reading nothing, in the
  // global configuration.
  if (is(pcName, WSDDKeywords::kw_param)) {
    // Inside a flow the parameter belongs to the open handler. Directly in the flow, with no
    // handler open, the level is WSDD_LEVEL_START and getParameters stores nothing.
    const WSDDLevels level = m_iFlow != WSDD_LEVEL_START ? m_iFlowHandler : m_iSection;
    getParameters(level, pElement);
    // Accounts for the parameter's own end tag, which would otherwise close the surrounding
    // service, handler or flow.
    m_iSkipDepth = 1;
    return;
  }

  if (m_iFlow != WSDD_LEVEL_START) {
    // A handler inside a handler fails this test and is skipped, so m_pHandler is not overwritten
    // while it still owns an object.
    if (m_iFlowHandler == WSDD_LEVEL_START && is(pcName, WSDDKeywords::kw_hdl)) {
      m_iFlowHandler = WSDD_LEVEL_HANDLER;
      m_pHandler = new WSDDHandler;
      processAttributes(WSDD_LEVEL_HANDLER, pElement);
      return;
    }
    ++m_iSkipDepth;
    return;
  }

  switch (m_iSection) {
    case WSDD_LEVEL_START:
      if (is(pcName, WSDDKeywords::kw_depl) || is(pcName, WSDDKeywords::kw_undepl)) {
        m_iSection = WSDD_LEVEL_DEPLOYMENT;
        // Must be set before any child is read, because endElement decides by it whether to add or
        // to remove.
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
        processAttributes(WSDD_LEVEL_SERVICE, pElement);
        return;
      }
      if (is(pcName, WSDDKeywords::kw_hdl)) {
        m_iSection = WSDD_LEVEL_HANDLER;
        m_pHandler = new WSDDHandler;
        processAttributes(WSDD_LEVEL_HANDLER, pElement);
        return;
      }
      if (is(pcName, WSDDKeywords::kw_tr)) {
        m_iSection = WSDD_LEVEL_TRANSPORT;
        processAttributes(WSDD_LEVEL_TRANSPORT, pElement);
        return;
      }
      break;
    case WSDD_LEVEL_GLOBAL_CONFIGURATION:
    case WSDD_LEVEL_SERVICE:
    case WSDD_LEVEL_TRANSPORT:
      // m_iSection keeps its value while the flow is open; the end of each handler uses it to find
      // whose chain is meant.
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
  ++m_iSkipDepth;  // no meaning here: skip it with its content
}

void WSDDDocument::endElement(const AnyElement*) {
  if (m_iSkipDepth > 0) {
    --m_iSkipDepth;
    return;
  }
  const bool bUndeploy = m_pDeployment->target()->m_DeploymentType == DEPLOYMENTTYPE_UNDEPLOY;

  if (m_iFlow != WSDD_LEVEL_START) {
    // Skipped elements never get this far, so an end tag inside a flow closes either the open
    // handler or, when none is open, the flow.
    if (m_iFlowHandler != WSDD_LEVEL_HANDLER) {  // the flow's own end
      m_iFlow = WSDD_LEVEL_START;
      return;
    }
    m_iFlowHandler = WSDD_LEVEL_START;
    const bool bRequest = m_iFlow == WSDD_LEVEL_REQUEST_FLOW;
    WSDDHandler* pHandler = m_pHandler;
    // Cleared before the handler is handed over, so that the destructor can't delete it a second
    // time.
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
        // Flows open only in the three sections above; for any other section the handler is
        // deleted below.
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
      WSDDService* pService = m_pService;
      // The member is cleared before the handover. addService keeps or destroys what it gets,
      // whereas removeService leaves the object here when it finds no service of that name, hence
      // the delete.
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
      delete m_pHandler;
      m_pHandler = nullptr;
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    case WSDD_LEVEL_TRANSPORT:
      // Back to the default, so that a following transport element without a recognized name
      // doesn't inherit this one's protocol.
      m_iProtocol = TESK_PROTOCOL_HTTP;
      m_iSection = WSDD_LEVEL_DEPLOYMENT;
      break;
    default:
      break;
  }
}

void WSDDDocument::processAttributes(WSDDLevels level, const AnyElement* pElement) {
  forEachAttribute(pElement, [&](const char* pcName, const char* pcValue) {
    // The level tells which object the attributes go to; m_pService or m_pHandler must already
    // have been created for it. Attribute names that match nothing are ignored.
    switch (level) {
      case WSDD_LEVEL_SERVICE:
        if (is(pcName, WSDDKeywords::kw_name)) {
          m_pService->setName(pcValue);
        } else if (is(pcName, WSDDKeywords::kw_prv)) {
          m_pService->setProvider(pcValue);
        } else if (is(pcName, WSDDKeywords::kw_desc)) {
          m_pService->setDescription(pcValue);
        }
        break;
      case WSDD_LEVEL_HANDLER:
        if (is(pcName, WSDDKeywords::kw_name)) {
          m_pHandler->setName(pcValue);
        } else if (is(pcName, WSDDKeywords::kw_type)) {
          // A handler gets its library from this attribute, whereas a service gets it from a
          // parameter, in getParameters.
          resolveLibrary(m_pHandler, pcValue);
        } else if (is(pcName, WSDDKeywords::kw_desc)) {
          m_pHandler->setDescription(pcValue);
        }
        break;
      case WSDD_LEVEL_TRANSPORT:
        if (is(pcName, WSDDKeywords::kw_name)) {
          // Any other name leaves the protocol as it is.
          if (is(pcValue, WSDDKeywords::kw_http)) {
            m_iProtocol = TESK_PROTOCOL_HTTP;
          } else if (is(pcValue, WSDDKeywords::kw_smtp)) {
            m_iProtocol = TESK_PROTOCOL_SMTP;
          }
        }
        break;
      default:
        break;
    }
  });
}

void WSDDDocument::getParameters(WSDDLevels level, const AnyElement* pElement) {
  // The two attributes may come in either order, so both are collected before anything is stored.
  // An empty value still counts as present; just a missing attribute leaves the pointer null.
  const char* pcName = nullptr;
  const char* pcValue = nullptr;
  forEachAttribute(pElement, [&](const char* pcAttribute, const char* pcText) {
    if (is(pcAttribute, WSDDKeywords::kw_name)) {
      pcName = pcText;
    } else if (is(pcAttribute, WSDDKeywords::kw_value)) {
      pcValue = pcText;
    }
  });
  // A parameter without a name or a value is ignored.
  if (pcName == nullptr || pcValue == nullptr) return;

  if (level == WSDD_LEVEL_SERVICE && m_pService != nullptr) {
    // The four names tested here set properties of the service itself and don't enter its
    // parameter map; any other name does.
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
  } else if (level == WSDD_LEVEL_HANDLER && m_pHandler != nullptr) {
    // For a handler only the scope is special. A parameter with one of the other names that a
    // service treats specially is stored as an ordinary one.
    if (is(pcName, WSDDKeywords::kw_scope)) {
      m_pHandler->setScope(pcValue);
    } else {
      m_pHandler->addParameter(pcName, pcValue);
    }
  }
}

void WSDDDocument::addAllowedMethodsToService(const char* pcValue) {
  if (m_pService == nullptr || pcValue == nullptr) return;
  splitList(pcValue, ' ', [this](const std::string& s) { m_pService->addAllowedMethod(s.c_str()); });
}

void WSDDDocument::addAllowedRolesToService(const char* pcValue) {
  if (m_pService == nullptr || pcValue == nullptr) return;
  splitList(pcValue, ',', [this](const std::string& s) { m_pService->addAllowedRole(s.c_str()); });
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
