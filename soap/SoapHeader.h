// File: SoapHeader.h
// The header of a SOAP message: a list of header blocks with the header's own
// attributes and namespace declarations.
#ifndef TESK_SOAP_SOAPHEADER_H
#define TESK_SOAP_SOAPHEADER_H

#include <vector>

#include "TeskTypes.h"
#include "soap/ISoapHeader.h"

class Attribute;
class HeaderBlock;
class SoapSerializer;

class SoapHeader : public ISoapHeader {
 public:
  SoapHeader();
  // Destroys the attributes, the namespace declarations and the header blocks
  // still in the list (a block taken out with remove belongs to the taker).
  ~SoapHeader() override;
  SoapHeader(const SoapHeader&) = delete;
  SoapHeader& operator=(const SoapHeader&) = delete;

  // The first block whose local name and namespace URI equal the arguments
  // (whole, case-sensitive), or with no arguments the first block; taken out of
  // the list (not destroyed: the caller owns it then) when remove is true.
  // Null when there is none.
  IHeaderBlock* getHeaderBlock(const char* localName, const char* uri, bool remove) override;
  IHeaderBlock* getHeaderBlock(bool remove) override;

  // Append (owned from then on); 0.
  int addHeaderBlock(HeaderBlock* block);
  int addAttribute(Attribute* attribute);
  int addNamespaceDecl(Attribute* attribute);
  // Stores the pointer (not copied); 0.
  int setPrefix(const char* prefix);
  // Destroys the attributes, the declarations and the listed blocks and
  // forgets the prefix, keeping the lists' storage for another message.
  void clear();

  int getNoOfHeaderBlocks() const { return static_cast<int>(m_headerBlocks.size()); }
  // Counted from 0, still listed; null outside the list.
  HeaderBlock* headerBlockAt(int index) const {
    return index >= 0 && index < getNoOfHeaderBlocks() ? m_headerBlocks[index] : nullptr;
  }

  // Writes the header: 0, or -1 when a block could not be written (the header
  // element is left open).
  int serialize(SoapSerializer& serializer, SOAP_VERSIONTag version);

 private:
  std::vector<Attribute*> m_attributes;      // owned
  std::vector<Attribute*> m_namespaceDecls;  // owned
  std::vector<HeaderBlock*> m_headerBlocks;  // owned while listed
  const char* m_pcPrefix;                    // not owned; stored only
};

#endif
