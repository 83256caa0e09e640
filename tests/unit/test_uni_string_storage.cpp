// UniString over its two storages: UTF-16 units of its own, and slices of a
// shared 8-bit block. Every operation must answer the same for both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/codepage.h"
#include "base/cpu_features.h"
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

// ---- Slices of a UTF-16 block ------------------------------------------------

// A UTF-16 block of `units`, each text followed by the unit that follows it there.
Utf16Block MakeWideBlock(std::u16string_view units) {
  Utf16Block block = Utf16Block::Allocate(units.size());
  std::copy(units.begin(), units.end(), block.Data());
  return block;
}

// Every storage of the same texts answers alike: owned units, 8-bit slices
// and UTF-16 slices, against each other.
TEST(UniStringStorage, WideSlicesAgreeWithEveryOtherStorage) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  const std::u16string units = CodePageToUtf16(bytes);
  const CodePageBlock narrow = MakeBlock(bytes);
  const Utf16Block wide = MakeWideBlock(units);
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    const size_t a = random() % units.size(), b = random() % units.size();
    const size_t na = random() % 4, nb = random() % 4;
    const size_t la = std::min(na, units.size() - a), lb = std::min(nb, units.size() - b);
    const UniString texts[3][2] = {
        {UniString(units.substr(a, la)), UniString(units.substr(b, lb))},
        {narrow.Slice(narrow.Data() + a, la), narrow.Slice(narrow.Data() + b, lb)},
        {wide.Slice(a, la), wide.Slice(b, lb)},
    };
    const std::u16string_view ua(units.data() + a, la), ub(units.data() + b, lb);
    const int expected = Sign(ua.compare(ub));
    for (const auto& x : texts) {
      for (const auto& y : texts) {
        SCOPED_TRACE(testing::Message() << "at " << a << "+" << la << " and " << b << "+" << lb);
        EXPECT_EQ(Sign(x[0].Compare(y[1])), expected);
        EXPECT_EQ(x[0] == y[1], ua == ub);
        EXPECT_TRUE(x[0] == y[0]);
        EXPECT_EQ(x[0].Hash(), y[0].Hash());
        EXPECT_EQ(x[0].FindFirst(y[1]), static_cast<long>(ua.find(ub)));
      }
      EXPECT_EQ(x[0].Length(), la);
      EXPECT_EQ(x[0].ToCodePage(), bytes.substr(a, la));
    }
  }
}

TEST(UniStringStorage, WideSlicesKeepTheirUnitsWhereTheyLie) {
  const Utf16Block block = MakeWideBlock(std::u16string(u"Wand\0Decke\u20ac|x", 13));
  const UniString wand = block.Slice(0, 4);
  const UniString decke = block.Slice(5, 6);
  // Followed by a zero unit: the text's own units, in the block.
  EXPECT_EQ(wand.ToCStr(), block.Data());
  EXPECT_EQ(wand.View().data(), block.Data());
  EXPECT_EQ(decke.View(), u"Decke\u20ac");
  EXPECT_EQ(decke.View().data(), block.Data() + 5);
  // Not followed by a zero unit: ToCStr gives the text units of its own.
  UniString copy = decke;
  EXPECT_EQ(std::u16string(copy.ToCStr()), u"Decke\u20ac");
  EXPECT_NE(copy.ToCStr(), block.Data() + 5);
  EXPECT_EQ(copy, decke);
  EXPECT_EQ(decke.View().data(), block.Data() + 5);
  // The last unit of the block has no unit after it.
  const UniString last = block.Slice(12, 1);
  EXPECT_EQ(std::u16string(last.ToCStr()), u"x");
  // Substrings stay slices; a change gives the text units of its own.
  const UniString part = decke.Substring(1, 3);
  EXPECT_EQ(part, UniString(u"eck"));
  EXPECT_EQ(part.View().data(), block.Data() + 6);
  UniString changed = wand;
  changed.Append(u'!');
  EXPECT_EQ(changed, UniString(u"Wand!"));
  EXPECT_EQ(wand, UniString(u"Wand"));
  EXPECT_EQ(block.Data()[4], u'\0');
}

TEST(UniStringStorage, WideSlicesOutliveTheirBlockHandle) {
  UniString kept;
  {
    Utf16Block block = MakeWideBlock(u"abc\u00e4");
    kept = block.Slice(1, 3);
    EXPECT_TRUE(block.IsShared());
  }
  EXPECT_EQ(kept, UniString(u"bc\u00e4"));
  Utf16Block alone = MakeWideBlock(u"z");
  EXPECT_FALSE(alone.IsShared());
  {
    const Utf16Block other = alone;
    EXPECT_TRUE(alone.IsShared());
  }
  EXPECT_FALSE(alone.IsShared());
}

