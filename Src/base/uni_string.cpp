/*
 * Gives texts one set of operations over three storages: a string of their own, a slice of a
 * shared 8-bit block, or a slice of a shared block of UTF-16 units. A block is entered in a slot
 * table when it is made and leaves it when its last reference goes; a slice names only the slot,
 * so the reference it holds is what keeps that slot meaning the same block. Reading operations
 * branch on the storage and take 8-bit slices through the byte-to-unit table, while edits in place
 * go through OwnUnits, which first gives the text an unshared string. Views of 8-bit slices use
 * units widened in the block and fall back to MakeOwn when memory for them is short.
 */
#include "uni_string.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "codepage.h"

namespace mv {

namespace detail {

// Constant-initialized, so the tables are ready before the constructors of static objects in other
// files run.
constinit TextBlock* blockSlots[kBlockSlots] = {};
// Kept beside blockSlots so that reading a slice goes from slot to data without loading the
// TextBlock. Both entries of a slot must be set and cleared together.
constinit const void* slotData[kBlockSlots] = {};

namespace {

// Slots given back, to be taken again first; then the slots never used.
constinit uint16_t freeSlots[kBlockSlots] = {};
constinit size_t freeSlotCount = 0;
// Starts at 1 because slot 0 means "no slot"; so at most 16,383 blocks hold a slot at one time.
constinit size_t nextUnusedSlot = 1;

// The slot given back last is taken first. Answers 0 when all slots are held, which callers must
// treat as a block that cannot be sliced.
uint16_t TakeSlot() {
  if (freeSlotCount > 0) return freeSlots[--freeSlotCount];
  if (nextUnusedSlot < kBlockSlots) return static_cast<uint16_t>(nextUnusedSlot++);
  return 0;
}

}  // namespace

// The new block's one reference belongs to the caller. The data pointer is entered in the table
// here and not updated later, so the block's memory must not be replaced while it has a slot.
TextBlock* NewTextBlock(ByteBlock memory, size_t size, bool wide) {
  auto* block = new TextBlock;
  block->memory = std::move(memory);
  block->size = size;
  block->wide = wide;
  block->slot = TakeSlot();
  if (block->slot) {
    blockSlots[block->slot] = block;
    slotData[block->slot] = block->memory.get();
  }
  return block;
}

// Call only when no reference is left: the slot can go to the next new block at once, and a slice
// still naming it would then read that block's text. The free list cannot overflow, since a slot
// enters it only after being taken.
void FreeTextBlock(TextBlock* block) noexcept {
  if (block->slot) {
    blockSlots[block->slot] = nullptr;
    slotData[block->slot] = nullptr;
    freeSlots[freeSlotCount++] = block->slot;
  }
  delete block;
}

}  // namespace detail

namespace {

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  // U+00D7, the multiplication sign, lies among the capital letters but has no small form. For the
  // others the distance is 32, as in ASCII: U+00C9 becomes U+00E9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Each byte after the first carries six bits. U+20AC takes the third branch: 0x20AC >> 12 is 2,
// giving E2, the middle bits 0x02 give 82 and the low bits 0x2C give AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The units of a text as an indexable sequence, for loops that serve every storage.
struct Utf16Units {
  const char16_t* p;
  char16_t operator[](size_t i) const { return p[i]; }
};
struct ByteUnits {
  const unsigned char* p;
  char16_t operator[](size_t i) const { return kCodePageUnits[p[i]]; }
};

// The first differing pair decides; if there is none, the shorter text comes first. Case is
// ignored by folding to small letters, which also moves capitals relative to signs: "Z" sorts
// before "_" ordinally (5A, 5F), but after it when case is ignored (7A, 5F).
template <class A, class B>
int CompareUnits(A a, size_t na, B b, size_t nb, CompareMode mode) {
  const size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (mode == CompareMode::IgnoreCase) {
      x = FoldCase(x);
      y = FoldCase(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

// Both sequences must hold at least n units; the lengths are compared by the caller.
template <class A, class B>
bool EqualUnits(A a, B b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// FNV-1a over the units, two bytes each.
template <class A>
size_t HashUnits(A a, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ static_cast<uint64_t>(a[i])) * 1099511628211ull;
  }
  // Brings the upper half into the lower, so that a table using only the low bits, or a 32-bit
  // size_t, still depends on the whole hash.
  return static_cast<size_t>(h ^ (h >> 32));
}

// Converts an 8-bit slice straight into `out`, so neither the text's storage nor its block's
// widened units change. `out` must not be the string that `text` itself holds.
void AppendUnits(std::u16string& out, const UniString& text) {
  if (text.IsCodePageSlice()) {
    const std::string_view bytes = text.SliceBytes();
    const size_t at = out.size();
    out.resize(at + bytes.size());
    CodePageToUnits(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data() + at);
  } else {
    out.append(text.WideUnits());
  }
}

// The bytes whose units are `units`; false when a unit has no byte (so the
// text cannot occur in 8-bit text).
bool BytesOf(std::u16string_view units, std::string& bytes) {
  bytes.resize(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // The byte answered counts only if the table leads back to the same unit; otherwise the unit
    // has no byte of its own.
    const unsigned char b = UnitToCodePage(units[i]);
    if (kCodePageUnits[b] != units[i]) return false;
    bytes[i] = static_cast<char>(b);
  }
  return true;
}

}  // namespace

// An empty string leaves bits_ at 0 and allocates nothing. Otherwise the word is the pointer
// itself: the allocation's alignment keeps its low bits clear, and a clear bit 0 is what tells it
// from a slice.
UniString::UniString(std::u16string units) {
  if (units.empty()) return;
  auto* rep = new detail::TextRep;
  rep->units = std::move(units);
  bits_ = reinterpret_cast<uintptr_t>(rep);
}

// Only for slices. It is const because the units stay the same and only the storage changes; if
// memory runs out, the text is still the slice it was.
void UniString::MakeOwn() const {
  auto* owned = new detail::TextRep;
  try {
    owned->units.resize(SliceLength());
  } catch (...) {
    delete owned;
    throw;
  }
  if (IsWideSlice())
    std::memcpy(owned->units.data(), WideSliceData(), SliceLength() * sizeof(char16_t));
  else
    CodePageToUnits(SliceByteData(), SliceLength(), owned->units.data());
  // Only after the copy: this may drop the block's last reference and free the memory just read.
  Release(bits_);
  bits_ = reinterpret_cast<uintptr_t>(owned);
}

std::string_view UniString::SliceBytes() const {
  if (!IsCodePageSlice()) return {};
  return std::string_view(reinterpret_cast<const char*>(SliceByteData()), SliceLength());
}

std::u16string_view UniString::OtherView() const {
  if (IsCodePageSlice()) {
    // Null here means that memory for the widened units ran out; the text then gets units of its
    // own, and WideUnits below reads those.
    if (const char16_t* units = detail::WidenedUnits(Block(), SliceOffset(), SliceLength()))
      return std::u16string_view(units, SliceLength());
    MakeOwn();
  }
  return WideUnits();
}

// Never widens the block or changes the storage, so it suits a single use of a text whose units
// need not stay.
size_t UniString::CopyUnits(char16_t* out, size_t max) const {
  const size_t n = Length() < max ? Length() : max;
  if (IsCodePageSlice())
    CodePageToUnits(SliceByteData(), n, out);
  else if (n > 0)
    std::memcpy(out, WideUnits().data(), n * sizeof(char16_t));
  return n;
}

bool UniString::ViewInPlace(std::u16string_view& units) const noexcept {
  if (!IsCodePageSlice()) {
    units = WideUnits();
    return true;
  }
  // Handled apart because WidenedUnits may answer null for an empty range at the block's end,
  // which would be taken for a shortage of memory.
  if (SliceLength() == 0) {
    units = std::u16string_view();
    return true;
  }
  const char16_t* widened = detail::WidenedUnits(Block(), SliceOffset(), SliceLength());
  if (!widened) return false;
  units = std::u16string_view(widened, SliceLength());
  return true;
}

const std::u16string& UniString::Units() const {
  static const std::u16string empty;
  if (!bits_) return empty;
  if (IsSlice()) MakeOwn();
  return Rep()->units;
}

const char16_t* UniString::ToCStr() const {
  if (IsWideSlice()) {
    const size_t end = SliceOffset() + SliceLength();
    // The end is checked first so that the zero is looked for only inside the block. In a block
    // "ab", zero, "cd" the slice "ab" ends at 2, below the size 5, and unit 2 is zero, so the
    // block's own memory serves.
    if (end < Block()->size && WideSliceData()[SliceLength()] == u'\0') return WideSliceData();
  } else if (IsCodePageSlice()) {
    const size_t end = SliceOffset() + SliceLength();
    if (end < Block()->size && SliceByteData()[SliceLength()] == 0)
      if (const char16_t* units = detail::WidenedUnits(Block(), SliceOffset(), SliceLength() + 1)) return units;
  }
  return Units().c_str();
}

// Every edit in place must get its string here. An empty text gets a new string, a slice is
// converted, and a string shared with copies is duplicated so that the copies keep their text; an
// unshared string is used as it is.
std::u16string& UniString::OwnUnits() {
  if (!bits_) {
    bits_ = reinterpret_cast<uintptr_t>(new detail::TextRep);
  } else if (IsSlice()) {
    MakeOwn();
  } else if (Rep()->refs > 1) {
    auto* copy = new detail::TextRep;
    try {
      copy->units = Rep()->units;
    } catch (...) {
      delete copy;
      throw;
    }
    // Other texts still hold the old string, so this only lowers its count. It comes after the
    // copy so that a failed allocation leaves the text unchanged.
    Release(bits_);
    bits_ = reinterpret_cast<uintptr_t>(copy);
  }
  return Rep()->units;
}

UniString UniString::FromCodePage(std::string_view bytes) { return UniString(CodePageToUtf16(bytes)); }

std::string UniString::ToCodePage() const {
  // The slice's bytes are the answer already, with no way through units and back.
  if (IsCodePageSlice()) return std::string(SliceBytes());
  return Utf16ToCodePage(WideUnits());
}

// A bad lead byte, a sequence cut off by the end or a missing continuation byte gives one U+FFFD
// and moves on by one byte, so what follows is read afresh: C3 41 gives U+FFFD and "A".
UniString UniString::FromUtf8(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
    } else if ((c >> 4) == 0xE) {
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        // Keeps the payload bits of the lead byte: mask 1F for two bytes, 0F for three, 07 for
        // four.
        cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(s[i + k]);
          if ((cc >> 6) != 0x2) {
            cp = 0xFFFD;
            len = 1;
            break;
          }
          cp = (cp << 6) | (cc & 0x3F);
        }
      }
    }
    // Splits a code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
    }
    i += len;
  }
  return UniString(std::move(out));
}

