// File: ServerTeskEngine.h
// Carries one SOAP request from the transport to the reply.
//
// process checks the request step by step (transport, service, SOAP version,
// operation, web service, handler chains, header), each check ending the
// request with a fixed error code; then invoke runs the request flow from the
// outside in (transport, global, service chains), the web service, and the
// response flow from the inside out (service, global, transport chains). The
// reply is written, unconsumed request header blocks echoed into it, and the
// chains and the web service go back to the handler pool. A failed request is
// answered by the caller through setFaultOutputStream with the code that
// process returns.
//
// process is the one place where failures change form: everything the
// pipeline, the pools, the loader, the handlers and the service raise is
// caught there and becomes an error code.
//
// The caller pins the deployment (WSDDDeploymentPin) for the whole request, so
// that the service entry and the handler lists stay valid until the handlers
// are back in their pools and the reply is written.
#ifndef TESK_ENGINE_SERVERTESKENGINE_H
#define TESK_ENGINE_SERVERTESKENGINE_H

#include <string>

#include "BasicHandler.h"
#include "TeskTypes.h"
#include "common/InlineText.h"
#include "engine/TeskEngine.h"

class WSDDService;

class ServerTeskEngine : public TeskEngine {
 public:
  ServerTeskEngine();
  ~ServerTeskEngine() override;

  // 0 when the reply was written (also when the service raised
  // TESKC_SERVICE_THROWN_EXCEPTION after writing its own fault); otherwise the
  // error code for which the caller writes a fault.
  int process(SOAPTransport* pSoap) override;
  // The request chains, the web service and the response chains: 0; every
  // failure is raised.
  int invoke(MessageData* pMsg) override;
  // Nothing.
  void onFault(MessageData* pMsg) override;
  // Writes the SOAP fault for the error code through the transport and gives
  // the handlers back: 0.
  int setFaultOutputStream(int iFaultCode, SOAPTransport* pSoap);
  // Gives the request's chains and web service back to the handler pool,
  // under the session key they were taken with: 0. Each goes back once;
  // later calls find nothing left to give.
  int releaseHandlers(SOAPTransport* pSoap);

 private:
  // The steps of process up to the reply; failures are raised.
  void run(SOAPTransport* pSoap);
  // Asks the deserializer for the request's version and gives it to the
  // serializer, so that a fault is written in the request's own version: for
  // an envelope of an unknown namespace SOAP 1.2, for a body that is no
  // envelope SOAP 1.1.
  void fixReplyVersion();
  // Tells the host the reply's fault code (when it is a fault) and writes it.
  void writeReply(SOAPTransport* pSoap);
  // Raises the input fault the deserializer recorded (a Client fault), or
  // the service's failure when its status failed without one.
  [[noreturn]] void raiseInputFault();
  // SOAP 1.2: one NotUnderstood header block in the reply per block that was
  // not understood.
  void addNotUnderstoodBlocks();
  // True when the request takes an instance kept per session: the service or
  // a handler of one of its six flows has session scope.
  bool needsSession(TESK_PROTOCOL_TYPE eProtocol) const;
  // The binding style the web service was written for.
  TESK_BINDING_STYLE webServiceStyle() const;
  // Calls the web service: its result, or -1 for an instance with neither an
  // object nor a C table.
  int invokeWebService(MessageData* pMsg);
  // A request-flow handler refused the request: the Client fault it asked
  // for (tesk.fault.client), or the generic handler failure.
  [[noreturn]] void raiseHandlerFailure(MessageData* pMsg);
  // The service's allowedRoles against the request's user: a Client fault
  // "Not authorized" (HTTP 401 without a user, 403 without the role) before
  // the service runs.
  void checkAuthorization(MessageData* pMsg);

  PROVIDERTYPE m_ProviderType;    // of the requested service
  BasicHandler* m_pWebService;    // not owned: from g_pHandlerPool, given back by releaseHandlers
  const WSDDService* m_pService;  // not owned: the pinned deployment's entry, or null
  // Not owned: the transport's text, valid for the request, when the request
  // needs a session; otherwise the empty text.
  const char* m_pcSessionKey;
  using ServiceName = tesk::InlineText<64>;
  ServiceName m_sServiceName;    // the service value with its quotes taken off
  ServiceName m_sOperationName;  // the operation value with a quote taken off
  SOAPTransport* m_pTransport;   // not owned: the request's transport, set by run
  std::string m_sClientFault;    // when set, the faultstring of the Client fault to answer
};

#endif
