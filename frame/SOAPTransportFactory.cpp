// File: SOAPTransportFactory.cpp
#include "frame/SOAPTransportFactory.h"

#include <dlfcn.h>
#include <string.h>

#include "TeskException.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"

// Binds a run-time library's create and destroy functions to class-wide pointers, through which
// transports are then made and deleted. Transports have to be destroyed before uninitialize,
// because the code that deletes them lives in the library.
const char* SOAPTransportFactory::m_pcLibraryPath = nullptr;
void* SOAPTransportFactory::m_LibHandler = nullptr;
CREATE_SOAPTRANSPORT_OBJECT SOAPTransportFactory::m_Create = nullptr;
DELETE_SOAPTRANSPORT_OBJECT SOAPTransportFactory::m_Delete = nullptr;

int SOAPTransportFactory::initialize() {
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_TRANSPORT_HTTP) : nullptr;
  loadLib();
  // loadLib throws when it gets no handle, so dlsym is not reached with a null one.
  m_Create = reinterpret_cast<CREATE_SOAPTRANSPORT_OBJECT>(dlsym(m_LibHandler, "CreateInstance"));
  m_Delete = reinterpret_cast<DELETE_SOAPTRANSPORT_OBJECT>(dlsym(m_LibHandler, "DestroyInstance"));
  if (!m_Create || !m_Delete) {
    // Also clears an entry point that was found, which would otherwise point into the closed
    // library; m_pcLibraryPath is kept for the exception.
    unloadLib();
    TESK_TRACE("SERVER_ENGINE_LOADING_TRANSPORT_FAILED", TESK_TRACE_CRITICAL);
    throw TeskEngineException(SERVER_ENGINE_LOADING_TRANSPORT_FAILED, strdup(m_pcLibraryPath));
  }
  return 0;
}

int SOAPTransportFactory::uninitialize() { return unloadLib(); }

int SOAPTransportFactory::loadLib() {
  // An empty or absent name would open the program itself.
  m_LibHandler = (m_pcLibraryPath && *m_pcLibraryPath) ? dlopen(m_pcLibraryPath, RTLD_LAZY) : nullptr;
  if (!m_LibHandler) {
    TESK_TRACE("SERVER_ENGINE_LOADING_TRANSPORT_FAILED", TESK_TRACE_CRITICAL);
    throw TeskEngineException(SERVER_ENGINE_LOADING_TRANSPORT_FAILED);
  }
  return 0;
}

// With the pointers cleared, a repeated call does nothing, later creates give null and later
// destroys give -1.
int SOAPTransportFactory::unloadLib() {
  if (m_LibHandler) dlclose(m_LibHandler);
  m_LibHandler = nullptr;
  m_Create = nullptr;
  m_Delete = nullptr;
  return 0;
}

SOAPTransport* SOAPTransportFactory::getTransportObject(TESK_PROTOCOL_TYPE) {
  // Stays null if the library's function leaves it unset.
  SOAPTransport* pTransport = nullptr;
  if (m_Create) m_Create(&pTransport);
  return pTransport;
}

int SOAPTransportFactory::destroyTransportObject(SOAPTransport* pTransport) {
  return m_Delete ? m_Delete(pTransport) : -1;
}