std::string UniString::ToUtf8() const {
  std::string out;
  const size_t n = Length();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = (*this)[i];
    // Only a high surrogate directly followed by a low one is joined, so D83D DE00 becomes U+1F600
    // again; the low one is then skipped.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && (*this)[i + 1] >= 0xDC00 && (*this)[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((*this)[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

UniString UniString::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  UniString result = VPrintf(format, args);
  va_end(args);
  return result;
}

// Arguments are taken strictly in the order of the format, and their types must match it. A null
// text or string writes nothing but still uses up its argument; an unknown letter is written out
// with its percent sign and takes no argument.
UniString UniString::VPrintf(const char* format, va_list args) {
  std::u16string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += CodePageToUnit(static_cast<unsigned char>(*p));
      continue;
    }
    ++p;
    if (*p == '%') {
      out += u'%';
    } else if (*p == 'T') {
      const UniString* s = va_arg(args, const UniString*);
      if (s) AppendUnits(out, *s);
    } else if (*p == 's') {
      const char* s = va_arg(args, const char*);
      if (s) out += CodePageToUtf16(s);
    } else if (p[0] == 'l' && p[1] == 'd') {
      // Steps to the last letter of the specifier; the loop's own step then passes it.
      ++p;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%ld", va_arg(args, long));
      out += CodePageToUtf16(buf);
    } else if (*p == 'd') {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d", va_arg(args, int));
      out += CodePageToUtf16(buf);
    } else if (p[0] == '.' && p[1] == '2' && p[2] == 'f') {
      p += 2;
      // to_chars ignores the process locale: the decimal mark is always a point.
      char buf[512];
      // The buffer holds any finite double: the largest has 309 digits before the point, and the
      // sign, the point and two decimals make 313 characters.
      auto res = std::to_chars(buf, buf + sizeof buf, va_arg(args, double), std::chars_format::fixed, 2);
      out += CodePageToUtf16(std::string_view(buf, res.ec == std::errc() ? res.ptr - buf : 0));
    } else if (*p == '\0') {
      // A lone percent sign at the end is dropped. Leaving here keeps the loop's step from going
      // past the terminating zero.
      break;
    } else {
      out += u'%';
      out += CodePageToUnit(static_cast<unsigned char>(*p));
    }
  }
  return UniString(std::move(out));
}

