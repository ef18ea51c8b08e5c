// File: SoapKeywordMapping.h
// One record per SOAP version: the envelope namespace, the envelope prefix,
// the sixteen element and attribute words, and the three namespace
// declarations every envelope of that version carries. Built once at start-up
// (initialize) before the first request, only read afterwards, released at
// shutdown (uninitialize).
#ifndef TESK_SOAP_SOAPKEYWORDMAPPING_H
#define TESK_SOAP_SOAPKEYWORDMAPPING_H

#include "TeskTypes.h"
#include "values/SoapEnvVersions.h"

class Attribute;

// The indexes of stdNamespaceDecls.
enum { STD_NS_ENVELOPE = 0, STD_NS_XSI = 1, STD_NS_XSD = 2, STD_NS_COUNT = 3 };

struct SoapKeywordEntry {
  const char* namespaceUri;                    // not owned: the version table's text
  const char* prefix;                          // not owned
  const char* words[SOAP_KEYWORD_COUNT];       // not owned; by SOAP_KEYWORD_INDEX
  Attribute* stdNamespaceDecls[STD_NS_COUNT];  // owned by the table; envelopes only refer to them
};

class SoapKeywordMapping {
 public:
  // Builds both records once; a second call does nothing.
  static void initialize();
  // Destroys the six declarations; a later initialize builds fresh ones.
  static void uninitialize();
  // The record of SOAPVER_11 or SOAPVER_12; any other value gives a record of
  // nulls.
  static const SoapKeywordEntry& map(int version);

  static bool m_bInit;
  static SoapKeywordEntry m_Map[SOAP_VERSION_COUNT];
};

#endif
