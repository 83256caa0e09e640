// What a reading of the definition files tells of each file: the items it
// gave, or why it gave none.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "files/definition_files.h"
#include "files_test_support.h"
#include "model/item_index.h"

namespace mv {
namespace {

using testing::ScratchFolder;
using Outcome = DefFileOutcome;
using Text = DefFileText;

// Reads definition files, good and bad, through ReadAllAVADefinitionFiles and checks the reading
// left with each one: its outcome, its item count and, where a column or the separator is at
// fault, the details. Each table case puts its bytes in a scratch folder, changes the keyed
// settings with its edit and reads that single file; a last test reads four files at once.
// Settings go in and items come out through the global avaLinks, so both tests reset it.
struct ReadingCase {
  const char* what;
  std::optional<std::string> bytes;  // none: no file there
  std::function<void(AVADefFileRec&)> edit;
  Outcome outcome;
  size_t items = 0;
  // This default also stands in cases whose outcome concerns no column; the test does not compare
  // it there.
  Text text = Text::kKey;
  Text otherText = Text::kKey;
  int16_t column = 0;
  // Field count of the longest line: 4 for the lines K;a;b and K;a;b;c, and 1 where the separator
  // never occurs, since the whole line is then one field.
  size_t fields = 0;
};
// GoogleTest finds this overload by its argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.what; }

void Keep(AVADefFileRec&) {}

class DefinitionFileReadings : public ::testing::TestWithParam<ReadingCase> {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    avaLinks = LinkAVAPropertiesRec();
    // The line above replaces the item table directly, so the change has to be announced
    // separately.
    AVAItemsChanged();
  }
  ScratchFolder folder;
};

// Columns: key 1, text1 2, text2 3, text3 4, factor 5; ';' separated.
TEST_P(DefinitionFileReadings, TellTheItemsOrWhyNone) {
  const ReadingCase& c = GetParam();
  // Without bytes only the location is made and nothing is written, so the file cannot be opened.
  AVADefFileRec def =
      testing::KeyedFileSettings(c.bytes ? folder.Write("items.txt", *c.bytes) : folder.LocationOf("items.txt"));
  // The edit has to come before the next line, because the list receives a copy of def.
  c.edit(def);
  avaLinks.defFiles = {def};
  // With one file in the list, the overall result is that file's own result.
  EXPECT_EQ(ReadAllAVADefinitionFiles(), c.outcome == Outcome::kItems);
  const DefFileReading& r = avaLinks.defFiles[0].reading;
  // A wrong outcome ends the test here, as the checks below pick the details to compare by the
  // expected outcome.
  ASSERT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.items, c.items);
  // The two counts agree because this file is the only source of items.
  EXPECT_EQ(r.items, avaLinks.items.size());
  EXPECT_EQ(avaLinks.defFiles[0].loaded, c.outcome == Outcome::kItems);
  if (c.outcome == Outcome::kColumnNotSet || c.outcome == Outcome::kColumnShared ||
      c.outcome == Outcome::kColumnBeyond) {
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.column, c.column);
  }
  if (c.outcome == Outcome::kColumnShared) {
    EXPECT_EQ(r.otherText, c.otherText);
  }
  if (c.outcome == Outcome::kColumnBeyond || c.outcome == Outcome::kSeparatorNotFound) {
    EXPECT_EQ(r.fields, c.fields);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionFileReadings,
    ::testing::Values(
        // A header before the first complete line gives no item; a short line
        // after it gives one.
        ReadingCase{"items counted", "head\nK;a;b;c;1\nL;a;b\n", Keep, Outcome::kItems, 2},
        ReadingCase{"no file", std::nullopt, Keep, Outcome::kCannotOpen},
        ReadingCase{"empty file", "", Keep, Outcome::kNoLines},
        ReadingCase{"all skipped at the start", "K;a;b;c;1\nL;a;b;c;1\n",
                    [](AVADefFileRec& d) { d.skipLinesAtStart = 2; }, Outcome::kNoLines},
        // lineCount 3 (two line ends): 3 at the end leaves no line.
        ReadingCase{"all skipped at the end", "K;a;b;c;1\nL;a;b;c;1\n",
                    [](AVADefFileRec& d) { d.skipLinesAtEnd = 3; }, Outcome::kNoLines},
        ReadingCase{"another separator", "K,a,b,c,1\nL,a,b,c,1\n", Keep, Outcome::kSeparatorNotFound, 0, Text::kKey,
                    Text::kKey, 0, 1},
        ReadingCase{"tabs wanted, none there", "K;a;b;c;1\n", [](AVADefFileRec& d) { d.tabSeparated = true; },
                    Outcome::kSeparatorNotFound, 0, Text::kKey, Text::kKey, 0, 1},
        // The factor's column 5 lies furthest out; the longest line counts.
        ReadingCase{"lines too short", "K;a;b\nK;a;b;c\n", Keep, Outcome::kColumnBeyond, 0, Text::kFactor,
                    Text::kKey, 5, 4},
        ReadingCase{"key column far out", "K;a;b;c;1\n", [](AVADefFileRec& d) { d.keyColumn = 9; },
                    Outcome::kColumnBeyond, 0, Text::kKey, Text::kKey, 9, 5},
        // The separator is there only in the lines skipped.
        ReadingCase{"separator only in skipped lines", "K;a;b;c;1\nplain\n",
                    [](AVADefFileRec& d) { d.skipLinesAtStart = 1; }, Outcome::kSeparatorNotFound, 0, Text::kKey,
                    Text::kKey, 0, 1},
        ReadingCase{"a text empty in every line", "K;a;;c;1\nL;a;b;c;\n", Keep, Outcome::kNoCompleteLine},
        ReadingCase{"a column not set", "K;a;b;c;1\n", [](AVADefFileRec& d) { d.text2Column = 0; },
                    Outcome::kColumnNotSet, 0, Text::kText2, Text::kKey, 0},
        ReadingCase{"text 3 in the factor's column", "K;a;b;c;1\n", [](AVADefFileRec& d) { d.text3Column = 5; },
                    Outcome::kColumnShared, 0, Text::kText3, Text::kFactor, 5},
        ReadingCase{"text 1 in the key's column", "K;a;b;c;1\n", [](AVADefFileRec& d) { d.text1Column = 1; },
                    Outcome::kColumnShared, 0, Text::kText1, Text::kKey, 1},
        // Without a key column its number does not matter.
        ReadingCase{"no key column", "a;b;c;1\n",
                    [](AVADefFileRec& d) {
                      // The file has four columns, so each text moves one to the left. A key
                      // column of 0 would count as not set if it were still looked at.
                      d.hasKeyColumn = false;
                      d.keyColumn = 0;
                      d.text1Column = 1;
                      d.text2Column = 2;
                      d.text3Column = 3;
                      d.factorColumn = 4;
                    },
                    Outcome::kItems, 1}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores here, so "no file" becomes no_file.
      // The cast is needed because isalnum is undefined for negative char values.
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Each file has its own reading, in the order of the list; one that fails
// leaves the others their items.
TEST(DefinitionFileReadingsOfAll, EachFileItsOwn) {
  ScratchFolder folder;
  avaLinks = LinkAVAPropertiesRec();
  avaLinks.defFiles = {testing::KeyedFileSettings(folder.LocationOf("missing.txt")),
                       testing::KeyedFileSettings(folder.Write("a.txt", "K;a;b;c;1\nL;a;b;c;1\nM;a;b;c;1\n")),
                       testing::KeyedFileSettings(folder.Write("b.txt", "a;b\n")),
                       testing::KeyedFileSettings(folder.Write("c.txt", "K;a;b;c;1\n"))};
  // One failing file is enough for false, although the second and fourth files give their items.
  EXPECT_FALSE(ReadAllAVADefinitionFiles());
  EXPECT_EQ(avaLinks.defFiles[0].reading.outcome, Outcome::kCannotOpen);
  EXPECT_EQ(avaLinks.defFiles[1].reading.outcome, Outcome::kItems);
  EXPECT_EQ(avaLinks.defFiles[1].reading.items, 3u);
  EXPECT_EQ(avaLinks.defFiles[2].reading.outcome, Outcome::kColumnBeyond);
  // The line a;b has two fields, while the factor is wanted from column 5.
  EXPECT_EQ(avaLinks.defFiles[2].reading.fields, 2u);
  EXPECT_EQ(avaLinks.defFiles[3].reading.outcome, Outcome::kItems);
  EXPECT_EQ(avaLinks.defFiles[3].reading.items, 1u);
  // Three items from a.txt and one from c.txt; the two failed files add none.
  EXPECT_EQ(avaLinks.items.size(), 4u);
  // This test has no fixture to clean up after it, so it empties the global itself.
  avaLinks = LinkAVAPropertiesRec();
  AVAItemsChanged();
}

}  // namespace
}  // namespace mv
