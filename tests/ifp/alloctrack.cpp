/*
 * Replaces the plain global operator new and delete forms with a malloc-backed allocator that
 * stores each block's requested size in a header of max_align_t width, so every delete can
 * subtract that size from the live byte count. Each allocation raises two shared atomic counters:
 * the largest single request and the peak of live bytes. Reset takes the current live bytes as the
 * base, so PeakAbove reports only growth since then.
 */
#include "alloctrack.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> GLargest{0};
// GBase and GPeak only change in Reset and Allocate; PeakAbove relies on GPeak never falling below
// GBase after a Reset.
std::atomic<size_t> GLive{0}, GBase{0}, GPeak{0};
// Each block carries its size in front, so that every delete knows it.
constexpr size_t kHead = alignof(std::max_align_t);
}  // namespace

namespace alloctrack {
void Reset() {
  GLargest = 0;
  GBase = GLive.load();
  GPeak = GBase.load();
}
size_t Largest() { return GLargest.load(); }
size_t PeakAbove() { return GPeak.load() - GBase.load(); }
}  // namespace alloctrack

namespace {
void* Allocate(size_t N) noexcept {
  size_t Cur = GLargest.load();
  // The largest request is recorded before malloc, so even a request that fails still shows in
  // Largest; a failed compare_exchange reloads Cur, and the loop stops once Cur is at least N.
  while (N > Cur && !GLargest.compare_exchange_weak(Cur, N)) {
  }
  char* P = static_cast<char*>(std::malloc(N + kHead));
  if (!P) return nullptr;
  *reinterpret_cast<size_t*>(P) = N;
  const size_t Live = GLive += N;
  size_t Peak = GPeak.load();
  while (Live > Peak && !GPeak.compare_exchange_weak(Peak, Live)) {
  }
  return P + kHead;
}
void Free(void* P) noexcept {
  if (!P) return;
  // Steps back over the header to reach the size written by Allocate and the pointer malloc
  // returned.
  char* B = static_cast<char*>(P) - kHead;
  GLive -= *reinterpret_cast<size_t*>(B);
  std::free(B);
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
void operator delete(void* P) noexcept { Free(P); }
void operator delete[](void* P) noexcept { Free(P); }
void operator delete(void* P, size_t) noexcept { Free(P); }
void operator delete[](void* P, size_t) noexcept { Free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { Free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { Free(P); }
