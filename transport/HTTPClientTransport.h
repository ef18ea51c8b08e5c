// File: HTTPClientTransport.h
// The client transport of libtesk_transport.so: posts one SOAP request at a
// time over HTTP/1.1 on a fresh TCP connection (IPv4 or IPv6), for https://
// endpoints through TLS (TLSConnection.h), and streams the reply body back
// through getBytes. The request is collected by sendBytes and sent by
// finishOutput with a Content-Length and "Connection: close". Not for use by
// several threads at once.
#ifndef TESK_TRANSPORT_HTTPCLIENTTRANSPORT_H
#define TESK_TRANSPORT_HTTPCLIENTTRANSPORT_H

#include <chrono>
#include <string>

#include "HTTPReply.h"
#include "HTTPUrl.h"
#include "SOAPTransport.h"
#include "TLSConnection.h"

class HTTPClientTransport final : public SOAPTransport, private ByteSource {
 public:
  static constexpr int kDefaultConnectMillis = 10000;
  static constexpr int kDefaultReadMillis = 60000;

  HTTPClientTransport();
  ~HTTPClientTransport() override;
  HTTPClientTransport(const HTTPClientTransport&) = delete;
  HTTPClientTransport& operator=(const HTTPClientTransport&) = delete;

  int sendBytes(const char* text, const void* bufferId) override;
  int getBytes(char* buffer, int* length) override;
  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override;
  const char* getRequestValue(int id) override;
  const char* getSessionKey() override;
  TESK_PROTOCOL_TYPE getProtocolType() override;
  int getRequestMethod() override;
  void finishOutput() override;

  int setEndpointUri(const char* uri) override;
  int setSoapAction(const char* action) override;
  int setSoapVersion(int version) override;
  int setTimeouts(int connectMillis, int readMillis) override;
  int getStatusCode() override;
  const char* getResponseHeader(const char* name) override;
  int getLastError() override;
  const char* getLastErrorText() override;
  int setTlsTrust(const char* caFile, int verifyPeer) override;

 private:
  // Reads reply bytes from the socket, each wait bounded by the read timeout.
  int read(char* pBuf, int iMax) override;

  void beginRequest();
  void closeSocket();
  std::string requestHead() const;
  int connectToEndpoint();
  // The TLS handshake on the connected socket, bounded by the connect deadline.
  int startTls(std::chrono::steady_clock::time_point deadline);
  // 0 when all is sent; otherwise the failure is recorded and the answer is -1
  // (socket closed) or kPeerStoppedReading (socket left open for the reply).
  static constexpr int kPeerStoppedReading = -2;
  int sendAll(const char* pcData, size_t iLength, bool bMore);
  ssize_t sendStep(const char* pcData, size_t iLength, bool bMore, short* pEvents, std::string& rsWhy);
  ssize_t receiveStep(char* pBuf, size_t iMax, short* pEvents, std::string& rsWhy);
  std::string peerText() const;

  HTTPUrl m_Url;
  bool m_bHaveUrl = false;
  std::string m_sAction;
  int m_iSoapVersion = 0;
  int m_iConnectMillis = kDefaultConnectMillis;
  int m_iReadMillis = kDefaultReadMillis;
  bool m_bSent = false;      // finishOutput has run for the current request
  std::string m_sRequest;    // the envelope collected for the current request
  bool m_bLostText = false;  // a sendBytes of the current request failed: it is not sent
  int m_iSocket = -1;        // owned; -1 when closed
  TLSTrust m_TlsTrust;       // the certificates https endpoints are checked against
  bool m_bVerifyPeer = true;
  TLSConnection m_Tls;  // open while an https connection is
  TransportError m_Error;
  HTTPReply m_Reply;
  TESK_RELEASE_BUFFER_CALLBACK m_pRelease = nullptr;  // kept, never called: no buffer is kept
};

#endif
