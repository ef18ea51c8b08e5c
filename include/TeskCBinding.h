/*
 * File: TeskCBinding.h
 * Everything a web service written in C needs to reach the engine: the three
 * function tables through which it calls the message context, the serializer
 * and the deserializer, and the records it receives (TeskCRecords.h).
 *
 * How a C service uses them. Its invoke gets an IMessageData_C whose
 * `functions` is an IMessageDataFunctions (IMessageData.h). Through it the
 * service fills an IWrapperSoapSerializer_C and an IWrapperSoapDeSerializer_C,
 * whose `functions` words point at the tables below. Every entry takes the
 * record's `object` as its first argument; the other arguments and the result
 * are those of the interface operation of the same name
 * (IWrapperSoapSerializer.h, IWrapperSoapDeSerializer.h), with the same
 * ownership rules. The deserialize and serialize callbacks of a C service's
 * complex types get such a record (as void*) instead of the object.
 *
 * Failures. No entry ever lets an exception reach C code. When the engine
 * fails inside an entry, the entry returns its empty value (-1 for the entries
 * that answer a status, otherwise 0, null, an empty record or a struct tm with
 * every field 0), the deserializer's status becomes -1 and the engine keeps
 * the failure: when the service returns, the request is answered with that
 * failure's fault, whatever the service answered.
 *
 * The tables are filled once when the engine starts and never change. The
 * order of their entries is part of the ABI: never insert or reorder.
 * Usable from C (C99).
 */
#ifndef TESK_CBINDING_H
#define TESK_CBINDING_H

#include <time.h>

#include "BasicHandler.h"
#include "IMessageData.h"
#include "TeskCRecords.h"
#include "TeskTypes.h"

/* The serializer's table, 18 entries; `object` is IWrapperSoapSerializer_C::object. */
typedef struct IWrapperSoapSerializerFunctions {
  int (*createSoapMethod)(void* object, const char* localName, const char* uri);
  int (*createSoapFault)(void* object, const char* localName, const char* uri);
  const char* (*getNamespacePrefix)(void* object, const char* uri);
  void (*removeNamespacePrefix)(void* object, const char* uri);
  int (*addOutputParam)(void* object, const char* name, void* value, XSDTYPETag type);
  int (*addOutputCmplxArrayParam)(void* object, const Tesk_Array* array, void* serializeFn, void* deleteFn,
                                  void* sizeFn, const char* name, const char* uri);
  int (*addOutputBasicArrayParam)(void* object, const Tesk_Array* array, XSDTYPETag type, const char* name);
  int (*addOutputCmplxParam)(void* object, void* value, void* serializeFn, void* deleteFn, const char* name,
                             const char* uri);
  int (*addFaultDetail)(void* object, void* value, void* serializeFn, void* deleteFn, const char* name,
                        const char* uri);
  int (*serializeCmplxArray)(void* object, const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                             const char* name, const char* uri);
  int (*serializeBasicArray)(void* object, const Tesk_Array* array, XSDTYPETag type, const char* name);
  int (*serializeAsElement)(void* object, const char* name, void* value, XSDTYPETag type);
  int (*serializeAsAttribute)(void* object, const char* name, const char* uri, void* value, XSDTYPETag type);
  /* Writes the one text verbatim (the interface's list of texts, of length one). */
  int (*serialize)(void* object, const char* text);
  int (*serializeStartElementOfType)(void* object, const char* name, const char* uri, const char* prefix);
  int (*serializeEndElementOfType)(void* object, const char* name);
  int (*addOutputAnyObject)(void* object, AnyType* any);
  int (*serializeAnyObject)(void* object, AnyType* any);
} IWrapperSoapSerializerFunctions;

/* The deserializer's table, 53 entries; `object` is IWrapperSoapDeSerializer_C::object.
 * The interface's order without its destructor, ending with getStatus and
 * getAnyObject (the operations between them in the interface have no entry),
 * then isElementPresent, added after them. */
