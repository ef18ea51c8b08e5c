// File: TeskConfig.h
// The engine's configuration values, read once at start-up from "tesk.conf" in
// the directory named by TESK_HOME (the keys, their defaults and the file's
// format: TeskConfigFile.h, shared with the hosts). Every value is plain text.
// The single instance is g_pConfig.
#ifndef TESK_FRAME_TESKCONFIG_H
#define TESK_FRAME_TESKCONFIG_H

#include <string>

#include "TeskConfigFile.h"  // g_teskconfig: the keys, their indexes and defaults

class TeskConfig {
 public:
  static const int kValueCount = CONF_KEY_COUNT;

  // Every value at its default (TeskConfigFile.h): the installed transport and
  // parser libraries, the log level and the error exposure; the rest absent.
  TeskConfig();
  ~TeskConfig();
  TeskConfig(const TeskConfig&) = delete;
  TeskConfig& operator=(const TeskConfig&) = delete;

  // Reads $TESK_HOME/tesk.conf. Reports no failure: an unset TESK_HOME, a
  // missing file or malformed lines leave the values as they are; returns 0.
  int readConfFile();
  // The value at that index, or null. The text belongs to the configuration
  // and stays valid until it is destroyed (or the value is replaced).
  char* getTeskConfProperty(g_teskconfig key);
  // Stores a NUL-terminated copy of the first iLength characters of pcValue.
  void setValue(int iLength, g_teskconfig key, char* pcValue);

 private:
  void release(int iIndex);

  std::string m_sHomeDir;         // private copy of TESK_HOME
  char* m_pcValues[kValueCount];  // owned when m_bOwned, else a constant default
  bool m_bOwned[kValueCount];     // the value is a copy we free
};

extern TeskConfig* g_pConfig;  // owned by the module; made by initialize_module

#endif
