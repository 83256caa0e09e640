// UniString: the base library's UTF-16 text.
//
// Comparison: mode 0 compares UTF-16 code units ordinally (case matters), and
// equality is unit-wise, so two texts compare equal in mode 0 exactly when
// they are equal. Sorting, binary search and identity therefore never
// disagree. Mode 0 is also the default comparison mode. Mode 1 ignores the
// case of ASCII and Latin-1 letters; nothing that needs identity uses it.
//
// Storage: a UniString is empty, or shares a reference-counted text, or is a
// slice of a shared 8-bit block in the host's default character code (see
// CodePageBlock). Whatever the storage, a text is its sequence of UTF-16 units:
// length, comparison, equality, hashing and search work on a slice's bytes
// through the byte-to-unit table, and Units() (and ToCStr()) converts a slice
// to UTF-16 storage once, in place. Copies share the storage; a change makes
// the text's own copy first. Units() and ToCStr() stay valid until this
// UniString is changed or destroyed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "codepage.h"
#include "memory_blocks.h"

namespace mv {

enum class CompareMode { Ordinal = 0, IgnoreCase = 1 };
constexpr CompareMode kDefaultCompareMode = CompareMode::Ordinal;

class CodePageBlock;

namespace detail {

// Shared storage of UniString: 8-bit bytes (a CodePageBlock) or UTF-16 units.
// The add-on runs on the host's one user-interface thread, so the count is a
// plain integer, not an atomic one.
struct TextRep {
  size_t refs = 1;
  ByteBlock bytes;  // the block's bytes; null for UTF-16 storage
  size_t byteCount = 0;
  std::u16string units;
};

inline void Retain(TextRep* rep) {
  if (rep) ++rep->refs;
}
inline void Release(TextRep* rep) {
  if (rep && --rep->refs == 0) delete rep;
}

}  // namespace detail

class UniString {
 public:
  UniString() = default;
  UniString(std::u16string units);
  UniString(const char16_t* zeroTerminated) : UniString(std::u16string(zeroTerminated ? zeroTerminated : u"")) {}
  UniString(const char16_t* units, size_t count) : UniString(std::u16string(units, count)) {}
  UniString(const UniString& other) noexcept : rep_(other.rep_), offset_(other.offset_), length_(other.length_) {
    detail::Retain(rep_);
  }
  UniString(UniString&& other) noexcept : rep_(other.rep_), offset_(other.offset_), length_(other.length_) {
    other.rep_ = nullptr;
    other.offset_ = other.length_ = 0;
  }
  UniString& operator=(const UniString& other) noexcept {
    detail::Retain(other.rep_);
    detail::Release(rep_);
    rep_ = other.rep_;
    offset_ = other.offset_;
    length_ = other.length_;
    return *this;
  }
  UniString& operator=(UniString&& other) noexcept {
    if (this != &other) {
      detail::Release(rep_);
      rep_ = other.rep_;
      offset_ = other.offset_;
      length_ = other.length_;
      other.rep_ = nullptr;
      other.offset_ = other.length_ = 0;
    }
    return *this;
  }
  ~UniString() { detail::Release(rep_); }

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

  size_t Length() const { return !rep_ ? 0 : IsSlice() ? length_ : rep_->units.size(); }
  bool IsEmpty() const { return Length() == 0; }
  // The UTF-16 units; converts a slice to UTF-16 storage first.
  const std::u16string& Units() const;
  const char16_t* ToCStr() const { return Units().c_str(); }
  // Unit i; at i == Length() a zero unit, as std::u16string answers.
  char16_t operator[](size_t i) const {
    if (IsSlice()) return i < length_ ? kCodePageUnits[SliceBytes()[i]] : u'\0';
    return rep_ ? rep_->units[i] : u'\0';
  }

  // Index of the first occurrence of `what` at or after `from`, or -1.
  long FindFirst(const UniString& what, size_t from = 0) const;
  long FindFirst(char16_t unit, size_t from = 0) const;
  // Replaces the first occurrence of a unit; answers whether one was found.
  bool ReplaceFirst(char16_t what, char16_t with);

  int Compare(const UniString& other, CompareMode mode = kDefaultCompareMode) const;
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

 private:
  friend class CodePageBlock;
  // A slice of a block; takes over one reference.
  UniString(detail::TextRep* block, uint32_t offset, uint32_t length) : rep_(block), offset_(offset), length_(length) {}

  bool IsSlice() const { return rep_ && rep_->bytes; }
  const unsigned char* SliceBytes() const { return reinterpret_cast<const unsigned char*>(rep_->bytes.get()) + offset_; }
  bool SameUnits(const UniString& other) const;  // for texts of the same length
  // Makes the storage UTF-16 units that no other UniString shares.
  std::u16string& OwnUnits();

  // Mutable so that Units() can convert a slice in place; the text stays the same.
  mutable detail::TextRep* rep_ = nullptr;
  mutable uint32_t offset_ = 0;  // slices only
  mutable uint32_t length_ = 0;  // slices only
};

// A shared block of 8-bit text in the host's default character code (a file's
// bytes, say) that UniStrings slice without copying. The bytes a slice covers
// must never change; the block's memory lives as long as the block or any
// slice of it.
class CodePageBlock {
 public:
  CodePageBlock(ByteBlock bytes, size_t count);
  CodePageBlock(const CodePageBlock& other) noexcept : rep_(other.rep_) { detail::Retain(rep_); }
  CodePageBlock& operator=(const CodePageBlock& other) noexcept {
    detail::Retain(other.rep_);
    detail::Release(rep_);
    rep_ = other.rep_;
    return *this;
  }
  ~CodePageBlock() { detail::Release(rep_); }

  const char* Data() const { return rep_->bytes.get(); }
  size_t Size() const { return rep_->byteCount; }

  // The text of `count` bytes at `text`, which lie inside the block.
  UniString Slice(const char* text, size_t count) const {
    if (count == 0) return UniString();
    const size_t offset = static_cast<size_t>(text - rep_->bytes.get());
    if (offset > UINT32_MAX || count > UINT32_MAX) return UniString::FromCodePage(std::string_view(text, count));
    detail::Retain(rep_);
    return UniString(rep_, static_cast<uint32_t>(offset), static_cast<uint32_t>(count));
  }

 private:
  detail::TextRep* rep_;
};

}  // namespace mv

template <>
struct std::hash<mv::UniString> {
  size_t operator()(const mv::UniString& text) const noexcept { return text.Hash(); }
};
