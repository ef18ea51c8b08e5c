/*
 * File: SOAPTransport.h
 * The host's object for one request: the engine reads the request and writes
 * the reply only through it. It is handed unchanged to the XML parser as its
 * byte source.
 */
#ifndef TESK_SOAPTRANSPORT_H
#define TESK_SOAPTRANSPORT_H

#include "TeskIOStream.h"

typedef enum {
  TESK_PROTOCOL_UNKNOWN = 0,
  TESK_PROTOCOL_HTTP = 1,
  TESK_PROTOCOL_HTTPS = 2,
  TESK_PROTOCOL_SMTP = 3
} TESK_PROTOCOL_TYPE;

/* Identifiers for getRequestValue. */
typedef enum {
  TESK_REQUEST_SERVICE = 1,  /* POST: the service the request names; GET: the service path */
  TESK_REQUEST_OPERATION = 2 /* the operation the request names */
} TESK_REQUEST_VALUE;

/* Results of getRequestMethod. */
typedef enum { TESK_METHOD_GET = 0, TESK_METHOD_POST = 1 } TESK_REQUEST_METHOD;

/* Called by the transport, possibly from a thread of its own, when it is done
 * with a buffer that sendBytes kept (sendBytes answered neither STREAM_AT_END
 * nor STREAM_FAILED). */
typedef void (*TESK_RELEASE_BUFFER_CALLBACK)(const char* buffer, const void* bufferId);

