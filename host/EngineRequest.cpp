// File: EngineRequest.cpp
#include "EngineRequest.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace teskhost {

// Turns one request into an HTTP reply and, when it has a socket, sends as much as the socket
// takes at once. run fills reply by the SOAP or the page path and then may compress its body;
// writeOut comes after, because the head carries the final body size. finish adds the bookkeeping:
// a reply written whole on a connection that stays open is accounted for on the worker, any other
// goes back through onDone. One atomic exchange on handoff decides between the two when the
// connection asks at the same moment.
Reply errorReply(int status, std::string_view detail, bool bClose) {
  Reply r;
  r.status = status;
  r.contentType = kTextPlain;
  r.body = std::make_unique<ReplyBody>();
  const std::string text = errorText(status, detail);
  r.body->appendCopy(text.data(), text.size());
  r.bClose = bClose;
  return r;
}

const std::string& httpDate() {
  thread_local std::time_t lastSecond = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  // The text is rebuilt only when the second changes. The reference returned is to this thread's
  // own string, which a later call on the same thread may overwrite.
  if (now != lastSecond) {
    lastSecond = now;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
  }
  return text;
}

std::string replyHead(const Reply& reply, bool bCloseAfter, bool bHttp10) {
  std::string h;
  h.reserve(256);
  h += "HTTP/1.1 ";
  h += std::to_string(reply.status);
  h += ' ';
  h += reasonPhrase(reply.status);
  h += "\r\nDate: ";
  h += httpDate();
  h += "\r\nContent-Type: ";
  h += reply.contentType;
  h += "\r\nContent-Length: ";
  // The size of the body is stated even for HEAD, where writeOut leaves the body itself out.
  h += std::to_string(reply.size());
  h += "\r\n";
  if (reply.bGzip) h += "Content-Encoding: gzip\r\n";
  if (reply.bVary) h += "Vary: Accept-Encoding\r\n";
  if (reply.allow != nullptr) {
    h += "Allow: ";
    h += reply.allow;
    h += "\r\n";
  }
  if (reply.bRetryAfter) h += "Retry-After: 1\r\n";
  if (reply.bAuthenticate) h += "WWW-Authenticate: Basic realm=\"tesk\"\r\n";
  if (!reply.setCookie.empty()) {
    h += "Set-Cookie: ";
    h += reply.setCookie;
    h += "\r\n";
  }
  // HTTP/1.1 keeps a connection open by default, so staying open needs a header only for an
  // HTTP/1.0 client.
  if (bCloseAfter) {
    h += "Connection: close\r\n";
  } else if (bHttp10) {
    h += "Connection: keep-alive\r\n";
  }
  h += "\r\n";
  return h;
}

int EngineRequest::callEngine(HostTransport* t) {
  try {
    // An exception must not leave the worker's thread function, which would end the process. It
    // becomes -1, which callers treat like any other failure of the engine.
    return m_Context.engine.process(t);
  } catch (...) {
    std::fprintf(stderr, "tesk-server: process_request raised %s\n", describeCurrentException().c_str());
    return -1;
  }
}

void EngineRequest::run() {
  if (bSoap) {
    runSoap();
  } else {
    runPage();
  }
  compressIfWorthIt();
}

void EngineRequest::finish(bool bExpired) {
  if (bExpired) {
    // An expired job never went through run, so reply is still empty here and is filled with the
    // 503.
    reply = errorReply(503,
                       "the request waited for an engine worker longer than --request-timeout allows; "
                       "it was not run. Retry later.");
    reply.bRetryAfter = true;
  }
  writeOut();
  if (!bExpired && socketFd >= 0 && written == total && !bCloseAfter && !bWriteFailed) {
    // Stored before the exchange, whose release half makes it visible to a connection that then
    // finds kFinishedQuietly. If the connection has already set kWantsWord, the exchange fails and
    // onDone is called below.
    doneAt = Clock::now();
    int expected = kHandoffOpen;
    if (handoff.compare_exchange_strong(expected, kFinishedQuietly, std::memory_order_acq_rel)) {
      // The connection may go on from here: only this request's own copies
      // are touched below.
      if (pAccessLog != nullptr && !logMethod.empty()) {
        const long micros =
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(doneAt - requestStart).count());
        pAccessLog->write(peer, logMethod, logTarget, logVersion, reply.status, total - head.size(), micros, logSoap);
      }
      if (pMetrics != nullptr)
        pMetrics->record(service, operation, reply.status, doneAt - requestStart, bytesIn, total);
      if (pInFlight != nullptr) pInFlight->fetch_sub(1, std::memory_order_release);
      return;
    }
  }
  // Moved to a local and cleared first, so the request no longer holds the callback when the
  // connection gets it back.
  std::function<void()> done = std::move(onDone);
  onDone = nullptr;
  if (done) done();
}

