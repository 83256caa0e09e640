// The link dialog building blocks, the pop-up entry tables and the list-data
// set chooser, against the platform's real dialog manager and the simulated
// host's list data, with the add-on's own dialog resources.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "case_names.h"
#include "dialog_user.h"
#include "dialogs/ava_link_dialog.h"
#include "dialogs/ava_rows.h"
#include "dialogs/link_dialog_blocks.h"
#include "dialogs/list_data_set_chooser.h"
#include "dialogs/save_status.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "host_project.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_texts.h"
#include "propertyobjects/popup_tables.h"

namespace fs = std::filesystem;
namespace plat = merivo::platform;

namespace mv {
namespace {

// A user that runs checks inside the open dialog, then has no more input.
class CheckingUser : public plat::DialogUser {
 public:
  std::function<void(int16_t)> check;
  // Handed out one by one after check has run, so check sees the dialog as it opened, before the
  // first event changes it.
  std::vector<plat::DialogEvent> events;
  std::vector<std::string> rejected;
  std::optional<plat::DialogEvent> NextEvent(int16_t dialog) override {
    if (check) {
      // The member is emptied before the call, so a request for input made while the check runs
      // cannot start it a second time. The explicit null matters because a moved-from
      // std::function is left in an unspecified state.
      auto c = std::move(check);
      check = nullptr;
      c(dialog);
    }
    if (events.empty()) return std::nullopt;
    plat::DialogEvent e = events.front();
    events.erase(events.begin());
    return e;
  }
  int16_t AnswerAlert(const plat::AlertRequest&) override { return 1; }
  std::optional<std::u16string> AnswerOpenFile(const plat::OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> AnswerFolder(const std::u16string&) override { return std::nullopt; }
  void Rejected(const std::string& reason) override { rejected.push_back(reason); }
};

// Turns a click into the number of the clicked item and answers 0 to every other message, so the
// dialog gets no behavior of its own from the callback.
int16_t PassiveCallback(int16_t message, int16_t, int16_t item, intptr_t) {
  return message == MsgClick ? item : 0;
}

// Parsed back from the bytes a control holds.
struct TableEntry {
  std::u16string text;
  uint32_t flags;
  uint32_t value;
  uint16_t iconId;
  int64_t module;
};

// Decodes a pop-up table from raw bytes, so the tests compare what the control holds and not what
// the builder meant to write. Bytes shorter than a header give an empty result and leave width
// unwritten.
std::vector<TableEntry> Entries(std::span<const uint8_t> bytes, uint32_t* width = nullptr) {
  std::vector<TableEntry> out;
  if (bytes.size() < MV_ICON_POPUP_HEADER_BYTES) return out;
  MvIconPopupHeader header;
  // Copied out with memcpy because a byte span promises no alignment for the header structure; the
  // entries below are read the same way.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (width) *width = header.entryWidth;
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    size_t at = MV_ICON_POPUP_HEADER_BYTES + MV_ICON_POPUP_ENTRY_BYTES * i;
    // A table whose header counts more entries than its bytes hold yields just the complete ones,
    // so the size checks in the tests expose a wrong count without a read past the end.
    if (at + MV_ICON_POPUP_ENTRY_BYTES > bytes.size()) break;
    MvIconPopupEntry e;
    std::memcpy(&e, bytes.data() + at, sizeof e);
    // The text is read up to its first zero unit, so an entry has to carry its terminator inside
    // the text array.
    out.push_back({std::u16string(reinterpret_cast<const char16_t*>(e.text)), e.flags, e.value, e.iconId, e.module});
  }
  return out;
}

class DialogBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets are numbered from 1 in file order, so Teil is 2 and Leer is 4. A row starting with 3
    // names in its last column the entry it gives a component to: in Teil, 310 and 430 have one,
    // while 390 and 320 have none.
    project_.Write("listdata.txt",
        "set DIN 276\n1 310 E310\n1 320 E320\n1 410 E410\n1 330 E330\n"
           "3 310.1 310\n3 320.1 320\n3 410.1 410\n3 330.1 330\n"
           "set Teil\n1 390 X\n1 310 E310\n1 320 E320\n1 430 E430\n3 310.1 310\n3 430.1 430\n"
           "set Wechsel\n1 31 A1\n1 41 B1\n1 32 A2\n1 42 B2\n1 33 A3\n1 43 B3\n1 34 A4\n1 44 B4\n"
           "3 a 31\n3 b 41\n3 c 32\n3 d 42\n3 e 33\n3 f 43\n3 g 34\n3 h 44\n"
           "set Leer\n");
    // A copy of the host's table, so a test can replace one function in it while the host's own
    // table keeps the original to forward to.
    table_ = *merivo::host::HostServices::Table();
    project_.Start(&table_);
    test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
    plat::SetDialogUser(&user_);
    // These and the following objects are globals shared by all tests in the program, so each test
    // starts by setting them to known values.
    resourceTexts.groupPrefix1 = "3";
    resourceTexts.groupPrefix2 = "4";
    avaLinks = LinkAVAPropertiesRec();
    costLinks = LinkCostPropertiesRec();
    deletedObjects.clear();
    quantityFields.clear();
    // The order of the rows matters: fields of one type lie next to each other, and the tests use
    // both the row index (0 to 5) and the position within a type (from 1). R3 is row 4 and
    // position 3.
    for (auto [icon, name] : std::vector<std::pair<uint16_t, const char16_t*>>{
             {32603, u"W1"}, {32603, u"W2"}, {32608, u"R1"}, {32608, u"R2"}, {32608, u"R3"}, {32605, u"D1"}}) {
      MengenfeldRec f;
      f.name = UniString(name);
      f.elementIcon = icon;
      quantityFields.push_back(f);
    }
    // Called after avaLinks.items has been replaced, here and in the item table tests, before any
    // table is built from the items.
    AVAItemsChanged();
  }

