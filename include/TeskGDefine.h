/*
 * File: TeskGDefine.h
 * Definitions every public header shares: the export macro and the C linkage
 * helpers. The engine and all plug-in libraries are built with hidden
 * visibility; whatever crosses a library boundary (entry points, interface and
 * exception classes, functions offered to services) is marked TESK_API so that
 * its symbols and type information are shared by every library in the process.
 */
#ifndef TESK_GDEFINE_H
#define TESK_GDEFINE_H

#define TESK_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define TESK_EXTERN_C extern "C"
#define TESK_BEGIN_C extern "C" {
#define TESK_END_C }
#else
#define TESK_EXTERN_C
#define TESK_BEGIN_C
#define TESK_END_C
#endif

#endif
