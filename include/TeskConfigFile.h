/*
 * File: TeskConfigFile.h
 * tesk.conf, the one configuration file of the engine and its hosts: every key
 * with its default, and the reader that the engine and every host share, so
 * that both read the file the same way. Header-only, C++17.
 *
 * The file holds lines of a key, a ':' and a value:
 *   - lines are read in pieces of at most 255 characters; the rest of a longer
 *     line is read as a line of its own. The first newline of a piece goes, a
 *     carriage return before it stays; a NUL byte ends the piece;
 *   - an empty line and a line whose first character is '#' are skipped;
 *   - a line without ':' ends the file: it and every line after it are ignored;
 *   - the key is the first word (blanks are space and tab) of the text before
 *     the first ':', leading blanks skipped; a line with nothing but blanks
 *     before the ':' is ignored;
 *   - the value is the whole rest of the line after the ':', unchanged (blanks
 *     and a carriage return included);
 *   - keys are case-sensitive; a key that names no entry below is ignored, and
 *     of several lines with one key the last wins.
 *
 * Adding a key is one line in TESK_CONFIG_KEYS (at its end: the index is part
 * of the engine's interface).
 */
#ifndef TESK_CONFIGFILE_H
#define TESK_CONFIGFILE_H

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// KEY(enumerator, key in the file, default text or nullptr for none).
#define TESK_CONFIG_KEYS(KEY)                                                                               \
  KEY(CONF_WSDD_FILE, "WSDDFilePath", nullptr)        /* the server's descriptor */                         \
  KEY(CONF_LOG_FILE, "LogPath", nullptr)              /* the server's trace log */                          \
  KEY(CONF_CLIENT_LOG_FILE, "ClientLogPath", nullptr) /* a client's trace log */                            \
  KEY(CONF_CLIENT_WSDD_FILE, "ClientWSDDFilePath", nullptr)                                                 \
  KEY(CONF_HOME_DIR, "", nullptr) /* no key: the value of TESK_HOME */                                      \
  KEY(CONF_TRANSPORT_HTTP, "Transport_http", "/usr/local/Tesk/libs/libtesk_transport.so")                   \
  KEY(CONF_TRANSPORT_SMTP, "Transport_smtp", nullptr) /* not used by the engine */                          \
  KEY(CONF_XML_PARSER, "XMLParser", "/usr/local/Tesk/libs/libtesk_xmlparser.so")                            \
  KEY(CONF_LOG_LEVEL, "LogLevel", "WARN")                     /* CRITICAL, WARN, INFO or TRIVIAL */         \
  KEY(CONF_EXPOSE_ERRORS, "ExposeErrors", "off")              /* on: a service's error text in its fault */ \
  KEY(CONF_USERS_FILE, "UsersFile", nullptr)                  /* users, password hashes and roles */        \
  KEY(CONF_DIGEST_SECRETS_FILE, "DigestSecretsFile", nullptr) /* plain passwords for digests */             \
  KEY(CONF_SERVICE_LIBRARY_DIR, "ServiceLibraryDir", nullptr) /* run-time deployment's folders */

// Indexes of the configuration values.
enum g_teskconfig {
#define TESK_CONFIG_ENUMERATOR(id, name, value) id,
  TESK_CONFIG_KEYS(TESK_CONFIG_ENUMERATOR)
#undef TESK_CONFIG_ENUMERATOR
      CONF_KEY_COUNT
};

class TeskConfigFile {
 public:
  static constexpr int kKeyCount = CONF_KEY_COUNT;
  // Longest piece of a line read at once; the home directory may be at most
  // kHomeMax characters so that its "/tesk.conf" fits the same room.
  static constexpr std::size_t kLineMax = 255;
  static constexpr std::size_t kHomeMax = 245;

  // The key name of an index ("" for CONF_HOME_DIR), or null out of range.
  static const char* keyName(int iIndex) { return iIndex >= 0 && iIndex < kKeyCount ? kKeys[iIndex].name : nullptr; }
  // The default text of an index, or null when it has none.
  static const char* defaultValue(int iIndex) {
    return iIndex >= 0 && iIndex < kKeyCount ? kKeys[iIndex].value : nullptr;
  }
  // The index a key names, or -1. The empty key names nothing.
  static int keyIndex(std::string_view key) {
    if (key.empty()) return -1;
    for (int i = 0; i < kKeyCount; ++i) {
      if (key == kKeys[i].name) return i;
    }
    return -1;
  }