  void TearDown() override {
    // The dialog manager holds a pointer to user_, which dies with the fixture, so it is taken
    // back here.
    plat::SetDialogUser(nullptr);
    test::CloseResources();
  }

  // Opens a dialog of the add-on, runs `check` inside it and closes it.
  void InDialog(int16_t dialogId, std::function<void(int16_t)> check) {
    // Without this flag a dialog that fails to open would skip every expectation in check and the
    // test would pass. A failed ASSERT inside check leaves just check, so the flag is still set
    // and the ASSERT is the failure reported.
    bool ran = false;
    user_.check = [&](int16_t dialog) {
      check(dialog);
      ran = true;
    };
    // The call returns when the dialog has ended, which is why the lambda above may capture locals
    // by reference.
    ModalDialog(dialogId, MV_NO_RES_MODULE, &PassiveCallback, 0);
    EXPECT_TRUE(ran) << "dialog " << dialogId << " did not open";
  }

  void FillNames(int16_t dialog, int16_t list, std::vector<const char16_t*> names) {
    // Item 0 stands for all rows, so a list can be refilled for the next case within one open
    // dialog.
    ListDeleteItem(dialog, list, 0);
    for (const char16_t* n : names) {
      ListInsertItem(dialog, list, -1);
      // The new row was added at the end, so the item count is its number.
      ListSetTabItemText(dialog, list, ListGetItemCount(dialog, list), 1, UniString(n));
    }
  }

  test::HostProject project_;
  MvHostFunctionTable table_;
  CheckingUser user_;
};

// Checks the two lookups side by side: where a name belongs in the sorted list, and which row
// already holds it.
TEST_F(DialogBlocks, NamePositionsInTheSortedList) {
  struct Case {
    std::vector<const char16_t*> list;
    const char16_t* name;
    // The row, counted from 1, before which the name goes: Q in P, R gives 2. A name already
    // present gives its own row, and -1 means the name is empty or belongs after the last row, as
    // S does.
    int16_t position;
    // The row holding exactly this name, or -1. Ca sorts between C and D, so it has position 4 but
    // no row.
    int16_t row;
  };
  const Case cases[] = {
      {{}, u"Q", -1, -1},           {{u"P", u"R"}, u"", -1, -1},  {{u"P", u"R"}, u"Q", 2, -1},
      {{u"P", u"R"}, u"S", -1, -1}, {{u"P", u"R"}, u"P", 1, 1},   {{u"P", u"R"}, u"R", 2, 2},
      {{u"P", u"R"}, u"A", 1, -1},  {{u"A", u"B", u"C", u"D", u"E"}, u"D", 4, 4},
      {{u"A", u"B", u"C", u"D", u"E"}, u"Ca", 4, -1},
  };
  InDialog(32502, [&](int16_t d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(UniString(c.name).ToUtf8());
      FillNames(d, kAvaLinkDialog.namesList, c.list);
      EXPECT_EQ(NameInsertPosition(d, kAvaLinkDialog.namesList, UniString(c.name)), c.position);
      EXPECT_EQ(FindNameRow(d, kAvaLinkDialog.namesList, UniString(c.name)), c.row);
    }
  });
}

