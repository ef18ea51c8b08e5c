// File: ServerTeskEngine.h
// The engine of one SOAP request. This is the start of the real class: for now
// process answers SERVER_UNKNOWN_ERROR and no fault is written; the engine
// work fills in the pipeline and the fault output.
#ifndef TESK_ENGINE_SERVERTESKENGINE_H
#define TESK_ENGINE_SERVERTESKENGINE_H

#include "engine/TeskEngine.h"

class ServerTeskEngine : public TeskEngine {
 public:
  ServerTeskEngine();
  ~ServerTeskEngine() override;

  int process(SOAPTransport* pSoap) override;
  int invoke() override;
  void onFault() override;
  // Writes the SOAP fault for the error code through the transport.
  int setFaultOutputStream(int iFaultCode, SOAPTransport* pSoap);
};

#endif
