/*
 * File: TeskServer.h
 * The engine library's entry points, for hosts. A host calls
 * initialize_module once, process_request once per request (possibly on
 * several threads at once) and uninitialize_module once after the last
 * request has returned.
 */
#ifndef TESK_SERVER_H
#define TESK_SERVER_H

#include "SOAPTransport.h"
#include "TeskGDefine.h"

#ifdef __cplusplus
TESK_BEGIN_C
// bServer non-zero: the library serves requests; zero: it is loaded into a
// client program. 0 on success, -1 when the trace log or the deployment
// descriptor cannot be opened. Throws TeskEngineException when the parser or
// the transport library (or one of their entry points) is missing.
TESK_API int initialize_module(int bServer);
// Closes the transport library and destroys the process-wide objects; 0.
TESK_API int uninitialize_module();
// Creates the ten process-wide objects, in order.
TESK_API void ModuleInitialize();
// Destroys them, scope pools first and the trace log last.
TESK_API void ModuleUnInitialize();
// Yields the processor (sleeps for zero seconds, whatever the argument).
TESK_API void Tesk_Sleep(int iSeconds);
TESK_END_C

// 0 when the request was answered, -1 otherwise (null transport, a protocol
// other than HTTP, a method neither POST nor GET, an engine that could not be
// made, a GET while nothing was ever deployed). A POST whose processing
// failed is answered with a SOAP fault and also gives 0.
TESK_API int process_request(SOAPTransport* pTransport);

#endif

#endif
