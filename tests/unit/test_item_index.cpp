// Item lookups by (file, occurrence), display text and last occurrence, and
// the quantity field lookup; checked against a plain walk over the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/number.h"
#include "files/definition_files.h"
#include "files/relation_lists.h"
#include "files_test_support.h"
#include "model/item_index.h"
#include "model/object_names.h"
#include "model/relations.h"

namespace mv {
namespace {

using testing::Item;

class ItemIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    avaLinks.items.clear();
    AVAItemsChanged();
    quantityFields.clear();
  }
};

TEST_F(ItemIndexTest, OccurrencesCountAmongTheItemsOfOneFile) {
  // Loaded in the order x, y, x, x, y.
  avaLinks.items = {Item(u"x", u"", u"x0"), Item(u"y", u"", u"y0"), Item(u"x", u"", u"x1"), Item(u"x", u"", u"x2"),
                    Item(u"y", u"", u"y1")};
  AVAItemsChanged();
  EXPECT_EQ(FindAVAItem(UniString(u"x"), 2), &avaLinks.items[3]);
  EXPECT_EQ(FindAVAItem(UniString(u"y"), 1), &avaLinks.items[4]);
  EXPECT_EQ(FindAVAItem(UniString(u"x"), 3), nullptr);
  EXPECT_EQ(FindAVAItem(UniString(u"z"), 0), nullptr);
  EXPECT_EQ(CountAVAItems(UniString(u"x")), 3u);
  EXPECT_EQ(CountAVAItems(UniString(u"y")), 2u);
  EXPECT_EQ(CountAVAItems(UniString()), 0u);
  EXPECT_EQ(AVAItemRowsOfFile(UniString(u"y")), (std::vector<uint32_t>{1, 4}));

  AVAItemRec out = Item(u"untouched", u"", u"untouched").item;
  GetAVAItem(UniString(u"x"), 7, out);
  EXPECT_EQ(out.text1, UniString(u"untouched"));
  GetAVAItem(UniString(u"x"), 1, out);
  EXPECT_EQ(out.text1, UniString(u"x1"));
}

TEST_F(ItemIndexTest, DisplayTextIsKeyTextUnlessEmpty) {
  avaLinks.items = {Item(u"f", u"K1", u"T1"), Item(u"f", u"", u"T2")};
  AVAItemsChanged();
  EXPECT_EQ(GetAVAItemText(UniString(u"f"), 0), UniString(u"K1"));
  EXPECT_EQ(GetAVAItemText(UniString(u"f"), 1), UniString(u"T2"));
  EXPECT_EQ(GetAVAItemText(UniString(u"f"), 2), UniString());
}

TEST_F(ItemIndexTest, LastItemWithTheTextWinsNumberedWithinItsFile) {
  avaLinks.items = {Item(u"a", u"", u"same"), Item(u"b", u"", u"same"), Item(u"a", u"", u"other"),
                    Item(u"a", u"", u"same"), Item(u"b", u"", u"x")};
  AVAItemsChanged();
  uint32_t occurrence = 99;
  ASSERT_TRUE(FindLastAVAItemOccurrence(UniString(u"a"), UniString(u"same"), occurrence));
  EXPECT_EQ(occurrence, 2u);
  ASSERT_TRUE(FindLastAVAItemOccurrence(UniString(u"b"), UniString(u"same"), occurrence));
  EXPECT_EQ(occurrence, 0u);
  EXPECT_FALSE(FindLastAVAItemOccurrence(UniString(u"b"), UniString(u"other"), occurrence));
  EXPECT_FALSE(FindLastAVAItemOccurrence(UniString(u"c"), UniString(u"same"), occurrence));
}

TEST_F(ItemIndexTest, FollowsTheTableAfterAVAItemsChanged) {
  avaLinks.items = {Item(u"a", u"", u"1"), Item(u"a", u"", u"2")};
  EXPECT_EQ(CountAVAItems(UniString(u"a")), 2u);
  // Same size, same storage: only the notification tells.
  avaLinks.items[0] = avaLinks.items[1] = Item(u"b", u"", u"1").item;
  avaLinks.items.SetFileName(0, UniString(u"b"));
  avaLinks.items.SetFileName(1, UniString(u"b"));
  AVAItemsChanged();
  EXPECT_EQ(CountAVAItems(UniString(u"a")), 0u);
  uint32_t occurrence = 0;
  ASSERT_TRUE(FindLastAVAItemOccurrence(UniString(u"b"), UniString(u"1"), occurrence));
  EXPECT_EQ(occurrence, 1u);
  // A change of size is seen without the notification.
  avaLinks.items.push_back(Item(u"b", u"", u"1"));
  EXPECT_EQ(CountAVAItems(UniString(u"b")), 3u);
  ASSERT_TRUE(FindLastAVAItemOccurrence(UniString(u"b"), UniString(u"1"), occurrence));
  EXPECT_EQ(occurrence, 2u);
}

