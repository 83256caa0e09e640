// The service call that runs the cost link dialog, and the commit of a name's
// rows into the sorted relation table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "frame/entry_points.h"
#include "model/relations.h"
#include "test_cost_dialog_fixture.h"

namespace mv::test {
namespace {

using namespace cost;

// Zero-filling the block first and copying at most MV_SERVICE_TEXT_UNITS - 1 units leaves the last
// unit zero, so even an overlong `text` stays terminated.
MvServiceRequestBlock Request(uint32_t kind, const std::u16string& text) {
  MvServiceRequestBlock block{};
  block.kind = kind;
  for (size_t i = 0; i < text.size() && i < MV_SERVICE_TEXT_UNITS - 1; ++i) block.text[i] = text[i];
  return block;
}

// Stops at the first zero unit and knows no length, so the block's text must be terminated.
std::u16string TextOf(const MvServiceRequestBlock& block) {
  return std::u16string(reinterpret_cast<const char16_t*>(block.text));
}

class ServiceCall : public CostDialogTest {};

TEST_F(ServiceCall, OnlyTheCostModeOpensTheCostDialog) {
  // An unset mode is held to the same expectations as the AVA mode.
  for (uint16_t mode : {kNoMode, kAvaMode}) {
    SCOPED_TRACE(mode);
    addOn.workingMode = mode;
    // Besides the steps, this sets eventsAsked back to 0, so each pass counts its own events. The
    // dialog manager's pointer to user_ stays valid, as the object is assigned over and not
    // replaced.
    user_.Clear();
    // The AVA dialog comes up; its first load asks for definition files, and
    // the cancelled file dialog ends it.
    user_.Check([&](int16_t) { EXPECT_EQ(plat::OpenDialogIds(), (std::vector<int16_t>{32502, 32504})); });
    MvServiceRequestBlock block = Request(1, u"Dach");
    EXPECT_EQ(HandleServiceCall(&block), ResultCancelled);
    EXPECT_EQ(TextOf(block), u"");
    // A check only runs while the dialog asks for an event, so this count also proves that the
    // check above was reached. It is 1 because NextEvent runs the check, finds no step left and
    // returns nothing, all in one call.
    EXPECT_EQ(user_.eventsAsked, 1);
  }
  addOn.workingMode = kCostMode;
  user_.Clear();
  user_.Check([&](int16_t dialog) { EXPECT_EQ(dialog, kDialog); });
  user_.Do(Event::Click(kOk));
  MvServiceRequestBlock block = Request(1, u"Dach");
  EXPECT_EQ(HandleServiceCall(&block), 0);
  EXPECT_EQ(TextOf(block), u"Dach");
  // Again one call: NextEvent runs the check and goes straight on to return the OK click.
  EXPECT_EQ(user_.eventsAsked, 1);
}

TEST_F(ServiceCall, AnotherRequestKindIsNotServedAndKeepsTheText) {
  addOn.workingMode = kCostMode;
  MvServiceRequestBlock block = Request(0, u"Dach");
  EXPECT_EQ(HandleServiceCall(&block), ErrMissingFunction);
  EXPECT_EQ(TextOf(block), u"Dach");
  EXPECT_EQ(user_.eventsAsked, 0);
  // The first call's reading has happened all the same.
  EXPECT_EQ(costLinks.relations.size(), 3u);
  EXPECT_FALSE(addOn.definitionFilesPending);
}

TEST_F(ServiceCall, CancelEmptiesTheTextAndStoresNoSettings) {
  addOn.workingMode = kCostMode;
  user_.Do(Event::Click(kCancel));
  MvServiceRequestBlock block = Request(1, u"Dach");
  EXPECT_EQ(HandleServiceCall(&block), ResultCancelled);
  EXPECT_EQ(TextOf(block), u"");
  EXPECT_FALSE(project_.Host().Preferences().has_value());

  // The preferences had to be tested before this second call, because OK stores them.
  user_.Do(Event::Click(kOk));
  // The cancelled call emptied the text, so the request is built anew.
  block = Request(1, u"Dach");
  EXPECT_EQ(HandleServiceCall(&block), 0);
  EXPECT_TRUE(project_.Host().Preferences().has_value());
}

TEST_F(ServiceCall, AFailedFirstUseStoresNoSettingsOnOk) {
  addOn.workingMode = kCostMode;
  // Set by hand after SetUp has already run the first use, so the dialog still works and OK still
  // returns the name; the flag alone holds back the storing.
  addOn.firstUseFailed = true;
  user_.Do(Event::Click(kOk));
  MvServiceRequestBlock block = Request(1, u"Dach");
  EXPECT_EQ(HandleServiceCall(&block), 0);
  EXPECT_EQ(TextOf(block), u"Dach");
  EXPECT_FALSE(project_.Host().Preferences().has_value());
}

TEST_F(ServiceCall, TheRelationListIsReadByTheFirstCallOnly) {
  addOn.workingMode = kNoMode;  // no dialog: the calls end at once
  MvServiceRequestBlock block = Request(1, u"");
  HandleServiceCall(&block);
  ASSERT_EQ(costLinks.relations.size(), 3u);
  // The new file and the shortened table make another reading visible: the table now holds 2
  // relations, while reading this file would leave 1 if it replaced the table or 3 if it added to
  // it.
  project_.Write("Merivo Data/CostRelations.txt", "DIN 276\r\nNeu;1;1;1.00\r\n");
  costLinks.relations.pop_back();
  block = Request(1, u"");
  HandleServiceCall(&block);
  EXPECT_EQ(costLinks.relations.size(), 2u);
  EXPECT_EQ(costLinks.relations[0].objectName, UniString(u"Aussenwand"));
}

TEST(ServiceText, TheReturnedNameKeepsItsFirst255Units) {
  MvServiceRequestBlock block{};
  // The filler exposes a missing terminator: of the 256 units, 255 take the name and the last must
  // become zero, or TextOf would run on into '#'.
  std::fill(std::begin(block.text), std::end(block.text), MvChar16(u'#'));
  WriteServiceText(block, UniString(std::u16string(300, u'n')));
  EXPECT_EQ(TextOf(block), std::u16string(255, u'n'));
  // A shorter name over a longer one needs its own zero after "Dach", or the old n's would follow
  // it.
  WriteServiceText(block, UniString(u"Dach"));
  EXPECT_EQ(TextOf(block), u"Dach");
}

TEST(ServiceText, TheRequestIsReadNoFurtherThanItsUnits) {
  // A block without a terminating zero, with more text behind it.
  struct {
    MvServiceRequestBlock block;
    MvChar16 behind[64];
  } memory;
  std::fill(std::begin(memory.block.text), std::end(memory.block.text), MvChar16(u'a'));
  std::fill(std::begin(memory.behind), std::end(memory.behind), MvChar16(u'b'));
  EXPECT_EQ(ReadServiceText(memory.block), UniString(std::u16string(256, u'a')));
  // A zero inside the block ends the text earlier: units 0 to 2 remain.
  memory.block.text[3] = 0;
  EXPECT_EQ(ReadServiceText(memory.block), UniString(u"aaa"));
}

// ---- A commit replaces the name's run in place -----------------------------------------

// What a commit must give: remove the old name's relations, append the new
// ones under the new name, sort the whole table.
std::vector<CostRelationRec> FullSortReplace(std::vector<CostRelationRec> table, std::vector<CostRelationRec> rows,
                                             const UniString& oldName, const UniString& newName) {
  table.erase(
      std::remove_if(table.begin(), table.end(), [&](const CostRelationRec& r) { return r.objectName == oldName; }),
      table.end());
  for (CostRelationRec& r : rows) {
    r.objectName = newName;
    table.push_back(r);
  }
  std::sort(table.begin(), table.end(), CostRelationLess);
  return table;
}

// Compares position by position, so order counts. Factors can be compared exactly because they are
// copied and never calculated.
bool SameTable(const std::vector<CostRelationRec>& a, const std::vector<CostRelationRec>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].objectName != b[i].objectName || a[i].costEntry != b[i].costEntry ||
        a[i].quantityField != b[i].quantityField || a[i].factor != b[i].factor)
      return false;
  }
  return true;
}

