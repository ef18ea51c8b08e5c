// File: HTTPClientTransport.cpp
#include "HTTPClientTransport.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "TeskError.h"

namespace {

using Clock = std::chrono::steady_clock;

// Posts a SOAP request over HTTP/1.1, plain or through TLS, with a new connection for each
// request. sendBytes only collects text; finishOutput connects, sends head and body and reads the
// head of the reply; getBytes then hands out the reply's body until it ends or fails, which closes
// the socket. The endpoint must be set before finishOutput. m_bSent divides collecting from
// replying, and the first sendBytes after a finished request starts the next one. The socket is
// nonblocking, so waiting for it is done in waitFor under a time limit.
int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is ready for events or iMillis have passed: 1 ready, 0 timed
// out, -1 failed (errno set).
int waitFor(int fd, short events, int iMillis) {
  // Fixed once, before the loop, so that a signal does not restart the full wait: of 1000 ms,
  // interrupted after 400, about 600 remain.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(iMillis);
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, millisLeft(deadline));
    // poll also reports errors and hang-ups that were not asked for, so ready can mean failed; the
    // caller's next socket call tells which.
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

std::string systemText(int iErrno) {
  char buf[256];
  // The GNU form answers a pointer that need not be buf.
  return strerror_r(iErrno, buf, sizeof buf);
}

}  // namespace

// finishOutput and getBytes add no error of their own when m_Reply fails, so its reasons have to
// arrive through the m_Error handed over here.
HTTPClientTransport::HTTPClientTransport() : m_Reply(m_Error) {}

HTTPClientTransport::~HTTPClientTransport() { closeSocket(); }

// TLS is closed first, while the descriptor it runs over is still open. Setting -1 makes a
// repeated call skip close(), which could otherwise hit a descriptor number reused elsewhere.
void HTTPClientTransport::closeSocket() {
  m_Tls.close();
  if (m_iSocket >= 0) close(m_iSocket);
  m_iSocket = -1;
}

// Drops the previous request and reply but keeps the endpoint, action, SOAP version, trust
// settings and timeouts for the next request.
void HTTPClientTransport::beginRequest() {
  closeSocket();
  m_Reply.reset();
  m_Error.clear();
  m_sRequest.clear();
  m_bLostText = false;
  m_bSent = false;
}

// Nothing goes out here: the head carries a Content-Length, so the whole envelope must be known
// before the first byte is sent.
int HTTPClientTransport::sendBytes(const char* text, const void* bufferId) {
  (void)bufferId;  // every text is copied, so no buffer is ever kept
  if (m_bSent) beginRequest();
  if (text == nullptr) {
    // The mark stays until the next beginRequest, so finishOutput refuses the request even if
    // later texts are collected without trouble.
    m_bLostText = true;
    m_Error.set(SERVER_TRANSPORT_OUTPUT_STREAMING_ERROR, "null text given to sendBytes");
    return STREAM_FAILED;
  }
  try {
    m_sRequest += text;
  } catch (const std::bad_alloc&) {
    m_bLostText = true;
    m_Error.set(SERVER_TRANSPORT_OUTPUT_STREAMING_ERROR, "out of memory collecting the request");
    return STREAM_FAILED;
  }
  return STREAM_AT_END;
}

int HTTPClientTransport::getBytes(char* buffer, int* length) {
  if (length == nullptr) return STREAM_FAILED;
  if (!m_bSent) {
    *length = 0;
    m_Error.set(SERVER_TRANSPORT_INVALID_SOCKET, "no request has been sent");
    return STREAM_FAILED;
  }
  const int iStatus = m_Reply.readBody(*this, buffer, length);
  // The end of the body and a failure both finish the connection. The status code and headers can
  // still be asked for afterwards, since they come from m_Reply, which closeSocket leaves alone.
  if (iStatus != STREAM_HAS_DATA) closeSocket();
  return iStatus;
}

void HTTPClientTransport::setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) { m_pRelease = callback; }

const char* HTTPClientTransport::getRequestValue(int id) {
  (void)id;
  return nullptr;
}

const char* HTTPClientTransport::getSessionKey() { return ""; }

