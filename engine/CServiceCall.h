// File: CServiceCall.h
// Lives on the engine's stack while a web service written in C runs.
//
// C code cannot be unwound: an exception that left a function of the C tables
// would end the whole server process. So every forwarder of the tables
// (cbinding/) catches whatever the engine raises, returns its empty value and
// reports the failure here. The deserializer then stops reading (status -1),
// and once the service has returned the engine answers the request with the
// first failure reported, whatever the service answered.
//
// One call per thread at a time; calls nest (the inner one sees the failures
// reported while it runs).
#ifndef TESK_ENGINE_CSERVICECALL_H
#define TESK_ENGINE_CSERVICECALL_H

class IWrapperSoapDeSerializer;

class CServiceCall {
 public:
  // pDZ: the request's deserializer (not owned), stopped when a failure is
  // reported; may be null.
  explicit CServiceCall(IWrapperSoapDeSerializer* pDZ);
  ~CServiceCall();
  CServiceCall(const CServiceCall&) = delete;
  CServiceCall& operator=(const CServiceCall&) = delete;

  // True when a failure was reported while this call ran; failure() is then
  // the code of the first one.
  bool failed() const { return m_bFailed; }
  int failure() const { return m_iFailure; }

  // For the forwarders: the engine failed with iCode inside an entry of a C
  // table. pDZ, the deserializer the entry was called on (or null), and the
  // running call's deserializer get status -1; the running call keeps the
  // code unless it already holds one. Outside a call only pDZ is stopped.
  static void fail(int iCode, IWrapperSoapDeSerializer* pDZ);

 private:
  IWrapperSoapDeSerializer* m_pDZ;  // not owned: the request's deserializer
  bool m_bFailed;                   // a failure was reported
  int m_iFailure;                   // the first code reported
  CServiceCall* m_pOuter;           // not owned: the call this one runs inside, or null
};

#endif
