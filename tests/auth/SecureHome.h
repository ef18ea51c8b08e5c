// File: SecureHome.h
// What the authentication tests share: a home with a users file and a digest
// secret store written through tesk-admin, a Calculator that only the role
// "calc" may use, SOAP requests with or without a UsernameToken, and a check
// that no secret reached the logs.
#ifndef TESK_TESTS_AUTH_SECUREHOME_H
#define TESK_TESTS_AUTH_SECUREHOME_H

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "TeskCredentials.h"

namespace authtest {

const std::string kWsse = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string kWsu = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const std::string kProfile = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";
const std::string kCalcNs = "http://tesk.example.org/Calculator";

// Runs a command through the shell with extra environment; its exit status
// and, in *pOut, what it wrote to standard output and standard error.
inline int run(const std::string& sCommand, std::string* pOut = nullptr) {
  std::FILE* p = ::popen((sCommand + " 2>&1 </dev/null").c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (pOut != nullptr) *pOut = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A user written with tesk-admin passwd.
inline bool addUser(const std::string& sAdmin, const std::string& sUsersFile, const std::string& sName,
                    const std::string& sPassword, const std::string& sRoles) {
  std::string out;
  const int rc = run("TESK_ADMIN_PASSWORD=" + quoted(sPassword) + " " + quoted(sAdmin) + " --users-file " +
                         quoted(sUsersFile) + " --roles " + quoted(sRoles) + " passwd " + sName,
                     &out);
  if (rc != 0) std::fprintf(stderr, "%s", out.c_str());
  return rc == 0;
}

inline std::string isoTime(std::time_t t) {
  char ac[32];
  struct tm tm;
  ::gmtime_r(&t, &tm);
  std::strftime(ac, sizeof ac, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return ac;
}

struct Token {
  std::string sUser, sPassword;
  bool bDigest = false;
  bool bNonce = true;
  std::string sNonce = std::string();  // raw bytes; a fresh one when empty
  std::time_t created = 0;             // 0: now
  bool bMustUnderstand = true;
};

// The Security header of a token; the digest computed as clients do.
inline std::string securityHeader(Token& t) {
  if (t.sNonce.empty()) {
    static unsigned iCounter = 0;
    t.sNonce = "nonce-" + std::to_string(::getpid()) + "-" + std::to_string(++iCounter) + "-" +
               std::to_string(std::time(nullptr));
  }
  if (t.created == 0) t.created = std::time(nullptr);
  const std::string sCreated = isoTime(t.created);
  const std::string sPassword = t.bDigest ? tesk_auth::passwordDigest(t.sNonce, sCreated, t.sPassword) : t.sPassword;
  std::string s = "<wsse:Security xmlns:wsse=\"" + kWsse + "\" xmlns:wsu=\"" + kWsu + "\"" +
                  (t.bMustUnderstand ? " SOAP-ENV:mustUnderstand=\"1\"" : "") + "><wsse:UsernameToken><wsse:Username>" +
                  t.sUser + "</wsse:Username><wsse:Password Type=\"" + kProfile +
                  (t.bDigest ? "#PasswordDigest" : "#PasswordText") + "\">" + sPassword + "</wsse:Password>";
  if (t.bNonce) s += "<wsse:Nonce>" + tesk_auth::base64Encode(t.sNonce) + "</wsse:Nonce>";
  s += "<wsu:Created>" + sCreated + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
  return s;
}

// Calculator's add(2, 3) with a header block (or none) and extra HTTP headers.
inline std::string addRequest(const std::string& sHeaderBlock, const std::vector<std::string>& extra = {}) {
  const std::string sBody =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
      (sHeaderBlock.empty() ? std::string() : "<SOAP-ENV:Header>" + sHeaderBlock + "</SOAP-ENV:Header>") +
      "<SOAP-ENV:Body><ns1:add xmlns:ns1=\"" + kCalcNs +
      "\"><a xsi:type=\"xsd:int\">2</a><b xsi:type=\"xsd:int\">3</b></ns1:add></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + kCalcNs + "#add\""};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return hosttest::request("POST", "/tesk/Calculator", headers, sBody);
}

// The text of the first element named tag (attributes allowed), or "".
inline std::string textOf(const std::string& sXml, const std::string& sTag) {
  std::size_t a = sXml.find("<" + sTag);
  while (a != std::string::npos && sXml[a + 1 + sTag.size()] != '>' && sXml[a + 1 + sTag.size()] != ' ')
    a = sXml.find("<" + sTag, a + 1);
  if (a == std::string::npos) return std::string();
  a = sXml.find('>', a);
  const std::size_t b = sXml.find("</" + sTag + ">", a);
  return a == std::string::npos || b == std::string::npos ? std::string() : sXml.substr(a + 1, b - a - 1);
}

// What a reply says: "5" for the sum, else its faultstring.
inline std::string outcome(const hosttest::HttpResponse& r) {
  const std::string sSum = textOf(r.body, "addReturn");
  return !sSum.empty() ? sSum : textOf(r.body, "faultstring");
}

}  // namespace authtest

#endif
