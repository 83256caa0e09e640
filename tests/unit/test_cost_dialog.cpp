// The cost link dialog 32501 and its rows list, in-process against the
// simulated host and the platform's dialog manager.
#include <gtest/gtest.h>

#include <climits>

#include "files/relation_lists.h"
#include "frame/entry_points.h"
#include "model/relations.h"
#include "propertyobjects/script_reader.h"
#include "test_cost_dialog_fixture.h"

namespace mv::test {
namespace {

using namespace cost;

// ---- Layout -------------------------------------------------------------------

TEST_F(CostDialogTest, LayoutFollowsTheEditorsAndTheNamesListWidth) {
  // From resources/en/dialogs.res: editors 18 (30-270, 282-302), 19 (280-340),
  // 20 (350-390, 282-302), 21 (400-580); list 22 from 20; edit field 10 (76-94);
  // list 11 offers 244 usable units. m = 14 + 240 + 60 = 314.
  user_.Check([&](int16_t d) {
    plat::ListState names = List(kNamesList);
    ASSERT_EQ(names.tabs.size(), 2u);
    // The list has a text column from 10 to 224 and, after a gap of 4, a narrow one from 228 to
    // 232. The edit field checked below is as wide as the first column's end, 224.
    EXPECT_EQ(names.tabs[0].begin, 10);
    EXPECT_EQ(names.tabs[0].end, 224);
    EXPECT_EQ(names.tabs[1].begin, 228);
    EXPECT_EQ(names.tabs[1].end, 232);
    EXPECT_EQ(names.tabs[0].truncation, 0x1000);
    EXPECT_EQ(names.rowHeight, 20);
    auto edit = plat::QueryItem(d, kNameEdit)->rect;
    EXPECT_EQ(edit.right - edit.left, 224);

    // The widths come from the editors, with gaps of 4 between columns: editor 18 is 240 wide and
    // gives 10 to 250, editor 19 is 60 wide and gives 254 to 314, which is m. Editor 20 gives the
    // 40 units of column 5 and editor 21 the 180 of column 6.
    plat::ListState rows = List(kRowsList);
    struct Column {
      int16_t begin, end;
      uint16_t mode;
    };
    // Column 4 is 7 units wide and holds just the "/" between unit and icon. Columns 1 and 6, the
    // two wide texts, use truncation 0x2000, the others 0x1000.
    const Column expected[] = {{10, 250, 0x2000},  {254, 314, 0x1000}, {318, 358, 0x1000}, {362, 369, 0x1000},
                               {373, 413, 0x1000}, {417, 597, 0x2000}, {601, 641, 0x1000}};
    ASSERT_EQ(rows.tabs.size(), 7u);
    for (size_t c = 0; c < 7; ++c) {
      SCOPED_TRACE("column " + std::to_string(c + 1));
      EXPECT_EQ(rows.tabs[c].begin, expected[c].begin);
      EXPECT_EQ(rows.tabs[c].end, expected[c].end);
      EXPECT_EQ(rows.tabs[c].justification, 0);
      EXPECT_EQ(rows.tabs[c].truncation, expected[c].mode);
      EXPECT_EQ(rows.tabs[c].hasSeparator, 0);
      EXPECT_EQ(rows.tabs[c].disabled, 0);
    }
    EXPECT_EQ(rows.rowHeight, 22);
    // Headings 25 to 28 stand over columns 1, 2, 5 and 6. The list starts at 20 in the dialog, so
    // a heading's left is the column's begin plus 20: 10 gives 30, 254 gives 274, 373 gives 393
    // and 417 gives 437.
    const int16_t headingLeft[] = {30, 274, 393, 437};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(plat::QueryItem(d, static_cast<int16_t>(25 + k))->rect.left, headingLeft[k]);
    EXPECT_EQ(plat::QueryItem(d, 25)->rect.top, 262);
  });
  // The steps queued above run in order while Open has the dialog up. None of them is a click on
  // OK, so Open returns false.
  EXPECT_FALSE(Open(u""));
}

// ---- Opening, OK and the round trips --------------------------------------------

TEST_F(CostDialogTest, AnUnlistedNameSelectsNothingAndOkAsksForAName) {
  user_.Check([&](int16_t) {
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Aussenwand", u"Dach"}));
    // Rows count from 1, so 0 means that no row is selected.
    EXPECT_EQ(List(kNamesList).SelectedRow(), 0);
    EXPECT_EQ(List(kRowsList).Count(), 0);
    EXPECT_FALSE(plat::ItemShown(kDialog, kEntryPopup));
  });
  // With no name selected, OK sets the status text and leaves the dialog open. The queue then runs
  // out, Open returns false and the caller's text keeps "Neu".
  user_.Do(Event::Click(kOk));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kSelectName)); });
  UniString text(u"Neu");
  EXPECT_FALSE(Open(text));
  EXPECT_EQ(text, UniString(u"Neu"));
}

