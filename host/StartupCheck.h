// File: StartupCheck.h
// Before the engine starts, tesk-server looks at the home the way the engine
// will (the same reader of tesk.conf, TeskConfigFile.h) so that a start-up
// that cannot succeed stops with a message naming its cause: no home, no
// configuration, no log path, no readable deployment descriptor, a library
// missing. The engine itself only answers -1 or raises. Once the engine has
// read its descriptor, every deployed service and handler library is opened
// once, so that a broken one stops the server at start-up instead of failing
// its first request.
#ifndef TESK_HOST_STARTUPCHECK_H
#define TESK_HOST_STARTUPCHECK_H

#include <map>
#include <string>
#include <string_view>

namespace teskhost {

class EngineLibrary;

// The key/value lines of a tesk.conf, read as the engine reads them
// (TeskConfigFile.h), every key kept, known or not. The last line with a key
// wins.
std::map<std::string, std::string> readConfText(std::string_view text);

struct HomeCheck {
  std::string home;      // absolute
  std::string confPath;  // home + "/tesk.conf"
  std::map<std::string, std::string> values;
  std::string value(const std::string& key) const;
  bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Resolves and checks the home and what its tesk.conf names. false with a
// message that starts with the cause ("no home", "no configuration", "no log
// path", "descriptor not loaded", "library missing").
bool checkHome(const std::string& home, HomeCheck* out, std::string* error);

// The message for an engine whose initialize_module answered -1 although the
// checks passed.
std::string describeInitFailure(const HomeCheck& check);

// After initialize_module: opens every deployed service and handler library
// the way the engine will (lazy binding) and looks for GetClassInstance and
// DestroyInstance; a service needs a library and a provider the engine knows
// as well. false with a message ("deployment broken: ...") naming each broken
// one on a line of its own. bLenient: true, each broken one a line of
// *warnings ("tesk-server: warning: ...") instead. An engine that cannot list its deployment is not checked.
bool checkDeployment(const EngineLibrary& engine, bool bLenient, std::string* error, std::string* warnings);

}  // namespace teskhost

#endif
