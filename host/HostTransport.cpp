// File: HostTransport.cpp
#include "HostTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace teskhost {

ReplyBody::~ReplyBody() { releaseKept(); }

void ReplyBody::releaseKept() {
  if (m_pRelease == nullptr) return;
  for (const Segment& s : m_Segments) {
    if (s.bufferId != nullptr) m_pRelease(s.text, s.bufferId);
  }
}

void ReplyBody::replaceWith(std::string text) {
  releaseKept();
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
    m_Segments.push_back({nullptr, m_sCopied.size(), length, nullptr});
  }
  m_sCopied.append(text, length);
}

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

int HostTransport::getBytes(char* buffer, int* length) {
  if (length == nullptr) return STREAM_FAILED;
  std::size_t capacity = *length > 0 ? static_cast<std::size_t>(*length) : 0;
  std::size_t n = std::min(capacity, m_sBody.size() - m_iBodyPos);
  if (n > 0) std::memcpy(buffer, m_sBody.data() + m_iBodyPos, n);
  m_iBodyPos += n;
  *length = static_cast<int>(n);
  return m_iBodyPos < m_sBody.size() ? STREAM_HAS_DATA : STREAM_AT_END;
}

void HostTransport::setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) {
  if (m_pReply) m_pReply->setReleaseCallback(callback);
}

const char* HostTransport::getRequestValue(int id) {
  if (id == TESK_REQUEST_SERVICE) return m_sService.c_str();
  if (id != TESK_REQUEST_OPERATION) return nullptr;
  if (!m_bOperationKnown) {
    // Only a request whose headers name no operation pays for the scan.
    m_sOperation = !m_sHeaderOperation.empty() ? m_sHeaderOperation : operationFromBody(m_sBody);
    m_bOperationKnown = true;
  }
  return m_sOperation.empty() ? nullptr : m_sOperation.c_str();
}

const char* HostTransport::getTransportProperty(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "tesk.client.address") == 0) {
    return m_sClientAddress.empty() ? nullptr : m_sClientAddress.c_str();
  }
  if (std::strcmp(name, "tesk.user") == 0) return m_sUser.empty() ? nullptr : m_sUser.c_str();
  if (std::strcmp(name, "tesk.roles") == 0) return m_sUser.empty() ? nullptr : m_sRoles.c_str();
  return nullptr;
}

int HostTransport::setTransportProperty(const char* name, const char* value) {
  if (name == nullptr) return -1;
  std::string* target = nullptr;
  if (std::strcmp(name, "tesk.fault.code") == 0) {
    target = &m_sFaultCode;
  } else if (std::strcmp(name, "tesk.http.status") == 0) {
    target = &m_sHttpStatus;
  } else {
    return -1;
  }
  target->assign(value != nullptr ? value : "");
  return 0;
}

const char* HostTransport::getSessionKey() {
  if (m_sSessionKey.empty()) {
    m_sSessionKey = newSessionKey(m_sNodeId);
    m_bNewSession = !m_sSessionKey.empty();
  }
  return m_sSessionKey.c_str();
}

}  // namespace teskhost
