// File: IWrapperSoapDeSerializer.h
// The deserializer as services see it: a forward-only reader of the request's
// body. Each reader consumes what it reads; at most one parsed event (the
// current node) is held over from one call to the next.
//
// Styles. In STYLE_DOCUMENT an element is recognised by its local name, and by
// its namespace when the reader's pNamespace is not null (null: any namespace;
// "": no namespace). Every element a reader asks for is required: when the
// next element has another name (or namespace), or the enclosing element
// ends, the read fails and names the element. Read an optional element only
// when isElementPresent says it is there. In STYLE_RPC parameters are read by
// position and each must carry an xsi:type naming the reader's type (the XML
// Schema types, or the SOAP 1.1 encoding's, where SOAP-ENC:base64 is
// base64Binary), unless the service's descriptor has the parameter
// "untypedParameters" with the value "accept": then a parameter without any
// xsi:type is read as the type the reader asks for, and an array without
// arrayType item by item up to its wrapper's end.
//
// Values. A text is read only when it has the XML Schema lexical form of the
// reader's type and its value fits the C type: "12abc", "1.5" or
// "2147483648" are no int, "yes" is no boolean, a date must be a date, hex
// an even number of hex digits, Base64 the alphabet with correct fill.
// Blanks around a value are allowed (not around a string, which is read as it
// stands). A decimal has no exponent; float and double also take INF, -INF
// and NaN.
//
// Nil (xsi:nil="true" or "1"). A nil string, anyURI or QName reads as NULL
// with status 0, so that a service can tell nil from "" (an element without
// text). A nil binary reads as bytes NULL and size 0 (an element without text
// gives a buffer of size 0). A nil date or time reads as the struct tm of
// zeros (tm_mday 0, which no date has) with status 0. A nil array reads as
// elements NULL and count 0 (an empty array, arrayType "[0]", gives a count
// of 0 and a pointer that is not NULL: free it). A nil complex object reads
// as NULL with status 0. A nil value of a type that has no nil in C (the
// numbers, boolean, duration) is refused.
//
// Status: the contract with service code. Read the parameters through the
// readers; when getStatus() is not 0 afterwards, return -1 (or anything): the
// engine answers the Client fault that the failed read recorded (its
// faultstring names what was wrong and where, for example "type mismatch:
// xsd:int expected in element 'inputInteger'"), and nothing the service put
// into the reply is sent, also when it returned 0. A read fails for a value
// that is refused, a missing or misplaced element, a request that is not
// well-formed XML (also when that shows only after the service read its
// parameters: the engine reads the request to its end before answering).
// From the first failure on every reader returns its empty value without
// reading, so a service may read all its parameters and test getStatus()
// once. The empty values are 0 (or 0.0), null, a binary record with null
// bytes and size 0, or a struct tm with every field 0.
//
// Ownership. Texts (String, AnyURI, QName) are fresh heap copies that the
// caller frees with free(). Binary records carry a fresh heap buffer one byte
// longer than their size, ending in a zero byte; the caller frees it with
// free(). Arrays (Tesk_Array) and their texts belong to the caller as said at
// getBasicArray and getCmplxArray. In STYLE_RPC the uri arguments are not
// used.
#ifndef TESK_IWRAPPERSOAPDESERIALIZER_H
#define TESK_IWRAPPERSOAPDESERIALIZER_H

#include <time.h>

#include "ISoapDeSerializer.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

class SOAPTransport;

// The functions a service supplies for a complex type, passed as void*:
//   deserialize: reads one object's fields with the typed readers; deserializer
//                is the IWrapperSoapDeSerializer*, or an
//                IWrapperSoapDeSerializer_C* (TeskCRecords.h) for services
//                written in C. 0 for success.
//   create:      (null, false, 0) makes one object; (old or null, true, count)
//                makes an array of count objects holding the objects of old,
//                which it gives up (releases).
//   delete:      releases one object (isArray false, count 0) or an array of
//                count objects (isArray true).
//   size:        the size in bytes of one object of an array.
typedef int (*TESK_DESERIALIZE_FUNCT)(void* object, void* deserializer);
typedef void* (*TESK_CREATE_FUNCT)(void* oldArray, bool isArray, int count);
// The same two as IWrapperSoapSerializer.h declares.
typedef void (*TESK_DELETE_FUNCT)(void* object, bool isArray, int count);
typedef int (*TESK_OBJECT_SIZE_FUNCT)();

