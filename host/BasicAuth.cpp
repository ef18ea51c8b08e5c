// File: BasicAuth.cpp
#include "BasicAuth.h"

#include <arpa/inet.h>

#include <algorithm>

namespace teskhost {

// Settles which user an Authorization value stands for. The overload taking a peer reduces the
// address and the TLS flag to a Channel and calls the other, which turns away empty values and
// clear channels before it takes conn.lock. The outcome of the first value checked is stored in
// conn, and later requests on that connection are answered from there.
bool isLoopback(std::string_view address) {
  const std::string s(address);
  in_addr v4;
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  return ::inet_pton(AF_INET6, s.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

AuthResult authenticate(tesk_auth::CredentialsFile* pUsers, ConnectionAuth& conn, std::string_view value,
                        std::string_view peer, bool bTls) {
  return authenticate(pUsers, conn, value, bTls || isLoopback(peer) ? Channel::kConfidential : Channel::kClear);
}

AuthResult authenticate(tesk_auth::CredentialsFile* pUsers, ConnectionAuth& conn, std::string_view value,
                        Channel channel) {
  AuthResult result;
  if (value.empty()) return result;
  if (channel != Channel::kConfidential) {
    result.outcome = AuthResult::kNotOverTls;
    return result;
  }
  std::lock_guard<std::mutex> guard(conn.lock);
  if (conn.bVerified) {
    if (!conn.bAccepted || !tesk_auth::sameSecret(conn.sValue, value)) {
      result.outcome = AuthResult::kRefused;
      return result;
    }
    result.outcome = AuthResult::kUser;
    result.sUser = conn.sUser;
    result.sRoles = conn.sRoles;
    return result;
  }
  // Set before the check, so that a failure is remembered too: bAccepted then stays false and
  // every later value on this connection is refused without reading the users file.
  conn.bVerified = true;
  conn.sValue = std::string(value);
  std::string sUser, sPassword;
  tesk_auth::User user;
  if (pUsers != nullptr && tesk_auth::parseBasicAuthorization(value, &sUser, &sPassword) &&
      pUsers->current()->verify(sUser, sPassword, &user) == tesk_auth::Credentials::kOk) {
    conn.bAccepted = true;
    conn.sUser = user.sName;
    conn.sRoles = tesk_auth::joinRoles(user.roles);
    result.outcome = AuthResult::kUser;
    result.sUser = conn.sUser;
    result.sRoles = conn.sRoles;
  } else {
    result.outcome = AuthResult::kRefused;
  }
  std::fill(sPassword.begin(), sPassword.end(), '\0');
  return result;
}

}  // namespace teskhost
