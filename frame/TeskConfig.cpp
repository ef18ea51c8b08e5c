// File: TeskConfig.cpp
#include "frame/TeskConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TeskConfig* g_pConfig = nullptr;

TeskConfig::TeskConfig() {
  for (int i = 0; i < kValueCount; ++i) {
    // The defaults are constant texts that nobody writes through.
    m_pcValues[i] = const_cast<char*>(TeskConfigFile::defaultValue(i));
    m_bOwned[i] = false;
  }
}

TeskConfig::~TeskConfig() {
  for (int i = 0; i < kValueCount; ++i) release(i);
}

void TeskConfig::release(int iIndex) {
  if (m_bOwned[iIndex]) std::free(m_pcValues[iIndex]);
  m_pcValues[iIndex] = nullptr;
  m_bOwned[iIndex] = false;
}

void TeskConfig::setValue(int iLength, g_teskconfig key, char* pcValue) {
  const int iIndex = static_cast<int>(key);
  if (iIndex < 0 || iIndex >= kValueCount) return;
  size_t n = 0;
  if (pcValue && iLength > 0) n = strnlen(pcValue, static_cast<size_t>(iLength));
  char* pcCopy = static_cast<char*>(std::malloc(n + 1));
  if (!pcCopy) return;
  if (n) std::memcpy(pcCopy, pcValue, n);
  pcCopy[n] = '\0';
  release(iIndex);
  m_pcValues[iIndex] = pcCopy;
  m_bOwned[iIndex] = true;
}

char* TeskConfig::getTeskConfProperty(g_teskconfig key) {
  const int iIndex = static_cast<int>(key);
  if (iIndex < 0 || iIndex >= kValueCount) return nullptr;
  return m_pcValues[iIndex];
}

int TeskConfig::readConfFile() {
  const char* pcHome = std::getenv("TESK_HOME");
  release(CONF_HOME_DIR);
  if (!pcHome) return 0;
  // The home value is kept as our own copy, so that a later change of the
  // environment cannot leave it dangling.
  m_sHomeDir = pcHome;
  m_pcValues[CONF_HOME_DIR] = &m_sHomeDir[0];

  // A home too long for the file name is not cut: that would name another file.
  if (m_sHomeDir.size() > TeskConfigFile::kHomeMax) return 0;
  const std::string sFile = m_sHomeDir + "/tesk.conf";
  FILE* pFile = std::fopen(sFile.c_str(), "r");
  if (!pFile) return 0;
  TeskConfigFile::readFile(pFile, [this](std::string_view key, std::string_view value) {
    const int iIndex = TeskConfigFile::keyIndex(key);
    if (iIndex < 0 || iIndex == CONF_HOME_DIR) return;  // the home comes from the environment only
    std::string sValue(value);
    setValue(static_cast<int>(sValue.size()), static_cast<g_teskconfig>(iIndex), &sValue[0]);
  });
  std::fclose(pFile);
  return 0;
}