TEST_F(CostDialogTest, AListedNameIsSelectedShownAndReturnedByOk) {
  user_.Check([&](int16_t) {
    EXPECT_EQ(List(kNamesList).SelectedRow(), 1);
    ASSERT_EQ(List(kRowsList).Count(), 2);
    // Rows in table order: field row 2 (wall) before row 16 (room).
    EXPECT_EQ(Cell(kRowsList, 1, 1), u"Mauerwerk");
    EXPECT_EQ(Cell(kRowsList, 1, 2), u"1.00");
    EXPECT_EQ(Cell(kRowsList, 1, 6), u"Wall surface, side A");
    EXPECT_EQ(Cell(kRowsList, 2, 1), u"Baugrube");
    EXPECT_EQ(Cell(kRowsList, 2, 2), u"2.00");
    EXPECT_EQ(Cell(kRowsList, 2, 6), u"Floor area");
    // No row was clicked: opening on the name has already selected the second of its two rows.
    EXPECT_EQ(List(kRowsList).SelectedRow(), 2);
  });
  user_.Do(Event::Click(kOk));
  UniString text(u"Aussenwand");
  ASSERT_TRUE(Open(text));
  EXPECT_EQ(text, UniString(u"Aussenwand"));
  // OK does more than return the name: a library part of that name exists afterwards.
  EXPECT_TRUE(PartExists(u"Aussenwand"));
}

TEST_F(CostDialogTest, WhatOkWritesReadsBackIntoTheSameRelations) {
  // The new name comes with a row of its own that the editors already show, so the factor goes
  // into it without a click on the row.
  user_.Do(Event::Click(kNewName));
  user_.Do(Event::SetDouble(kFactorField, 2.5));
  user_.Do(Event::Click(kAddRow));
  user_.Do(Event::SetLong(kEntryPopup, 7));  // 410, behind the separator
  user_.Do(Event::SetLong(kTypePopup, 32608));
  // Position 1 of type 32608 is field row 16, so position 3 is row 18.
  user_.Do(Event::SetLong(kFieldPopup, 3));  // weighted floor area
  user_.Do(Event::Click(kOk));
  UniString text(u"Dach");
  ASSERT_TRUE(Open(text));
  // The name that was passed in, "Dach", is replaced by the one that was selected when OK was
  // clicked.
  ASSERT_EQ(text, UniString(u"__MV_0__"));
  const std::vector<std::string> written = Relations();

  // The relation list reads back into the same table.
  costLinks.relations.clear();
  // The table was emptied first, so what is compared below can come from the file alone.
  ASSERT_TRUE(ReadCostRelationList(project_.At("Merivo Data/CostRelations.txt")));
  EXPECT_EQ(Relations(), written);

  // The property object of the returned name reads back into its relations.
  std::vector<std::string> own;
  // The semicolon belongs to the prefix: without it a longer name that starts with the same
  // characters would match too.
  for (const std::string& r : written)
    if (r.rfind("__MV_0__;", 0) == 0) own.push_back(r);
  ASSERT_EQ(own.size(), 2u);
  // This read replaces the whole table. OK made a property object for the returned name, so its
  // two relations come back, while those of "Aussenwand" and "Dach", which have no such object
  // here, are gone.
  ReadCostRelationsFromObjects();
  EXPECT_EQ(Relations(), own);
}

// ---- Drawing a row ------------------------------------------------------------------

struct DrawCase {
  const char* what;
  // This may be an entry that the cost set lacks, such as 99 below; the row is drawn all the same.
  int32_t entry;
  double factor;
  // An index into quantityFields, counted from 0.
  uint32_t fieldRow;
  std::u16string label, unit;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.what; }

// Draws one relation per case and compares its seven cells with the case and with the
// quantityFields table. The relation is put straight into the table, so a case can hold entries
// that the row editors would not offer.
class CostRowDrawing : public CostDialogTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(CostRowDrawing, ShowsLabelFactorUnitAndQuantityField) {
  const DrawCase& c = GetParam();
  CostRelationRec row;
  row.objectName = UniString(u"X");
  row.costEntry = c.entry;
  row.factor = c.factor;
  row.quantityField = c.fieldRow;
  // This one relation becomes the whole table, so the names list holds just "X" and the relation
  // is row 1 of the rows list.
  costLinks.relations = {row};
  user_.Check([&](int16_t) {
    EXPECT_EQ(Cell(kRowsList, 1, 1), c.label);
    EXPECT_EQ(Cell(kRowsList, 1, 3), c.unit);
    EXPECT_EQ(Cell(kRowsList, 1, 4), u"/");
    // Cell counts columns from 1, but the cells vector counts from 0: index 4 is column 5, which
    // holds an icon in place of text.
    const plat::ListCell icon = List(kRowsList).rows[0].cells[4];
    EXPECT_TRUE(icon.hasIcon);
    // The expected icon and texts are taken from quantityFields itself, so these checks follow the
    // table if its wording changes.
    EXPECT_EQ(icon.icon.iconId, quantityFields[c.fieldRow].elementIcon);
    EXPECT_EQ(Cell(kRowsList, 1, 6), quantityFields[c.fieldRow].name.Units());
    EXPECT_EQ(Cell(kRowsList, 1, 7), quantityFields[c.fieldRow].secondText.Units());
  });
  user_.Check([&](int16_t) {
    // The cell shows two decimals whatever the stored factor holds: 0.333 is drawn as 0.33, while
    // the relation keeps its full value.
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.2f", c.factor);
    EXPECT_EQ(UniString(Cell(kRowsList, 1, 2)).ToUtf8(), factor);
  });
  user_.Do(Event::Click(kCancel));
  UniString text(u"X");
  // Passing false makes Open use the table set up above instead of loading the lists first.
  EXPECT_FALSE(Open(text, false));
}

