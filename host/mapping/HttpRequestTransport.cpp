// File: HttpRequestTransport.cpp
#include "HttpRequestTransport.h"

#include <algorithm>
#include <cstring>

#include "HttpMapping.h"
#include "TeskCredentials.h"

namespace teskhost {

// Hands the stored request to the engine piece by piece and keeps what the engine reports for the
// reply. The body is read through a cursor that moves on with each call, while the operation and
// the session key are worked out on first demand and then kept. Returned strings point into
// members, so they last no longer than the member's current value.
int HttpRequestTransport::getBytes(char* buffer, int* length) {
  if (length == nullptr) return STREAM_FAILED;
  const std::size_t capacity = *length > 0 ? static_cast<std::size_t>(*length) : 0;
  const std::size_t n = std::min(capacity, m_sBody.size() - m_iBodyPos);
  if (n > 0) std::memcpy(buffer, m_sBody.data() + m_iBodyPos, n);
  m_iBodyPos += n;
  *length = static_cast<int>(n);
  return m_iBodyPos < m_sBody.size() ? STREAM_HAS_DATA : STREAM_AT_END;
}

const char* HttpRequestTransport::getRequestValue(int id) {
  if (id == TESK_REQUEST_SERVICE) return m_sService.c_str();
  if (id != TESK_REQUEST_OPERATION) return nullptr;
  // The scan reads the whole stored body, not what the cursor has left, so it works before, during
  // or after getBytes.
  if (!m_bOperationKnown) {
    // Only a request whose headers name no operation pays for the scan.
    m_sOperation = !m_sHeaderOperation.empty() ? m_sHeaderOperation : operationFromBody(m_sBody);
    // Set even when no name was found, so an empty result is not scanned for again.
    m_bOperationKnown = true;
  }
  return m_sOperation.empty() ? nullptr : m_sOperation.c_str();
}

const char* HttpRequestTransport::getSessionKey() {
  if (m_sSessionKey.empty()) {
    m_sSessionKey = newSessionKey(m_sNodeId);
    // Without a key the flag stays false, and the next call tries again.
    m_bNewSession = !m_sSessionKey.empty();
  }
  return m_sSessionKey.c_str();
}

const char* HttpRequestTransport::getTransportProperty(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "tesk.client.address") == 0) {
    return m_sClientAddress.empty() ? nullptr : m_sClientAddress.c_str();
  }
  if (std::strcmp(name, tesk_auth::kUserProperty) == 0) return m_sUser.empty() ? nullptr : m_sUser.c_str();
  // Tests m_sUser: a user without roles yields "", nobody yields null.
  if (std::strcmp(name, tesk_auth::kRolesProperty) == 0) return m_sUser.empty() ? nullptr : m_sRoles.c_str();
  return nullptr;
}

int HttpRequestTransport::setTransportProperty(const char* name, const char* value) {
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

}  // namespace teskhost
