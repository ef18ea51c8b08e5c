// File: StartupCheck.cpp
#include "StartupCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace teskhost {
namespace {

constexpr std::size_t kLineChunk = 255;  // the engine reads lines in pieces of this size
// "/tesk.conf" is 10 characters, so 245 + 10 = 255 just fits.
constexpr std::size_t kMaxHome = 245;    // so that home + "/tesk.conf" fits 255 characters

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string errnoText(int e) { return std::strerror(e); }

// Appends to *out without clearing it, so a read error halfway leaves the bytes read so far in
// place. *err gets errno when the open fails and EIO when a read fails.
bool readFile(const std::string& path, std::string* out, int* err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = errno;
    return false;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
  // The stream's error flag has to be asked before fclose, after which f may not be used.
  bool ok = std::ferror(f) == 0;
  *err = ok ? 0 : EIO;
  std::fclose(f);
  return ok;
}

}  // namespace

std::map<std::string, std::string> readConfText(std::string_view text) {
  std::map<std::string, std::string> values;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // One read: up to and including a newline, at most kLineChunk characters.
    std::size_t end = pos;
    while (end < text.size() && end - pos < kLineChunk && text[end] != '\n') ++end;
    // The newline is consumed only when it falls inside the chunk. A line of 300 characters is
    // read as pieces of 255 and 45, the second parsed as a line of its own. After exactly 255
    // characters the newline is left over and the next round reads it as an empty line, which is
    // skipped.
    bool bNewline = end < text.size() && end - pos < kLineChunk && text[end] == '\n';
    std::string_view line = text.substr(pos, end - pos);
    pos = bNewline ? end + 1 : end;

    if (line.empty() || line[0] == '#') continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;  // ends the reading
    std::string_view before = line.substr(0, colon);
    std::size_t k = 0;
    while (k < before.size() && before[k] == ' ') ++k;
    // For "  LogPath : /tmp/x", k is 2 and kEnd 9, giving the key "LogPath" and the value "
    // /tmp/x" with its leading space. Only spaces delimit the key; a tab would become part of it.
    std::size_t kEnd = before.find(' ', k);
    std::string_view key = before.substr(k, kEnd == std::string_view::npos ? kEnd : kEnd - k);
    if (key.empty()) continue;
    values[std::string(key)] = std::string(line.substr(colon + 1));
  }
  return values;
}

// A missing key and a key with an empty value both give the empty text; has() tells them apart,
// which is why checkHome asks it first.
std::string HomeCheck::value(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

// Stops at the first failing check, with *out filled only as far as the checks got. Later steps
// build on earlier ones: the resolved home gives confPath, whose text gives the values that name
// the other files.
bool checkHome(const std::string& home, HomeCheck* out, std::string* error) {
  if (home.empty()) {
    *error = "no home: give --home DIR or set TESK_HOME";
    return false;
  }
  char resolved[PATH_MAX];
  if (::realpath(home.c_str(), resolved) == nullptr) {
    *error = "no home: " + quoted(home) + ": " + errnoText(errno);
    return false;
  }
  struct stat st;
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "no home: " + quoted(resolved) + " is not a directory";
    return false;
  }
  out->home = resolved;
  // The limit applies to the resolved path, so a short symbolic link to a deep directory can still
  // be refused.
  if (out->home.size() > kMaxHome) {
    *error = "no home: the path " + quoted(out->home) + " is longer than " +
             std::to_string(kMaxHome) + " characters";
    return false;
  }
  out->confPath = out->home + "/tesk.conf";

  std::string text;
  int err = 0;
  if (!readFile(out->confPath, &text, &err)) {
    *error = "no configuration: cannot read " + quoted(out->confPath) + ": " + errnoText(err);
    return false;
  }
  out->values = readConfText(text);
  const std::string inConf = " in " + quoted(out->confPath);

  if (!out->has("LogPath")) {
    *error = "no log path: " + quoted(out->confPath) + " sets no LogPath";
    return false;
  }
  const std::string log = out->value("LogPath");
  // Append mode proves the log writable without truncating it. It also creates a missing log,
  // which remains even if a later check fails.
  if (std::FILE* f = std::fopen(log.c_str(), "a")) {
    std::fclose(f);
  } else {
    *error = "no log path: cannot open the trace log " + quoted(log) + " (LogPath" + inConf + "): " +
             errnoText(errno);
    return false;
  }

  if (!out->has("WSDDFilePath")) {
    *error = "descriptor not loaded: " + quoted(out->confPath) + " sets no WSDDFilePath";
    return false;
  }
  const std::string wsdd = out->value("WSDDFilePath");
  if (std::FILE* f = std::fopen(wsdd.c_str(), "r")) {
    std::fclose(f);
  } else {
    *error = "descriptor not loaded: cannot read the deployment descriptor " + quoted(wsdd) +
             " (WSDDFilePath" + inConf + "): " + errnoText(errno);
    return false;
  }

  struct Library {
    const char* key;
    const char* what;
    const char* fallback;
  };
  const Library kLibraries[] = {{"XMLParser", "the XML parser library", kDefaultXmlParser},
                                {"Transport_http", "the transport library", kDefaultTransport}};
  for (const Library& lib : kLibraries) {
    const bool bSet = out->has(lib.key);
    // The default applies only when the key is absent; a key present with an empty value is tested
    // as it stands.
    const std::string path = bSet ? out->value(lib.key) : lib.fallback;
    // This tests only that the file can be read; nothing is loaded here.
    if (::access(path.c_str(), R_OK) != 0) {
      *error = std::string("library missing: ") + lib.what + " " + quoted(path) +
               (bSet ? " (" + std::string(lib.key) + inConf + ")"
                     : " (the default; set " + std::string(lib.key) + inConf + ")") +
               ": " + errnoText(errno);
      return false;
    }
  }
  return true;
}

// Needs the values of a HomeCheck that passed checkHome, since both paths are looked up there and
// would otherwise be quoted as empty.
std::string describeInitFailure(const HomeCheck& check) {
  return "descriptor not loaded: the engine could not load the deployment descriptor " +
         quoted(check.value("WSDDFilePath")) + "; the trace log " + quoted(check.value("LogPath")) +
         " tells why";
}

}  // namespace teskhost
