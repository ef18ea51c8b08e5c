// File: ConfigFuzz.cpp
// Writes the input as tesk.conf into a private home and reads it. Every value
// must be absent or a NUL-terminated text no longer than one line part, the
// home value must be the home itself, and the reader of texts in memory (the
// hosts') must find the same values as the engine's reading of the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "TeskConfigFile.h"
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

  std::string asText[TeskConfig::kValueCount];
  bool abSeen[TeskConfig::kValueCount] = {};
  TeskConfigFile::readText(std::string_view(reinterpret_cast<const char*>(data), size),
                           [&](std::string_view key, std::string_view value) {
                             const int i = TeskConfigFile::keyIndex(key);
                             if (i < 0) return;
                             asText[i] = std::string(value);
                             abSeen[i] = true;
                           });
  for (int i = 0; i < TeskConfig::kValueCount; ++i) {
    if (i == CONF_HOME_DIR) continue;
    const char* pcValue = config.getTeskConfProperty(static_cast<g_teskconfig>(i));
    const char* pcDefault = TeskConfigFile::defaultValue(i);
    const std::string sExpected = abSeen[i] ? asText[i] : pcDefault != nullptr ? pcDefault : "";
    if ((pcValue == nullptr) != (!abSeen[i] && pcDefault == nullptr)) abort();
    if (pcValue != nullptr && sExpected != pcValue) abort();
  }
  return 0;
}
