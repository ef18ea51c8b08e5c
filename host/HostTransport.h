// File: HostTransport.h
// The SOAPTransport tesk-server hands to process_request for one HTTP request,
// and the reply it collects.
//
// The request body has arrived whole before the engine runs; getBytes copies
// it out in the sizes the parser asks for. Output is collected as a list of
// segments: a piece that sendBytes receives with a buffer identifier (one of
// the serializer's output buffers) is kept, not copied, and is handed back
// through the engine's release callback once the socket is done with it; a
// piece without an identifier (the GET pages' constant texts) is copied. The
// whole reply is known before the HTTP status is chosen, so a SOAP Fault can
// be answered with 500 (or what the engine asked for through the transport
// properties "tesk.http.status" and "tesk.fault.code").
#ifndef TESK_HOST_HOSTTRANSPORT_H
#define TESK_HOST_HOSTTRANSPORT_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HttpMapping.h"
#include "SOAPTransport.h"

namespace teskhost {

// The body of one reply. It owns the copied text and holds the kept buffers of
// the serializer; destroying it gives every kept buffer back through the
// release callback, whichever thread that happens on.
class ReplyBody {
 public:
  ReplyBody() = default;
  ~ReplyBody();
  ReplyBody(const ReplyBody&) = delete;
  ReplyBody& operator=(const ReplyBody&) = delete;

  void appendCopy(const char* text, std::size_t length);
  void appendKept(const char* text, std::size_t length, const void* bufferId);
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) { m_pRelease = callback; }

  // The pieces in order. Valid until the body is destroyed or appended to.
  const std::vector<TextPiece>& pieces();
  std::size_t size() const { return m_iSize; }
  bool empty() const { return m_iSize == 0; }
  // The whole reply as one text (tests, and small constant pages).
  std::string text();
  // Replaces the reply by text (a compressed or rewritten form of it); the
  // kept buffers go back at once.
  void replaceWith(std::string text);

 private:
  void releaseKept();

  struct Segment {
    const char* text;    // not owned: a serializer buffer, or null for copied text
    std::size_t offset;  // copied text: where it starts in m_sCopied
    std::size_t length;
    const void* bufferId;  // non-null: a kept serializer buffer
  };
  std::vector<Segment> m_Segments;
  std::string m_sCopied;
  std::vector<TextPiece> m_Pieces;
  bool m_bPiecesValid = false;
  std::size_t m_iSize = 0;
  TESK_RELEASE_BUFFER_CALLBACK m_pRelease = nullptr;
};

class HostTransport : public SOAPTransport {
 public:
  HostTransport();
  ~HostTransport() override;

  // Request side, filled by the server before process_request.
  void setMethod(int iMethod) { m_iMethod = iMethod; }
  void setService(std::string sService) { m_sService = std::move(sService); }
  // The operation as the headers name it (may be empty: then the Body's first
  // element names it, found on demand).
  void setHeaderOperation(std::string sOperation) { m_sHeaderOperation = std::move(sOperation); }
  // The client's TESK_SESSION cookie; empty when it sent none (a fresh key is
  // made when the engine first asks for one).
  void setSessionCookie(std::string sKey) { m_sSessionKey = std::move(sKey); }
  // The peer's address as text ("tesk.client.address").
  void setClientAddress(std::string sAddress) { m_sClientAddress = std::move(sAddress); }
  // The node id new session keys begin with (--node-id); empty: none.
  void setNodeId(std::string_view sNodeId) { m_sNodeId = sNodeId; }
  // Who the client is, as the transport made sure of it (HTTP Basic, or a
  // client certificate's subject) and the user's roles, separated by commas
  // ("tesk.user", "tesk.roles"; roles may be empty); never set for anyone
  // else. An empty user: nobody, both properties are null.
  void setUser(std::string sUser, std::string sRoles) {
    m_sUser = std::move(sUser);
    m_sRoles = std::move(sRoles);
  }
  std::string& body() { return m_sBody; }

  // What the engine did.
  bool madeNewSession() const { return m_bNewSession; }
  const std::string& sessionKey() const { return m_sSessionKey; }
  bool outputFinished() const { return m_bFinished; }
  // Hands the collected reply over; the transport keeps nothing of it.
  std::unique_ptr<ReplyBody> takeReply() { return std::move(m_pReply); }
  // What the engine set through setTransportProperty; empty when nothing.
  const std::string& faultCode() const { return m_sFaultCode; }
  const std::string& httpStatus() const { return m_sHttpStatus; }

  // SOAPTransport
  int sendBytes(const char* text, const void* bufferId) override;
  int getBytes(char* buffer, int* length) override;
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override;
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
  std::unique_ptr<ReplyBody> m_pReply;  // owned until takeReply
};

}  // namespace teskhost

#endif
