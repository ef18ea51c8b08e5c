// File: request_fuzz.cpp
// Arbitrary request bodies through process_request against the default home
// (its deployment, services and handlers; the trace log goes to /dev/null).
// The first byte picks the service and operation the transport names, the
// rest is the body; the transport hands the body out in chunks whose size the
// second byte picks.
//
// Contract: every POST is answered (process_request returns 0, finishOutput
// is called once) with an XML reply, the host is told the code of a fault
// reply (and of no other), and nothing crashes or leaks.
#include <stdint.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "FakeTransport.h"
#include "TeskServer.h"

namespace {

struct Target {
  const char* pcService;
  const char* pcOperation;
};
const Target kTargets[] = {
    {"Calculator", "add"},
    {"CCalculator", "div"},
    {"InteropBase", "echoString"},
    {"InteropBase", "echoStructArray"},
    {"InteropBase", "echoIntegerArray"},
    {"InteropBase", "echoDate"},
    {"InteropBase", "echoBase64"},
    {"EchoDoc", "echoStruct"},
    {"EchoDoc", "echoString"},
    {"\"Calculator\"", "sub\""},
    {"Nope", "add"},
    {"Calculator", ""},
};

std::string g_sHome;

void removeHome() {
  std::remove((g_sHome + "/tesk.conf").c_str());
  std::remove(g_sHome.c_str());
}

// The default home's configuration with the trace log sent nowhere.
void makeHome() {
  char acDir[] = "/tmp/tesk-fuzz-home-XXXXXX";
  if (mkdtemp(acDir) == nullptr) abort();
  g_sHome = acDir;
  std::atexit(removeHome);
  std::ifstream in(TESK_DEFAULT_HOME "/tesk.conf");
  std::string sLine, sConf;
  while (std::getline(in, sLine)) {
    if (sLine.rfind("LogPath:", 0) == 0) sLine = "LogPath:/dev/null";
    sConf += sLine + "\n";
  }
  std::ofstream(std::string(acDir) + "/tesk.conf") << sConf;
  setenv("TESK_HOME", acDir, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeHome();
  if (initialize_module(1) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Target& target = kTargets[data[0] % (sizeof kTargets / sizeof kTargets[0])];
  const int iChunk = data[1] % 9;  // 0: everything at once
  FakeTransport t(std::string(reinterpret_cast<const char*>(data + 2), size - 2), iChunk);
  t.setService(target.pcService);
  t.setOperation(target.pcOperation);
  if (process_request(&t) != 0) abort();
  if (t.m_iFinishCalls != 1) abort();
  if (t.output().rfind("<?xml version='1.0' encoding='utf-8' ?>", 0) != 0) abort();
  // Text in a reply is escaped, so ":Fault>" is the fault element's tag.
  const bool bFault = t.output().find(":Fault>") != std::string::npos;
  if (bFault == t.property("tesk.fault.code").empty()) abort();
  if (t.m_iLateProperties != 0) abort();
  return 0;
}