// Searches in the storage of this text and brings `what` to it in a temporary, so neither text is
// converted. An empty `what` is found at `from` as long as that is not beyond the end.
long UniString::FindFirst(const UniString& what, size_t from) const {
  size_t pos = std::u16string::npos;
  if (IsCodePageSlice()) {
    const std::string_view text = SliceBytes();
    if (what.IsCodePageSlice()) {
      pos = text.find(what.SliceBytes(), from);
    } else {
      // Equal bytes are equal units, so the bytes of `what` are found where its units are.
      std::string bytes;
      if (BytesOf(what.WideUnits(), bytes)) pos = text.find(bytes, from);
    }
  } else if (what.IsCodePageSlice()) {
    std::u16string units;
    AppendUnits(units, what);
    pos = WideUnits().find(units, from);
  } else {
    pos = WideUnits().find(what.WideUnits(), from);
  }
  return pos == std::u16string::npos ? -1 : static_cast<long>(pos);
}

long UniString::FindFirst(char16_t unit, size_t from) const {
  if (IsCodePageSlice()) {
    const unsigned char byte = UnitToCodePage(unit);
    // A unit without a byte cannot occur in the slice. The check of `from` also keeps the length
    // given to memchr from wrapping below zero.
    if (kCodePageUnits[byte] != unit || from >= SliceLength()) return -1;
    const unsigned char* p = SliceByteData();
    const void* hit = std::memchr(p + from, byte, SliceLength() - from);
    return hit ? static_cast<long>(static_cast<const unsigned char*>(hit) - p) : -1;
  }
  size_t pos = WideUnits().find(unit, from);
  return pos == std::u16string::npos ? -1 : static_cast<long>(pos);
}

