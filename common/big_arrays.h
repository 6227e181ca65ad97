// Memory for big arrays of plain values: not cleared when made, and marked for huge pages
// when large, so that the threads that fill them make the first touch of every page.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Memory for the big arrays, not cleared. Blocks of 8 MiB and more are aligned to 2 MiB and
// marked for huge pages, so filling a gigabyte of them costs a few hundred page faults, not
// a few hundred thousand. Throws std::bad_alloc.
void* AllocateArray(size_t bytes);
// The same, giving nullptr when the memory cannot be had (a limited address space, say).
void* TryAllocateArray(size_t bytes) noexcept;
void FreeArray(void* p) noexcept;

// A block of plain values that is not cleared when made (the reader fills every element,
// on all cores, so the first touch of each page happens there too).
template <typename T>
struct Block {
  T* data = nullptr;
  size_t size = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr, other.size = 0; }
  Block& operator=(Block&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
  }
  ~Block() { FreeArray(data); }
  void Resize(size_t n) {
    FreeArray(data);
    data = nullptr;
    size = 0;
    data = static_cast<T*>(AllocateArray(n * sizeof(T)));
    size = n;
  }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + size; }
  const T* begin() const { return data; }
  const T* end() const { return data + size; }
};

// A vector whose new elements are left uninitialised, in the same memory as Block, for the
// big arrays that are filled on all cores right after they are made.
template <typename T>
struct UninitialisedAllocator {
  using value_type = T;
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateArray(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { FreeArray(p); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const UninitialisedAllocator<U>&) const { return true; }
};
template <typename T>
using FillVector = std::vector<T, UninitialisedAllocator<T>>;