TEST(CostCommit, ReplacingInPlaceGivesTheFullSortsTable) {
  // The fixed seed gives the same rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(20240611);
  // Two digits keep text order equal to number order. -1 gives "N-1", which sorts before "N00"
  // since '-' precedes '0'.
  auto name = [&](int n) { return UniString::Printf("N%02ld", static_cast<long>(n)); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<CostRelationRec> table;
    int names = 1 + static_cast<int>(random() % 12);
    int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      CostRelationRec r;
      r.objectName = name(static_cast<int>(random() % names));
      // The small ranges here and below make equal keys and full duplicates frequent.
      r.costEntry = static_cast<int32_t>(random() % 4);
      r.quantityField = static_cast<uint32_t>(random() % 3);
      r.factor = static_cast<double>(random() % 3);
      table.push_back(r);
    }
    std::sort(table.begin(), table.end(), CostRelationLess);
    std::vector<CostRelationRec> rows;
    // Zero rows is a case too: the commit then only removes the old name's relations. The rows are
    // left unnamed and unsorted, so naming and ordering them is up to the commit.
    int rowCount = static_cast<int>(random() % 5);
    for (int i = 0; i < rowCount; ++i) {
      CostRelationRec r;
      r.costEntry = static_cast<int32_t>(random() % 4);
      r.quantityField = static_cast<uint32_t>(random() % 3);
      r.factor = static_cast<double>(random() % 3);
      rows.push_back(r);
    }
    // Names inside, before and behind the table's names; the same or another.
    UniString oldName = name(static_cast<int>(random() % (names + 2)) - 1);
    // The numbers run from -1 to `names`: with 3 names the table can hold N00 to N02, and the
    // picks reach from N-1 to N03. About half the rounds keep the old name.
    UniString newName = random() % 2 ? oldName : name(static_cast<int>(random() % (names + 2)) - 1);
    // Worked out first, because the next call changes `table`.
    std::vector<CostRelationRec> expected = FullSortReplace(table, rows, oldName, newName);
    ReplaceCostRelations(table, rows, oldName, newName);
    EXPECT_TRUE(SameTable(table, expected)) << oldName.ToUtf8() << " -> " << newName.ToUtf8();
  }
}

// One vector is both the table and the rows, so a commit that edited the table before it had
// finished with the rows would read changed relations. Here B is removed, leaving A and C, then
// all three rows are added as A: four A and one C.
TEST(CostCommit, RowsTakenFromTheTableItself) {
  std::vector<CostRelationRec> table(3);
  const char16_t* names[] = {u"A", u"B", u"C"};
  for (int i = 0; i < 3; ++i) table[static_cast<size_t>(i)].objectName = UniString(names[i]);
  std::vector<CostRelationRec> expected = FullSortReplace(table, table, UniString(u"B"), UniString(u"A"));
  ReplaceCostRelations(table, table, UniString(u"B"), UniString(u"A"));
  EXPECT_TRUE(SameTable(table, expected));
}

}  // namespace
}  // namespace mv::test
