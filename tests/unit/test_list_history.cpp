// The versions of a relation list that saves replace, kept in History: which
// saves keep one, their names, the newest 20 per list, and a History that
// cannot be made.
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/list_history.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files_test_support.h"
#include "model/relations.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::FakeListDataSetHost;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::ScratchFolder;

CostRelationRec Cost(const char16_t* name, int32_t entry, double factor) {
  CostRelationRec r;
  r.objectName = UniString(name);
  r.costEntry = entry;
  r.quantityField = 0;  // number 3
  r.factor = factor;
  return r;
}

class ListHistory : public FakeListDataSetHost {
 protected:
  fs::path History() const { return folder_.PathOf("History"); }
  // The bytes of each kept version, oldest first.
  std::vector<std::string> KeptBytes() const {
    std::vector<std::string> bytes;
    for (const Location& file : ListVersions(list_)) bytes.push_back(ReadBytes(fs::path(file.NativePath())));
    return bytes;
  }
  ListSave SaveFactor(double factor) {
    costLinks.relations = {Cost(u"Wand", 310, factor)};
    return SaveCostRelationList(list_, 1);
  }

  ScratchFolder folder_;
  Location list_ = folder_.LocationOf("CostRelations.txt");
};

const char* const kRead = "Kostenkatalog\r\nDach;5;3;1.50\r\nWand;310;3;1.00\r\n";

// What a save keeps of the list it replaces, on both sides.
TEST_F(ListHistory, ASaveKeepsTheVersionItReplacesOnlyWhenItChangesIt) {
  struct Case {
    const char* what;
    LinkSide side;
    const char* onDisk;          // the list before the session reads it; null: none
    const char* savedElsewhere;  // written over it after the read; null: none
    void (*edit)();
    std::vector<std::string> kept;  // the versions in History afterwards
  };
  auto changeFactor = [] { costLinks.relations.back().factor = 2; };
  auto dropAvaLine = [] { avaLinks.unmatchedLines.pop_back(); };
  auto nothing = [] {};
  const char* const kAva = "AVA Leistungen\r\nWand;3;Mauerwerk;lv.txt\r\nDach;3;Ziegel;lv.txt\r\n";
  const char* const kElsewhere = "Kostenkatalog\r\nDach;5;3;1.50\r\nTor;7;3;1.00\r\nWand;310;3;1.00\r\n";
  const Case cases[] = {
      {"no list yet: nothing to keep", LinkSide::kCost, nullptr, nullptr, changeFactor, {}},
      {"a changed link", LinkSide::kCost, kRead, nullptr, changeFactor, {kRead}},
      {"the same bytes as the list holds", LinkSide::kCost, kRead, nullptr, nothing, {}},
      {"a list saved elsewhere meanwhile: the version merged with", LinkSide::kCost, kRead, kElsewhere, changeFactor,
       {kElsewhere}},
      {"a list that does not read (kept beside it instead)", LinkSide::kCost, "", nullptr, changeFactor, {}},
      {"the AVA side", LinkSide::kAVA, kAva, nullptr, dropAvaLine, {kAva}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(History());
    fs::remove(folder_.PathOf("CostRelations.txt"));
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    if (c.onDisk) folder_.Write("CostRelations.txt", c.onDisk);
    const bool cost = c.side == LinkSide::kCost;
    if (c.onDisk && *c.onDisk) {
      const ListRead read = cost ? ReadCostRelationList(list_) : ReadAVARelationList(list_);
      ASSERT_TRUE(read);
    }
    if (!c.onDisk || !*c.onDisk) costLinks.relations = {Cost(u"Wand", 310, 1)};
    if (c.savedElsewhere) folder_.Write("CostRelations.txt", c.savedElsewhere);
    c.edit();
    const ListSave saved = cost ? SaveCostRelationList(list_, 1) : SaveAVARelationList(list_, 2);
    EXPECT_TRUE(saved.written);
    EXPECT_FALSE(saved.versionNotKept);
    EXPECT_EQ(KeptBytes(), c.kept);
    if (c.kept.empty()) {
      EXPECT_FALSE(fs::exists(History()));
    }
  }
}

// "CostRelations YYYY-MM-DD hh-mm-ss.txt", or with " (2)" or " (3)" before
// the extension; '#' in the shape stands for a digit.
bool IsVersionName(const std::string& name) {
  const std::string shape = "CostRelations ####-##-## ##-##-##";
  if (name.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
  const std::string rest = name.substr(shape.size());
  return rest == ".txt" || rest == " (2).txt" || rest == " (3).txt";
}

TEST_F(ListHistory, VersionsAreNamedByTheListAndTheLocalTimeWithACounterWithinOneSecond) {
  ASSERT_TRUE(SaveFactor(1));
  for (double factor : {2.0, 3.0, 4.0}) ASSERT_TRUE(SaveFactor(factor));
  const std::set<std::string> names = FolderEntries(History());
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& name : names) EXPECT_TRUE(IsVersionName(name)) << name;
  EXPECT_EQ(KeptBytes(), (std::vector<std::string>{"Kostenkatalog\r\nWand;310;3;1.00\r\n",
                                                   "Kostenkatalog\r\nWand;310;3;2.00\r\n",
                                                   "Kostenkatalog\r\nWand;310;3;3.00\r\n"}));

  // One second given: the counter goes on from the names taken.
  const ListVersionTime when{2027, 1, 2, 14, 3, 55};
  for (const char* expected : {"CostRelations 2027-01-02 14-03-55.txt", "CostRelations 2027-01-02 14-03-55 (2).txt",
                               "CostRelations 2027-01-02 14-03-55 (3).txt"}) {
    const Location kept = KeepListVersion(list_, "x", when);
    ASSERT_TRUE(kept.IsUsable());
    EXPECT_EQ(fs::path(kept.NativePath()).filename().string(), expected);
  }
}

TEST_F(ListHistory, TwentyFiveSavesKeepTheNewestTwenty) {
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(SaveFactor(i)) << i;
  const std::vector<std::string> kept = KeptBytes();
  ASSERT_EQ(kept.size(), kListVersionsKept);
  // The first save replaced nothing; the 25th replaced the list of the 24th.
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i], "Kostenkatalog\r\nWand;310;3;" + std::to_string(i + 5) + ".00\r\n");
  EXPECT_EQ(FolderEntries(History()).size(), kListVersionsKept);
}

