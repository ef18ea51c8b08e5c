/*
 * File: TeskUtils.h
 * Class-wide text helpers, offered to services too. Every text the engine and
 * the parser library exchange is a NUL-terminated string of bytes, one byte per
 * character, so the conversions into the parser's character type are the
 * identity.
 */
#ifndef TESK_TESKUTILS_H
#define TESK_TESKUTILS_H

#include <string>

#include "TeskGDefine.h"

class TESK_API TeskUtils {
 public:
  virtual ~TeskUtils();
  // Does nothing; the start-up sequence calls it first.
  static void initialize();
  // The same pointer (null included).
  static const char* ToTeskXMLCh(const char* pcText);
  static const char* Convert(const char* pcText);
  // Sets the first iCount bytes of pcBuffer to 0; returns 0.
  static int clearArray(char* pcBuffer, int iCount);
  // True when c occurs in the string's characters.
  static bool isCharacterAvailable(const std::string& sText, char c);
  // True when c occurs in the text, its terminating NUL included; false for null.
  static bool isCharacterAvailable(const char* pcText, char c);
  // Always null.
  static char* toUpperCase(const char* pcText);
  static char* toLowerCase(const char* pcText);
  // The text with its ASCII letters converted.
  static std::string toUpperCase(std::string sText);
  static std::string toLowerCase(std::string sText);
};

#endif