bool UniString::ReplaceFirst(char16_t what, char16_t with) {
  // Searched before OwnUnits, so a text without the unit keeps its shared storage. The index stays
  // right afterwards, since conversion keeps each unit's position.
  const long pos = FindFirst(what);
  if (pos < 0) return false;
  OwnUnits()[static_cast<size_t>(pos)] = with;
  return true;
}

// Serves the cases the inline Compare leaves: case ignored, or an 8-bit slice on either side. The
// slice is read through the table, so comparing allocates nothing.
int UniString::CompareSlow(const UniString& other, CompareMode mode) const {
  const size_t na = Length(), nb = other.Length();
  const bool narrowA = IsCodePageSlice(), narrowB = other.IsCodePageSlice();
  if (narrowA && narrowB) {
    const unsigned char* a = SliceByteData();
    const unsigned char* b = other.SliceByteData();
    if (mode == CompareMode::Ordinal) {
      // Skip the equal bytes; the first differing pair decides by its units.
      const size_t n = na < nb ? na : nb;
      size_t i = 0;
      // Slices starting at the same byte agree over the shorter length, so only their lengths are
      // left to compare.
      if (a != b)
        while (i < n && a[i] == b[i]) ++i;
      else
        i = n;
      // Equality can be judged by bytes, but order must come from the units, because the table
      // need not rise with the byte value.
      if (i < n) return kCodePageUnits[a[i]] < kCodePageUnits[b[i]] ? -1 : 1;
      return na == nb ? 0 : na < nb ? -1 : 1;
    }
    return CompareUnits(ByteUnits{a}, na, ByteUnits{b}, nb, mode);
  }
  if (narrowA) return CompareUnits(ByteUnits{SliceByteData()}, na, Utf16Units{other.WideUnits().data()}, nb, mode);
  if (narrowB) return CompareUnits(Utf16Units{WideUnits().data()}, na, ByteUnits{other.SliceByteData()}, nb, mode);
  return CompareUnits(Utf16Units{WideUnits().data()}, na, Utf16Units{other.WideUnits().data()}, nb, mode);
}