// A missing unit is drawn in two ways. It is empty when the entry has a component whose unit code
// has no matching entry, and "###" when there is no component or no entry to take a unit from. An
// entry that is missing altogether shows "###" as its label too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CostRowDrawing,
    ::testing::Values(DrawCase{"an entry with its component's unit", kEntry331, 1.0, 2, u"Mauerwerk", u"Quadratmeter"},
                      DrawCase{"a factor of 2.5 shows two decimals", kEntry310, 2.5, 16, u"Baugrube", u"Kubikmeter"},
                      DrawCase{"a unit code no kind-2 entry has shows empty", kEntry410, 0.333, 0, u"Abwasser", u""},
                      DrawCase{"an entry without a component", kEntry340, 1.0, 22, u"Innenwände", u"###"},
                      DrawCase{"an entry the set does not have", 99, 3.0, 5, u"###", u"###"}));

// ---- Row editors -------------------------------------------------------------------

TEST_F(CostDialogTest, EditorsShowTheSelectedRow) {
  user_.Check([&](int16_t d) {
    // The editors are placed only once a row is clicked.
    EXPECT_EQ(List(kRowsList).SelectedRow(), 2);
    EXPECT_FALSE(plat::ItemShown(d, kEntryPopup));
  });
  user_.Do(Event::ClickRow(kRowsList, 2));  // entry 310, factor 2, floor area
  user_.Check([&](int16_t d) {
    EXPECT_TRUE(plat::ItemShown(d, kEntryPopup));
    // The entry and field pop-ups give a position counted from 1, while the type pop-up gives the
    // element type's own number. Entry position 1 is 310, and position 1 of type 32608 is field
    // row 16.
    EXPECT_EQ(Value(kEntryPopup), 1);
    EXPECT_DOUBLE_EQ(plat::ItemDouble(d, kFactorField), 2.0);
    EXPECT_EQ(Value(kTypePopup), 32608);
    EXPECT_EQ(Value(kFieldPopup), 1);
  });
  user_.Do(Event::ClickRow(kRowsList, 1));
  user_.Check([&](int16_t d) {
    // Entry position 3 is 331, the "Mauerwerk" row, and field position 1 of type 32603 is field
    // row 2.
    EXPECT_EQ(Value(kEntryPopup), 3);
    EXPECT_DOUBLE_EQ(plat::ItemDouble(d, kFactorField), 1.0);
    EXPECT_EQ(Value(kTypePopup), 32603);
    EXPECT_EQ(Value(kFieldPopup), 1);
  });
  // The clicks on rows count as a change, so closing brings up an alert, and the queued answer 1
  // lets the dialog close.
  user_.Do(Event::CloseBox());
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
}

TEST_F(CostDialogTest, ARowWhoseEntryIsNotListedKeepsThePreviousEditors) {
  CostRelationRec unlisted;
  unlisted.objectName = UniString(u"Aussenwand");
  unlisted.costEntry = kEntry340;  // no component: not in the pop-up
  unlisted.factor = 7;
  unlisted.quantityField = 0;
  // The lists have to be read here, because the next statement copies relations 0 and 1 out of the
  // table. Open is then called with false, so that it does not read the file over the added
  // relation.
  ReadRelationListsAndDefinitionFiles();
  // The relation is passed last but ends up first: the name's rows are ordered by field row, here
  // 0, 2 and 16. That makes it row 1 of the list and moves entry 310 to row 3.
  ReplaceCostRelations(costLinks.relations, {costLinks.relations[0], costLinks.relations[1], unlisted},
                       UniString(u"Aussenwand"), UniString(u"Aussenwand"));
  user_.Do(Event::ClickRow(kRowsList, 3));  // entry 310, factor 2, floor area
  user_.Do(Event::ClickRow(kRowsList, 1));  // the unlisted entry
  user_.Check([&](int16_t d) {
    // The row itself is drawn with its own label. The editors still hold what the click on row 3
    // put there, factor 2 and not 7.
    EXPECT_EQ(Cell(kRowsList, 1, 1), u"Innenwände");
    EXPECT_EQ(Value(kEntryPopup), 1);
    EXPECT_DOUBLE_EQ(plat::ItemDouble(d, kFactorField), 2.0);
    EXPECT_EQ(Value(kTypePopup), 32608);
  });
  user_.Do(Event::CloseBox());
  user_.AnswerAlertWith(1);
  UniString text(u"Aussenwand");
  EXPECT_FALSE(Open(text, false));
}

