// File: TeskTrace.cpp
#include "frame/TeskTrace.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "TeskConfigFile.h"
#include "TeskError.h"
#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"

// Null until ModuleInitialize makes the object and again once ModuleUnInitialize has destroyed it,
// which is why the trace macros test it before each call.
TeskTrace* g_pAT = nullptr;

namespace {

const char* levelWord(int iLevel) {
  switch (iLevel) {
    case 1:
      return "CRITICAL";
    case 2:
      return "WARN";
    case 3:
      return "INFO";
    case 4:
      return "TRIVIAL";
    default:
      return "UNKNOWN";
  }
}

// The raising code writes a code's name at the critical level whatever the
// code; a request refused for the client's own mistake is no failure of the
// server.
bool namesClientMistake(const char* pcLog) {
  if (pcLog == nullptr) return false;
  // The length 7 compares just the prefix, so whatever follows "CLIENT_" matches; the other names
  // must match in full.
  return std::strncmp(pcLog, "CLIENT_", 7) == 0 || std::strcmp(pcLog, "SOAP_VERSION_MISMATCH") == 0 ||
         std::strcmp(pcLog, "SOAP_MUSTUNDERSTAND") == 0 ||
         std::strcmp(pcLog, "TESKC_NODE_VALUE_MISMATCH_EXCEPTION") == 0;
}

// The file's own name: the build machine's folders tell a reader nothing.
const char* baseName(const char* pcFile) {
  if (pcFile == nullptr) return "";
  const char* pcSlash = std::strrchr(pcFile, '/');
  return pcSlash != nullptr ? pcSlash + 1 : pcFile;
}

// Appends pc up to its terminating NUL, which must be there. With bField set a blank is escaped
// too, since blanks separate the name=value fields: "a b" becomes a\x20b.
void appendEscaped(std::string& rOut, const char* pc, bool bField) {
  static const char kHex[] = "0123456789abcdef";
  for (; *pc != '\0'; ++pc) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test;
    // as unsigned they are copied unchanged, which keeps UTF-8 text readable.
    const unsigned char c = static_cast<unsigned char>(*pc);
    if (c == '\n') {
      rOut += "\\n";
    } else if (c == '\r') {
      rOut += "\\r";
    } else if (c == '\t') {
      rOut += "\\t";
    } else if (c < 0x20 || c == 0x7f || (bField && c == ' ')) {
      rOut += "\\x";
      // High half first, then low: byte 0x1b gives 1 and 11, written as \x1b.
      rOut += kHex[c >> 4];
      rOut += kHex[c & 15];
    } else {
      rOut += static_cast<char>(c);
    }
  }
}

void appendField(std::string& rOut, const char* pcName, const char* pcValue) {
  if (pcValue == nullptr || *pcValue == '\0') return;
  rOut += pcName;
  rOut += '=';
  appendEscaped(rOut, pcValue, true);
  rOut += ' ';
}

// Builds the time in three steps because strftime has no milliseconds: date and time fill 19
// characters, ".%03d" goes in at that offset (123456 microseconds give .123), and the UTC offset
// follows. If localtime_r fails, nothing is appended.
void appendTime(std::string& rOut) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm tmNow;
  char acTime[64] = "";
  if (localtime_r(&now.tv_sec, &tmNow) != nullptr) {
    const size_t n = std::strftime(acTime, sizeof acTime, "%Y-%m-%dT%H:%M:%S", &tmNow);
    std::snprintf(acTime + n, sizeof acTime - n, ".%03d", static_cast<int>(now.tv_usec / 1000));
    const size_t m = std::strlen(acTime);
    std::strftime(acTime + m, sizeof acTime - m, "%z", &tmNow);
  }
  rOut += acTime;
}

}  // namespace

TeskTrace::TeskTrace() : m_bLoggingOn(false), m_pFile(nullptr), m_iLevel(TESK_TRACE_WARN) {}

TeskTrace::~TeskTrace() {
  if (m_pFile) std::fclose(m_pFile);
}

void TeskTrace::setLevel(int iLevel) {
  // A level outside 1 to 4 is ignored and the current one stays. Relaxed order is enough, as no
  // other data is published through the level.
  if (iLevel >= TESK_TRACE_CRITICAL && iLevel <= TESK_TRACE_TRIVIAL) m_iLevel.store(iLevel, std::memory_order_relaxed);
}

int TeskTrace::open(const char* pcPath) {
  if (!pcPath) return -1;
  FILE* pFile = std::fopen(pcPath, "a");
  if (!pFile) return -1;
  // Opens happen at start-up only; an earlier handle is left as it is.
  m_pFile = pFile;
  // Must be set before the level is examined: write() drops entries while it is false, and the
  // LogLevel warning below would be lost.
  m_bLoggingOn = true;
  const char* pcLevel = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_LOG_LEVEL) : nullptr;
  const int iLevel = TeskConfigFile::logLevel(pcLevel);
  if (iLevel > 0) {
    setLevel(iLevel);
  } else {
    setLevel(TESK_TRACE_WARN);
    write("LogLevel names no level (CRITICAL, WARN, INFO or TRIVIAL); WARN is used", pcLevel, TESK_TRACE_WARN, __FILE__,
          __LINE__);
  }
  return 0;
}