TEST_F(ItemIndexTest, AgreesWithAWalkOverARandomTable) {
  std::mt19937 random(7);
  const char16_t* files[] = {u"a", u"b", u"c"};
  const char16_t* texts[] = {u"", u"p", u"q", u"r"};
  for (int i = 0; i < 2000; ++i)
    avaLinks.items.push_back(Item(files[random() % 3], texts[random() % 4], texts[1 + random() % 3]));
  AVAItemsChanged();

  for (const char16_t* f : files) {
    UniString file(f);
    uint32_t count = 0;
    for (size_t row = 0; row < avaLinks.items.size(); ++row) count += avaLinks.items.FileName(row) == file;
    EXPECT_EQ(CountAVAItems(file), count);
    for (const char16_t* t : texts) {
      UniString text(t);
      // The walk: the last matching item of the file, numbered among the file's items.
      bool walkFound = false;
      uint32_t walkOccurrence = 0, k = 0;
      for (size_t row = 0; row < avaLinks.items.size(); ++row) {
        if (avaLinks.items.FileName(row) != file) continue;
        if (AVAItemDisplayText(avaLinks.items[row]) == text) walkFound = true, walkOccurrence = k;
        ++k;
      }
      uint32_t occurrence = 0;
      ASSERT_EQ(FindLastAVAItemOccurrence(file, text, occurrence), walkFound);
      if (walkFound) {
        EXPECT_EQ(occurrence, walkOccurrence);
      }
    }
    for (uint32_t k = 0, row = 0; row < avaLinks.items.size(); ++row) {
      if (avaLinks.items.FileName(row) != file) continue;
      EXPECT_EQ(FindAVAItem(file, k++), &avaLinks.items[row]);
    }
  }
}

TEST_F(ItemIndexTest, QuantityFieldFindsTheFirstRowOfANumber) {
  for (uint32_t number : {5u, 9u, 5u}) {
    MengenfeldRec row;
    row.number = number;
    quantityFields.push_back(row);
  }
  uint32_t row = 99;
  ASSERT_TRUE(FindQuantityField(row, 5));
  EXPECT_EQ(row, 0u);
  ASSERT_TRUE(FindQuantityField(row, 9));
  EXPECT_EQ(row, 1u);
  row = 99;
  EXPECT_FALSE(FindQuantityField(row, 4));
  EXPECT_EQ(row, 0u);
}

// ---- Lookups by 8-bit text, alone and side by side, against the walk --------------

// The walk over the table: the last item of the file with that display text,
// numbered among the file's items.
bool WalkFind(const UniString& file, const UniString& text, uint32_t& occurrence) {
  bool found = false;
  uint32_t k = 0;
  for (size_t row = 0; row < avaLinks.items.size(); ++row) {
    if (avaLinks.items.FileName(row) != file) continue;
    if (AVAItemDisplayText(avaLinks.items[row]) == text) found = true, occurrence = k;
    ++k;
  }
  return found;
}

// Texts of a few bytes from a small alphabet with bytes of 0x80..0x9F, so that
// many items share a text, as 8-bit text and in every storage.
std::string RandomBytes(std::mt19937& random, size_t maxLength) {
  static const char kBytes[] = "ab\\x80\\x9f\\xe4.";
  std::string bytes;
  for (size_t n = random() % (maxLength + 1); n > 0; --n) bytes += kBytes[random() % (sizeof kBytes - 1)];
  return bytes;
}

