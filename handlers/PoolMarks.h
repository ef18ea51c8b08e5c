// File: PoolMarks.h
// The pools' checks of their own bookkeeping (common/DebugAssert.h; compiled
// only with TESK_DEBUG_ASSERTS). Every object a pool holds idle is marked
// while it is there: it is marked just before it is filed and unmarked just
// after it is taken out, so a mark is never missing while another thread can
// find the object. Then
//   - giving back an object that is idle already (given back twice) and
//   - handing out an object that is not idle (out with a request already)
// stop the process. An object given to a pool that never handed it out is
// fine: it was not idle. What is destroyed while idle loses its mark first.
#ifndef TESK_HANDLERS_POOLMARKS_H
#define TESK_HANDLERS_POOLMARKS_H

#include "common/DebugAssert.h"

#if TESK_DEBUG_ASSERTS

namespace tesk {

extern DebugMarks g_IdleInstances;       // handler and service instances in the scope pools
extern DebugMarks g_IdleChains;          // chains in the handler pool's store and kept for flows
extern DebugMarks g_IdleMessageObjects;  // serializers and deserializers in their pools

}  // namespace tesk

// The object is about to be filed as idle.
#define TESK_POOL_FILING(marks, p) \
  TESK_DEBUG_ASSERT(::tesk::marks.mark(p), "an object given back to its pool twice (it is idle already)")
// The object was just taken out to be handed out.
#define TESK_POOL_TAKEN(marks, p) \
  TESK_DEBUG_ASSERT(::tesk::marks.unmark(p), "a pool hands out an object that is out already")
// An idle object leaves the pool without being handed out (destroyed, or
// filed elsewhere).
#define TESK_POOL_DROPPED(marks, p) ::tesk::marks.forget(p)

#else

#define TESK_POOL_FILING(marks, p) static_cast<void>(0)
#define TESK_POOL_TAKEN(marks, p) static_cast<void>(0)
#define TESK_POOL_DROPPED(marks, p) static_cast<void>(0)

#endif

#endif
