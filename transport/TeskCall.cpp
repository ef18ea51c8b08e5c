// File: TeskCall.cpp
// tesk-call: posts one SOAP envelope to an http:// or https:// endpoint through
// the client transport library and writes the reply body to standard output.
//   exit 0  a 2xx reply
//   exit 1  a SOAP fault or another HTTP error status (the body is still written)
//   exit 2  no reply: bad usage, unreadable input, connection failure, timeout,
//           a server certificate not accepted, a reply that is not HTTP or that
//           breaks off
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SOAPTransport.h"
#include "TeskGDefine.h"

// Carries one request from the command line to an exit status. main() sorts the arguments into
// Options and up to three positional values, makes a transport and hands both to call(). There the
// transport is configured first, then fed the envelope by sendEnvelope() and closed for output
// with finishOutput(), and only then is the reply read, piece by piece, to standard output.
// Messages about failures go to standard error, so they never mix with the reply body.
TESK_EXTERN_C int CreateInstance(SOAPTransport** ppInstance);
// Both declarations must match the definitions in TransportLibrary.cpp. A transport goes back
// through this function, so that the library that allocated it also deletes it.
TESK_EXTERN_C int DestroyInstance(SOAPTransport* pInstance);

namespace {

// The default timeouts and exit statuses are spelled out here as plain text; a change to Options
// or to the kExit constants has to be repeated in it.
const char kUsage[] =
    "usage: tesk-call [OPTIONS] URL SOAPACTION [FILE|-]\n"
    "\n"
    "Posts the SOAP envelope in FILE (standard input for - or when FILE is absent)\n"
    "to URL with the given SOAPAction and writes the reply body to standard output.\n"
    "URL is http://host[:port][/path] or https://host[:port][/path]; host may be a\n"
    "name, an IPv4 address or an IPv6 address in brackets. https uses TLS 1.2 or\n"
    "1.3 and checks that the server's certificate is trusted (the system's trusted\n"
    "certificates, or those of --cacert) and names the host of URL.\n"
    "\n"
    "Options:\n"
    "  --soap12              send as SOAP 1.2 (application/soap+xml; action=...)\n"
    "  --cacert FILE         trust the certificates in the PEM file FILE instead of\n"
    "                        the system's trusted certificates\n"
    "  --insecure            do not check the server's certificate or host name\n"
    "                        (for tests against self-made certificates only)\n"
    "  --connect-timeout MS  longest wait for the connection, the TLS handshake\n"
    "                        included (default 10000)\n"
    "  --timeout MS          longest wait for the server while sending the request\n"
    "                        or receiving the reply (default 60000)\n"
    "  --help                show this text\n"
    "\n"
    "Exit status: 0 for a 2xx reply; 1 for a SOAP fault or another HTTP error\n"
    "status (the reply body is still written); 2 when no reply could be had\n"
    "(connection failure, timeout, a server certificate not accepted, a reply\n"
    "that is not HTTP or breaks off) and for a usage error.\n";

constexpr int kExitOk = 0;
constexpr int kExitReplyError = 1;
// Shared by usage errors, so the status alone does not tell a bad option from an unreachable
// server.
constexpr int kExitNoReply = 2;

// Answers the exit status, so main() can report and leave in one statement.
int usageError(const char* pcWhat) {
  std::fprintf(stderr, "tesk-call: %s\n(tesk-call --help shows the usage)\n", pcWhat);
  return kExitNoReply;
}

// Takes decimal digits only, for a value from 1 to 86400000 (24 hours): "250" gives 250, while "",
// "0", "-5" and "1.5" are refused. *pOut is written on success only, so a refused value leaves the
// default in place.
bool parseMillis(const char* pc, int* pOut) {
  if (pc == nullptr || *pc == '\0') return false;
  long iValue = 0;
  for (; *pc != '\0'; ++pc) {
    if (*pc < '0' || *pc > '9') return false;
    iValue = iValue * 10 + (*pc - '0');
    // Checked after each digit, so the value is at most 86400000 before the next multiplication
    // and reaches at most 864000009, which fits a 32-bit long.
    if (iValue > 24L * 3600 * 1000) return false;
  }
  if (iValue <= 0) return false;
  *pOut = static_cast<int>(iValue);
  return true;
}

// Looks for a Fault element ("<Fault" or "<prefix:Fault") in the start of a reply.
bool looksLikeFault(const std::string& s) {
  for (size_t i = s.find("Fault"); i != std::string::npos; i = s.find("Fault", i + 1)) {
    const size_t iEnd = i + 5;
    // The name must end right here: "<Faults>" does not count, nor does a "Fault" cut off by the
    // end of the kept text.
    const bool bEndOk = iEnd < s.size() && std::strchr(" \t\r\n>/", s[iEnd]) != nullptr;
    if (!bEndOk || i == 0) continue;
    if (s[i - 1] == '<') return true;
    // Anything but a colon here rules the match out, such as the slash of "</Fault>".
    if (s[i - 1] != ':') continue;
    // Walks back from the colon to the start of the prefix. In "<soap:Fault>" i is 6 and j goes
    // from 5 down to 1, where the "<" before it confirms the element. In "</soap:Fault>" the walk
    // stops at the slash, and in an attribute value at the quote, so neither counts.
    size_t j = i - 1;
    while (j > 0 && s[j - 1] != '<' && std::strchr(" \t\r\n>/\"'=", s[j - 1]) == nullptr) --j;
    // j < i - 1 demands a prefix of at least one character, so "<:Fault" is no match.
    if (j > 0 && j < i - 1 && s[j - 1] == '<') return true;
  }
  return false;
}

// Feeds the envelope to the transport in NUL-terminated pieces.
int sendEnvelope(SOAPTransport* pTransport, std::FILE* pIn, const char* pcName) {
  // One byte more than is read at a time, to leave room for the terminating zero.
  static char buf[64 * 1024 + 1];
  size_t iTotal = 0;
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf - 1, pIn);
    if (n > 0) {
      // The transport takes zero-terminated pieces, so a zero byte inside the data would silently
      // cut the envelope short.
      if (std::memchr(buf, '\0', n) != nullptr) {
        std::fprintf(stderr, "tesk-call: %s holds a NUL byte\n", pcName);
        return -1;
      }
      buf[n] = '\0';
      if (pTransport->sendBytes(buf, buf) == STREAM_FAILED) {
        std::fprintf(stderr, "tesk-call: %s\n", pTransport->getLastErrorText());
        return -1;
      }
      iTotal += n;
    }
    // fread comes back short only at the end of the input or on an error; ferror below tells the
    // two apart.
    if (n < sizeof buf - 1) break;
  }
  if (std::ferror(pIn)) {
    std::fprintf(stderr, "tesk-call: cannot read %s: %s\n", pcName, std::strerror(errno));
    return -1;
  }
  if (iTotal == 0) {
    std::fprintf(stderr, "tesk-call: %s is empty: there is no envelope to send\n", pcName);
    return -1;
  }
  return 0;
}

