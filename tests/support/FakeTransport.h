// File: FakeTransport.h
// An in-memory SOAPTransport for tests: hands out a request body in chunks of a
// chosen size, records every sendBytes call with its buffer identifier, and
// either consumes each serializer buffer at once or keeps it until the test
// releases it through the registered callback.
#ifndef TESK_TESTS_FAKETRANSPORT_H
#define TESK_TESTS_FAKETRANSPORT_H

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SOAPTransport.h"

class FakeTransport : public SOAPTransport {
 public:
  struct Send {
    std::string text;
    const void* bufferId;
  };

  // iChunk 0: everything the parser asks for at once.
  explicit FakeTransport(std::string sRequest = "", int iChunk = 0) : m_sIn(std::move(sRequest)), m_iChunk(iChunk) {}

  int sendBytes(const char* text, const void* bufferId) override {
    m_Sends.push_back({text ? text : "", bufferId});
    m_sOut += text ? text : "";
    if (bufferId == nullptr) return STREAM_AT_END;
    if (m_bFailSends) return STREAM_FAILED;
    if (m_bKeepBuffers) {
      m_Kept.emplace_back(text, bufferId);
      return STREAM_HAS_DATA;
    }
    return STREAM_AT_END;
  }

  int getBytes(char* buffer, int* length) override {
    if (m_bFailReads) {
      *length = 0;
      return STREAM_FAILED;
    }
    size_t left = m_sIn.size() - m_iPos;
    size_t n = std::min(left, static_cast<size_t>(*length));
    if (m_iChunk > 0) n = std::min(n, static_cast<size_t>(m_iChunk));
    std::memcpy(buffer, m_sIn.data() + m_iPos, n);
    m_iPos += n;
    *length = static_cast<int>(n);
    return m_iPos < m_sIn.size() ? STREAM_HAS_DATA : STREAM_AT_END;
  }

  void setReleaseCallback(TESK_RELEASE_BUFFER_CALLBACK callback) override { m_pRelease = callback; }

  const char* getRequestValue(int id) override {
    auto it = m_Values.find(id);
    return it == m_Values.end() ? nullptr : it->second.c_str();
  }
  const char* getSessionKey() override { return m_sSession.c_str(); }
  TESK_PROTOCOL_TYPE getProtocolType() override { return m_eProtocol; }
  int getRequestMethod() override { return m_iMethod; }
  void finishOutput() override { ++m_iFinishCalls; }
  // The engine's word on the reply (tesk.fault.code, ...), kept as a host
  // keeps it; counted once finishOutput has run, so that a test can tell.
  int setTransportProperty(const char* name, const char* value) override {
    if (name == nullptr || value == nullptr) return -1;
    m_Properties[name] = value;
    if (m_iFinishCalls > 0) ++m_iLateProperties;
    return 0;
  }
  // What the host knows of the request ("tesk.user", ...): m_Given.
  const char* getTransportProperty(const char* name) override {
    auto it = name != nullptr ? m_Given.find(name) : m_Given.end();
    return it == m_Given.end() ? nullptr : it->second.c_str();
  }
  // The value the engine set for name, or "" when none.
  std::string property(const std::string& name) const {
    auto it = m_Properties.find(name);
    return it == m_Properties.end() ? "" : it->second;
  }

  // Gives every kept buffer back through the release callback.
  void releaseKept() {
    auto kept = std::move(m_Kept);
    m_Kept.clear();
    for (auto& k : kept)
      if (m_pRelease) m_pRelease(k.first, k.second);
  }

  // Set-up.
  void setValue(int id, const std::string& v) { m_Values[id] = v; }
  void setService(const std::string& v) { m_Values[TESK_REQUEST_SERVICE] = v; }
  void setOperation(const std::string& v) { m_Values[TESK_REQUEST_OPERATION] = v; }

  // What happened.
  const std::string& output() const { return m_sOut; }
  const std::vector<Send>& sends() const { return m_Sends; }

  std::string m_sIn;
  size_t m_iPos = 0;
  int m_iChunk;
  std::map<int, std::string> m_Values;
  std::string m_sSession;
  TESK_PROTOCOL_TYPE m_eProtocol = TESK_PROTOCOL_HTTP;
  int m_iMethod = TESK_METHOD_POST;
  bool m_bKeepBuffers = false;
  bool m_bFailSends = false;
  bool m_bFailReads = false;
  int m_iFinishCalls = 0;
  int m_iLateProperties = 0;  // properties set after finishOutput
  std::map<std::string, std::string> m_Properties;
  std::map<std::string, std::string> m_Given;  // handed to the engine by getTransportProperty
  TESK_RELEASE_BUFFER_CALLBACK m_pRelease = nullptr;
  std::string m_sOut;
  std::vector<Send> m_Sends;
  std::vector<std::pair<const char*, const void*>> m_Kept;
};

#endif