struct EditCase {
  const char* what;
  std::vector<Event> events;
  // The entry, factor and field row that the relation must have after the events, followed by the
  // label that column 1 must show. What the events leave alone stays at 310, 2.00 and 16.
  int32_t entry;
  double factor;
  uint32_t fieldRow;
  std::u16string label;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

// Clicks a row, applies the events of the case, and then checks both places that an edit must
// reach: the drawn list and the relation table.
class CostRowEditing : public CostDialogTest, public ::testing::WithParamInterface<EditCase> {};

// Each edit of the selected row (row 2 of Aussenwand: 310, 2.00, floor area)
// is drawn and committed at once.
TEST_P(CostRowEditing, StoresDrawsAndCommits) {
  const EditCase& c = GetParam();
  // The click places the editors over the row, so it has to come before the events that set their
  // values.
  user_.Do(Event::ClickRow(kRowsList, 2));
  for (const Event& e : c.events) user_.Do(e);
  user_.Check([&](int16_t) {
    EXPECT_EQ(Cell(kRowsList, 2, 1), c.label);
    std::vector<CostRelationRec> rows = CostRowsOf(UniString(u"Aussenwand"));
    // The relation is searched for by its values and not taken by its index, since the table is
    // kept sorted and a new field row may move it.
    bool found = false;
    for (const CostRelationRec& r : rows)
      found = found || (r.costEntry == c.entry && r.factor == c.factor && r.quantityField == c.fieldRow);
    EXPECT_TRUE(found) << ::testing::PrintToString(Relations());
    // Still two relations, so the edit replaced the old one and did not add to it.
    EXPECT_EQ(rows.size(), 2u);
    // An edit that stored its values in place without sorting again would break this order.
    EXPECT_TRUE(std::is_sorted(costLinks.relations.begin(), costLinks.relations.end(), CostRelationLess));
  });
  user_.Do(Event::CloseBox());
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
}

// Entry positions 1 to 5 are 310, 320, 331, 332 and 333. Field position 4 of type 32608 is row 19,
// since position 1 is row 16. Type 32609 starts at field row 22, so choosing that type alone
// stores 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, CostRowEditing,
    ::testing::Values(
        EditCase{"factor 2.5", {Event::SetDouble(kFactorField, 2.5)}, kEntry310, 2.5, 16, u"Baugrube"},
        EditCase{"another entry", {Event::SetLong(kEntryPopup, 2)}, kEntry320, 2.0, 16, u"Gründung"},
        // Two entries share the label: the one the position was built from is stored.
        EditCase{"the second of two equal labels", {Event::SetLong(kEntryPopup, 4)}, kEntry332, 2.0, 16, u"Mauerwerk"},
        EditCase{"a label longer than 127 bytes", {Event::SetLong(kEntryPopup, 5)}, kEntry333, 2.0, 16,
                 std::u16string(kLongLabel.begin(), kLongLabel.end())},
        EditCase{"another field of the type", {Event::SetLong(kFieldPopup, 4)}, kEntry310, 2.0, 19, u"Baugrube"},
        // A new element type starts at its first field, which is stored.
        EditCase{"another element type", {Event::SetLong(kTypePopup, 32609)}, kEntry310, 2.0, 22, u"Baugrube"}));

TEST_F(CostDialogTest, ChangingTheElementTypeRefillsTheFieldPopup) {
  user_.Do(Event::ClickRow(kRowsList, 2));
  // Position 4 would still exist in the new type's list, which has four fields too. The 1 expected
  // below therefore shows that the position is reset, and not merely cut to the length of the
  // list.
  user_.Do(Event::SetLong(kFieldPopup, 4));
  user_.Do(Event::SetLong(kTypePopup, 32603));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Value(kFieldPopup), 1);
    // The pop-up's entries count from 0 here, so Text(0) is the field at position 1.
    auto fields = plat::QueryItem(kDialog, kFieldPopup)->iconPopup;
    ASSERT_EQ(fields.entries.size(), 4u);
    EXPECT_EQ(fields.Text(0), u"Wall surface, side A");
    EXPECT_EQ(Cell(kRowsList, 2, 6), u"Wall surface, side A");
  });
  user_.Do(Event::CloseBox());
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
}

// ---- Adding and removing rows ----------------------------------------------------------

TEST_F(CostDialogTest, TheOnlyRowOfANameStays) {
  user_.Do(Event::SelectRow(kNamesList, 2));  // Dach: one row
  user_.Do(Event::Click(kRemoveRow));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kKeepOneRow));
    EXPECT_EQ(List(kRowsList).Count(), 1);
    EXPECT_EQ(CostRowsOf(UniString(u"Dach")).size(), 1u);
  });
  // The refused removal left no change behind, so no answer to an alert is queued for Cancel.
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u""));
}

TEST_F(CostDialogTest, AddingAndRemovingRowsCommitsAndMovesTheSelection) {
  user_.Do(Event::Click(kAddRow));
  user_.Check([&](int16_t d) {
    ASSERT_EQ(List(kRowsList).Count(), 3);
    // The new row is appended to the list and selected, and the editors show it at once: entry
    // 310, factor 1 and the first field of type 32600.
    EXPECT_EQ(List(kRowsList).SelectedRow(), 3);
    EXPECT_EQ(Cell(kRowsList, 3, 1), u"Baugrube");
    EXPECT_EQ(Cell(kRowsList, 3, 2), u"1.00");
    EXPECT_EQ(Cell(kRowsList, 3, 6), u"Piece");
    EXPECT_EQ(Value(kTypePopup), 32600);
    EXPECT_DOUBLE_EQ(plat::ItemDouble(d, kFactorField), 1.0);
    // The row is in the relation table as soon as it is added, without a save.
    EXPECT_EQ(CostRowsOf(UniString(u"Aussenwand")).size(), 3u);
  });
  // Row 1 is the wall surface, field row 2. The rows left in the list are the floor area and then
  // the new row.
  user_.Do(Event::SelectRow(kRowsList, 1));
  user_.Do(Event::Click(kRemoveRow));
  user_.Check([&](int16_t) {
    ASSERT_EQ(List(kRowsList).Count(), 2);
    EXPECT_EQ(List(kRowsList).SelectedRow(), 1);
    std::vector<CostRelationRec> rows = CostRowsOf(UniString(u"Aussenwand"));
    ASSERT_EQ(rows.size(), 2u);
    // List and table differ in order here. The list shows the new row last, while the table sorts
    // it first because its field row 0 is below 16. A row's place in the list is therefore no
    // index into the table.
    EXPECT_EQ(rows[0].quantityField, 0u);  // the new row; the wall row went
    EXPECT_EQ(rows[1].quantityField, 16u);
  });
  user_.Do(Event::CloseBox());
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
}

