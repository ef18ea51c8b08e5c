// File: AllTypesDoc.cpp
// The document/literal echo service generated from AllTypesDoc.yaml.
#include "AllTypesDocService.h"

#include "EchoAll.h"

class AllTypesDoc : public EchoAll<AllTypesDocService> {};

TESK_EXPORT_OBJECT_HANDLER(AllTypesDoc)
