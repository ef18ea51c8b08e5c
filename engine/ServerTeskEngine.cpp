// File: ServerTeskEngine.cpp
#include "engine/ServerTeskEngine.h"

#include <cxxabi.h>

#include <cstring>
#include <memory>
#include <new>

#include "HandlerBase.h"
#include "IHeaderBlock.h"
#include "IMessageData.h"
#include "TeskCRecords.h"
#include "TeskError.h"
#include "TeskException.h"
#include "common/TeskMessage.h"
#include "engine/CServiceCall.h"
#include "engine/MessageData.h"
#include "engine/RequestAuthorization.h"
#include "frame/TeskDiagnostics.h"
#include "frame/TeskTrace.h"
#include "handlers/HandlerChain.h"
#include "handlers/HandlerPool.h"
#include "Attribute.h"
#include "soap/HeaderBlock.h"
#include "soap/SoapDeSerializer.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapFault.h"
#include "soap/SoapSerializer.h"
#include "wsdd/WSDDDeployment.h"
#include "values/SoapEnvVersions.h"
#include "wsdd/WSDDService.h"

// Every failure of the pipeline: the trace text at the critical level, then
// the exception of the code's family.
#define TESK_RAISE(Family, iCode, pcTrace)      \
  do {                                          \
    TESK_TRACE((pcTrace), TESK_TRACE_CRITICAL); \
    throw Family(static_cast<int>(iCode));      \
  } while (0)

namespace {

// The per-service switch that lets RPC parameters come without xsi:type.
const char kUntypedParameters[] = "untypedParameters";
const char kAccept[] = "accept";
// The header blocks a service understands itself ("{namespace}local ...").
const char kUnderstoodHeaders[] = "understoodHeaders";
// What the engine tells the host about a fault reply.
const char kFaultCodeProperty[] = "tesk.fault.code";

// A deployment parameter of the service, or null. Looked up by walking the
// few parameters a service has: a lookup by name would make a string of the
// name for every request.
const char* serviceParameter(const WSDDService& rService, const char* pcName) {
  const WSDDParameterMap* pParameters = rService.getParameterList();
  if (pParameters == nullptr) return nullptr;
  for (const auto& parameter : *pParameters)
    if (parameter.first == pcName) return parameter.second.c_str();
  return nullptr;
}

// The failures that follow from what the deserializer refused: when it holds
// an input fault, that fault is the answer (a Client fault with its reason).
bool followsFromInput(int iCode) {
  switch (iCode) {
    case CLIENT_SOAP_MESSAGE_INCOMPLETE:
    case CLIENT_SOAP_SOAP_CONTENT_ERROR:
    case CLIENT_WSDD_PARAMETER_TYPE_MISMATCH:
    case SERVER_ENGINE_HANDLER_FAILED:
    case SERVER_ENGINE_WEBSERVICEFAILED:
    case SERVER_UNKNOWN_ERROR:
    case TESKC_NODE_VALUE_MISMATCH_EXCEPTION:
      return true;
    default:
      return false;
  }
}

// Raises code as the family that owns it, for a failure that a C service
// could not raise itself.
[[noreturn]] void raiseCode(int iCode) {
  switch (iCode) {
    case SOAP_VERSION_MISMATCH:
    case SOAP_MUSTUNDERSTAND:
    case CLIENT_SOAP_MESSAGE_INCOMPLETE:
    case CLIENT_SOAP_SOAP_ACTION_EMTPY:
    case CLIENT_SOAP_SOAP_CONTENT_ERROR:
    case CLIENT_SOAP_NO_SOAP_METHOD:
    case CLIENT_SOAP_CONTENT_NOT_SOAP:
    case SERVER_SOAP_UNKNOWN:
      throw TeskSoapException(iCode);
    case CLIENT_WSDD_SERVICE_NOT_FOUND:
    case CLIENT_WSDD_METHOD_NOT_ALLOWED:
    case CLIENT_WSDD_PARAMETER_TYPE_MISMATCH:
    case SERVER_WSDD_UNKNOWN:
    case SERVER_WSDD_NO_HANDLERS_CONFIGURED:
      throw TeskWsddException(iCode);
    case SERVER_CONFIG_UNKNOWN:
    case SERVER_CONFIG_TRANSPORT_NOT_CONFIGURED:
    case SERVER_CONFIG_LIBRARY_PATH_EMPTY:
      throw TeskConfigException(iCode);
    default:
      if (iCode >= SERVER_ENGINE_UNKNOWN && iCode <= SERVER_ENGINE_WRONG_HANDLER_TYPE) throw TeskEngineException(iCode);
      throw TeskGenException(iCode);
  }
}

// Calls the service; what it throws is named in the trace log (and kept for
// the fault detail when the configuration exposes errors) on its way out.
template <class F>
int callService(F call, const char* pcService, const char* pcOperation) {
  try {
    return call();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    TeskDiagnostics::traceServiceException(pcService, pcOperation);
    throw;
  }
}

}  // namespace