int TeskTrace::openFile() { return open(g_pConfig ? g_pConfig->getTeskConfProperty(CONF_LOG_FILE) : nullptr); }

int TeskTrace::openFileByClient() {
  return open(g_pConfig ? g_pConfig->getTeskConfProperty(CONF_CLIENT_LOG_FILE) : nullptr);
}

int TeskTrace::setFilePerm(const char*) { return 0; }

int TeskTrace::fileDescriptor() const { return m_pFile != nullptr ? fileno(m_pFile) : -1; }

int TeskTrace::levelOfCode(int iCode) {
  // The range test depends on the numeric order of the error codes: a code placed between these
  // two becomes a WARN.
  if ((iCode >= SOAP_VERSION_MISMATCH && iCode <= CLIENT_HANDLER_FAILED) ||
      iCode == TESKC_NODE_VALUE_MISMATCH_EXCEPTION)
    return TESK_TRACE_WARN;
  if (iCode == TESKC_SERVICE_THROWN_EXCEPTION) return TESK_TRACE_INFO;
  return TESK_TRACE_CRITICAL;
}

std::string TeskTrace::formatEntry(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine) {
  std::string sLine;
  sLine.reserve(160);
  appendTime(sLine);
  sLine += ' ';
  sLine += levelWord(iLevel);
  sLine += " [";
  sLine += baseName(pcFile);
  sLine += ':';
  sLine += std::to_string(iLine);
  sLine += "] ";
  if (const TeskRequestContext* pRequest = TeskRequestScope::current()) {
    appendField(sLine, "service", pRequest->pcService);
    appendField(sLine, "operation", pRequest->pcOperation);
    appendField(sLine, "client", pRequest->pcClient);
    if (!pRequest->sUser.empty()) appendField(sLine, "user", pRequest->sUser.c_str());
  }
  // Blanks stay as they are here, because the text is no longer a name=value field. The ':'
  // follows even when there is no extra text.
  appendEscaped(sLine, pcLog != nullptr ? pcLog : "", false);
  sLine += ':';
  if (pcExtra != nullptr && *pcExtra != '\0') {
    sLine += ' ';
    appendEscaped(sLine, pcExtra, false);
  }
  sLine += '\n';
  return sLine;
}

int TeskTrace::write(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine) {
  FILE* pFile = m_pFile;
  if (!m_bLoggingOn || !pFile) return -1;
  // Lowered before the level test, so with LogLevel CRITICAL such an entry becomes 2, exceeds 1
  // and is dropped with result 0.
  if (iLevel == TESK_TRACE_CRITICAL && namesClientMistake(pcLog)) iLevel = TESK_TRACE_WARN;
  if (iLevel > getLevel()) return 0;
  const std::string sLine = formatEntry(pcLog, pcExtra, iLevel, pcFile, iLine);
  // One write per entry: the stream's own lock keeps entries whole.
  std::fwrite(sLine.data(), 1, sLine.size(), pFile);
  // Hands the entry to the system at once, so a later crash of the process does not lose it and
  // direct writes through fileDescriptor() land after it.
  std::fflush(pFile);
  return 0;
}

int TeskTrace::logthis(const char* pcLog, int iLevel, const char* pcFile, int iLine) {
  return write(pcLog, nullptr, iLevel, pcFile, iLine);
}

int TeskTrace::logtesk(const char* pcLog, int iLevel, const char* pcFile, int iLine) {
  // The result is dropped on purpose: this overload answers 0 even when no log is open.
  write(pcLog, nullptr, iLevel, pcFile, iLine);
  return 0;
}

int TeskTrace::logtesk(const char* pcLog, const char* pcExtra, int iLevel, const char* pcFile, int iLine) {
  return write(pcLog, pcExtra, iLevel, pcFile, iLine);
}

int TeskTrace::logtesk(const char* pcLog, int iValue, int iLevel, const char* pcFile, int iLine) {
  if (!m_bLoggingOn) return -1;
  return write(pcLog, std::to_string(iValue).c_str(), iLevel, pcFile, iLine);
}

int TeskTrace::logtesk(const char* pcLog, double dValue, int iLevel, const char* pcFile, int iLine) {
  if (!m_bLoggingOn) return -1;
  // Large enough for any double: the longest "%f" text has a sign, 309 digits, the point, six
  // decimals and the NUL, 318 characters in all.
  char acValue[352];
  std::snprintf(acValue, sizeof acValue, "%f", dValue);
  return write(pcLog, acValue, iLevel, pcFile, iLine);
}

int TeskTrace::trace(const char* pcLog) {
  // Needs no open log, so initialize_module can use it when a client's configuration cannot be
  // read.
  std::printf("DEBUG LINE :\n%s\n", pcLog ? pcLog : "");
  return 0;
}
