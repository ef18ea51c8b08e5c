// File: TeskTrace.h
// The trace log: diagnostic entries appended to one file shared by the whole
// process. Until a log is opened (and when it cannot be), entries are dropped.
//
// One line per entry, written whole with one write, so entries of concurrent
// requests never mix:
//
//   2025-01-05T10:20:30.123+0100 CRITICAL [HandlerLoader.cpp:57] service=Calc operation=add client=127.0.0.1 DLOPEN
//   FAILED: library '/x/libcalc.so': ...
//
// the local time with milliseconds and the UTC offset, the level's word, the
// reporting source file (its name only) and line, the service, operation,
// client address and authenticated user of the request the thread serves
// (each left out when unknown; TeskRequestContext.h), the entry's text and ':', and the extra
// text or value after a blank. Control characters are written as \n, \r, \t
// or \xHH, and blanks inside the request's values as \x20, so an entry is
// always one line and its fields stay apart.
//
// Levels: 1 CRITICAL, the server cannot do its work (start-up, a library, a
// service that fails or crashes); 2 WARN, a request refused for the client's
// mistake, a handler failure, a doubtful deployment; 3 INFO; 4 TRIVIAL.
// Entries above the level set by "LogLevel" in tesk.conf (default WARN) are
// not written. An entry whose text is the name of a code that a client's
// request causes (CLIENT_..., SOAP_VERSION_MISMATCH, SOAP_MUSTUNDERSTAND,
// TESKC_NODE_VALUE_MISMATCH_EXCEPTION) is written as WARN even when it is
// traced at CRITICAL, as raising code does for every code.
//
// Callers use the macros at the end, which check g_pAT and name the source
// unit and line:  TESK_TRACE("SERVER_ENGINE_COULD_NOT_LOAD_SRV", 1);
#ifndef TESK_FRAME_TESKTRACE_H
#define TESK_FRAME_TESKTRACE_H

#include <atomic>
#include <cstdio>
#include <string>

// Levels: 1 CRITICAL, 2 WARN, 3 INFO, 4 TRIVIAL.
enum { TESK_TRACE_CRITICAL = 1, TESK_TRACE_WARN = 2, TESK_TRACE_INFO = 3, TESK_TRACE_TRIVIAL = 4 };

class TeskTrace {
 public:
  TeskTrace();
  virtual ~TeskTrace();  // closes the log
  TeskTrace(const TeskTrace&) = delete;
  TeskTrace& operator=(const TeskTrace&) = delete;

  // Opens the file named by "LogPath" (openFile) or "ClientLogPath"
  // (openFileByClient) for appending: 0, or -1 when the key is unset or the
  // file cannot be opened. Takes the level from "LogLevel"; a value that names
  // no level keeps WARN and says so in the log.
  int openFile();
  int openFileByClient();
  // Does nothing; 0.
  int setFilePerm(const char* pcPath);

  // Writes an entry with the text alone: 0 (also when its level is not
  // logged), or -1 when no log is open (nothing written).
  int logthis(const char* pcLog, int iLevel, const char* pcFile, int iLine);
  // The same; 0 in every case.
  int logtesk(const char* pcLog, int iLevel, const char* pcFile, int iLine);
  // An entry with an extra text (nothing for null), an int or a double (six
  // digits after the point): 0, or -1 when no log is open.
  int logtesk(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine);
  int logtesk(const char* pcLog, int iValue, int iLevel, const char* pcFile, int iLine);
  int logtesk(const char* pcLog, double dValue, int iLevel, const char* pcFile, int iLine);
  // Prints "DEBUG LINE :\n<text>\n" to standard output, never to the log; 0.
  int trace(const char* pcLog);

  // The most detailed level written (1 to 4).
  int getLevel() const { return m_iLevel.load(std::memory_order_relaxed); }
  void setLevel(int iLevel);
  // Whether an entry of that level would be written now.
  bool isLogged(int iLevel) const { return m_bLoggingOn && iLevel <= getLevel(); }

  // The whole line of an entry, newline included, as it would be written now
  // on this thread (also when no log is open).
  static std::string formatEntry(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine);
  // The level an error code's entries deserve: WARN for the codes a client's
  // request causes, INFO for a fault the service raised on purpose, CRITICAL
  // for the rest.
  static int levelOfCode(int iCode);
  // The descriptor of the open log, or -1; for writers that cannot use the
  // buffered file (the crash report).
  int fileDescriptor() const;

 private:
  int open(const char* pcPath);
  int write(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine);

  bool m_bLoggingOn;          // a log file has been opened
  FILE* m_pFile;              // owned; opened for appending, or null
  std::atomic<int> m_iLevel;  // the most detailed level written
};

extern TeskTrace* g_pAT;  // owned by the module; made by initialize_module

// Log through g_pAT when it exists.
#define TESK_TRACE(text, level)                                     \
  do {                                                              \
    if (g_pAT) g_pAT->logtesk((text), (level), __FILE__, __LINE__); \
  } while (0)
// With an extra text, an int or a double after the text's ':'.
#define TESK_TRACE_VALUE(text, value, level)                                 \
  do {                                                                       \
    if (g_pAT) g_pAT->logtesk((text), (value), (level), __FILE__, __LINE__); \
  } while (0)

#endif