ServerTeskEngine::ServerTeskEngine()
    : m_ProviderType(PROVIDER_UNKNOWN),
      m_pWebService(nullptr),
      m_pService(nullptr),
      m_pcSessionKey(""),
      m_pTransport(nullptr) {}

ServerTeskEngine::~ServerTeskEngine() {}

// A thread cancellation is caught as a reference to an object that does not
// exist; the null-reference sanitizer would take that for a fault of ours.
__attribute__((no_sanitize("null"))) int ServerTeskEngine::process(SOAPTransport* pSoap) {
  try {
    run(pSoap);
    return 0;
  } catch (TeskException& e) {
    TESK_TRACE_VALUE("Exception:", e.what(), TeskTrace::levelOfCode(e.getExceptionCode()));
    const int iCode = e.getExceptionCode();
    // The code of a SOAP version mismatch is 0, which the caller takes for a
    // written reply: its fault is written here, or the client would get
    // nothing at all.
    if (iCode == SOAP_VERSION_MISMATCH) {
      setFaultOutputStream(iCode, pSoap);
      return 0;
    }
    if (iCode != TESKC_SERVICE_THROWN_EXCEPTION) return iCode;
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
  } catch (...) {
    // Anything else, a failed allocation included: the caller writes the
    // fault, which also gives the handlers back.
    return SERVER_UNKNOWN_ERROR;
  }
  // The service has put its own fault into the reply: send it as it stands.
  try {
    writeReply(pSoap);
    releaseHandlers(pSoap);
    return 0;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return SERVER_UNKNOWN_ERROR;
  }
}

