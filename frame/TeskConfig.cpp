// File: TeskConfig.cpp
#include "frame/TeskConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TeskConfig* g_pConfig = nullptr;

namespace {

const char* const kKeyNames[TeskConfig::kValueCount] = {
    "WSDDFilePath", "LogPath", "ClientLogPath", "ClientWSDDFilePath",
    "",  // the home directory comes from the environment only
    "Transport_http", "Transport_smtp", "XMLParser"};

char kDefaultTransport[] = "/usr/local/Tesk/libs/libtesk_transport.so";
char kDefaultParser[] = "/usr/local/Tesk/libs/libtesk_xmlparser.so";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TeskConfig::TeskConfig() {
  for (int i = 0; i < kValueCount; ++i) {
    m_pcKeys[i] = kKeyNames[i];
    m_pcValues[i] = nullptr;
    m_bOwned[i] = false;
  }
  m_pcValues[CONF_TRANSPORT_HTTP] = kDefaultTransport;
  m_pcValues[CONF_XML_PARSER] = kDefaultParser;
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
  if (m_sHomeDir.size() > static_cast<size_t>(kHomeMax)) return 0;
  char acFile[kLineMax + 1];
  std::snprintf(acFile, sizeof acFile, "%s/tesk.conf", m_sHomeDir.c_str());

  FILE* pFile = std::fopen(acFile, "r");
  if (!pFile) return 0;

  char acLine[kLineMax + 1];
  while (std::fgets(acLine, sizeof acLine, pFile)) {
    // Only the newline goes; a carriage return before it stays in the value.
    char* pcNewline = std::strchr(acLine, '\n');
    if (pcNewline) *pcNewline = '\0';
    if (acLine[0] == '#' || acLine[0] == '\0') continue;

    char* pcColon = std::strchr(acLine, ':');
    // A line without a separator ends the file for us.
    if (!pcColon) break;

    char* pcKey = acLine;
    while (pcKey < pcColon && isBlank(*pcKey)) ++pcKey;
    if (pcKey == pcColon) continue;  // nothing but blanks before the ':'
    char* pcKeyEnd = pcKey;
    while (pcKeyEnd < pcColon && !isBlank(*pcKeyEnd)) ++pcKeyEnd;
    const size_t nKey = static_cast<size_t>(pcKeyEnd - pcKey);

    // The value is the rest of the line, blanks and all.
    char* pcValue = pcColon + 1;
    for (int i = 0; i < kValueCount; ++i) {
      if (std::strlen(m_pcKeys[i]) == nKey && nKey > 0 && std::strncmp(m_pcKeys[i], pcKey, nKey) == 0) {
        setValue(static_cast<int>(std::strlen(pcValue)), static_cast<g_teskconfig>(i), pcValue);
        break;
      }
    }
  }
  std::fclose(pFile);
  return 0;
}
