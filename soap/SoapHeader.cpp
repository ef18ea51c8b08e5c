// File: SoapHeader.cpp
#include "soap/SoapHeader.h"

#include <cstring>

#include "Attribute.h"
#include "soap/HeaderBlock.h"
#include "soap/SoapSerializer.h"
#include "values/SoapEnvVersions.h"

// Holds the header blocks of a message in arrival order, with the header's own attributes and
// declarations, and writes them inside the version's header element. Whatever is listed is owned
// and destroyed by clear or the destructor. Taking a block out with remove passes it to the
// caller. An envelope reuses a cleared header for a later message.
SoapHeader::SoapHeader() : m_pcPrefix(nullptr) {}

SoapHeader::~SoapHeader() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  for (Attribute* pDecl : m_namespaceDecls) delete pDecl;
  for (HeaderBlock* pBlock : m_headerBlocks) delete pBlock;
}

void SoapHeader::clear() {
  for (Attribute* pAttr : m_attributes) delete pAttr;
  m_attributes.clear();
  for (Attribute* pDecl : m_namespaceDecls) delete pDecl;
  m_namespaceDecls.clear();
  for (HeaderBlock* pBlock : m_headerBlocks) delete pBlock;
  m_headerBlocks.clear();
  // The text belongs to someone else and may not outlive the message, so the pointer is dropped,
  // not freed.
  m_pcPrefix = nullptr;
}

IHeaderBlock* SoapHeader::getHeaderBlock(bool remove) {
  if (m_headerBlocks.empty()) return nullptr;
  HeaderBlock* pBlock = m_headerBlocks.front();
  // The remaining blocks move up, so repeated calls with remove yield the blocks in the order they
  // were added.
  if (remove) m_headerBlocks.erase(m_headerBlocks.begin());
  return pBlock;
}

IHeaderBlock* SoapHeader::getHeaderBlock(const char* localName, const char* uri, bool remove) {
  if (localName == nullptr || uri == nullptr) return nullptr;
  for (auto it = m_headerBlocks.begin(); it != m_headerBlocks.end(); ++it) {
    HeaderBlock* pBlock = *it;
    if (strcmp(pBlock->getLocalName(), localName) == 0 && strcmp(pBlock->getUri(), uri) == 0) {
      // Erasing invalidates the iterator, which is harmless only because the loop ends here and
      // the block pointer was copied beforehand.
      if (remove) m_headerBlocks.erase(it);
      return pBlock;
    }
  }
  return nullptr;
}

int SoapHeader::addHeaderBlock(HeaderBlock* block) {
  if (block) m_headerBlocks.push_back(block);
  return 0;
}

int SoapHeader::addAttribute(Attribute* attribute) {
  if (attribute) m_attributes.push_back(attribute);
  return 0;
}

int SoapHeader::addNamespaceDecl(Attribute* attribute) {
  if (attribute) m_namespaceDecls.push_back(attribute);
  return 0;
}

int SoapHeader::setPrefix(const char* prefix) {
  m_pcPrefix = prefix;
  return 0;
}

int SoapHeader::serialize(SoapSerializer& serializer, SOAP_VERSIONTag version) {
  if (version != SOAPVER_11 && version != SOAPVER_12) return -1;
  const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[version];
  serializer << "<" << row.pchPrefix << ":" << row.pchWords[KW_HEADER];
  for (const Attribute* pDecl : m_namespaceDecls) pDecl->serialize(serializer);
  for (const Attribute* pAttr : m_attributes) pAttr->serialize(serializer);
  serializer << ">";
  // Stops at the first block that fails; the blocks before it are already in the output.
  for (HeaderBlock* pBlock : m_headerBlocks)
    if (pBlock->serialize(serializer) != 0) return -1;
  serializer << "</" << row.pchPrefix << ":" << row.pchWords[KW_HEADER] << ">";
  return 0;
}
