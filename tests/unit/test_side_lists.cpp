// The one rule of reading a side's relation list, on both sides alike: a
// list that is read replaces the side's table, one that is missing leaves
// it, one that cannot be read leaves the side whole (its table, kept lines and
// set, which is 2 here and not the readers' fallback 1) and is either set
// aside in a copy or, where no copy can be kept, never written over until it
// reads.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "files/side_lists.h"
#include "files_test_support.h"
#include "model/item_index.h"
#include "model/list_data_sets.h"

namespace mv {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;

// What the test needs of each side.
template <LinkSide S>
struct Side {
  static constexpr LinkSide kSide = S;
  static constexpr bool kCost = S == LinkSide::kCost;
  // A readable list with one relation of `name` (set 2, "AVA Leistungen").
  static std::string List(const char* name) {
    return std::string("AVA Leistungen\r\n") + name + (kCost ? ";1;3;1.00\r\n" : ";3;Beton;lv.txt\r\n");
  }
  static size_t Relations() { return kCost ? costLinks.relations.size() : avaLinks.relations.size(); }
  static UniString FirstName() {
    return kCost ? costLinks.relations.front().objectName : avaLinks.relations.front().objectName;
  }
  static int32_t Set() { return kCost ? costLinks.listDataSet : avaLinks.listDataSet; }
  static std::vector<std::string>& RefusedNames() {
    return kCost ? costLinks.refusedNameLines : avaLinks.refusedNameLines;
  }
};

template <typename S>
class SideListRule : public testing::FakeListDataSetHost {
 protected:
  void SetUp() override {
    FakeListDataSetHost::SetUp();
    avaLinks.items = {testing::Item(u"lv.txt", u"", u"Beton")};
    AVAItemsChanged();
    // The side as an earlier reading left it: one relation of "Alt", a kept
    // line, set 2.
    ASSERT_EQ(ReadSideRelationList(S::kSide, folder_.Write("before.txt", S::List("Alt") + "CON;1;3;1.00\r\n"))
                  .outcome,
              ListOutcome::kRead);
    S::RefusedNames() = {"CON;kept"};
  }

  // The side is as SetUp left it.
  void ExpectSideUnchanged() {
    ASSERT_EQ(S::Relations(), 1u);
    EXPECT_EQ(S::FirstName(), UniString(u"Alt"));
    EXPECT_EQ(S::RefusedNames(), std::vector<std::string>{"CON;kept"});
    EXPECT_EQ(S::Set(), 2);
  }

  ScratchFolder folder_;
};

using Sides = ::testing::Types<Side<LinkSide::kCost>, Side<LinkSide::kAVA>>;
class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::kCost ? "cost" : "AVA";
  }
};
TYPED_TEST_SUITE(SideListRule, Sides, SideNames);

TYPED_TEST(SideListRule, AReadableListReplacesTheTable) {
  const Location file = this->folder_.Write("list.txt", TypeParam::List("Neu"));
  EXPECT_EQ(ReadSideRelationList(TypeParam::kSide, file).outcome, ListOutcome::kRead);
  ASSERT_EQ(TypeParam::Relations(), 1u);
  EXPECT_EQ(TypeParam::FirstName(), UniString(u"Neu"));
  EXPECT_TRUE(TypeParam::RefusedNames().empty());
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, file));
}

TYPED_TEST(SideListRule, AMissingListLeavesTheSide) {
  const Location file = this->folder_.LocationOf("none.txt");
  EXPECT_EQ(ReadSideRelationList(TypeParam::kSide, file).outcome, ListOutcome::kMissing);
  this->ExpectSideUnchanged();
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, file));
}

TYPED_TEST(SideListRule, AnUnreadableListIsSetAsideInACopy) {
  const std::string bytes = "Unbekannter Katalog\r\nX;1;3;1.00\r\n";
  const Location file = this->folder_.Write("list.txt", bytes);
  SideListRead read = ReadSideRelationList(TypeParam::kSide, file);
  EXPECT_EQ(read.outcome, ListOutcome::kSetAside);
  EXPECT_EQ(read.why, ListReadFailure::kNotARelationList);
  this->ExpectSideUnchanged();
  EXPECT_EQ(ReadBytes(this->folder_.PathOf("list.txt.unreadable")), bytes);
  // The copy holds the bytes: a save may write over the list.
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, file));
  EXPECT_TRUE(ListNoteOf(TypeParam::kSide).toTell);
}