void EngineRequest::writeOut() {
  bCloseAfter = reply.bClose || !bKeepAlive || (pStopping != nullptr && pStopping->load(std::memory_order_relaxed));
  head = replyHead(reply, bCloseAfter, bHttp10);
  const bool bBody = reply.body && !bHead;
  total = head.size() + (bBody ? reply.body->size() : 0);
  // Without a socket the connection does the writing, but it still needs head, total and
  // bCloseAfter from above.
  if (socketFd < 0) return;
  // (Kept per thread: writing a reply allocates nothing for it.)
  thread_local std::vector<iovec> iov;
  iov.clear();
  iov.push_back({const_cast<char*>(head.data()), head.size()});
  if (bBody) {
    for (const TextPiece& p : reply.body->pieces()) iov.push_back({const_cast<char*>(p.data), p.size});
  }
  // Suppose a head of 200 bytes and pieces of 1000 and 500, and sendmsg takes 700. The head is
  // passed over, 500 bytes are left, and the first piece is moved on by 500 with 500 still to go.
  // written is then 700 of 1700.
  std::size_t first = 0;  // the first iovec not yet written whole
  while (first < iov.size()) {
    msghdr msg{};
    msg.msg_iov = iov.data() + first;
    // sendmsg refuses more than IOV_MAX entries in one call, so a reply of many pieces goes out in
    // several rounds.
    msg.msg_iovlen = std::min<std::size_t>(iov.size() - first, IOV_MAX);
    const ssize_t n = ::sendmsg(socketFd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full socket is no failure: written keeps its count and the connection sends the
      // remainder. Other errors mark the client as gone.
      bWriteFailed = errno != EAGAIN && errno != EWOULDBLOCK;
      break;
    }
    written += static_cast<std::size_t>(n);
    std::size_t left = static_cast<std::size_t>(n);
    while (first < iov.size() && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      ++first;
    }
    if (first < iov.size() && left > 0) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
      break;  // the socket took what it could: the connection writes the rest
    }
    // The call ended exactly on a piece boundary, as it does after a full batch of IOV_MAX
    // entries, so the next batch is tried at once.
    if (first < iov.size()) continue;
  }
  // All out: the serializer's buffers go back now rather than on the connection's thread.
  if (written == total && reply.body) reply.body.reset();
}

void EngineRequest::runSoap() {
  HostTransport& t = transport;
  if (!codings.empty()) {
    // The body is decoded in place before the engine sees it, and the size limit applies to the
    // decoded bytes.
    switch (decodeBody(&t.body(), codings, static_cast<std::size_t>(m_Context.options.maxBody))) {
      case DecodeResult::Ok:
        break;
      case DecodeResult::TooLarge:
        reply = errorReply(413, "the request body, once decoded, is larger than --max-body (" +
                                    std::to_string(m_Context.options.maxBody) + " bytes).");
        return;
      case DecodeResult::Corrupt:
        reply = errorReply(400, "the request body cannot be decoded as its Content-Encoding says.");
        return;
    }
  }
  t.setService(service);
  t.setMethod(TESK_METHOD_POST);
  t.setClientAddress(peer);
  if (!authorization.empty() && pAuth) {
    const AuthResult auth = authenticate(m_Context.users.get(), *pAuth, authorization, peer, bTls);
    std::fill(authorization.begin(), authorization.end(), '\0');
    if (auth.outcome == AuthResult::kNotOverTls) {
      reply = errorReply(403,
                         "HTTP Basic credentials are accepted only over TLS or from this machine; "
                         "these were not checked.",
                         true);
      return;
    }
    if (auth.outcome == AuthResult::kRefused) {
      reply = errorReply(401, "the user name or password is not accepted.", true);
      reply.bAuthenticate = true;
      return;
    }
    if (auth.outcome == AuthResult::kUser) t.setUser(auth.sUser, auth.sRoles);
  }
  // A failed request has its fault written and the reply tells, unless the
  // engine could not finish the reply at all: then what it sent is a piece
  // of a message, never to go out as if it were whole.
  const int rc = callEngine(&t);
  // A nonzero answer with finished output is not an error here: the fault it wrote goes out below.
  // Otherwise the partial output is taken and dropped, and the connection closes.
  if (rc != 0 && !t.outputFinished()) {
    t.takeReply();
    reply = errorReply(500, "the engine could not finish the reply to this request.", true);
    return;
  }
  if (const char* op = t.getRequestValue(TESK_REQUEST_OPERATION)) operation = op;
  if (pAccessLog != nullptr) logSoap.operation = operation;
  if (m_Context.sessions.enabled() && !t.sessionKey().empty()) m_Context.sessions.touch(t.sessionKey());

  std::unique_ptr<ReplyBody> body = t.takeReply();
  if (!body || body->empty()) {
    reply = errorReply(500, "the engine sent no reply for this request.");
    return;
  }
  const std::vector<TextPiece>& pieces = body->pieces();
  reply.status = soapReplyStatus(t.httpStatus(), t.faultCode(), bSoap12, pieces.data(), pieces.size());
  // A 401 can also come from the engine's own reply, and it needs the challenge header as well.
  reply.bAuthenticate = reply.status == 401;
  reply.contentType = bSoap12 ? kSoap12Xml : kTextXml;
  reply.body = std::move(body);
  if (t.madeNewSession()) reply.setCookie = sessionSetCookie(t.sessionKey());
}