TEST_F(ItemIndexTest, LookupsOfFileTextAgreeWithTheWalkInEveryStorage) {
  std::mt19937 random(17);
  const char* const files[] = {"a.txt", "b\\x80.txt", "c.txt", "C.txt"};
  // Texts held as units of their own, as slices of 8-bit blocks and of UTF-16 blocks.
  std::vector<CodePageBlock> narrow;
  std::vector<Utf16Block> wide;
  const auto text = [&](const std::string& bytes) {
    switch (random() % 3) {
      case 0:
        return UniString::FromCodePage(bytes);
      case 1: {
        ByteBlock copy = AllocateByteBlock(bytes.size() + 1);
        std::memcpy(copy.get(), bytes.data(), bytes.size() + 1);
        narrow.emplace_back(std::move(copy), bytes.size() + 1);
        return narrow.back().Slice(narrow.back().Data(), bytes.size());
      }
      default: {
        const std::u16string units = CodePageToUtf16(bytes);
        wide.push_back(Utf16Block::Allocate(units.size() + 1));
        std::copy(units.begin(), units.end(), wide.back().Data());
        wide.back().Data()[units.size()] = 0;
        return wide.back().Slice(0, units.size());
      }
    }
  };
  for (int i = 0; i < 3000; ++i) {
    NamedAVAItem item;
    item.fileName = text(files[random() % 3]);
    if (random() % 2) item.item.keyText = text(RandomBytes(random, 3));
    item.item.text1 = text(RandomBytes(random, 3));
    avaLinks.items.push_back(item);
  }
  AVAItemsChanged();

  std::vector<AVAItemQuery8> queries;
  std::vector<std::pair<std::string, std::string>> asked;
  for (int i = 0; i < 4000; ++i) asked.emplace_back(files[random() % 4], RandomBytes(random, 4));
  for (const auto& [file, bytes] : asked) queries.push_back(AVAItemQuery8{file, bytes});
  FindLastAVAItemOccurrences8(queries);
  for (size_t i = 0; i < asked.size(); ++i) {
    const UniString file = UniString::FromCodePage(asked[i].first), wanted = UniString::FromCodePage(asked[i].second);
    SCOPED_TRACE(asked[i].first + " / " + asked[i].second);
    uint32_t walked = 0, alone = 0, byUnits = 0;
    const bool found = WalkFind(file, wanted, walked);
    UniString itemFile;
    ASSERT_EQ(FindLastAVAItemOccurrence8(asked[i].first, asked[i].second, alone, &itemFile), found);
    ASSERT_EQ(FindLastAVAItemOccurrence(file, wanted, byUnits), found);
    ASSERT_EQ(queries[i].found, found);
    if (!found) continue;
    EXPECT_EQ(alone, walked);
    EXPECT_EQ(byUnits, walked);
    EXPECT_EQ(queries[i].occurrence, walked);
    EXPECT_EQ(itemFile, file);
    EXPECT_EQ(queries[i].itemFileName, file);
  }
}

// Items changed in place behind the index's back (no AVAItemsChanged): an
// answer the table no longer bears out is looked up again, alone and side by side.
TEST_F(ItemIndexTest, ALookupTheTableNoLongerBearsOutIsMadeAgain) {
  avaLinks.items = {Item(u"f", u"", u"old"), Item(u"f", u"", u"x"), Item(u"f", u"", u"y")};
  AVAItemsChanged();
  uint32_t occurrence = 0;
  ASSERT_TRUE(FindLastAVAItemOccurrence8("f", "old", occurrence));
  avaLinks.items[0].text1 = UniString(u"new");
  avaLinks.items[2].text1 = UniString(u"old");
  ASSERT_TRUE(FindLastAVAItemOccurrence8("f", "old", occurrence));
  EXPECT_EQ(occurrence, 2u);
  // Now the index knows old 2, x 1, new 0.
  avaLinks.items[0].text1 = UniString(u"old");
  avaLinks.items[2].text1 = UniString(u"w");
  AVAItemQuery8 queries[] = {{"f", "old"}, {"f", "new"}, {"f", "x"}};
  FindLastAVAItemOccurrences8(queries);
  EXPECT_TRUE(queries[0].found);
  EXPECT_EQ(queries[0].occurrence, 0u);
  EXPECT_FALSE(queries[1].found);
  EXPECT_TRUE(queries[2].found);
  EXPECT_EQ(queries[2].occurrence, 1u);
  // An item that went to another file is no item of its old file.
  avaLinks.items.SetFileName(1, UniString(u"g"));
  AVAItemQuery8 moved[] = {{"f", "x"}, {"f", "old"}};
  FindLastAVAItemOccurrences8(moved);
  EXPECT_FALSE(moved[0].found);
  EXPECT_TRUE(moved[1].found);
  EXPECT_EQ(moved[1].occurrence, 0u);
}

