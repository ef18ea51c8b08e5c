// File: TraceTest.cpp
// The trace log's entry format and its behaviour while closed.
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "TeskError.h"
#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"

namespace {

// The configuration the trace log reads its paths from, for one test.
class TraceTest : public ::testing::Test {
 protected:
  // The fixture owns the global configuration. Two tests also call TearDown and then SetUp inside
  // their loops to get an empty one for each case; in that order nothing leaks, and the fixture's
  // own final TearDown deletes the last one.
  void SetUp() override { g_pConfig = new TeskConfig(); }
  void TearDown() override {
    delete g_pConfig;
    g_pConfig = nullptr;
  }
  void set(g_teskconfig key, const std::string& s) {
    // The length passed does not count the terminating null. The cast is needed because setValue
    // takes a plain char pointer.
    g_pConfig->setValue(static_cast<int>(s.size()), key, const_cast<char*>(s.c_str()));
  }
  TempHome m_Home;
};

// The head of an entry: local time with milliseconds and offset, level,
// source file and line.
std::string head(const char* pcWord, const char* pcFile, int iLine) {
  // The result is a regular expression, and pcFile goes into it as it is, so callers must escape
  // the dot, as in "Unit\\.cpp".
  return std::string("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{4} ") + pcWord +
         " \\[" + pcFile + ":" + std::to_string(iLine) + "\\] ";
}

TEST_F(TraceTest, EntryFormat) {
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  set(CONF_LOG_LEVEL, "TRIVIAL");
  {
    // The inner block ends the log's life before the file is read below.
    TeskTrace trace;
    ASSERT_EQ(trace.openFile(), 0);
    // Levels 1 to 4 appear in the log as CRITICAL, WARN, INFO and TRIVIAL.
    EXPECT_EQ(trace.logtesk("SERVER_ENGINE_COULD_NOT_LOAD_SRV", 1, "Unit.cpp", 42), 0);
    EXPECT_EQ(trace.logtesk("extra", "the text", 2, "/build/machine/src/a.cpp", 7), 0);  // the file's name only
    // A null text is written like no text at all: the entry ends at the colon, without a blank
    // after it.
    EXPECT_EQ(trace.logtesk("null extra", static_cast<const char*>(nullptr), 3, "b.cpp", 8), 0);
    EXPECT_EQ(trace.logtesk("int", 1234567890, 4, "c.cpp", 1234567), 0);  // every digit
    EXPECT_EQ(trace.logtesk("negative", -5, 3, "c.cpp", 9), 0);
    EXPECT_EQ(trace.logtesk("double", 2.5, 3, "d.cpp", 10), 0);
    EXPECT_EQ(trace.logthis("text only", 1, "e.cpp", 11), 0);
    // One line per entry, whatever the texts hold.
    EXPECT_EQ(trace.logtesk("two\nlines", "tab\there\r\x01", 2, "f.cpp", 12), 0);
    {
      // While a scope is alive its fields stand before the text of each entry. The blank in the
      // name is written as \x20, so a blank still separates one field from the next.
      TeskRequestScope request("Calc Svc", "add", "127.0.0.1");
      EXPECT_EQ(trace.logtesk("in a request", 2, "g.cpp", 13), 0);
      // The inner scope hides the outer one completely: its entry shows neither the operation nor
      // the client of the outer request.
      TeskRequestScope nested("Other", nullptr, nullptr);  // what is unknown is left out
      EXPECT_EQ(trace.logtesk("nested", 2, "g.cpp", 14), 0);
    }
    EXPECT_EQ(trace.logtesk("after the request", 2, "g.cpp", 15), 0);
  }

  // Four backslashes here are two in the pattern and one in the log, so a newline in a text is
  // expected as a backslash and an n. Doubles come out with six decimals, 2.5 as 2.500000.
  const std::string sExpected =
      head("CRITICAL", "Unit\\.cpp", 42) + "SERVER_ENGINE_COULD_NOT_LOAD_SRV:\n" + head("WARN", "a\\.cpp", 7) +
      "extra: the text\n" + head("INFO", "b\\.cpp", 8) + "null extra:\n" + head("TRIVIAL", "c\\.cpp", 1234567) +
      "int: 1234567890\n" + head("INFO", "c\\.cpp", 9) + "negative: -5\n" + head("INFO", "d\\.cpp", 10) +
      "double: 2\\.500000\n" + head("CRITICAL", "e\\.cpp", 11) + "text only:\n" + head("WARN", "f\\.cpp", 12) +
      "two\\\\nlines: tab\\\\there\\\\r\\\\x01\n" + head("WARN", "g\\.cpp", 13) +
      "service=Calc\\\\x20Svc operation=add client=127\\.0\\.0\\.1 in a request:\n" + head("WARN", "g\\.cpp", 14) +
      "service=Other nested:\n" + head("WARN", "g\\.cpp", 15) + "after the request:\n";
  const std::string sLog = m_Home.read("tesk.log");
  // regex_match must cover the whole file, so a missing, additional or reordered entry fails.
  EXPECT_TRUE(std::regex_match(sLog, std::regex(sExpected))) << sLog;
}

TEST_F(TraceTest, LevelsDecideWhatIsWritten) {
  struct Case {
    const char* what;
    const char* pcLevel;   // null: LogLevel not set
    // Each word is followed by a blank, the last one too. For level "3" the entries 1, 2 and 3
    // pass and 4 is dropped, then the client's mistake adds WARN: "CRITICAL WARN INFO WARN ". With
    // "CRITICAL" that last entry is dropped, because it counts as a warning by then.
    std::string expected;  // the level words written, in order
  };
  // Each case writes one entry of each level, then a client's mistake traced
  // at the critical level, which is written as a warning.
  const Case kCases[] = {
      {"default", nullptr, "CRITICAL WARN WARN "},
      {"critical only", "CRITICAL", "CRITICAL "},
      {"everything", " trivial", "CRITICAL WARN INFO TRIVIAL WARN "},
      {"a number", "3", "CRITICAL WARN INFO WARN "},
      // An unknown level is said and WARN is used.
      {"unknown", "LOUD", "WARN CRITICAL WARN WARN "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // A folder for each case, since the log appends and entries of an earlier case would be
    // counted again.
    TempHome home;
    set(CONF_LOG_FILE, home.path("tesk.log"));
    if (c.pcLevel) set(CONF_LOG_LEVEL, c.pcLevel);
    {
      TeskTrace trace;
      ASSERT_EQ(trace.openFile(), 0);
      for (int iLevel = 1; iLevel <= 4; ++iLevel) trace.logtesk("entry", iLevel, "f", iLevel);
      trace.logtesk("CLIENT_WSDD_METHOD_NOT_ALLOWED", 1, "f", 5);
    }
    std::string sWords;
    std::istringstream in(home.read("tesk.log"));
    for (std::string sLine; std::getline(in, sLine);) {
      std::istringstream words(sLine);
      std::string sTime, sWord;
      // The time holds no blank, so the second word of a line is the level.
      words >> sTime >> sWord;
      sWords += sWord + " ";
    }
    EXPECT_EQ(sWords, c.expected);
  }
}

TEST(TraceLevels, OfErrorCodes) {
  // Mistakes in the client's message are warnings, a fault thrown by the service is only
  // information, and failures of the server itself are critical.
  EXPECT_EQ(TeskTrace::levelOfCode(CLIENT_SOAP_SOAP_CONTENT_ERROR), TESK_TRACE_WARN);
  EXPECT_EQ(TeskTrace::levelOfCode(SOAP_VERSION_MISMATCH), TESK_TRACE_WARN);
  EXPECT_EQ(TeskTrace::levelOfCode(CLIENT_HANDLER_FAILED), TESK_TRACE_WARN);
  EXPECT_EQ(TeskTrace::levelOfCode(TESKC_NODE_VALUE_MISMATCH_EXCEPTION), TESK_TRACE_WARN);
  EXPECT_EQ(TeskTrace::levelOfCode(TESKC_SERVICE_THROWN_EXCEPTION), TESK_TRACE_INFO);
  EXPECT_EQ(TeskTrace::levelOfCode(SERVER_ENGINE_COULD_NOT_LOAD_SRV), TESK_TRACE_CRITICAL);
  EXPECT_EQ(TeskTrace::levelOfCode(SERVER_UNKNOWN_ERROR), TESK_TRACE_CRITICAL);
}

TEST_F(TraceTest, AppendsToAnExistingLog) {
  m_Home.write("tesk.log", "before\n");
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  {
    TeskTrace trace;
    ASSERT_EQ(trace.openFile(), 0);
    trace.logtesk("X", 1, "f", 1);
  }
  const std::string sLog = m_Home.read("tesk.log");
  // Searching backwards from position 0 can match only at the start, so this asks whether the old
  // content still comes first.
  EXPECT_EQ(sLog.rfind("before\n", 0), 0u);
  EXPECT_NE(sLog.find(" CRITICAL [f:1] X:\n"), std::string::npos) << sLog;
}

TEST_F(TraceTest, OpenFailures) {
  struct Case {
    const char* what;
    g_teskconfig key;  // the key that is set (CONF_TRANSPORT_SMTP: neither)
    std::string value;
    int server;
    int client;
  };
  // Neither open function falls back on the other's path: with only one path set, the other call
  // fails. CONF_TRANSPORT_SMTP stands for a key that neither reads.
  const Case kCases[] = {
      {"nothing set", CONF_TRANSPORT_SMTP, "x", -1, -1},
      {"missing directory", CONF_LOG_FILE, m_Home.path("no/such/dir/tesk.log"), -1, -1},
      {"server path only", CONF_LOG_FILE, m_Home.path("s.log"), 0, -1},
      {"client path only", CONF_CLIENT_LOG_FILE, m_Home.path("c.log"), -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    set(c.key, c.value);
    // Two objects, so that the result of one open cannot influence the other.
    TeskTrace server;
    TeskTrace client;
    EXPECT_EQ(server.openFile(), c.server);
    EXPECT_EQ(client.openFileByClient(), c.client);
  }
}

TEST_F(TraceTest, ClosedLogDropsEntries) {
  TeskTrace trace;
  // On a log that was never opened this form returns 0, while the others below return -1.
  EXPECT_EQ(trace.logtesk("dropped", 1, "f", 1), 0);
  EXPECT_EQ(trace.logthis("dropped", 1, "f", 1), -1);
  EXPECT_EQ(trace.logtesk("dropped", "x", 1, "f", 1), -1);
  EXPECT_EQ(trace.logtesk("dropped", 1, 1, "f", 1), -1);
  EXPECT_EQ(trace.logtesk("dropped", 1.0, 1, "f", 1), -1);
  EXPECT_EQ(trace.setFilePerm("anything"), 0);
}

TEST_F(TraceTest, TraceGoesToStandardOutputOnly) {
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  TeskTrace trace;
  ASSERT_EQ(trace.openFile(), 0);
  // Capturing starts after the file is open, so only the output of the trace call is compared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(trace.trace("hello"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEBUG LINE :\nhello\n");
  EXPECT_EQ(m_Home.read("tesk.log"), "");
}

TEST_F(TraceTest, MacroChecksTheGlobal) {
  // The macro's null check is only exercised if no earlier test left a log behind, which is also
  // why this test resets the pointer at its end.
  ASSERT_EQ(g_pAT, nullptr);
  TESK_TRACE("no log yet", 1);  // must not crash
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  g_pAT = new TeskTrace();
  ASSERT_EQ(g_pAT->openFile(), 0);
  TESK_TRACE("CLIENT_SOAP_SOAP_CONTENT_ERROR", 1);
  TESK_TRACE_VALUE("value", 17, 3);
  delete g_pAT;
  g_pAT = nullptr;
  const std::string sLog = m_Home.read("tesk.log");
  // The source file by its name: no folder of the build machine.
  EXPECT_NE(sLog.find(" [TraceTest.cpp:"), std::string::npos) << sLog;
  // This needs a build that passes the source with a folder in its path; with a bare file name
  // __FILE__ would be found in the entry.
  EXPECT_EQ(sLog.find(__FILE__), std::string::npos) << sLog;
  EXPECT_NE(sLog.find("CLIENT_SOAP_SOAP_CONTENT_ERROR:\n"), std::string::npos);
  // An INFO entry is below the default level.
  EXPECT_EQ(sLog.find("value"), std::string::npos);
}

}  // namespace