void EngineRequest::runPage() {
  if (bSchema) {
    const std::string_view text = servedSchema(schema);
    if (text.empty()) {
      reply = errorReply(404,
                         "no such schema is served here (there is ?xsd=" + std::string(kSoapEncodingSchemaName) + ").");
      return;
    }
    reply.status = 200;
    reply.contentType = kTextXml;
    reply.body = std::make_unique<ReplyBody>();
    reply.body->appendCopy(text.data(), text.size());
    return;
  }
  const bool bList = service.empty() || service == "/";
  if (!bList) {
    // Only a deployed service's document is served: the engine's own list
    // says which are.
    HostTransport list;
    // A transport of its own keeps the list page out of the reply to the real request. The return
    // code is not looked at: a failed call yields no page naming the service, which ends in the
    // 404 below.
    list.setMethod(TESK_METHOD_GET);
    list.setService("");
    list.setClientAddress(peer);
    callEngine(&list);
    std::unique_ptr<ReplyBody> page = list.takeReply();
    if (!page || !listPageNamesService(page->text(), service)) {
      reply = errorReply(404, "no service named '" + service + "' is deployed here.");
      return;
    }
  }
  HostTransport& t = transport;
  t.setService(service);
  t.setMethod(TESK_METHOD_GET);
  t.setClientAddress(peer);
  const int rc = callEngine(&t);
  std::unique_ptr<ReplyBody> body = t.takeReply();
  if (!body) body = std::make_unique<ReplyBody>();
  if (bList) {
    // A page that has text is sent even when the engine answered nonzero; only an empty one with a
    // failure becomes a 500.
    if (body->empty() && rc != 0) {
      reply = errorReply(500, "the engine sent no page.");
      return;
    }
    reply.status = 200;
    reply.contentType = kTextHtml;
    reply.body = std::move(body);
    return;
  }
  std::string text = body->text();
  // The engine reports a missing document as ordinary page text, so the whole text is compared
  // rather than the return code.
  if (text == kUrlNotAvailable) {
    reply = errorReply(404, "the service '" + service + "' has no WSDL document.");
    return;
  }
  // A configured public URL wins. Otherwise the address is built from what the client and its
  // proxy sent, along with whether the peer is on the proxy list.
  const std::string base = !m_Context.options.publicUrl.empty()
                               ? m_Context.options.publicUrl
                               : clientBaseUrl({host, forwardedProto, forwardedHost, forwarded,
                                                m_Context.proxies.contains(peer), bTls, localHost});
  body->replaceWith(servedWsdl(text, serviceAddress(base, service)));
  reply.status = 200;
  reply.contentType = kTextXml;
  reply.body = std::move(body);
}

void EngineRequest::compressIfWorthIt() {
  const std::size_t minimum = m_Context.options.gzipMin;
  if (minimum == 0 || !reply.body || bHead) return;
  // Set before the decision, so that a reply left plain also tells caches that the encoding
  // depends on Accept-Encoding. A gzipMin of 0 turns off both.
  reply.bVary = true;
  if (!shouldCompress(reply.body->size(), minimum, acceptsGzip(acceptEncoding))) return;
  std::string packed;
  const std::vector<TextPiece>& pieces = reply.body->pieces();
  // The packed text is built apart from the body, so if gzip fails the plain reply is still whole
  // and bGzip stays false.
  if (!gzipPieces(pieces.data(), pieces.size(), kReplyCompressionLevel, &packed)) return;
  reply.body->replaceWith(std::move(packed));
  reply.bGzip = true;
}

}  // namespace teskhost
