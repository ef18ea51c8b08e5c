// File: TeskTrace.h
// The trace log: diagnostic entries appended to one file shared by the whole
// process. Until a log is opened (and when it cannot be), entries are dropped.
// Entries of concurrent requests may interleave; each write is whole.
//
// Callers use the macros at the end, which check g_pAT and name the source
// unit and line:  TESK_TRACE("SERVER_ENGINE_COULD_NOT_LOAD_SRV", 1);
#ifndef TESK_FRAME_TESKTRACE_H
#define TESK_FRAME_TESKTRACE_H

#include <cstdio>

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
  // file cannot be opened.
  int openFile();
  int openFileByClient();
  // Does nothing; 0.
  int setFilePerm(const char* pcPath);

  // Writes the head of an entry and the text: 0, or -1 when no log is open.
  int logthis(const char* pcLog, int iLevel, const char* pcFile, int iLine);
  // A whole entry; 0 in every case.
  int logtesk(const char* pcLog, int iLevel, const char* pcFile, int iLine);
  // A whole entry with an extra text (nothing for null), an int or a double
  // (six digits after the point): 0, or -1 when no log is open.
  int logtesk(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine);
  int logtesk(const char* pcLog, int iValue, int iLevel, const char* pcFile, int iLine);
  int logtesk(const char* pcLog, double dValue, int iLevel, const char* pcFile, int iLine);
  // Prints "DEBUG LINE :\n<text>\n" to standard output, never to the log; 0.
  int trace(const char* pcLog);

 private:
  int open(const char* pcPath);
  void finish();

  bool m_bLoggingOn;  // a log file has been opened
  FILE* m_pFile;      // owned; opened for appending, or null
};

extern TeskTrace* g_pAT;  // owned by the module; made by initialize_module

// Log through g_pAT when it exists.
#define TESK_TRACE(text, level)                                    \
  do {                                                             \
    if (g_pAT) g_pAT->logtesk((text), (level), __FILE__, __LINE__); \
  } while (0)
// With an extra text, an int or a double after the text's ':'.
#define TESK_TRACE_VALUE(text, value, level)                                \
  do {                                                                      \
    if (g_pAT) g_pAT->logtesk((text), (value), (level), __FILE__, __LINE__); \
  } while (0)

#endif
