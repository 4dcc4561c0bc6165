#include "alloctrack.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> GLargest{0};
}

namespace alloctrack {
void Reset() { GLargest = 0; }
size_t Largest() { return GLargest.load(); }
}  // namespace alloctrack

namespace {
void* Allocate(size_t N) noexcept {
  size_t Cur = GLargest.load();
  while (N > Cur && !GLargest.compare_exchange_weak(Cur, N)) {
  }
  return std::malloc(N ? N : 1);
}
}  // namespace

// Every plain (not over-aligned) form, so that each pair matches.
void* operator new(size_t N) {
  if (void* P = Allocate(N)) return P;
  throw std::bad_alloc();
}
void* operator new[](size_t N) {
  if (void* P = Allocate(N)) return P;
  throw std::bad_alloc();
}
void* operator new(size_t N, const std::nothrow_t&) noexcept { return Allocate(N); }
void* operator new[](size_t N, const std::nothrow_t&) noexcept { return Allocate(N); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, size_t) noexcept { std::free(P); }
void operator delete[](void* P, size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
