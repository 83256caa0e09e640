// Item lookups by (file, occurrence), display text and last occurrence, and
// the quantity field lookup; checked against a plain walk over the table.
#include <gtest/gtest.h>

#include <random>

#include "files_test_support.h"
#include "model/item_index.h"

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

  AVAItemRec out = Item(u"untouched", u"", u"");
  GetAVAItem(UniString(u"x"), 7, out);
  EXPECT_EQ(out.fileName, UniString(u"untouched"));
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
  avaLinks.items[0] = Item(u"b", u"", u"1");
  avaLinks.items[1] = Item(u"b", u"", u"1");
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
    for (const AVAItemRec& item : avaLinks.items) count += item.fileName == file;
    EXPECT_EQ(CountAVAItems(file), count);
    for (const char16_t* t : texts) {
      UniString text(t);
      // The walk: the last matching item of the file, numbered among the file's items.
      bool walkFound = false;
      uint32_t walkOccurrence = 0, k = 0;
      for (const AVAItemRec& item : avaLinks.items) {
        if (item.fileName != file) continue;
        if (AVAItemDisplayText(item) == text) walkFound = true, walkOccurrence = k;
        ++k;
      }
      uint32_t occurrence = 0;
      ASSERT_EQ(FindLastAVAItemOccurrence(file, text, occurrence), walkFound);
      if (walkFound) {
        EXPECT_EQ(occurrence, walkOccurrence);
      }
    }
    for (uint32_t k = 0, row = 0; row < avaLinks.items.size(); ++row) {
      if (avaLinks.items[row].fileName != file) continue;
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

}  // namespace
}  // namespace mv