TEST_F(DialogBlocks, StatusLine) {
  InDialog(32502, [](int16_t d) {
    UniString saved;
    // The expected text is read from the same resource, so rewording the string does not break the
    // test. ASSERT stops here because the comparisons below mean nothing without it.
    ASSERT_TRUE(GetResourceString(32602, 10, saved));
    ShowStatus(d, 3, 32602, 10);
    EXPECT_EQ(GetItemText(d, 3), saved);
    ShowStatus(d, 3, 32602, 0xFFFF);  // keeps the text
    EXPECT_EQ(GetItemText(d, 3), saved);
    ShowStatus(d, 3, 32602, 999);     // a missing string keeps it too
    EXPECT_EQ(GetItemText(d, 3), saved);
    ShowStatus(d, 3, 32602, 0);
    EXPECT_EQ(GetItemText(d, 3), UniString());
    // The line was already empty after the previous step, so it needs some text for the next check
    // to show that a string list of 0 clears it.
    SetItemText(d, 3, UniString(u"x"));
    ShowStatus(d, 3, 0, 5);
    EXPECT_EQ(GetItemText(d, 3), UniString());
  });
}

// The status of a save: its own text, and the sentence of a version that
// could not be kept after it, once, whatever the save's text is.
TEST_F(DialogBlocks, SaveOutcomeStatus) {
  // Uses EXPECT because a fatal ASSERT needs a function returning void, and this lambda returns
  // the text.
  auto text = [](uint16_t code) {
    UniString t;
    EXPECT_TRUE(GetResourceString(32602, code, t)) << code;
    return t.ToUtf8();
  };
  const std::string notKept = " " + text(29);
  std::string withNames = text(28);
  // The names replace the placeholder, joined by a comma and a space. If the resource had no %T,
  // find would give npos and replace would throw, failing the test.
  withNames.replace(withNames.find("%T"), 2, "Dach, Wand");
  struct Case {
    const char* what;
    bool written, merged, notKept;
    std::vector<UniString> conflicts;
    std::string shown;
  };
  // The conflicts decide before the merged flag: a merged save with conflicting names shows text
  // 28 and not 27. A save that was not written shows text 16.
  const Case cases[] = {
      {"saved", true, false, false, {}, text(10)},
      {"saved, the version not kept", true, false, true, {}, text(10) + notKept},
      {"merged", true, true, false, {}, text(27)},
      {"merged, the version not kept", true, true, true, {}, text(27) + notKept},
      {"conflicts", true, true, false, {UniString(u"Dach"), UniString(u"Wand")}, withNames},
      {"conflicts, the version not kept", true, true, true, {UniString(u"Dach"), UniString(u"Wand")},
       withNames + notKept},
      {"not saved", false, false, false, {}, text(16)},
  };
  InDialog(32502, [&](int16_t d) {
    for (const Case& c : cases) {
      ListSave saved;
      saved.written = c.written;
      saved.merged = c.merged;
      saved.versionNotKept = c.notKept;
      saved.conflicts = c.conflicts;
      // A text that no case expects, so a call that leaves the status line alone fails in every
      // case, and nothing carries over from the case before.
      SetItemText(d, kAvaLinkDialog.statusItem, UniString(u"before"));
      ShowSaveOutcome(d, kAvaLinkDialog, saved);
      EXPECT_EQ(GetItemText(d, kAvaLinkDialog.statusItem).ToUtf8(), c.shown) << c.what;
    }
  });
}

// Makes a relation that differs from others just by name and occurrence; the occurrence then
// serves the tests as its identity.
AVARelationRec Rel(const char16_t* name, uint32_t occurrence) {
  AVARelationRec r;
  r.objectName = UniString(name);
  r.fileName = UniString(u"f.txt");
  r.itemOccurrence = occurrence;
  return r;
}

