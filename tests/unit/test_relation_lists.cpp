// Relation lists of both sides: reading, bad lines, the set line, the
// unmatched flag, writing and round trips, and writes that fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/relation_lists.h"
#include "files/text_file.h"
#include "case_names.h"
#include "files_test_support.h"
#include "model/item_index.h"

namespace mv {
namespace {

using testing::FakeListDataSetHost;
using testing::Item;
using testing::NamedByWhat;
using testing::ReadBytes;
using testing::ScratchFolder;

// Quantity field rows (fixture): 0 -> number 3, 1 -> 7, 2 -> 3, 3 -> 12.

class RelationListTest : public FakeListDataSetHost {
 protected:
  // The base class sets up first, then the items are put in and announced. Occurrences count from
  // 0 within one file: lv.txt has 01.001 as 0, Beton as 1, 01.003 as 2 and Beton again as 3, while
  // the row of other.txt between them does not count.
  void SetUp() override {
    FakeListDataSetHost::SetUp();
    avaLinks.items = {Item(u"lv.txt", u"01.001", u"Aushub"), Item(u"other.txt", u"", u"Beton"),
                      Item(u"lv.txt", u"", u"Beton"), Item(u"lv.txt", u"01.003", u"Schalung"),
                      Item(u"lv.txt", u"", u"Beton")};
    // Has to follow each change of the items, or a lookup by text may still go by the old ones.
    AVAItemsChanged();
  }
  // Writes to the same file name each time, so a test can read several lists one after the other,
  // each replacing the last.
  Location List(const std::string& bytes) { return folder.Write("list.txt", bytes); }
  ScratchFolder folder;
};

// The fields are object name, cost entry, field number and factor. The field number is turned into
// a row of the quantity field table, and blanks around the factor are allowed.
TEST_F(RelationListTest, CostLineFieldsBecomeARelation) {
  ASSERT_TRUE(ReadCostRelationList(List("Kostenkatalog\r\nWand;12;3;1.50\r\nDecke;-4;12; 2 \r\n")));
  EXPECT_EQ(costLinks.listDataSet, 1);
  ASSERT_EQ(costLinks.relations.size(), 2u);
  // Wand stood first in the file but is second here, because the table is ordered by name.
  const CostRelationRec& r = costLinks.relations[1];
  EXPECT_EQ(r.objectName, UniString(u"Wand"));
  EXPECT_EQ(r.costEntry, 12);
  EXPECT_EQ(r.quantityField, 0u);  // the first row with number 3
  EXPECT_EQ(r.factor, 1.5);
  EXPECT_EQ(costLinks.relations[0].objectName, UniString(u"Decke"));
  EXPECT_EQ(costLinks.relations[0].costEntry, -4);
  EXPECT_EQ(costLinks.relations[0].quantityField, 3u);
  EXPECT_EQ(costLinks.relations[0].factor, 2.0);
}

// Reading sorts the relations by name and then within a name. A has number 7 (row 1) before number
// 3 (row 0) in the file and comes out as rows 0 and 1; the AVA lines of b come out by file name.
TEST_F(RelationListTest, TablesReadAreInTheTablesOwnOrderWhateverTheLineOrder) {
  ASSERT_TRUE(ReadCostRelationList(List("Kostenkatalog\nb;1;3;1.00\nA;2;7;1.00\nb;3;12;1.00\nA;1;3;2.00\n")));
  std::vector<std::pair<std::u16string, uint32_t>> cost;
  for (const CostRelationRec& r : costLinks.relations) cost.emplace_back(r.objectName.Units(), r.quantityField);
  EXPECT_EQ(cost, (std::vector<std::pair<std::u16string, uint32_t>>{{u"A", 0}, {u"A", 1}, {u"b", 0}, {u"b", 3}}));

  ASSERT_TRUE(ReadAVARelationList(List("AVA Leistungen\nb;3;Beton;other.txt\nA;7;01.003;lv.txt\nb;3;01.001;lv.txt\n")));
  std::vector<std::pair<std::u16string, std::u16string>> ava;
  for (const AVARelationRec& r : avaLinks.relations) ava.emplace_back(r.objectName.Units(), r.fileName.Units());
  EXPECT_EQ(ava, (std::vector<std::pair<std::u16string, std::u16string>>{
                     {u"A", u"lv.txt"}, {u"b", u"lv.txt"}, {u"b", u"other.txt"}}));
}

// Names equal but for letter case are one name, in the spelling read first;
// a kept line that finds its item later takes the table's spelling.
TEST_F(RelationListTest, NamesEqualButForCaseAreOneNameSpeltAsReadFirst) {
  // Takes either side's table, since both kinds of relation have an objectName.
  auto names = [](const auto& table) {
    std::vector<std::u16string> out;
    for (const auto& r : table) out.push_back(r.objectName.Units());
    return out;
  };
  ASSERT_TRUE(
      ReadCostRelationList(List("Kostenkatalog\nWAND;1;3;1.00\nDecke;2;3;1.00\nWand;3;7;1.00\nwand;4;12;1.00\n")));
  // Decke sorts before the three others, and each of those has taken the spelling WAND of the
  // first line.
  EXPECT_EQ(names(costLinks.relations), (std::vector<std::u16string>{u"Decke", u"WAND", u"WAND", u"WAND"}));

  ASSERT_TRUE(
      ReadAVARelationList(List("AVA Leistungen\nt\xfcr;3;Beton;other.txt\nT\xdcR;7;01.003;lv.txt\n"
                               "T\xdcR;7;Aushub;neu.txt\n")));
  // The bytes FC and DC are the small and capital u umlaut in Windows-1252, so letter case is
  // ignored beyond ASCII too. The third line has no item yet and is not in the table.
  EXPECT_EQ(names(avaLinks.relations), (std::vector<std::u16string>{u"t\u00fcr", u"t\u00fcr"}));
  // Adds the item that the kept line names. The change has to be announced before the kept lines
  // are tried again.
  avaLinks.items.push_back(Item(u"neu.txt", u"", u"Aushub"));
  AVAItemsChanged();
  EXPECT_TRUE(MatchUnmatchedAVALines());
  // The line was kept with the capital spelling, but as a relation it takes the one already in the
  // table.
  EXPECT_EQ(names(avaLinks.relations), (std::vector<std::u16string>{u"t\u00fcr", u"t\u00fcr", u"t\u00fcr"}));
}

// An item with a key is found by the key, and one without by its name. The line with "Aushub"
// therefore links nothing, although the item exists.
TEST_F(RelationListTest, AvaLineLinksTheItemByDisplayTextAndFile) {
  ASSERT_TRUE(ReadAVARelationList(List("AVA Leistungen\nWand;7;01.003;lv.txt\nWand;3;Aushub;lv.txt\n")));
  EXPECT_EQ(avaLinks.listDataSet, 2);
  ASSERT_EQ(avaLinks.relations.size(), 1u);  // "Aushub" is not the display text: key "01.001" is
  const AVARelationRec& r = avaLinks.relations[0];
  EXPECT_EQ(r.objectName, UniString(u"Wand"));
  EXPECT_EQ(r.fileName, UniString(u"lv.txt"));
  // 01.003 is the third item of lv.txt, counted from 0 and without the row of other.txt.
  EXPECT_EQ(r.itemOccurrence, 2u);
  EXPECT_EQ(r.quantityField, 1u);
}

TEST_F(RelationListTest, OfSeveralItemsWithTheTextTheLastWins) {
  // "Beton" is occurrence 1 and 3 of lv.txt (rows 2 and 4), occurrence 0 of other.txt.
  ASSERT_TRUE(ReadAVARelationList(List("AVA Leistungen\nA;3;Beton;lv.txt\nA;3;Beton;other.txt\n")));
  ASSERT_EQ(avaLinks.relations.size(), 2u);
  // Writing gives both Beton items of lv.txt the same text, so a list cannot tell them apart and
  // reading has to settle on one.
  EXPECT_EQ(avaLinks.relations[0].itemOccurrence, 3u);
  EXPECT_EQ(avaLinks.relations[1].itemOccurrence, 0u);
}

// Blank lines stand after the set line and between relations, and the last line has no line end.
// The count stays 2 in each round because a read replaces the table.
TEST_F(RelationListTest, LineEndsAndBlankLinesDoNotMatter) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string e(end);
    ASSERT_TRUE(ReadCostRelationList(List("Kostenkatalog" + e + e + "A;1;3;1.00" + e + e + e + "B;2;7;2.00")));
    EXPECT_EQ(costLinks.relations.size(), 2u) << int(end[0]);
  }
}

