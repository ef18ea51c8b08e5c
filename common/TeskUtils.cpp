// File: TeskUtils.cpp
#include "common/TeskUtils.h"

#include <cstring>

// Stateless text helpers: pass-through conversions, clearing a buffer, finding a character and
// changing ASCII case.
TeskUtils::~TeskUtils() {}

void TeskUtils::initialize() {}

const char* TeskUtils::ToTeskXMLCh(const char* pcText) { return pcText; }

const char* TeskUtils::Convert(const char* pcText) { return pcText; }

int TeskUtils::clearArray(char* pcBuffer, int iCount) {
  // The count is tested before the cast, because a negative int would become a huge size_t.
  if (pcBuffer && iCount > 0) std::memset(pcBuffer, 0, static_cast<size_t>(iCount));
  return 0;
}

bool TeskUtils::isCharacterAvailable(const std::string& sText, char c) { return sText.find(c) != std::string::npos; }

bool TeskUtils::isCharacterAvailable(const char* pcText, char c) {
  // strchr finds the terminating NUL too.
  return pcText != nullptr && std::strchr(pcText, c) != nullptr;
}

char* TeskUtils::toUpperCase(const char*) { return nullptr; }

char* TeskUtils::toLowerCase(const char*) { return nullptr; }

// Works on its own copy; bytes outside a to z, UTF-8 sequences included, stay unchanged.
std::string TeskUtils::toUpperCase(std::string sText) {
  for (char& c : sText)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return sText;
}

std::string TeskUtils::toLowerCase(std::string sText) {
  for (char& c : sText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return sText;
}
