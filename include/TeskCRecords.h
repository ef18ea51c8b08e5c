/*
 * File: TeskCRecords.h
 * The two-word records through which code written in C reaches an engine
 * object: the object itself and the table of functions that forward to its
 * operations. The engine fills them; C code passes `object` as the first
 * argument of every function in `functions`. A record is valid as long as the
 * object it names (the message context, serializer or deserializer of one
 * request). Usable from C (C99).
 */
#ifndef TESK_CRECORDS_H
#define TESK_CRECORDS_H

/* The message context of the running request. */
typedef struct {
  void* object;    /* not owned: the IMessageData */
  void* functions; /* not owned: the message-context function table */
} IMessageData_C;

/* The serializer that writes the reply. */
typedef struct {
  void* object;    /* not owned: the IWrapperSoapSerializer */
  void* functions; /* not owned: the serializer function table */
} IWrapperSoapSerializer_C;

/* The deserializer that reads the request. */
typedef struct {
  void* object;    /* not owned: the IWrapperSoapDeSerializer */
  void* functions; /* not owned: the deserializer function table */
} IWrapperSoapDeSerializer_C;

#ifdef __cplusplus
#include <cstddef>

static_assert(sizeof(IMessageData_C) == 2 * sizeof(void*), "C records are two words");
static_assert(offsetof(IMessageData_C, object) == 0, "object is the first word");
static_assert(offsetof(IMessageData_C, functions) == sizeof(void*), "the table is the second word");
static_assert(sizeof(IWrapperSoapSerializer_C) == 2 * sizeof(void*), "C records are two words");
static_assert(offsetof(IWrapperSoapSerializer_C, object) == 0, "object is the first word");
static_assert(offsetof(IWrapperSoapSerializer_C, functions) == sizeof(void*), "the table is the second word");
static_assert(sizeof(IWrapperSoapDeSerializer_C) == 2 * sizeof(void*), "C records are two words");
static_assert(offsetof(IWrapperSoapDeSerializer_C, object) == 0, "object is the first word");
static_assert(offsetof(IWrapperSoapDeSerializer_C, functions) == sizeof(void*), "the table is the second word");
#endif

#endif
