// File: BasicAuth.h
// HTTP Basic authentication for the hosts (tesk-server and mod_tesk): the
// Authorization header of a SOAP request checked against the users file
// (UsersFile in tesk.conf), at most once per connection, and only when the
// connection kept it confidential: TLS, or a client on this machine
// (loopback: directly, or through a TLS-terminating proxy). Over any other
// plain connection the password has already crossed the network in clear,
// and is refused unchecked.
#ifndef TESK_HOST_BASICAUTH_H
#define TESK_HOST_BASICAUTH_H

#include <mutex>
#include <string>
#include <string_view>

#include "TeskCredentials.h"

namespace teskhost {

// What one connection learned from its Authorization header.
struct ConnectionAuth {
  std::mutex lock;
  bool bVerified = false;  // one header value has been checked
  bool bAccepted = false;  // and accepted
  std::string sValue;      // that value
  std::string sUser, sRoles;
};

struct AuthResult {
  enum Outcome {
    kNoCredentials,  // no Authorization header: anonymous
    kUser,           // sUser and sRoles hold the user
    kRefused,        // 401, the connection closes
    kNotOverTls,     // 403, the connection closes: credentials from another machine in clear
  } outcome = kNoCredentials;
  std::string sUser, sRoles;
};

// True for 127.0.0.0/8 and ::1 (a v4-mapped address is given as v4).
bool isLoopback(std::string_view address);

// How the request reached the host.
enum class Channel {
  kConfidential,  // TLS, or from this machine
  kClear,         // plain text from another machine
};

// The user of a request with Authorization value on the connection conn,
// which reached the host over channel. pUsers null: no users file, so no
// credentials are accepted. The first value on a connection is verified; the
// same value again reuses the answer, another value is refused.
AuthResult authenticate(tesk_auth::CredentialsFile* pUsers, ConnectionAuth& conn, std::string_view value,
                        Channel channel);
// The same for a connection from peer: confidential when it is TLS (bTls:
// credentials from any peer arrived encrypted) or peer is loopback.
AuthResult authenticate(tesk_auth::CredentialsFile* pUsers, ConnectionAuth& conn, std::string_view value,
                        std::string_view peer, bool bTls = false);

}  // namespace teskhost

#endif