// The words in "what" serve both as the printed description and, with other characters replaced,
// as the test's name.
struct BadLine {
  std::string what;
  std::string line;
};
// GoogleTest finds this function through the argument's namespace and prints the words instead of
// the raw bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.what; }

// Each bad line stands between two good ones; only the good ones are read,
// on either side.
struct ListSide {
  // Holds what differs between the two sides, so that one test body can run on both.
  const char* what;
  std::string before, after;  // the list's lines around the bad one
  // Reads the list and gives the two names joined by a blank, or a fixed text if the read failed
  // or did not give two relations. A bad line that is taken makes three and shows up that way.
  std::string (*firstAndLastNames)(Location file);
};

// The lambda captures nothing, which lets it convert to the plain function pointer of the struct.
const ListSide kCostList = {
    "cost", "Kostenkatalog\nFirst;1;3;1.00\n", "\nLast;2;7;2.00\n", [](Location file) {
      if (!ReadCostRelationList(file) || costLinks.relations.size() != 2) return std::string("not read as two");
      return costLinks.relations[0].objectName.ToUtf8() + " " + costLinks.relations[1].objectName.ToUtf8();
    }};
const ListSide kAvaList = {
    "ava", "AVA Leistungen\nFirst;3;Beton;lv.txt\n", "\nLast;7;Beton;lv.txt\n", [](Location file) {
      if (!ReadAVARelationList(file) || avaLinks.relations.size() != 2) return std::string("not read as two");
      return avaLinks.relations[0].objectName.ToUtf8() + " " + avaLinks.relations[1].objectName.ToUtf8();
    }};

