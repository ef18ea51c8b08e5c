// File: ConcurrencyTest.cpp
// Shared objects used from several threads at once: the trace log (one write
// per entry) and SharedObject's guard.
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"
#include "handlers/SharedObject.h"

namespace {

// Every entry is written whole by one write: however the threads overlap,
// the log holds exactly one intact line per entry.
TEST(TraceConcurrency, EveryEntryStaysOneLine) {
  TempHome home;
  g_pConfig = new TeskConfig();
  const std::string sLog = home.path("tesk.log");
  g_pConfig->setValue(static_cast<int>(sLog.size()), CONF_LOG_FILE, const_cast<char*>(sLog.c_str()));
  char acLevel[] = "TRIVIAL";
  g_pConfig->setValue(7, CONF_LOG_LEVEL, acLevel);
  g_pAT = new TeskTrace();
  ASSERT_EQ(g_pAT->openFile(), 0);

  const int kThreads = 4;
  const int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string sService = "service" + std::to_string(t);
      TeskRequestScope request(sService.c_str(), "op", nullptr);
      for (int i = 0; i < kEntries; ++i) g_pAT->logtesk("ENTRY", t * 100000 + i, 1 + t % 4, "unit.cpp", 1000 + t);
    });
  for (std::thread& t : threads) t.join();
  delete g_pAT;
  g_pAT = nullptr;
  delete g_pConfig;
  g_pConfig = nullptr;

  std::istringstream in(home.read("tesk.log"));
  const std::regex kLine(
      "\\S+ (CRITICAL|WARN|INFO|TRIVIAL) \\[unit\\.cpp:100([0-3])\\] service=service([0-3]) "
      "operation=op ENTRY: ([0-9]+)");
  int n = 0;
  for (std::string sLine; std::getline(in, sLine); ++n) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sLine, m, kLine)) << sLine;
    EXPECT_EQ(m[2], m[3]);  // each thread's own context
    EXPECT_EQ(std::stoi(m[4]) / 100000, std::stoi(m[2]));
  }
  EXPECT_EQ(n, kThreads * kEntries);
}

TEST(SharedObjectConcurrency, ScopedLockExcludes) {
  SharedObject object;
  long lCount = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        ScopedLock lock(object);
        ++lCount;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(lCount, 40000);
  // Released on the way out of an exception too.
  try {
    ScopedLock lock(object);
    throw 1;
  } catch (int) {
  }
  ScopedLock again(object);
  EXPECT_EQ(object.unlock(), 0);
  EXPECT_EQ(object.lock(), 0);
}

}  // namespace