// ---- AVA relation lists matched against the items, against a plain reading --------

class RelationMatching : public testing::FakeListDataSetHost {
 protected:
  testing::ScratchFolder folder;
};

// What a plain reader makes of an AVA relation list: every line looked up by
// a walk over the items, the table sorted at the end.
struct PlainList {
  std::vector<AVARelationRec> relations;
  std::vector<std::string> unmatchedLines;
  bool unmatched = false;
};

PlainList ReadListPlainly(const std::vector<std::string>& lines) {
  PlainList plain;
  for (const std::string& line : lines) {
    size_t a = line.find(';'), b = a == std::string::npos ? a : line.find(';', a + 1);
    size_t c = b == std::string::npos ? b : line.find(';', b + 1);
    if (c == std::string::npos) continue;
    AVARelationRec relation;
    relation.objectName = UniString::FromCodePage(line.substr(0, a));
    uint32_t number = 0;
    if (!IsUsableObjectName(relation.objectName) || !TextToUInt32(line.substr(a + 1, b - a - 1), number) ||
        !FindQuantityField(relation.quantityField, number))
      continue;
    relation.fileName = UniString::FromCodePage(line.substr(c + 1));
    if (WalkFind(relation.fileName, UniString::FromCodePage(line.substr(b + 1, c - b - 1)), relation.itemOccurrence)) {
      plain.unmatched = false;
      plain.relations.push_back(relation);
    } else {
      plain.unmatched = true;
      plain.unmatchedLines.push_back(line);
    }
  }
  SortAVARelations(plain.relations);
  return plain;
}

void ExpectRelations(const std::vector<AVARelationRec>& plain) {
  ASSERT_EQ(avaLinks.relations.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const AVARelationRec& r = avaLinks.relations[i];
    ASSERT_EQ(r.objectName, plain[i].objectName) << i;
    ASSERT_EQ(r.fileName, plain[i].fileName) << i;
    ASSERT_EQ(r.quantityField, plain[i].quantityField) << i;
    ASSERT_EQ(r.itemOccurrence, plain[i].itemOccurrence) << i;
  }
}

TEST_F(RelationMatching, AnyListMatchesAsAPlainReaderMatchesIt) {
  std::mt19937 random(29);
  // Definition files whose keys repeat, within a file and across files.
  std::string one, two;
  for (int i = 0; i < 300; ++i) {
    one += RandomBytes(random, 2) + "k;t" + std::to_string(i % 40) + ";b;c;1\r\n";
    two += (random() % 3 ? RandomBytes(random, 2) + "k" : std::string()) + ";t" + std::to_string(i % 70) + ";b;c;1\n";
  }
  AVADefFileRec def;
  def.hasKeyColumn = true, def.keyColumn = 1, def.text1Column = 2, def.text2Column = 3, def.text3Column = 4;
  def.factorColumn = 5, def.separator = ';', def.tabSeparated = false;
  def.fileLocation = folder.Write("eins.txt", one);
  avaLinks.defFiles.push_back(def);
  // zwei\x80.txt in the host's code; the path made of units, so that Windows
  // too names the file with the euro sign.
  const std::filesystem::path zwei = folder.Path() / std::filesystem::path(u"zwei\u20ac.txt");
  testing::ScratchFolder::WriteTo(zwei, two);
  def.fileLocation = test::LocationOfPath(zwei);
  def.hasKeyColumn = false;
  avaLinks.defFiles.push_back(def);
  ASSERT_TRUE(ReadAllAVADefinitionFiles());

  const char* const names[] = {"Wand", "Decke", "Wand", "B\xe4ren", "bad;name", "", "Ab/c", "Z"};
  const char* const files[] = {"eins.txt", "zwei\x80.txt", "drei.txt", "Eins.txt"};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    std::vector<std::string> lines;
    std::string bytes = "AVA Leistungen\r\n";
    const size_t count = random() % 4 == 0 ? random() % 3 : random() % 3000;
    std::string name = names[0];
    for (size_t i = 0; i < count; ++i) {
      if (random() % 8 == 0) name = names[random() % std::size(names)] + std::to_string(random() % 30);
      const uint32_t numbers[] = {3, 7, 12, 5};
      std::string line = name + ';' + std::to_string(numbers[random() % 4]) + ';';
      if (random() % 2) {
        line += RandomBytes(random, 2);
        line += 'k';
      } else {
        line += 't';
        line += std::to_string(random() % 80);
      }
      line += ';';
      line += files[random() % std::size(files)];
      if (random() % 50 == 0) line = line.substr(0, random() % line.size());  // too few fields, or a cut file name
      lines.push_back(line);
      bytes += line + (random() % 2 ? "\r\n" : "\n");
    }
    const PlainList plain = ReadListPlainly(lines);
    bool unmatched = !plain.unmatched;
    ASSERT_TRUE(ReadAVARelationList(folder.Write("list.txt", bytes), &unmatched));
    EXPECT_EQ(unmatched, plain.unmatched);
    ExpectRelations(plain.relations);
    ASSERT_EQ(avaLinks.unmatchedLines, plain.unmatchedLines);
  }
}

