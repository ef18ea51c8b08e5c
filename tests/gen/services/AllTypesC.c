/* File: AllTypesC.c
 * The SOAP-encoded echo service in C generated from AllTypesC.yaml. */
#include "AllTypesCService.h"

#define SVC(name) AllTypesC_##name
#include "EchoAllC.h"
