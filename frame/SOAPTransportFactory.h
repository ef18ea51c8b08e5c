// File: SOAPTransportFactory.h
// Loads the transport library named by the configuration value
// "Transport_http": a library that makes SOAPTransport objects for programs
// that open their own connections. Start-up loads it, shutdown closes it. The
// server's request path never asks it for a transport. All members are
// class-wide; after initialize they are only read.
#ifndef TESK_FRAME_SOAPTRANSPORTFACTORY_H
#define TESK_FRAME_SOAPTRANSPORTFACTORY_H

#include "SOAPTransport.h"

class SOAPTransportFactory {
 public:
  // Opens the library and finds "CreateInstance" and "DestroyInstance".
  // Throws TeskEngineException SERVER_ENGINE_LOADING_TRANSPORT_FAILED when the
  // library cannot be opened or lacks an entry point (closed again first),
  // after logging the code's name with the library's path and the reason; the
  // exception's detail is the same path and reason.
  static int initialize();
  // Closes the library; 0.
  static int uninitialize();
  // A new transport made by the library (which decides the protocol), or null.
  static SOAPTransport* getTransportObject(TESK_PROTOCOL_TYPE eProtocol);
  // What the library's "DestroyInstance" returns; -1 when it is not loaded.
  static int destroyTransportObject(SOAPTransport* pTransport);

  static int loadLib();
  static int unloadLib();

 private:
  static const char* m_pcLibraryPath;  // not owned: the configuration's text
  // The library and its entry points are held in SOAPTransportFactory.cpp.
};

#endif
