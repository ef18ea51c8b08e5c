/*
 * File: EchoAllC.h
 * The operations of the AllTypes descriptions in C, echoing what they
 * receive. Define SVC(name) as the service's prefix pasted to name and include
 * the generated header first:
 *   #define SVC(name) AllTypesC_##name
 */
#ifndef TESK_TESTS_GEN_ECHOALLC_H
#define TESK_TESTS_GEN_ECHOALLC_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Defines the operations as plain C functions, most of them stamped out by macros, one macro for
   each way a value is passed and copied. SVC puts the service's prefix on every operation name, so
   the including source decides which service the functions belong to. Results go out through a
   pointer and the return value carries the status, 0 meaning success. Text results come from this
   helper as fresh heap copies, so they never alias the request's strings; it yields NULL for NULL
   input or when memory runs out. */
static char* echo_strdup(const char* s) {
  char* p;
  if (s == NULL) return NULL;
  /* The extra byte holds the terminator: "abc" takes four. */
  p = (char*)malloc(strlen(s) + 1);
  if (p != NULL) strcpy(p, s);
  return p;
}

/* For types that plain assignment copies whole. SVC(op) is expanded after op is replaced, so the
   prefix is pasted to the operation's real name. */
#define ECHO_VALUE(op, T)        \
  int SVC(op)(T v, T * result) { \
    *result = v;                 \
    return 0;                    \
  }
/* Each use expands to a complete function definition, hence no semicolon after it. */
ECHO_VALUE(echoInt, int)
ECHO_VALUE(echoBoolean, int)
ECHO_VALUE(echoUnsignedInt, unsigned int)
ECHO_VALUE(echoShort, short)
ECHO_VALUE(echoUnsignedShort, unsigned short)
ECHO_VALUE(echoByte, signed char)
ECHO_VALUE(echoUnsignedByte, unsigned char)
ECHO_VALUE(echoLong, long)
ECHO_VALUE(echoInteger, long)
ECHO_VALUE(echoUnsignedLong, unsigned long)
ECHO_VALUE(echoFloat, float)
ECHO_VALUE(echoDouble, double)
ECHO_VALUE(echoDecimal, double)
ECHO_VALUE(echoDuration, long)

#define ECHO_TEXT(op)                         \
  int SVC(op)(const char* v, char** result) { \
    *result = echo_strdup(v);                 \
    return 0;                                 \
  }
ECHO_TEXT(echoString)
ECHO_TEXT(echoAnyURI)
ECHO_TEXT(echoQName)
ECHO_TEXT(echoOptString)

#define ECHO_BYTES(op, T)                                           \
  int SVC(op)(T v, T * result) {                                    \
    result->size = v.size;                                          \
    result->bytes = (unsigned char*)malloc((size_t)v.size + 1);     \
    if (result->bytes == NULL) return -1;                           \
    if (v.size > 0) memcpy(result->bytes, v.bytes, (size_t)v.size); \
    return 0;                                                       \
  }
ECHO_BYTES(echoHexBinary, xsd__hexBinary)
ECHO_BYTES(echoBase64Binary, xsd__base64Binary)

#define ECHO_TIME(op)                                  \
  int SVC(op)(const struct tm* v, struct tm* result) { \
    *result = *v;                                      \
    return 0;                                          \
  }
ECHO_TIME(echoDateTime)
ECHO_TIME(echoDate)
ECHO_TIME(echoTime)

#define ECHO_COPY(op, T, copy) \
  int SVC(op)(const T* v, T* result) { return SVC(copy)(result, v); }
ECHO_COPY(echoBasics, Basics, copy_Basics)
ECHO_COPY(echoLists, Lists, copy_Lists)
ECHO_COPY(echoOuter, Outer, copy_Outer)
ECHO_COPY(echoIntArray, SVC(intArray), copy_intArray)
ECHO_COPY(echoStringArray, SVC(stringArray), copy_stringArray)
ECHO_COPY(echoOuterArray, SVC(OuterArray), copy_OuterArray)

/* May be nil: NULL in, NULL out. */
#define ECHO_BOXED(op, T, copy)                          \
  int SVC(op)(const T* v, T** result) {                  \
    if (v == NULL) return 0;                             \
    *result = (T*)calloc(1, sizeof(T));                  \
    return *result == NULL ? -1 : SVC(copy)(*result, v); \
  }
ECHO_BOXED(echoOptInner, Inner, copy_Inner)
ECHO_BOXED(echoOptArray, SVC(intArray), copy_intArray)

int SVC(combine)(int a, const char* b, const SVC(doubleArray) * c, char** result) {
  char text[1024];
  /* snprintf returns the length the full text needs, even if it had to cut it, so n can exceed the
     buffer. With 1, "x" and {2.5, 3}, n goes 3, 7, 9. */
  int n = snprintf(text, sizeof(text), "%d|%s", a, b);
  int i;
  /* The test on n runs before each append: it keeps text + n inside the buffer and the remaining
     size from wrapping round when converted to size_t. */
  for (i = 0; i < c->count && n > 0 && n < (int)sizeof(text); ++i)
    n += snprintf(text + n, sizeof(text) - (size_t)n, "|%g", c->items[i]);
  *result = echo_strdup(text);
  return 0;
}

int SVC(ping)(void) { return 0; }

/* Reports through one of two outputs: result for zero and above, fault for negatives, leaving the
   other unwritten. */
int SVC(check)(int v, int* result, SVC(Fault) * fault) {
  /* Ample: with a 32-bit int the longest message, "negative: -2147483648", needs 22 bytes with its
     terminator. */
  char text[64];
  if (v >= 0) {
    *result = v;
    return 0;
  }
  snprintf(text, sizeof(text), "negative: %d", v);
  fault->faultstring = echo_strdup(text);
  fault->Invalid.reason = echo_strdup("below zero");
  fault->Invalid.code = v;
  /* The code tells the caller which member of the fault was filled in. */
  return SVC(FAULT_Invalid);
}

#endif