TESK_PROTOCOL_TYPE HTTPClientTransport::getProtocolType() {
  return m_bHaveUrl && m_Url.bTls ? TESK_PROTOCOL_HTTPS : TESK_PROTOCOL_HTTP;
}

int HTTPClientTransport::getRequestMethod() { return TESK_METHOD_POST; }

// Only parses the URL. The host is looked up in finishOutput, so an unknown host is reported
// there.
int HTTPClientTransport::setEndpointUri(const char* uri) {
  std::string sWhy;
  if (parseHTTPUrl(uri, m_Url, sWhy) != 0) {
    m_Error.clear();
    m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR, sWhy);
    return -1;
  }
  m_bHaveUrl = true;
  return 0;
}

// Works on a local copy, so a refused value leaves the earlier action in place. An empty action is
// accepted.
int HTTPClientTransport::setSoapAction(const char* action) {
  const char* pcWhy = nullptr;
  std::string sAction;
  if (action == nullptr) {
    pcWhy = "no SOAPAction given";
  } else {
    sAction = action;
    // One surrounding pair of quotes is taken off because requestHead adds its own: "urn:greet"
    // with or without quotes gives the same header.
    if (sAction.size() >= 2 && sAction.front() == '"' && sAction.back() == '"') {
      sAction = sAction.substr(1, sAction.size() - 2);
    }
    // The value goes into a quoted header parameter: nothing may end the line
    // or the quotes.
    for (char c : sAction) {
      // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
      // characters without this cast.
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
        pcWhy = "the SOAPAction holds a control character, a quote or a backslash";
      }
    }
  }
  if (pcWhy != nullptr) {
    m_Error.clear();
    m_Error.set(SERVER_TRANSPORT_UNEXPECTED_STRING, pcWhy);
    return -1;
  }
  m_sAction = std::move(sAction);
  return 0;
}

// The flag is checked before the CA file is touched, and stored only once the file has been
// accepted. Both are used when the next connection starts TLS.
int HTTPClientTransport::setTlsTrust(const char* caFile, int verifyPeer) {
  std::string sWhy;
  if (verifyPeer != 0 && verifyPeer != 1) {
    sWhy = "verifyPeer must be 0 or 1";
  } else if (m_TlsTrust.useCAFile(caFile, sWhy) == 0) {
    m_bVerifyPeer = verifyPeer == 1;
    return 0;
  }
  m_Error.clear();
  m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR, sWhy);
  return -1;
}

// 0 selects the text/xml form with a SOAPAction header, 1 the application/soap+xml form. A refused
// value leaves m_Error unchanged.
int HTTPClientTransport::setSoapVersion(int version) {
  if (version != 0 && version != 1) return -1;
  m_iSoapVersion = version;
  return 0;
}

// The connect limit covers trying the addresses and the TLS handshake together, but not the name
// lookup. The read limit applies to each single wait, while sending as well as receiving.
int HTTPClientTransport::setTimeouts(int connectMillis, int readMillis) {
  if (connectMillis <= 0 || readMillis <= 0) return -1;
  m_iConnectMillis = connectMillis;
  m_iReadMillis = readMillis;
  return 0;
}

int HTTPClientTransport::getStatusCode() { return m_bSent ? m_Reply.statusCode() : -1; }

const char* HTTPClientTransport::getResponseHeader(const char* name) {
  return m_bSent ? m_Reply.header(name) : nullptr;
}

int HTTPClientTransport::getLastError() { return m_Error.iCode; }

// The pointer leads into m_Error, so it holds only until the text next changes; a caller that
// needs it longer must copy it.
const char* HTTPClientTransport::getLastErrorText() { return m_Error.sText.c_str(); }

std::string HTTPClientTransport::peerText() const { return m_Url.sHost + " port " + m_Url.sPort; }