// The deserializer's function table for services written in C (TeskCBinding.h).
struct IWrapperSoapDeSerializerFunctions;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IWrapperSoapDeSerializer : public ISoapDeSerializer {
 public:
  ~IWrapperSoapDeSerializer() override {}

  // Enters the body and the operation element named pName: 0. Throws
  // TeskGenException TESKC_NODE_VALUE_MISMATCH_EXCEPTION when the body's first
  // element has another name, SERVER_UNKNOWN_ERROR when there is no body or
  // the body is empty.
  virtual int checkMessageBody(const char* pName, const char* pNamespace) = 0;
  // pName "Fault": the held element must be named "Fault" (0), else throws
  // TeskGenException TESKC_NODE_VALUE_MISMATCH_EXCEPTION. Any other pName
  // skips one event. Both set the status to 0, unless the request was
  // already refused (an input fault is never cleared).
  virtual int checkForFault(const char* pName, const char* pNamespace) = 0;

  // An array of complex objects built with the service's create function and
  // filled by its deserialize function (see the typedefs above). The caller
  // owns the array (release it with the delete function). Empty (null, 0) on
  // failure and for a nil array; an empty array has count 0 and an array made
  // by create(null, true, 1), which the caller releases with
  // delete(array, true, 0).
  virtual Tesk_Array getCmplxArray(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct,
                                   const char* pName, const char* pNamespace) = 0;
  // An array of basic values, one malloc'ed block of items of the type's C
  // size (int, long, unsigned long, short, char, double, struct tm, char*...;
  // durations as long). The caller frees the block with free(), and for the
  // text types (string, anyURI, QName, hexBinary and base64Binary, which are
  // not decoded) every item first (a nil text item is NULL). Empty (null, 0)
  // on failure and for a nil array; an empty array has count 0 and a block
  // to free. In STYLE_DOCUMENT the array is the run of elements named pName
  // (none: an empty array; one nil element alone: a nil array).
  virtual Tesk_Array getBasicArray(XSDTYPETag nType, const char* pName, const char* pNamespace) = 0;
  // One complex object, or null: on failure (status -1), or for an element
  // with xsi:nil="true" (status 0).
  virtual void* getCmplxObject(void* pDZFunct, void* pCreFunct, void* pDelFunct, const char* pName,
                               const char* pNamespace) = 0;
  virtual int getElementAsInt(const char* pName, const char* pNamespace) = 0;
  // *ppcDetail receives the deserializer's fault-detail text (kept by the
  // deserializer); 0.
  virtual int getFaultDetail(char** ppcDetail) = 0;
  // 0 or 1.
  virtual int getElementAsBoolean(const char* pName, const char* pNamespace) = 0;
  virtual unsigned int getElementAsUnsignedInt(const char* pName, const char* pNamespace) = 0;
  virtual short getElementAsShort(const char* pName, const char* pNamespace) = 0;
  virtual unsigned short getElementAsUnsignedShort(const char* pName, const char* pNamespace) = 0;
  virtual signed char getElementAsByte(const char* pName, const char* pNamespace) = 0;
  virtual unsigned char getElementAsUnsignedByte(const char* pName, const char* pNamespace) = 0;
  virtual long getElementAsLong(const char* pName, const char* pNamespace) = 0;
  virtual long getElementAsInteger(const char* pName, const char* pNamespace) = 0;
  virtual unsigned long getElementAsUnsignedLong(const char* pName, const char* pNamespace) = 0;
  virtual float getElementAsFloat(const char* pName, const char* pNamespace) = 0;
  virtual double getElementAsDouble(const char* pName, const char* pNamespace) = 0;
  virtual double getElementAsDecimal(const char* pName, const char* pNamespace) = 0;
  virtual char* getElementAsString(const char* pName, const char* pNamespace) = 0;
  virtual char* getElementAsAnyURI(const char* pName, const char* pNamespace) = 0;
  // The text as it stands, prefix included.
  virtual char* getElementAsQName(const char* pName, const char* pNamespace) = 0;
  virtual xsd__hexBinary getElementAsHexBinary(const char* pName, const char* pNamespace) = 0;
  virtual xsd__base64Binary getElementAsBase64Binary(const char* pName, const char* pNamespace) = 0;
  // UTC broken-down times.
  virtual struct tm getElementAsDateTime(const char* pName, const char* pNamespace) = 0;
  virtual struct tm getElementAsDate(const char* pName, const char* pNamespace) = 0;
  virtual struct tm getElementAsTime(const char* pName, const char* pNamespace) = 0;
  // Seconds.
  virtual long getElementAsDuration(const char* pName, const char* pNamespace) = 0;

