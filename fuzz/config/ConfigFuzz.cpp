// File: ConfigFuzz.cpp
// Writes the input as tesk.conf into a private home and reads it. Every value
// must be absent or a NUL-terminated text no longer than one line part, and
// the home value must be the home itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/TeskConfig.h"

namespace {

const std::string& home() {
  static const std::string sHome = [] {
    char acTemplate[] = "/tmp/tesk-config-fuzz-XXXXXX";
    const char* pcDir = mkdtemp(acTemplate);
    if (!pcDir) abort();
    setenv("TESK_HOME", pcDir, 1);
    return std::string(pcDir);
  }();
  return sHome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sFile = home() + "/tesk.conf";
  FILE* pFile = std::fopen(sFile.c_str(), "wb");
  if (!pFile) abort();
  if (size && std::fwrite(data, 1, size, pFile) != size) abort();
  std::fclose(pFile);

  TeskConfig config;
  if (config.readConfFile() != 0) abort();
  for (int i = 0; i < TeskConfig::kValueCount; ++i) {
    const char* pcValue = config.getTeskConfProperty(static_cast<g_teskconfig>(i));
    if (!pcValue) continue;
    // strlen walks to the terminator; the sanitizer catches a missing one.
    const size_t n = std::strlen(pcValue);
    if (i != CONF_HOME_DIR && n > 255) abort();
    if (std::memchr(pcValue, '\n', n)) abort();  // the newline never belongs to a value
  }
  const char* pcHome = config.getTeskConfProperty(CONF_HOME_DIR);
  if (!pcHome || home() != pcHome) abort();
  return 0;
}
