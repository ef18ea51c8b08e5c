// File: RequestAuthorization.h
// Who a request comes from, and whether it may use its service.
//
// The host passes an authenticated user as the transport properties
// "tesk.user" and "tesk.roles" (roles separated by commas); the engine copies
// them into the message context (the user name and the property
// "tesk.roles"), where request-flow handlers may set them too (the
// WS-Security handler does). A service deployed with allowedRoles runs only
// for a user who has one of them; "*" admits every authenticated user. An
// operation may ask for roles of its own with the service parameter
// "allowedRoles.OPERATION" (a comma list); a request then passes both lists.
#ifndef TESK_ENGINE_REQUESTAUTHORIZATION_H
#define TESK_ENGINE_REQUESTAUTHORIZATION_H

#include <string>

#include "SOAPTransport.h"

class MessageData;
class WSDDService;

namespace request_authorization {

extern const char kUserProperty[];   // "tesk.user"
extern const char kRolesProperty[];  // "tesk.roles"
// Set by a handler that refuses a request: the faultstring of the Client
// fault to answer, and the reason for the trace log.
extern const char kClientFaultProperty[];  // "tesk.fault.client"
extern const char kFailureProperty[];      // "tesk.auth.failure"
extern const char kNotAuthorized[];        // "Not authorized"
extern const char kRolesOfOperation[];     // "allowedRoles.", followed by the operation

// The transport's user and roles into the message context (nothing when the
// transport names no user).
void takeTransportUser(SOAPTransport* pSoap, MessageData* pMsg);

enum Verdict { kAllowed = 0, kNoCredentials = 401, kLacksRole = 403 };
// Whether the context's user may call the service.
Verdict check(const WSDDService* pService, MessageData* pMsg);

// The property's value in the context, or "".
std::string property(MessageData* pMsg, const char* pcName);

}  // namespace request_authorization

#endif
