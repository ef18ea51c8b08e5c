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
#include "HttpRequestTransport.h"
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

class HostTransport : public HttpRequestTransport {
 public:
  HostTransport();
  ~HostTransport() override;

  // Hands the collected reply over; the transport keeps nothing of it.
  std::unique_ptr<ReplyBody> takeReply() { return std::move(m_pReply); }

  // SOAPTransport
  int sendBytes(const char* text, const void* bufferId) override;
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override;

 private:
  std::unique_ptr<ReplyBody> m_pReply;  // owned until takeReply
};

}  // namespace teskhost

#endif