bool UniString::SameUnits(const UniString& other) const {
  const size_t n = Length();
  // Equal words mean the same string or the same slice. The test for no units comes first, so the
  // memcmp calls below always have units to read.
  if (n == 0 || bits_ == other.bits_) return true;
  const bool narrowA = IsCodePageSlice(), narrowB = other.IsCodePageSlice();
  if (narrowA && narrowB) return std::memcmp(SliceByteData(), other.SliceByteData(), n) == 0;
  if (narrowA) return EqualUnits(ByteUnits{SliceByteData()}, Utf16Units{other.WideUnits().data()}, n);
  if (narrowB) return EqualUnits(Utf16Units{WideUnits().data()}, ByteUnits{other.SliceByteData()}, n);
  return std::memcmp(WideUnits().data(), other.WideUnits().data(), n * sizeof(char16_t)) == 0;
}

// Hashes units even for a slice of bytes, because texts equal under operator== may differ in
// storage and must still meet in a hash table.
size_t UniString::Hash() const {
  if (IsCodePageSlice()) return HashUnits(ByteUnits{SliceByteData()}, SliceLength());
  const std::u16string_view units = WideUnits();
  return HashUnits(Utf16Units{units.data()}, units.size());
}

UniString& UniString::Append(const UniString& other) {
  if (other.IsEmpty()) return *this;
  // Shares the other text's storage instead of copying it, so a slice appended to an empty text
  // stays a slice.
  if (IsEmpty()) return *this = other;
  // Handled apart because `other` changes along with this text. A different UniString sharing the
  // same string needs no such care: OwnUnits gives this one a copy first.
  if (&other == this) {
    std::u16string& units = OwnUnits();
    units.append(units);
    return *this;
  }
  AppendUnits(OwnUnits(), other);
  return *this;
}

UniString& UniString::Append(char16_t unit) {
  OwnUnits().push_back(unit);
  return *this;
}

UniString UniString::Substring(size_t from, size_t count) const {
  const size_t n = Length();
  if (from >= n) return UniString();
  // Compared with what is left rather than by adding, since from + count would wrap for the
  // default count: of 10 units from 7, the default takes 3.
  const size_t take = count < n - from ? count : n - from;
  if (take == 0) return UniString();
  if (IsSlice()) {
    // The new slice's constructor takes over a reference without counting it, so it is counted
    // here. The part refers to the block directly and does not depend on this text.
    ++Block()->refs;
    return UniString(SliceTag{}, SliceBits(Block()->slot, IsWideSlice(), SliceOffset() + from, take));
  }
  return UniString(Rep()->units.substr(from, take));
}

CodePageBlock::CodePageBlock(ByteBlock bytes, size_t count)
    : block_(detail::NewTextBlock(std::move(bytes), count, false)) {}

// `text` must point into this block, since the offset is the distance from its start. Whatever a
// slice word cannot express is copied: 65,535 bytes still make a slice, 65,536 do not.
UniString CodePageBlock::Slice(const char* text, size_t count) const {
  if (count == 0) return UniString();
  const size_t offset = static_cast<size_t>(text - block_->memory.get());
  if (block_->slot == 0 || offset > UniString::kMaxSliceOffset || count > UniString::kMaxSliceLength)
    return UniString::FromCodePage(std::string_view(text, count));
  ++block_->refs;
  return UniString(UniString::SliceTag{}, UniString::SliceBits(block_->slot, false, offset, count));
}

// A count of 0 still gives a block, of size 0, so an empty handle stands only for a shortage of
// memory.
CodePageBlock CodePageBlock::Allocate(size_t count) {
  CodePageBlock result;
  ByteBlock memory = AllocateByteBlockToFill(count > 0 ? count : 1);
  if (!memory) return result;
  result.block_ = detail::NewTextBlock(std::move(memory), count, false);
  return result;
}

Utf16Block Utf16Block::Allocate(size_t count) {
  Utf16Block result;
  // Without this the byte count would wrap, and a small block would be recorded with a huge size.
  // The size passed on below is in units, not bytes.
  if (count > SIZE_MAX / sizeof(char16_t)) return result;
  ByteBlock memory = AllocateByteBlockToFill(count * sizeof(char16_t));
  if (!memory) return result;
  result.block_ = detail::NewTextBlock(std::move(memory), count, true);
  return result;
}

}  // namespace mv