void ServerTeskEngine::run(SOAPTransport* pSoap) {
  TESK_ASSERT_REQUEST_PINNED();
  // 1. The transport.
  if (pSoap == nullptr)
    TESK_RAISE(TeskConfigException, SERVER_CONFIG_TRANSPORT_NOT_CONFIGURED, "transport is not set properly");

  // 2. The protocol. The session key is asked for only once the service is
  // known, and only when an instance of the request is kept per session
  // (step 16): asking may make the host start a session.
  m_pcSessionKey = "";
  m_MsgData->setProtocol(pSoap->getProtocolType());
  m_pTransport = pSoap;
  // The user the host authenticated, if any.
  request_authorization::takeTransportUser(pSoap, &*m_MsgData);

  // 3. The deserializer reads from the transport.
  if (m_pDZ->setInputStream(pSoap) != 0) {
    fixReplyVersion();
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_CONTENT_ERROR, "CLIENT_SOAP_SOAP_CONTENT_ERROR");
  }

  // 4.-6. The service name.
  const char* pcService = pSoap->getRequestValue(TESK_REQUEST_SERVICE);
  if (pcService == nullptr)
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_CONTENT_ERROR, "CLIENT_SOAP_SOAP_CONTENT_ERROR");
  if (*pcService == '\0') {
    fixReplyVersion();
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_ACTION_EMTPY, "CLIENT_SOAP_SOAP_ACTION_EMTPY");
  }
  m_sServiceName.assign(pcService);
  // A quoted value loses its first and last character. Intended: a quote
  // anywhere, even only at the end, drops the first character as well.
  if (m_sServiceName.find('"') != ServiceName::npos) {
    m_sServiceName.dropFirst();
    m_sServiceName.dropLast();
  }

  // 7.-8. The service.
  m_pService = g_pWSDDDeployment->getService(m_sServiceName.c_str());
  if (m_pService == nullptr) {
    fixReplyVersion();
    TESK_RAISE(TeskWsddException, CLIENT_WSDD_SERVICE_NOT_FOUND, "CLIENT_WSDD_SERVICE_NOT_FOUND");
  }
  m_MsgData->setService(m_pService);
  m_ProviderType = m_pService->getProvider();
  m_pSZ->setCurrentProviderType(m_ProviderType);
  m_pDZ->setCurrentProviderType(m_ProviderType);

  // 9. The binding style. Other providers leave the styles as they are (the
  // serializer and deserializer are reused, so an earlier request's may stay).
  switch (m_ProviderType) {
    case PROVIDER_C_RPC:
    case PROVIDER_CPP_RPC:
      m_pSZ->setStyle(STYLE_RPC);
      m_pDZ->setStyle(STYLE_RPC);
      break;
    case PROVIDER_C_DOCUMENT:
    case PROVIDER_CPP_DOCUMENT:
      m_pSZ->setStyle(STYLE_DOCUMENT);
      m_pDZ->setStyle(STYLE_DOCUMENT);
      break;
    default:
      break;
  }
  const char* pcUntyped = serviceParameter(*m_pService, kUntypedParameters);
  m_pDZ->setUntypedParameters(pcUntyped != nullptr && std::strcmp(pcUntyped, kAccept) == 0);
  m_pDZ->setUnderstoodHeaders(serviceParameter(*m_pService, kUnderstoodHeaders));

  // 10.-12. The envelope and its SOAP version. A body that is no XML at all,
  // or XML without an envelope, is answered in SOAP 1.1 (it names no
  // version); VersionMismatch, in SOAP 1.2, is for an envelope of a
  // namespace that is neither version's.
  const int iVersion = m_pDZ->getVersion();
  if (m_pDZ->getStatus() != 0) {
    if (iVersion == SOAPVER_UNKNOWN) fixReplyVersion();
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_MESSAGE_INCOMPLETE, "CLIENT_SOAP_MESSAGE_INCOMPLETE");
  }
  if (iVersion == SOAPVER_UNKNOWN && !m_pDZ->hasEnvelope()) {
    m_pSZ->setSoapVersion(SOAPVER_11);
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_CONTENT_NOT_SOAP, "CLIENT_SOAP_CONTENT_NOT_SOAP");
  }
  if (iVersion == SOAPVER_UNKNOWN) {
    m_pSZ->setSoapVersion(SOAPVER_12);
    TESK_RAISE(TeskSoapException, SOAP_VERSION_MISMATCH, "SOAP_VERSION_MISMATCH");
  }
  if (m_pSZ->setSoapVersion(static_cast<SOAP_VERSIONTag>(iVersion)) != 0)
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_CONTENT_ERROR, "CLIENT_SOAP_SOAP_CONTENT_ERROR");

  // 13.-15. The operation.
  const char* pcOperation = pSoap->getRequestValue(TESK_REQUEST_OPERATION);
  if (pcOperation == nullptr || *pcOperation == '\0')
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_NO_SOAP_METHOD, "CLIENT_SOAP_NO_SOAP_METHOD");
  m_sOperationName.assign(pcOperation);
  // Intended: a quote anywhere drops the last character, whatever it is.
  if (m_sOperationName.find('"') != ServiceName::npos) m_sOperationName.dropLast();
  m_MsgData->setOperationName(m_sOperationName.c_str());
  if (!m_pService->isAllowedMethod(m_sOperationName.c_str()))
    TESK_RAISE(TeskWsddException, CLIENT_WSDD_METHOD_NOT_ALLOWED, "CLIENT_WSDD_METHOD_NOT_ALLOWED");

  // 16.-17. The web service instance and its style.
  if (needsSession(pSoap->getProtocolType())) {
    m_pcSessionKey = pSoap->getSessionKey();
    if (m_pcSessionKey == nullptr) m_pcSessionKey = "";
  }
  if (g_pHandlerPool->getWebService(&m_pWebService, m_pcSessionKey, m_pService) != 0)
    TESK_RAISE(TeskEngineException, SERVER_ENGINE_COULD_NOT_LOAD_SRV, "SERVER_ENGINE_COULD_NOT_LOAD_SRV");
  if (webServiceStyle() != m_pSZ->getStyle())
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_CONTENT_ERROR, "CLIENT_SOAP_SOAP_CONTENT_ERROR");

  // 18.-19. The six handler chains.
  if (initializeHandlers(m_pcSessionKey, pSoap->getProtocolType()) != 0)
    TESK_RAISE(TeskEngineException, SERVER_ENGINE_COULD_NOT_LOAD_HDL, "SERVER_ENGINE_COULD_NOT_LOAD_HDL");
  if (g_pHandlerPool->getRequestFlowHandlerChain(&m_pSReqFChain, m_pcSessionKey, m_pService) != 0)
    TESK_RAISE(TeskEngineException, SERVER_ENGINE_COULD_NOT_LOAD_HDL, "SERVER_ENGINE_COULD_NOT_LOAD_HDL");
  if (g_pHandlerPool->getResponseFlowHandlerChain(&m_pSResFChain, m_pcSessionKey, m_pService) != 0)
    TESK_RAISE(TeskEngineException, SERVER_ENGINE_COULD_NOT_LOAD_HDL, "SERVER_ENGINE_COULD_NOT_LOAD_HDL");

  // 20. The SOAP header.
  if (m_pDZ->getHeader() != 0)
    TESK_RAISE(TeskSoapException, CLIENT_SOAP_SOAP_CONTENT_ERROR, "CLIENT_SOAP_SOAP_CONTENT_ERROR");

  // 21. Handlers and service; failures arrive as exceptions.
  invoke(&*m_MsgData);

  // 22. What is left of the request.
  if (m_pDZ->flushInputStream() != 0) TESK_TRACE("CLIENT_SOAP_SOAP_CONTENT_ERROR", TESK_TRACE_CRITICAL);

  // 23. Header blocks aimed at this node that no handler consumed and that
  // the service does not understand itself are echoed, in arrival order,
  // without what they asked of this node (mustUnderstand, actor, role).
  // A WS-Security block carries credentials: it is never sent back.
  while (IHeaderBlock* pBlock = m_pDZ->takeEchoHeaderBlock()) {
    const HeaderBlock* pRead = static_cast<const HeaderBlock*>(pBlock);
    const bool bSecret =
        std::strcmp(pRead->getLocalName(), "Security") == 0 && std::strstr(pRead->getUri(), "secext") != nullptr;
    // Owned here until the reply's header holds it.
    std::unique_ptr<IHeaderBlock> pOwned(pBlock);
    if (!bSecret && m_pSZ->addHeaderBlock(pBlock) == 0) pOwned.release();
  }

  // 24.-25. The reply, then the handlers go back.
  writeReply(pSoap);
  releaseHandlers(pSoap);
}

