// File: AccessLog.h
// One line per request, appended to a file opened with O_APPEND: each line is
// written by a single write, so lines from many threads never interleave and
// no lock is taken. The format is the common log format (the request line
// with its query string as sent), then the time the request took in
// microseconds, the SOAPAction and the operation:
//   127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] "POST /tesk/Calculator HTTP/1.1" 200 512 87 "urn:Calc#add" "add"
// The SOAPAction is the header's value without its surrounding quotes (for
// SOAP 1.2, the action parameter of the Content-Type when there is one); the
// operation is the one the request names, by its SOAPAction or by the first
// element of its Body. Each is "-" when there is none (a page, a request
// without a SOAPAction, one whose operation is not known). Control
// characters, quotes and backslashes of the request line and of both names
// are written as \xHH, so a request cannot forge lines of its own.
#ifndef TESK_HOST_ACCESSLOG_H
#define TESK_HOST_ACCESSLOG_H

#include <cstddef>
#include <string>
#include <string_view>

namespace teskhost {

// What the access log tells of a SOAP request beyond its request line.
struct SoapNames {
  bool bAction = false;   // a SOAPAction (or a SOAP 1.2 action parameter) was sent
  std::string action;     // its value, without surrounding quotes
  std::string operation;  // the operation the request names; empty when not known

  // A SOAPAction value as the log keeps it: blanks and one pair of
  // surrounding quotes removed.
  static std::string_view unquoted(std::string_view action);
};

class AccessLog {
 public:
  AccessLog() = default;
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return m_iFd >= 0; }

  // status 0: the connection closed before a reply was sent ("-" in the line).
  // path: the request target as sent, query string and all.
  void write(std::string_view client, std::string_view method, std::string_view path, std::string_view version,
             int status, std::size_t bytes, long micros, const SoapNames& soap = SoapNames());

  // The line write() appends (without writing it), for tests.
  static std::string formatLine(std::string_view client, std::string_view method, std::string_view path,
                                std::string_view version, int status, std::size_t bytes, long micros, long epochSeconds,
                                const SoapNames& soap = SoapNames());

 private:
  int m_iFd = -1;
};

}  // namespace teskhost

#endif
