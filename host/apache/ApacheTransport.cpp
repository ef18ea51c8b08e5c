// File: ApacheTransport.cpp
#include "ApacheTransport.h"

#include <algorithm>
#include <cstring>

#include "TeskCredentials.h"

namespace teskapache {
namespace {

// What a kept-buffer bucket refers to. The reference count comes first, as
// apr's shared buckets require: splits and copies share one record, and the
// buffer goes back when the last of them is destroyed.
struct KeptBuffer {
  apr_bucket_refcount refcount;
  const char* buffer;
  const void* bufferId;
  TESK_RELEASE_BUFFER_CALLBACK release;
};

void keptDestroy(void* data) {
  KeptBuffer* kept = static_cast<KeptBuffer*>(data);
  if (apr_bucket_shared_destroy(kept)) {
    if (kept->release != nullptr) kept->release(kept->buffer, kept->bufferId);
    apr_bucket_free(kept);
  }
}

apr_status_t keptRead(apr_bucket* b, const char** str, apr_size_t* len, apr_read_type_e) {
  const KeptBuffer* kept = static_cast<const KeptBuffer*>(b->data);
  *str = kept->buffer + b->start;
  *len = b->length;
  return APR_SUCCESS;
}

// The buffer stays valid until the bucket gives it back, whatever pool the
// bucket is set aside into: nothing to do.
const apr_bucket_type_t kKeptBufferType = {"TESK_BUFFER",
                                           5,
                                           apr_bucket_type_t::APR_BUCKET_DATA,
                                           keptDestroy,
                                           keptRead,
                                           apr_bucket_setaside_noop,
                                           apr_bucket_shared_split,
                                           apr_bucket_shared_copy};

}  // namespace

apr_bucket* keptBufferBucket(const char* buffer, std::size_t length, const void* bufferId,
                             TESK_RELEASE_BUFFER_CALLBACK release, apr_bucket_alloc_t* list) {
  apr_bucket* b = static_cast<apr_bucket*>(apr_bucket_alloc(sizeof(*b), list));
  APR_BUCKET_INIT(b);
  b->free = apr_bucket_free;
  b->list = list;
  KeptBuffer* kept = static_cast<KeptBuffer*>(apr_bucket_alloc(sizeof(*kept), list));
  kept->buffer = buffer;
  kept->bufferId = bufferId;
  kept->release = release;
  b = apr_bucket_shared_make(b, kept, 0, length);
  b->type = &kKeptBufferType;
  return b;
}

ApacheTransport::~ApacheTransport() { releaseKept(); }

void ApacheTransport::releaseKept() {
  for (const Segment& s : m_Segments) {
    if (s.bufferId != nullptr && m_pRelease != nullptr) m_pRelease(s.text, s.bufferId);
  }
  m_Segments.clear();
  m_sCopied.clear();
  m_iReplySize = 0;
}

std::vector<teskhost::TextPiece> ApacheTransport::replyPieces() const {
  std::vector<teskhost::TextPiece> pieces;
  pieces.reserve(m_Segments.size());
  for (const Segment& s : m_Segments) {
    pieces.push_back({s.bufferId != nullptr ? s.text : m_sCopied.data() + s.offset, s.length});
  }
  return pieces;
}

std::string ApacheTransport::replyText() const {
  std::string out;
  out.reserve(m_iReplySize);
  for (const teskhost::TextPiece& p : replyPieces()) out.append(p.data, p.size);
  return out;
}

void ApacheTransport::replaceReply(std::string text) {
  releaseKept();
  m_iReplySize = text.size();
  m_sCopied = std::move(text);
  if (m_iReplySize > 0) m_Segments.push_back({nullptr, 0, m_iReplySize, nullptr});
}

void ApacheTransport::moveReplyTo(apr_bucket_brigade* bb) {
  for (const Segment& s : m_Segments) {
    apr_bucket* b = s.bufferId != nullptr
                        ? keptBufferBucket(s.text, s.length, s.bufferId, m_pRelease, bb->bucket_alloc)
                        : apr_bucket_heap_create(m_sCopied.data() + s.offset, s.length, nullptr, bb->bucket_alloc);
    APR_BRIGADE_INSERT_TAIL(bb, b);
  }
  m_Segments.clear();  // the buckets own the kept buffers now
  m_sCopied.clear();
  m_iReplySize = 0;
}

int ApacheTransport::sendBytes(const char* text, const void* bufferId) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length == 0) return STREAM_AT_END;
  m_iReplySize += length;
  if (bufferId == nullptr) {
    if (!m_Segments.empty() && m_Segments.back().bufferId == nullptr) {
      m_Segments.back().length += length;  // neighbouring copies share one segment
    } else {
      m_Segments.push_back({nullptr, m_sCopied.size(), length, nullptr});
    }
    m_sCopied.append(text, length);
    return STREAM_AT_END;
  }
  m_Segments.push_back({text, 0, length, bufferId});
  return STREAM_HAS_DATA;  // kept until httpd is done with it
}

}  // namespace teskapache