TEST_F(DialogBlocks, NamesListSelectsTheCurrentNameAndLoadsItsRows) {
  // Sorted by name with repeats: five relations must give three name rows, and C owns the
  // occurrences 3 and 4.
  std::vector<AVARelationRec> table = {Rel(u"A", 0), Rel(u"A", 1), Rel(u"B", 2), Rel(u"C", 3), Rel(u"C", 4)};
  InDialog(32502, [&](int16_t d) {
    const LinkDialogItems& it = kAvaLinkDialog;
    // Static so that the draw lambda can reach it without a capture. It then outlives one run of
    // the test, hence the clear.
    static std::vector<uint32_t> drawn;
    drawn.clear();
    // Drawing relies on an order of steps: the row is inserted at the end and selected before draw
    // is called for it, which both expectations check for each row.
    DrawListRow<AVARelationRec> draw = [](int16_t dialog, int16_t listRow, const AVARelationRec& r) {
      drawn.push_back(r.itemOccurrence);
      EXPECT_EQ(listRow, ListGetItemCount(dialog, kAvaLinkDialog.rowsList));
      EXPECT_EQ(ListGetSelected(dialog, kAvaLinkDialog.rowsList, 1), listRow);
    };
    AvaLinkDialogState state;
    state.currentName = UniString(u"C");
    FillNamesList(it, state, table, draw);
    ASSERT_EQ(ListGetItemCount(d, it.namesList), 3);
    EXPECT_EQ(ListGetTabItemText(d, it.namesList, 1, 1), UniString(u"A"));
    EXPECT_EQ(ListGetTabItemText(d, it.namesList, 3, 1), UniString(u"C"));
    EXPECT_EQ(ListGetSelected(d, it.namesList, 1), 3);
    ASSERT_EQ(state.rows.size(), 2u);
    EXPECT_EQ(drawn, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(ListGetItemCount(d, it.rowsList), 2);
    EXPECT_EQ(ListGetSelected(d, it.rowsList, 1), 2);  // the last row stays selected

    // A name absent from the table must select nothing and also empty the rows list, which still
    // shows the two rows of C from the first fill.
    state = AvaLinkDialogState();
    state.currentName = UniString(u"X");
    FillNamesList(it, state, table, draw);
    EXPECT_EQ(ListGetItemCount(d, it.namesList), 3);
    EXPECT_EQ(ListGetSelected(d, it.namesList, 1), 0);
    EXPECT_EQ(ListGetItemCount(d, it.rowsList), 0);
  });
}

TEST_F(DialogBlocks, RowEditorsAndTheNameEditField) {
  // Both dialogs go through the same steps, each with its own item numbers and editor columns
  // taken from its LinkDialogItems.
  for (const LinkDialogItems* it : {&kAvaLinkDialog, &kCostLinkDialog}) {
    InDialog(it->dialog, [&](int16_t d) {
      std::vector<ListTabData> tabs;
      // Nine adjoining columns of 40 units, column index 2 running from 80 to 120, so that the
      // editors have columns to lie over.
      for (int16_t c = 0; c < 9; ++c) tabs.push_back({static_cast<int16_t>(c * 40), static_cast<int16_t>(c * 40 + 40), 0, 0, 0, 0});
      ListSetTabData(d, it->rowsList, tabs);
      // The editors are attached with a row present and selected.
      ListInsertItem(d, it->rowsList, -1);
      ListSelectItem(d, it->rowsList, 1);
      AttachRowEditors(*it, true);
      // This is a copy of the list's state, so the check after detaching has to query the item
      // again to see the change.
      auto list = plat::QueryItem(d, it->rowsList)->list;
      ASSERT_EQ(list.editors.size(), it->rowEditors.size());
      for (const RowEditor& e : it->rowEditors) {
        auto item = plat::QueryItem(d, e.item);
        EXPECT_EQ(item->placedOverList, it->rowsList);
        EXPECT_EQ(item->placedOverColumn, e.column);
      }
      AttachRowEditors(*it, false);
      EXPECT_TRUE(plat::QueryItem(d, it->rowsList)->list.editors.empty());

      ListInsertItem(d, it->namesList, -1);
      ListSelectItem(d, it->namesList, 1);
      // A name puts the edit field over the first column of the names list and fills it; the empty
      // name further down takes it off the list again, shown by a placedOverList of 0.
      PlaceNameEditField(*it, UniString(u"Wand"));
      EXPECT_EQ(plat::QueryItem(d, it->nameEdit)->placedOverColumn, 1);
      EXPECT_EQ(GetItemText(d, it->nameEdit), UniString(u"Wand"));
      PlaceNameEditField(*it, UniString());
      EXPECT_EQ(plat::QueryItem(d, it->nameEdit)->placedOverList, 0);
    });
  }
}

TEST_F(DialogBlocks, ElementTypeAndQuantityFieldTablesAsTheControlReadsThem) {
  InDialog(32502, [&](int16_t d) {
    const LinkDialogItems& it = kAvaLinkDialog;
    FillElementTypePopup(d, it.typePopup);
    uint32_t width = 0;
    auto types = Entries(IconPopupGetData(d, it.typePopup), &width);
    EXPECT_EQ(width, 40u);
    ASSERT_EQ(types.size(), 3u);
    // An element type entry carries its icon number as its value too, so reading the pop-up's
    // value gives the type directly. The icon is looked up in the add-on's own resource module.
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(types[i].flags, MV_ICON_POPUP_FLAGS_ICON);
      EXPECT_EQ(types[i].module, ResourceModule());
      EXPECT_EQ(types[i].iconId, types[i].value);
    }
    EXPECT_EQ(types[1].iconId, 32608);
    EXPECT_EQ(plat::QueryItem(d, it.typePopup)->iconPopup.type, 6);
    EXPECT_EQ(plat::QueryItem(d, it.typePopup)->iconPopup.style, 16);

    // Just the fields of the given type are listed, and their values count from 1 within that
    // type: R3 is row 4 of quantityFields but has value 3 here.
    FillQuantityFieldPopup(d, it.fieldPopup, 32608);
    auto fields = Entries(IconPopupGetData(d, it.fieldPopup), &width);
    EXPECT_EQ(width, 128u);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].text, u"R3");
    EXPECT_EQ(fields[2].value, 3u);
    EXPECT_EQ(fields[2].flags, MV_ICON_POPUP_FLAGS_TEXT);
    EXPECT_EQ(plat::QueryItem(d, it.fieldPopup)->iconPopup.type, 5);
  });
}

