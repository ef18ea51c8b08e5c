// File: TraceTest.cpp
// The trace log's entry format and its behaviour while closed.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"

namespace {

// The configuration the trace log reads its paths from, for one test.
class TraceTest : public ::testing::Test {
 protected:
  // The trace log finds its paths through this global, so it must exist before a log is opened.
  void SetUp() override {
    g_pConfig = new TeskConfig();
  }
  void TearDown() override {
    delete g_pConfig;
    g_pConfig = nullptr;
  }
  void set(g_teskconfig key, const std::string& s) {
    g_pConfig->setValue(static_cast<int>(s.size()), key, const_cast<char*>(s.c_str()));
  }
  TempHome m_Home;
};

// The parentheses matter: they ask for 49 dashes, while braces would make a string of two
// characters.
const std::string kDashes(49, '-');

// The result is a regular expression, not plain text, so callers must escape the dot in a file
// name. The day accepts a leading blank because the time has the ctime layout, where the fifth is
// written as " 5" and the fifteenth as "15".
std::string head(const char* pcWord, const char* pcFile, int iLine) {
  return std::string("Severity Level : ") + pcWord + "\ntime : [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] " +
         "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\nfile : " + pcFile + "\nline : " + std::to_string(iLine) + "\n";
}

TEST_F(TraceTest, EntryFormat) {
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  {
    // The inner scope destroys the log before the file is read, which is what writes out the
    // unflushed rest.
    TeskTrace trace;
    ASSERT_EQ(trace.openFile(), 0);
    // The number before the file name is the severity: 1 to 4 come out as CRITICAL, WARN, INFO and
    // TRIVIAL. An extra value, if there is one, goes before it.
    EXPECT_EQ(trace.logtesk("SERVER_ENGINE_COULD_NOT_LOAD_SRV", 1, "Unit.cpp", 42), 0);
    EXPECT_EQ(trace.logtesk("extra", "the text", 2, "a.cpp", 7), 0);
    EXPECT_EQ(trace.logtesk("null extra", static_cast<const char*>(nullptr), 3, "b.cpp", 8), 0);
    EXPECT_EQ(trace.logtesk("int", 1234567890, 4, "c.cpp", 1234567), 0);  // every digit
    EXPECT_EQ(trace.logtesk("negative", -5, 3, "c.cpp", 9), 0);
    EXPECT_EQ(trace.logtesk("double", 2.5, 3, "d.cpp", 10), 0);
    // A head alone is not flushed; closing the log writes it out.
    EXPECT_EQ(trace.logthis("head only", 1, "e.cpp", 11), 0);
  }

  // The pattern stops right after "head only:" because logthis adds neither a line end nor the
  // dashes. The double value 2.5 is expected with six decimals.
  const std::string sExpected =
      head("CRITICAL", "Unit\\.cpp", 42) + "SERVER_ENGINE_COULD_NOT_LOAD_SRV:\n" + kDashes + "\n" +
      head("WARN", "a\\.cpp", 7) + "extra:the text\n" + kDashes + "\n" +
      head("INFO", "b\\.cpp", 8) + "null extra:\n" + kDashes + "\n" +
      head("TRIVIAL", "c\\.cpp", 1234567) + "int:1234567890\n" + kDashes + "\n" +
      head("INFO", "c\\.cpp", 9) + "negative:-5\n" + kDashes + "\n" +
      head("INFO", "d\\.cpp", 10) + "double:2\\.500000\n" + kDashes + "\n" +
      head("CRITICAL", "e\\.cpp", 11) + "head only:";
  const std::string sLog = m_Home.read("tesk.log");
  // The pattern must cover the whole file, so a surplus entry fails the test as well as a wrong
  // one.
  EXPECT_TRUE(std::regex_match(sLog, std::regex(sExpected))) << sLog;
}

TEST_F(TraceTest, AppendsToAnExistingLog) {
  m_Home.write("tesk.log", "before\n");
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  {
    TeskTrace trace;
    ASSERT_EQ(trace.openFile(), 0);
    trace.logtesk("X", 1, "f", 1);
  }
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // prefix: the old line is kept and the new entry follows it directly.
  EXPECT_EQ(m_Home.read("tesk.log").rfind("before\nSeverity Level : CRITICAL\n", 0), 0u);
}

TEST_F(TraceTest, OpenFailures) {
  struct Case {
    const char* what;
    g_teskconfig key;  // the key that is set (CONF_TRANSPORT_SMTP: neither)
    std::string value;
    int server;
    int client;
  };
  // Each way of opening reads its own key, so setting one path leaves the other call failing with
  // -1.
  const Case kCases[] = {
      {"nothing set", CONF_TRANSPORT_SMTP, "x", -1, -1},
      {"missing directory", CONF_LOG_FILE, m_Home.path("no/such/dir/tesk.log"), -1, -1},
      {"server path only", CONF_LOG_FILE, m_Home.path("s.log"), 0, -1},
      {"client path only", CONF_CLIENT_LOG_FILE, m_Home.path("c.log"), -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row needs an empty configuration. Without this the server path set in the third row
    // would still be there in the fourth, where opening the server log has to fail.
    TearDown();
    SetUp();
    set(c.key, c.value);
    TeskTrace server;
    TeskTrace client;
    EXPECT_EQ(server.openFile(), c.server);
    EXPECT_EQ(client.openFileByClient(), c.client);
  }
}

TEST_F(TraceTest, ClosedLogDropsEntries) {
  TeskTrace trace;
  // Without a value to log, this overload returns 0 even though nothing is open, so its result
  // does not tell whether an entry was written. The calls below return -1.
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
  testing::internal::CaptureStdout();
  EXPECT_EQ(trace.trace("hello"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEBUG LINE :\nhello\n");
  EXPECT_EQ(m_Home.read("tesk.log"), "");
}

TEST_F(TraceTest, MacroChecksTheGlobal) {
  // The macros write through this global, so the first call only tests the closed case if no
  // earlier test has left a log behind.
  ASSERT_EQ(g_pAT, nullptr);
  TESK_TRACE("no log yet", 1);  // must not crash
  set(CONF_LOG_FILE, m_Home.path("tesk.log"));
  g_pAT = new TeskTrace();
  ASSERT_EQ(g_pAT->openFile(), 0);
  TESK_TRACE("CLIENT_SOAP_SOAP_CONTENT_ERROR", 1);
  TESK_TRACE_VALUE("value", 17, 3);
  // Deleting the log closes the file so that it can be read in full; the null afterwards restores
  // the state the other tests start from.
  delete g_pAT;
  g_pAT = nullptr;
  const std::string sLog = m_Home.read("tesk.log");
  // The entry must name the file in which the macro is used, not the one that defines it. This is
  // a plain search, so the path needs no escaping.
  EXPECT_NE(sLog.find("file : " __FILE__ "\n"), std::string::npos);
  EXPECT_NE(sLog.find("CLIENT_SOAP_SOAP_CONTENT_ERROR:\n"), std::string::npos);
  EXPECT_NE(sLog.find("value:17\n"), std::string::npos);
}

}  // namespace
