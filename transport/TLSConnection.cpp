// File: TLSConnection.cpp
#include "TLSConnection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gnutls/x509.h>

// Runs the client side of TLS over a socket the caller has already connected. TLSTrust supplies
// the credentials that open() ties to a session; handshake() is then repeated until it answers 0,
// after which send() and recv() carry data until close(). GnuTLS does its socket work through
// push() and pull(), which find the connection again through the session's transport pointer and
// hand errno back, and that is how a full or empty socket turns into kAgain. Failing steps leave
// their reason in m_sFailure, which close() keeps and the next open() clears.
const char kTlsPriority[] =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:"
    "-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:-MAC-ALL:+AEAD:"
    "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:+DHE-RSA";

namespace {

bool isAddress(const std::string& sHost) {
  unsigned char buf[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, sHost.c_str(), buf) == 1 || inet_pton(AF_INET6, sHost.c_str(), buf) == 1;
}

// The reasons a certificate was not accepted, in GnuTLS's words.
std::string verifyText(gnutls_session_t pSession) {
  const unsigned iStatus = gnutls_session_get_verify_cert_status(pSession);
  gnutls_datum_t text{nullptr, 0};
  if (gnutls_certificate_verification_status_print(iStatus, gnutls_certificate_type_get(pSession), &text, 0) !=
      GNUTLS_E_SUCCESS) {
    return "the certificate could not be verified";
  }
  std::string s(reinterpret_cast<const char*>(text.data), text.size);
  // GnuTLS allocated the text, so it is copied and then released with GnuTLS's own function.
  gnutls_free(text.data);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// A session keeps a pointer to its credentials, not a copy, so this object must outlive the
// sessions opened with them.
TLSTrust::~TLSTrust() {
  if (m_pCredentials != nullptr) gnutls_certificate_free_credentials(m_pCredentials);
}

// The new credentials are built completely before the old ones are released, so each error return
// leaves the trust as it was.
int TLSTrust::useCAFile(const char* pcPath, std::string& rsWhy) {
  gnutls_certificate_credentials_t pNew = nullptr;
  if (pcPath != nullptr) {
    // Asked first so that a missing or unreadable file is reported with the system's own reason.
    if (access(pcPath, R_OK) != 0) {
      char buf[256];
      rsWhy = std::string("CA file ") + pcPath + ": " + strerror_r(errno, buf, sizeof buf);
      return -1;
    }
    if (gnutls_certificate_allocate_credentials(&pNew) != GNUTLS_E_SUCCESS) {
      rsWhy = "out of memory for the TLS credentials";
      return -1;
    }
    // The answer is the number of certificates loaded, or a negative error code. Zero counts as a
    // failure too, since nothing could then be verified.
    const int n = gnutls_certificate_set_x509_trust_file(pNew, pcPath, GNUTLS_X509_FMT_PEM);
    if (n <= 0) {
      gnutls_certificate_free_credentials(pNew);
      rsWhy = std::string("CA file ") + pcPath + ": " +
              (n == 0 ? std::string("holds no PEM certificate") : std::string(gnutls_strerror(n)));
      return -1;
    }
  }
  // No session may still be using the old credentials at this point.
  if (m_pCredentials != nullptr) gnutls_certificate_free_credentials(m_pCredentials);
  m_pCredentials = pNew;  // null: the system store, read on first use
  m_bCAFile = pNew != nullptr;
  return 0;
}

// A loaded store is kept for later calls. A failed load is not remembered, so the next call tries
// again.
gnutls_certificate_credentials_t TLSTrust::credentials(std::string& rsWhy) {
  if (m_pCredentials != nullptr) return m_pCredentials;
  gnutls_certificate_credentials_t pNew = nullptr;
  if (gnutls_certificate_allocate_credentials(&pNew) != GNUTLS_E_SUCCESS) {
    rsWhy = "out of memory for the TLS credentials";
    return nullptr;
  }
  const int n = gnutls_certificate_set_x509_system_trust(pNew);
  if (n <= 0) {
    gnutls_certificate_free_credentials(pNew);
    rsWhy = "cannot read the system's trusted certificates: " +
            (n == 0 ? std::string("there are none") : std::string(gnutls_strerror(n)));
    return nullptr;
  }
  m_pCredentials = pNew;
  return m_pCredentials;
}

// Answers kFailed so that a step can record its reason and return in one statement.
ssize_t TLSConnection::failed(std::string sWhy) {
  m_sFailure = std::move(sWhy);
  return kFailed;
}

int TLSConnection::open(int fd, const std::string& sHost, gnutls_certificate_credentials_t pCredentials, bool bVerify) {
  // Ends a session left from an earlier open(), which would otherwise leak, and resets the
  // handshake flag.
  close();
  m_sFailure.clear();
  int rc = gnutls_init(&m_pSession, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  if (rc != GNUTLS_E_SUCCESS) {
    m_pSession = nullptr;
    failed(std::string("cannot start a TLS session: ") + gnutls_strerror(rc));
    return -1;
  }
  m_iFd = fd;
  const char* pcErrorAt = nullptr;
  rc = gnutls_priority_set_direct(m_pSession, kTlsPriority, &pcErrorAt);
  if (rc == GNUTLS_E_SUCCESS) rc = gnutls_credentials_set(m_pSession, GNUTLS_CRD_CERTIFICATE, pCredentials);
  // A server name is sent for names only, never for an address.
  if (rc == GNUTLS_E_SUCCESS && !isAddress(sHost)) {
    rc = gnutls_server_name_set(m_pSession, GNUTLS_NAME_DNS, sHost.data(), sHost.size());
  }
  if (rc != GNUTLS_E_SUCCESS) {
    failed(std::string("cannot set up the TLS session: ") + gnutls_strerror(rc));
    // Releases the half-made session; the reason just recorded stays readable.
    close();
    return -1;
  }
  // The chain and the host name (a name, or an address among the
  // certificate's IP addresses) are checked during the handshake.
  if (bVerify) gnutls_session_set_verify_cert(m_pSession, sHost.c_str(), 0);
  // The session now holds this object's address, so the object must stay where it is while the
  // session is open.
  gnutls_transport_set_ptr(m_pSession, this);
  gnutls_transport_set_push_function(m_pSession, &TLSConnection::push);
  gnutls_transport_set_pull_function(m_pSession, &TLSConnection::pull);
  gnutls_handshake_set_timeout(m_pSession, 0);  // the caller bounds the handshake
  return 0;
}

ssize_t TLSConnection::push(gnutls_transport_ptr_t pSelf, const void* pData, size_t iSize) {
  TLSConnection* pThis = static_cast<TLSConnection*>(pSelf);
  // MSG_NOSIGNAL: a closed peer is a failure to report, not SIGPIPE.
  const ssize_t n = ::send(pThis->m_iFd, pData, iSize, MSG_NOSIGNAL | (pThis->m_bMore ? MSG_MORE : 0));
  if (n < 0) {
    pThis->m_iPushErrno = errno;
    // GnuTLS learns from this errno whether the socket was merely full (EAGAIN) or the write
    // really failed.
    gnutls_transport_set_errno(pThis->m_pSession, errno);
  }
  return n;
}

ssize_t TLSConnection::pull(gnutls_transport_ptr_t pSelf, void* pData, size_t iSize) {
  TLSConnection* pThis = static_cast<TLSConnection*>(pSelf);
  // A 0 from recv is the end of the stream and is passed on as it is; GnuTLS decides whether
  // close_notify came before it.
  const ssize_t n = ::recv(pThis->m_iFd, pData, iSize, 0);
  if (n < 0) gnutls_transport_set_errno(pThis->m_pSession, errno);
  return n;
}

ssize_t TLSConnection::handshake() {
  if (m_pSession == nullptr) return failed("the TLS session is not open");
  for (;;) {
    const int rc = gnutls_handshake(m_pSession);
    if (rc == GNUTLS_E_SUCCESS) {
      m_bHandshakeDone = true;
      return 0;
    }
    // Must come before the next test: GNUTLS_E_AGAIN is not fatal either, so the loop would spin
    // instead of returning to the caller.
    if (rc == GNUTLS_E_AGAIN) return kAgain;
    if (rc == GNUTLS_E_INTERRUPTED || !gnutls_error_is_fatal(rc)) continue;
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      return failed("the server's certificate is not accepted: " + verifyText(m_pSession));
    }
    if (rc == GNUTLS_E_PUSH_ERROR || rc == GNUTLS_E_PULL_ERROR || rc == GNUTLS_E_PREMATURE_TERMINATION) {
      return failed(std::string("the connection broke off: ") + gnutls_strerror(rc));
    }
    return failed(gnutls_strerror(rc));
  }
}

// The count may be smaller than iLength, because GnuTLS takes at most one record per call; the
// caller sends the rest with further calls.
ssize_t TLSConnection::send(const char* pcData, size_t iLength, bool bMore) {
  m_bMore = bMore;
  // Cleared so that an errno from an earlier call cannot make a new failure look like a closed
  // peer.
  m_iPushErrno = 0;
  for (;;) {
    const ssize_t n = gnutls_record_send(m_pSession, pcData, iLength);
    if (n >= 0) return n;
    if (n == GNUTLS_E_AGAIN) return kAgain;
    if (n == GNUTLS_E_INTERRUPTED) continue;
    // GnuTLS reports a peer that went away as a push error or a premature end;
    // the errno of the failed write tells.
    if (m_iPushErrno == EPIPE || m_iPushErrno == ECONNRESET) {
      // Stored directly because failed() would answer kFailed, and the caller is to see kPeerGone.
      m_sFailure = std::string("the connection was closed: ") + gnutls_strerror(static_cast<int>(n));
      return kPeerGone;
    }
    return failed(gnutls_strerror(static_cast<int>(n)));
  }
}

ssize_t TLSConnection::recv(char* pBuf, size_t iMax) {
  for (;;) {
    const ssize_t n = gnutls_record_recv(m_pSession, pBuf, iMax);
    if (n >= 0) return n;
    // Tested ahead of the non-fatal errors below, as in handshake(), to keep the loop from
    // spinning.
    if (n == GNUTLS_E_AGAIN) return kAgain;
    if (n == GNUTLS_E_PREMATURE_TERMINATION) {
      return failed("the server closed the connection without ending the TLS session");
    }
    // Warnings and a server's request to renegotiate (not taken up) are not
    // failures: reading goes on.
    if (n == GNUTLS_E_INTERRUPTED || !gnutls_error_is_fatal(static_cast<int>(n))) continue;
    return failed(gnutls_strerror(static_cast<int>(n)));
  }
}

// The direction is that of the socket operation GnuTLS was stopped in, which need not match the
// call: a handshake step may wait for either.
bool TLSConnection::wantsWrite() const { return m_pSession != nullptr && gnutls_record_get_direction(m_pSession) == 1; }

// Can be called repeatedly; without a session it does nothing. The socket itself stays open, as it
// belongs to the caller.
void TLSConnection::close() {
  if (m_pSession == nullptr) return;
  // One try at close_notify; the socket is non-blocking, so this never waits.
  if (m_bHandshakeDone) gnutls_bye(m_pSession, GNUTLS_SHUT_WR);
  gnutls_deinit(m_pSession);
  m_pSession = nullptr;
  m_iFd = -1;
  m_bHandshakeDone = false;
}
