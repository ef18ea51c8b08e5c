// File: EngineTestSupport.h
// Shared by the end-to-end engine tests: a temporary home, the module started
// once per test program, requests through process_request with the in-memory
// transport, and the exact text of SOAP replies and faults.
#ifndef TESK_TESTS_ENGINE_ENGINETESTSUPPORT_H
#define TESK_TESTS_ENGINE_ENGINETESTSUPPORT_H

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "TempHome.h"
#include "TeskServer.h"

namespace enginetest {

const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";
const char kXsd[] = "http://www.w3.org/2001/XMLSchema";
const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kEnc11[] = "http://schemas.xmlsoap.org/soap/encoding/";

enum Version { kSoap11, kSoap12 };

inline std::string prefix(Version v) { return v == kSoap11 ? "SOAP-ENV" : "env"; }
inline std::string envNs(Version v) { return v == kSoap11 ? kEnv11 : kEnv12; }

// A request envelope around body (and a header's content, when given).
inline std::string request(Version v, const std::string& sBody, const std::string& sHeader = "") {
  const std::string p = prefix(v);
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" + envNs(v) +
                  "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\" xmlns:enc=\"" + kEnc11 + "\">";
  if (!sHeader.empty()) s += "<" + p + ":Header>" + sHeader + "</" + p + ":Header>";
  return s + "<" + p + ":Body>" + sBody + "</" + p + ":Body></" + p + ":Envelope>";
}

// The whole reply the transport receives for a body's content (and header
// blocks, when given).
inline std::string reply(Version v, const std::string& sBody, const std::string& sHeader = "") {
  const std::string p = prefix(v);
  std::string s = "<?xml version='1.0' encoding='utf-8' ?><" + p + ":Envelope xmlns:" + p + "=\"" + envNs(v) +
                  "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\">";
  if (!sHeader.empty()) s += "<" + p + ":Header>" + sHeader + "</" + p + ":Header>";
  return s + "<" + p + ":Body>" + sBody + "</" + p + ":Body></" + p + ":Envelope>";
}

// The text of a fault element: apostrophes (the faultstrings quote names)
// are written as entity references.
inline std::string faultText(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\'' ? std::string("&apos;") : std::string(1, c);
  return out;
}

// The engine's fault body: the code (its SOAP 1.1 name: Client, Server, ...)
// in the version's shape, the faultstring, the detail when there is one.
// Fault elements carry no xsi:type in either style.
inline std::string fault(Version v, const std::string& sCode, const std::string& sStringText,
                         const std::string& sDetail) {
  const std::string sString = faultText(sStringText);
  if (v == kSoap11)
    return "<SOAP-ENV:Fault><faultcode>SOAP-ENV:" + sCode + "</faultcode><faultstring>" + sString + "</faultstring>" +
           (sDetail.empty() ? "" : "<detail>" + sDetail + "</detail>") + "</SOAP-ENV:Fault>";
  const std::string sCode12 = sCode == "Client" ? "Sender" : sCode == "Server" ? "Receiver" : sCode;
  return "<env:Fault><env:Code><env:Value>env:" + sCode12 +
         "</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">" + sString + "</env:Text></env:Reason>" +
         (sDetail.empty() ? "" : "<env:Detail>" + sDetail + "</env:Detail>") + "</env:Fault>";
}

// One POST through the engine. sFaultCode is what the engine told the host
// of a fault reply ("tesk.fault.code"), "" for none.
struct Result {
  int iStatus;
  std::string sOut;
  int iFinishCalls;
  std::string sFaultCode;
};
inline Result post(const std::string& sService, const std::string& sOperation, const std::string& sBody,
                   int iChunk = 0) {
  FakeTransport t(sBody, iChunk);
  t.setService(sService);
  t.setOperation(sOperation);
  const int iStatus = process_request(&t);
  EXPECT_EQ(0, t.m_iLateProperties) << "a property set after finishOutput";
  return {iStatus, t.output(), t.m_iFinishCalls, t.property("tesk.fault.code")};
}

// Reads a probe library's record (fixtures/ProbeState.h) from the program's
// own handle on it; the engine has loaded the same library.
class Probe {
 public:
  explicit Probe(const std::string& sPath) : m_pHandle(dlopen(sPath.c_str(), RTLD_NOW)) {}
  ~Probe() {
    if (m_pHandle) dlclose(m_pHandle);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool ok() const { return m_pHandle != nullptr; }
  std::string log() const { return call<const char* (*)()>("probe_log")(); }
  void clearLog() const { call<void (*)()>("probe_clear_log")(); }
  int instances() const { return call<int (*)()>("probe_instances")(); }

 private:
  template <class F>
  F call(const char* pcName) const {
    return reinterpret_cast<F>(dlsym(m_pHandle, pcName));
  }
  void* m_pHandle;
};

}  // namespace enginetest

#endif