TYPED_TEST(SideListRule, AnUnreadableListWithoutACopyIsNeverWrittenOverUntilItReads) {
  const Location file = this->folder_.Write("list.txt", "Unbekannter Katalog\r\nX;1;3;1.00\r\n");
  // Every name a copy could take is taken.
  this->folder_.Write("list.txt.unreadable", "");
  for (int n = 2; n <= 99; ++n) this->folder_.Write("list.txt.unreadable-" + std::to_string(n), "");
  EXPECT_EQ(ReadSideRelationList(TypeParam::kSide, file).outcome, ListOutcome::kRefused);
  this->ExpectSideUnchanged();
  EXPECT_FALSE(MayWriteRelationList(TypeParam::kSide, file));
  // Another folder's list may be written.
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, this->folder_.LocationOf("other.txt")));
  // Read again while still unreadable: still refused, no copy tried.
  EXPECT_FALSE(ReadRefusedListAgain(TypeParam::kSide));
  EXPECT_FALSE(MayWriteRelationList(TypeParam::kSide, file));

  // Another program puts it right: it reads, and may be written.
  this->folder_.Write("list.txt", TypeParam::List("Neu"));
  EXPECT_TRUE(ReadRefusedListAgain(TypeParam::kSide));
  EXPECT_EQ(TypeParam::FirstName(), UniString(u"Neu"));
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, file));
}

// The host fails while the list's set is looked up: the list cannot be read
// now. It is whole on disk, so no copy is made and no save writes over it
// until it reads; the baseline a save compares with stays as it was.
TYPED_TEST(SideListRule, AListWhoseSetCannotBeLookedUpNowIsNotSetAside) {
  const std::string bytes = TypeParam::List("Neu");
  const Location file = this->folder_.Write("list.txt", bytes);
  const RelationListBaseline before =
      TypeParam::kCost ? costLinks.listBaseline : avaLinks.listBaseline;
  this->failingSetCounts = 1;
  SideListRead read = ReadSideRelationList(TypeParam::kSide, file);
  EXPECT_EQ(read.outcome, ListOutcome::kRefused);
  EXPECT_EQ(read.why, ListReadFailure::kSetNotLookedUp);
  this->ExpectSideUnchanged();
  const RelationListBaseline& after = TypeParam::kCost ? costLinks.listBaseline : avaLinks.listBaseline;
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_FALSE(std::filesystem::exists(this->folder_.PathOf("list.txt.unreadable")));
  EXPECT_EQ(ReadBytes(this->folder_.PathOf("list.txt")), bytes);
  EXPECT_FALSE(MayWriteRelationList(TypeParam::kSide, file));
  EXPECT_TRUE(ListNoteOf(TypeParam::kSide).toTell);

  // The host answers again: the list reads, and may be written.
  EXPECT_TRUE(ReadRefusedListAgain(TypeParam::kSide));
  EXPECT_EQ(TypeParam::FirstName(), UniString(u"Neu"));
  EXPECT_TRUE(MayWriteRelationList(TypeParam::kSide, file));
}

// A set found, not there, or not told as a host call failed on the way.
struct LookupCase {
  const char* what;
  const char* name;
  int failingCounts;
  int32_t failingIndex;  // the set whose look-up fails once; 0: none
  int32_t index;
  bool hostFailed;

  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }
};

class ListDataSetLookupCases : public testing::FakeListDataSetHost,
                               public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ListDataSetLookupCases, TellsAFailedHostCallApartFromNoSuchSet) {
  const LookupCase& c = GetParam();
  failingSetCounts = c.failingCounts;
  failingSetIndex = c.failingIndex;
  failingSetLookups = c.failingIndex > 0 ? 1 : 0;
  const ListDataSetLookup lookup = LookUpListDataSet(c.name);
  EXPECT_EQ(lookup.index, c.index);
  EXPECT_EQ(lookup.hostFailed, c.hostFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ListDataSetLookupCases,
    ::testing::Values(LookupCase{"found", "AVA Leistungen", 0, 0, 2, false},
                      LookupCase{"no such set", "Rohbau", 0, 0, -1, false},
                      LookupCase{"the count fails", "Kostenkatalog", 1, 0, -1, true},
                      LookupCase{"a set before it fails", "AVA Leistungen", 0, 1, -1, true},
                      LookupCase{"a set fails where none is of that name", "Rohbau", 0, 2, -1, true},
                      LookupCase{"a set after it fails", "Kostenkatalog", 0, 2, 1, false}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace mv
