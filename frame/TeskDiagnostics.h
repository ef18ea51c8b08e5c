// File: TeskDiagnostics.h
// What the engine says about an exception that a service threw: the trace
// entry that names it, and the fault detail that carries its text when
// "ExposeErrors" is on in tesk.conf (off by default, since such a text may
// tell a client more about the server than it should know).
#ifndef TESK_FRAME_TESKDIAGNOSTICS_H
#define TESK_FRAME_TESKDIAGNOSTICS_H

#include <string>

class TeskDiagnostics {
 public:
  // Call inside a catch block around a service's call. Traces the exception in
  // flight at the critical level as "Service threw an exception" with its type
  // and what() text, naming the service and operation (those of the thread's
  // request, else the ones given); the engine's own exception families are not
  // traced here, their code's name was traced where they were raised. With
  // ExposeErrors on, keeps the what() text (of any exception) for the
  // request's fault detail.
  static void traceServiceException(const char* pcService, const char* pcOperation);

  // The kept text of the request's service exception replaces *pDetail: true.
  // false, and *pDetail unchanged, when nothing was kept (ExposeErrors off, no
  // service exception, or no request on this thread). The text is given out
  // once.
  static bool takeExposedError(std::string* pDetail);

  // Whether ExposeErrors is on in the configuration.
  static bool exposeErrors();

  // The readable name of a type ("std::runtime_error").
  static std::string typeName(const char* pcMangled);
};

#endif
