// File: serializer_concurrency_test.cpp
// A transport that gives kept buffers back from a thread of its own while the
// serializer looks for a free one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "serializer_support.h"

using namespace sertest;

namespace {

// Keeps each buffer and gives it back from its own thread, checking first
// that the serializer has not touched it meanwhile. At most a few buffers are
// in flight: sendBytes waits for the worker beyond that.
class AsyncTransport : public FakeTransport {
 public:
  AsyncTransport() : m_Worker([this] { run(); }) {}
  ~AsyncTransport() override {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_bStop = true;
    }
    m_Changed.notify_all();
    m_Worker.join();
  }

  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pCallback = callback;
  }

  int sendBytes(const char* text, const void* bufferId) override {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Pending.size() < 4; });
    m_sAll += text;
    m_Pending.push_back({text, bufferId, text});
    m_Changed.notify_all();
    return STREAM_HAS_DATA;
  }

  // Waits until every buffer is back.
  void drain() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Pending.empty() && !m_bBusy; });
  }

  std::string all() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_sAll;
  }
  int corrupted() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_iCorrupted;
  }

 private:
  struct Held {
    const char* text;
    const void* id;
    std::string copy;
  };

  void run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_Changed.wait(lock, [this] { return m_bStop || !m_Pending.empty(); });
      if (m_Pending.empty()) return;
      Held held = std::move(m_Pending.front());
      m_Pending.pop_front();
      m_bBusy = true;
      TESK_RELEASE_BUFFER_CALLBACK pCallback = m_pCallback;
      lock.unlock();
      std::this_thread::yield();
      const bool bIntact = held.copy == held.text;
      pCallback(held.text, held.id);
      lock.lock();
      if (!bIntact) ++m_iCorrupted;
      m_bBusy = false;
      m_Changed.notify_all();
    }
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Held> m_Pending;
  TESK_RELEASE_BUFFER_CALLBACK m_pCallback = nullptr;
  std::string m_sAll;
  bool m_bStop = false;
  bool m_bBusy = false;
  int m_iCorrupted = 0;
  std::thread m_Worker;
};

TEST(SerializerConcurrency, BuffersReleasedFromTheTransportThreadAreNeverReusedEarly) {
  initTables();
  SoapSerializer s;
  std::string expected;
  AsyncTransport t;
  for (int message = 0; message < 60; ++message) {
    expected += intReply(s, 150);
    s.setOutputStream(&t);
  }
  t.drain();
  EXPECT_EQ(t.corrupted(), 0);
  EXPECT_EQ(t.all(), expected);
}

}  // namespace
