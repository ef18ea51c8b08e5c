// File: CharacterElement.cpp
#include "soap/CharacterElement.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "soap/SoapSerializer.h"

// Keeps a private heap copy of a node's text, which setValue replaces and the one-argument
// serialize writes.
CharacterElement::CharacterElement() : BasicNode(NODE_CHARACTER) {}

// A text that cannot be copied fails the construction as any allocation
// would: a node with no text would go out empty.
CharacterElement::CharacterElement(const char* value) : BasicNode(NODE_CHARACTER) {
  if (setValue(value) != 0) throw std::bad_alloc();
}

CharacterElement::CharacterElement(const CharacterElement& other) : BasicNode(other) {}

CharacterElement::~CharacterElement() {}

// -1, the value unchanged, when the copy cannot be made.
int CharacterElement::setValue(const char* value) {
  char* pcCopy = value ? strdup(value) : nullptr;
  if (value && !pcCopy) return -1;
  free(m_pcValue);
  m_pcValue = pcCopy;
  return 0;
}

int CharacterElement::serialize(SoapSerializer& serializer) {
  if (m_pcValue == nullptr) return -1;
  serializer << m_pcValue;
  return 0;
}

int CharacterElement::serialize(SoapSerializer&, std::list<std::string>&) { return 0; }

BasicNode* CharacterElement::clone() { return new CharacterElement(*this); }

bool CharacterElement::operator==(const CharacterElement& other) const {
  // strcmp cannot take null, so a missing text equals only another missing text.
  if (m_pcValue == nullptr || other.m_pcValue == nullptr) return m_pcValue == other.m_pcValue;
  return strcmp(m_pcValue, other.m_pcValue) == 0;
}
