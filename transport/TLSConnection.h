// File: TLSConnection.h
// TLS for the client transport's https:// endpoints, on GnuTLS. Only TLS 1.2
// and 1.3 are offered, with ciphers that give forward secrecy and
// authenticated encryption (kTlsPriority). Unless the caller turns checking
// off, the handshake fails when the server's certificate chain does not lead to
// a trusted certificate (the system trust store, or the certificates of a CA
// file the caller names) or the certificate does not name the URL's host.
//
// TLSTrust keeps the trusted certificates for the life of a transport;
// TLSConnection is one TLS session over a connected non-blocking socket. Its
// steps never wait: a step that cannot go on answers kAgain and is repeated
// once the socket is ready for wantsWrite() ? writing : reading.
#ifndef TESK_TRANSPORT_TLSCONNECTION_H
#define TESK_TRANSPORT_TLSCONNECTION_H

#include <gnutls/gnutls.h>
#include <sys/types.h>

#include <string>

// TLS 1.2 and 1.3; AES-GCM and ChaCha20-Poly1305 only; (EC)DHE key exchange.
extern const char kTlsPriority[];

class TLSTrust {
 public:
  TLSTrust() = default;
  ~TLSTrust();
  TLSTrust(const TLSTrust&) = delete;
  TLSTrust& operator=(const TLSTrust&) = delete;

  // Trusts the certificates of the PEM file at pcPath instead of the system
  // trust store (null: the system trust store again). 0, or -1 with the
  // reason in rsWhy and the trust unchanged: the file cannot be read or holds
  // no certificate.
  int useCAFile(const char* pcPath, std::string& rsWhy);

  // The credentials for a handshake; the system trust store is read on first
  // use. Null with the reason in rsWhy when it cannot be read.
  gnutls_certificate_credentials_t credentials(std::string& rsWhy);

 private:
  gnutls_certificate_credentials_t m_pCredentials = nullptr;  // owned
  bool m_bCAFile = false;                                     // m_pCredentials holds a CA file's certificates
};

class TLSConnection {
 public:
  static constexpr ssize_t kAgain = -1;     // repeat once the socket is ready
  static constexpr ssize_t kFailed = -2;    // the session is broken; failure() says why
  static constexpr ssize_t kPeerGone = -3;  // send: the peer has closed or reset the connection

  TLSConnection() = default;
  ~TLSConnection() { close(); }
  TLSConnection(const TLSConnection&) = delete;
  TLSConnection& operator=(const TLSConnection&) = delete;

  // Sets up a client session on fd (not owned; it must outlive the session)
  // for sHost, the URL's host: a name is sent as the server name and is the
  // name the certificate must hold, an address must be among the
  // certificate's addresses. bVerify false accepts any certificate. 0, or -1
  // with failure() set.
  int open(int fd, const std::string& sHost, gnutls_certificate_credentials_t pCredentials, bool bVerify);
  bool isOpen() const { return m_pSession != nullptr; }

  // One handshake step: 0 once it is complete, kAgain or kFailed.
  ssize_t handshake();
  // Sends up to iLength bytes: the count taken (> 0), kAgain, kPeerGone or
  // kFailed. A step that answered kAgain is repeated with the same bytes.
  // bMore: more bytes follow at once (the socket may hold back a short segment).
  ssize_t send(const char* pcData, size_t iLength, bool bMore);
  // Receives up to iMax bytes: the count (> 0), 0 when the server has ended the
  // session with close_notify, kAgain or kFailed. A connection that ends
  // without close_notify is a failure: what came may have been cut short.
  ssize_t recv(char* pBuf, size_t iMax);
  bool wantsWrite() const;
  // Why the last step failed, in words.
  const std::string& failure() const { return m_sFailure; }
  // Tells the server the session ends, without waiting, and releases it.
  void close();

 private:
  static ssize_t push(gnutls_transport_ptr_t pSelf, const void* pData, size_t iSize);
  static ssize_t pull(gnutls_transport_ptr_t pSelf, void* pData, size_t iSize);
  ssize_t failed(std::string sWhy);

  gnutls_session_t m_pSession = nullptr;  // owned
  int m_iFd = -1;                         // not owned
  bool m_bMore = false;
  bool m_bHandshakeDone = false;
  int m_iPushErrno = 0;  // errno of the last failed write to the socket
  std::string m_sFailure;
};

#endif