#ifdef __cplusplus
// The order of these operations is part of the ABI: never insert or reorder.
// sendBytes and getBytes come first, from TeskIOStream.
//
// sendBytes from the serializer passes a non-null buffer identifier and reads the
// result: STREAM_AT_END, the buffer has been consumed and may be reused at once;
// STREAM_FAILED, the text could not be sent; any other value, the transport keeps
// the buffer and later calls the release callback with the buffer and its
// identifier.
class TESK_API SOAPTransport : public TeskIOStream {
 public:
  virtual void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) = 0;
  // TESK_REQUEST_SERVICE or TESK_REQUEST_OPERATION; null when absent. The text
  // stays owned by the transport and valid until the request ends.
  virtual const char* getRequestValue(int id) = 0;
  // Keys session-scope handlers; never null (the empty text when there is none).
  virtual const char* getSessionKey() = 0;
  virtual TESK_PROTOCOL_TYPE getProtocolType() = 0;
  // TESK_METHOD_POST, TESK_METHOD_GET or any other value for neither.
  virtual int getRequestMethod() = 0;
  // The response is complete; called once per processed POST.
  virtual void finishOutput() = 0;

  // Client side, for a transport library that opens its own connections (the
  // client transport libtesk_transport.so implements them all). Host transports
  // need not implement them: the defaults refuse with -1, or answer -1 or null.
  //
  // One client request: setEndpointUri and setSoapAction (both kept for the
  // requests that follow), sendBytes for the envelope text (copied, so every call
  // answers STREAM_AT_END and a buffer may be reused at once; STREAM_FAILED for a
  // text that could not be kept, and then nothing is sent), finishOutput to send
  // it and wait for the reply's status line and headers, then getBytes for
  // the reply body until STREAM_AT_END (the last bytes may come with it) or
  // STREAM_FAILED; the body comes whatever the status (a SOAP fault usually with
  // 500). The first sendBytes after finishOutput begins a new request.
  // A transport serves one thread at a time.

  // Where requests go: "http://host[:port][/path][?query]" or the same with
  // "https://" (TLS, see setTlsTrust), host a name, an IPv4 address or an IPv6
  // address in brackets, port 80 (http) or 443 (https) when absent. Answers 0,
  // or -1 (the endpoint unchanged, getLastError 38) for anything else: another
  // scheme, user information, spaces or control characters. uri stays owned by
  // the caller.
  virtual int setEndpointUri(const char* uri) {
    (void)uri;
    return -1;
  }
  // The SOAPAction sent with each request, written in quotes; an argument that is
  // already in quotes keeps them. Answers 0, or -1 (unchanged, getLastError 37)
  // for null or a value holding a control character, a quote or a backslash.
  virtual int setSoapAction(const char* action) {
    (void)action;
    return -1;
  }
  // 0 (SOAPVER_11, the default): "text/xml; charset=utf-8" and a SOAPAction
  // header. 1 (SOAPVER_12): "application/soap+xml; charset=utf-8" with the action
  // as its action parameter. Answers 0, or -1 (unchanged) for another value.
  virtual int setSoapVersion(int version) {
    (void)version;
    return -1;
  }
  // Milliseconds, both above 0. connectMillis bounds the wait for a connection
  // over all the addresses of the host, the TLS handshake of an https endpoint
  // included (name lookup is not bounded by it);
  // readMillis bounds every wait for the peer to take request bytes or give
  // reply bytes. Defaults 10000 and 60000. Answers 0, or -1 (unchanged).
  virtual int setTimeouts(int connectMillis, int readMillis) {
    (void)connectMillis;
    (void)readMillis;
    return -1;
  }
  // The reply's HTTP status once finishOutput has read it, -1 before or when no
  // reply came.
  virtual int getStatusCode() { return -1; }
  // The value of the reply header with this name (compared in any case; the
  // first when it is repeated), without surrounding blanks; null when absent or
  // before the reply. Owned by the transport, valid until the next request.
  virtual const char* getResponseHeader(const char* name) {
    (void)name;
    return nullptr;
  }
  // The TESK_EXCEPTION_CODE (31 to 46, TeskError.h) of the failure that ended the
  // current request or of the last refused setEndpointUri/setSoapAction/
  // setTlsTrust; -1 when nothing failed. Cleared when a request begins and
  // again by finishOutput. A server whose certificate is not accepted gives 40.
  virtual int getLastError() { return -1; }
  // A readable account of that failure (for example "connect to 127.0.0.1 port
  // 8080: Connection refused"); the empty text when nothing failed. Never null;
  // owned by the transport, valid until the next request.
  virtual const char* getLastErrorText() { return ""; }

  // Named values that pass between the host and the engine for one request,
  // beside the request values above. Names are dotted texts beginning with
  // "tesk."; both texts stay owned by whoever passes them.
  //
  // getTransportProperty: what the host knows of the request (for example
  // "tesk.client.address", and "tesk.user" and "tesk.roles", roles separated
  // by commas, for a user the host authenticated; the engine copies those two
  // into the message context); null when the host has no such value. The
  // text stays valid until the request ends.
  //
  // setTransportProperty: what the engine tells the host about the reply before
  // finishOutput, for example "tesk.fault.code" (the local name of the fault's
  // code: "Client", "Server", "Sender", "Receiver", "VersionMismatch" or
  // "MustUnderstand") and "tesk.http.status" (a decimal HTTP status the host is
  // asked to answer with). The host copies the value. Answers 0 when the host
  // keeps the value, -1 when it does not know the name (the default).
  virtual const char* getTransportProperty(const char* name) {
    (void)name;
    return nullptr;
  }
  virtual int setTransportProperty(const char* name, const char* value) {
    (void)name;
    (void)value;
    return -1;
  }

  // Client side, https endpoints: how the server's certificate is checked.
  // The connection uses TLS 1.2 or 1.3 only. caFile: a PEM file whose
  // certificates are trusted in place of the system trust store; null (the
  // default) trusts the system store. verifyPeer 1 (the default): the
  // handshake fails unless the server's certificate chain leads to a trusted
  // certificate and the certificate names the URL's host (a name, or the
  // address among its IP addresses); 0 accepts any certificate and host, for
  // tests against self-made certificates only. Kept for the requests that
  // follow. Answers 0, or -1 (unchanged, getLastError 38) when caFile cannot be
  // read or holds no certificate, or verifyPeer is neither 0 nor 1. caFile
  // stays owned by the caller; it is read at once.
  virtual int setTlsTrust(const char* caFile, int verifyPeer) {
    (void)caFile;
    (void)verifyPeer;
    return -1;
  }
};

/* A transport library exports, with C linkage:
 *   int CreateInstance(SOAPTransport** out)   stores a new transport in *out
 *   int DestroyInstance(SOAPTransport* p)     releases one made by CreateInstance */
typedef int (*CREATE_SOAPTRANSPORT_OBJECT)(SOAPTransport** ppInstance);
typedef int (*DELETE_SOAPTRANSPORT_OBJECT)(SOAPTransport* pInstance);
#endif

#endif