struct BadLineOfSide {
  // Points to one of the two constants above, which outlive all cases.
  const ListSide* side;
  BadLine line;
};
void PrintTo(const BadLineOfSide& c, std::ostream* os) { *os << c.side->what << ": " << c.line.what; }

class BadLines : public RelationListTest, public ::testing::WithParamInterface<BadLineOfSide> {};

// The bad line has no line end of its own; the text after it begins with one. "First" sorts before
// "Last", so the order of the table does not depend on the bad line.
TEST_P(BadLines, AreSkippedOneByOne) {
  const BadLineOfSide& c = GetParam();
  EXPECT_EQ(c.side->firstAndLastNames(List(c.side->before + c.line.line + c.side->after)), "First Last");
}

// GoogleTest allows only letters, digits and underscores here, so "two dots" becomes "two_dots".
// The cast is needed because isalnum is undefined for a negative char.
auto CaseName = [](const ::testing::TestParamInfo<BadLine>& info) {
  std::string name;
  for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
};

// Object names that must not reach a file name, valid for both sides once
// the rest of the line is filled in.
const std::vector<BadLine> kBadNames = {{"empty", ""},
                                        {"dot", "."},
                                        {"two dots", ".."},
                                        {"parent folder", "../up"},
                                        {"slash", "a/b"},
                                        {"backslash", "a\\b"},
                                        {"drive", "C:"},
                                        {"drive and name", "C:x"},
                                        {"tab", "tab\there"},
                                        {"bell", "bell\x07"},
                                        {"delete", "del\x7F"},
                                        {"C1 control 0x81", "c1\x81"},
                                        {"C1 control 0x9D", "c1\x9D"},
                                        {"256 characters", std::string(256, 'n')}};