// Kept lines that find their items after the files are read become relations;
// the others, whatever they lack, stay kept in their order.
TEST_F(RelationMatching, KeptLinesMatchOnceTheirItemsAreRead) {
  const std::vector<std::string> lines = {"Wand;3;A;f.txt",   "Wand;7;B;f.txt",  "Decke;3;A;g.txt",
                                          "Decke;99;A;f.txt", "Zaun;12;C;f.txt", "Dach;3;A;f.txt"};
  std::string bytes = "AVA Leistungen\n";
  for (const std::string& line : lines) bytes += line + "\n";
  bool unmatched = false;
  ASSERT_TRUE(ReadAVARelationList(folder.Write("list.txt", bytes), &unmatched));
  EXPECT_TRUE(unmatched);
  EXPECT_TRUE(avaLinks.relations.empty());
  ASSERT_EQ(avaLinks.unmatchedLines.size(), 5u);  // Decke;99 names no quantity field

  avaLinks.unmatchedLines.insert(avaLinks.unmatchedLines.begin() + 1, "Zaun;99;A;f.txt");
  const std::vector<std::string> kept = avaLinks.unmatchedLines;
  avaLinks.items = {Item(u"f.txt", u"", u"A"), Item(u"f.txt", u"", u"B"), Item(u"f.txt", u"", u"A")};
  AVAItemsChanged();
  EXPECT_FALSE(MatchUnmatchedAVALines());
  const PlainList plain = ReadListPlainly(kept);
  ExpectRelations(plain.relations);
  EXPECT_EQ(avaLinks.unmatchedLines,
            (std::vector<std::string>{"Zaun;99;A;f.txt", "Decke;3;A;g.txt", "Zaun;12;C;f.txt"}));
}

// Relations keep no definition file's texts alive: reading the same files
// again, after a relation list was matched against them, writes the new
// texts where the old ones were.
TEST_F(RelationMatching, RelationsKeepNoTextsOfTheFilesAlive) {
  AVADefFileRec def;
  def.hasKeyColumn = true, def.keyColumn = 1, def.text1Column = 2, def.text2Column = 3, def.text3Column = 4;
  def.factorColumn = 5, def.separator = ';', def.tabSeparated = false;
  def.fileLocation = folder.Write("lv.txt", "A;a;b;c;1\nB;b;b;c;2\n");
  avaLinks.defFiles = {def};
  ASSERT_TRUE(ReadAllAVADefinitionFiles());
  const char16_t* first = avaLinks.items[1].text1.View().data();
  ASSERT_TRUE(ReadAVARelationList(folder.Write("list.txt", "AVA Leistungen\nWand;3;B;lv.txt\n")));
  ASSERT_EQ(avaLinks.relations.size(), 1u);
  ASSERT_TRUE(ReadAllAVADefinitionFiles());
  EXPECT_EQ(avaLinks.items[1].text1.View().data(), first);
  EXPECT_EQ(avaLinks.relations[0].fileName, UniString(u"lv.txt"));
  EXPECT_EQ(GetAVAItemText(avaLinks.relations[0].fileName, avaLinks.relations[0].itemOccurrence), UniString(u"B"));
}

}  // namespace
}  // namespace mv