TEST_F(DialogBlocks, ShowQuantityFieldRefillsOnlyWhenTheTypeChanges) {
  InDialog(32502, [&](int16_t d) {
    const LinkDialogItems& it = kAvaLinkDialog;
    FillElementTypePopup(d, it.typePopup);
    // The first argument is a row of quantityFields. Row 4 has type 32608, whose fields start at
    // row 2, so the field pop-up shows 4 - 2 + 1 = 3.
    ShowQuantityField(4, d, it.typePopup, it.fieldPopup);  // the third room field
    EXPECT_EQ(GetItemLong(d, it.typePopup), 32608);
    EXPECT_EQ(GetItemLong(d, it.fieldPopup), 3);
    EXPECT_EQ(Entries(IconPopupGetData(d, it.fieldPopup)).size(), 3u);

    // With the type unchanged the field pop-up keeps whatever table it has.
    IconPopupTable marker;
    // Four entries, where the type has three fields, so the entry count tells whether the pop-up
    // was refilled.
    ASSERT_TRUE(marker.Allocate(4));
    marker.Header() = MvIconPopupHeader{128, 1, 4, {}, 0, {}};
    for (uint32_t i = 0; i < 4; ++i) marker.SetTextEntry(i, UniString(u"m"), MV_ICON_POPUP_FLAGS_TEXT, i + 1);
    SetIconPopupTable(d, it.fieldPopup, &marker);
    // Row 3 has the same type, so the four marker entries stay and just the selection moves to
    // position 2.
    ShowQuantityField(3, d, it.typePopup, it.fieldPopup);
    EXPECT_EQ(Entries(IconPopupGetData(d, it.fieldPopup)).size(), 4u);
    EXPECT_EQ(GetItemLong(d, it.fieldPopup), 2);

    // Row 0 has another type, so the marker table gives way to the two fields of 32603 and the
    // first one is selected.
    ShowQuantityField(0, d, it.typePopup, it.fieldPopup);
    EXPECT_EQ(GetItemLong(d, it.typePopup), 32603);
    EXPECT_EQ(Entries(IconPopupGetData(d, it.fieldPopup)).size(), 2u);
    EXPECT_EQ(GetItemLong(d, it.fieldPopup), 1);
  });
}

