// File: PoolMarks.cpp
#include "handlers/PoolMarks.h"

#if TESK_DEBUG_ASSERTS

namespace tesk {

DebugMarks g_IdleInstances;
DebugMarks g_IdleChains;
DebugMarks g_IdleMessageObjects;

}  // namespace tesk

#endif
