// File: TeskEngine.h
// The base of the per-request engines. This is the start of the real class:
// for now it holds the class-wide mode flag and the operations' shape; the
// pipeline (serializer, deserializer, handler chains, message context) is
// added by the engine work.
#ifndef TESK_ENGINE_TESKENGINE_H
#define TESK_ENGINE_TESKENGINE_H

#include "SOAPTransport.h"

class TeskEngine {
 public:
  TeskEngine();
  virtual ~TeskEngine();
  TeskEngine(const TeskEngine&) = delete;
  TeskEngine& operator=(const TeskEngine&) = delete;

  // 0 on success.
  virtual int initialize();
  virtual void unInitialize();
  // 0 when the reply was written; otherwise an error code.
  virtual int process(SOAPTransport* pSoap) = 0;
  virtual int invoke() = 0;
  virtual void onFault() = 0;
  // 0, or the first non-zero result of the handler pool.
  virtual int initializeHandlers(const char* pcSessionId, TESK_PROTOCOL_TYPE eProtocol);

  // Non-zero: the library serves requests; zero: it is loaded into a client
  // program. Set once by start-up.
  static int m_bServer;
};

#endif
