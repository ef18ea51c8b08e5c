// File: SOAPTransportFactory.cpp
#include "frame/SOAPTransportFactory.h"

#include "TeskSharedLibrary.h"
#include "frame/TeskConfig.h"
#include "frame/TeskPluginLibrary.h"

const char* SOAPTransportFactory::m_pcLibraryPath = nullptr;
CREATE_SOAPTRANSPORT_OBJECT SOAPTransportFactory::m_Create = nullptr;
DELETE_SOAPTRANSPORT_OBJECT SOAPTransportFactory::m_Delete = nullptr;

namespace {

// Never destroyed: a library left open at the process's end stays loaded
// while other threads may still use its transports.
SharedLibrary& library() {
  static SharedLibrary* const s_pLibrary = new SharedLibrary();
  return *s_pLibrary;
}

const TeskPluginEntryPoints kEntries = {"CreateInstance", "DestroyInstance", SERVER_ENGINE_LOADING_TRANSPORT_FAILED,
                                        "SERVER_ENGINE_LOADING_TRANSPORT_FAILED",
                                        "SERVER_ENGINE_LOADING_TRANSPORT_FAILED"};

}  // namespace

int SOAPTransportFactory::initialize() {
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_TRANSPORT_HTTP) : nullptr;
  loadLib();
  return 0;
}

int SOAPTransportFactory::uninitialize() { return unloadLib(); }

int SOAPTransportFactory::loadLib() {
  teskOpenPluginLibrary(library(), m_pcLibraryPath, kEntries, &m_Create, &m_Delete);
  return 0;
}

int SOAPTransportFactory::unloadLib() {
  m_Create = nullptr;
  m_Delete = nullptr;
  library().close();
  return 0;
}

SOAPTransport* SOAPTransportFactory::getTransportObject(TESK_PROTOCOL_TYPE) {
  SOAPTransport* pTransport = nullptr;
  if (m_Create) m_Create(&pTransport);
  return pTransport;
}

int SOAPTransportFactory::destroyTransportObject(SOAPTransport* pTransport) {
  return m_Delete ? m_Delete(pTransport) : -1;
}