std::string HTTPClientTransport::requestHead() const {
  std::string s;
  s.reserve(256 + m_Url.sPath.size() + m_sAction.size());
  s += "POST ";
  s += m_Url.sPath;
  s += " HTTP/1.1\r\nHost: ";
  s += m_Url.sAuthority;
  if (m_iSoapVersion == 1) {
    s += "\r\nContent-Type: application/soap+xml; charset=utf-8";
    // SOAP 1.2 carries the action as an optional parameter of the media type, so an empty one is
    // left out. The SOAP 1.1 branch sends its header even then, as a pair of quotes.
    if (!m_sAction.empty()) {
      s += "; action=\"";
      s += m_sAction;
      s += '"';
    }
  } else {
    s += "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"";
    s += m_sAction;
    s += '"';
  }
  s += "\r\nContent-Length: ";
  s += std::to_string(m_sRequest.size());
  // Matches the one request per connection kept here: beginRequest closes the socket before
  // anything new is collected.
  s += "\r\nConnection: close\r\n\r\n";
  return s;
}

void HTTPClientTransport::finishOutput() {
  if (m_bSent) return;  // once per request
  // Set before the checks below, so a request that fails them also counts as finished and the next
  // sendBytes starts afresh. As nothing is returned, the caller learns the outcome from
  // getLastError and getStatusCode.
  m_bSent = true;
  m_Error.clear();
  if (!m_bHaveUrl) {
    m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR, "no endpoint URL has been set");
    return;
  }
  if (m_bLostText) {
    // Part of the envelope is missing; sending the rest would post a broken request.
    m_Error.set(SERVER_TRANSPORT_OUTPUT_STREAMING_ERROR,
                "part of the request could not be collected; nothing was sent");
    return;
  }
  if (m_sRequest.empty()) {
    m_Error.set(SERVER_TRANSPORT_BUFFER_EMPTY, "there is no request to send");
    return;
  }
  if (connectToEndpoint() != 0) return;
  const std::string sHead = requestHead();
  // MSG_MORE lets the head and the body leave in the same segments.
  int iSent = sendAll(sHead.data(), sHead.size(), true);
  if (iSent == 0) iSent = sendAll(m_sRequest.data(), m_sRequest.size(), false);
  if (iSent == -1) return;
  if (iSent == kPeerStoppedReading) {
    // A server may answer before it has read the whole request (refusing one
    // that is too large, say) and close: that answer is the reply. Without one
    // the failure to send stands.
    const TransportError sendError = m_Error;
    // The send failure is saved first because the attempt to read a reply may record its own
    // error; it is put back if no reply comes.
    m_Error.clear();
    if (m_Reply.readHead(*this) == 0) return;
    m_Reply.reset();
    m_Error = sendError;
    closeSocket();
    return;
  }
  // On success the socket stays open, since getBytes still has to read the body from it.
  if (m_Reply.readHead(*this) != 0) closeSocket();
}

// Tries the addresses in the order the resolver gives them until one connects. If none does, the
// error of the last attempt is reported.
int HTTPClientTransport::connectToEndpoint() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* pList = nullptr;
  const int rc = getaddrinfo(m_Url.sHost.c_str(), m_Url.sPort.c_str(), &hints, &pList);
  if (rc != 0) {
    m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR,
                "cannot resolve " + m_Url.sHost + ": " +
                    (rc == EAI_SYSTEM ? systemText(errno) : std::string(gai_strerror(rc))));
    return -1;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(pList, freeaddrinfo);

  // One deadline for all addresses: with 3000 ms, a first address that refuses after 1000 leaves
  // 2000 for the second.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_iConnectMillis);
  int iCode = SERVER_TRANSPORT_CHANNEL_OPEN_ERROR;
  std::string sText = "connect to " + peerText() + ": no address";
  for (addrinfo* p = pList; p != nullptr; p = p->ai_next) {
    const int iLeft = millisLeft(deadline);
    if (iLeft <= 0) {
      iCode = SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR;
      sText = "connect to " + peerText() + ": timed out";
      break;
    }
    // Nonblocking from the start, so connect returns at once and waitFor can limit the wait.
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = socket(p->ai_family, p->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, p->ai_protocol);
    if (fd < 0) {
      iCode = SERVER_TRANSPORT_SOCKET_CREATE_ERROR;
      sText = "cannot create a socket: " + systemText(errno);
      continue;
    }
    int iErr = 0;
    if (connect(fd, p->ai_addr, p->ai_addrlen) != 0) {
      iErr = errno;
      // An interrupted connect goes on in the background and must not be called again, so it is
      // waited for just like one in progress.
      if (iErr == EINPROGRESS || iErr == EINTR) {
        const int w = waitFor(fd, POLLOUT, iLeft);
        socklen_t iLen = sizeof iErr;
        if (w == 0) {
          close(fd);
          iCode = SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR;
          sText = "connect to " + peerText() + ": timed out";
          continue;
        }
        // Being writable only says that the attempt is over. SO_ERROR then puts its result into
        // iErr: 0 when connected, otherwise the reason.
        if (w < 0)
          iErr = errno;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &iErr, &iLen) != 0)
          iErr = errno;
      }
    }
    if (iErr == 0) {
      m_iSocket = fd;
      if (!m_Url.bTls) return 0;
      // A failed TLS start ends the search instead of moving to the next address; startTls has
      // already set the error.
      if (startTls(deadline) == 0) return 0;
      closeSocket();
      return -1;
    }
    close(fd);
    iCode = SERVER_TRANSPORT_CHANNEL_OPEN_ERROR;
    sText = "connect to " + peerText() + ": " + systemText(iErr);
  }
  m_Error.set(iCode, sText);
  return -1;
}