// Slices that the one-word form cannot hold become texts of their own: a text
// longer than 65,535 units, and any slice while every block slot is taken.
TEST(UniStringStorage, SlicesBeyondTheSlotsAndLengthsAreStillRight) {
  const std::u16string longUnits(70'000, u'\u00df');
  const Utf16Block longBlock = MakeWideBlock(longUnits + u'\0');
  const UniString longText = longBlock.Slice(0, longUnits.size());
  EXPECT_EQ(longText.Length(), longUnits.size());
  EXPECT_EQ(longText.View(), longUnits);
  EXPECT_FALSE(longBlock.IsShared());

  std::vector<Utf16Block> blocks;
  std::vector<UniString> texts;
  for (size_t i = 0; i < detail::kBlockSlots + 10; ++i) {
    blocks.push_back(MakeWideBlock(std::u16string(1, static_cast<char16_t>(u'A' + i % 26))));
    texts.push_back(blocks.back().Slice(0, 1));
  }
  // The last blocks got no slot: their slices are texts of their own.
  EXPECT_FALSE(blocks.back().IsShared());
  const CodePageBlock narrow = MakeBlock("Wand");
  const UniString narrowText = narrow.Slice(narrow.Data(), 4);
  blocks.clear();
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(texts[i][0], static_cast<char16_t>(u'A' + i % 26)) << i;
  EXPECT_EQ(narrowText, UniString(u"Wand"));
  texts.clear();
  // The slots are free again.
  const Utf16Block again = MakeWideBlock(u"q");
  const UniString slice = again.Slice(0, 1);
  EXPECT_TRUE(again.IsShared());
  EXPECT_EQ(slice, UniString(u"q"));
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// 8-bit slices used as units: View, ViewInPlace, ToCStr and CopyUnits answer the units of
// the bytes wherever the slice lies in the block's chunks (4 KiB), on every
// vector pass the processor has; the block's bytes rewritten after its texts
// are gone are widened anew.
TEST(UniStringStorage, SlicesUsedAsUnitsAnswerTheUnitsOfTheirBytes) {
  std::mt19937 random(5);
  std::string bytes(3 * 4096 + 100, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 256);
  for (size_t k = bytes.size() - 7; k < bytes.size(); ++k) bytes[k] = bytes[k] == 0 ? 'a' : bytes[k];
  for (bool narrow : {false, true}) {
    if (narrow && !ProcessorHasAvx2()) break;
    NarrowVectorPassesToSse2(narrow);
    SCOPED_TRACE(narrow ? "SSE2" : "widest pass");
    const CodePageBlock block = MakeBlock(bytes);
    // Texts within a chunk, across one or two chunk ends, at the block's end.
    const size_t at[][2] = {{0, 1}, {5, 40}, {4090, 12}, {4000, 4200}, {100, 8200}, {bytes.size() - 7, 7}};
    for (const auto& [offset, count] : at) {
      SCOPED_TRACE(testing::Message() << offset << " + " << count);
      const std::string_view text(bytes.data() + offset, count);
      const std::u16string expected = CodePageToUtf16(text);
      const UniString slice = block.Slice(block.Data() + offset, count);
      std::u16string copied(count + 3, u'x');
      EXPECT_EQ(slice.CopyUnits(copied.data(), count + 3), count);
      EXPECT_EQ(copied.substr(0, count), expected);
      EXPECT_EQ(slice.CopyUnits(copied.data(), 1), 1u);
      std::u16string_view inPlace;
      ASSERT_TRUE(slice.ViewInPlace(inPlace));
      EXPECT_EQ(std::u16string(inPlace), expected);
      EXPECT_EQ(std::u16string(slice.View()), expected);
      EXPECT_TRUE(slice.IsCodePageSlice()) << "View keeps the text a slice";
    }
    // A text followed by a zero byte gives its units in place, zero-terminated.
    const UniString last = block.Slice(block.Data() + bytes.size() - 7, 7);
    EXPECT_EQ(std::u16string(last.ToCStr()), CodePageToUtf16(std::string_view(bytes).substr(bytes.size() - 7)));
  }
  NarrowVectorPassesToSse2(false);

  CodePageBlock block = CodePageBlock::Allocate(8);
  std::memcpy(block.BytesToWrite(), "Wand\x80\0\0", 8);
  EXPECT_EQ(std::u16string(block.Slice(block.Data(), 5).View()), u"Wand\u20AC");
  std::memcpy(block.BytesToWrite(), "Dach\x84\0\0", 8);
  EXPECT_EQ(std::u16string(block.Slice(block.Data(), 5).View()), u"Dach\u201E");
}

}  // namespace
}  // namespace mv
