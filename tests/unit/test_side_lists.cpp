// The one rule of reading a side's relation list, on both sides alike: a
// list that is read replaces the side's table, one that is missing leaves
// it, one that cannot be read leaves the side whole (its table, kept lines and
// set, which is 2 here and not the readers' fallback 1) and is either set
// aside in a copy or, where no copy can be kept, never written over until it
// reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/side_lists.h"
#include "files_test_support.h"
#include "model/item_index.h"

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

}  // namespace
}  // namespace mv