int HTTPClientTransport::startTls(Clock::time_point deadline) {
  std::string sWhy;
  gnutls_certificate_credentials_t pCredentials = m_TlsTrust.credentials(sWhy);
  if (pCredentials == nullptr) {
    m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR, sWhy);
    return -1;
  }
  if (m_Tls.open(m_iSocket, m_Url.sHost, pCredentials, m_bVerifyPeer) != 0) {
    m_Error.set(SERVER_TRANSPORT_CHANNEL_INIT_ERROR, m_Tls.failure());
    return -1;
  }
  for (;;) {
    const ssize_t r = m_Tls.handshake();
    if (r == 0) return 0;
    if (r != TLSConnection::kAgain) {
      m_Error.set(SERVER_TRANSPORT_CHANNEL_OPEN_ERROR, "TLS handshake with " + peerText() + ": " + m_Tls.failure());
      return -1;
    }
    // A handshake sends and receives in turn, so the direction to wait for comes from m_Tls. Past
    // the deadline the wait is 0 ms, which ends as a timeout unless the socket is ready at once.
    const int w = waitFor(m_iSocket, m_Tls.wantsWrite() ? POLLOUT : POLLIN, millisLeft(deadline));
    if (w == 0) {
      m_Error.set(SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR, "TLS handshake with " + peerText() + ": timed out");
      return -1;
    }
    if (w < 0) {
      m_Error.set(SERVER_TRANSPORT_CHANNEL_OPEN_ERROR, "TLS handshake with " + peerText() + ": " + systemText(errno));
      return -1;
    }
  }
}

// One attempt at sending, over the socket or through TLS: the count sent
// (> 0), TLSConnection::kAgain (wait for *pEvents), kPeerGone (the server has
// closed or reset the connection) or kFailed, with the reason in rsWhy.
ssize_t HTTPClientTransport::sendStep(const char* pcData, size_t iLength, bool bMore, short* pEvents,
                                      std::string& rsWhy) {
  if (m_Tls.isOpen()) {
    const ssize_t n = m_Tls.send(pcData, iLength, bMore);
    // TLS may have to read before it can go on sending, so the event to wait for is not simply
    // POLLOUT.
    if (n == TLSConnection::kAgain) *pEvents = m_Tls.wantsWrite() ? POLLOUT : POLLIN;
    if (n < 0) rsWhy = m_Tls.failure();
    return n;
  }
  for (;;) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE,
    // which ends the process by default; with it the call fails with EPIPE.
    const ssize_t n = send(m_iSocket, pcData, iLength, MSG_NOSIGNAL | (bMore ? MSG_MORE : 0));
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      *pEvents = POLLOUT;
      return TLSConnection::kAgain;
    }
    // A return of 0 sets no errno, so it is treated as a broken pipe.
    const int iErr = n < 0 ? errno : EPIPE;
    rsWhy = systemText(iErr);
    return iErr == EPIPE || iErr == ECONNRESET ? TLSConnection::kPeerGone : TLSConnection::kFailed;
  }
}

