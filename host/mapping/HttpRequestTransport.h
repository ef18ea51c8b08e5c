// File: HttpRequestTransport.h
// The part of a host's SOAPTransport that every host shares: what the host
// learnt from the HTTP request before process_request (method, service, the
// operation its headers name, the session cookie, the client's address, the
// authenticated user, the body) and what the engine set for the HTTP side of
// the reply (a new session, "tesk.fault.code", "tesk.http.status", whether
// it finished its output). A host's own transport adds how the reply is
// collected: sendBytes and setReleaseCallback.
#ifndef TESK_HOST_MAPPING_HTTPREQUESTTRANSPORT_H
#define TESK_HOST_MAPPING_HTTPREQUESTTRANSPORT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "SOAPTransport.h"

namespace teskhost {

class HttpRequestTransport : public SOAPTransport {
 public:
  // ---- the request, set before process_request
  void setMethod(int iMethod) { m_iMethod = iMethod; }
  void setService(std::string sService) { m_sService = std::move(sService); }
  // The operation as the headers name it (may be empty: then the Body's first
  // element names it, found when the engine first asks).
  void setHeaderOperation(std::string sOperation) { m_sHeaderOperation = std::move(sOperation); }
  // The client's TESK_SESSION cookie, already checked; empty when it sent
  // none (a fresh key is made when the engine first asks for one).
  void setSessionCookie(std::string sKey) { m_sSessionKey = std::move(sKey); }
  // The peer's address as text ("tesk.client.address").
  void setClientAddress(std::string sAddress) { m_sClientAddress = std::move(sAddress); }
  // The node id new session keys begin with; empty: none. Not copied: it
  // must outlive the transport.
  void setNodeId(std::string_view sNodeId) { m_sNodeId = sNodeId; }
  // Who the client is, as the host made sure of it (HTTP Basic, or a client
  // certificate's subject) and the user's roles, separated by commas
  // ("tesk.user", "tesk.roles"; roles may be empty); never set for anyone
  // else. An empty user: nobody, both properties are null.
  void setUser(std::string sUser, std::string sRoles) {
    m_sUser = std::move(sUser);
    m_sRoles = std::move(sRoles);
  }
  std::string& body() { return m_sBody; }

  // ---- what the engine did
  bool madeNewSession() const { return m_bNewSession; }
  const std::string& sessionKey() const { return m_sSessionKey; }
  // Whether the engine finished its reply (a failed request that did not has
  // sent only a piece of a message).
  bool outputFinished() const { return m_bFinished; }
  // What the engine set through setTransportProperty; empty when nothing.
  const std::string& faultCode() const { return m_sFaultCode; }
  const std::string& httpStatus() const { return m_sHttpStatus; }

  // ---- SOAPTransport
  int getBytes(char* buffer, int* length) override;
  const char* getRequestValue(int id) override;
  const char* getSessionKey() override;
  TESK_PROTOCOL_TYPE getProtocolType() override { return TESK_PROTOCOL_HTTP; }
  int getRequestMethod() override { return m_iMethod; }
  void finishOutput() override { m_bFinished = true; }
  // "tesk.client.address": the peer's address; "tesk.user" and "tesk.roles":
  // the authenticated user (null when there is none); null for any other name.
  const char* getTransportProperty(const char* name) override;
  // Keeps "tesk.fault.code" and "tesk.http.status" (a null value forgets
  // one); -1 for any other name.
  int setTransportProperty(const char* name, const char* value) override;

 protected:
  HttpRequestTransport() = default;
  ~HttpRequestTransport() override = default;

 private:
  int m_iMethod = -1;
  std::string m_sService;
  std::string m_sHeaderOperation;
  std::string m_sOperation;
  bool m_bOperationKnown = false;
  std::string m_sSessionKey;
  bool m_bNewSession = false;
  std::string m_sBody;
  std::size_t m_iBodyPos = 0;
  bool m_bFinished = false;
  std::string m_sClientAddress;
  std::string_view m_sNodeId;
  std::string m_sUser;  // empty: nobody authenticated
  std::string m_sRoles;
  std::string m_sFaultCode;
  std::string m_sHttpStatus;
};

}  // namespace teskhost

#endif