void ServerTeskEngine::writeReply(SOAPTransport* pSoap) {
  // The host answers a fault with the HTTP status its code calls for.
  if (const char* pcCode = m_pSZ->replyFaultCode()) pSoap->setTransportProperty(kFaultCodeProperty, pcCode);
  m_pSZ->setOutputStream(pSoap);
}

void ServerTeskEngine::raiseInputFault() {
  const int iCode = m_pDZ->getFaultCode();
  if (iCode == 0) {
    // The status failed without a refusal of the request: the service's side
    // failed (a read it asked for wrongly, storage that could not be had).
    TESK_RAISE(TeskEngineException, SERVER_ENGINE_WEBSERVICEFAILED, "SERVER_ENGINE_WEBSERVICEFAILED");
  }
  TESK_TRACE_VALUE("Client fault:", m_pDZ->getFaultReason(), TESK_TRACE_WARN);
  if (iCode == CLIENT_WSDD_PARAMETER_TYPE_MISMATCH)
    TESK_RAISE(TeskWsddException, iCode, "CLIENT_WSDD_PARAMETER_TYPE_MISMATCH");
  TESK_RAISE(TeskSoapException, iCode, "CLIENT_SOAP_SOAP_CONTENT_ERROR");
}

int ServerTeskEngine::invoke(MessageData* pMsg) {
  // Outside in.
  HandlerChain* const requestFlow[] = {m_pTReqFChain, m_pGReqFChain, m_pSReqFChain};
  for (HandlerChain* pChain : requestFlow) {
    if (pChain == nullptr) continue;  // flow not deployed
    if (pChain->invoke(static_cast<IMessageData*>(pMsg)) != 0) raiseHandlerFailure(pMsg);
  }

  // Who may call the service: after the handlers that authenticate, before
  // anything of the service runs.
  checkAuthorization(pMsg);

  // A block aimed at this node that must be understood, that no handler
  // took and that the service does not name: the service does not run.
  if (m_pDZ->isAnyMustUnderstandHeadersLeft())
    TESK_RAISE(TeskSoapException, SOAP_MUSTUNDERSTAND, "SOAP_MUSTUNDERSTAND");

  const int iResult = invokeWebService(pMsg);
  // The request is read to its end whatever the service read: a document
  // that is not well-formed after the parameters is refused all the same.
  // A refused read is answered as the Client fault it recorded, and what the
  // service put into the reply is not sent, whatever it answered.
  m_pDZ->readToEnd();
  if (m_pDZ->getStatus() != 0) raiseInputFault();
  if (iResult != 0) TESK_RAISE(TeskEngineException, SERVER_ENGINE_WEBSERVICEFAILED, "SERVER_ENGINE_WEBSERVICEFAILED");

  pMsg->setPastPivotState(true);

  // Inside out. A failing response chain has run its own fault pass; the reply
  // is written all the same.
  HandlerChain* const responseFlow[] = {m_pSResFChain, m_pGResFChain, m_pTResFChain};
  for (HandlerChain* pChain : responseFlow) {
    if (pChain != nullptr) pChain->invoke(static_cast<IMessageData*>(pMsg));
  }
  return 0;
}

