// File: ApacheTransport.h
// The SOAPTransport mod_tesk hands to process_request for one httpd request.
//
// The request body has been read whole through httpd's input filters before
// the engine runs (so LimitRequestBody, mod_reqtimeout and chunked bodies are
// httpd's business); getBytes copies it out in the sizes the parser asks for.
//
// The reply is collected as it comes: a piece that sendBytes receives with a
// buffer identifier (one of the serializer's output buffers) is kept, not
// copied; a piece without one (the browser pages' constant texts) is copied.
// The whole reply is known before the status is chosen (a SOAP Fault is 500).
// moveReplyTo then hands it to httpd as buckets: each kept buffer becomes a
// bucket that refers to the serializer's memory and gives the buffer back
// through the engine's release callback when httpd destroys the bucket,
// which may be after the handler has returned (write completion) and on
// another thread.
#ifndef TESK_HOST_APACHE_APACHETRANSPORT_H
#define TESK_HOST_APACHE_APACHETRANSPORT_H

#include <apr_buckets.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "HttpMapping.h"
#include "SOAPTransport.h"

namespace teskapache {

class ApacheTransport : public SOAPTransport {
 public:
  // nodeId prefixes the session keys this transport makes; may be empty.
  explicit ApacheTransport(std::string_view nodeId) : m_sNodeId(nodeId) {}
  // Gives back every kept buffer that was not handed to httpd.
  ~ApacheTransport() override;
  ApacheTransport(const ApacheTransport&) = delete;
  ApacheTransport& operator=(const ApacheTransport&) = delete;

  // ---- the request, set before process_request
  void setMethod(int iMethod) { m_iMethod = iMethod; }
  void setService(std::string sService) { m_sService = std::move(sService); }
  // The operation the headers name; empty: the Body's first element names it.
  void setHeaderOperation(std::string sOperation) { m_sHeaderOperation = std::move(sOperation); }
  // The client's TESK_SESSION cookie, already checked; empty when none.
  void setSessionCookie(std::string sKey) { m_sSessionKey = std::move(sKey); }
  void setClientAddress(std::string sAddress) { m_sClientAddress = std::move(sAddress); }
  // The user HTTP Basic authenticated and the user's roles, separated by
  // commas ("tesk.user", "tesk.roles"); never set for anyone else.
  void setUser(std::string sUser, std::string sRoles) {
    m_sUser = std::move(sUser);
    m_sRoles = std::move(sRoles);
  }
  std::string& body() { return m_sBody; }

  // ---- what the engine did
  bool madeNewSession() const { return m_bNewSession; }
  const std::string& sessionKey() const { return m_sSessionKey; }
  const std::string& faultCode() const { return m_sFaultCode; }
  const std::string& httpStatus() const { return m_sHttpStatus; }
  std::size_t replySize() const { return m_iReplySize; }
  // The reply in order; valid until the reply is moved or appended to.
  std::vector<teskhost::TextPiece> replyPieces() const;
  std::string replyText() const;
  // Replaces the reply by text (kept buffers go back at once).
  void replaceReply(std::string text);
  // Appends the reply to bb (kept buffers as buckets of their own, copied
  // text as one heap bucket); the transport keeps nothing of it afterwards.
  void moveReplyTo(apr_bucket_brigade* bb);
  // Whether the engine finished its reply (a failed request that did not has
  // sent only a piece of a message).
  bool outputFinished() const { return m_bFinished; }

  // ---- SOAPTransport
  int sendBytes(const char* text, const void* bufferId) override;
  int getBytes(char* buffer, int* length) override;
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override { m_pRelease = callback; }
  const char* getRequestValue(int id) override;
  const char* getSessionKey() override;
  TESK_PROTOCOL_TYPE getProtocolType() override { return TESK_PROTOCOL_HTTP; }
  int getRequestMethod() override { return m_iMethod; }
  void finishOutput() override { m_bFinished = true; }
  // "tesk.client.address"; "tesk.user" and "tesk.roles": the authenticated
  // user (null when there is none); null for any other name.
  const char* getTransportProperty(const char* name) override;
  // Keeps "tesk.fault.code" and "tesk.http.status"; -1 for any other name.
  int setTransportProperty(const char* name, const char* value) override;

 private:
  bool m_bFinished = false;
  struct Segment {
    const char* text;    // a kept serializer buffer; null for copied text
    std::size_t offset;  // copied text: where it starts in m_sCopied
    std::size_t length;
    const void* bufferId;  // non-null: kept
  };
  void releaseKept();

  std::string m_sNodeId;
  int m_iMethod = -1;
  std::string m_sService;
  std::string m_sHeaderOperation;
  std::string m_sOperation;
  bool m_bOperationKnown = false;
  std::string m_sSessionKey;
  bool m_bNewSession = false;
  std::string m_sClientAddress;
  std::string m_sUser;  // empty: nobody authenticated
  std::string m_sRoles;
  std::string m_sFaultCode;
  std::string m_sHttpStatus;
  std::string m_sBody;
  std::size_t m_iBodyPos = 0;

  std::vector<Segment> m_Segments;
  std::string m_sCopied;
  std::size_t m_iReplySize = 0;
  TESK_RELEASE_BUFFER_CALLBACK m_pRelease = nullptr;
};

// A bucket that refers to a serializer buffer and calls release(buffer,
// bufferId) once httpd has destroyed the bucket and every split or copy of it.
apr_bucket* keptBufferBucket(const char* buffer, std::size_t length, const void* bufferId,
                             TESK_RELEASE_BUFFER_CALLBACK release, apr_bucket_alloc_t* list);

}  // namespace teskapache

#endif