  // Reads the lines of an open file: onLine(std::string_view key,
  // std::string_view value) for each line that holds a key, in file order,
  // whether or not the key is known. The views last for the call only.
  template <class OnLine>
  static void readFile(std::FILE* pFile, OnLine&& onLine) {
    char acPiece[kLineMax + 1];
    while (std::fgets(acPiece, sizeof acPiece, pFile) != nullptr) {
      if (!readLine(std::string_view(acPiece, std::strlen(acPiece)), onLine)) break;
    }
  }
  // The same over a text held in memory.
  template <class OnLine>
  static void readText(std::string_view text, OnLine&& onLine) {
    std::size_t iPos = 0;
    while (iPos < text.size()) {
      // One piece, as fgets would read it: up to and with a newline, at most
      // kLineMax characters.
      std::size_t iEnd = iPos;
      while (iEnd < text.size() && iEnd - iPos < kLineMax && text[iEnd] != '\n') ++iEnd;
      if (iEnd < text.size() && iEnd - iPos < kLineMax) ++iEnd;  // the newline
      std::string_view piece = text.substr(iPos, iEnd - iPos);
      iPos = iEnd;
      const std::size_t iNul = piece.find('\0');
      if (iNul != std::string_view::npos) piece = piece.substr(0, iNul);
      if (!readLine(piece, onLine)) break;
    }
  }

  // The level a LogLevel value names: 1 "CRITICAL", 2 "WARN" (or "WARNING"),
  // 3 "INFO", 4 "TRIVIAL" (or "DEBUG"), in any case, or the digit itself;
  // blanks around the word do not matter. -1 for anything else.
  static int logLevel(const char* pcValue) {
    const std::string_view word = trimmed(pcValue);
    static const char* const kWords[][2] = {{"CRITICAL", "1"}, {"WARN", "2"},    {"INFO", "3"},
                                            {"TRIVIAL", "4"},  {"WARNING", "2"}, {"DEBUG", "4"}};
    for (const auto& w : kWords) {
      if (sameWord(word, w[0]) || word == w[1]) return w[1][0] - '0';
    }
    return -1;
  }
  // An on/off value: 1 for "on", "true", "yes" or "1", 0 for "off", "false",
  // "no" or "0" (any case, blanks around ignored), -1 for anything else.
  static int onOff(const char* pcValue) {
    const std::string_view word = trimmed(pcValue);
    static const char* const kOn[] = {"on", "true", "yes", "1"};
    static const char* const kOff[] = {"off", "false", "no", "0"};
    for (const char* w : kOn) {
      if (sameWord(word, w)) return 1;
    }
    for (const char* w : kOff) {
      if (sameWord(word, w)) return 0;
    }
    return -1;
  }

 private:
  struct Key {
    const char* name;
    const char* value;
  };
#define TESK_CONFIG_ENTRY(id, name, value) {name, value},
  static constexpr Key kKeys[kKeyCount] = {TESK_CONFIG_KEYS(TESK_CONFIG_ENTRY)};
#undef TESK_CONFIG_ENTRY

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }

  // One piece; false when it ends the file.
  template <class OnLine>
  static bool readLine(std::string_view line, OnLine& onLine) {
    const std::size_t iNewline = line.find('\n');
    if (iNewline != std::string_view::npos) line = line.substr(0, iNewline);
    if (line.empty() || line[0] == '#') return true;
    const std::size_t iColon = line.find(':');
    if (iColon == std::string_view::npos) return false;
    std::size_t iKey = 0;
    while (iKey < iColon && isBlank(line[iKey])) ++iKey;
    if (iKey == iColon) return true;  // nothing but blanks before the ':'
    std::size_t iKeyEnd = iKey;
    while (iKeyEnd < iColon && !isBlank(line[iKeyEnd])) ++iKeyEnd;
    onLine(line.substr(iKey, iKeyEnd - iKey), line.substr(iColon + 1));
    return true;
  }

  static std::string_view trimmed(const char* pcValue) {
    std::string_view s = pcValue != nullptr ? pcValue : "";
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
  }
  static bool sameWord(std::string_view a, const char* pcB) {
    const std::size_t n = std::strlen(pcB);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      char d = pcB[i];
      if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
      if (c != d) return false;
    }
    return true;
  }
};

#endif