void ServerTeskEngine::raiseHandlerFailure(MessageData* pMsg) {
  namespace ra = request_authorization;
  const std::string sFault = ra::property(pMsg, ra::kClientFaultProperty);
  if (sFault.empty()) TESK_RAISE(TeskEngineException, SERVER_ENGINE_HANDLER_FAILED, "SERVER_ENGINE_HANDLER_FAILED");
  const std::string sReason = ra::property(pMsg, ra::kFailureProperty);
  TESK_TRACE_VALUE("Request refused by a handler", (sFault + (sReason.empty() ? "" : ": " + sReason)).c_str(),
                   TESK_TRACE_WARN);
  m_sClientFault = sFault;
  TESK_RAISE(TeskEngineException, CLIENT_HANDLER_FAILED, "CLIENT_HANDLER_FAILED");
}

void ServerTeskEngine::checkAuthorization(MessageData* pMsg) {
  namespace ra = request_authorization;
  const ra::Verdict verdict = ra::check(m_pService, pMsg);
  if (verdict == ra::kAllowed) return;
  const std::string sWho = pMsg->getUserName().empty() ? "no credentials" : "user '" + pMsg->getUserName() + "'";
  TESK_TRACE_VALUE("Not authorized", (sWho + " for service '" + m_sServiceName.c_str() + "'").c_str(), TESK_TRACE_WARN);
  if (m_pTransport != nullptr)
    m_pTransport->setTransportProperty("tesk.http.status", verdict == ra::kNoCredentials ? "401" : "403");
  m_sClientFault = ra::kNotAuthorized;
  TESK_RAISE(TeskEngineException, CLIENT_HANDLER_FAILED, "CLIENT_HANDLER_FAILED");
}