TEST_F(DialogBlocks, QuantityFieldIndexOfATypeAndPosition) {
  // Fixture rows: 0, 1 walls; 2, 3, 4 rooms; 5 the door, the last row.
  struct Case {
    const char* what;
    uint16_t type;
    int32_t position;
    // Empty where the function must return false.
    std::optional<uint32_t> index;
  };
  // The position is counted from the first row of the type, and the row found must still have that
  // type: room position 4 leads to 2 + 4 - 1 = 5, a row that exists but belongs to the door. The
  // largest int32_t checks that adding the position to a row cannot wrap round to a valid index.
  const Case cases[] = {
      {"first room field", 32608, 1, 2u},
      {"last room field", 32608, 3, 4u},
      {"position 0 is no field", 32608, 0, std::nullopt},
      {"position 0 of the first type", 32603, 0, std::nullopt},
      {"past the last room field: a door field", 32608, 4, std::nullopt},
      {"the only door field", 32605, 1, 5u},
      {"past the last row of the table", 32605, 2, std::nullopt},
      {"a negative position", 32603, -1, std::nullopt},
      {"a huge position", 32603, std::numeric_limits<int32_t>::max(), std::nullopt},
      {"a type without fields", 32609, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 99 lies outside the six rows, so a write on the failure path shows up.
    uint32_t index = 99;
    EXPECT_EQ(QuantityFieldIndex(c.type, c.position, index), c.index.has_value());
    EXPECT_EQ(index, c.index.value_or(99u));  // untouched on failure
  }
}

TEST_F(DialogBlocks, CommitRowsReplacesTheCurrentNamesRelations) {
  avaLinks.relations = {Rel(u"A", 0), Rel(u"B", 1)};
  // The same name is marked as deleted on both sides; committing rows for it on the AVA side may
  // lift that side's mark and must leave the cost side's.
  AddDeletedObject(u"B", false);
  AddDeletedObject(u"B", true);
  const LinkDialogSide<AvaDialogRun>& side = AvaLinkDialogSide();
  AvaDialogRun run;
  run.state.currentName = UniString(u"B");
  // The names in the rows differ from the current name on purpose: the commit stores them under B.
  // The occurrences are given as 7, 5, and the first one found after A is 5, so the order of the
  // rows is not simply taken over.
  run.state.rows = {Rel(u"ignored", 7), Rel(u"ignored", 5)};
  CommitRows(side, run);
  // A stays, the old relation of B goes and the two rows come in.
  ASSERT_EQ(avaLinks.relations.size(), 3u);
  EXPECT_EQ(avaLinks.relations[1].objectName, UniString(u"B"));
  EXPECT_EQ(avaLinks.relations[1].itemOccurrence, 5u);
  EXPECT_TRUE(run.state.modified);
  ASSERT_EQ(deletedObjects.size(), 1u);
  EXPECT_TRUE(deletedObjects[0].costSide);
}

// Fails for set 2 and passes every other request on. It forwards through the host's own table,
// since the table the test changes holds this very function and would call it again without end.
int32_t FailSecondSet(uint64_t ctx, MvListDataSetRecord* set) {
  if (set && set->setIndex == 2) return MV_ERR_GENERAL;
  return reinterpret_cast<MvHostFn_GetListDataSet>(
      merivo::host::HostServices::Table()->entries[MvHostIndex_GetListDataSet])(ctx, set);
}

TEST_F(DialogBlocks, SetPopupEntryNumbersStayTheSetIndices) {
  // A host that cannot return its second set.
  table_.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&FailSecondSet);
  // The changed table is handed over again after the replacement, before the pop-up is filled from
  // it.
  ReceiveHostTable(&table_);
  InDialog(32503, [&](int16_t d) {
    FillListDataSetPopup(d, kChooserSetPopup);
    auto popup = plat::QueryItem(d, kChooserSetPopup)->popup;
    ASSERT_EQ(popup.entries.size(), 4u);
    EXPECT_EQ(popup.entries[0], u"DIN 276");
    // The set that cannot be read keeps its place under its number. If it were skipped, Wechsel
    // would become entry 2 and choosing it would select the wrong set.
    EXPECT_EQ(popup.entries[1], u"(2)");
    EXPECT_EQ(popup.entries[2], u"Wechsel");
    EXPECT_EQ(popup.entries[3], u"Leer");
  });
}

struct CostTableCase {
  const char* what;
  int32_t set;
  const char* prefix1;
  const char* prefix2;
  std::vector<std::u16string> texts;  // u"-" for a separator
  // The number of the first listed entry within its set, counted from 1 and including the entries
  // left out: 2 for Teil, whose first entry 390 has no component. It is -1 when nothing is listed.
  int32_t firstListed;
};

// Lets GoogleTest print the case's description in place of the raw bytes of the structure.
void PrintTo(const CostTableCase& c, std::ostream* os) { *os << c.what; }

class CostEntryTable : public DialogBlocks, public ::testing::WithParamInterface<CostTableCase> {};

