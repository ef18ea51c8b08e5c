// File: TeskTrace.cpp
#include "frame/TeskTrace.h"

#include <ctime>

#include "frame/TeskConfig.h"

// Appends diagnostic entries to one log file, which stays closed until one of the two open calls
// finds a path in the configuration. Each logtesk overload runs logthis for the head and text,
// adds its own value if it has one, then calls finish for the separator and flush. A failed
// logthis means no log is open, so the overload writes nothing more.
TeskTrace* g_pAT = nullptr;

namespace {

const char* levelWord(int iLevel) {
  switch (iLevel) {
    case 1: return "CRITICAL";
    case 2: return "WARN";
    case 3: return "INFO";
    case 4: return "TRIVIAL";
    default: return "UNKNOWN";
  }
}

const char kSeparator[] = "-------------------------------------------------";
// sizeof counts the terminating NUL, so 49 dashes give 50.
static_assert(sizeof(kSeparator) == 50, "49 dashes");

}  // namespace

TeskTrace::TeskTrace() : m_bLoggingOn(false), m_pFile(nullptr) {}

TeskTrace::~TeskTrace() {
  if (m_pFile) std::fclose(m_pFile);
}

int TeskTrace::open(const char* pcPath) {
  if (!pcPath) return -1;
  FILE* pFile = std::fopen(pcPath, "a");
  if (!pFile) return -1;
  // Opens happen at start-up only; an earlier handle is left as it is.
  m_pFile = pFile;
  m_bLoggingOn = true;
  return 0;
}

int TeskTrace::openFile() { return open(g_pConfig ? g_pConfig->getTeskConfProperty(CONF_LOG_FILE) : nullptr); }

int TeskTrace::openFileByClient() {
  return open(g_pConfig ? g_pConfig->getTeskConfProperty(CONF_CLIENT_LOG_FILE) : nullptr);
}

int TeskTrace::setFilePerm(const char*) { return 0; }

// Each step is a separate write. The line number and the level word are kept
// in locals so that requests on several threads never share them.
int TeskTrace::logthis(const char* pcLog, int iLevel, const char* pcFile, int iLine) {
  FILE* pFile = m_pFile;
  if (!m_bLoggingOn || !pFile) return -1;
  std::fprintf(pFile, "Severity Level : %s\n", levelWord(iLevel));

  // Starts empty so that a failed time conversion still prints a valid, blank time. On success
  // asctime_r puts its newline at index 24, and the NUL written there drops it.
  char acTime[32] = "";
  time_t now = std::time(nullptr);
  struct tm tmNow;
  // The 24-character calendar form, whatever the process locale.
  if (localtime_r(&now, &tmNow) && asctime_r(&tmNow, acTime)) acTime[24] = '\0';
  std::fprintf(pFile, "time : %s\n", acTime);
  std::fprintf(pFile, "file : %s\n", pcFile ? pcFile : "");
  std::fprintf(pFile, "line : %d\n", iLine);
  // No newline here: the overloads put their value straight after the colon, so text "count" with
  // value 7 reads "count:7".
  std::fprintf(pFile, "%s:", pcLog ? pcLog : "");
  return 0;
}

// Call only after logthis has returned 0, since m_pFile is used without a null check.
void TeskTrace::finish() {
  std::fprintf(m_pFile, "\n%s\n", kSeparator);
  std::fflush(m_pFile);
}

int TeskTrace::logtesk(const char* pcLog, int iLevel, const char* pcFile, int iLine) {
  if (logthis(pcLog, iLevel, pcFile, iLine) == 0) finish();
  return 0;
}

int TeskTrace::logtesk(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine) {
  if (logthis(pcLog, iLevel, pcFile, iLine) != 0) return -1;
  // fputs keeps any '%' in the caller's text literal.
  if (pcExtra) std::fputs(pcExtra, m_pFile);
  finish();
  return 0;
}

int TeskTrace::logtesk(const char* pcLog, int iValue, int iLevel, const char* pcFile, int iLine) {
  if (logthis(pcLog, iLevel, pcFile, iLine) != 0) return -1;
  std::fprintf(m_pFile, "%d", iValue);
  finish();
  return 0;
}

int TeskTrace::logtesk(const char* pcLog, double dValue, int iLevel, const char* pcFile, int iLine) {
  if (logthis(pcLog, iLevel, pcFile, iLine) != 0) return -1;
  std::fprintf(m_pFile, "%f", dValue);
  finish();
  return 0;
}

int TeskTrace::trace(const char* pcLog) {
  std::printf("DEBUG LINE :\n%s\n", pcLog ? pcLog : "");
  return 0;
}