int ServerTeskEngine::invokeWebService(MessageData* pMsg) {
  IMessageData* pContext = pMsg;
  if (m_pWebService->cTable != nullptr) {
    // No exception may unwind through the C service's frames: the table
    // entries report failures to this call instead, and it is raised here once
    // the service has returned.
    CServiceCall call(m_pDZ);
    IMessageData_C context = {pContext, &IMessageData::ms_VFtable};
    const int iResult = callService([&] { return m_pWebService->cTable->invoke(m_pWebService->instance, &context); },
                                    m_sServiceName.c_str(), m_sOperationName.c_str());
    if (call.failed()) raiseCode(call.failure());
    return iResult;
  }
  if (m_pWebService->instance != nullptr)
    return callService([&] { return static_cast<HandlerBase*>(m_pWebService->instance)->invoke(pContext); },
                       m_sServiceName.c_str(), m_sOperationName.c_str());
  return -1;
}

TESK_BINDING_STYLE ServerTeskEngine::webServiceStyle() const {
  if (m_pWebService->cTable != nullptr) return m_pWebService->cTable->getBindingStyle(m_pWebService->instance);
  // An object that is no web service cannot tell a style: it matches none.
  ServiceHandlerBase* pService = dynamic_cast<ServiceHandlerBase*>(static_cast<HandlerBase*>(m_pWebService->instance));
  if (pService == nullptr) return STYLE_ARRAY_ITEMS;
  return pService->getServiceStyle();
}

void ServerTeskEngine::onFault(MessageData*) {}

bool ServerTeskEngine::needsSession(TESK_PROTOCOL_TYPE eProtocol) const {
  if (m_pService == nullptr) return false;
  if (m_pService->getScope() == HANDLER_SCOPE_SESSION) return true;
  const WSDDHandlerList* lists[] = {
      m_pService->getRequestFlowHandlers(), m_pService->getResponseFlowHandlers(), nullptr, nullptr, nullptr, nullptr};
  if (g_pWSDDDeployment != nullptr) {
    lists[2] = g_pWSDDDeployment->getGlobalRequestFlowHandlers();
    lists[3] = g_pWSDDDeployment->getGlobalResponseFlowHandlers();
    lists[4] = g_pWSDDDeployment->getTransportRequestFlowHandlers(eProtocol);
    lists[5] = g_pWSDDDeployment->getTransportResponseFlowHandlers(eProtocol);
  }
  for (const WSDDHandlerList* pList : lists) {
    if (pList == nullptr) continue;
    for (const WSDDHandler* pHandler : *pList)
      if (pHandler != nullptr && pHandler->getScope() == HANDLER_SCOPE_SESSION) return true;
  }
  return false;
}

void ServerTeskEngine::fixReplyVersion() {
  int iVersion = m_pDZ->getVersion();
  // An envelope of an unknown namespace is answered in SOAP 1.2; a body that
  // is no envelope at all names no version and is answered in SOAP 1.1.
  if (iVersion == SOAPVER_UNKNOWN) iVersion = m_pDZ->hasEnvelope() ? SOAPVER_12 : SOAPVER_11;
  m_pSZ->setSoapVersion(static_cast<SOAP_VERSIONTag>(iVersion));
}

