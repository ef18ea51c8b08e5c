// File: ComplexObjectHandler.h
// Holds a service's complex object (or the first object of an array of them)
// together with the service's functions that write, read, size and release it.
#ifndef TESK_SOAP_COMPLEXOBJECTHANDLER_H
#define TESK_SOAP_COMPLEXOBJECTHANDLER_H

#include <string>

#include "IWrapperSoapSerializer.h"

typedef int (*TESK_DESERIALIZE_FUNCT)(void* object, void* deserializer);

class ComplexObjectHandler {
 public:
  ComplexObjectHandler();
  // When the engine runs as a server: releases the object through deleteFn
  // (isArray false, count 0). Clear m_pObject first to keep it.
  ~ComplexObjectHandler();
  ComplexObjectHandler(const ComplexObjectHandler&) = delete;
  ComplexObjectHandler& operator=(const ComplexObjectHandler&) = delete;

  // Empties every field.
  void init();

  void* m_pObject;                      // the service's object or first array item; see ~
  TESK_SERIALIZE_FUNCT m_pSZFunct;      // writes one object; its result is ignored
  TESK_DELETE_FUNCT m_pDelFunct;        // releases one object or a whole array
  TESK_DESERIALIZE_FUNCT m_pDZFunct;    // the reading function; never called by the writer
  TESK_OBJECT_SIZE_FUNCT m_pSizeFunct;  // size in bytes of one array item
  std::string m_sTypeName;              // not used by the engine
  std::string m_sURI;                   // not used by the engine
};

#endif