// Each line breaks one rule. 2147483648 is one above the largest signed 32-bit number, no row has
// the number 4, and 1 with 400 zeros is beyond the range of a double. "nan" and "inf" are words
// that number parsers commonly accept, so they need a refusal of their own.
std::vector<BadLine> BadCostLines() {
  std::vector<BadLine> cases = {
      {"two semicolons", "X;1;3"},
      {"no semicolon", "X"},
      {"entry not a number", "X;one;3;1.00"},
      {"entry too large", "X;2147483648;3;1.00"},
      {"quantity number negative", "X;1;-3;1.00"},
      {"quantity number unknown", "X;1;4;1.00"},
      {"factor with comma", "X;1;3;1,50"},
      {"factor empty", "X;1;3;"},
      {"factor nan", "X;1;3;nan"},
      {"factor inf", "X;1;3;inf"},
      {"factor minus infinity", "X;1;3;-infinity"},
      {"factor overflows", "X;1;3;1" + std::string(400, '0')},
      {"factor with more fields", "X;1;3;1.00;2"},
  };
  // The rest of the line is valid, so the name alone makes it bad.
  for (const BadLine& name : kBadNames) cases.push_back({"name " + name.what, name.line + ";1;3;1.00"});
  return cases;
}

// The item must match in text and file together: "lv" is not taken as the start of "lv.txt", and a
// text that no item has leaves the line out of the table.
std::vector<BadLine> BadAvaLines() {
  std::vector<BadLine> cases = {
      {"two semicolons", "X;3;Beton"},
      {"quantity not a number", "X;three;Beton;lv.txt"},
      {"quantity unknown", "X;4;Beton;lv.txt"},
      {"text of no item", "X;3;Stahl;lv.txt"},
      {"item of another file", "X;3;Aushub;other.txt"},
      {"file name unknown", "X;3;Beton;lv"},
      {"file name with more fields", "X;3;Beton;lv.txt;x"},
  };
  for (const BadLine& name : kBadNames) cases.push_back({"name " + name.what, name.line + ";3;Beton;lv.txt"});
  return cases;
}

std::vector<BadLineOfSide> BadLineCases() {
  std::vector<BadLineOfSide> cases;
  for (const BadLine& line : BadCostLines()) cases.push_back({&kCostList, line});
  for (const BadLine& line : BadAvaLines()) cases.push_back({&kAvaList, line});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLines, ::testing::ValuesIn(BadLineCases()),
                         [](const ::testing::TestParamInfo<BadLineOfSide>& info) {
                           // Both sides have a case called "two semicolons". The side in front
                           // keeps the names unique, as GoogleTest requires: cost_two_semicolons
                           // and ava_two_semicolons.
                           return std::string(info.param.side->what) + "_" +
                                  CaseName(::testing::TestParamInfo<BadLine>(info.param.line, info.index));
                         });

// A line that is a relation but for an object name the name rule refuses is
// kept apart from the relations and written back unchanged by every save of
// either side.
class RefusedNameLines : public RelationListTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(RefusedNameLines, AreKeptAndWrittenBack) {
  // One name is tried in the line form of each side.
  const std::string cost = GetParam().line + ";1;3;1.00", ava = GetParam().line + ";3;Beton;lv.txt";
  ASSERT_TRUE(ReadCostRelationList(List("Kostenkatalog\nFirst;1;3;1.00\n" + cost + "\n")));
  EXPECT_EQ(costLinks.refusedNameLines, std::vector<std::string>{cost});
  ASSERT_TRUE(WriteCostRelationList(folder.LocationOf("cost.txt"), 1));
  // The kept line comes after the relations and ends in CR LF like the rest, whatever line end it
  // was read with.
  EXPECT_EQ(ReadBytes(folder.PathOf("cost.txt")), "Kostenkatalog\r\nFirst;1;3;1.00\r\n" + cost + "\r\n");