TEST_F(CostDialogTest, NoRowWhenThePopupListsNoEntry) {
  // In the set "Leer" no entry has a component, so the pop-up lists none;
  // the status line names the set and which entries it would offer, from
  // the opening on.
  project_.Write("Merivo Data/CostRelations.txt", "Leer\r\nX;1;1;1.00\r\n");
  // The status text has three places marked "%T", and the loop fills the first one left on each
  // pass, so the parts must stand in the order of the text. A text with fewer places would make
  // replace throw, as find would return npos.
  std::u16string noEntry = StatusText(kNoEntryInSet);
  for (const char16_t* part : {u"Leer", u"3", u"4"}) noEntry.replace(noEntry.find(u"%T"), 2, part);
  user_.Check([&](int16_t) {
    // -1 stands for no entry to offer. Adding a row and making a new name both need a first entry
    // for their default row, so both are refused below.
    EXPECT_EQ(costLinks.firstListedEntry, -1);
    EXPECT_EQ(List(kNamesList).SelectedRow(), 1);
    EXPECT_EQ(Status(), noEntry);
  });
  user_.Do(Event::Click(kAddRow));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), noEntry);
    EXPECT_EQ(List(kRowsList).Count(), 1);
  });
  user_.Do(Event::Click(kNewName));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), noEntry);
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"X"});
  });
  // With no name selected, adding a row asks for a name first: that message comes before the one
  // about the set without entries.
  user_.Do(Event::SelectRow(kNamesList, 0));
  user_.Do(Event::Click(kAddRow));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kSelectName)); });
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u"X"));
  // The file counts quantity fields from 1 and the table from 0, so the line "X;1;1;1.00" reads as
  // field row 0.
  EXPECT_EQ(Relations(), std::vector<std::string>{"X;1;0;1.00"});
}

// ---- Names -----------------------------------------------------------------------------

TEST_F(CostDialogTest, ANewNameIsNeverAListedOneAndStartsWithTheDefaultRow) {
  project_.Write("Merivo Data/CostRelations.txt", "DIN 276\r\n__MV_1__;1;1;1.00\r\n");
  // __MV_0__ is taken by a library part, __MV_1__ is listed.
  project_.Write("Elsewhere/__MV_0__.lpo",
                 "merivo-lpo 1\ntype 7\ncreation-flag 0\nname 8\n__MV_0__\nparent 0\n\nend\n");
  // The project is started again so that it takes in the library part written just above.
  project_.Start();
  AddDeletedObject(UniString(u"__MV_1__"), true);  // free again for the side, but listed
  user_.Do(Event::Click(kNewName));
  user_.Check([&](int16_t d) {
    // Number 0 is passed over because a part has the name and number 1 because the list has it, so
    // the new name gets number 2 and is selected in row 2.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"__MV_1__", u"__MV_2__"}));
    EXPECT_EQ(List(kNamesList).SelectedRow(), 2);
    EXPECT_EQ(plat::ItemText(d, kNameEdit), u"__MV_2__");
    ASSERT_EQ(List(kRowsList).Count(), 1);
    EXPECT_EQ(Cell(kRowsList, 1, 1), u"Baugrube");
    EXPECT_EQ(Cell(kRowsList, 1, 2), u"1.00");
    EXPECT_EQ(Cell(kRowsList, 1, 6), u"Piece");
    std::vector<CostRelationRec> rows = CostRowsOf(UniString(u"__MV_2__"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].costEntry, kEntry310);
    EXPECT_EQ(rows[0].factor, 1.0);
    EXPECT_EQ(rows[0].quantityField, 0u);
    // The set pop-up is disabled while the table holds relations; with an empty table it can be
    // used.
    EXPECT_FALSE(plat::QueryItem(d, kSetPopup)->enabled);
  });
  user_.Do(Event::Click(kCancel));
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u""));
}

TEST_F(CostDialogTest, DeletingTheLastNameLeavesAnEmptyListAndOkAsksForAName) {
  // "Dach" is the last name of the list, so there is none after it to take over the selection,
  // which moves to "Aussenwand" in row 1.
  user_.Do(Event::SelectRow(kNamesList, 2));
  user_.Do(Event::Click(kDeleteName));
  user_.Check([&](int16_t d) {
    EXPECT_EQ(Status(), StatusText(kNameDeleted));
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Aussenwand"});
    EXPECT_EQ(List(kNamesList).SelectedRow(), 1);
    EXPECT_EQ(List(kRowsList).Count(), 2);
    // The editors show the newly selected name's row, not the deleted one's.
    EXPECT_EQ(Value(kEntryPopup), 1);
    EXPECT_EQ(plat::ItemText(d, kNameEdit), u"Aussenwand");
  });
  user_.Do(Event::Click(kDeleteName));
  user_.Check([&](int16_t d) {
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(List(kRowsList).Count(), 0);
    EXPECT_TRUE(costLinks.relations.empty());
    // Without a name there is no row to edit, so the row editors are hidden.
    EXPECT_FALSE(plat::ItemShown(d, kEntryPopup));
  });
  user_.Do(Event::Click(kOk));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kSelectName)); });
  user_.Do(Event::Click(kCancel));
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Dach"));
}

struct RenameCase {
  const char* what;
  std::u16string name;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.what; }

