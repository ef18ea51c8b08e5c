// File: QName.h
// Splits a prefixed name ("xsd:int", "xsd:string[3]") in place at the first
// occurrence of a separator and puts the separator back afterwards. The text
// must stay alive and unchanged between the two calls.
#ifndef TESK_SOAP_QNAME_H
#define TESK_SOAP_QNAME_H

class QName {
 public:
  QName();

  // Writes a NUL over the first cSeparator in pcText: m_pcPrefix is the text
  // before it and m_pcLocalName the text after it. Without the separator
  // there is no prefix (null) and the whole text is the local name. A null
  // text gives null for both.
  void splitQNameString(char* pcText, char cSeparator);
  // Writes the separator back where splitQNameString cut the text; nothing
  // when it did not cut.
  void mergeQNameString(char cSeparator);

  const char* m_pcPrefix;     // points into the split text, or null
  const char* m_pcLocalName;  // points into the split text, or null

 private:
  char* m_pcCut;  // where the separator was, or null
};

#endif