  // Attributes of the element selected last (by a complex-object or array
  // reader for the element it hands to the deserialize function), matched by
  // local name. An absent attribute gives the empty value and leaves the
  // status alone; a value that is refused sets it to -1 (the fault names the
  // attribute). Read them before reading the element's children.
  virtual int getAttributeAsInt(const char* pName, const char* pNamespace) = 0;
  // 1 for "true" or "1", 0 for "false" or "0"; any other text is refused.
  virtual int getAttributeAsBoolean(const char* pName, const char* pNamespace) = 0;
  virtual unsigned int getAttributeAsUnsignedInt(const char* pName, const char* pNamespace) = 0;
  virtual short getAttributeAsShort(const char* pName, const char* pNamespace) = 0;
  virtual unsigned short getAttributeAsUnsignedShort(const char* pName, const char* pNamespace) = 0;
  virtual signed char getAttributeAsByte(const char* pName, const char* pNamespace) = 0;
  virtual unsigned char getAttributeAsUnsignedByte(const char* pName, const char* pNamespace) = 0;
  virtual long getAttributeAsLong(const char* pName, const char* pNamespace) = 0;
  virtual long getAttributeAsInteger(const char* pName, const char* pNamespace) = 0;
  virtual unsigned long getAttributeAsUnsignedLong(const char* pName, const char* pNamespace) = 0;
  virtual float getAttributeAsFloat(const char* pName, const char* pNamespace) = 0;
  virtual double getAttributeAsDouble(const char* pName, const char* pNamespace) = 0;
  virtual double getAttributeAsDecimal(const char* pName, const char* pNamespace) = 0;
  virtual char* getAttributeAsString(const char* pName, const char* pNamespace) = 0;
  virtual char* getAttributeAsAnyURI(const char* pName, const char* pNamespace) = 0;
  virtual char* getAttributeAsQName(const char* pName, const char* pNamespace) = 0;
  virtual xsd__hexBinary getAttributeAsHexBinary(const char* pName, const char* pNamespace) = 0;
  virtual xsd__base64Binary getAttributeAsBase64Binary(const char* pName, const char* pNamespace) = 0;
  virtual struct tm getAttributeAsDateTime(const char* pName, const char* pNamespace) = 0;
  virtual struct tm getAttributeAsDate(const char* pName, const char* pNamespace) = 0;
  virtual struct tm getAttributeAsTime(const char* pName, const char* pNamespace) = 0;
  virtual long getAttributeAsDuration(const char* pName, const char* pNamespace) = 0;

  // 0, or -1 once a read failed.
  virtual int getStatus() = 0;

  // Binds the request's transport (not owned): the parser reads from it.
  // -1 for null.
  virtual int setInputStream(SOAPTransport* pInputStream) = 0;
  // Prepares for a new request; 0.
  virtual int init() = 0;
  virtual PROVIDERTYPE getCurrentProviderType() = 0;
  virtual void setCurrentProviderType(PROVIDERTYPE nType) = 0;
  virtual TESK_BINDING_STYLE getStyle() = 0;
  virtual void setStyle(TESK_BINDING_STYLE nStyle) = 0;
  // The request's SOAP version (a SOAP_VERSIONTag), reading the envelope the
  // first time; SOAPVER_UNKNOWN when the document is no envelope of a known
  // version.
  virtual int getVersion() = 0;
  // Reads the request's header blocks, when the request has a header: 0, or
  // -1 when the input ended.
  virtual int getHeader() = 0;
  // The XML content up to the end of the enclosing element, one text per
  // top-level item (AnyType in TeskTypes.h). The record, its list and every
  // text are malloc'ed and belong to the caller.
  virtual AnyType* getAnyObject() = 0;

  // Added after the operations above (the order is the ABI).
  //
  // 1 when the element that a reader would read next is there: in
  // STYLE_DOCUMENT the next element is a start tag named pName (in pNamespace
  // when that is not null); in STYLE_RPC a parameter follows (the enclosing
  // element has not ended). 0 otherwise, and after a failed read. Reads at
  // most the next event, which stays for the reader. For optional elements:
  //   if (dz->isElementPresent("note", NS)) note = dz->getElementAsString("note", NS);
  virtual int isElementPresent(const char* pName, const char* pNamespace) = 0;

  // The table handed to services written in C with the deserializer
  // (IWrapperSoapDeSerializer_C::functions), and the start-up call that fills
  // it (once; later calls change nothing).
  static IWrapperSoapDeSerializerFunctions ms_VFtable;
  static void s_Initialize();
};

#endif
