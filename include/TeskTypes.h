/*
 * File: TeskTypes.h
 * The enumerations and value records shared by the SOAP layer, the deployment
 * and the services. The numbers are part of the interface with services (they
 * pass them through the C function tables), so they stay exactly as they are,
 * gaps included. Usable from C.
 */
#ifndef TESK_TYPES_H
#define TESK_TYPES_H

/* The SOAP version; also the row of the version table. */
typedef enum { SOAPVER_11 = 0, SOAPVER_12 = 1, SOAPVER_UNKNOWN = 2 } SOAP_VERSIONTag;

/* The binding style the serializer, the formatter and the deserializer act on. */
typedef enum {
  STYLE_RPC = 0,        /* written elements carry xsi:type */
  STYLE_DOCUMENT = 1,   /* no xsi:type */
  STYLE_ARRAY_ITEMS = 2 /* only while the items of a basic-type RPC array are written */
} TESK_BINDING_STYLE;

/* The kind of a namespace URI. */
typedef enum { URI_XSI = 0, URI_XSD = 1, URI_ENC = 2, URI_ENVELOPE = 3, URI_UNKNOWN = 4 } URITYPE;

/* The XML Schema basic types and the three composite kinds of values. */
typedef enum {
  XSDT_UNKNOWN = 1,
  XSDT_INT = 2,
  XSDT_FLOAT = 3,
  XSDT_STRING = 4,
  XSDT_LONG = 5,
  XSDT_SHORT = 6,
  XSDT_BYTE = 7,
  XSDT_UNSIGNEDLONG = 8,
  XSDT_BOOLEAN = 9,
  XSDT_UNSIGNEDINT = 10,
  XSDT_UNSIGNEDSHORT = 11,
  XSDT_UNSIGNEDBYTE = 12,
  XSDT_DOUBLE = 13,
  XSDT_DECIMAL = 14,
  XSDT_DURATION = 15,
  XSDT_DATETIME = 16,
  XSDT_TIME = 17,
  XSDT_DATE = 18,
  XSDT_GYEARMONTH = 19,
  XSDT_GYEAR = 20,
  XSDT_GMONTHDAY = 21,
  XSDT_GDAY = 22,
  XSDT_GMONTH = 23,
  XSDT_HEXBINARY = 24,
  XSDT_BASE64BINARY = 25,
  XSDT_ANYURI = 26,
  XSDT_QNAME = 27,
  XSDT_NONAME = 28,
  XSDT_INTEGER = 29,
  XSDT_ARRAY = 30,
  XSDT_USERTYPE = 31,
  /* 32 and 33 are not assigned */
  XSDT_ANYTYPE = 34
} XSDTYPETag;

/* The provider kind of a deployed service. */
typedef enum {
  PROVIDER_UNKNOWN = 0,
  PROVIDER_C_RPC = 1,
  PROVIDER_C_DOCUMENT = 2,
  PROVIDER_CPP_RPC = 3,
  PROVIDER_CPP_DOCUMENT = 4,
  PROVIDER_COM = 5
} PROVIDERTYPE;

/* How long a handler or service instance lives. */
typedef enum { HANDLER_SCOPE_APPLICATION = 1, HANDLER_SCOPE_SESSION = 2, HANDLER_SCOPE_REQUEST = 3 } HANDLER_SCOPE;

/* Bytes carried as hexBinary or base64Binary. The record does not own its
 * bytes; the operation that fills it says who frees them. */
typedef struct {
  unsigned char* bytes;
  int size;
} xsd__hexBinary;

typedef struct {
  unsigned char* bytes;
  int size;
} xsd__base64Binary;

/* An array passed between services and the engine: the first element and the
 * number of elements. */
typedef struct {
  void* elements;
  int count;
} Tesk_Array;

/* Arbitrary XML content as complete, NUL-terminated fragments (owned). */
typedef struct {
  char** texts;
  int count;
} AnyType;

#endif
