// What changed in a relation list since its newest kept version: the changes
// of a name and its links on both sides, and Changes.csv in each data folder.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/list_changes.h"
#include "files/list_history.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files_test_support.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/resource_texts.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::FakeListDataSetHost;
using testing::ReadBytes;
using testing::ScratchFolder;

// Joins the fields of a change with bars and leaves an empty field empty, so a value in the wrong
// column fails the comparison. "factor changed Wand|310||3|2.00|1.00" reads: name Wand, entry 310,
// no definition file, field 3, factor now 2.00, before 1.00.
std::string Shown(const ListChange& c) {
  // Indexed by the numeric value of the kind, so the texts must stand in the order of the
  // enumerators. A kind added without a text here would read past the end of the array.
  static const char* const kKinds[] = {"name added",   "name removed",  "link added",    "link removed",
                                       "entry changed", "field changed", "factor changed"};
  return std::string(kKinds[static_cast<int>(c.kind)]) + " " + c.name + "|" + c.entryOrItem + "|" +
         c.definitionFile + "|" + c.quantityField + "|" + c.factor + "|" + c.before;
}

// A link that differs in one thing is one change with the old value in the last column; a link
// that differs in two things is a removal and an addition, since nothing ties the two lines
// together any more. The order of the changes is compared too.
TEST(ListChanges, EachChangeOfANameAndItsLinksIsOneLine) {
  // The lines are passed without the set line of a list. A cost line is name;entry;field;factor,
  // an AVA line is name;field;item;definition file.
  struct Case {
    const char* what;
    LinkSide side;
    std::vector<std::string> older, newer;
    // In the form Shown gives; empty where the two versions count as equal.
    std::vector<std::string> changes;
  };
  const LinkSide cost = LinkSide::kCost, ava = LinkSide::kAVA;
  // In the twin case the equal pair of 310 lines cancels out, so the 1.00 left over pairs with
  // 4.00 as a changed factor and not as a removal and an addition. When an item moves to another
  // file under the same text, the old value names its file in brackets, "Mauerwerk (alt.txt)",
  // because the text alone would show no difference.
  const Case cases[] = {
      {"cost: the factor", cost, {"Wand;310;3;1.00"}, {"Wand;310;3;2.00"}, {"factor changed Wand|310||3|2.00|1.00"}},
      {"cost: the entry", cost, {"Wand;310;3;1.00"}, {"Wand;320;3;1.00"}, {"entry changed Wand|320||3|1.00|310"}},
      {"cost: the quantity field", cost, {"Wand;310;3;1.00"}, {"Wand;310;7;1.00"},
       {"field changed Wand|310||7|1.00|3"}},
      {"cost: a link added", cost, {"Wand;310;3;1.00"}, {"Wand;310;3;1.00", "Wand;320;7;1.00"},
       {"link added Wand|320||7|1.00|"}},
      {"cost: a link removed", cost, {"Wand;310;3;1.00", "Wand;320;7;1.00"}, {"Wand;320;7;1.00"},
       {"link removed Wand|310||3|1.00|"}},
      {"cost: a name added with its links", cost, {"Wand;310;3;1.00"},
       {"Dach;5;3;1.50", "Dach;6;3;1.00", "Wand;310;3;1.00"},
       {"name added Dach|||||", "link added Dach|5||3|1.50|", "link added Dach|6||3|1.00|"}},
      {"cost: a name removed with its link", cost, {"Dach;5;3;1.50", "Wand;310;3;1.00"}, {"Wand;310;3;1.00"},
       {"name removed Dach|||||", "link removed Dach|5||3|1.50|"}},
      {"cost: two things of a link changed: removed and added", cost, {"Wand;310;3;1.00"}, {"Wand;320;7;1.00"},
       {"link removed Wand|310||3|1.00|", "link added Wand|320||7|1.00|"}},
      {"cost: the same links in another order", cost, {"A;1;3;1.00", "A;2;3;1.00"}, {"A;2;3;1.00", "A;1;3;1.00"}, {}},
      {"cost: names in byte order, a change beside an unchanged twin", cost,
       {"Wand;310;3;1.00", "Wand;310;3;1.00", "Dach;5;3;1.00"},
       {"Wand;310;3;1.00", "Wand;310;3;4.00", "Boden;1;3;1.00"},
       {"name added Boden|||||", "link added Boden|1||3|1.00|", "name removed Dach|||||",
        "link removed Dach|5||3|1.00|", "factor changed Wand|310||3|4.00|1.00"}},
      {"ava: the item", ava, {"Wand;3;Mauerwerk;lv.txt"}, {"Wand;3;Beton;lv.txt"},
       {"entry changed Wand|Beton|lv.txt|3||Mauerwerk"}},
      {"ava: an item of another file", ava, {"Wand;3;Mauerwerk;alt.txt"}, {"Wand;3;Mauerwerk;lv.txt"},
       {"entry changed Wand|Mauerwerk|lv.txt|3||Mauerwerk (alt.txt)"}},
      {"ava: the quantity field", ava, {"Wand;3;Mauerwerk;lv.txt"}, {"Wand;7;Mauerwerk;lv.txt"},
       {"field changed Wand|Mauerwerk|lv.txt|7||3"}},
      {"ava: a link added and a name removed", ava, {"Dach;3;Ziegel;lv.txt", "Wand;3;Mauerwerk;lv.txt"},
       {"Wand;3;Mauerwerk;lv.txt", "Wand;7;Putz;lv.txt"},
       {"name removed Dach|||||", "link removed Dach|Ziegel|lv.txt|3||", "link added Wand|Putz|lv.txt|7||"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    for (const ListChange& change : ListChanges(c.side, c.older, c.newer)) shown.push_back(Shown(change));
    // EXPECT and not ASSERT, so a failing case does not hide the ones after it; the label tells
    // which one failed.
    EXPECT_EQ(shown, c.changes) << c.what;
  }
}

// The record holds the quantity field as an index while the list holds its number: Cost(u"Wand",
// 310, 1) is saved as "Wand;310;3;1.00".
CostRelationRec Cost(const char16_t* name, int32_t entry, double factor) {
  CostRelationRec r;
  r.objectName = UniString(name);
  r.costEntry = entry;
  r.quantityField = 0;  // number 3
  r.factor = factor;
  return r;
}

// The UTF-8 byte order mark, expected at the start of Changes.csv, also when no change follows the
// heading.
constexpr const char* kBom = "\xEF\xBB\xBF";

// The resource module, its language and the decimal mark are global state that the headings and
// factors depend on. Each test starts in English and may switch with UseLanguage; TearDown puts
// the state back for tests of other fixtures.
class ChangesCsv : public FakeListDataSetHost {
 protected:
  void SetUp() override {
    FakeListDataSetHost::SetUp();
    UseLanguage("en");
  }
  // The module handle is cleared right after closing, so that no later lookup goes through a
  // closed module. The base fixture, set up first, is torn down last.
  void TearDown() override {
    CloseModuleResources(ResourceModule());
    SetResourceModule(MV_NO_RES_MODULE);
    MvRsrcSetLanguage("en");
    resourceTexts.decimalMark = u'.';
    FakeListDataSetHost::TearDown();
  }
  // May be called again within a test: the module in use is closed before its handle is replaced,
  // which would otherwise leak it.
  static void UseLanguage(const char* language) {
    CloseModuleResources(ResourceModule());
    MvRsrcSetLanguage(language);
    const fs::path module = fs::absolute(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
    SetResourceModule(OpenModuleResources(UniString::FromUtf8(test::PathUtf8(module))));
    // The decimal mark as first use takes it from the language's texts.
    resourceTexts.decimalMark = std::string(language) == "de" ? u',' : u'.';
  }
  // Without a name this is the folder itself, which WriteChangesCsv takes beside the list's own
  // location.
  static Location In(const ScratchFolder& folder, const char* name = nullptr) {
    return name ? folder.LocationOf(name) : test::LocationOfPath(folder.Path());
  }
  // Replaces the whole cost table and saves it under set 1. ASSERT_TRUE needs a void function and
  // leaves just this helper, so after a failed save the calling test still runs on.
  static void SaveCost(const Location& list, std::vector<CostRelationRec> relations) {
    costLinks.relations = std::move(relations);
    ASSERT_TRUE(SaveCostRelationList(list, 1));
  }
  // The lines go in as unmatched ones, which are saved as they stand; the tests need no items of a
  // definition file for them.
  static void SaveAva(const Location& list, std::vector<std::string> lines) {
    avaLinks.unmatchedLines = std::move(lines);
    ASSERT_TRUE(SaveAVARelationList(list, 2));
  }
};

// The lines of a saved list after its set line, without their CR.
std::vector<std::string> SavedLines(const ScratchFolder& data, const char* file) {
  std::vector<std::string> lines;
  std::istringstream text(ReadBytes(data.Path() / file));
  std::string line;
  // Reads the set line and drops it, as the next read overwrites it.
  std::getline(text, line);
  while (std::getline(text, line)) lines.push_back(line.substr(0, line.size() - 1));
  // Sorted here and in MadeLines, so the comparison does not depend on the order in which the save
  // writes relations.
  std::sort(lines.begin(), lines.end());
  return lines;
}

template <typename Rec>
std::vector<std::string> MadeLines(const std::vector<Rec>& relations, bool (*make)(const Rec&, std::string&)) {
  std::vector<std::string> lines;
  // One string serves all relations and starts with a wrong text, so a make function that appends
  // to it, or reports success without filling it, gives a line that does not match.
  std::string line = "stale";
  for (const Rec& r : relations)
    if (make(r, line)) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Changes.csv compares the lines a save writes: each relation's line as
// CostRelationListLine and AVARelationListLine make it is its line in the
// saved list.
TEST_F(ChangesCsv, ARelationsLineIsTheLineTheSaveWrites) {
  ScratchFolder data;
  // Values where two ways of formatting could part: characters beyond ASCII, a negative and the
  // largest 32-bit entry, factors that need rounding and one of about 300 digits.
  std::vector<CostRelationRec> cost = {Cost(u"W\u00E4nde \u20AC", 5, 1.005), Cost(u"Pi \u03C0", 310, -0.125),
                                       Cost(u"Gro\u00DF", -7, 1e300), Cost(u"Null", 0, 0.0),
                                       Cost(u"Dach", 2147483647, 12.344999)};
  cost.push_back(Cost(u"Feld", 1, 2.5));
  cost.back().quantityField = 99;  // no row: no line
  SaveCost(In(data, "CostRelations.txt"), cost);
  EXPECT_EQ(MadeLines(cost, &CostRelationListLine), SavedLines(data, "CostRelations.txt"));
  // Six relations, five lines. Without the count, the comparison above would also pass if both
  // sides lost the same lines.
  EXPECT_EQ(MadeLines(cost, &CostRelationListLine).size(), 5u);

  avaLinks.items = {testing::Item(u"lv.txt", u"", u"Mauerwerk \u201EIIa\u201C \u20AC"),
                    testing::Item(u"lv.txt", u"01.02", u"Putz"), testing::Item(u"alt.txt", u"", u"\u03C0 Beton")};
  // Has to follow the change of the items, before relations that point to them by file and
  // occurrence are turned into lines.
  AVAItemsChanged();
  std::vector<AVARelationRec> ava;
  // The first three point to items set above. Occurrence 7 lies beyond the two items of lv.txt,
  // and 99 is the field index that gave no line on the cost side. Exactly one of the five yields
  // no line, hence the 4 below.
  for (auto [file, occurrence, field] : {std::tuple{u"lv.txt", 0u, 0u}, {u"lv.txt", 1u, 0u}, {u"alt.txt", 0u, 0u},
                                         {u"lv.txt", 7u, 0u}, {u"lv.txt", 0u, 99u}}) {
    AVARelationRec r;
    r.objectName = UniString(u"T\u00FCr");
    r.fileName = UniString(file);
    r.itemOccurrence = occurrence;
    r.quantityField = field;
    ava.push_back(r);
  }
  avaLinks.relations = ava;
  ASSERT_TRUE(SaveAVARelationList(In(data, "AvaRelations.txt"), 2));
  EXPECT_EQ(MadeLines(ava, &AVARelationListLine), SavedLines(data, "AvaRelations.txt"));
  EXPECT_EQ(MadeLines(ava, &AVARelationListLine).size(), 4u);
}

TEST_F(ChangesCsv, TwoSavesGiveOneKeptVersionAndTheChangedLink) {
  ScratchFolder data;
  const Location list = In(data, "CostRelations.txt");
  SaveCost(list, {Cost(u"Dach", 5, 1.5), Cost(u"Wand", 310, 1)});
  SaveCost(list, {Cost(u"Dach", 5, 1.5), Cost(u"Wand", 310, 2)});
  // The first save replaced nothing; the second replaced the list with factor 1.00, which is the
  // version compared with.
  ASSERT_EQ(ListVersions(list).size(), 1u);

  std::vector<CsvFileWritten> written;
  // The entry by the code the caller finds for its number, the quantity
  // field by its name.
  const CostEntryCodes codes = [](int32_t entry) { return entry == 310 ? UniString(u"330") : UniString(); };
  ASSERT_TRUE(WriteChangesCsv({{LinkSide::kCost, In(data), list}}, written, codes));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].file, In(data, "Changes.csv"));
  // Counts the changes without the heading. Dach is the same in both versions and adds none.
  EXPECT_EQ(written[0].lines, 1u);
  EXPECT_EQ(ReadBytes(data.PathOf("Changes.csv")),
            std::string(kBom) +
                "Side;Change;Name;Entry or item;Definition file;Quantity field;Factor;Before\r\n"
                "Cost;Factor changed;Wand;330;;Q3;2.00;1.00\r\n");
}

// Both sides in one data folder give one file in their order, in the
// resources' language; a side without a kept version lists nothing; a list
// deleted since lists all its names removed.
TEST_F(ChangesCsv, OneFileForEachDataFolderInTheResourcesLanguage) {
  // Has to come before the file is written: headings, kinds of change and the comma in "1,00"
  // follow the language set at that time.
  UseLanguage("de");
  ScratchFolder shared, own, gone;
  const Location ava = In(shared, "AvaRelations.txt"), cost = In(shared, "CostRelations.txt");
  // The list holds the umlaut as one code page byte, FC; Changes.csv is expected to hold it as the
  // UTF-8 pair C3 BC.
  SaveAva(ava, {"T\xFCr;3;Holz;lv.txt"});
  SaveAva(ava, {"T\xFCr;3;Stahl;lv.txt"});
  SaveCost(cost, {Cost(u"Wand", 310, 1)});
  SaveCost(cost, {Cost(u"Wand", 310, 1), Cost(u"Wand", 320, 1)});
  // Saved once, so there is no kept version to compare with: its folder gets a file with the
  // heading alone and a count of 0.
  const Location fresh = In(own, "CostRelations.txt");
  SaveCost(fresh, {Cost(u"Dach", 5, 1)});
  const Location deleted = In(gone, "CostRelations.txt");
  SaveCost(deleted, {Cost(u"Dach", 5, 1)});
  SaveCost(deleted, {Cost(u"Dach", 6, 1)});
  // The kept version in History outlives the list. It is the one the second save replaced, so the
  // removed link has entry 5; entry 6 was never kept and does not show.
  fs::remove(gone.PathOf("CostRelations.txt"));

  std::vector<CsvFileWritten> written;
  // The two lists of the shared folder are deliberately not neighbours. They still share one file,
  // and the files are reported in the order their folders first appear, with counts 2, 0 and 2. No
  // entry codes are given, so entries show as their numbers.
  ASSERT_TRUE(WriteChangesCsv({{LinkSide::kAVA, In(shared), ava},
                               {LinkSide::kCost, In(own), fresh},
                               {LinkSide::kCost, In(shared), cost},
                               {LinkSide::kCost, In(gone), deleted}},
                              written));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].lines, 2u);
  EXPECT_EQ(written[1].lines, 0u);
  EXPECT_EQ(written[2].lines, 2u);
  const std::string heading =
      std::string(kBom) +
      "Seite;\xC3\x84nderung;Name;Kostenposition oder Position;Definitionsdatei;Mengenfeld;Faktor;Vorher\r\n";
  EXPECT_EQ(ReadBytes(shared.PathOf("Changes.csv")),
            heading + "AVA;Position ge\xC3\xA4ndert;T\xC3\xBCr;Stahl;lv.txt;Q3;;Holz\r\n"
                      "Kosten;Verkn\xC3\xBCpfung hinzugef\xC3\xBCgt;Wand;320;;Q3;1,00;\r\n");
  EXPECT_EQ(ReadBytes(own.PathOf("Changes.csv")), heading);
  EXPECT_EQ(ReadBytes(gone.PathOf("Changes.csv")),
            heading + "Kosten;Name entfernt;Dach;;;;;\r\nKosten;Verkn\xC3\xBCpfung entfernt;Dach;5;;Q3;1,00;\r\n");
}