// pcCAFile points into argv and is not owned.
struct Options {
  bool bSoap12 = false;
  int iConnectMillis = 10000;
  int iReadMillis = 60000;
  const char* pcCAFile = nullptr;  // null: the system's trusted certificates
  bool bInsecure = false;
};

// Answers the exit status on every path and leaves the transport for main() to release. All
// settings are made before any input is opened, so a bad URL or CA file is reported without
// waiting on standard input.
int call(SOAPTransport* pTransport, const char* pcUrl, const char* pcAction, const char* pcFile, const Options& o) {
  if (pTransport->setTlsTrust(o.pcCAFile, o.bInsecure ? 0 : 1) != 0) {
    std::fprintf(stderr, "tesk-call: %s\n", pTransport->getLastErrorText());
    return kExitNoReply;
  }
  if (pTransport->setEndpointUri(pcUrl) != 0) {
    std::fprintf(stderr, "tesk-call: %s: %s\n", pcUrl, pTransport->getLastErrorText());
    return kExitNoReply;
  }
  if (pTransport->setSoapAction(pcAction) != 0) {
    std::fprintf(stderr, "tesk-call: %s\n", pTransport->getLastErrorText());
    return kExitNoReply;
  }
  pTransport->setSoapVersion(o.bSoap12 ? 1 : 0);
  pTransport->setTimeouts(o.iConnectMillis, o.iReadMillis);

  const bool bStdin = pcFile == nullptr || std::strcmp(pcFile, "-") == 0;
  std::FILE* pIn = bStdin ? stdin : std::fopen(pcFile, "rb");
  if (pIn == nullptr) {
    std::fprintf(stderr, "tesk-call: cannot open %s: %s\n", pcFile, std::strerror(errno));
    return kExitNoReply;
  }
  const int iSent = sendEnvelope(pTransport, pIn, bStdin ? "standard input" : pcFile);
  if (!bStdin) std::fclose(pIn);
  // An envelope that was not read and sent completely never reaches finishOutput().
  if (iSent != 0) return kExitNoReply;

  pTransport->finishOutput();
  // An error code of 0 or above means failure here; a negative one means there was none.
  if (pTransport->getLastError() >= 0) {
    std::fprintf(stderr, "tesk-call: %s\n", pTransport->getLastErrorText());
    return kExitNoReply;
  }

  // The start of the body is kept to tell a SOAP fault from another error.
  std::string sHead;
  static char buf[64 * 1024];
  int iStatus;
  do {
    // n goes in as the room in buf and comes back as the number of bytes delivered, so it is set
    // anew each round.
    int n = static_cast<int>(sizeof buf);
    iStatus = pTransport->getBytes(buf, &n);
    // Bytes are written out before the status is looked at, so data that arrives with the final
    // status is not lost.
    if (n > 0) {
      if (std::fwrite(buf, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
        std::fprintf(stderr, "tesk-call: cannot write the reply: %s\n", std::strerror(errno));
        return kExitNoReply;
      }
      // Stops growing once it holds 65536 bytes. The last piece is added whole, so it stays below
      // twice that size however long the reply is.
      if (sHead.size() < sizeof buf) sHead.append(buf, static_cast<size_t>(n));
    }
  } while (iStatus == STREAM_HAS_DATA);
  // Output is buffered, so a full disk may show only now; without this check a truncated reply
  // could still exit with 0.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tesk-call: cannot write the reply: %s\n", std::strerror(errno));
    return kExitNoReply;
  }
  // Checked after the loop, so whatever arrived before the connection failed has already been
  // written.
  if (iStatus == STREAM_FAILED) {
    std::fprintf(stderr, "tesk-call: %s\n", pTransport->getLastErrorText());
    return kExitNoReply;
  }

  const int iCode = pTransport->getStatusCode();
  // Any 2xx status counts as success without a look at the body: 204 exits with 0, 302 with 1.
  if (iCode >= 200 && iCode < 300) return kExitOk;
  // Only the wording depends on this search; both branches exit with 1.
  if (looksLikeFault(sHead)) {
    std::fprintf(stderr, "tesk-call: the server answered with a SOAP fault (HTTP status %d)\n", iCode);
  } else {
    std::fprintf(stderr, "tesk-call: the server answered with HTTP status %d\n", iCode);
  }
  return kExitReplyError;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // URL, SOAPACTION and FILE in this order; a null FILE makes call() read standard input.
  const char* pcArgs[3] = {nullptr, nullptr, nullptr};
  int iArgs = 0;
  bool bOptions = true;
  for (int i = 1; i < argc; ++i) {
    const char* pc = argv[i];
    if (bOptions && std::strcmp(pc, "--") == 0) {
      // From here on each argument is positional, which allows a file name that starts with a
      // dash.
      bOptions = false;
    } else if (bOptions && std::strcmp(pc, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (bOptions && std::strcmp(pc, "--soap12") == 0) {
      o.bSoap12 = true;
    } else if (bOptions && std::strcmp(pc, "--insecure") == 0) {
      o.bInsecure = true;
    } else if (bOptions && std::strcmp(pc, "--cacert") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError("--cacert needs a file");
      o.pcCAFile = argv[++i];
    } else if (bOptions && (std::strcmp(pc, "--connect-timeout") == 0 || std::strcmp(pc, "--timeout") == 0)) {
      // The third character tells the two options apart: "--connect-timeout" has a c there,
      // "--timeout" a t.
      int* pTarget = pc[2] == 'c' ? &o.iConnectMillis : &o.iReadMillis;
      if (i + 1 >= argc || !parseMillis(argv[i + 1], pTarget)) {
        return usageError((std::string(pc) + " needs a number of milliseconds above 0").c_str());
      }
      // Steps over the value, which would otherwise be taken as the next argument.
      ++i;
    } else if (bOptions && pc[0] == '-' && pc[1] != '\0') {
      // A lone "-" does not come here; it is kept as a positional argument and means standard
      // input.
      return usageError((std::string("unknown option ") + pc).c_str());
    } else if (iArgs < 3) {
      pcArgs[iArgs++] = pc;
    } else {
      return usageError("too many arguments");
    }
  }
  if (iArgs < 2) return usageError("URL and SOAPACTION are needed");

  SOAPTransport* pTransport = nullptr;
  if (CreateInstance(&pTransport) != 0 || pTransport == nullptr) {
    std::fprintf(stderr, "tesk-call: cannot create a transport\n");
    return kExitNoReply;
  }
  const int iExit = call(pTransport, pcArgs[0], pcArgs[1], pcArgs[2], o);
  // Reached whatever call() answered, because call() returns its failures instead of exiting.
  DestroyInstance(pTransport);
  return iExit;
}
