// Large blocks of memory for file contents and big tables.
//
// Filling fresh memory costs a page fault per page. On Linux a block of 2 MiB
// or more is aligned to 2 MiB (std::aligned_alloc); one that is filled whole
// (a file's bytes, a table) is advised for huge pages where the kernel gives
// them without waiting (memory_blocks.cpp), which takes one fault per 2 MiB
// instead of one per 4 KiB; a system or process that gives none still gives
// ordinary pages. Smaller blocks, and every block on other systems, are
// ordinary std::malloc blocks (the Windows C runtime has no aligned_alloc
// whose blocks std::free may take). On every system each block is freed with
// std::free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace mv {

// `bytes` bytes, not cleared; null when memory runs out. `filledWhole`: the
// user writes the whole block soon (as a table grows into it), so huge pages
// cost no memory that would otherwise stay untouched.
void* AllocateLargeMemory(size_t bytes, bool filledWhole = false) noexcept;

struct FreeMemory {
  void operator()(void* p) const noexcept { std::free(p); }
};
using ByteBlock = std::unique_ptr<char[], FreeMemory>;

inline ByteBlock AllocateByteBlock(size_t bytes) noexcept {
  return ByteBlock(static_cast<char*>(AllocateLargeMemory(bytes)));
}

// A block that its user is about to write whole: on Linux its pages are made
// present in one step where the kernel can (MADV_POPULATE_WRITE), which costs
// less than a fault for each of them; elsewhere as AllocateByteBlock.
ByteBlock AllocateByteBlockToFill(size_t bytes) noexcept;

// Memory its user is about to write (the part of a table a read fills): on
// Linux its pages, where there are many, are made present in one step, as
// AllocateByteBlockToFill does; elsewhere nothing. The contents stay as they are.
void PrepareToWrite(void* memory, size_t bytes) noexcept;

// The allocator of big tables (std::vector<T, LargeBlockAllocator<T>>).
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* p = AllocateLargeMemory(n * sizeof(T), true);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace mv
