// UniString: the base library's UTF-16 text.
//
// Comparison: mode 0 compares UTF-16 code units ordinally (case matters), and
// equality is unit-wise, so two texts compare equal in mode 0 exactly when
// they are equal. Sorting, binary search and identity therefore never
// disagree. Mode 0 is also the default comparison mode. Mode 1 ignores the
// case of ASCII and Latin-1 letters; nothing that needs identity uses it.
// Names that are file names as well (property objects, definition files) are
// one name when EqualButForCase (letter_case.h), as Windows takes them; the
// tables that hold them still sort in mode 0 and hold a single spelling of
// each name, so that order and identity agree there too.
//
// Storage: a UniString is empty, or shares a reference-counted text of UTF-16
// units, or is a slice of a shared block: 8-bit text in the host's default
// character code (CodePageBlock) or UTF-16 units (Utf16Block). Whatever the
// storage, a text is its sequence of UTF-16 units: length, comparison,
// equality, hashing and search work on any storage, through the byte-to-unit
// table for 8-bit slices. View() shows a text's units where they lie (an 8-bit
// slice shows those of its block, widened a chunk of the block at a time as
// texts are used, once); ToCStr() does the same when the units are followed
// by a zero unit, as the texts a reader cuts from a block are (an 8-bit slice
// followed by a zero byte). Units() always answers a
// std::u16string and so turns a slice into units of its own. Copies share the
// storage; a change makes the text's own copy first. View(), Units() and
// ToCStr() stay valid until this UniString is changed or destroyed.
//
// A UniString is one 64-bit word: a pointer to its own units, or a slice
// (kind of block, block slot, offset, length); so a record of six texts
// takes 48 bytes. Blocks are found through a fixed table of slots; when the
// slots run out, or a slice would be longer than 65,535 units or start
// beyond 4 Gi units, the text gets units of its own instead. The add-on runs
// on the host's one user-interface thread, so reference counts and the slot
// table are plain, not atomic.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "memory_blocks.h"

namespace mv {

enum class CompareMode { Ordinal = 0, IgnoreCase = 1 };
constexpr CompareMode kDefaultCompareMode = CompareMode::Ordinal;

class CodePageBlock;
class CodePageSlicer;
class Utf16Block;
class Utf16Slicer;

namespace detail {

// Units of a text of its own, shared by its copies.
struct TextRep {
  size_t refs = 1;
  std::u16string units;
};

// A block that slices share: 8-bit bytes (`wide` false) or UTF-16 units.
struct TextBlock {
  size_t refs = 1;
  ByteBlock memory;
  size_t size = 0;  // bytes or units
  bool wide = false;
  uint16_t slot = 0;  // 0: no slot, so no slices
  // An 8-bit block's units, widened a chunk at a time as its texts are used
  // (View, ToCStr), so that a text used as units takes no memory of its own.
  ByteBlock widenedUnits;
  std::vector<uint64_t> widenedChunks;  // one bit a chunk
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(memory.get()); }
  char16_t* Units() const { return reinterpret_cast<char16_t*>(memory.get()); }
};

constexpr unsigned kBlockSlotBits = 14;
constexpr size_t kBlockSlots = size_t{1} << kBlockSlotBits;
// The blocks by slot, and their bytes or units; slot 0 stays empty.
extern TextBlock* blockSlots[kBlockSlots];
extern const void* slotData[kBlockSlots];

// A new block of its slot (0 when every slot is taken), owning `memory`.
TextBlock* NewTextBlock(ByteBlock memory, size_t size, bool wide);
void FreeTextBlock(TextBlock* block) noexcept;
// The units of bytes [offset, offset + count) of an 8-bit block, widened
// where they were not yet; null when memory for them runs out.
const char16_t* WidenedUnits(TextBlock* block, size_t offset, size_t count) noexcept;
// Forgets the widened units of a block whose bytes are written anew.
void ForgetWidenedUnits(TextBlock* block) noexcept;
// An 8-bit block is widened in chunks of 4 KiB of bytes.
constexpr unsigned kWidenedChunkShift = 12;
// WidenedUnits where every chunk of those bytes is widened already, else null.
inline const char16_t* UnitsWidenedBefore(const TextBlock* block, size_t offset, size_t count) noexcept {
  if (!block->widenedUnits || count == 0) return nullptr;
  const size_t last = (offset + count - 1) >> kWidenedChunkShift;
  for (size_t c = offset >> kWidenedChunkShift; c <= last; ++c)
    if (c / 64 >= block->widenedChunks.size() || !((block->widenedChunks[c / 64] >> (c % 64)) & 1)) return nullptr;
  return reinterpret_cast<const char16_t*>(block->widenedUnits.get()) + offset;
}
inline void ReleaseTextBlock(TextBlock* block) noexcept {
  if (block && --block->refs == 0) FreeTextBlock(block);
}

}  // namespace detail

