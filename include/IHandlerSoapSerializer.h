// File: IHandlerSoapSerializer.h
// The serializer as handlers see it: everything services have, plus the
// reply's header blocks, the SOAP version and the body.
#ifndef TESK_IHANDLERSOAPSERIALIZER_H
#define TESK_IHANDLERSOAPSERIALIZER_H

#include "IHeaderBlock.h"
#include "IWrapperSoapSerializer.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

class SoapHeader;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IHandlerSoapSerializer : public IWrapperSoapSerializer {
 public:
  // A new header block (empty, or named localName in namespace uri) appended
  // to the reply's header, which is created when missing. Owned by the reply;
  // null before the first message is prepared.
  virtual IHeaderBlock* createHeaderBlock() = 0;
  virtual IHeaderBlock* createHeaderBlock(const char* localName, const char* uri) = 0;
  // Appends block (the reply then owns it); -1, the block staying the
  // caller's, before the first message or for a block the engine did not make
  // (blocks made by createHeaderBlock, read from the request or cloned from
  // those are the engine's).
  virtual int addHeaderBlock(IHeaderBlock* block) = 0;
  // Installs header (owned from then on): 0; 1 when the reply already has a
  // header (kept; header stays the caller's); -1 before the first message.
  virtual int setSoapHeader(SoapHeader* header) = 0;
  // The version the reply is written in, with its standard namespaces.
  virtual int setSoapVersion(SOAP_VERSIONTag version) = 0;
  // The first header block, or the first with that name and namespace; the
  // block stays in the reply. Null when there is none.
  virtual IHeaderBlock* getHeaderBlock() = 0;
  virtual IHeaderBlock* getHeaderBlock(const char* localName, const char* uri) = 0;
  // Accepted and ignored: 0.
  virtual int setBodyAsHexBinary(xsd__hexBinary body) = 0;
  virtual int setBodyAsBase64Binary(xsd__base64Binary body) = 0;
  // Always null.
  virtual const char* getBodyAsString() = 0;
};

#endif
