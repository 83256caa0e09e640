// UniString: the base library's UTF-16 text.
//
// Comparison: mode 0 compares UTF-16 code units ordinally (case matters), and
// equality is unit-wise, so two texts compare equal in mode 0 exactly when
// they are equal. Sorting, binary search and identity therefore never
// disagree. Mode 0 is also the default comparison mode. Mode 1 ignores the
// case of ASCII and Latin-1 letters; nothing that needs identity uses it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

enum class CompareMode { Ordinal = 0, IgnoreCase = 1 };
constexpr CompareMode kDefaultCompareMode = CompareMode::Ordinal;

class UniString {
 public:
  UniString() = default;
  UniString(std::u16string units) : units_(std::move(units)) {}
  UniString(const char16_t* zeroTerminated) : units_(zeroTerminated ? zeroTerminated : u"") {}
  UniString(const char16_t* units, size_t count) : units_(units, count) {}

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

  size_t Length() const { return units_.size(); }
  bool IsEmpty() const { return units_.empty(); }
  const std::u16string& Units() const { return units_; }
  const char16_t* ToCStr() const { return units_.c_str(); }
  char16_t operator[](size_t i) const { return units_[i]; }

  // Index of the first occurrence of `what` at or after `from`, or -1.
  long FindFirst(const UniString& what, size_t from = 0) const;
  long FindFirst(char16_t unit, size_t from = 0) const;
  // Replaces the first occurrence of a unit; answers whether one was found.
  bool ReplaceFirst(char16_t what, char16_t with);

  int Compare(const UniString& other, CompareMode mode = kDefaultCompareMode) const;
  bool IsEqual(const UniString& other, CompareMode mode = kDefaultCompareMode) const {
    return Compare(other, mode) == 0;
  }
  bool operator==(const UniString& other) const { return units_ == other.units_; }
  bool operator!=(const UniString& other) const { return units_ != other.units_; }

  UniString& Append(const UniString& other) { units_ += other.units_; return *this; }
  UniString& Append(char16_t unit) { units_ += unit; return *this; }
  UniString& operator+=(const UniString& other) { return Append(other); }
  UniString Substring(size_t from, size_t count = std::u16string::npos) const {
    return from >= units_.size() ? UniString() : UniString(units_.substr(from, count));
  }
  void Clear() { units_.clear(); }

 private:
  std::u16string units_;
};

}  // namespace mv
