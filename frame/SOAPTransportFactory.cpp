// File: SOAPTransportFactory.cpp
#include "frame/SOAPTransportFactory.h"

#include "frame/TeskConfig.h"
#include "frame/TeskPluginLibrary.h"

// Passes class-wide calls on to the one plug-in library held by Library::instance(). initialize
// has to come first, because it sets the path that loadLib hands to the loader.
const char* SOAPTransportFactory::m_pcLibraryPath = nullptr;

namespace {

using Library = TeskPluginFactory<CREATE_SOAPTRANSPORT_OBJECT, DELETE_SOAPTRANSPORT_OBJECT>;

const TeskPluginEntryPoints kEntries = {"CreateInstance", "DestroyInstance", SERVER_ENGINE_LOADING_TRANSPORT_FAILED,
                                        "SERVER_ENGINE_LOADING_TRANSPORT_FAILED",
                                        "SERVER_ENGINE_LOADING_TRANSPORT_FAILED"};

}  // namespace

int SOAPTransportFactory::initialize() {
  // The text is borrowed, so g_pConfig must keep this value until loadLib has read it; without a
  // configuration the path is null.
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_TRANSPORT_HTTP) : nullptr;
  return loadLib();
}

int SOAPTransportFactory::uninitialize() { return unloadLib(); }

int SOAPTransportFactory::loadLib() {
  // A failed load leaves as an exception, so 0 is returned only after success.
  Library::instance().load(m_pcLibraryPath, kEntries);
  return 0;
}

int SOAPTransportFactory::unloadLib() {
  Library::instance().unload();
  return 0;
}

SOAPTransport* SOAPTransportFactory::getTransportObject(TESK_PROTOCOL_TYPE) {
  return Library::instance().make<SOAPTransport>();
}

int SOAPTransportFactory::destroyTransportObject(SOAPTransport* pObject) {
  return Library::instance().destroy(pObject);
}
