// File: HostTransport.cpp
#include "HostTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace teskhost {

// Builds a reply as an ordered list of segments and turns it into contiguous pieces for writing.
// sendBytes appends to the ReplyBody until takeReply moves it out; after that it reports failure.
// Appending only marks the piece list stale, and pieces() rebuilds it on demand. Kept buffers are
// released through releaseKept, from the destructor or replaceWith.
ReplyBody::~ReplyBody() { releaseKept(); }

void ReplyBody::releaseKept() {
  if (m_pRelease == nullptr) return;
  for (const Segment& s : m_Segments) {
    if (s.bufferId != nullptr) m_pRelease(s.text, s.bufferId);
  }
}

void ReplyBody::replaceWith(std::string text) {
  releaseKept();
  // Clearing the segments right after the release keeps the destructor from releasing the same
  // buffers again.
  m_Segments.clear();
  m_Pieces.clear();
  m_bPiecesValid = false;
  m_iSize = text.size();
  m_sCopied = std::move(text);
  if (m_iSize > 0) m_Segments.push_back({nullptr, 0, m_iSize, nullptr});
}

void ReplyBody::appendCopy(const char* text, std::size_t length) {
  if (length == 0) return;
  m_bPiecesValid = false;
  m_iSize += length;
  if (!m_Segments.empty() && m_Segments.back().bufferId == nullptr) {
    m_Segments.back().length += length;  // neighbouring copies share one segment
  } else {
    // The offset must be taken before the append below: copying 3 bytes, keeping 10, then copying
    // 4 gives the last segment offset 3.
    m_Segments.push_back({nullptr, m_sCopied.size(), length, nullptr});
  }
  m_sCopied.append(text, length);
}

// bufferId must be non-null, since pieces() reads a null one as copied text.
void ReplyBody::appendKept(const char* text, std::size_t length, const void* bufferId) {
  m_bPiecesValid = false;
  m_iSize += length;
  m_Segments.push_back({text, 0, length, bufferId});
}

const std::vector<TextPiece>& ReplyBody::pieces() {
  if (m_bPiecesValid) return m_Pieces;
  m_Pieces.clear();
  m_Pieces.reserve(m_Segments.size());
  for (const Segment& s : m_Segments) {
    if (s.length == 0) continue;
    // Copied text is stored by offset because m_sCopied may reallocate as it grows; the pointer is
    // formed only here.
    const char* p = s.bufferId != nullptr ? s.text : m_sCopied.data() + s.offset;
    m_Pieces.push_back({p, s.length});
  }
  m_bPiecesValid = true;
  return m_Pieces;
}

std::string ReplyBody::text() {
  std::string out;
  out.reserve(m_iSize);
  for (const TextPiece& p : pieces()) out.append(p.data, p.size);
  return out;
}

HostTransport::HostTransport() : m_pReply(std::make_unique<ReplyBody>()) {}

HostTransport::~HostTransport() = default;

int HostTransport::sendBytes(const char* text, const void* bufferId) {
  if (!m_pReply) return STREAM_FAILED;  // the reply has been handed over already
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (bufferId == nullptr) {
    m_pReply->appendCopy(text, length);
    return STREAM_AT_END;
  }
  if (length == 0) return STREAM_AT_END;  // nothing to keep: reusable at once
  // Kept until the socket has sent it; released through the callback.
  m_pReply->appendKept(text, length, bufferId);
  return STREAM_HAS_DATA;
}

void HostTransport::setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) {
  if (m_pReply) m_pReply->setReleaseCallback(callback);
}

}  // namespace teskhost
