// File: QName.cpp
#include "soap/QName.h"

#include <cstring>

// Cuts a writable name in place and remembers the cut, which the merge then undoes.
QName::QName() : m_pcPrefix(nullptr), m_pcLocalName(nullptr), m_pcCut(nullptr) {}

void QName::splitQNameString(char* pcText, char cSeparator) {
  m_pcCut = pcText ? std::strchr(pcText, cSeparator) : nullptr;
  if (cSeparator == '\0') m_pcCut = nullptr;  // strchr finds the terminator itself
  if (!m_pcCut) {
    m_pcPrefix = nullptr;
    m_pcLocalName = pcText;
    return;
  }
  *m_pcCut = '\0';
  m_pcPrefix = pcText;
  m_pcLocalName = m_pcCut + 1;
}

void QName::mergeQNameString(char cSeparator) {
  if (m_pcCut) *m_pcCut = cSeparator;
  // Forgetting the cut makes a second merge do nothing.
  m_pcCut = nullptr;
}
