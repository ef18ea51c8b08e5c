// File: TeskUtils.h
// The text helpers are offered to services, so their declaration is public.
#ifndef TESK_COMMON_TESKUTILS_H
#define TESK_COMMON_TESKUTILS_H

#include <TeskUtils.h>  // the public declaration in include/

#endif
