// File: ConcurrencyTest.cpp
// Shared objects used from several threads at once: the trace log (written
// without a lock) and SharedObject's guard.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"
#include "handlers/SharedObject.h"

namespace {

// Entries of different threads may interleave, but every single write stays
// whole: each piece of every entry is found intact, as often as entries were
// written.
TEST(TraceConcurrency, EveryLineStaysWhole) {
  TempHome home;
  g_pConfig = new TeskConfig();
  const std::string sLog = home.path("tesk.log");
  g_pConfig->setValue(static_cast<int>(sLog.size()), CONF_LOG_FILE, const_cast<char*>(sLog.c_str()));
  g_pAT = new TeskTrace();
  ASSERT_EQ(g_pAT->openFile(), 0);

  const int kThreads = 4;
  const int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) g_pAT->logtesk("ENTRY", t * 100000 + i, 1 + t % 4, "unit.cpp", 1000 + t);
    });
  for (std::thread& t : threads) t.join();
  delete g_pAT;
  g_pAT = nullptr;
  delete g_pConfig;
  g_pConfig = nullptr;

  const std::string sText = home.read("tesk.log");
  const std::string kPieces[] = {"Severity Level : ", "time : ", "file : unit.cpp\n", "ENTRY:",
                                 "\n" + std::string(49, '-') + "\n"};
  for (const std::string& sPiece : kPieces) {
    SCOPED_TRACE(sPiece);
    int n = 0;
    for (size_t i = sText.find(sPiece); i != std::string::npos; i = sText.find(sPiece, i + sPiece.size())) ++n;
    EXPECT_EQ(n, kThreads * kEntries);
  }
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
