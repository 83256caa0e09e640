#include "memory_blocks.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mv {

#if defined(__linux__)

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* AllocateLargeMemory(size_t bytes) noexcept {
  if (bytes < kHugePage) return std::malloc(bytes ? bytes : 1);
  if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return nullptr;
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  // Only advice: a kernel without huge pages still gives ordinary pages.
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

#else

void* AllocateLargeMemory(size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }

#endif

}  // namespace mv
