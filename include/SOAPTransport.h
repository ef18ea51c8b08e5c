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

  // Client side (a transport library that opens its own connections): where the
  // request goes and with which SOAPAction. Host transports need not implement
  // them; the defaults refuse with -1.
  virtual int setEndpointUri(const char* uri) { (void)uri; return -1; }
  virtual int setSoapAction(const char* action) { (void)action; return -1; }
};

/* A transport library exports, with C linkage:
 *   int CreateInstance(SOAPTransport** out)   stores a new transport in *out
 *   int DestroyInstance(SOAPTransport* p)     releases one made by CreateInstance */
typedef int (*CREATE_SOAPTRANSPORT_OBJECT)(SOAPTransport** ppInstance);
typedef int (*DELETE_SOAPTRANSPORT_OBJECT)(SOAPTransport* pInstance);
#endif

#endif
