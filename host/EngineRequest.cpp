// File: EngineRequest.cpp
#include "EngineRequest.h"

#include <cstdio>
#include <string>

namespace teskhost {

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

int EngineRequest::callEngine(HostTransport* t) {
  try {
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
    reply = errorReply(503, "the request waited for an engine worker longer than --request-timeout allows; "
                            "it was not run. Retry later.");
    reply.bRetryAfter = true;
  }
  std::function<void()> done = std::move(onDone);
  onDone = nullptr;
  if (done) done();
}

void EngineRequest::runSoap() {
  HostTransport& t = transport;
  if (!codings.empty()) {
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
  const int rc = callEngine(&t);
  (void)rc;  // a failed request has its fault written: the reply tells
  if (m_Context.sessions.enabled() && !t.sessionKey().empty()) m_Context.sessions.touch(t.sessionKey());

  std::unique_ptr<ReplyBody> body = t.takeReply();
  if (!body || body->empty()) {
    reply = errorReply(500, "the engine sent no reply for this request.");
    return;
  }
  const std::vector<TextPiece>& pieces = body->pieces();
  reply.status = soapReplyStatus(t.httpStatus(), t.faultCode(), bSoap12, pieces.data(), pieces.size());
  reply.contentType = bSoap12 ? kSoap12Xml : kTextXml;
  reply.body = std::move(body);
  if (t.madeNewSession()) reply.setCookie = sessionSetCookie(t.sessionKey());
}

void EngineRequest::runPage() {
  const bool bList = service.empty() || service == "/";
  if (!bList) {
    // Only a deployed service's document is served: the engine's own list
    // says which are.
    HostTransport list;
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
  if (text == kUrlNotAvailable) {
    reply = errorReply(404, "the service '" + service + "' has no WSDL document.");
    return;
  }
  const std::string base = !m_Context.options.publicUrl.empty()
                               ? m_Context.options.publicUrl
                               : clientBaseUrl({host, forwardedProto, forwardedHost, forwarded,
                                                m_Context.proxies.contains(peer), false, localHost});
  body->replaceWith(rewriteSoapAddresses(text, serviceAddress(base, service)));
  reply.status = 200;
  reply.contentType = kTextXml;
  reply.body = std::move(body);
}

void EngineRequest::compressIfWorthIt() {
  const std::size_t minimum = m_Context.options.gzipMin;
  if (minimum == 0 || !reply.body || bHead) return;
  reply.bVary = true;
  if (!shouldCompress(reply.body->size(), minimum, acceptsGzip(acceptEncoding))) return;
  std::string packed;
  const std::vector<TextPiece>& pieces = reply.body->pieces();
  if (!gzipPieces(pieces.data(), pieces.size(), kReplyCompressionLevel, &packed)) return;
  reply.body->replaceWith(std::move(packed));
  reply.bGzip = true;
}

}  // namespace teskhost
