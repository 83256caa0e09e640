#include "memory_blocks.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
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
// "madvise") a fault in an advised block may wait while the kernel finds a
// huge page, reclaiming and compacting memory for it; measured so, a fresh
// read of large files mostly took about half as long with huge pages, but one
// read in several (at times most of them) took four times as long as with
// small pages. Unadvised blocks still get huge pages where the kernel gives
// them unasked (transparent huge pages "always"), without waiting.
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

constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14

}  // namespace

void* AllocateLargeMemory(size_t bytes, bool filledWhole) noexcept {
  if (bytes < kHugePage) return std::malloc(bytes ? bytes : 1);
  if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return nullptr;
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Aligned to 2 MiB so that the block can be backed by huge pages.
  void* p = std::aligned_alloc(kHugePage, rounded);
  // Only for blocks filled whole: a huge page for a block whose parts are
  // filled as they are asked for (the widened units of a text block) would
  // make every part take 2 MiB. Only advice: a process or kernel that takes
  // no huge pages still gives ordinary pages.
  if (p && filledWhole && AdviceNeverWaits()) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

ByteBlock AllocateByteBlockToFill(size_t bytes) noexcept {
  ByteBlock block(static_cast<char*>(AllocateLargeMemory(bytes, true)));
  // Only for large blocks; pages already present stay as they are, and an
  // older kernel refuses the advice (the pages then come a fault at a time).
  if (block && bytes >= kHugePage) madvise(block.get(), bytes, kPopulateWrite);
  return block;
}

void PrepareToWrite(void* memory, size_t bytes) noexcept {
  constexpr size_t kFewPages = size_t{64} << 10;
  if (!memory || bytes < kFewPages) return;
  // The whole pages the range touches; their contents stay as they are.
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = reinterpret_cast<uintptr_t>(memory) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(memory) + bytes + kPage - 1) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}

#else

void* AllocateLargeMemory(size_t bytes, bool) noexcept { return std::malloc(bytes ? bytes : 1); }

ByteBlock AllocateByteBlockToFill(size_t bytes) noexcept { return AllocateByteBlock(bytes); }

void PrepareToWrite(void*, size_t) noexcept {}

#endif

}  // namespace mv