typedef struct IWrapperSoapDeSerializerFunctions {
  int (*checkMessageBody)(void* object, const char* name, const char* uri);
  int (*checkForFault)(void* object, const char* name, const char* uri);
  Tesk_Array (*getCmplxArray)(void* object, void* deserializeFn, void* createFn, void* deleteFn, void* sizeFn,
                              const char* name, const char* uri);
  Tesk_Array (*getBasicArray)(void* object, XSDTYPETag type, const char* name, const char* uri);
  void* (*getCmplxObject)(void* object, void* deserializeFn, void* createFn, void* deleteFn, const char* name,
                          const char* uri);
  int (*getElementAsInt)(void* object, const char* name, const char* uri);
  int (*getFaultDetail)(void* object, char** detail);
  int (*getElementAsBoolean)(void* object, const char* name, const char* uri);
  unsigned int (*getElementAsUnsignedInt)(void* object, const char* name, const char* uri);
  short (*getElementAsShort)(void* object, const char* name, const char* uri);
  unsigned short (*getElementAsUnsignedShort)(void* object, const char* name, const char* uri);
  signed char (*getElementAsByte)(void* object, const char* name, const char* uri);
  unsigned char (*getElementAsUnsignedByte)(void* object, const char* name, const char* uri);
  long (*getElementAsLong)(void* object, const char* name, const char* uri);
  long (*getElementAsInteger)(void* object, const char* name, const char* uri);
  unsigned long (*getElementAsUnsignedLong)(void* object, const char* name, const char* uri);
  float (*getElementAsFloat)(void* object, const char* name, const char* uri);
  double (*getElementAsDouble)(void* object, const char* name, const char* uri);
  double (*getElementAsDecimal)(void* object, const char* name, const char* uri);
  char* (*getElementAsString)(void* object, const char* name, const char* uri);
  char* (*getElementAsAnyURI)(void* object, const char* name, const char* uri);
  char* (*getElementAsQName)(void* object, const char* name, const char* uri);
  xsd__hexBinary (*getElementAsHexBinary)(void* object, const char* name, const char* uri);
  xsd__base64Binary (*getElementAsBase64Binary)(void* object, const char* name, const char* uri);
  struct tm (*getElementAsDateTime)(void* object, const char* name, const char* uri);
  struct tm (*getElementAsDate)(void* object, const char* name, const char* uri);
  struct tm (*getElementAsTime)(void* object, const char* name, const char* uri);
  long (*getElementAsDuration)(void* object, const char* name, const char* uri);
  int (*getAttributeAsInt)(void* object, const char* name, const char* uri);
  int (*getAttributeAsBoolean)(void* object, const char* name, const char* uri);
  unsigned int (*getAttributeAsUnsignedInt)(void* object, const char* name, const char* uri);
  short (*getAttributeAsShort)(void* object, const char* name, const char* uri);
  unsigned short (*getAttributeAsUnsignedShort)(void* object, const char* name, const char* uri);
  signed char (*getAttributeAsByte)(void* object, const char* name, const char* uri);
  unsigned char (*getAttributeAsUnsignedByte)(void* object, const char* name, const char* uri);
  long (*getAttributeAsLong)(void* object, const char* name, const char* uri);
  long (*getAttributeAsInteger)(void* object, const char* name, const char* uri);
  unsigned long (*getAttributeAsUnsignedLong)(void* object, const char* name, const char* uri);
  float (*getAttributeAsFloat)(void* object, const char* name, const char* uri);
  double (*getAttributeAsDouble)(void* object, const char* name, const char* uri);
  double (*getAttributeAsDecimal)(void* object, const char* name, const char* uri);
  char* (*getAttributeAsString)(void* object, const char* name, const char* uri);
  char* (*getAttributeAsAnyURI)(void* object, const char* name, const char* uri);
  char* (*getAttributeAsQName)(void* object, const char* name, const char* uri);
  xsd__hexBinary (*getAttributeAsHexBinary)(void* object, const char* name, const char* uri);
  xsd__base64Binary (*getAttributeAsBase64Binary)(void* object, const char* name, const char* uri);
  struct tm (*getAttributeAsDateTime)(void* object, const char* name, const char* uri);
  struct tm (*getAttributeAsDate)(void* object, const char* name, const char* uri);
  struct tm (*getAttributeAsTime)(void* object, const char* name, const char* uri);
  long (*getAttributeAsDuration)(void* object, const char* name, const char* uri);
  /* 0, or -1 once a read failed. */
  int (*getStatus)(void* object);
  AnyType* (*getAnyObject)(void* object);
  /* 1 when the element a reader would read next is there (optional elements). */
  int (*isElementPresent)(void* object, const char* name, const char* uri);
} IWrapperSoapDeSerializerFunctions;

