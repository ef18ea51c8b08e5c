// File: IWrapperSoapSerializer.h
// The serializer as services see it: building the reply (method, fault,
// output parameters, arrays, complex objects, raw XML) and writing text
// directly from inside the serialize functions of complex types.
//
// Ownership: whatever a service hands over with an addOutput... operation or
// addFaultDetail belongs to the engine from then on. When the engine runs as a
// server it releases it after the reply is written: texts and byte buffers
// with free (allocate them with malloc), arrays of other basic values with
// delete[] (allocate them with new[]), complex objects through the service's
// own delete function. serialize... operations write at once and take nothing.
//
// Results are 0 for success and -1 for failure unless said otherwise.
#ifndef TESK_IWRAPPERSOAPSERIALIZER_H
#define TESK_IWRAPPERSOAPSERIALIZER_H

#include "ISoapSerializer.h"
#include "SOAPTransport.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

// The functions a service supplies for a complex type, passed as void*:
//   serialize: writes one object; serializer is the IWrapperSoapSerializer*, or
//              an IWrapperSoapSerializer_C* for services written in C; the
//              result is ignored. In RPC style the function writes the whole
//              element. In document style the serializer has written "<name"
//              before the call and writes "</name>" after it, so the function
//              first ends the start tag (">", after any attributes of its own)
//              and then writes the content; array items are handled alike.
//   delete:    releases one object (isArray false, count 0) or a whole array
//              of count objects (isArray true).
//   size:      the size in bytes of one object of an array.
typedef int (*TESK_SERIALIZE_FUNCT)(void* object, void* serializer, bool isArrayItem);
typedef void (*TESK_DELETE_FUNCT)(void* object, bool isArray, int count);
typedef int (*TESK_OBJECT_SIZE_FUNCT)();

// The serializer's function table for services written in C (TeskCBinding.h).
struct IWrapperSoapSerializerFunctions;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IWrapperSoapSerializer : public ISoapSerializer {
 public:
  // The reply's method element: localName in namespace uri (not null); the
  // first created method of a message is kept.
  virtual int createSoapMethod(const char* localName, const char* uri) = 0;
  // The reply's fault (replacing an earlier one): faultcode "Server",
  // faultstring localName.
  virtual int createSoapFault(const char* localName, const char* uri) = 0;
  // The prefix in force for uri (not null), generated ("ns1", "ns2", ...) when
  // the namespace has none yet. Owned by the serializer; valid until the
  // prefix is removed or the next message starts.
  virtual const char* getNamespacePrefix(const char* uri) = 0;
  virtual void removeNamespacePrefix(const char* uri) = 0;

  // A basic-type output parameter; *value is copied (for the text kinds the
  // char* itself, which the engine then owns). -1 for a type that is not a
  // basic value (nothing is taken), or when there is no method (what was
  // handed over is released as if the reply had been written).
  virtual int addOutputParam(const char* name, void* value, XSDTYPETag type) = 0;
  // An array of complex objects (array->elements, array->count) with the
  // type's serialize, delete and size functions; uri is the type's namespace.
  virtual int addOutputCmplxArrayParam(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                                       const char* name, const char* uri) = 0;
  // An array of basic values of one type.
  virtual int addOutputBasicArrayParam(const Tesk_Array* array, XSDTYPETag type, const char* name) = 0;
  // One complex object; uri is not used.
  virtual int addOutputCmplxParam(void* object, void* serializeFn, void* deleteFn, const char* name,
                                  const char* uri) = 0;
  // One complex object as the detail of the reply's fault; uri is not used.
  virtual int addFaultDetail(void* object, void* serializeFn, void* deleteFn, const char* name, const char* uri) = 0;
  // Write an array at once; the caller keeps its data.
  virtual int serializeCmplxArray(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                                  const char* name, const char* uri) = 0;
  virtual int serializeBasicArray(const Tesk_Array* array, XSDTYPETag type, const char* name) = 0;
  // One basic value written at once as an element or as an attribute (its
  // namespace prefix taken from uri when uri is not null). -1 for a type
  // without a text form.
  virtual int serializeAsElement(const char* name, void* value, XSDTYPETag type) = 0;
  virtual int serializeAsAttribute(const char* name, const char* uri, void* value, XSDTYPETag type) = 0;
  // Writes each text verbatim, from first up to the first null argument. 0.
  virtual int serialize(const char* first, ...) = 0;
  // <name xsi:type="prefix:name" xmlns:prefix="uri">, or <name> without prefix.
  virtual int serializeStartElementOfType(const char* name, const char* uri, const char* prefix) = 0;
  // </name>
  virtual int serializeEndElementOfType(const char* name) = 0;

  // Writes the whole message to the transport (not owned).
  virtual int setOutputStream(SOAPTransport* transport) = 0;
  // Tells the transport the message is complete.
  virtual int markEndOfStream() = 0;
  // Prepares for a new message: an empty reply, prefixes forgotten.
  virtual int init() = 0;
  virtual PROVIDERTYPE getCurrentProviderType() = 0;
  virtual void setCurrentProviderType(PROVIDERTYPE type) = 0;
  virtual void setStyle(TESK_BINDING_STYLE style) = 0;
  virtual TESK_BINDING_STYLE getStyle() = 0;
  // Raw XML content as an output parameter; the engine owns it (and frees
  // every text, the list and the record with free).
  virtual int addOutputAnyObject(AnyType* any) = 0;
  // Writes every text of any verbatim, at once; the caller keeps it.
  virtual int serializeAnyObject(AnyType* any) = 0;

  // The table handed to services written in C with the serializer
  // (IWrapperSoapSerializer_C::functions); filled once at start-up.
  static IWrapperSoapSerializerFunctions ms_VFtable;
};

#endif