  ASSERT_TRUE(ReadAVARelationList(List("AVA Leistungen\nFirst;3;Beton;lv.txt\n" + ava + "\n")));
  EXPECT_EQ(avaLinks.refusedNameLines, std::vector<std::string>{ava});
  // The line names an existing item and fails only by its object name, so it belongs to one kept
  // list and not to both.
  EXPECT_TRUE(avaLinks.unmatchedLines.empty());
  ASSERT_TRUE(WriteAVARelationList(folder.LocationOf("ava.txt"), 2));
  EXPECT_EQ(ReadBytes(folder.PathOf("ava.txt")), "AVA Leistungen\r\nFirst;3;Beton;lv.txt\r\n" + ava + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedNameLines, ::testing::ValuesIn(kBadNames), CaseName);

// The limit from below: 255 characters are read, while the bad names include one of 256.
TEST_F(RelationListTest, NameOfTheMaximumLengthIsRead) {
  std::string name(255, 'n');
  ASSERT_TRUE(ReadCostRelationList(List("Kostenkatalog\n" + name + ";1;3;1.00\n")));
  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].objectName.Length(), 255u);
}

// A list that is not read leaves the side whole as it was: its table, its
// kept lines and its set (2 here, not the fallback 1), and says why.
struct UnreadCase {
  const char* what;
  // Keeps a missing file apart from an empty one, as the two give different failures.
  std::optional<std::string> bytes;  // none: no file
  ListReadFailure failure;
};
void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.what; }

class UnreadLists : public RelationListTest, public ::testing::WithParamInterface<UnreadCase> {};

// Both sides are filled by hand first, because an empty side could not show whether a failed read
// had cleared it.
TEST_P(UnreadLists, LeaveTheSideAsItWas) {
  const UnreadCase& c = GetParam();
  const Location file = c.bytes ? List(*c.bytes) : folder.LocationOf("none.txt");
  CostRelationRec cost;
  cost.objectName = UniString(u"Alt");
  costLinks.relations = {cost};
  costLinks.refusedNameLines = {"CON;1;3;1.00"};
  costLinks.listDataSet = 2;
  avaLinks.relations = {AVARelationRec{}};
  avaLinks.unmatchedLines = {"Alt;3;Stahl;lv.txt"};
  avaLinks.refusedNameLines = {"CON;3;Beton;lv.txt"};
  avaLinks.listDataSet = 2;
  // Starts as true, so a read that set it to false before failing would be noticed.
  bool unmatched = true;

  // The same file goes to both readers. Each must refuse it because of the file or its first line,
  // before any relation line matters.
  EXPECT_EQ(ReadCostRelationList(file).failure, c.failure);
  EXPECT_EQ(ReadAVARelationList(file, &unmatched).failure, c.failure);

  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].objectName, UniString(u"Alt"));
  EXPECT_EQ(costLinks.refusedNameLines, std::vector<std::string>{"CON;1;3;1.00"});
  EXPECT_EQ(costLinks.listDataSet, 2);
  EXPECT_EQ(avaLinks.relations.size(), 1u);
  EXPECT_EQ(avaLinks.unmatchedLines, std::vector<std::string>{"Alt;3;Stahl;lv.txt"});
  EXPECT_EQ(avaLinks.refusedNameLines, std::vector<std::string>{"CON;3;Beton;lv.txt"});
  EXPECT_EQ(avaLinks.listDataSet, 2);
  EXPECT_TRUE(unmatched);  // untouched
}

// The set line is compared without trimming: "Kostenkatalog" with a blank at its end is no known
// set.
INSTANTIATE_TEST_SUITE_P(
    Lists, UnreadLists,
    ::testing::Values(UnreadCase{"no file", std::nullopt, ListReadFailure::kNotFound},
                      UnreadCase{"empty file", "", ListReadFailure::kNotARelationList},
                      UnreadCase{"set the host lacks", "Unbekannt\nA;1;3;1.00\n", ListReadFailure::kNotARelationList},
                      UnreadCase{"set name with a trailing blank", "Kostenkatalog \nA;3;Beton;lv.txt\n",
                                 ListReadFailure::kNotARelationList}),
    NamedByWhat());

