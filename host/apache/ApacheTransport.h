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
#include "HttpRequestTransport.h"
#include "SOAPTransport.h"

namespace teskapache {

class ApacheTransport : public teskhost::HttpRequestTransport {
 public:
  // nodeId prefixes the session keys this transport makes; may be empty.
  explicit ApacheTransport(std::string_view nodeId) : m_sNodeId(nodeId) { setNodeId(m_sNodeId); }
  // Gives back every kept buffer that was not handed to httpd.
  ~ApacheTransport() override;
  ApacheTransport(const ApacheTransport&) = delete;
  ApacheTransport& operator=(const ApacheTransport&) = delete;

  // ---- the reply (the request and what the engine did: HttpRequestTransport)
  std::size_t replySize() const { return m_iReplySize; }
  // The reply in order; valid until the reply is moved or appended to.
  std::vector<teskhost::TextPiece> replyPieces() const;
  std::string replyText() const;
  // Replaces the reply by text (kept buffers go back at once).
  void replaceReply(std::string text);
  // Appends the reply to bb (kept buffers as buckets of their own, copied
  // text as one heap bucket); the transport keeps nothing of it afterwards.
  void moveReplyTo(apr_bucket_brigade* bb);

  // ---- SOAPTransport
  int sendBytes(const char* text, const void* bufferId) override;
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override { m_pRelease = callback; }

 private:
  struct Segment {
    const char* text;    // a kept serializer buffer; null for copied text
    std::size_t offset;  // copied text: where it starts in m_sCopied
    std::size_t length;
    const void* bufferId;  // non-null: kept
  };
  void releaseKept();

  std::string m_sNodeId;  // what session keys begin with (the base keeps a view of it)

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
