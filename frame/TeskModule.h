// File: TeskModule.h
// The library's entry points. A host calls initialize_module once,
// process_request once per request (possibly on several threads at once) and
// uninitialize_module once after the last request has returned.
#ifndef TESK_FRAME_TESKMODULE_H
#define TESK_FRAME_TESKMODULE_H

#include "TeskServer.h"

#endif
