// File: AccessLog.h
// One line per request, appended to a file opened with O_APPEND: each line is
// written by a single write, so lines from many threads never interleave and
// no lock is taken. The format is the common log format followed by the time
// the request took in microseconds:
//   127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] "POST /tesk/Calculator HTTP/1.1" 200 512 87
// Control characters, quotes and backslashes of the request line are written
// as \xHH, so a request cannot forge lines of its own.
#ifndef TESK_HOST_ACCESSLOG_H
#define TESK_HOST_ACCESSLOG_H

#include <cstddef>
#include <string>
#include <string_view>

namespace teskhost {

class AccessLog {
 public:
  AccessLog() = default;
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return m_iFd >= 0; }

  // status 0: the connection closed before a reply was sent ("-" in the line).
  void write(std::string_view client, std::string_view method, std::string_view path,
             std::string_view version, int status, std::size_t bytes, long micros);

  // The line write() appends (without writing it), for tests.
  static std::string formatLine(std::string_view client, std::string_view method,
                                std::string_view path, std::string_view version, int status,
                                std::size_t bytes, long micros, long epochSeconds);

 private:
  int m_iFd = -1;
};

}  // namespace teskhost

#endif