#ifdef __cplusplus
#include <cstddef>
#include <type_traits>

// The tables are arrays of code pointers as C sees them.
static_assert(sizeof(IMessageDataFunctions) == 3 * sizeof(void (*)(void)), "the message-context table has 3 entries");
static_assert(sizeof(IWrapperSoapSerializerFunctions) == 18 * sizeof(void (*)(void)),
              "the serializer table has 18 entries");
static_assert(sizeof(IWrapperSoapDeSerializerFunctions) == 53 * sizeof(void (*)(void)),
              "the deserializer table has 53 entries");
static_assert(offsetof(IWrapperSoapSerializerFunctions, serialize) == 13 * sizeof(void (*)(void)),
              "serialize is the 14th serializer entry");
static_assert(offsetof(IWrapperSoapDeSerializerFunctions, getElementAsDecimal) == 18 * sizeof(void (*)(void)),
              "getElementAsDecimal is the 19th deserializer entry");
static_assert(offsetof(IWrapperSoapDeSerializerFunctions, getStatus) == 50 * sizeof(void (*)(void)),
              "getStatus is the 51st deserializer entry");

// The records C code receives by value stay plain C structs: no constructor,
// no destructor, the layout C sees.
static_assert(std::is_trivial<Tesk_Array>::value && std::is_standard_layout<Tesk_Array>::value,
              "Tesk_Array is a plain C record");
static_assert(offsetof(Tesk_Array, elements) == 0 && offsetof(Tesk_Array, count) == sizeof(void*),
              "Tesk_Array is the item pointer, then the count");
static_assert(sizeof(Tesk_Array) == 2 * sizeof(void*), "Tesk_Array is two words");
static_assert(std::is_trivial<xsd__hexBinary>::value && std::is_standard_layout<xsd__hexBinary>::value,
              "xsd__hexBinary is a plain C record");
static_assert(offsetof(xsd__hexBinary, bytes) == 0 && offsetof(xsd__hexBinary, size) == sizeof(void*),
              "xsd__hexBinary is the bytes, then the size");
static_assert(std::is_trivial<xsd__base64Binary>::value && std::is_standard_layout<xsd__base64Binary>::value,
              "xsd__base64Binary is a plain C record");
static_assert(offsetof(xsd__base64Binary, bytes) == 0 && offsetof(xsd__base64Binary, size) == sizeof(void*),
              "xsd__base64Binary is the bytes, then the size");
static_assert(sizeof(xsd__hexBinary) == sizeof(xsd__base64Binary), "the binary records match");
static_assert(std::is_trivial<struct tm>::value && std::is_standard_layout<struct tm>::value,
              "struct tm is the C library's plain record");
static_assert(offsetof(struct tm, tm_sec) == 0, "struct tm begins with tm_sec");
static_assert(std::is_trivial<AnyType>::value && std::is_standard_layout<AnyType>::value,
              "AnyType is a plain C record");
static_assert(std::is_trivial<IMessageData_C>::value && std::is_trivial<IWrapperSoapSerializer_C>::value &&
                  std::is_trivial<IWrapperSoapDeSerializer_C>::value,
              "the two-word records are plain C records");
#endif

#endif