// Tries to rename "Aussenwand" to the name of the case and checks that the names, the relations
// and the record of deleted objects stay as they were.
class CostRenameRefused : public CostDialogTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(CostRenameRefused, WithStatusOneAndNothingChanged) {
  // This part exists in the library, but the relation list has no such name, so looking through
  // the names list alone would not find the clash.
  project_.Write("Library/Fremd.lpo", "merivo-lpo 1\ntype 7\ncreation-flag 0\nname 5\nFremd\nparent 0\n\nend\n");
  project_.Start();
  user_.Do(Event::ClickRow(kNamesList, 1));  // places the edit field
  user_.Do(Event::SetText(kNameEdit, GetParam().name));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kRenameRefused));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Aussenwand", u"Dach"}));
    EXPECT_EQ(CostRowsOf(UniString(u"Aussenwand")).size(), 2u);
    // A rename that goes through records the old name as deleted, so a refused one must leave no
    // record here.
    EXPECT_TRUE(deletedObjects.empty());
  });
  // A click on the names list keeps the refusal's text.
  user_.Do(Event::Click(kNamesList));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kRenameRefused)); });
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u"Aussenwand"));
}

// A semicolon separates the fields of a line in the relation list, and a name is also the file
// name of its library part, which is why a path or ".." cannot be a name. The cases are numbered
// because test names may not hold spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CostRenameRefused,
                         ::testing::Values(RenameCase{"a foreign library part's name", u"Fremd"},
                                           RenameCase{"a listed name", u"Dach"},
                                           RenameCase{"a listed name but for letter case", u"DACH"},
                                           RenameCase{"a name with a semicolon", u"Wand;2"},
                                           RenameCase{"a path", u"../Wand"},
                                           RenameCase{"a folder name", u".."},
                                           RenameCase{"a name of 256 units", std::u16string(256, u'w')}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(CostDialogTest, ARenameMovesTheRelationsAndKeepsTheListSorted) {
  user_.Do(Event::ClickRow(kNamesList, 1));
  user_.Do(Event::SetText(kNameEdit, u"Zwischenwand"));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Dach", u"Zwischenwand"}));
    // The new name sorts behind "Dach", and the selection moves with it from row 1 to row 2.
    EXPECT_EQ(List(kNamesList).SelectedRow(), 2);
    EXPECT_EQ(CostRowsOf(UniString(u"Zwischenwand")).size(), 2u);
    EXPECT_TRUE(CostRowsOf(UniString(u"Aussenwand")).empty());
    // A rename removes the old name's object, so the old name is entered among the deleted ones.
    ASSERT_EQ(deletedObjects.size(), 1u);
    EXPECT_EQ(deletedObjects[0].name, UniString(u"Aussenwand"));
  });
  user_.Do(Event::Click(kCancel));
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
  // Cancel undoes both halves of the rename: the relations have their old name again and the
  // record of the deleted object is gone.
  EXPECT_EQ(costLinks.relations.size(), 3u);
  EXPECT_EQ(costLinks.relations[0].objectName, UniString(u"Aussenwand"));
  EXPECT_TRUE(deletedObjects.empty());
}

// ---- Cancel, close and the snapshot -------------------------------------------------------

TEST_F(CostDialogTest, CancelWithoutChangesAsksNothing) {
  // Selecting another name is no change, so Cancel closes without an alert.
  user_.Do(Event::SelectRow(kNamesList, 2));
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u"Aussenwand"));
  EXPECT_TRUE(user_.alerts.empty());
  EXPECT_EQ(costLinks.relations.size(), 3u);
}

TEST_F(CostDialogTest, AClickOnTheRowsListCountsAsAChange) {
  // The answers are used in the order they are queued: the first Cancel gets 2 and the dialog
  // stays open, the second gets 1 and it closes.
  user_.AnswerAlertWith(2);  // stay
  user_.AnswerAlertWith(1);
  user_.Do(Event::ClickRow(kRowsList, 1));
  user_.Do(Event::Click(kCancel));
  // Runs between the two Cancels, so one alert has been shown by then.
  user_.Check([&](int16_t) { EXPECT_EQ(user_.alerts, std::vector<int16_t>{kChangedAlert}); });
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u"Aussenwand"));
  EXPECT_EQ(user_.alerts.size(), 2u);
}

TEST_F(CostDialogTest, CancelAfterASaveBringsBackTheSavedTable) {
  user_.Do(Event::ClickRow(kRowsList, 2));
  user_.Do(Event::SetDouble(kFactorField, 4));
  // Saving makes the current table the one that Cancel goes back to. The factor 4 set before it
  // stays, and the 9 set after it is dropped.
  user_.Do(Event::Click(kSave));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kSaved)); });
  user_.Do(Event::SetDouble(kFactorField, 9));
  user_.Do(Event::Click(kCancel));
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u"Aussenwand"));
  EXPECT_EQ(Relations(), (std::vector<std::string>{"Aussenwand;3;2;1.00", "Aussenwand;1;16;4.00", "Dach;7;22;1.50"}));
}

// ---- Data folder ------------------------------------------------------------------------------

