/* File: AllTypesCDoc.c
 * The document/literal echo service in C generated from AllTypesCDoc.yaml. */
#include "AllTypesCDocService.h"

#define SVC(name) AllTypesCDoc_##name
#include "EchoAllC.h"
