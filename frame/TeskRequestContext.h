// File: TeskRequestContext.h
// What the trace log knows of the request a thread is serving: the service,
// the operation, the client's address and the authenticated user. process_request sets it where a
// request begins and the scope restores the thread's previous one when the
// request ends, so no code between has to pass it along; every trace entry
// written on the thread meanwhile names them.
//
//   TeskRequestScope scope(pcService, pcOperation, pcClient);
//   ... TeskRequestScope::current()->pcService ...
#ifndef TESK_FRAME_TESKREQUESTCONTEXT_H
#define TESK_FRAME_TESKREQUESTCONTEXT_H

#include <string>

struct TeskRequestContext {
  // Not owned: texts of the request's transport, valid while the request
  // runs; null when the host did not say.
  const char* pcService;
  const char* pcOperation;
  const char* pcClient;
  // The text of an exception that a service threw, kept for the request's
  // fault detail when ExposeErrors is on; empty otherwise.
  std::string sExposedError;
  // The authenticated user of the request (the message context's user name
  // once the host or a handler has set it); empty when nobody is.
  std::string sUser;
};

// Sets the calling thread's context for the scope's lifetime. Scopes nest and
// must end in reverse order on the thread that made them: keep them on the
// stack.
class TeskRequestScope {
 public:
  TeskRequestScope(const char* pcService, const char* pcOperation, const char* pcClient);
  ~TeskRequestScope();
  TeskRequestScope(const TeskRequestScope&) = delete;
  TeskRequestScope& operator=(const TeskRequestScope&) = delete;

  // The calling thread's innermost context, or null outside a request. Only a
  // pointer read: usable from a signal handler on the same thread.
  static TeskRequestContext* current();

 private:
  TeskRequestContext m_Context;
  TeskRequestContext* m_pOuter;  // not owned: the thread's previous context
};

#endif