__attribute__((no_sanitize("null"))) int ServerTeskEngine::setFaultOutputStream(int iFaultCode, SOAPTransport* pSoap) {
  TESK_ASSERT_REQUEST_PINNED();
  try {
    TeskMessage message;
    std::string sDetail = message.getMessage(iFaultCode);
    TeskDiagnostics::takeExposedError(&sDetail);
    SoapFault* pFault = SoapFault::getSoapFault(iFaultCode);
    // A failure that a refused read of the request caused is answered as
    // that refusal: a Client fault whose faultstring says what was wrong and
    // where (the detail keeps the message of the failure's code).
    if (m_pDZ->getFaultCode() != 0 && followsFromInput(iFaultCode)) {
      pFault->setFaultcode("SOAP-ENV:Client");
      pFault->setFaultstring(m_pDZ->getFaultReason());
    }
    // A fault about a header block carries no detail (a detail is about the
    // body); SOAP 1.2 names the blocks in NotUnderstood header blocks.
    if (!m_sClientFault.empty()) {
      // A refusal of the client's credentials: its own text, nothing more.
      pFault->setFaultcode("SOAP-ENV:Client");
      pFault->setFaultstring(m_sClientFault);
    } else if (iFaultCode == SOAP_MUSTUNDERSTAND) {
      if (m_pSZ->getSoapVersion() == SOAPVER_12) addNotUnderstoodBlocks();
    } else {
      pFault->setFaultDetail(sDetail);
    }
    if (m_pSZ->setSoapFault(pFault) != 0) delete pFault;
    // A request that failed before its version was known keeps the version
    // the serializer has, but its envelope still needs the namespace
    // declarations: without them the fault's prefixes are unbound.
    const SoapEnvelope* pEnvelope = m_pSZ->getSoapEnvelope();
    if (pEnvelope != nullptr && pEnvelope->standardNamespaceDecls().empty())
      m_pSZ->setSoapVersion(m_pSZ->getSoapVersion());
    if (pSoap != nullptr) writeReply(pSoap);
  } catch (abi::__forced_unwind&) {
    releaseHandlers(pSoap);
    throw;
  } catch (...) {
    // Nothing more can be written; the handlers still go back.
  }
  try {
    releaseHandlers(pSoap);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
  return 0;
}

void ServerTeskEngine::addNotUnderstoodBlocks() {
  const char* pcEnvelope = gs_SoapEnvVersionsStruct[SOAPVER_12].pchNamespaceUri;
  int i = 0;
  for (const auto& name : m_pDZ->notUnderstoodHeaders()) {
    // <env:NotUnderstood qname="nuN:local" xmlns:nuN="namespace"/>
    HeaderBlock* pBlock = new HeaderBlock("NotUnderstood", pcEnvelope);
    std::string sQName = name.second;
    if (!name.first.empty()) {
      const std::string sPrefix = "nu" + std::to_string(++i);
      sQName = sPrefix + ":" + name.second;
      pBlock->addNamespaceDecl(new Attribute(sPrefix.c_str(), "xmlns", "", name.first.c_str()));
    }
    pBlock->addAttribute(new Attribute("qname", "", "", sQName.c_str()));
    if (m_pSZ->addHeaderBlock(pBlock) != 0) delete pBlock;
  }
}

int ServerTeskEngine::releaseHandlers(SOAPTransport*) {
  TESK_ASSERT_REQUEST_PINNED();
  // The key the instances were taken with (the empty text when the request
  // holds no session-scope instance).
  const char* pcKey = m_pcSessionKey;
  // Each field is cleared as its object goes back, so nothing is given back
  // twice, also when this runs again after a failure.
  HandlerChain** const chains[] = {&m_pSReqFChain, &m_pSResFChain, &m_pGReqFChain,
                                   &m_pGResFChain, &m_pTReqFChain, &m_pTResFChain};
  for (HandlerChain** ppChain : chains) {
    HandlerChain* pChain = *ppChain;
    if (pChain == nullptr) continue;
    *ppChain = nullptr;
    g_pHandlerPool->poolHandlerChain(pChain, pcKey);
  }
  if (m_pWebService != nullptr) {
    BasicHandler* pWebService = m_pWebService;
    m_pWebService = nullptr;
    g_pHandlerPool->poolWebService(pcKey, pWebService, m_pService);
  }
  return 0;
}