TEST_P(CostEntryTable, ListsGroupsWithSeparators) {
  const CostTableCase& c = GetParam();
  resourceTexts.groupPrefix1 = c.prefix1;
  resourceTexts.groupPrefix2 = c.prefix2;
  // Both globals are set before the build so that no case sees what the previous one left.
  currentGroupText.clear();
  costLinks.firstListedEntry = -1;
  auto table = BuildCostEntryTable(c.set);
  ASSERT_TRUE(table.has_value());
  // The size is exact, with no spare capacity in the bytes handed out: six entries, separators
  // included, take 3840 + 6 * 3488 = 24768 bytes.
  EXPECT_EQ(table->Bytes().size(), 3840u + 3488u * c.texts.size());
  std::vector<TableEntry> entries = Entries(table->Bytes());
  ASSERT_EQ(entries.size(), c.texts.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Separators take a number as well, so a value is the entry's position in the pop-up and not
    // its number in the set.
    EXPECT_EQ(entries[i].value, i + 1);
    if (c.texts[i] == u"-") {
      EXPECT_EQ(entries[i].flags, MV_ICON_POPUP_FLAGS_SEPARATOR) << i;
    } else {
      EXPECT_EQ(entries[i].flags, MV_ICON_POPUP_FLAGS_TEXT) << i;
      EXPECT_EQ(entries[i].text, c.texts[i]) << i;
    }
  }
  EXPECT_EQ(costLinks.firstListedEntry, c.firstListed);
}

// A separator marks each change of prefix between neighbors, and entries are not regrouped: E330
// follows E410 in the first set, so it gets a separator although group 3 came before. In the third
// set, eight alternating entries need seven separators, 15 in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CostEntryTable,
    ::testing::Values(
        CostTableCase{"groups follow the index order", 1, "3", "4",
                      {u"E310", u"E320", u"-", u"E410", u"-", u"E330"}, 1},
        CostTableCase{"empty prefixes list every entry with a component, no separator", 2, "", "",
                      {u"E310", u"E430"}, 2},
        CostTableCase{"entries without a component or prefix are left out", 2, "3", "4",
                      {u"E310", u"-", u"E430"}, 2},
        // Eight entries switching group each time: the table grows past its
        // first capacity (13), and the switch met when it is exactly full
        // still gets its separator.
        CostTableCase{"a growing table keeps every separator", 3, "3", "4",
                      {u"A1", u"-", u"B1", u"-", u"A2", u"-", u"B2", u"-", u"A3", u"-", u"B3", u"-", u"A4", u"-",
                       u"B4"},
                      1},
        CostTableCase{"no entries", 4, "3", "4", {}, -1}),
    testing::NamedByWhat());

TEST_F(DialogBlocks, ItemTableOfOneFile) {
  auto item = [](const char16_t* file, const char16_t* t1, const char16_t* t2) {
    NamedAVAItem i;
    i.fileName = UniString(file);
    i.item.text1 = UniString(t1);
    i.item.text2 = UniString(t2);
    return i;
  };
  avaLinks.items = {item(u"a.txt", u"one", u"eins"), item(u"b.txt", u"x", u"y"), item(u"a.txt", u"", u""),
                    item(u"a.txt", u"three", u"drei")};
  AVAItemsChanged();
  IconPopupTable none;
  // A file without items is no failure: the build succeeds and gives a bare header with no
  // entries.
  ASSERT_TRUE(BuildAVAItemTable(UniString(u"c.txt"), ItemText::Text1, none));
  EXPECT_EQ(none.Bytes().size(), 3840u);
  EXPECT_TRUE(Entries(none.Bytes()).empty());

  IconPopupTable text2;
  // Items of b.txt are skipped without using up a number, so the fourth item overall becomes entry
  // 3. The item with empty texts turns into a separator.
  ASSERT_TRUE(BuildAVAItemTable(UniString(u"a.txt"), ItemText::Text2, text2));
  auto entries = Entries(text2.Bytes());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, u"eins");
  EXPECT_EQ(entries[1].flags, MV_ICON_POPUP_FLAGS_SEPARATOR);
  EXPECT_EQ(entries[1].value, 2u);  // a separator still counts as a position
  EXPECT_EQ(entries[2].text, u"drei");
  EXPECT_EQ(entries[2].value, 3u);
}