// One attempt at receiving: the count (> 0), 0 once the server has closed,
// TLSConnection::kAgain (wait for *pEvents) or kFailed with the reason in rsWhy.
ssize_t HTTPClientTransport::receiveStep(char* pBuf, size_t iMax, short* pEvents, std::string& rsWhy) {
  if (m_Tls.isOpen()) {
    const ssize_t n = m_Tls.recv(pBuf, iMax);
    if (n == TLSConnection::kAgain) *pEvents = m_Tls.wantsWrite() ? POLLOUT : POLLIN;
    if (n < 0) rsWhy = m_Tls.failure();
    return n;
  }
  for (;;) {
    const ssize_t n = recv(m_iSocket, pBuf, iMax, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      *pEvents = POLLIN;
      return TLSConnection::kAgain;
    }
    rsWhy = systemText(errno);
    return TLSConnection::kFailed;
  }
}

// Returns 0 when everything is sent, -1 with the socket closed, or kPeerStoppedReading with the
// socket left open so that finishOutput can look for an early reply. m_Error is set in both
// failing cases.
int HTTPClientTransport::sendAll(const char* pcData, size_t iLength, bool bMore) {
  while (iLength > 0) {
    short iEvents = POLLOUT;
    std::string sWhy;
    const ssize_t n = sendStep(pcData, iLength, bMore, &iEvents, sWhy);
    if (n > 0) {
      // A send may take only part: if 4000 of 10000 bytes go, the next round starts at byte 4000
      // with 6000 left.
      pcData += n;
      iLength -= static_cast<size_t>(n);
      continue;
    }
    if (n == TLSConnection::kAgain) {
      // The limit starts anew with each wait, so a slow upload that keeps moving is not cut off,
      // however long it takes in total.
      const int w = waitFor(m_iSocket, iEvents, m_iReadMillis);
      if (w > 0) continue;
      if (w == 0) {
        m_Error.set(SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR, "sending to " + peerText() + ": the server took nothing for " +
                                                             std::to_string(m_iReadMillis) + " ms");
      } else {
        m_Error.set(SERVER_TRANSPORT_SEND_FAILED, "sending to " + peerText() + ": " + systemText(errno));
      }
      closeSocket();
      return -1;
    }
    m_Error.set(SERVER_TRANSPORT_SEND_FAILED, "sending to " + peerText() + ": " + sWhy);
    // The server has closed: what it sent before is still there to be read.
    if (n == TLSConnection::kPeerGone) return kPeerStoppedReading;
    closeSocket();
    return -1;
  }
  return 0;
}

// Source of the reply's bytes for m_Reply, which is handed this object. Returns the count, 0 once
// the server has closed, or -1 with m_Error set. It leaves the socket open on failure;
// finishOutput and getBytes close it.
int HTTPClientTransport::read(char* pBuf, int iMax) {
  if (m_iSocket < 0) {
    m_Error.set(SERVER_TRANSPORT_INVALID_SOCKET, "the connection is not open");
    return -1;
  }
  for (;;) {
    short iEvents = POLLIN;
    std::string sWhy;
    const ssize_t n = receiveStep(pBuf, static_cast<size_t>(iMax), &iEvents, sWhy);
    if (n >= 0) return static_cast<int>(n);
    if (n == TLSConnection::kAgain) {
      const int w = waitFor(m_iSocket, iEvents, m_iReadMillis);
      if (w > 0) continue;
      if (w == 0) {
        m_Error.set(SERVER_TRANSPORT_RECEIVE_TIMEOUT_ERROR,
                    "no reply from " + peerText() + " within " + std::to_string(m_iReadMillis) + " ms");
        return -1;
      }
      // Here poll itself failed, so its errno replaces whatever receiveStep left as the reason,
      // and the message below serves both cases.
      sWhy = systemText(errno);
    }
    m_Error.set(SERVER_TRANSPORT_RECEIVE_FAILED, "receiving from " + peerText() + ": " + sWhy);
    return -1;
  }
}
