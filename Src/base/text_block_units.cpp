// The units of an 8-bit block, widened a chunk at a time as its texts are used.
#include <cstdint>
#include <new>

#include "uni_string.h"

namespace mv::detail {
namespace {

constexpr size_t kChunkShift = kWidenedChunkShift;  // 4 KiB of bytes, 8 KiB of units
constexpr size_t kChunk = size_t{1} << kChunkShift;

}  // namespace

const char16_t* WidenedUnits(TextBlock* block, size_t offset, size_t count) noexcept {
  const size_t size = block->size;
  if (size == 0 || offset >= size) return nullptr;
  if (!block->widenedUnits) {
    if (size > SIZE_MAX / sizeof(char16_t)) return nullptr;
    // Only the pages of chunks widened are ever touched.
    block->widenedUnits = AllocateByteBlock(size * sizeof(char16_t));
    if (!block->widenedUnits) return nullptr;
  }
  const size_t chunks = (size + kChunk - 1) >> kChunkShift;
  if (block->widenedChunks.size() != (chunks + 63) / 64) {
    try {
      block->widenedChunks.assign((chunks + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  char16_t* units = reinterpret_cast<char16_t*>(block->widenedUnits.get());
  const unsigned char* bytes = block->Bytes();
  const size_t last = count > 0 ? (offset + count - 1) >> kChunkShift : offset >> kChunkShift;
  for (size_t c = offset >> kChunkShift; c <= last; ++c) {
    uint64_t& word = block->widenedChunks[c / 64];
    const uint64_t bit = uint64_t{1} << (c % 64);
    if (word & bit) continue;
    const size_t from = c << kChunkShift;
    const size_t n = size - from < kChunk ? size - from : kChunk;
    CodePageToUnits(bytes + from, n, units + from);
    word |= bit;
  }
  return units + offset;
}

void ForgetWidenedUnits(TextBlock* block) noexcept {
  if (block) block->widenedChunks.assign(block->widenedChunks.size(), 0);
}

}  // namespace mv::detail
