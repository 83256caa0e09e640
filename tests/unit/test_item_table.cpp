// The item table's file names by runs of rows, against a plain list of one
// name a row under the same random edits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/item_table.h"

namespace mv {
namespace {

// Drives an item table and a plain copy of it, one name and one text a row, through the same
// random appends, pops and renames. ExpectSame compares the two after each step, first row by row
// and then by the table's runs of equal file names. The generator starts from a fixed number, so a
// failure comes up again at the same round and step.
struct Plain {
  std::vector<std::u16string> names;
  std::vector<std::u16string> texts;
};

void ExpectSame(const AVAItemTable& table, const Plain& plain) {
  ASSERT_EQ(table.size(), plain.names.size());
  for (size_t row = 0; row < table.size(); ++row) {
    ASSERT_EQ(table.FileName(row).Units(), plain.names[row]) << "row " << row;
    ASSERT_EQ(table[row].text1.Units(), plain.texts[row]) << "row " << row;
  }
  // The runs cover the rows in order, each of one name, neighbours of different names.
  size_t next = 0;
  for (size_t k = 0; k < table.RunCount(); ++k) {
    ASSERT_EQ(table.RunStart(k), next);
    const size_t end = k + 1 < table.RunCount() ? table.RunStart(k + 1) : table.size();
    // An empty run fails here, so the starts also have to rise strictly from run to run.
    ASSERT_LT(next, end);
    for (size_t row = next; row < end; ++row) ASSERT_EQ(table.RunName(k).Units(), plain.names[row]);
    if (k > 0) {
      ASSERT_NE(table.RunName(k - 1).Units(), table.RunName(k).Units());
    }
    next = end;
  }
  ASSERT_EQ(next, table.size());
}

TEST(ItemTable, FileNamesFollowEveryEditAsAListOfOneNameARowWould) {
  const std::u16string names[] = {u"a.txt", u"b.txt", u"c.txt"};
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    AVAItemTable table;
    Plain plain;
    for (int step = 0; step < 300; ++step) {
      const std::u16string& name = names[random() % 3];
      const std::u16string text = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + step % 10));
      switch (random() % 6) {
        case 0:
        case 1:
          // Appends mostly keep to one file, as a read does.
          table.emplace_back(UniString(plain.names.empty() || random() % 4 == 0 ? name : plain.names.back())).text1 =
              UniString(text);
          // The name was picked inside the call above, so it is read back from the new last row;
          // drawing again could give another one.
          plain.names.push_back(table.FileName(table.size() - 1).Units());
          plain.texts.push_back(text);
          break;
        case 2:
          table.push_back(NamedAVAItem{UniString(name), AVAItemRec{{}, UniString(text), {}, {}, {}}});
          plain.names.push_back(name);
          plain.texts.push_back(text);
          break;
        case 3:
          if (table.empty()) break;
          table.pop_back();
          plain.names.pop_back();
          plain.texts.pop_back();
          break;
        case 4:
        case 5:
          if (table.empty()) break;
          const size_t row = random() % table.size();
          // A rename can split or join runs: b.txt set in the middle of three a.txt rows makes
          // three runs, and a.txt set there again must leave one.
          table.SetFileName(row, UniString(name));
          plain.names[row] = name;
          break;
      }
      ExpectSame(table, plain);
    }
    AVAItemTable other{NamedAVAItem{UniString(u"z.txt"), {}}};
    table.swap(other);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.FileName(0), UniString(u"z.txt"));
    ExpectSame(other, plain);
    // Clearing has to drop the runs along with the rows.
    other.clear();
    EXPECT_EQ(other.RunCount(), 0u);
  }
}

}  // namespace
}  // namespace mv
