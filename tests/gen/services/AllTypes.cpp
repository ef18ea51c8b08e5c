// File: AllTypes.cpp
// The SOAP-encoded echo service generated from AllTypes.yaml.
#include "AllTypesService.h"

#include "EchoAll.h"

class AllTypes : public EchoAll<AllTypesService> {};

TESK_EXPORT_OBJECT_HANDLER(AllTypes)
