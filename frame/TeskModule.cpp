// File: TeskModule.cpp
// Start-up, request entry and shutdown. The process-wide objects are made in
// this order and destroyed scope pools first (so that handler instances go
// back to their libraries while the loader still exists), then the loader,
// the object pools, the handler pool, the deployment, the configuration and
// last the trace log.
#include "frame/TeskModule.h"

#include <cxxabi.h>
#include <unistd.h>

#include <exception>
#include <memory>

#include "IWrapperSoapDeSerializer.h"
#include "TeskException.h"
#include "cbinding/CBindingTables.h"
#include "common/TeskUtils.h"
#include "engine/ServerTeskEngine.h"
#include "engine/TeskEngine.h"
#include "frame/BrowserPages.h"
#include "frame/SOAPTransportFactory.h"
#include "frame/TeskConfig.h"
#include "frame/TeskCrashReport.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"
#include "handlers/AppScopeHandlerPool.h"
#include "handlers/DeserializerPool.h"
#include "handlers/HandlerLoader.h"
#include "handlers/HandlerPool.h"
#include "handlers/RequestScopeHandlerPool.h"
#include "handlers/SerializerPool.h"
#include "handlers/SessionScopeHandlerPool.h"
#include "soap/SoapFault.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapSerializer.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDKeywords.h"

namespace {

// The class-wide tables, built before anything that uses them.
void initializeTables() {
  TeskUtils::initialize();
  WSDDKeywords::initialize();
  SoapKeywordMapping::initialize();
  TypeMapping::initialize();
  URIMapping::initialize();
  SoapFault::initialize();
  // The C function tables: the deserializer's first, then the serializer's
  // and the message context's.
  IWrapperSoapDeSerializer::s_Initialize();
  CBinding::initializeSerializerTable();
  CBinding::initializeMessageDataTable();
}

void releaseTables() { SoapKeywordMapping::uninitialize(); }

template <class T>
void destroy(T*& rp) {
  delete rp;
  rp = nullptr;
}

int post(SOAPTransport* pTransport) {
  // Every deployment lookup of this request answers from one snapshot until
  // the handlers are back in their pools and the reply is written, so a
  // run-time update cannot free what the request still uses. Made before the
  // engine, so it outlives it.
  WSDDDeploymentPin pin;
  // One engine per request, on the request's stack.
  ServerTeskEngine engine;
  if (engine.initialize() != 0) return -1;
  const int iStatus = engine.process(pTransport);
  if (iStatus != 0 && !engine.replyBroken()) engine.setFaultOutputStream(iStatus, pTransport);
  if (engine.replyBroken()) {
    // Part of the reply went out and the rest cannot be written: a fault
    // after it would only make a longer wrong message. The reply is left
    // unfinished (no finishOutput) and -1 tells the host to end the
    // connection instead of completing the response.
    try {
      engine.releaseHandlers(pTransport);
    } catch (const std::exception&) {
      // Nothing more can be done for this request.
    }
    return -1;
  }
  pTransport->finishOutput();
  return 0;
}

}  // namespace

extern "C" {

void ModuleInitialize() {
  g_pHandlerLoader = new HandlerLoader();
  g_pAppScopeHandlerPool = new AppScopeHandlerPool();
  g_pRequestScopeHandlerPool = new RequestScopeHandlerPool();
  g_pSessionScopeHandlerPool = new SessionScopeHandlerPool();
  g_pDeserializerPool = new DeserializerPool();
  g_pSerializerPool = new SerializerPool();
  g_pHandlerPool = new HandlerPool();
  g_pWSDDDeployment = new WSDDDeployment();
  g_pConfig = new TeskConfig();
  g_pAT = new TeskTrace();
}

void ModuleUnInitialize() {
  // Cleared as they go, so that nothing reaches a destroyed object.
  destroy(g_pAppScopeHandlerPool);
  destroy(g_pRequestScopeHandlerPool);
  destroy(g_pSessionScopeHandlerPool);
  destroy(g_pHandlerLoader);
  destroy(g_pDeserializerPool);
  destroy(g_pSerializerPool);
  destroy(g_pHandlerPool);
  destroy(g_pWSDDDeployment);
  destroy(g_pConfig);
  destroy(g_pAT);
}

int initialize_module(int bServer) {
  TeskEngine::m_bServer = bServer;
  // The parameter and array objects release what services hand over only in
  // a server.
  SoapSerializer::ms_bServer = bServer != 0;
  initializeTables();
  ModuleInitialize();

  if (g_pConfig->readConfFile() != 0) {
    if (bServer) return -1;
    g_pAT->trace(
        "Reading from the configuration file failed.                 "
        "Check for error in the configuration file. \n\t\t\t\tHandlers and logging are not working");
    return 0;
  }

  // The log is opened before the libraries are loaded, so that a library
  // that fails to load is traced; whether it opened still decides start-up
  // only once the libraries are in.
  const int iLog = bServer ? g_pAT->openFile() : g_pAT->openFileByClient();

  // Missing libraries raise TeskEngineException to the host.
  XMLParserFactory::initialize();
  SOAPTransportFactory::initialize();

  if (bServer) {
    const char* pcWsdd = g_pConfig->getTeskConfProperty(CONF_WSDD_FILE);
    if (iLog == -1) return -1;
    if (!pcWsdd || g_pWSDDDeployment->loadWSDD(pcWsdd) != 0) return -1;
    TeskCrashReport::install();
    return 0;
  }

  if (iLog == -1) return -1;
  const char* pcClientWsdd = g_pConfig->getTeskConfProperty(CONF_CLIENT_WSDD_FILE);
  if (!pcClientWsdd) return 0;  // a client may work without a descriptor
  return g_pWSDDDeployment->loadWSDD(pcClientWsdd) != 0 ? -1 : 0;
}

int uninitialize_module() {
  TeskCrashReport::uninstall();
  SOAPTransportFactory::uninitialize();
  ModuleUnInitialize();
  releaseTables();
  // The parser library stays loaded: parsers may still be alive in the host.
  return 0;
}

void Tesk_Sleep(int) { sleep(0); }

}  // extern "C"

// A thread cancellation is caught as a reference to an object that does not
// exist; the null-reference sanitizer would take that for a fault of ours.
__attribute__((no_sanitize("null"))) int process_request(SOAPTransport* pTransport) {
  if (!pTransport) return -1;
  // No exception escapes into the host's request thread; only a cancellation
  // of the thread goes on unwinding.
  try {
    // Every trace entry of this request names it; a crash report too.
    TeskRequestScope request(pTransport->getRequestValue(TESK_REQUEST_SERVICE),
                             pTransport->getRequestValue(TESK_REQUEST_OPERATION),
                             pTransport->getTransportProperty("tesk.client.address"));
    TeskCrashReport::prepareThread();
    if (pTransport->getProtocolType() != TESK_PROTOCOL_HTTP) {
      pTransport->sendBytes("Unknown Protocol", nullptr);
      return -1;
    }
    switch (pTransport->getRequestMethod()) {
      case TESK_METHOD_POST:
        return post(pTransport);
      case TESK_METHOD_GET:
        return answerGet(pTransport);
      default:
        return -1;
    }
  } catch (abi::__forced_unwind&) {
    // The host cancelled this thread: the cancellation must go on unwinding
    // (swallowing it ends the whole process).
    throw;
  } catch (...) {
    return -1;
  }
}