// Only names of the list's own versions are deleted, the oldest first.
TEST_F(ListHistory, KeepingDeletesOnlyTheOldestVersionsOfThatList) {
  fs::create_directories(History());
  std::set<std::string> others = {
      "AvaRelations 2020-01-01 00-00-00.txt",       "CostRelations 2020-01-01 00-00-00 (01).txt",
      "CostRelations 2020-01-01 00-00-00 (1).txt",  "CostRelations notes.txt",
      "CostRelations 2020-01-01 00-00-00.csv",      "CostRelations 2020-1-01 00-00-00.txt",
      "CostRelations2020-01-01 00-00-00.txt",       "Changes.csv",
  };
  for (const std::string& name : others) ScratchFolder::WriteTo(History() / name, "other");
  fs::create_directory(History() / "CostRelations 2019-01-01 00-00-00.txt");
  // 22 versions: two seconds of 2020, the second one with counters, and
  // seconds of 2021 that sort after them.
  std::vector<std::string> old = {"CostRelations 2020-01-01 00-00-00.txt", "CostRelations 2020-01-01 00-00-01.txt",
                                  "CostRelations 2020-01-01 00-00-01 (2).txt",
                                  "CostRelations 2020-01-01 00-00-01 (10).txt"};
  for (int s = 0; s < 18; ++s) old.push_back("CostRelations 2021-01-01 00-00-" + std::string(s < 10 ? "0" : "") +
                                             std::to_string(s) + ".txt");
  for (const std::string& name : old) ScratchFolder::WriteTo(History() / name, name);
  ASSERT_TRUE(KeepListVersion(list_, "new", ListVersionTime{2027, 1, 2, 14, 3, 55}).IsUsable());

  std::set<std::string> expected = others;
  expected.insert("CostRelations 2019-01-01 00-00-00.txt");
  expected.insert("CostRelations 2027-01-02 14-03-55.txt");
  // Of the 23 versions the three oldest go: "(10)" comes after "(2)".
  for (size_t i = 3; i < old.size(); ++i) expected.insert(old[i]);
  EXPECT_EQ(FolderEntries(History()), expected);
}

TEST_F(ListHistory, AHistoryThatCannotBeMadeDoesNotStopTheSave) {
  ASSERT_TRUE(SaveFactor(1));
  ScratchFolder::WriteTo(History(), "a file where the folder would be");
  const ListSave saved = SaveFactor(2);
  EXPECT_TRUE(saved.written);
  EXPECT_TRUE(saved.versionNotKept);
  EXPECT_EQ(ReadBytes(folder_.PathOf("CostRelations.txt")), "Kostenkatalog\r\nWand;310;3;2.00\r\n");
  EXPECT_EQ(ReadBytes(History()), "a file where the folder would be");
  EXPECT_EQ(FolderEntries(folder_.Path()), (std::set<std::string>{"CostRelations.txt", "History"}));

  // A save that fails says nothing of the version.
  const ListSave failed = [&] {
    costLinks.relations = {Cost(u"Wand", 310, 3)};
    return SaveCostRelationList(list_, 99);  // a set the host does not have
  }();
  EXPECT_FALSE(failed.written);
  EXPECT_FALSE(failed.versionNotKept);
}

}  // namespace
}  // namespace mv