// E4 and 80 are the a umlaut and the euro sign in Windows-1252. Together they are not valid UTF-8,
// so the line must not be decoded as such.
TEST_F(RelationListTest, AnEightBitSetNameIsComparedByteForByte) {
  EXPECT_TRUE(ReadCostRelationList(List("Katalog \xE4\x80\r\n")));
  EXPECT_EQ(costLinks.listDataSet, 3);
}

// The single line has no line end, and a list without relations still counts as read.
TEST_F(RelationListTest, OnlyTheSetLineGivesAnEmptyTable) {
  EXPECT_TRUE(ReadCostRelationList(List("Kostenkatalog")));
  EXPECT_TRUE(costLinks.relations.empty());
}

struct UnmatchedCase {
  const char* what;
  std::string lines;
  bool unmatched;
};
void PrintTo(const UnmatchedCase& c, std::ostream* os) { *os << c.what; }

class UnmatchedFlag : public RelationListTest, public ::testing::WithParamInterface<UnmatchedCase> {};

// The flag starts as the opposite of what is expected, so the read has to set it in every case,
// even for a list without lines.
TEST_P(UnmatchedFlag, TellsWhetherTheLastLineWithAKnownQuantityFoundNoItem) {
  bool unmatched = !GetParam().unmatched;
  ASSERT_TRUE(ReadAVARelationList(List("AVA Leistungen\n" + GetParam().lines), &unmatched));
  EXPECT_EQ(unmatched, GetParam().unmatched);
}

// A matching line resets the flag and a line without an item sets it. A line with an unknown
// quantity or too few fields leaves it alone: after "Stahl" has set it, the line with number 99
// does not clear it.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnmatchedFlag,
    ::testing::Values(UnmatchedCase{"no lines", "", false}, UnmatchedCase{"all matched", "A;3;Beton;lv.txt\n", false},
                      UnmatchedCase{"last unmatched", "A;3;Beton;lv.txt\nA;3;Stahl;lv.txt\n", true},
                      UnmatchedCase{"matched after unmatched", "A;3;Stahl;lv.txt\nA;3;Beton;lv.txt\n", false},
                      UnmatchedCase{"unknown quantity after unmatched", "A;3;Stahl;lv.txt\nA;99;Beton;lv.txt\n", true},
                      UnmatchedCase{"too few fields after unmatched", "A;3;Stahl;lv.txt\nA;3\n", true}),
    [](const ::testing::TestParamInfo<UnmatchedCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The values of a record are cost entry, field row, factor and name. Row 3 is written as its
// number 12 and 0.126 as 0.13; the euro sign becomes the single byte 80.
TEST_F(RelationListTest, CostListIsWrittenExactly) {
  costLinks.relations = {{12, 0, 1.5, UniString(u"Wand")}, {-3, 3, 0.126, UniString(u"W\u00e4nde \u20ac")}};
  Location file = folder.LocationOf("cost.txt");
  ASSERT_TRUE(WriteCostRelationList(file, 1));
  EXPECT_EQ(ReadBytes(folder.PathOf("cost.txt")), "Kostenkatalog\r\nWand;12;3;1.50\r\nW\xE4nde \x80;-3;12;0.13\r\n");
}

// The values are file name, occurrence, field row and object name. Occurrence 0 is written as its
// key 01.001 and row 1 as number 7. A relation whose item is missing still gets a line, with the
// text left empty.
TEST_F(RelationListTest, AvaListIsWrittenExactly) {
  avaLinks.relations = {{UniString(u"lv.txt"), 0, 1, UniString(u"Wand")},
                        {UniString(u"lv.txt"), 9, 0, UniString(u"Wand")}};  // no item 9: empty text
  ASSERT_TRUE(WriteAVARelationList(folder.LocationOf("ava.txt"), 2));
  EXPECT_EQ(ReadBytes(folder.PathOf("ava.txt")), "AVA Leistungen\r\nWand;7;01.001;lv.txt\r\nWand;3;;lv.txt\r\n");
  // Read back, the line of the missing item finds nothing: it is a kept line.
  ASSERT_TRUE(ReadAVARelationList(folder.LocationOf("ava.txt")));
  ASSERT_EQ(avaLinks.relations.size(), 1u);
  EXPECT_EQ(avaLinks.unmatchedLines, std::vector<std::string>{"Wand;3;;lv.txt"});
}

// The field number is unsigned 32-bit: written as it is on every platform
// (long has 32 bits on some), and read back into the same relation.
TEST_F(RelationListTest, FieldNumbersAboveTheSignedRangeKeepTheirValue) {
  MengenfeldRec big;
  // The largest unsigned 32-bit number. Through a signed 32-bit type it would be written as -1,
  // which the reader refuses as a field number.
  big.number = 4294967295u;
  big.name = UniString(u"Q max");
  quantityFields.push_back(big);
  // The new row stands at the end of the table, behind those of the fixture.
  const uint32_t bigIndex = static_cast<uint32_t>(quantityFields.size() - 1);
  costLinks.relations = {{5, bigIndex, 1.0, UniString(u"Wand")}};
  ASSERT_TRUE(WriteCostRelationList(folder.LocationOf("cost.txt"), 1));
  EXPECT_EQ(ReadBytes(folder.PathOf("cost.txt")), "Kostenkatalog\r\nWand;5;4294967295;1.00\r\n");
  ASSERT_TRUE(ReadCostRelationList(folder.LocationOf("cost.txt")));
  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].quantityField, bigIndex);
}

