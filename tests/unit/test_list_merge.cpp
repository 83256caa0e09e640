// A save of a relation list that was saved elsewhere since this session read
// it: the merge name by name on both sides, the copy of the other version of
// names changed on both sides, and what becomes of the side's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files_test_support.h"
#include "model/item_index.h"
#include "model/relations.h"

namespace mv {
namespace {

using testing::FakeListDataSetHost;
using testing::Item;
using testing::ReadBytes;
using testing::ScratchFolder;

// The two sides as the cases see them: a line "name = value" becomes a line
// of the side's list. On the AVA side, value 9 names an item the definition
// files lack, so that its line is a kept one.
struct Side {
  const char* what;
  const char* setLine;
  int32_t set;
  std::string (*line)(const std::string& name, int value);
  bool (*read)(const Location& file);
  void (*takeAsTable)(const std::string& text);  // the session's edits, as a table
  ListSave (*save)(const Location& file, int32_t set);
  std::vector<std::string> (*tableLines)();
};

std::string WithSetLine(const char* setLine, const std::string& lines) { return std::string(setLine) + "\r\n" + lines; }

const Side kCost = {
    "cost",
    "Kostenkatalog",
    1,
    [](const std::string& name, int value) { return name + ";" + std::to_string(value) + ";3;1.00"; },
    [](const Location& file) { return static_cast<bool>(ReadCostRelationList(file)); },
    [](const std::string& text) {
      CostListContent content;
      ASSERT_TRUE(ParseCostRelationList(WithSetLine("Kostenkatalog", text), content));
      costLinks.relations = content.relations;
      SortCostRelations(costLinks.relations);
    },
    &SaveCostRelationList,
    [] {
      std::vector<std::string> lines = costLinks.refusedNameLines;
      std::string line;
      for (const CostRelationRec& r : costLinks.relations)
        if (CostRelationListLine(r, line)) lines.push_back(line);
      return lines;
    },
};

const Side kAva = {
    "ava",
    "AVA Leistungen",
    2,
    [](const std::string& name, int value) { return name + ";3;0" + std::to_string(value) + ";lv.txt"; },
    [](const Location& file) { return static_cast<bool>(ReadAVARelationList(file)); },
    [](const std::string& text) {
      AVAListContent content;
      ASSERT_TRUE(ParseAVARelationList(WithSetLine("AVA Leistungen", text), content));
      avaLinks.relations = content.relations;
      SortAVARelations(avaLinks.relations);
      avaLinks.unmatchedLines = content.unmatchedLines;
    },
    &SaveAVARelationList,
    [] {
      std::vector<std::string> lines = avaLinks.unmatchedLines;
      lines.insert(lines.end(), avaLinks.refusedNameLines.begin(), avaLinks.refusedNameLines.end());
      std::string line;
      for (const AVARelationRec& r : avaLinks.relations)
        if (AVARelationListLine(r, line)) lines.push_back(line);
      return lines;
    },
};

// A list written as "A=1,2 B=3": name A with the lines of values 1 and 2,
// name B with the line of value 3.
struct MergeCase {
  const char* what;
  const char* baseline;  // the list as this session read it
  const char* session;   // the session's table at the save
  const char* disk;      // the list on disk at the save
  const char* saved;     // the list the save leaves
  const char* conflicts = "";     // the names reported, "A B"
  const char* otherVersion = "";  // the copy beside the list: the disk's lines of those names
};

std::vector<std::string> LinesOf(const Side& side, const std::string& description) {
  std::vector<std::string> lines;
  std::istringstream names(description);
  std::string word;
  while (names >> word) {
    size_t eq = word.find('=');
    std::istringstream values(word.substr(eq + 1));
    std::string value;
    while (std::getline(values, value, ',')) lines.push_back(side.line(word.substr(0, eq), std::stoi(value)));
  }
  return lines;
}

std::string TextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The lines after the set line, in order of their bytes.
std::vector<std::string> SortedLines(const std::string& text, std::string& setLine) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  std::getline(in, setLine);
  if (!setLine.empty() && setLine.back() == '\r') setLine.pop_back();
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Words(const std::string& description) {
  std::vector<std::string> words;
  std::istringstream in(description);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

class ListSaveTest : public FakeListDataSetHost {
 protected:
  void SetUp() override {
    FakeListDataSetHost::SetUp();
    // Items "01" to "08" of lv.txt; no "09".
    for (char16_t n = u'1'; n <= u'8'; ++n) {
      std::u16string key = u"0";
      key += n;
      avaLinks.items.push_back(Item(u"lv.txt", key.c_str(), u"Text"));
    }
    AVAItemsChanged();
  }
  ScratchFolder folder;
  Location list = folder.LocationOf("list.txt");
};

class MergeCases : public ListSaveTest, public ::testing::WithParamInterface<std::tuple<const Side*, MergeCase>> {};

TEST_P(MergeCases, SaveMergesNameByName) {
  const Side& side = *std::get<0>(GetParam());
  const MergeCase& c = std::get<1>(GetParam());
  const std::string baseline = WithSetLine(side.setLine, TextOf(LinesOf(side, c.baseline)));
  folder.Write("list.txt", baseline);
  ASSERT_TRUE(side.read(list));
  side.takeAsTable(TextOf(LinesOf(side, c.session)));
  // The other workstation saves, or not.
  const std::string disk = WithSetLine(side.setLine, TextOf(LinesOf(side, c.disk)));
  if (disk != baseline) folder.Write("list.txt", disk);

  ListSave saved = side.save(list, side.set);
  ASSERT_TRUE(saved.written);
  EXPECT_EQ(saved.merged, disk != baseline);
  std::string setLine;
  const std::vector<std::string> file = SortedLines(ReadBytes(folder.PathOf("list.txt")), setLine);
  EXPECT_EQ(setLine, side.setLine);
  EXPECT_EQ(file, Sorted(LinesOf(side, c.saved)));
  // What was saved is the side's table now.
  EXPECT_EQ(Sorted(side.tableLines()), file);

  std::vector<std::string> reported;
  for (const UniString& name : saved.conflicts) reported.push_back(name.ToCodePage());
  EXPECT_EQ(reported, Words(c.conflicts));
  const auto copy = folder.PathOf("list.txt.conflict");
  if (reported.empty()) {
    EXPECT_FALSE(std::filesystem::exists(copy));
  } else {
    std::string copySetLine;
    EXPECT_EQ(SortedLines(ReadBytes(copy), copySetLine), Sorted(LinesOf(side, c.otherVersion)));
    EXPECT_EQ(copySetLine, side.setLine);
  }

  // The list saved is the new baseline: saved again, nothing is merged.
  EXPECT_FALSE(side.save(list, side.set).merged);
  EXPECT_EQ(Sorted(side.tableLines()), file);
}

const MergeCase kMergeCases[] = {
    {"disk unchanged", "A=1 B=2", "A=1,3 B=2", "A=1 B=2", "A=1,3 B=2"},
    {"other host added a name", "A=1", "A=2", "A=1 C=5", "A=2 C=5"},
    {"other host kept a line of a name that cannot be a file name", "A=1", "A=2", "A=1 CON=5", "A=2 CON=5"},
    {"other host changed a name this session did not", "A=1 B=2", "A=3 B=2", "A=1 B=4", "A=3 B=4"},
    {"both changed a name, the session wins", "A=1 B=2", "A=1 B=3", "A=1 B=4", "A=1 B=3", "B", "B=4"},
    {"both changed a name to the same lines", "A=1 B=2", "A=3 B=2,5", "A=1 B=5,2", "A=3 B=2,5"},
    {"this session deleted a name the other did not touch", "A=1 B=2", "A=1", "A=1 B=2 C=5", "A=1 C=5"},
    {"other host deleted a name this session did not touch", "A=1 B=2", "A=3 B=2", "A=1", "A=3"},
    {"this session deleted a name the other changed", "A=1 B=2", "A=1", "A=1 B=4", "A=1", "B", "B=4"},
    {"other host deleted a name this session changed", "A=1 B=2", "A=1 B=3", "A=1", "A=1 B=3", "B", ""},
    {"both added the same name differently", "A=1", "A=1 N=2", "A=1 N=3", "A=1 N=2", "N", "N=3"},
    {"lines of one name in another order are no change", "A=1,2", "A=3", "A=2,1", "A=3"},
    // On the AVA side the lines of value 9 are kept lines, which go with their name.
    {"a name taken from disk brings its kept line", "A=1", "A=1 B=2", "A=1,9", "A=1,9 B=2"},
    {"a kept line of the session stays with its name", "A=9 B=1", "A=9,2 B=1", "A=9 B=1 C=3", "A=9,2 B=1 C=3"},
    {"a kept line counts in a conflict", "A=1", "A=2", "A=1,9", "A=2", "A", "A=1,9"},
    {"several conflicts are reported in name order", "A=1 B=1 C=1", "A=2 B=2 C=2", "A=3 B=3 C=2", "A=2 B=2 C=2",
     "A B", "A=3 B=3"},
};

INSTANTIATE_TEST_SUITE_P(BothSides, MergeCases, ::testing::Combine(::testing::Values(&kCost, &kAva),
                                                                    ::testing::ValuesIn(kMergeCases)),
                         [](const ::testing::TestParamInfo<MergeCases::ParamType>& info) {
                           return std::string(std::get<0>(info.param)->what) + "_" +
                                  testing::CaseName(std::get<1>(info.param).what);
                         });

class ListSaveCases : public ListSaveTest, public ::testing::WithParamInterface<const Side*> {};

// A list another host made where this session found none: every name is new
// on both sides.
TEST_P(ListSaveCases, ListMadeElsewhereSinceAReadThatFoundNone) {
  const Side& side = *GetParam();
  EXPECT_FALSE(side.read(list));
  side.takeAsTable(TextOf(LinesOf(side, "A=1 B=2")));
  folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1 B=3 C=4"))));
  ListSave saved = side.save(list, side.set);
  ASSERT_TRUE(saved.written);
  EXPECT_TRUE(saved.merged);
  std::string setLine;
  EXPECT_EQ(SortedLines(ReadBytes(folder.PathOf("list.txt")), setLine), Sorted(LinesOf(side, "A=1 B=2 C=4")));
  ASSERT_EQ(saved.conflicts.size(), 1u);
  EXPECT_EQ(saved.conflicts[0], UniString(u"B"));
}

// A list of another set cannot lend its lines to this one: every name whose
// lines differ there is a conflict, and the copy keeps them under their set.
TEST_P(ListSaveCases, ListOfAnotherSetOnDiskIsKeptBesideWhole) {
  const Side& side = *GetParam();
  folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1"))));
  ASSERT_TRUE(side.read(list));
  side.takeAsTable(TextOf(LinesOf(side, "A=2")));
  const std::string other = WithSetLine("Katalog \xE4\x80", TextOf(LinesOf(side, "A=1 C=5")));
  folder.Write("list.txt", other);
  ListSave saved = side.save(list, side.set);
  ASSERT_TRUE(saved.written);
  EXPECT_EQ(ReadBytes(folder.PathOf("list.txt")), WithSetLine(side.setLine, TextOf(LinesOf(side, "A=2"))));
  EXPECT_EQ(saved.conflicts, (std::vector<UniString>{UniString(u"A"), UniString(u"C")}));
  std::string copySetLine;
  EXPECT_EQ(SortedLines(ReadBytes(folder.PathOf("list.txt.conflict")), copySetLine),
            Sorted(LinesOf(side, "A=1 C=5")));
  EXPECT_EQ(copySetLine, "Katalog \xE4\x80");
}

// A list on disk that cannot be read now is kept beside before it is written over.
TEST_P(ListSaveCases, UnreadableListOnDiskIsKeptBeforeTheSave) {
  const Side& side = *GetParam();
  folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1"))));
  ASSERT_TRUE(side.read(list));
  const std::string unreadable = WithSetLine("Unbekannt", TextOf(LinesOf(side, "B=2")));
  folder.Write("list.txt", unreadable);
  ListSave saved = side.save(list, side.set);
  ASSERT_TRUE(saved.written);
  EXPECT_FALSE(saved.merged);
  EXPECT_EQ(ReadBytes(folder.PathOf("list.txt.unreadable")), unreadable);
  EXPECT_EQ(ReadBytes(folder.PathOf("list.txt")), WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1"))));
}

// A list another workstation saved, read while the host cannot say which
// sets there are, is still that list: the save fails and leaves it whole, and
// the next save merges it.
TEST_P(ListSaveCases, AListWhoseSetCannotBeLookedUpIsNotWrittenOver) {
  const Side& side = *GetParam();
  folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1"))));
  ASSERT_TRUE(side.read(list));
  side.takeAsTable(TextOf(LinesOf(side, "A=2")));
  const std::string elsewhere = WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1 B=3")));
  folder.Write("list.txt", elsewhere);
  failingSetCounts = 1;
  EXPECT_FALSE(side.save(list, side.set).written);
  EXPECT_EQ(ReadBytes(folder.PathOf("list.txt")), elsewhere);
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf("list.txt.unreadable")));
  ListSave saved = side.save(list, side.set);
  ASSERT_TRUE(saved.written);
  EXPECT_TRUE(saved.merged);
  std::string setLine;
  EXPECT_EQ(SortedLines(ReadBytes(folder.PathOf("list.txt")), setLine), Sorted(LinesOf(side, "A=2 B=3")));
}

// Each save with conflicts keeps its own copy.
TEST_P(ListSaveCases, EveryConflictKeepsItsOwnCopy) {
  const Side& side = *GetParam();
  folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=1"))));
  ASSERT_TRUE(side.read(list));
  for (auto [mine, other] : {std::pair{2, 3}, std::pair{5, 4}}) {
    side.takeAsTable(TextOf(LinesOf(side, "A=" + std::to_string(mine))));
    folder.Write("list.txt", WithSetLine(side.setLine, TextOf(LinesOf(side, "A=" + std::to_string(other)))));
    ASSERT_EQ(side.save(list, side.set).conflicts.size(), 1u);
  }
  std::string setLine;
  EXPECT_EQ(SortedLines(ReadBytes(folder.PathOf("list.txt.conflict")), setLine), LinesOf(side, "A=3"));
  EXPECT_EQ(SortedLines(ReadBytes(folder.PathOf("list.txt.conflict-2")), setLine), LinesOf(side, "A=4"));
}

INSTANTIATE_TEST_SUITE_P(BothSides, ListSaveCases, ::testing::Values(&kCost, &kAva),
                         [](const ::testing::TestParamInfo<const Side*>& info) { return info.param->what; });

}  // namespace
}  // namespace mv
