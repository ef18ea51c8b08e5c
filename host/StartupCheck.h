// File: StartupCheck.h
// Before the engine starts, tesk-server looks at the home the way the engine
// will (the same reading of tesk.conf) so that a start-up that cannot succeed
// stops with a message naming its cause: no home, no configuration, no log
// path, no readable deployment descriptor, a library missing. The engine
// itself only answers -1 or raises.
#ifndef TESK_HOST_STARTUPCHECK_H
#define TESK_HOST_STARTUPCHECK_H

#include <map>
#include <string>
#include <string_view>

namespace teskhost {

// The engine's built-in library paths, used when tesk.conf names none.
inline constexpr const char* kDefaultXmlParser = "/usr/local/Tesk/libs/libtesk_xmlparser.so";
inline constexpr const char* kDefaultTransport = "/usr/local/Tesk/libs/libtesk_transport.so";

// The key/value lines of a tesk.conf, read as the engine reads them: lines of
// at most 255 characters, "#" comments and empty lines skipped, the key the
// first word before the first ':', the value the rest of the line unchanged;
// a line without ':' ends the reading. The last line with a key wins.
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

}  // namespace teskhost

#endif