// A table filled again, for the other text or another file, holds the bytes
// of one filled anew: nothing of an earlier, longer or larger fill remains.
TEST_F(DialogBlocks, ItemTableFilledAgainEqualsANewOne) {
  auto item = [](const char16_t* file, std::u16string t1, const char16_t* t2) {
    NamedAVAItem i;
    i.fileName = UniString(file);
    i.item.keyText = UniString(u"k");
    i.item.text1 = UniString(t1);
    i.item.text2 = UniString(t2);
    return i;
  };
  const std::u16string longText(1500, u'L');  // cut to 1023 units and a zero
  avaLinks.items = {item(u"a.txt", longText, u"lang"), item(u"a.txt", u"zwei und zwanzig", u"zw"),
                    item(u"a.txt", u"drei", u"d"),     item(u"b.txt", u"x", u"ein langer Text"),
                    item(u"b.txt", u"", u"")};
  AVAItemsChanged();
  IconPopupTable reused;
  // textsOnly: the table was just built for the same file with the other
  // text (as the dialog fills its two pop-ups), or, where it was not (c.txt
  // after b.txt), the table is built whole all the same.
  struct Fill {
    const char16_t* file;
    ItemText which;
    bool textsOnly;
  };
  // Each fill leaves something for the next to clear: the 1023 units of the long text lie under
  // the short "lang", and three entries of a.txt shrink to two for b.txt, then to none for c.txt.
  for (Fill f : {Fill{u"a.txt", ItemText::Text1, false}, Fill{u"a.txt", ItemText::Text2, false},
                 Fill{u"b.txt", ItemText::Text2, false}, Fill{u"a.txt", ItemText::Text1, false},
                 Fill{u"a.txt", ItemText::Text2, true}, Fill{u"a.txt", ItemText::Text1, true},
                 Fill{u"b.txt", ItemText::Text1, false}, Fill{u"b.txt", ItemText::Text2, true},
                 Fill{u"c.txt", ItemText::Text1, true}, Fill{u"c.txt", ItemText::Text1, false}}) {
    SCOPED_TRACE(::testing::Message() << UniString(f.file).ToUtf8() << (f.which == ItemText::Text1 ? " text1" : " text2")
                                      << (f.textsOnly ? ", texts only" : ""));
    IconPopupTable fresh;
    ASSERT_TRUE(BuildAVAItemTable(UniString(f.file), f.which, reused, f.textsOnly));
    // The reference table is new in each round and built without the texts-only shortcut.
    ASSERT_TRUE(BuildAVAItemTable(UniString(f.file), f.which, fresh));
    // Compares every byte, including those behind a text's terminating zero, which a comparison of
    // decoded entries would miss.
    EXPECT_TRUE(std::ranges::equal(reused.Bytes(), fresh.Bytes()));
  }
}

struct ChooserCase {
  const char* what;
  int32_t start;
  std::vector<plat::DialogEvent> events;
  int32_t shown;  // the entry the pop-up shows when the dialog opens
  bool result;
  // The caller's index after the dialog: the chosen entry on OK, the start value on cancel.
  int32_t after;
};

void PrintTo(const ChooserCase& c, std::ostream* os) { *os << c.what; }

class Chooser : public DialogBlocks, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(Chooser, WritesTheSetOnlyOnOK) {
  const ChooserCase& c = GetParam();
  int32_t shown = 0;
  // Set directly and not through InDialog, because ChooseListDataSet opens its dialog itself. The
  // value is read before the first event, so it is the initial selection.
  user_.check = [&](int16_t d) { shown = GetItemLong(d, kChooserSetPopup); };
  user_.events = c.events;
  int32_t index = c.start;
  EXPECT_EQ(ChooseListDataSet(&index), c.result);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(index, c.after);
  // No event was refused by the dialog, so the result comes from the choice and click listed in
  // the case.
  EXPECT_TRUE(user_.rejected.empty());
}

// Click 1 confirms and click 2 cancels. Starting from -1 the pop-up shows entry 1, and OK writes
// that 1 even though nothing was chosen; the cancel case picks 2 and must still leave 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Chooser,
    ::testing::Values(ChooserCase{"none offers the first set", -1, {plat::DialogEvent::Click(1)}, 1, true, 1},
                      ChooserCase{"a set is shown and kept", 3, {plat::DialogEvent::Click(1)}, 3, true, 3},
                      ChooserCase{"a choice then cancel", 3,
                                  {plat::DialogEvent::SetLong(kChooserSetPopup, 2), plat::DialogEvent::Click(2)}, 3,
                                  false, 3},
                      ChooserCase{"a choice then OK", 1,
                                  {plat::DialogEvent::SetLong(kChooserSetPopup, 4), plat::DialogEvent::Click(1)}, 1,
                                  true, 4}),
    testing::NamedByWhat());

}  // namespace
}  // namespace mv