TEST_F(CostDialogTest, AFolderWithoutAListEmptiesTheTableAndWritesANewList) {
  user_.AnswerFolderWith(project_.Folder() / "Other");
  user_.Do(Event::Click(kFolderButton));
  user_.Check([&](int16_t d) {
    EXPECT_TRUE(costLinks.relations.empty());
    EXPECT_TRUE(Names().empty());
    // The table is empty now, so a set can be chosen again.
    EXPECT_TRUE(plat::QueryItem(d, kSetPopup)->enabled);
    EXPECT_EQ(Status(), StatusText(kSaved));
    // The new list consists of its head line alone, the name of the current set.
    EXPECT_EQ(ReadFile("Other/CostRelations.txt"), "DIN 276\r\n");
  });
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u"Aussenwand"));
  // The empty table was saved when the folder was taken, so Cancel finds no change to ask about
  // and does not bring the old folder's relations back.
  EXPECT_TRUE(user_.alerts.empty());
  EXPECT_TRUE(costLinks.relations.empty());
  // The folder dialog was opened once and started at the folder in use until then.
  ASSERT_EQ(user_.folderPresets.size(), 1u);
  EXPECT_EQ(UniString(user_.folderPresets[0]).ToUtf8(), (project_.Folder() / "Merivo Data").string());
}

TEST_F(CostDialogTest, AFolderWithAReadableListTakesItsTableAndSet) {
  project_.Write("Other/CostRelations.txt", "Ausbau\r\nMoebel;1;1;3.00\r\n");
  user_.AnswerFolderWith(project_.Folder() / "Other");
  user_.Do(Event::Click(kFolderButton));
  user_.Check([&](int16_t d) {
    // The list's field 1 is field row 0 in the table, and its head line "Ausbau" selects set 2.
    EXPECT_EQ(Relations(), std::vector<std::string>{"Moebel;1;0;3.00"});
    EXPECT_EQ(costLinks.listDataSet, 2);
    EXPECT_EQ(Value(kSetPopup), 2);
    EXPECT_FALSE(plat::QueryItem(d, kSetPopup)->enabled);
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Moebel"});
    EXPECT_EQ(List(kNamesList).SelectedRow(), 0);
  });
  // Cancel brings back what the new folder holds, never the old folder's table.
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u""));
  EXPECT_EQ(Relations(), std::vector<std::string>{"Moebel;1;0;3.00"});
  // Taking over a readable list does not write to it.
  EXPECT_EQ(ReadFile("Other/CostRelations.txt"), "Ausbau\r\nMoebel;1;1;3.00\r\n");
}

struct UnreadableCase {
  const char* what;
  std::string bytes;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.what; }

// Chooses a folder whose list cannot be read and checks that the bytes survive twice, in the list
// and in a copy, while the table and set in use stay as they are.
class CostUnreadableList : public CostDialogTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(CostUnreadableList, KeepsItsBytesAndTheTableAndSet) {
  const std::string& bytes = GetParam().bytes;
  project_.Write("Other/CostRelations.txt", bytes);
  user_.AnswerFolderWith(project_.Folder() / "Other");
  // The reader makes the set 1 when the list names none of the project.
  user_.Check([&](int16_t) { costLinks.listDataSet = 2; });
  user_.Do(Event::Click(kFolderButton));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kUnreadableListKept));
    EXPECT_EQ(ReadFile("Other/CostRelations.txt"), bytes);
    EXPECT_EQ(ReadFile("Other/CostRelations.txt.unreadable"), bytes);
    // Set 2 was put in before the folder was chosen. A 1 here would mean that the failed read had
    // left its own set behind.
    EXPECT_EQ(costLinks.listDataSet, 2);
    EXPECT_EQ(Value(kSetPopup), 2);
    EXPECT_EQ(costLinks.relations.size(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Aussenwand", u"Dach"}));
  });
  // A save may now write over the list: its bytes are kept beside it.
  user_.Do(Event::Click(kSave));
  user_.Check([&](int16_t) {
    // The saved list starts with the name of set 2, "Ausbau" and its line end, which together are
    // 8 bytes.
    EXPECT_EQ(ReadFile("Other/CostRelations.txt").substr(0, 8), "Ausbau\r\n");
    EXPECT_EQ(ReadFile("Other/CostRelations.txt.unreadable"), bytes);
  });
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u""));
}

// The length 8 is given because the bytes start with a zero byte: without it the string would end
// there and be empty.
INSTANTIATE_TEST_SUITE_P(Cases, CostUnreadableList,
                         ::testing::Values(UnreadableCase{"a set the project lacks", "Rohbau\r\nA;1;1;1.00\r\n"},
                                           UnreadableCase{"damaged bytes", std::string("\x00\xff\x01;;\r\n\x80", 8)}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(CostDialogTest, AnUnreadableListWhoseBytesCannotBeKeptLeavesTheFolder) {
  project_.Write("Other/CostRelations.txt", "Rohbau\r\n");
  // Every name for a copy is taken.
  project_.MakeFolder("Other/CostRelations.txt.unreadable");
  // Together with the plain name above, the numbers 2 to 99 make 99 names. Folders hold them, so
  // no copy can be written under them.
  for (int n = 2; n <= 99; ++n) project_.MakeFolder("Other/CostRelations.txt.unreadable-" + std::to_string(n));
  user_.AnswerFolderWith(project_.Folder() / "Other");
  user_.Do(Event::Click(kFolderButton));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kUnreadableListNotTaken));
    // Without a copy of the bytes the folder is not taken, so the data folder is still the old
    // one.
    EXPECT_EQ(costLinks.dataFolder, project_.At("Merivo Data"));
    EXPECT_EQ(ReadFile("Other/CostRelations.txt"), "Rohbau\r\n");
  });
  // This save goes to the old folder. Had the new one been taken, it would have written over the
  // list compared at the end.
  user_.Do(Event::Click(kSave));
  user_.Do(Event::Click(kCancel));
  EXPECT_FALSE(Open(u""));
  EXPECT_EQ(ReadFile("Other/CostRelations.txt"), "Rohbau\r\n");
}

