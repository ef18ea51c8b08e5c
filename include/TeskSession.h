/*
 * File: TeskSession.h
 * Session housekeeping for hosts. Session-scope handler and service instances
 * are kept per session key between requests; a host that expires a session
 * tells the engine, so that the session's idle instances serve new sessions
 * instead of waiting for a key that never comes back. Usable from C (C99).
 */
#ifndef TESK_SESSION_H
#define TESK_SESSION_H

#include "TeskGDefine.h"

TESK_BEGIN_C
/* The session with this key (as the transport's getSessionKey gave it) is
 * over: its idle session-scope instances become spares for any new session and
 * the key is forgotten. Instances still out with a request of that session go
 * back under the key when the request ends. Safe to call while requests run;
 * does nothing before initialize_module or after uninitialize_module, or for
 * a null key. */
TESK_API void tesk_end_session(const char* pcSessionKey);
TESK_END_C

#endif
