/*
 * File: TeskCredentials.h
 * Who may call a server: the users file that "UsersFile" in tesk.conf names,
 * the separate store of digest secrets that "DigestSecretsFile" names, and the
 * checks that hosts and handlers share (libtesk_auth, a static library built
 * from include/ alone on libsodium and nettle). C++17.
 *
 * The users file holds one user per line:
 *
 *   NAME:HASH:ROLES
 *
 * NAME and every role are made of letters, digits and ". _ @ -"; HASH is a
 * libsodium crypto_pwhash_str text ("$argon2id$..."); ROLES is a list of roles
 * separated by commas, possibly empty. Empty lines and lines starting with '#'
 * are skipped; any other line that does not have this form is skipped and
 * reported (problems()). `tesk-admin passwd NAME` writes a line.
 *
 * The digest secret store holds the passwords themselves, one "NAME:PASSWORD"
 * a line, for the users whose clients send WS-Security password digests (a
 * digest can only be checked against the password). It is read only when it
 * belongs to the reading process's user and nobody else may read or write it
 * (mode 0600 or 0400).
 *
 * The authenticated user travels through a request as the transport
 * properties kUserProperty and kRolesProperty, which the engine copies into
 * the message context (the user name and the property kRolesProperty, roles
 * separated by commas). A request-flow handler that authenticates a user sets
 * the same two.
 */
#ifndef TESK_CREDENTIALS_H
#define TESK_CREDENTIALS_H

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tesk_auth {

// Transport properties (host to engine) and message-context properties.
constexpr const char kUserProperty[] = "tesk.user";
constexpr const char kRolesProperty[] = "tesk.roles";
// The role that allows every authenticated user.
constexpr const char kAnyRole[] = "*";

struct User {
  std::string sName;
  std::string sHash;
  std::vector<std::string> roles;
};

// True for a non-empty name of letters, digits and ". _ @ -" (users and roles).
bool validName(std::string_view name);
// "a,b,c" for the list.
std::string joinRoles(const std::vector<std::string>& roles);
// The roles of a comma list; false when one of them is not a valid name
// (empty pieces are skipped).
bool splitRoles(std::string_view text, std::vector<std::string>* pRoles);
// Whether a user with roles (comma list) passes a list of allowed roles:
// true when one of them is kAnyRole or one of the user's roles.
bool rolesAllow(std::string_view userRoles, const std::vector<std::string>& allowed);

// A crypto_pwhash_str hash of password (interactive limits); empty when it
// could not be made.
std::string hashPassword(std::string_view password);

// The users of one users file.
class Credentials {
 public:
  enum Result { kOk = 0, kUnknownUser = 1, kWrongPassword = 2 };

  // Reads the file: false (and *pError) when it cannot be read. Lines that
  // are not users are skipped and listed in problems().
  bool load(const std::string& sPath, std::string* pError);
  // The same over a text.
  void loadText(std::string_view text);
  const User* find(std::string_view name) const;
  // Checks a password. An unknown user costs the same time as a known one, so
  // that the answer does not tell which names exist. On kOk *pUser (when not
  // null) is the user.
  Result verify(std::string_view name, std::string_view password, User* pUser) const;
  const std::vector<std::string>& problems() const { return m_Problems; }
  std::size_t size() const { return m_Users.size(); }

  // Writes the line of name (replacing its old line, keeping every other
  // line) to the users file at sPath through a temporary file renamed over it;
  // a new file is made with mode 0600. false and *pError on failure.
  static bool writeUser(const std::string& sPath, const User& user, std::string* pError);

 private:
  std::map<std::string, User, std::less<>> m_Users;
  std::vector<std::string> m_Problems;
};

// A users file that follows the file on disk: current() reads it again when
// its size, time or inode changed (looked at no more than once a second), so
// `tesk-admin passwd` takes effect without a restart. Thread-safe.
class CredentialsFile {
 public:
  explicit CredentialsFile(std::string sPath);
  // The users as last read; an unreadable file gives no users.
  std::shared_ptr<const Credentials> current();
  const std::string& path() const { return m_sPath; }

 private:
  std::string m_sPath;
  std::mutex m_Lock;
  std::shared_ptr<const Credentials> m_pCurrent;
  std::time_t m_LastCheck = 0;
  long long m_Stamp[4] = {-1, -1, -1, -1};  // size, seconds, nanoseconds, inode
};

// The digest secret store.
class DigestSecrets {
 public:
  // false and *pError when the file cannot be read, does not belong to this
  // process's user or may be read or written by others.
  bool load(const std::string& sPath, std::string* pError);
  // The password of name, or null.
  const std::string* find(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> m_Secrets;
};

// Base64(SHA-1(nonce + created + password)), the WS-Security UsernameToken
// password digest; nonce is the decoded nonce.
std::string passwordDigest(std::string_view nonce, std::string_view created, std::string_view password);
// Base64 of bytes and back (standard alphabet with padding); false for text
// that is not Base64.
std::string base64Encode(std::string_view bytes);
bool base64Decode(std::string_view text, std::string* pBytes);
// Compares two texts in a time that depends on their lengths only.
bool sameSecret(std::string_view a, std::string_view b);

// Seconds since the epoch of an xsd:dateTime with "Z", an offset or no zone
// (taken as UTC); fractions of seconds are ignored. -1 for any other text.
long long parseDateTime(std::string_view text);
// The user and password of an HTTP Authorization value "Basic BASE64" (the
// scheme in any case); false for another scheme, text that is not Base64, a
// user that is not a valid name, or a NUL in the password.
bool parseBasicAuthorization(std::string_view value, std::string* pUser, std::string* pPassword);

// The value of a key in tesk.conf of the home (TESK_HOME when sHome is
// empty), read with TeskConfigFile; empty when unset or unreadable.
std::string confValue(const std::string& sHome, int iKey);

}  // namespace tesk_auth

#endif
