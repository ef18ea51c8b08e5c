// File: SoapEnvVersions.h
// The table of the two SOAP versions: envelope namespace, envelope prefix and
// the sixteen element and attribute words, one row per SOAP_VERSIONTag.
// Constant data, read directly by the writer and the reader:
//   gs_SoapEnvVersionsStruct[SOAPVER_12].pchWords[KW_BODY]  // "Body"
#ifndef TESK_VALUES_SOAPENVVERSIONS_H
#define TESK_VALUES_SOAPENVVERSIONS_H

#include "TeskTypes.h"

// The index of a word in a row's pchWords.
typedef enum {
  KW_ENVELOPE = 0,
  KW_HEADER = 1,
  KW_BODY = 2,
  KW_MUSTUNDERSTAND = 3,
  KW_ACTOR = 4,
  KW_ENCODINGSTYLE = 5,
  KW_FAULT = 6,
  KW_FAULTCODE = 7,
  KW_FAULTSTRING = 8,
  KW_FAULTACTOR = 9,
  KW_DETAIL = 10,
  KW_MULTIREF = 11,
  KW_TYPE = 12,
  KW_ARRAYTYPE = 13,
  KW_HREF = 14,
  KW_ID = 15
} SOAP_KEYWORD_INDEX;

inline constexpr int SOAP_KEYWORD_COUNT = KW_ID + 1;
// The number of rows: SOAPVER_11 and SOAPVER_12 (SOAPVER_UNKNOWN has none).
inline constexpr int SOAP_VERSION_COUNT = SOAPVER_UNKNOWN;

// One row: 18 zero-terminated strings.
struct SoapEnvVersionsStruct {
  const char* pchNamespaceUri;               // column 0
  const char* pchPrefix;                     // column 1
  const char* pchWords[SOAP_KEYWORD_COUNT];  // columns 2 to 17, by SOAP_KEYWORD_INDEX
};

extern const SoapEnvVersionsStruct gs_SoapEnvVersionsStruct[SOAP_VERSION_COUNT];

#endif
