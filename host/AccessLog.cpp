// File: AccessLog.cpp
#include "AccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace teskhost {
namespace {

// Printable ASCII passes through; other bytes become \x and two hex digits, so a newline is
// written as \x0a and a two-byte UTF-8 character as two escapes. The backslash is escaped too
// (\x5c), which keeps a literal \x0a sent by a client distinct from an escaped newline.
void appendEscaped(std::string* out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : s) {
    // Where char is signed, a byte such as 0xe9 is negative and would index kHex out of range
    // after the shift.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
      out->append("\\x");
      out->push_back(kHex[u >> 4]);
      out->push_back(kHex[u & 0xf]);
    } else {
      out->push_back(c);
    }
  }
}

}  // namespace

std::string_view SoapNames::unquoted(std::string_view action) {
  while (!action.empty() && (action.front() == ' ' || action.front() == '\t')) action.remove_prefix(1);
  while (!action.empty() && (action.back() == ' ' || action.back() == '\t')) action.remove_suffix(1);
  // The size check keeps a lone quote as it is, since one character cannot be both ends of a pair.
  // Blanks inside the quotes stay.
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"') action = action.substr(1, action.size() - 2);
  return action;
}

AccessLog::~AccessLog() {
  if (m_iFd >= 0) ::close(m_iFd);
}

bool AccessLog::open(const std::string& path, std::string* error) {
  m_iFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (m_iFd < 0) {
    *error = "cannot open the access log '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// The time comes in as an argument, so equal arguments give the same line in the same time zone
// and locale; write() passes the current time.
std::string AccessLog::formatLine(std::string_view client, std::string_view method, std::string_view path,
                                  std::string_view version, int status, std::size_t bytes, long micros,
                                  long epochSeconds, const SoapNames& soap) {
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm;
  ::localtime_r(&t, &tm);
  char when[64];
  std::strftime(when, sizeof(when), "%d/%b/%Y:%H:%M:%S %z", &tm);

  std::string line;
  line.reserve(160 + path.size() + soap.action.size() + soap.operation.size());
  appendEscaped(&line, client);
  line.append(" - - [").append(when).append("] \"");
  appendEscaped(&line, method);
  line.push_back(' ');
  appendEscaped(&line, path);
  line.push_back(' ');
  appendEscaped(&line, version);
  line.append("\" ");
  line.append(status > 0 ? std::to_string(status) : std::string("-"));
  line.push_back(' ');
  line.append(std::to_string(bytes));
  line.push_back(' ');
  line.append(std::to_string(micros));
  // The flag tells an empty name from an absent one: a SOAPAction sent as "" is logged as a pair
  // of quotes, a missing one as a bare -. The operation has no flag of its own, so empty means
  // absent.
  const auto appendName = [&line](bool bKnown, std::string_view name) {
    if (!bKnown) {
      line.append(" -");
      return;
    }
    line.append(" \"");
    appendEscaped(&line, name);
    line.push_back('"');
  };
  appendName(soap.bAction, soap.action);
  appendName(!soap.operation.empty(), soap.operation);
  line.push_back('\n');
  return line;
}

void AccessLog::write(std::string_view client, std::string_view method, std::string_view path, std::string_view version,
                      int status, std::size_t bytes, long micros, const SoapNames& soap) {
  // Without an open file the call does nothing, so callers need not ask isOpen() first.
  if (m_iFd < 0) return;
  std::string line =
      formatLine(client, method, path, version, status, bytes, micros, static_cast<long>(std::time(nullptr)), soap);
  // A short write of a log line is not worth failing a request for.
  ssize_t n = ::write(m_iFd, line.data(), line.size());
  (void)n;
}

}  // namespace teskhost
