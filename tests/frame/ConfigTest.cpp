// File: ConfigTest.cpp
// The configuration reader, each case with its own home directory.
#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "TeskConfigFile.h"
#include "frame/TeskConfig.h"

namespace {

// Turns small configuration texts into settings and compares the outcome with a table of defaults
// plus what the text should change. A case writes tesk.conf into a temporary home, points
// TESK_HOME at it and reads it with TeskConfig, then sends the same text through the in-memory
// reader, so the two must agree on what a line means. TESK_HOME belongs to the whole process, so
// it has to be set before readConfFile and is cleared when a test that used it ends.
const char kTransportDefault[] = "/usr/local/Tesk/libs/libtesk_transport.so";
const char kParserDefault[] = "/usr/local/Tesk/libs/libtesk_xmlparser.so";

// Every value of a configuration; "<null>" for an absent one.
std::map<int, std::string> values(TeskConfig& c) {
  std::map<int, std::string> m;
  for (int i = 0; i < TeskConfig::kValueCount; ++i) {
    const char* p = c.getTeskConfProperty(static_cast<g_teskconfig>(i));
    // An absent value and an empty one must stay apart: a null pointer becomes "<null>", while the
    // line "XMLParser:" yields an empty string.
    m[i] = p ? p : "<null>";
  }
  return m;
}

TEST(TeskConfig, ReadsLines) {
  struct Case {
    const char* what;
    // A std::string because one text holds a NUL. That case gives its length, 30, by hand: 10
    // characters before the NUL, the NUL, 3 up to the newline and 16 for the second line; without
    // it the text would stop at the NUL.
    std::string file;
    std::map<int, std::string> expected;  // indexes not listed: their default
  };
  // Long enough to pass the 255-character limit. "LogPath:" takes 8 characters, so 247 of the x
  // fit and the other 53 become a line without ':', which is why the WSDDFilePath after them stays
  // unset.
  const std::string sLong(300, 'x');
  const Case kCases[] = {
      {"leading blank of the value stays", "LogPath: /var/log/tesk.log\n", {{CONF_LOG_FILE, " /var/log/tesk.log"}}},
      {"blanks around the key do not matter", "   LogPath   :/a\n", {{CONF_LOG_FILE, "/a"}}},
      {"tab before the key", "\tLogPath:/a\n", {{CONF_LOG_FILE, "/a"}}},
      {"a line without ':' ends reading", "LogPath:/a\nno separator\nWSDDFilePath:/w\n", {{CONF_LOG_FILE, "/a"}}},
      {"comment", "#LogPath:/a\nWSDDFilePath:/w\n", {{CONF_WSDD_FILE, "/w"}}},
      {"a blank before '#' is no comment", " #LogPath:/a\nWSDDFilePath:/w\n", {{CONF_WSDD_FILE, "/w"}}},
      {"empty value replaces the default", "XMLParser:\n", {{CONF_XML_PARSER, ""}}},
      {"later ':' belong to the value", "Transport_http:a:b:c\n", {{CONF_TRANSPORT_HTTP, "a:b:c"}}},
      {"trailing blanks and CR belong to the value", "LogPath:/a  \r\n", {{CONF_LOG_FILE, "/a  \r"}}},
      {"empty lines are skipped", "\n\nLogPath:/a\n\n", {{CONF_LOG_FILE, "/a"}}},
      {"the last of several wins", "LogPath:/a\nLogPath:/b\n", {{CONF_LOG_FILE, "/b"}}},
      {"keys are case-sensitive", "logpath:/a\n", {}},
      {"the key is the first word", "LogPath extra:/a\n", {{CONF_LOG_FILE, "/a"}}},
      {"a blank key is ignored", "   :/a\nLogPath:/b\n", {{CONF_LOG_FILE, "/b"}}},
      {"no empty key reaches the home", ":/elsewhere\n", {}},
      {"no newline at the end", "ClientLogPath:/c", {{CONF_CLIENT_LOG_FILE, "/c"}}},
      {"a NUL ends the line",
       std::string("LogPath:/a\0/b\nWSDDFilePath:/w\n", 30),
       {{CONF_LOG_FILE, "/a"}, {CONF_WSDD_FILE, "/w"}}},
      {"all keys",
       "WSDDFilePath:w\nLogPath:l\nClientLogPath:cl\nClientWSDDFilePath:cw\nTransport_http:t\n"
       "Transport_smtp:s\nXMLParser:x\nLogLevel:INFO\nExposeErrors:on\nUsersFile:u\nDigestSecretsFile:d\n"
       "ServiceLibraryDir:/s1:/s2\n",
       {{CONF_WSDD_FILE, "w"},
        {CONF_LOG_FILE, "l"},
        {CONF_CLIENT_LOG_FILE, "cl"},
        {CONF_CLIENT_WSDD_FILE, "cw"},
        {CONF_TRANSPORT_HTTP, "t"},
        {CONF_TRANSPORT_SMTP, "s"},
        {CONF_XML_PARSER, "x"},
        {CONF_LOG_LEVEL, "INFO"},
        {CONF_EXPOSE_ERRORS, "on"},
        {CONF_USERS_FILE, "u"},
        {CONF_DIGEST_SECRETS_FILE, "d"},
        {CONF_SERVICE_LIBRARY_DIR, "/s1:/s2"}}},
      // 255 characters are read at a time; the rest is a line of its own that
      // has no ':' and so ends reading.
      {"a long line is cut", "LogPath:" + sLong + "\nWSDDFilePath:/w\n", {{CONF_LOG_FILE, std::string(247, 'x')}}},
      {"a long line's rest may hold a key",
       "LogPath:" + std::string(247, 'x') + "WSDDFilePath:/w\n",
       {{CONF_LOG_FILE, std::string(247, 'x')}, {CONF_WSDD_FILE, "/w"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    home.write("tesk.conf", c.file);
    home.setEnv();
    TeskConfig config;
    EXPECT_EQ(config.readConfFile(), 0);
    // The whole table is compared, so a line that should be skipped but sets something shows up as
    // a difference from these defaults.
    std::map<int, std::string> expected = {{CONF_WSDD_FILE, "<null>"},
                                           {CONF_LOG_FILE, "<null>"},
                                           {CONF_CLIENT_LOG_FILE, "<null>"},
                                           {CONF_CLIENT_WSDD_FILE, "<null>"},
                                           {CONF_HOME_DIR, home.dir()},
                                           {CONF_TRANSPORT_HTTP, kTransportDefault},
                                           {CONF_TRANSPORT_SMTP, "<null>"},
                                           {CONF_XML_PARSER, kParserDefault},
                                           {CONF_LOG_LEVEL, "WARN"},
                                           {CONF_EXPOSE_ERRORS, "off"},
                                           {CONF_USERS_FILE, "<null>"},
                                           {CONF_DIGEST_SECRETS_FILE, "<null>"},
                                           {CONF_SERVICE_LIBRARY_DIR, "<null>"}};
    for (const auto& e : c.expected) expected[e.first] = e.second;
    EXPECT_EQ(values(config), expected);
    // The reader of texts in memory (the hosts') sees the same lines.
    std::map<int, std::string> fromText;
    // The map starts empty, so no defaults are mixed in. Unknown keys such as "logpath" get a
    // negative index and are dropped, and a repeated key overwrites the earlier value, as in the
    // file reader.
    TeskConfigFile::readText(c.file, [&](std::string_view key, std::string_view value) {
      const int i = TeskConfigFile::keyIndex(key);
      if (i >= 0) fromText[i] = std::string(value);
    });
    for (const auto& e : c.expected) EXPECT_EQ(fromText[e.first], e.second) << e.first;
    // Catches surplus keys: after "no separator" the WSDDFilePath line must not arrive, so that
    // case ends with one entry.
    EXPECT_EQ(fromText.size(), c.expected.size());
  }
  unsetenv("TESK_HOME");
}

TEST(TeskConfigFile, InterpretsLevelsAndSwitches) {
  struct Level {
    const char* value;
    int level;
  };
  // Letter case and leading blanks do not matter, nor does the CR that the line reader leaves on a
  // value. "debug" equals TRIVIAL, and -1 means not recognised: "5" is out of range and "INFOS" is
  // not a whole match.
  const Level kLevels[] = {{"CRITICAL", 1}, {" warn", 2}, {"Info\r", 3}, {"TRIVIAL", 4}, {"3", 3},
                           {"warning", 2},  {"debug", 4}, {"", -1},      {"5", -1},      {"INFOS", -1}};
  for (const Level& l : kLevels) EXPECT_EQ(TeskConfigFile::logLevel(l.value), l.level) << l.value;
  EXPECT_EQ(TeskConfigFile::logLevel(nullptr), -1);
  struct Switch {
    const char* value;
    int on;
  };
  // Three results, so that an unknown word such as "enabled" (-1) is not taken for off (0).
  const Switch kSwitches[] = {{"on", 1},    {" TRUE ", 1}, {"yes", 1}, {"1", 1}, {"off", 0},
                              {"False", 0}, {"no", 0},     {"0", 0},   {"", -1}, {"enabled", -1}};
  for (const Switch& w : kSwitches) EXPECT_EQ(TeskConfigFile::onOff(w.value), w.on) << w.value;
  // Every key has its index, the home none.
  for (int i = 0; i < CONF_KEY_COUNT; ++i) {
    // The home comes from the environment rather than from a line, so it has no key name to look
    // up.
    if (i == CONF_HOME_DIR) continue;
    EXPECT_EQ(TeskConfigFile::keyIndex(TeskConfigFile::keyName(i)), i);
  }
  // An empty key must not match the home's entry, or the line ":/elsewhere" would replace the home
  // directory.
  EXPECT_EQ(TeskConfigFile::keyIndex(""), -1);
  EXPECT_EQ(TeskConfigFile::keyName(CONF_KEY_COUNT), nullptr);
}

TEST(TeskConfig, WithoutHomeOrFile) {
  const std::map<int, std::string> kDefaults = {
      {CONF_WSDD_FILE, "<null>"},          {CONF_LOG_FILE, "<null>"},         {CONF_CLIENT_LOG_FILE, "<null>"},
      {CONF_CLIENT_WSDD_FILE, "<null>"},   {CONF_HOME_DIR, "<null>"},         {CONF_TRANSPORT_HTTP, kTransportDefault},
      {CONF_TRANSPORT_SMTP, "<null>"},     {CONF_XML_PARSER, kParserDefault}, {CONF_LOG_LEVEL, "WARN"},
      {CONF_EXPOSE_ERRORS, "off"},         {CONF_USERS_FILE, "<null>"},       {CONF_DIGEST_SECRETS_FILE, "<null>"},
      {CONF_SERVICE_LIBRARY_DIR, "<null>"}};
  {
    unsetenv("TESK_HOME");
    TeskConfig config;
    // A missing home is no error: the result is 0 and the defaults stand.
    EXPECT_EQ(config.readConfFile(), 0);
    EXPECT_EQ(values(config), kDefaults);
  }
  {
    TempHome home;  // no tesk.conf in it
    home.setEnv();
    TeskConfig config;
    EXPECT_EQ(config.readConfFile(), 0);
    std::map<int, std::string> expected = kDefaults;
    expected[CONF_HOME_DIR] = home.dir();
    EXPECT_EQ(values(config), expected);
  }
  {
    // A home whose file name cannot fit is not cut down to another name.
    const std::string sHome = "/tmp/" + std::string(250, 'h');
    setenv("TESK_HOME", sHome.c_str(), 1);
    TeskConfig config;
    EXPECT_EQ(config.readConfFile(), 0);
    std::map<int, std::string> expected = kDefaults;
    // Recorded whole, 255 characters (5 of "/tmp/" and 250 h), although no file is read from it.
    expected[CONF_HOME_DIR] = sHome;
    EXPECT_EQ(values(config), expected);
  }
  unsetenv("TESK_HOME");
}

TEST(TeskConfig, SetValueCopiesAPrefix) {
  TeskConfig config;
  char acText[] = "abcdef";
  config.setValue(3, CONF_LOG_FILE, acText);
  // Changing the caller's buffer after the call shows that the configuration holds its own copy.
  acText[0] = 'X';
  EXPECT_STREQ(config.getTeskConfProperty(CONF_LOG_FILE), "abc");
  config.setValue(100, CONF_LOG_FILE, acText);  // longer than the text: the whole text
  EXPECT_STREQ(config.getTeskConfProperty(CONF_LOG_FILE), "Xbcdef");
  // Length 0 stores an empty string in place of the built-in parser path; it neither keeps the
  // default nor makes the value absent.
  config.setValue(0, CONF_XML_PARSER, acText);
  EXPECT_STREQ(config.getTeskConfProperty(CONF_XML_PARSER), "");
}

}  // namespace
