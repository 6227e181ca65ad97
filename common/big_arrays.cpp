#include "big_arrays.h"

#include <sys/mman.h>

#include <cstdlib>

void* AllocateArray(size_t bytes) {
  constexpr size_t Huge = size_t{2} << 20;
  if (bytes < 4 * Huge) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  const size_t rounded = (bytes + Huge - 1) / Huge * Huge;
  void* p = std::aligned_alloc(Huge, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void FreeArray(void* p) noexcept { std::free(p); }
