// File: TeskConfig.h
// The engine's eight configuration values, read once at start-up from
// "tesk.conf" in the directory named by TESK_HOME. Lines hold a key, a ':' and
// a value; every value is plain text. The single instance is g_pConfig.
#ifndef TESK_FRAME_TESKCONFIG_H
#define TESK_FRAME_TESKCONFIG_H

#include <string>

// Indexes of the configuration values.
enum g_teskconfig {
  CONF_WSDD_FILE = 0,         // "WSDDFilePath": the server's deployment descriptor
  CONF_LOG_FILE = 1,          // "LogPath": the server's trace log
  CONF_CLIENT_LOG_FILE = 2,   // "ClientLogPath": a client program's trace log
  CONF_CLIENT_WSDD_FILE = 3,  // "ClientWSDDFilePath": a client program's descriptor
  CONF_HOME_DIR = 4,          // no key: the value of TESK_HOME
  CONF_TRANSPORT_HTTP = 5,    // "Transport_http": the transport library
  CONF_TRANSPORT_SMTP = 6,    // "Transport_smtp": not used by the engine
  CONF_XML_PARSER = 7         // "XMLParser": the XML parser library
};

class TeskConfig {
 public:
  static const int kValueCount = 8;

  // Key names as listed above; every value absent except the transport and
  // parser libraries, which take their installed paths.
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

  // Longest line part read at once, and longest home directory (its
  // "/tesk.conf" name must fit the same room).
  static const int kLineMax = 255;
  static const int kHomeMax = 245;

  std::string m_sHomeDir;                // private copy of TESK_HOME
  const char* m_pcKeys[kValueCount];     // constant key names; "" for the home
  char* m_pcValues[kValueCount];         // owned when m_bOwned, else constant text
  bool m_bOwned[kValueCount];            // the value is a copy we free
};

extern TeskConfig* g_pConfig;  // owned by the module; made by initialize_module

#endif
