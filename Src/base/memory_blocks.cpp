#include "memory_blocks.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#endif

namespace mv {

#if defined(__linux__)

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Whether the kernel gives an advised block its huge pages without waiting:
// only when its defragmentation setting is "defer" or "never". With the other
// settings ("always", "madvise", "defer+madvise", the usual default being
// "madvise") a fault in an advised block waits while the kernel reclaims and
// compacts memory, and a first read of a large file then takes many times
// as long as with small pages. Unadvised blocks still get huge pages where
// the kernel gives them unasked (transparent huge pages "always"), without
// waiting.
bool AdviceNeverWaits() {
  static const bool neverWaits = [] {
    std::FILE* setting = std::fopen("/sys/kernel/mm/transparent_hugepage/defrag", "r");
    if (!setting) return false;
    char text[128] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, setting);
    std::fclose(setting);
    text[n] = 0;
    // The setting in force is the one in brackets.
    return std::strstr(text, "[defer]") != nullptr || std::strstr(text, "[never]") != nullptr;
  }();
  return neverWaits;
}

}  // namespace

void* AllocateLargeMemory(size_t bytes) noexcept {
  if (bytes < kHugePage) return std::malloc(bytes ? bytes : 1);
  if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return nullptr;
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Aligned to 2 MiB so that the block can be backed by huge pages.
  void* p = std::aligned_alloc(kHugePage, rounded);
  // Only advice: a kernel without huge pages still gives ordinary pages.
  if (p && AdviceNeverWaits()) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

ByteBlock AllocateByteBlockToFill(size_t bytes) noexcept {
  ByteBlock block = AllocateByteBlock(bytes);
  // Only for large blocks; pages already present stay as they are, and an
  // older kernel refuses the advice (the pages then come a fault at a time).
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  if (block && bytes >= kHugePage) madvise(block.get(), bytes, kPopulateWrite);
  return block;
}

#else

void* AllocateLargeMemory(size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }

ByteBlock AllocateByteBlockToFill(size_t bytes) noexcept { return AllocateByteBlock(bytes); }

#endif

}  // namespace mv
