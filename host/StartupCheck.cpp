// File: StartupCheck.cpp
#include "StartupCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineLibrary.h"
#include "TeskConfigFile.h"
#include "TeskDeployedItems.h"
#include "TeskSharedLibrary.h"

namespace teskhost {
namespace {

// Turns start-up problems into messages in two stages, one before the engine loads its descriptor
// and one after. checkHome walks from the home to tesk.conf to the files it names and stops at the
// first failure, since each step needs the one before. The HomeCheck it fills later supplies the
// paths for describeInitFailure. checkDeployment instead lets the engine call checkItem for each
// deployed item and gathers the problems in one Broken before it decides.
constexpr std::size_t kMaxHome = TeskConfigFile::kHomeMax;  // so that home + "/tesk.conf" fits 255 characters

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string errnoText(int e) { return std::strerror(e); }

// Appends to *out, so the caller passes an empty string. A failed open gives its errno; a read
// that fails later gives EIO whatever the cause.
bool readFile(const std::string& path, std::string* out, int* err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = errno;
    return false;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  bool ok = std::ferror(f) == 0;
  *err = ok ? 0 : EIO;
  std::fclose(f);
  return ok;
}

}  // namespace

std::map<std::string, std::string> readConfText(std::string_view text) {
  std::map<std::string, std::string> values;
  TeskConfigFile::readText(
      text, [&values](std::string_view key, std::string_view value) { values[std::string(key)] = std::string(value); });
  return values;
}

// A missing key and a key with an empty value both give an empty string; has() tells them apart.
std::string HomeCheck::value(const std::string& key) const {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

// Fills *out step by step, so after a failure it holds only what the earlier steps found: with an
// unreadable tesk.conf, home and confPath are set but values is not.
bool checkHome(const std::string& home, HomeCheck* out, std::string* error) {
  if (home.empty()) {
    *error = "no home: give --home DIR or set TESK_HOME";
    return false;
  }
  char resolved[PATH_MAX];
  // Makes the path absolute and follows symbolic links, so the length limit below applies to the
  // resolved path: a short link to a long directory can still be refused.
  if (::realpath(home.c_str(), resolved) == nullptr) {
    *error = "no home: " + quoted(home) + ": " + errnoText(errno);
    return false;
  }
  struct stat st;
  // realpath also succeeds on a plain file, hence the separate directory test.
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "no home: " + quoted(resolved) + " is not a directory";
    return false;
  }
  out->home = resolved;
  if (out->home.size() > kMaxHome) {
    *error = "no home: the path " + quoted(out->home) + " is longer than " + std::to_string(kMaxHome) + " characters";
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
  // Append mode proves the log can be written without cutting off an earlier trace; a log that
  // does not exist yet is created here, empty.
  if (std::FILE* f = std::fopen(log.c_str(), "a")) {
    std::fclose(f);
  } else {
    *error = "no log path: cannot open the trace log " + quoted(log) + " (LogPath" + inConf + "): " + errnoText(errno);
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
    *error = "descriptor not loaded: cannot read the deployment descriptor " + quoted(wsdd) + " (WSDDFilePath" +
             inConf + "): " + errnoText(errno);
    return false;
  }

  struct Library {
    g_teskconfig key;
    const char* what;
  };
  const Library kLibraries[] = {{CONF_XML_PARSER, "the XML parser library"},
                                {CONF_TRANSPORT_HTTP, "the transport library"}};
  for (const Library& lib : kLibraries) {
    const char* const pcKey = TeskConfigFile::keyName(lib.key);
    // A key present with an empty value counts as set: the default is not tried, access fails on
    // the empty path, and the message points at tesk.conf.
    const bool bSet = out->has(pcKey);
    const std::string path = bSet ? out->value(pcKey) : TeskConfigFile::defaultValue(lib.key);
    if (::access(path.c_str(), R_OK) != 0) {
      *error = std::string("library missing: ") + lib.what + " " + quoted(path) +
               (bSet ? " (" + std::string(pcKey) + inConf + ")"
                     : " (the default; set " + std::string(pcKey) + inConf + ")") +
               ": " + errnoText(errno);
      return false;
    }
  }
  return true;
}

// Meant for a check that checkHome has passed, when both keys are known to be present; otherwise
// the quotes would be empty.
std::string describeInitFailure(const HomeCheck& check) {
  return "descriptor not loaded: the engine could not load the deployment descriptor " +
         quoted(check.value("WSDDFilePath")) + "; the trace log " + quoted(check.value("LogPath")) + " tells why";
}

namespace {

struct Broken {
  std::vector<std::string> lines;
  std::map<std::string, std::string> checked;  // library path -> "" or why it cannot be used
};

// Why the library cannot serve: "" when it opens and has both functions.
std::string libraryProblem(const std::string& path) {
  SharedLibrary lib;
  // Lazy binding lets the open succeed even when a function the library calls is defined nowhere,
  // so that kind of fault does not show here.
  if (!lib.open(path.c_str(), RTLD_LAZY)) return lib.error();
  for (const char* pcSymbol : {"GetClassInstance", "DestroyInstance"}) {
    if (lib.symbol(pcSymbol) == nullptr) return lib.error();
  }
  return std::string();
}

// The callback the engine runs per item; pContext is the Broken that checkDeployment passed to
// visit. Null fields are read as empty strings. An item can add two lines: a service with an
// unknown provider and no library gets one for each.
void checkItem(void* pContext, const TESK_DEPLOYED_ITEM* pItem) {
  Broken& broken = *static_cast<Broken*>(pContext);
  const std::string kind = pItem->kind != nullptr ? pItem->kind : "";
  const std::string name = pItem->name != nullptr ? pItem->name : "";
  const std::string where = pItem->where != nullptr ? pItem->where : "";
  const std::string library = pItem->library != nullptr ? pItem->library : "";
  std::string who = kind + " " + quoted(name);
  if (kind == "handler") who += " (" + where + ")";
  if (kind == "service" && pItem->provider != nullptr && std::strcmp(pItem->provider, "unknown") == 0) {
    broken.lines.push_back(who + ": unknown provider (the deployment descriptor warning names it)");
  }
  if (library.empty()) {
    broken.lines.push_back(who + ": no library named (" +
                           (kind == "service" ? "parameter className" : "attribute type") + ")");
    return;
  }
  auto it = broken.checked.find(library);
  // The result is kept per path, good or bad: five services sharing one broken library open it
  // once, yet each gets its own line.
  if (it == broken.checked.end()) it = broken.checked.emplace(library, libraryProblem(library)).first;
  if (!it->second.empty()) broken.lines.push_back(who + ": " + it->second);
}

}  // namespace

bool checkDeployment(const EngineLibrary& engine, bool bLenient, std::string* error, std::string* warnings) {
  EngineLibrary::VisitDeploymentFn visit = engine.visitDeployment();
  if (visit == nullptr) return true;
  Broken broken;
  // A nonzero answer from visit passes the check and drops any lines gathered so far.
  if (visit(&checkItem, &broken) != 0 || broken.lines.empty()) return true;
  if (bLenient) {
    // Warnings are appended to what the caller already holds, while *error below is replaced.
    for (const std::string& line : broken.lines) *warnings += "tesk-server: warning: " + line + "\n";
    return true;
  }
  *error =
      "deployment broken: deployed services or handlers that cannot be used (--lenient-deploy serves "
      "anyway):";
  for (const std::string& line : broken.lines) *error += "\n  " + line;
  return false;
}

}  // namespace teskhost