TEST_F(ChangesCsv, AKeptVersionThatDoesNotReadGivesNoFileForItsFolder) {
  ScratchFolder bad, good;
  const Location badList = In(bad, "CostRelations.txt"), goodList = In(good, "CostRelations.txt");
  SaveCost(badList, {Cost(u"Wand", 310, 1)});
  SaveCost(badList, {Cost(u"Wand", 310, 2)});
  // Empties the newest kept version, which leaves it without even a set line. The current list
  // stays readable, so the failure comes from the version alone.
  ScratchFolder::WriteTo(fs::path(ListVersions(badList).back().NativePath()), "");
  SaveCost(goodList, {Cost(u"Wand", 310, 1)});
  SaveCost(goodList, {Cost(u"Wand", 310, 2)});

  std::vector<CsvFileWritten> written;
  // The bad folder comes first, so the good one's file shows that the work goes on after a
  // failure. The result is false although a file was written, and the written list tells which
  // one.
  EXPECT_FALSE(WriteChangesCsv({{LinkSide::kCost, In(bad), badList}, {LinkSide::kCost, In(good), goodList}},
                               written));
  EXPECT_FALSE(fs::exists(bad.PathOf("Changes.csv")));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].file, In(good, "Changes.csv"));
  EXPECT_EQ(written[0].lines, 1u);
}

}  // namespace
}  // namespace mv
