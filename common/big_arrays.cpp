/*
 * Small requests go to malloc and large ones to aligned_alloc; free accepts either, so FreeArray
 * need not know a block's size.
 */
#include "big_arrays.h"

#include <sys/mman.h>

#include <cstdlib>

void* TryAllocateArray(size_t bytes) noexcept {
  constexpr size_t Huge = size_t{2} << 20;
  if (bytes < 4 * Huge) return std::malloc(bytes ? bytes : 1);
  // Rounded up to whole huge pages, as aligned_alloc wants: 9 MiB becomes 10.
  const size_t rounded = (bytes + Huge - 1) / Huge * Huge;
  void* p = std::aligned_alloc(Huge, rounded);
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void* AllocateArray(size_t bytes) {
  void* p = TryAllocateArray(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeArray(void* p) noexcept { std::free(p); }