// The name of set 3 goes out in the same bytes by which reading recognises it.
TEST_F(RelationListTest, EmptyTableGivesJustTheSetLine) {
  ASSERT_TRUE(WriteCostRelationList(folder.LocationOf("cost.txt"), 3));
  EXPECT_EQ(ReadBytes(folder.PathOf("cost.txt")), "Katalog \xE4\x80\r\n");
}

TEST_F(RelationListTest, CostTableSurvivesWriteAndRead) {
  // The table is already in its sorted order, so it can be compared by index. The factors need at
  // most two decimals and come back exactly. Row 2 is not used: it shares number 3 with row 0 and
  // would come back as row 0.
  std::vector<CostRelationRec> table = {{1, 0, 1.0, UniString(u"A")},
                                        {7, 3, 2.25, UniString(u"A")},
                                        {-2, 1, 0.0, UniString(u"B \u00fc")},
                                        {2147483647, 3, -1234567.5, UniString(u"C")}};
  costLinks.relations = table;
  ASSERT_TRUE(WriteCostRelationList(folder.LocationOf("cost.txt"), 1));
  costLinks.relations.clear();
  // Set to 0 so that the 1 below must come from the set line.
  costLinks.listDataSet = 0;
  ASSERT_TRUE(ReadCostRelationList(folder.LocationOf("cost.txt")));
  EXPECT_EQ(costLinks.listDataSet, 1);
  ASSERT_EQ(costLinks.relations.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(costLinks.relations[i].objectName, table[i].objectName);
    EXPECT_EQ(costLinks.relations[i].costEntry, table[i].costEntry);
    EXPECT_EQ(costLinks.relations[i].quantityField, table[i].quantityField);
    EXPECT_EQ(costLinks.relations[i].factor, table[i].factor);
  }
}