// ---- Rebuild ---------------------------------------------------------------------------------

TEST_F(CostDialogTest, ARebuildSelectsNothingAndCancelBringsBackTheLoadedTable) {
  user_.Do(Event::ClickRow(kRowsList, 2));
  user_.Do(Event::SetDouble(kFactorField, 5));
  // Writes the relations to the property objects, so the rebuild below has the factor 5 to read
  // back.
  user_.Do(Event::Click(kGenerateAll));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kGenerated)); });
  user_.AnswerAlertWith(1);
  user_.Do(Event::Click(kRebuild));
  user_.Check([&](int16_t d) {
    // The factor 5.00 comes from the objects, as the changed table was not saved to the list.
    EXPECT_EQ(Relations(), (std::vector<std::string>{"Aussenwand;3;2;1.00", "Aussenwand;1;16;5.00", "Dach;7;22;1.50"}));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Aussenwand", u"Dach"}));
    EXPECT_EQ(List(kNamesList).SelectedRow(), 0);
    EXPECT_EQ(List(kRowsList).Count(), 0);
    EXPECT_FALSE(plat::ItemShown(d, kEntryPopup));
  });
  user_.Do(Event::Click(kCancel));
  // Cancel asks nothing after a rebuild, yet it restores the table as it was loaded, with factor
  // 2.00.
  EXPECT_FALSE(Open(u"Aussenwand"));
  EXPECT_EQ(user_.alerts, std::vector<int16_t>{kChangedAlert});  // the rebuild's, not Cancel's
  EXPECT_EQ(Relations(), (std::vector<std::string>{"Aussenwand;3;2;1.00", "Aussenwand;1;16;2.00", "Dach;7;22;1.50"}));
}

// ---- First load ------------------------------------------------------------------------------

TEST_F(CostDialogTest, AFirstLoadCancelledInTheChooserClosesAsCancelled) {
  // No set of the default name: the chooser asks.
  project_.Write("listdata.txt", "set Anderes\n1 1 x\n");
  project_.Start();
  // -1 stands for no set chosen yet, so opening has to find one by name or ask for it.
  costLinks.listDataSet = -1;
  UniString text(u"Dach");
  EXPECT_FALSE(Open(text, false));
  EXPECT_EQ(text, UniString(u"Dach"));
  EXPECT_EQ(costLinks.listDataSet, -1);
  EXPECT_EQ(user_.eventsAsked, 1);  // the chooser's; dialog 32501 closed without input
}

TEST_F(CostDialogTest, AFirstLoadCancelledInTheFolderDialogClosesAsCancelled) {
  costLinks.dataFolder = Location();
  UniString text(u"Dach");
  EXPECT_FALSE(Open(text, false));
  // No folder answer is queued, which cancels the folder dialog. It was shown once, with an empty
  // preset because there was no folder to start from.
  EXPECT_EQ(user_.folderPresets, std::vector<std::u16string>{u""});
  // The dialog closed before it asked for a single event.
  EXPECT_EQ(user_.eventsAsked, 0);
}

TEST_F(CostDialogTest, AFirstLoadWithoutFolderTakesTheChosenFolder) {
  costLinks.dataFolder = Location();
  user_.AnswerFolderWith(project_.Folder() / "Merivo Data");
  user_.Check([&](int16_t d) {
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Aussenwand", u"Dach"}));
    EXPECT_EQ(List(kNamesList).SelectedRow(), 2);
    EXPECT_FALSE(plat::QueryItem(d, kSetPopup)->enabled);
  });
  // After the folder is chosen, opening goes on as usual with "Dach" selected, so OK returns it.
  user_.Do(Event::Click(kOk));
  UniString text(u"Dach");
  EXPECT_TRUE(Open(text, false));
}

// ---- A names list that cannot show every name --------------------------------------------------

TEST_F(CostDialogTest, MoreNamesThanTheListHoldsAreShownAsFarAsTheyFit) {
  costLinks.relations.clear();
  // The names run from N00000 to N32768, two more than the 32767 rows the list can show. That
  // count is the largest value of an int16_t.
  for (int n = 0; n < 32769; ++n) {
    CostRelationRec r;
    char name[16];
    // Five digits with leading zeros make the order of the names the order of their numbers, so
    // the table is built already sorted.
    std::snprintf(name, sizeof name, "N%05d", n);
    r.objectName = UniString::FromUtf8(name);
    r.costEntry = 1;
    r.factor = 1;
    costLinks.relations.push_back(r);
  }
  user_.Check([&](int16_t) {
    EXPECT_EQ(List(kNamesList).Count(), 32767);
    // Rows count from 1 and names from 0, so row 32767 shows N32766.
    EXPECT_EQ(Cell(kNamesList, 32767, 1), u"N32766");
    EXPECT_EQ(List(kNamesList).SelectedRow(), 0);  // N32768 is not shown
    EXPECT_EQ(Status(), StatusText(kNamesListFull));
  });
  user_.Do(Event::Click(kNewName));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kNamesListFull));
    // The new name is refused because it could not be shown and selected, and no relation is added
    // for it.
    EXPECT_EQ(costLinks.relations.size(), 32769u);
  });
  user_.Do(Event::Click(kCancel));
  UniString text(u"N32768");
  EXPECT_FALSE(Open(text, false));
}

}  // namespace
}  // namespace mv::test