class UniString {
 public:
  UniString() = default;
  UniString(std::u16string units);
  UniString(const char16_t* zeroTerminated) : UniString(std::u16string(zeroTerminated ? zeroTerminated : u"")) {}
  UniString(const char16_t* units, size_t count) : UniString(std::u16string(units, count)) {}
  UniString(const UniString& other) noexcept : bits_(other.bits_) { Retain(bits_); }
  UniString(UniString&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  UniString& operator=(const UniString& other) noexcept {
    Retain(other.bits_);
    Release(bits_);
    bits_ = other.bits_;
    return *this;
  }
  UniString& operator=(UniString&& other) noexcept {
    if (this != &other) {
      Release(bits_);
      bits_ = other.bits_;
      other.bits_ = 0;
    }
    return *this;
  }
  ~UniString() { Release(bits_); }

  // From / to 8-bit text in the host's default character code.
  static UniString FromCodePage(std::string_view bytes);
  std::string ToCodePage() const;
  // From UTF-8 (resource and command-line texts); invalid sequences become U+FFFD.
  static UniString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  // printf-style: %T takes a const UniString*, %s a const char* in the default
  // character code, %ld a long, %d an int, %.2f a double (two decimals, point),
  // %% a percent sign.
  static UniString Printf(const char* format, ...);
  static UniString VPrintf(const char* format, va_list args);

  size_t Length() const { return !bits_ ? 0 : IsSlice() ? SliceLength() : Rep()->units.size(); }
  bool IsEmpty() const { return bits_ == 0 || Length() == 0; }
  // The UTF-16 units where they lie; converts an 8-bit slice first.
  std::u16string_view View() const {
    if (IsWideSlice()) return std::u16string_view(WideSliceData(), SliceLength());
    if (IsCodePageSlice())
      if (const char16_t* units = detail::UnitsWidenedBefore(Block(), SliceOffset(), SliceLength()))
        return std::u16string_view(units, SliceLength());
    return OtherView();
  }
  // Copies the first `max` units at most to `out`, from any storage, and
  // answers how many; the text stays as it is stored.
  size_t CopyUnits(char16_t* out, size_t max) const;
  // The units where they lie, made nowhere else: an 8-bit slice's are its
  // block's widened chunks (widened now where they are not yet). false, with
  // `units` as it was, where memory for them is short.
  bool ViewInPlace(std::u16string_view& units) const noexcept;
  // The UTF-16 units as a string; converts a slice to units of its own first.
  const std::u16string& Units() const;
  // Zero-terminated units; a slice keeps its storage when a zero unit follows it.
  const char16_t* ToCStr() const;
  // Unit i; at i == Length() a zero unit, as std::u16string answers.
  char16_t operator[](size_t i) const {
    if (!IsSlice()) return bits_ ? Rep()->units[i] : u'\0';
    if (i >= SliceLength()) return u'\0';
    return IsWideSlice() ? WideSliceData()[i] : kCodePageUnits[SliceByteData()[i]];
  }

  // Index of the first occurrence of `what` at or after `from`, or -1.
  long FindFirst(const UniString& what, size_t from = 0) const;
  long FindFirst(char16_t unit, size_t from = 0) const;
  // Replaces the first occurrence of a unit; answers whether one was found.
  bool ReplaceFirst(char16_t what, char16_t with);

  int Compare(const UniString& other, CompareMode mode = kDefaultCompareMode) const {
    if (bits_ == other.bits_) return 0;
    if (mode != CompareMode::Ordinal || IsCodePageSlice() || other.IsCodePageSlice()) return CompareSlow(other, mode);
    const std::u16string_view a = WideUnits(), b = other.WideUnits();
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  }
  bool IsEqual(const UniString& other, CompareMode mode = kDefaultCompareMode) const {
    return Compare(other, mode) == 0;
  }
  bool operator==(const UniString& other) const { return Length() == other.Length() && SameUnits(other); }
  bool operator!=(const UniString& other) const { return !(*this == other); }
  // A hash of the UTF-16 units: equal texts hash alike whatever their storage.
  size_t Hash() const;

  UniString& Append(const UniString& other);
  UniString& Append(char16_t unit);
  UniString& operator+=(const UniString& other) { return Append(other); }
  UniString Substring(size_t from, size_t count = std::u16string::npos) const;
  void Clear() { *this = UniString(); }

  // The 8-bit bytes of an 8-bit slice (for comparing with file text without
  // converting it); empty for every other storage.
  std::string_view SliceBytes() const;
  // Units of a text that is not an 8-bit slice, where they lie.
  std::u16string_view WideUnits() const {
    if (!IsSlice()) return bits_ ? std::u16string_view(Rep()->units) : std::u16string_view();
    return IsWideSlice() ? std::u16string_view(WideSliceData(), SliceLength()) : std::u16string_view();
  }
  // Whether the text is an 8-bit slice (its units come through the table).
  bool IsCodePageSlice() const { return (bits_ & 3) == 1; }

 private:
  friend class CodePageBlock;
  friend class CodePageSlicer;
  friend class Utf16Block;
  friend class Utf16Slicer;

  static constexpr unsigned kOffsetShift = 16;
  static constexpr unsigned kLengthShift = 48;
  static constexpr size_t kMaxSliceLength = 0xFFFF;
  static constexpr size_t kMaxSliceOffset = 0xFFFFFFFF;

  // Bit 0: a slice; bit 1: of UTF-16 units; then the slot, offset and length.
  static uint64_t SliceBits(uint16_t slot, bool wide, size_t offset, size_t length) {
    return 1u | (wide ? 2u : 0u) | (uint64_t{slot} << 2) | (uint64_t{offset} << kOffsetShift) |
           (uint64_t{length} << kLengthShift);
  }
  static size_t SlotOf(uint64_t bits) { return (bits >> 2) & (detail::kBlockSlots - 1); }
  // A slice; takes over one reference to its block.
  struct SliceTag {};
  UniString(SliceTag, uint64_t bits) : bits_(bits) {}

  static detail::TextRep* RepOf(uint64_t bits) {
    return reinterpret_cast<detail::TextRep*>(static_cast<uintptr_t>(bits));
  }
  static detail::TextBlock* BlockOf(uint64_t bits) { return detail::blockSlots[SlotOf(bits)]; }
  static void Retain(uint64_t bits) noexcept {
    if (!bits) return;
    if (bits & 1)
      ++BlockOf(bits)->refs;
    else
      ++RepOf(bits)->refs;
  }
  static void Release(uint64_t bits) noexcept {
    if (!bits) return;
    if (bits & 1) {
      detail::ReleaseTextBlock(BlockOf(bits));
    } else if (--RepOf(bits)->refs == 0) {
      delete RepOf(bits);
    }
  }

  bool IsSlice() const { return bits_ & 1; }
  detail::TextRep* Rep() const { return RepOf(bits_); }
  detail::TextBlock* Block() const { return BlockOf(bits_); }
  size_t SliceOffset() const { return static_cast<uint32_t>(bits_ >> kOffsetShift); }
  size_t SliceLength() const { return static_cast<size_t>(bits_ >> kLengthShift); }
  bool IsWideSlice() const { return (bits_ & 3) == 3; }
  const unsigned char* SliceByteData() const {
    return static_cast<const unsigned char*>(detail::slotData[SlotOf(bits_)]) + SliceOffset();
  }
  const char16_t* WideSliceData() const {
    return static_cast<const char16_t*>(detail::slotData[SlotOf(bits_)]) + SliceOffset();
  }
  bool SameUnits(const UniString& other) const;  // for texts of the same length
  int CompareSlow(const UniString& other, CompareMode mode) const;
  // Makes the storage UTF-16 units of its own that no other UniString shares.
  std::u16string& OwnUnits();
  // Turns a slice into units of its own.
  void MakeOwn() const;
  std::u16string_view OtherView() const;  // View() of every storage but a UTF-16 slice

  // Mutable so that View() can convert a slice in place; the text stays the same.
  mutable uint64_t bits_ = 0;
};

// A shared block of 8-bit text in the host's default character code (a file's
// bytes, say) that UniStrings slice without copying. The bytes a slice covers
// must never change; the block's memory lives as long as the block or any
// slice of it.
class CodePageBlock {
 public:
  CodePageBlock() = default;
  CodePageBlock(ByteBlock bytes, size_t count);
  // Room for `count` bytes, not cleared, to be filled before any slice is
  // made; an empty handle when memory runs out.
  static CodePageBlock Allocate(size_t count);
  CodePageBlock(const CodePageBlock& other) noexcept : block_(other.block_) {
    if (block_) ++block_->refs;
  }
  CodePageBlock(CodePageBlock&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  CodePageBlock& operator=(CodePageBlock other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~CodePageBlock() { detail::ReleaseTextBlock(block_); }

  explicit operator bool() const { return block_ != nullptr; }
  const char* Data() const { return block_->memory.get(); }
  size_t Size() const { return block_->size; }
  // Whether anything but this handle holds the block (a slice, another handle).
  bool IsShared() const { return block_ && block_->refs > 1; }
  // The bytes to be written (anew): only while the block is not shared.
  char* BytesToWrite() {
    detail::ForgetWidenedUnits(block_);
    return block_->memory.get();
  }

  // The text of `count` bytes at `text`, which lie inside the block.
  UniString Slice(const char* text, size_t count) const;

 private:
  friend class CodePageSlicer;
  detail::TextBlock* block_ = nullptr;
};

// Makes many slices of one 8-bit block, as CodePageBlock::Slice does, taking
// the block's references a batch at a time (as Utf16Slicer does). Lives no
// longer than the handle it was made from.
class CodePageSlicer {
 public:
  explicit CodePageSlicer(const CodePageBlock& block) : block_(block.block_), slot_(block.block_->slot) {}
  CodePageSlicer(const CodePageSlicer&) = delete;
  CodePageSlicer& operator=(const CodePageSlicer&) = delete;
  ~CodePageSlicer() {
    if (spare_ == 0) return;
    block_->refs -= spare_ - 1;
    detail::ReleaseTextBlock(block_);
  }
  // The text of `count` bytes at `offset` into `text`, which must be empty.
  void SliceInto(UniString& text, size_t offset, size_t count) {
    if (count == 0) return;
    if (slot_ == 0 || offset > UniString::kMaxSliceOffset || count > UniString::kMaxSliceLength) {
      text = UniString::FromCodePage(std::string_view(block_->memory.get() + offset, count));
      return;
    }
    if (spare_ == 0) {
      block_->refs += kBatch;
      spare_ = kBatch;
    }
    --spare_;
    text.bits_ = UniString::SliceBits(slot_, false, offset, count);
  }

 private:
  static constexpr size_t kBatch = 4096;
  detail::TextBlock* block_;
  uint16_t slot_;
  size_t spare_ = 0;
};

// A shared block of UTF-16 units (the texts of files, converted once) that
// UniStrings slice without copying. Fill the units first, then hand out
// slices: the units a slice covers must never change. Its memory lives as
// long as the block or any slice of it.
class Utf16Block {
 public:
  Utf16Block() = default;
  // Room for `count` units, not cleared; an empty handle when memory runs out.
  static Utf16Block Allocate(size_t count);
  Utf16Block(const Utf16Block& other) noexcept : block_(other.block_) {
    if (block_) ++block_->refs;
  }
  Utf16Block(Utf16Block&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Utf16Block& operator=(Utf16Block other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~Utf16Block() { detail::ReleaseTextBlock(block_); }

  explicit operator bool() const { return block_ != nullptr; }
  char16_t* Data() const { return block_->Units(); }
  size_t Size() const { return block_->size; }
  // Whether anything but this handle holds the block (a slice, another handle).
  bool IsShared() const { return block_ && block_->refs > 1; }

  // Whether Slice(offset, count) refers to the block rather than copying its units.
  bool SlicesInPlace(size_t offset, size_t count) const {
    return count == 0 ||
           (block_->slot != 0 && offset <= UniString::kMaxSliceOffset && count <= UniString::kMaxSliceLength);
  }
  // The text of `count` units at `offset`, which lie inside the block.
  UniString Slice(size_t offset, size_t count) const {
    if (count == 0) return UniString();
    if (!SlicesInPlace(offset, count)) return UniString(block_->Units() + offset, count);
    ++block_->refs;
    return UniString(UniString::SliceTag{}, UniString::SliceBits(block_->slot, true, offset, count));
  }

 private:
  friend class Utf16Slicer;
  detail::TextBlock* block_ = nullptr;
};

// Makes many slices of one block, as Utf16Block::Slice does, taking the
// block's references a batch at a time (the rest are given back at the end),
// so that a loop making slices does not count each one in the block. Lives
// no longer than the handle it was made from.
class Utf16Slicer {
 public:
  explicit Utf16Slicer(const Utf16Block& block) : block_(block.block_) {}
  Utf16Slicer(const Utf16Slicer&) = delete;
  Utf16Slicer& operator=(const Utf16Slicer&) = delete;
  ~Utf16Slicer() {
    if (spare_ == 0) return;
    block_->refs -= spare_ - 1;
    detail::ReleaseTextBlock(block_);
  }

  UniString Slice(size_t offset, size_t count) {
    UniString text;
    SliceInto(text, offset, count);
    return text;
  }
  // The same slice into `text`, which must be empty.
  void SliceInto(UniString& text, size_t offset, size_t count) {
    if (count == 0) return;
    if (block_->slot == 0 || offset > UniString::kMaxSliceOffset || count > UniString::kMaxSliceLength) {
      text = UniString(block_->Units() + offset, count);
      return;
    }
    if (spare_ == 0) {
      block_->refs += kBatch;
      spare_ = kBatch;
    }
    --spare_;
    text.bits_ = UniString::SliceBits(block_->slot, true, offset, count);
  }

 private:
  static constexpr size_t kBatch = 4096;
  detail::TextBlock* block_;
  size_t spare_ = 0;
};

}  // namespace mv

template <>
struct std::hash<mv::UniString> {
  size_t operator()(const mv::UniString& text) const noexcept { return text.Hash(); }
};
