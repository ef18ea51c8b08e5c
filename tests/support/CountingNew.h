// File: CountingNew.h
// Replaces the global allocation functions of a test or benchmark program with
// ones that count every allocation, so that a test can say how many heap
// allocations a piece of work makes. The operators go through malloc, so the
// sanitizers still see every block. Include this header in exactly one source
// file of the program.
#ifndef TESK_TESTS_COUNTINGNEW_H
#define TESK_TESTS_COUNTINGNEW_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace tesk_counting {
inline std::atomic<long> g_allocations{0};
// The allocations made so far by the whole program.
inline long allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace tesk_counting

void* operator new(std::size_t n) {
  tesk_counting::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  tesk_counting::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif
