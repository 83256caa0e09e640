// UniString over its two storages: UTF-16 units of its own, and slices of a
// shared 8-bit block. Every operation must answer the same for both.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/codepage.h"
#include "base/uni_string.h"

namespace mv {
namespace {

CodePageBlock MakeBlock(std::string_view bytes) {
  ByteBlock copy = AllocateByteBlock(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  copy[bytes.size()] = '\0';
  return CodePageBlock(std::move(copy), bytes.size() + 1);
}

int Sign(int v) { return (v > 0) - (v < 0); }

// A block of all 256 bytes, and the same texts as UTF-16 units of their own.
class EveryByte : public ::testing::Test {
 protected:
  EveryByte() : block_(MakeBlock(AllBytes())) {}
  static std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    return all;
  }
  UniString Slice(int byte) const { return block_.Slice(block_.Data() + byte, 1); }
  static UniString Owned(int byte) { return UniString(std::u16string(1, CodePageToUnit(static_cast<unsigned char>(byte)))); }

  CodePageBlock block_;
};

TEST_F(EveryByte, SlicesCompareByUnitsWhateverTheOtherSide) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::u16string ua(1, CodePageToUnit(static_cast<unsigned char>(a)));
      const std::u16string ub(1, CodePageToUnit(static_cast<unsigned char>(b)));
      const int expected = Sign(ua.compare(ub));
      const UniString sa = Slice(a), sb = Slice(b), ob = Owned(b);
      SCOPED_TRACE(testing::Message() << "bytes " << a << ", " << b);
      EXPECT_EQ(Sign(sa.Compare(sb)), expected);
      EXPECT_EQ(Sign(sa.Compare(ob)), expected);
      EXPECT_EQ(Sign(ob.Compare(sa)), -expected);
      EXPECT_EQ(sa == sb, a == b);
      EXPECT_EQ(sa == ob, a == b);
      EXPECT_EQ(ob == sa, a == b);
      if (a == b) {
        EXPECT_EQ(sa.Hash(), ob.Hash());
      }
    }
  }
}

TEST_F(EveryByte, OrderFollowsUnitsNotBytes) {
  // 0x80 is the euro sign U+20AC, above every Latin-1 unit; 0x9F is U+0178.
  const UniString euro = block_.Slice(block_.Data() + 0x80, 1);
  const UniString yDiaeresis = block_.Slice(block_.Data() + 0xFF, 1);
  EXPECT_GT(euro.Compare(yDiaeresis), 0);
  // A common prefix, then the first differing pair decides: "\x7F\x80" against "\x7F\xFF".
  const CodePageBlock pairs = MakeBlock("\x7F\x80\x7F\xFF\x7F");
  const UniString withEuro = pairs.Slice(pairs.Data(), 2);
  const UniString withY = pairs.Slice(pairs.Data() + 2, 2);
  const UniString prefix = pairs.Slice(pairs.Data() + 4, 1);
  EXPECT_GT(withEuro.Compare(withY), 0);
  EXPECT_LT(withY.Compare(withEuro), 0);
  EXPECT_LT(prefix.Compare(withY), 0);
  EXPECT_GT(withY.Compare(prefix), 0);
}

TEST_F(EveryByte, ConversionsAndUnitsMatchTheOwnedText) {
  const UniString slice = block_.Slice(block_.Data(), 256);
  const UniString owned = UniString::FromCodePage(AllBytes());
  EXPECT_EQ(slice.Length(), 256u);
  EXPECT_EQ(slice.ToCodePage(), AllBytes());
  EXPECT_EQ(slice.ToUtf8(), owned.ToUtf8());
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(slice[i], owned[i]) << i;
  EXPECT_EQ(slice[256], u'\0');
  EXPECT_EQ(slice.Hash(), owned.Hash());
  EXPECT_EQ(slice.Units(), owned.Units());
  EXPECT_EQ(slice, owned);
}

TEST(UniStringStorage, IgnoreCaseOnSlices) {
  const CodePageBlock block = MakeBlock("WAND\xC4|wand\xE4|WANE");
  const UniString upper = block.Slice(block.Data(), 5);
  const UniString lower = block.Slice(block.Data() + 6, 5);
  const UniString other = block.Slice(block.Data() + 12, 4);
  EXPECT_EQ(upper.Compare(lower, CompareMode::IgnoreCase), 0);
  EXPECT_EQ(upper.Compare(UniString(u"wand\u00e4"), CompareMode::IgnoreCase), 0);
  EXPECT_LT(upper.Compare(other, CompareMode::IgnoreCase), 0);
  EXPECT_NE(upper, lower);
}

TEST(UniStringStorage, CopiesOutliveTheBlockAndItsFirstOwner) {
  std::optional<UniString> kept, converted;
  {
    std::optional<CodePageBlock> block(MakeBlock("Wand;Decke\x80"));
    UniString first = block->Slice(block->Data() + 5, 6);
    kept = first;
    converted = first;
    block.reset();
    first = UniString(u"other");
  }
  EXPECT_EQ(*kept, UniString(u"Decke\u20ac"));
  EXPECT_EQ(kept->ToCodePage(), "Decke\x80");
  // Converting one copy to UTF-16 leaves the other copy a slice of the block.
  EXPECT_EQ(converted->Units(), u"Decke\u20ac");
  EXPECT_EQ(std::u16string(converted->ToCStr()), u"Decke\u20ac");
  EXPECT_EQ(*kept, *converted);
  EXPECT_EQ(kept->Hash(), converted->Hash());
}

TEST(UniStringStorage, ChangingASliceLeavesItsSiblingsAlone) {
  const CodePageBlock block = MakeBlock("a,b;a,b");
  UniString changed = block.Slice(block.Data(), 3);
  const UniString copy = changed;
  const UniString sibling = block.Slice(block.Data() + 4, 3);
  EXPECT_FALSE(changed.ReplaceFirst(u'.', u'!'));
  EXPECT_TRUE(changed.ReplaceFirst(u',', u'.'));
  changed.Append(u'\u2192').Append(sibling);
  EXPECT_EQ(changed, UniString(u"a.b\u2192a,b"));
  EXPECT_EQ(copy, UniString(u"a,b"));
  EXPECT_EQ(sibling, UniString(u"a,b"));
  EXPECT_EQ(std::string(block.Data(), 7), "a,b;a,b");

  UniString self = block.Slice(block.Data(), 3);
  self.Append(self);
  EXPECT_EQ(self, UniString(u"a,ba,b"));
  UniString fromEmpty;
  fromEmpty += sibling;
  EXPECT_EQ(fromEmpty, sibling);
  fromEmpty.Clear();
  EXPECT_TRUE(fromEmpty.IsEmpty());
  EXPECT_EQ(sibling, UniString(u"a,b"));
}

// Search and substrings on a slice answer what they answer on the same text
// held as UTF-16 units.
TEST(UniStringStorage, SearchAndSubstringAgreeWithOwnedText) {
  const std::string bytes = "Wand\x80;Decke\x80;Wand";
  const CodePageBlock block = MakeBlock("<" + bytes + ">");
  const UniString slice = block.Slice(block.Data() + 1, bytes.size());
  const UniString owned = UniString::FromCodePage(bytes);
  ASSERT_EQ(slice, owned);

  struct Needle {
    std::u16string units;
    size_t from;
    long expected;
  };
  const Needle needles[] = {
      {u"Wand", 0, 0},
      {u"Wand", 1, 13},
      {u"\u20ac;", 0, 4},
      {u"Decke\u20ac", 7, -1},
      {u"\u0080", 0, -1},   // U+0080 has no byte: 0x80 is the euro sign
      {u"Wand>", 0, -1},    // the byte after the slice does not count
      {u"", 17, 17},
      {u"", 18, -1},
      {u"d", 17, -1},
  };
  for (const Needle& n : needles) {
    SCOPED_TRACE(UniString(n.units).ToUtf8() + " from " + std::to_string(n.from));
    const UniString ownedNeedle(n.units);
    EXPECT_EQ(owned.FindFirst(ownedNeedle, n.from), n.expected);
    EXPECT_EQ(slice.FindFirst(ownedNeedle, n.from), n.expected);
    // The needle as a slice of another block, where it has bytes.
    const std::string needleBytes = Utf16ToCodePage(n.units);
    if (UniString::FromCodePage(needleBytes) == ownedNeedle) {
      const CodePageBlock other = MakeBlock(needleBytes);
      const UniString sliceNeedle = other.Slice(other.Data(), needleBytes.size());
      EXPECT_EQ(slice.FindFirst(sliceNeedle, n.from), n.expected);
      EXPECT_EQ(owned.FindFirst(sliceNeedle, n.from), n.expected);
    }
    if (n.units.size() == 1) {
      EXPECT_EQ(slice.FindFirst(n.units[0], n.from), n.expected);
      EXPECT_EQ(owned.FindFirst(n.units[0], n.from), n.expected);
    }
  }

  const size_t counts[] = {0, 1, 5, 16, std::u16string::npos};
  for (size_t from = 0; from <= bytes.size() + 1; ++from) {
    for (size_t count : counts) {
      const UniString part = slice.Substring(from, count);
      EXPECT_EQ(part, owned.Substring(from, count)) << from << ", " << count;
      EXPECT_EQ(part.Length(), owned.Substring(from, count).Length());
    }
  }
  // A substring of a slice is searched within its own bounds.
  const UniString middle = slice.Substring(6, 6);
  EXPECT_EQ(middle, UniString(u"Decke\u20ac"));
  EXPECT_EQ(middle.FindFirst(UniString(u"Wand")), -1);
  EXPECT_EQ(middle.FindFirst(u'\u20ac'), 5);
}

TEST(UniStringStorage, EmptySlicesAreEmptyTexts) {
  const CodePageBlock block = MakeBlock("x");
  const UniString empties[] = {block.Slice(block.Data(), 0), block.Slice(block.Data() + 1, 0),
                               block.Slice(block.Data(), 1).Substring(1), block.Slice(block.Data(), 1).Substring(0, 0)};
  for (const UniString& e : empties) {
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(e.Length(), 0u);
    EXPECT_EQ(e, UniString());
    EXPECT_EQ(UniString(u""), e);
    EXPECT_EQ(e.Compare(UniString()), 0);
    EXPECT_LT(e.Compare(block.Slice(block.Data(), 1)), 0);
    EXPECT_EQ(e.Hash(), UniString().Hash());
    EXPECT_EQ(e.FindFirst(UniString()), 0);
    EXPECT_EQ(e.FindFirst(u'x'), -1);
    EXPECT_EQ(e.ToCodePage(), "");
    EXPECT_EQ(e[0], u'\0');
    EXPECT_EQ(std::u16string(e.ToCStr()), u"");
  }
}

TEST(UniStringStorage, HashMapKeysMatchAcrossStorage) {
  const CodePageBlock block = MakeBlock("01.002;Gr\xF6\xDF" "e\x80");
  std::unordered_map<UniString, int> map;
  map[block.Slice(block.Data(), 6)] = 1;
  map[block.Slice(block.Data() + 7, 6)] = 2;
  EXPECT_EQ(map.at(UniString(u"01.002")), 1);
  EXPECT_EQ(map.at(UniString(u"Gr\u00f6\u00dfe\u20ac")), 2);
  EXPECT_EQ(map.count(UniString(u"Gr\u00f6\u00dfe\u0080")), 0u);
}

}  // namespace
}  // namespace mv
