/*
 * File: TeskParamValue.h
 * uParamValue: one value of any XML Schema basic type, or the holder of a
 * composite value, as a parameter, an array element or TeskTime keeps it. The
 * alternative in use is chosen by the XSDTYPETag that travels with the value.
 * The union is large enough for a struct tm. Usable from C.
 */
#ifndef TESK_PARAMVALUE_H
#define TESK_PARAMVALUE_H

#include <time.h>

#include "TeskTypes.h"

#ifdef __cplusplus
class ArrayBean;
class ComplexObjectHandler;
#else
typedef struct ArrayBean ArrayBean;
typedef struct ComplexObjectHandler ComplexObjectHandler;
#endif

typedef union {
  int nValue;                     /* XSDT_INT, XSDT_BOOLEAN */
  unsigned int unValue;           /* XSDT_UNSIGNEDINT */
  float fValue;                   /* XSDT_FLOAT */
  long lValue;                    /* XSDT_LONG, XSDT_INTEGER, XSDT_DURATION (seconds) */
  unsigned long ulValue;          /* XSDT_UNSIGNEDLONG */
  short sValue;                   /* XSDT_SHORT */
  unsigned short usValue;         /* XSDT_UNSIGNEDSHORT */
  char cValue;                    /* XSDT_BYTE */
  unsigned char ucValue;          /* XSDT_UNSIGNEDBYTE */
  double dValue;                  /* XSDT_DOUBLE, XSDT_DECIMAL */
  char* pStrValue;                /* XSDT_STRING, XSDT_ANYURI, XSDT_QNAME, XSDT_NONAME */
  xsd__hexBinary hbValue;         /* XSDT_HEXBINARY */
  xsd__base64Binary b64bValue;    /* XSDT_BASE64BINARY */
  struct tm tValue;               /* XSDT_DATETIME, XSDT_TIME, XSDT_DATE (UTC) */
  ArrayBean* pArray;              /* XSDT_ARRAY */
  ComplexObjectHandler* pCplxObj; /* XSDT_USERTYPE */
  AnyType* pAnyObject;            /* XSDT_ANYTYPE */
} uParamValue;

#endif