TEST_F(RelationListTest, AvaTableSurvivesWriteAndRead) {
  // Occurrences whose display text is unique in their file.
  std::vector<AVARelationRec> table = {{UniString(u"lv.txt"), 0, 0, UniString(u"A")},
                                       {UniString(u"lv.txt"), 3, 1, UniString(u"A")},
                                       {UniString(u"other.txt"), 0, 3, UniString(u"B")},
                                       {UniString(u"lv.txt"), 2, 0, UniString(u"C")}};
  avaLinks.relations = table;
  ASSERT_TRUE(WriteAVARelationList(folder.LocationOf("ava.txt"), 2));
  avaLinks.relations.clear();
  ASSERT_TRUE(ReadAVARelationList(folder.LocationOf("ava.txt")));
  ASSERT_EQ(avaLinks.relations.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(avaLinks.relations[i].objectName, table[i].objectName);
    EXPECT_EQ(avaLinks.relations[i].fileName, table[i].fileName);
    EXPECT_EQ(avaLinks.relations[i].itemOccurrence, table[i].itemOccurrence);
    EXPECT_EQ(avaLinks.relations[i].quantityField, table[i].quantityField);
  }
}

// A write that cannot be done leaves the old list exactly as it was.
class FailedWrite : public RelationListTest {
 protected:
  // The relation in memory is called New and the one in the file Old, so a write that touched the
  // file would show in its bytes.
  void SetUp() override {
    RelationListTest::SetUp();
    costLinks.relations = {{5, 0, 1.0, UniString(u"New")}};
    target = folder.PathOf("cost.txt");
    testing::ScratchFolder::WriteTo(target, kOld);
  }
  const std::string kOld = "Kostenkatalog\r\nOld;1;3;1.00\r\n";
  std::filesystem::path target;
};

// The set name is the first line of a list. If the host has no such set, the write has to give up
// before it changes the file.
TEST_F(FailedWrite, SetTheHostCannotReturnLeavesTheFile) {
  EXPECT_FALSE(WriteCostRelationList(folder.LocationOf("cost.txt"), 9));
  EXPECT_FALSE(WriteAVARelationList(folder.LocationOf("cost.txt"), 0));
  EXPECT_EQ(ReadBytes(target), kOld);
}

TEST_F(FailedWrite, ReadOnlyFolderLeavesTheOldList) {
#if defined(_WIN32)
  GTEST_SKIP() << "runs only where folders keep permission bits, which Windows folders do not";
#else
  if (::geteuid() == 0)
    GTEST_SKIP() << "runs only as a user without root rights: root writes into a read-only folder all the same";
#endif
  // Read and search rights stay, so the old list can be seen but no file can be created, renamed
  // or removed in the folder.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_FALSE(WriteCostRelationList(folder.LocationOf("cost.txt"), 1));
  // Given back before the checks, so that the scratch folder can be removed again whatever their
  // result.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadBytes(target), kOld);
  // Only the old list is left: the failed write has left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A missing folder is not created along the way, and the list in the existing folder stays as it
// was.
TEST_F(FailedWrite, VanishedFolderGivesFalse) {
  Location inGone = folder.LocationOf("gone/cost.txt");
  EXPECT_FALSE(WriteCostRelationList(inGone, 1));
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf("gone")));
  EXPECT_EQ(ReadBytes(target), kOld);
}

TEST_F(FailedWrite, SuccessReplacesTheListAndLeavesNoOtherFile) {
  ASSERT_TRUE(WriteCostRelationList(folder.LocationOf("cost.txt"), 1));
  EXPECT_EQ(ReadBytes(target), "Kostenkatalog\r\nNew;5;3;1.00\r\n");
  // The new list takes the place of the old one, with no second file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Text files are written in Windows-1252: the euro sign has the byte 80 there, the Chinese
// character has none and becomes "?". Line ends pass through unchanged, and an empty location
// gives false.
TEST(WriteTextFile, UnrepresentableUnitsBecomeQuestionMarks) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteTextFile(folder.LocationOf("t.txt"), UniString(u"a\u20ac\u4e2d\r\n")));
  EXPECT_EQ(ReadBytes(folder.PathOf("t.txt")), "a\x80?\r\n");
  EXPECT_FALSE(WriteTextFile(Location(), UniString(u"x")));
}

}  // namespace
}  // namespace mv
