// File: main.cpp
// tesk-admin: the command-line client of the administration service, and the
// writer of the users file.
//
//   tesk-admin [--url U] [--user NAME] deploy FILE | undeploy NAME | list
//   tesk-admin [--home DIR | --users-file FILE] [--roles R1,R2] passwd NAME
//
// The password comes from TESK_ADMIN_PASSWORD or is asked for on the terminal;
// it is never an argument (arguments are visible to every user of the
// machine). Requests carry it in a WS-Security UsernameToken (PasswordText,
// with a nonce and a creation time), so they are sent only over https or to a
// loopback address.
#include <expat.h>
#include <sys/random.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SOAPTransport.h"
#include "TeskConfigFile.h"
#include "TeskCredentials.h"
#include "TeskGDefine.h"

// The transport library supplies these two entry points. What CreateInstance hands out goes back
// through DestroyInstance and not through delete; call() pairs them with its local Release struct.
TESK_EXTERN_C int CreateInstance(SOAPTransport** ppInstance);
TESK_EXTERN_C int DestroyInstance(SOAPTransport* pInstance);

namespace {

// The default URL and the default timeout are written out here and set again in Options, so a
// change to one needs the same change in the other.
const char kUsage[] =
    "usage: tesk-admin [OPTIONS] deploy FILE      apply the deployment descriptor text in FILE\n"
    "       tesk-admin [OPTIONS] undeploy NAME    remove the deployed service NAME\n"
    "       tesk-admin [OPTIONS] list             list the deployed services\n"
    "       tesk-admin [OPTIONS] passwd NAME      write NAME's line in the users file\n"
    "\n"
    "deploy, undeploy and list call the administration service of a running\n"
    "server as a user with the role \"admin\". The password is taken from the\n"
    "environment variable TESK_ADMIN_PASSWORD or asked for on the terminal.\n"
    "It travels in a WS-Security UsernameToken, so the URL must be https or name\n"
    "a loopback address.\n"
    "\n"
    "Options:\n"
    "  --url URL          the administration service (default\n"
    "                     http://127.0.0.1:8080/tesk/Admin)\n"
    "  --user NAME        the administrator (default: $TESK_ADMIN_USER, else admin)\n"
    "  --cacert FILE      https: trust the certificates of the PEM file FILE\n"
    "  --insecure         https: check neither certificate nor host (tests only)\n"
    "  --timeout MS       longest wait for the server (default 60000)\n"
    "passwd:\n"
    "  --home DIR         the home whose tesk.conf names the users file (UsersFile;\n"
    "                     default $TESK_HOME)\n"
    "  --users-file FILE  the users file itself\n"
    "  --roles R1,R2      the user's roles (default: the roles the user has, none\n"
    "                     for a new user)\n"
    "  --help             show this text\n"
    "\n"
    "Exit status: 0 done; 1 the server refused (the reason is printed); 2 usage\n"
    "error or no answer.\n";

// Serves twice in call(): as the namespace of the operation element and, with "#" and the
// operation name added, as the SOAPAction.
const char kAdminNs[] = "http://tesk.example.org/Admin";
// These identifiers are compared as plain strings by whoever reads the header, so a single changed
// character makes the element or type a different one.
const char kWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char kPasswordText[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
const char kBase64Encoding[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// Status 1 comes only from call(), once a reply has been read: a fault, a body that is not XML or
// a status outside 200 to 299. Failures before that, and those of passwd, give 2: a missing
// terminal, no connection, a users file that cannot be written.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// Hands back the exit status so that callers can write "return usageError(...)" and leave in one
// statement.
int usageError(const std::string& sWhat) {
  std::fprintf(stderr, "tesk-admin: %s\n(tesk-admin --help shows the usage)\n", sWhat.c_str());
  return kExitUsage;
}

// Makes text fit for element content. Working one character at a time keeps the "&" of an inserted
// entity from being escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        // An XML parser turns a bare CR, or CR LF, into a single LF. As a character reference the
        // CR survives, so a descriptor with CR LF line ends arrives with the same bytes.
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The password: TESK_ADMIN_PASSWORD, or asked on the terminal without echo
// (twice when bConfirm).
bool readPassword(const char* pcPrompt, bool bConfirm, std::string* pPassword) {
  // A variable that is set wins over the terminal, even when it is empty, and bConfirm then has no
  // effect. An empty value counts as success here; passwd() turns it down itself.
  if (const char* pc = std::getenv("TESK_ADMIN_PASSWORD")) {
    *pPassword = pc;
    return true;
  }
  // The terminal is opened directly, so the question and the answer work even when standard input
  // or output is redirected.
  std::FILE* pTty = std::fopen("/dev/tty", "r+");
  if (pTty == nullptr) {
    std::fprintf(stderr, "tesk-admin: no terminal to ask for the password: set TESK_ADMIN_PASSWORD\n");
    return false;
  }
  auto ask = [pTty](const char* pcText, std::string* pOut) {
    std::fputs(pcText, pTty);
    std::fflush(pTty);
    struct termios old;
    // If the terminal settings cannot be read, echo is left alone and nothing is restored later;
    // the question is asked all the same.
    const bool bTerm = ::tcgetattr(fileno(pTty), &old) == 0;
    if (bTerm) {
      struct termios quiet = old;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(fileno(pTty), TCSAFLUSH, &quiet);
    }
    // At most 1023 characters of an answer are taken.
    char acLine[1024];
    const bool bRead = std::fgets(acLine, sizeof acLine, pTty) != nullptr;
    // Restored before the result of the read is looked at, so that end of input does not leave the
    // terminal without echo.
    if (bTerm) ::tcsetattr(fileno(pTty), TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the line break is written here; otherwise the next
    // output would continue on the prompt's line.
    std::fputs("\n", pTty);
    if (!bRead) return false;
    std::string s = acLine;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    *pOut = s;
    std::memset(acLine, 0, sizeof acLine);
    return true;
  };
  std::string sFirst, sSecond;
  bool bOk = ask(pcPrompt, &sFirst);
  if (bOk && bConfirm) {
    bOk = ask("Again: ", &sSecond);
    if (bOk && sFirst != sSecond) {
      std::fprintf(stderr, "tesk-admin: the passwords differ\n");
      bOk = false;
    }
  }
  std::fclose(pTty);
  // The caller's string is written only on success; after end of input or two different answers it
  // keeps what it had.
  if (bOk) *pPassword = sFirst;
  return bOk;
}

// True for an https URL or one whose host is a loopback address or localhost.
bool safeForPasswords(const std::string& sUrl) {
  if (sUrl.compare(0, 8, "https://") == 0) return true;
  if (sUrl.compare(0, 7, "http://") != 0) return false;
  std::string sHost = sUrl.substr(7);
  sHost = sHost.substr(0, sHost.find_first_of("/?#"));
  if (!sHost.empty() && sHost[0] == '[') {
    // An IPv6 host stands in brackets, and colons inside it do not start a port. For "[::1]:8080"
    // the "]" is at index 4, so 3 characters from index 1 give "::1". Without a "]" the length is
    // 0 and the empty host is refused.
    sHost = sHost.substr(1, sHost.find(']') == std::string::npos ? 0 : sHost.find(']') - 1);
    return sHost == "::1";
  }
  sHost = sHost.substr(0, sHost.find(':'));
  return sHost == "localhost" || sHost.compare(0, 4, "127.") == 0;
}

// ---------------------------------------------------------------------------
// The reply.

struct Reply {
  // Set at the start tag of Fault and never cleared, so call() can ask about it after the parse.
  bool bFault = false;
  std::string sFaultString;
  std::string sReturn;                             // the text of a deployReturn or undeployReturn
  std::vector<std::vector<std::string>> services;  // name provider scope library methods roles
  // Parsing state.
  std::string sText;
  int iDepth = 0;
  // Each flag is set by its start tag and cleared by the matching end tag, which is where sText is
  // copied to its field.
  bool bInFaultString = false, bInReturn = false, bInReason = false;
};

// Expat reports a name in a namespace as "uri|local" and any other name as it stands, so
// "uri|service" gives "service" and the plain attribute "name" stays "name". The last separator is
// the one that counts. The result points into the argument and lives no longer than it.
const char* localOf(const char* pcName) {
  const char* pc = std::strrchr(pcName, '|');  // expat's namespace separator
  return pc != nullptr ? pc + 1 : pcName;
}

// Names are matched without their namespace, so the reply may use any prefix and either SOAP
// version.
void XMLCALL onStart(void* pv, const XML_Char* pcName, const XML_Char** ppAttrs) {
  Reply* r = static_cast<Reply*>(pv);
  const std::string sLocal = localOf(pcName);
  ++r->iDepth;
  // Starting afresh at each tag means that a leaf element's end tag finds just that element's own
  // text in sText.
  r->sText.clear();
  if (sLocal == "Fault") r->bFault = true;
  if (sLocal == "faultstring") r->bInFaultString = true;
  // "Text" counts only inside a fault. Fault is the enclosing element, so its start tag has
  // already set bFault.
  if (sLocal == "Text" && r->bFault) r->bInReason = true;  // SOAP 1.2
  if (sLocal == "deployReturn" || sLocal == "undeployReturn") r->bInReturn = true;
  if (sLocal == "service") {
    // There are six cells in each row from the start; an attribute that the server leaves out is
    // an empty string, and main() can index 0 to 5 without a check. The order of kNames fixes
    // those indexes.
    std::vector<std::string> row(6);
    static const char* const kNames[] = {"name", "provider", "scope", "library", "methods", "roles"};
    for (int i = 0; ppAttrs[i] != nullptr; i += 2) {
      for (int k = 0; k < 6; ++k) {
        if (std::strcmp(localOf(ppAttrs[i]), kNames[k]) == 0) row[k] = ppAttrs[i + 1];
      }
    }
    r->services.push_back(row);
  }
}

void XMLCALL onEnd(void* pv, const XML_Char* pcName) {
  Reply* r = static_cast<Reply*>(pv);
  const std::string sLocal = localOf(pcName);
  --r->iDepth;
  if (r->bInFaultString && sLocal == "faultstring") {
    r->sFaultString = r->sText;
    r->bInFaultString = false;
  }
  if (r->bInReason && sLocal == "Text") {
    // SOAP 1.2 may give the reason in several languages, each in its own Text; the first one that
    // is not empty is kept.
    if (r->sFaultString.empty()) r->sFaultString = r->sText;
    r->bInReason = false;
  }
  if (r->bInReturn && (sLocal == "deployReturn" || sLocal == "undeployReturn")) {
    r->sReturn = r->sText;
    r->bInReturn = false;
  }
}

// Expat may deliver one run of text in several pieces, for instance around an entity, hence append
// and not assign.
void XMLCALL onText(void* pv, const XML_Char* pc, int n) {
  static_cast<Reply*>(pv)->sText.append(pc, static_cast<std::size_t>(n));
}

// False when the body is not well-formed XML. *pReply may then be partly filled, so call() does
// not look at it in that case.
bool parseReply(const std::string& sBody, Reply* pReply) {
  XML_Parser p = XML_ParserCreateNS("UTF-8", '|');
  if (p == nullptr) return false;
  XML_SetUserData(p, pReply);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  // The 1 marks the body as complete, so an empty or cut-off body is an error and not a wait for
  // more.
  const bool bOk = XML_Parse(p, sBody.data(), static_cast<int>(sBody.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return bOk;
}

// ---------------------------------------------------------------------------
// One call.

struct Options {
  std::string sUrl = "http://127.0.0.1:8080/tesk/Admin";
  std::string sUser;
  // Points into argv, so there is nothing to free. Null when --cacert is not given, and passed on
  // as such.
  const char* pcCAFile = nullptr;
  bool bInsecure = false;
  int iReadMillis = 60000;
};

// Builds the Header element for one request. It uses the SOAP-ENV prefix that call() declares on
// the envelope, so the text cannot be parsed alone. The nonce and time are new at each call:
// WSSecurityTest shows the handler refusing a token that it has already seen. mustUnderstand makes
// a server that does not process the header refuse the request instead of ignoring it.
std::string securityHeader(const std::string& sUser, const std::string& sPassword) {
  // Raw bytes, zeros included, which is why the string for base64Encode is made with an explicit
  // length. 16 bytes become 24 characters.
  unsigned char acNonce[16];
  if (::getrandom(acNonce, sizeof acNonce, 0) != static_cast<ssize_t>(sizeof acNonce)) return std::string();
  char acCreated[32];
  const std::time_t now = std::time(nullptr);
  struct tm t;
  ::gmtime_r(&now, &t);
  // UTC, as the closing Z says. The text is 20 characters long, so it fits the buffer with its
  // terminator.
  std::strftime(acCreated, sizeof acCreated, "%Y-%m-%dT%H:%M:%SZ", &t);
  return std::string("<SOAP-ENV:Header><wsse:Security xmlns:wsse=\"") + kWsse +
         "\" SOAP-ENV:mustUnderstand=\"1\"><wsse:UsernameToken><wsse:Username>" + escaped(sUser) +
         "</wsse:Username><wsse:Password Type=\"" + kPasswordText + "\">" + escaped(sPassword) +
         "</wsse:Password><wsse:Nonce EncodingType=\"" + kBase64Encoding + "\">" +
         tesk_auth::base64Encode(std::string(reinterpret_cast<char*>(acNonce), sizeof acNonce)) +
         "</wsse:Nonce><wsu:Created xmlns:wsu=\"" + kWsu + "\">" + acCreated +
         "</wsu:Created></wsse:UsernameToken></wsse:Security></SOAP-ENV:Header>";
}

// Calls one operation; the reply in *pReply. An exit status.
int call(const Options& o, const std::string& sOperation, const std::string& sParams, Reply* pReply) {
  // Checked before the password is asked for, so that nobody types one for a URL that will be
  // refused.
  if (!safeForPasswords(o.sUrl))
    return usageError("the password would travel in clear text: use an https URL or a loopback address");
  std::string sPassword;
  if (!readPassword(("Password of " + o.sUser + ": ").c_str(), false, &sPassword)) return kExitUsage;
  // sParams goes in unchanged as markup; callers must have passed their values through escaped()
  // already.
  std::string sEnvelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
      securityHeader(o.sUser, sPassword) + "<SOAP-ENV:Body><ns1:" + sOperation + " xmlns:ns1=\"" + kAdminNs + "\">" +
      sParams + "</ns1:" + sOperation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::fill(sPassword.begin(), sPassword.end(), '\0');

  SOAPTransport* pTransport = nullptr;
  if (CreateInstance(&pTransport) != 0 || pTransport == nullptr) {
    std::fprintf(stderr, "tesk-admin: no client transport\n");
    return kExitUsage;
  }
  // Gives the transport back on each of the returns below. It is declared after the null check, so
  // it has an instance to release.
  struct Release {
    SOAPTransport* p;
    ~Release() { DestroyInstance(p); }
  } release{pTransport};
  const std::string sAction = std::string(kAdminNs) + "#" + sOperation;
  // Certificate and host are checked unless --insecure was given. The chain stops at the first
  // step that fails.
  if (pTransport->setTlsTrust(o.pcCAFile, o.bInsecure ? 0 : 1) != 0 ||
      pTransport->setEndpointUri(o.sUrl.c_str()) != 0 || pTransport->setSoapAction(sAction.c_str()) != 0) {
    std::fprintf(stderr, "tesk-admin: %s\n", pTransport->getLastErrorText());
    return kExitUsage;
  }
  // Only the second value follows --timeout; the first is fixed.
  pTransport->setTimeouts(10000, o.iReadMillis);
  const int iSent = pTransport->sendBytes(sEnvelope.c_str(), sEnvelope.c_str());
  // The envelope carries the password, so it is overwritten whether or not the send worked. It
  // cannot be sent again after this; a retry would have to build a new one.
  std::fill(sEnvelope.begin(), sEnvelope.end(), '\0');
  if (iSent == STREAM_FAILED) {
    std::fprintf(stderr, "tesk-admin: %s\n", pTransport->getLastErrorText());
    return kExitUsage;
  }
  pTransport->finishOutput();
  // finishOutput's outcome is read from the last error, where 0 or more counts as a failure.
  if (pTransport->getLastError() >= 0) {
    std::fprintf(stderr, "tesk-admin: %s\n", pTransport->getLastErrorText());
    return kExitUsage;
  }
  std::string sBody;
  char acBuffer[16384];
  int iStatus;
  do {
    // The size goes in and the number of bytes read comes out through the same variable, so it
    // must be set again on each round.
    int n = static_cast<int>(sizeof acBuffer);
    iStatus = pTransport->getBytes(acBuffer, &n);
    // Appended before the status is judged, so that bytes arriving together with the final status
    // are not lost.
    if (n > 0) sBody.append(acBuffer, static_cast<std::size_t>(n));
  } while (iStatus == STREAM_HAS_DATA);
  if (iStatus == STREAM_FAILED) {
    std::fprintf(stderr, "tesk-admin: %s\n", pTransport->getLastErrorText());
    return kExitUsage;
  }
  const int iCode = pTransport->getStatusCode();
  // The body is read before the HTTP status is judged, because a fault usually comes with status
  // 500 and its text says more than the number. A fault is a refusal even under status 200; the
  // plain status check below catches XML replies without a fault.
  if (!parseReply(sBody, pReply)) {
    std::fprintf(stderr, "tesk-admin: the server answered HTTP status %d without a SOAP reply\n", iCode);
    return kExitRefused;
  }
  if (pReply->bFault) {
    std::fprintf(stderr, "tesk-admin: refused (HTTP status %d): %s\n", iCode, pReply->sFaultString.c_str());
    return kExitRefused;
  }
  if (iCode < 200 || iCode >= 300) {
    std::fprintf(stderr, "tesk-admin: the server answered HTTP status %d\n", iCode);
    return kExitRefused;
  }
  return kExitOk;
}

// Writes one user's line without calling the server. sHome matters only when sUsersFile is empty.
// A null pcRoles means that --roles was not given, which is not the same as an empty list.
int passwd(const std::string& sHome, const std::string& sUsersFile, const char* pcRoles, const std::string& sName) {
  std::string sPath = sUsersFile;
  if (sPath.empty()) {
    sPath = tesk_auth::confValue(sHome, CONF_USERS_FILE);
    if (sPath.empty())
      return usageError("no users file: tesk.conf of the home names no UsersFile (or give --users-file)");
  }
  if (!tesk_auth::validName(sName)) return usageError("a user name of letters, digits and . _ @ - is expected");
  tesk_auth::User user;
  user.sName = sName;
  tesk_auth::Credentials existing;
  // Loaded only to look up the roles the user has now; writeUser is given the path and the one
  // user, not this object.
  existing.load(sPath, nullptr);
  if (pcRoles != nullptr) {
    // Given roles replace the old ones and are not added to them: for a user with "calc,ops",
    // --roles ops leaves "ops", while no --roles keeps both.
    if (!tesk_auth::splitRoles(pcRoles, &user.roles))
      return usageError("roles of letters, digits and . _ @ - separated by commas are expected");
  } else if (const tesk_auth::User* pOld = existing.find(sName)) {
    user.roles = pOld->roles;
  }
  std::string sPassword;
  // Asked twice on the terminal, since a typing error in a hidden new password would otherwise
  // show only at the next login.
  if (!readPassword(("New password of " + sName + ": ").c_str(), true, &sPassword)) return kExitUsage;
  if (sPassword.empty()) return usageError("an empty password is not accepted");
  user.sHash = tesk_auth::hashPassword(sPassword);
  std::fill(sPassword.begin(), sPassword.end(), '\0');
  // An empty hash is how hashPassword reports failure; stopping here keeps it out of the users
  // file.
  if (user.sHash.empty()) {
    std::fprintf(stderr, "tesk-admin: the password could not be hashed\n");
    return kExitUsage;
  }
  std::string sError;
  if (!tesk_auth::Credentials::writeUser(sPath, user, &sError)) {
    std::fprintf(stderr, "tesk-admin: %s\n", sError.c_str());
    return kExitUsage;
  }
  std::printf("%s: %s with roles '%s'\n", sPath.c_str(), sName.c_str(), tesk_auth::joinRoles(user.roles).c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string sHome, sUsersFile;
  const char* pcRoles = nullptr;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string s = argv[i];
    // Takes the next argument as the option's value and moves i, which it holds by reference, so
    // that the loop skips it. In "--user bob list", i goes from 1 to 2 and the loop carries on
    // with "list". Null when the option is the last argument; a value that begins with "-" is
    // taken like any other.
    auto value = [&](const char* pcWhat) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)pcWhat;
      return argv[++i];
    };
    if (s == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (s == "--url") {
      const char* pc = value("a URL");
      if (pc == nullptr) return usageError("--url needs a URL");
      o.sUrl = pc;
    } else if (s == "--user") {
      const char* pc = value("a name");
      if (pc == nullptr) return usageError("--user needs a name");
      o.sUser = pc;
    } else if (s == "--cacert") {
      o.pcCAFile = value("a file");
      if (o.pcCAFile == nullptr) return usageError("--cacert needs a file");
    } else if (s == "--insecure") {
      o.bInsecure = true;
    } else if (s == "--timeout") {
      const char* pc = value("milliseconds");
      if (pc == nullptr || std::atoi(pc) <= 0) return usageError("--timeout needs milliseconds above 0");
      o.iReadMillis = std::atoi(pc);
    } else if (s == "--home") {
      const char* pc = value("a folder");
      if (pc == nullptr) return usageError("--home needs a folder");
      sHome = pc;
    } else if (s == "--users-file") {
      const char* pc = value("a file");
      if (pc == nullptr) return usageError("--users-file needs a file");
      sUsersFile = pc;
    } else if (s == "--roles") {
      pcRoles = value("roles");
      if (pcRoles == nullptr) return usageError("--roles needs a list");
    } else if (s == "--password" || s.compare(0, 11, "--password=") == 0) {
      // Has its own message in place of "unknown option", and is tested wherever it stands on the
      // command line. The comparison of 11 characters also catches the form with "=".
      return usageError("a password is never an argument: set TESK_ADMIN_PASSWORD or answer the prompt");
    } else if (s.size() > 1 && s[0] == '-' && args.empty()) {
      return usageError("unknown option " + s);
    } else {
      // Once the command is there, an unknown word with a leading "-" is an operand, so "undeploy
      // -x" names the service "-x". The options known above are still recognised after the
      // command.
      args.push_back(s);
    }
  }
  // The order is --user, then the environment, then "admin". An empty value counts as not given in
  // both places.
  if (o.sUser.empty()) {
    const char* pc = std::getenv("TESK_ADMIN_USER");
    o.sUser = pc != nullptr && *pc != '\0' ? pc : "admin";
  }
  if (args.empty()) return usageError("no command");
  const std::string& sCommand = args[0];
  // Counts the operands after the command: "passwd alice" has size 2, so needs(1) holds. One too
  // many is an error just like one too few.
  auto needs = [&](std::size_t n) { return args.size() == n + 1; };

  // Handled before anything that concerns a reply, as this command works on a local file and needs
  // no running server.
  if (sCommand == "passwd") {
    if (!needs(1)) return usageError("passwd needs a user name");
    return passwd(sHome, sUsersFile, pcRoles, args[1]);
  }
  Reply reply;
  if (sCommand == "deploy") {
    if (!needs(1)) return usageError("deploy needs a descriptor file");
    // Binary mode keeps the descriptor's bytes as they are; escaped() then carries its markup as
    // the text of one string parameter.
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return usageError("cannot read " + args[1] + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    const int iExit =
        call(o, "deploy", "<descriptor xsi:type=\"xsd:string\">" + escaped(text.str()) + "</descriptor>", &reply);
    if (iExit == kExitOk) std::printf("%s\n", reply.sReturn.c_str());
    return iExit;
  }
  if (sCommand == "undeploy") {
    if (!needs(1)) return usageError("undeploy needs a service name");
    const int iExit = call(o, "undeploy", "<name xsi:type=\"xsd:string\">" + escaped(args[1]) + "</name>", &reply);
    if (iExit == kExitOk) std::printf("%s\n", reply.sReturn.c_str());
    return iExit;
  }
  if (sCommand == "list") {
    if (!needs(0)) return usageError("list takes no argument");
    const int iExit = call(o, "list", "", &reply);
    if (iExit != kExitOk) return iExit;
    // The heading and the rows share one set of column widths, so both formats must change
    // together. The last column has no width and may be as long as it likes.
    std::printf("%-20s %-13s %-12s %-40s %-10s %s\n", "SERVICE", "PROVIDER", "SCOPE", "LIBRARY", "ROLES", "METHODS");
    for (const auto& row : reply.services) {
      // Roles, cell 5, are printed before methods, cell 4, to match the heading. A service without
      // roles shows "-", so the column is not blank.
      std::printf("%-20s %-13s %-12s %-40s %-10s %s\n", row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(),
                  row[5].empty() ? "-" : row[5].c_str(), row[4].c_str());
    }
    return kExitOk;
  }
  return usageError("unknown command " + sCommand);
}
