// AVA definition files: line ends, skipped lines, column rules, header lines,
// 8-bit text, and reading all configured files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "files/definition_files.h"
#include "files/text_lines.h"
#include "files/text_masks.h"
#include "files_test_support.h"
#include "model/item_index.h"

namespace mv {
namespace {

using testing::ScratchFolder;

// Columns: 1 key, 2 text1, 3 text2, 4 text3, 5 factor; ';' separated.
AVADefFileRec Def(const Location& file) { return testing::KeyedFileSettings(file); }

// Gives the keys in table order as UTF-8, so they compare with plain literals and print readably
// on failure. An item without a key gives an empty string.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (const AVAItemRec& item : avaLinks.items) keys.push_back(item.keyText.ToUtf8());
  return keys;
}

// The reader fills the global avaLinks, so the fixture empties it before and after each test;
// otherwise items of one test would show up in the next.
class DefinitionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    // The table is replaced directly here, so AVAItemsChanged must follow, or lookups such as
    // GetAVAItemText could still work from the earlier items.
    avaLinks = LinkAVAPropertiesRec();
    AVAItemsChanged();
  }
  // Reads `bytes` as a definition file with Def's columns, changed by `edit`.
  template <typename Edit>
  bool Read(const std::string& bytes, Edit edit) {
    // The same file name is written again at each call, so one test can read several contents in
    // turn. The edit runs after Def and therefore overrides its columns.
    AVADefFileRec def = Def(folder.Write("items.txt", bytes));
    edit(def);
    // Emptied first, so that what the table holds afterwards comes from this read alone.
    avaLinks.items.clear();
    AVAItemsChanged();
    return ReadAVADefinitionFile(def);
  }
  bool Read(const std::string& bytes) {
    return Read(bytes, [](AVADefFileRec&) {});
  }
  ScratchFolder folder;
};

TEST_F(DefinitionFileTest, ReadsItemsWithFileNameAndDisplayText) {
  ASSERT_TRUE(Read("K1;T1;U1;V1;1,5\n;T2;U2;V2;2\n"));
  ASSERT_EQ(avaLinks.items.size(), 2u);
  const AVAItemRec& a = avaLinks.items[0];
  EXPECT_EQ(avaLinks.items.FileName(0), UniString(u"items.txt"));
  EXPECT_EQ(avaLinks.items.FileName(1), UniString(u"items.txt"));
  EXPECT_EQ(a.keyText, UniString(u"K1"));
  EXPECT_EQ(a.text1, UniString(u"T1"));
  EXPECT_EQ(a.text2, UniString(u"U1"));
  EXPECT_EQ(a.text3, UniString(u"V1"));
  EXPECT_EQ(a.factorText, UniString(u"1,5"));
  // The second line lacks its key but comes after a complete line: kept.
  EXPECT_EQ(avaLinks.items[1].keyText, UniString());
  EXPECT_EQ(GetAVAItemText(UniString(u"items.txt"), 1), UniString(u"T2"));
}

TEST_F(DefinitionFileTest, CrLfLfAndCrFilesReadTheSame) {
  // One skipped line takes "head" away. The empty string yields a blank line between B and C,
  // which must not produce an item.
  const std::string lines[] = {"head", "A;a;b;c;1", "B;a;b;c;2", "", "C;a;b;c;3"};
  std::vector<std::string> expected = {"A", "B", "C"};
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + end;
    // The line end is reported by the code of its first character, since printing the character
    // itself would break up the message.
    ASSERT_TRUE(Read(bytes, [](AVADefFileRec& d) { d.skipLinesAtStart = 1; })) << "line end " << int(end[0]);
    EXPECT_EQ(Keys(), expected) << "line end " << int(end[0]);
  }
}

struct SkipCase {
  const char* what;
  std::string bytes;
  int16_t skipStart;
  int16_t skipEnd;
  std::vector<std::string> keys;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }

class SkipLines : public DefinitionFileTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipLines, KeepsTheLinesBetween) {
  const SkipCase& c = GetParam();
  bool read = Read(c.bytes, [&](AVADefFileRec& d) {
    d.skipLinesAtStart = c.skipStart;
    d.skipLinesAtEnd = c.skipEnd;
  });
  // A read succeeds when a complete line lies between the skipped ones; in these files every line
  // is complete, so success and a non-empty key list go together.
  EXPECT_EQ(read, !c.keys.empty());
  EXPECT_EQ(Keys(), c.keys);
}

// The reader stops after lineCount - skipEnd lines, counting those skipped at the start. Three
// line ends give 4; with skipEnd 1 three lines are read, with 2 only two. With skipStart 1 and
// skipEnd 2, A is line one, B line two, and C is not reached. In the blank line case 6 - 3 = 3
// still covers both real lines. For CR LF the two pairs count as 2, so 3 - 1 = 2 lines are read.
INSTANTIATE_TEST_SUITE_P(
    Counting, SkipLines,
    ::testing::Values(
        // lineCount = 1 + line ends: a trailing line end makes skipEnd 1 drop nothing.
        SkipCase{"trailing line end", "A;a;b;c;1\nB;a;b;c;1\nC;a;b;c;1\n", 0, 1, {"A", "B", "C"}},
        SkipCase{"no trailing line end", "A;a;b;c;1\nB;a;b;c;1\nC;a;b;c;1", 0, 1, {"A", "B"}},
        SkipCase{"skip two at the end", "A;a;b;c;1\nB;a;b;c;1\nC;a;b;c;1\n", 0, 2, {"A", "B"}},
        // Three blank lines raise lineCount to 6 without being lines.
        SkipCase{"blank lines count", "A;a;b;c;1\n\n\n\nB;a;b;c;1\n", 0, 3, {"A", "B"}},
        SkipCase{"skipped lines count towards the end", "A;a;b;c;1\nB;a;b;c;1\nC;a;b;c;1\n", 1, 2, {"B"}},
        SkipCase{"skip at start", "A;a;b;c;1\nB;a;b;c;1\nC;a;b;c;1\n", 2, 0, {"C"}},
        SkipCase{"skip more than there are", "A;a;b;c;1\nB;a;b;c;1\n", 5, 0, {}},
        SkipCase{"skip everything at the end", "A;a;b;c;1\nB;a;b;c;1\n", 0, 3, {}},
        SkipCase{"negative end count reads all", "A;a;b;c;1\nB;a;b;c;1", 0, -4, {"A", "B"}},
        SkipCase{"CR LF counts one line end per line", "A;a;b;c;1\r\nB;a;b;c;1\r\n", 0, 1, {"A", "B"}}),
    [](const ::testing::TestParamInfo<SkipCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so other
      // characters become '_'. Two descriptions must not become equal this way, because names
      // within a suite have to differ. The cast is needed because isalnum is undefined for
      // negative values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(DefinitionFileTest, HeaderLinesDroppedUntilTheFirstCompleteLine) {
  // The first three lines lack a text: one field, three fields, and an empty key. A is the first
  // complete line; from there on lines are kept even when fields are missing, so B lacks text3, C
  // its factor and D everything but the key.
  ASSERT_TRUE(Read("Title\nKey;Text;More\n;x;y;z;1\nA;a;b;c;1\nB;a;b\nC;a;b;c;\nD\n"));
  ASSERT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(avaLinks.items[1].text3, UniString());
  EXPECT_EQ(avaLinks.items[2].factorText, UniString());
  EXPECT_EQ(avaLinks.items[3].text1, UniString());
}

TEST_F(DefinitionFileTest, FileWithoutCompleteLineGivesFalseAndNoItems) {
  // None of these can supply five non-empty texts: no bytes, blank lines only, five empty fields,
  // three fields per line, and 1001 empty fields in one line.
  const std::vector<std::string> texts = {"", "\n\n", ";;;;", "a;b;c\nd;e;f\n", std::string(1000, ';')};
  for (const std::string& bytes : texts) {
    EXPECT_FALSE(Read(bytes)) << bytes;
    EXPECT_TRUE(avaLinks.items.empty()) << bytes;
  }
  // A file that cannot be found gives the same answer as one without a complete line.
  EXPECT_FALSE(ReadAVADefinitionFile(Def(folder.LocationOf("missing.txt"))));
}

TEST_F(DefinitionFileTest, AColumnFillsOnlyTheFirstTextThatNamesIt) {
  // Key column = text1 column: the column fills keyText, text1 stays empty, so
  // no line is complete.
  EXPECT_FALSE(Read("A;a;b;c;1\n", [](AVADefFileRec& d) { d.keyColumn = 2; }));
  EXPECT_TRUE(avaLinks.items.empty());
  // Without hasKeyColumn the key column is not read at all.
  ASSERT_TRUE(Read("A;a;b;c;1\n", [](AVADefFileRec& d) {
    // With the flag off, keyColumn 2 no longer claims the column, so text1 gets "a". A line then
    // counts as complete without a key, which is why the same column numbers now yield an item.
    d.hasKeyColumn = false;
    d.keyColumn = 2;
  }));
  EXPECT_EQ(avaLinks.items[0].keyText, UniString());
  EXPECT_EQ(avaLinks.items[0].text1, UniString(u"a"));
  // text3 column = factor column: factorText gets it, text3 stays empty.
  EXPECT_FALSE(Read("A;a;b;c;1\n", [](AVADefFileRec& d) { d.text3Column = 5; }));
  EXPECT_TRUE(avaLinks.items.empty());
}

TEST_F(DefinitionFileTest, ColumnsInAnyOrderAndTabSeparator) {
  // The columns run backwards, and the sixth field is named by no column, so it must have no
  // effect.
  ASSERT_TRUE(Read("1.5\tc\tb\ta\tA\tignored\n", [](AVADefFileRec& d) {
    d.tabSeparated = true;
    d.separator = ';';  // not used
    d.factorColumn = 1;
    d.text3Column = 2;
    d.text2Column = 3;
    d.text1Column = 4;
    d.keyColumn = 5;
  }));
  const AVAItemRec& item = avaLinks.items.at(0);
  EXPECT_EQ(item.keyText, UniString(u"A"));
  EXPECT_EQ(item.text1, UniString(u"a"));
  EXPECT_EQ(item.text3, UniString(u"c"));
  EXPECT_EQ(item.factorText, UniString(u"1.5"));
}

TEST_F(DefinitionFileTest, EveryHighByteConvertsFromTheDefaultCode) {
  std::string high;
  // Builds the 128 bytes 0x80 to 0xFF in order, so the unit at index n of the converted text
  // belongs to byte 0x80 + n. None of them may be taken for a separator or a line end.
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  ASSERT_TRUE(Read("K;" + high + ";b;c;1\n"));
  // The first check only compares two conversions with each other; the fixed characters below pin
  // the code page itself, at its start and at its last byte.
  EXPECT_EQ(avaLinks.items.at(0).text1, UniString::FromCodePage(high));
  EXPECT_EQ(avaLinks.items[0].text1[0], u'\u20AC');  // 0x80
  EXPECT_EQ(avaLinks.items[0].text1[1], u'\u0081');  // unassigned, kept
  EXPECT_EQ(avaLinks.items[0].text1[127], u'\u00FF');
}

// The start of the sample's ';' file as exports hold it: Windows-1252, UTF-8
// with a byte order mark and UTF-8 without one all give the texts the file
// means. A file whose bytes beyond ASCII are not all well-formed UTF-8 is
// Windows-1252 as before, unless a byte order mark says UTF-8: its bytes
// that are not well-formed become U+FFFD.
TEST_F(DefinitionFileTest, Utf8ExportsGiveTheTextsTheyMean) {
  const std::u16string sample =
      u"OZ;Kurztext;Langtext;Einheit;Faktor\r\n"
      u"01.0020;Au\u00DFenputz;Mineralischer Leichtputz mit Armierungsgewebe;m\u00B2;1,05\r\n"
      u"02.0020;Fliesenbelag;Feinsteinzeug 30 \u00D7 60 cm, D\u00FCnnbett, Fugen grau;m\u00B2;1,08\r\n"
      u"03.0010;Wandanstrich;Dispersionsfarbe \u201Eweiss\u201C \u2013 zweimalig;m\u00B2;1,00\r\n";
  const std::string utf8 = UniString(sample).ToUtf8();
  const std::string notUtf8 = "05.0010;Sockelleiste;Eiche ge\xF6lt;m;1,00\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string means;  // the file's text as the reader is to take it
  };
  const Case cases[] = {
      {"Windows-1252", Utf16ToCodePage(sample), sample},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8, sample},
      {"UTF-8 without a byte order mark", utf8, sample},
      {"ASCII only", "A;a;b;c;1\r\n", u"A;a;b;c;1\r\n"},
      {"UTF-8 but for one byte", utf8 + notUtf8, CodePageToUtf16(utf8 + notUtf8)},
      {"a byte order mark, one byte not well-formed", "\xEF\xBB\xBF" + utf8 + notUtf8,
       sample + u"05.0010;Sockelleiste;Eiche ge\uFFFDlt;m;1,00\r\n"},
      {"a sequence of four bytes", "K;\xF0\x9F\x8F\xA0 Haus;b;c;1\r\n", u"K;\U0001F3E0 Haus;b;c;1\r\n"},
      {"an overlong sequence is no UTF-8", "K;\xC0\xAF;b;c;1\r\n", u"K;\u00C0\u00AF;b;c;1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Read(c.bytes, [](AVADefFileRec& def) { def.skipLinesAtStart = 0; }));
    std::vector<std::u16string> lines;
    for (size_t at = 0; at < c.means.size();) {
      const size_t end = c.means.find(u"\r\n", at);
      lines.push_back(c.means.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(avaLinks.items.size(), lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      const AVAItemRec& item = avaLinks.items[k];
      const std::u16string joined = std::u16string(item.keyText.View()) + u";" + std::u16string(item.text1.View()) +
                                    u";" + std::u16string(item.text2.View()) + u";" +
                                    std::u16string(item.text3.View()) + u";" + std::u16string(item.factorText.View());
      EXPECT_EQ(joined, lines[k]) << "line " << k;
    }
  }
}

TEST_F(DefinitionFileTest, NulByteEndsTheTextOfItsLineOnly) {
  using namespace std::string_literals;
  // The s suffix makes a std::string of the full length. A plain literal would end at its NUL byte
  // and the file would hold just the first five fields.
  ASSERT_TRUE(Read("A;a;b;c;1\0;more;fields\nB;a;b;c;2\n"s));
  ASSERT_EQ(Keys(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(avaLinks.items[0].factorText, UniString(u"1"));
}

TEST_F(DefinitionFileTest, ReadAllClearsAndReadsEveryFile) {
  // A leftover item that belongs to no file; it must be gone once all files have been read.
  avaLinks.items.push_back(testing::Item(u"old", u"", u"x"));
  avaLinks.defFiles = {Def(folder.Write("one.txt", "A;a;b;c;1\n")), Def(folder.LocationOf("missing.txt")),
                       Def(folder.Write("two.txt", "B;a;b;c;1\nC;a;b;c;1\n"))};
  // The missing file in the middle makes the result false but does not stop the reading: the third
  // file is still read, and its items follow those of the first.
  EXPECT_FALSE(ReadAllAVADefinitionFiles());
  EXPECT_TRUE(avaLinks.defFiles[0].loaded);
  EXPECT_FALSE(avaLinks.defFiles[1].loaded);
  EXPECT_TRUE(avaLinks.defFiles[2].loaded);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(CountAVAItems(UniString(u"two.txt")), 2u);

  // With the missing file taken out the result turns true. Three items and not six show that a
  // second read replaces the table instead of adding to it.
  avaLinks.defFiles.erase(avaLinks.defFiles.begin() + 1);
  EXPECT_TRUE(ReadAllAVADefinitionFiles());
  EXPECT_EQ(avaLinks.items.size(), 3u);
}

// ---- The reader against a plain reading of the same bytes -------------------------

// What a plain reader makes of a file: lines by LineCursor, fields split with
// find, each column filling the first text whose rule names it, the bytes
// converted text by text.
struct PlainResult {
  // Set once a line had all the texts it needs; this is also the value ReadAVADefinitionFile is
  // expected to return.
  bool complete = false;
  std::vector<std::array<std::u16string, 5>> items;  // key, text1, text2, text3, factor
};

// The bytes are taken by value because LineCursor is given writable pointers; the line and field
// views point into this copy, and the converted texts in the result do not depend on it.
PlainResult ReadPlainly(std::string bytes, const AVADefFileRec& def) {
  PlainResult result;
  const size_t lf = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const size_t cr = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  // The larger of the two counts makes a CR LF pair one line end: two such lines have 2 of each,
  // giving 3 before skipLinesAtEnd is taken off. Signed 64-bit arithmetic lets a negative skip
  // raise the limit and a large one push it to zero or below, where no line is read.
  const int64_t limit = 1 + static_cast<int64_t>(std::max(lf, cr)) - def.skipLinesAtEnd;
  const char separator = def.tabSeparated ? '\t' : def.separator;
  // Rule order: key (with hasKeyColumn), text1, text2, factor, text3; result order: key, text1, text2, text3, factor.
  const int ruleColumns[5] = {def.hasKeyColumn ? def.keyColumn : 0, def.text1Column, def.text2Column, def.factorColumn,
                              def.text3Column};
  // Translates rule order to result order: the fourth rule is the factor, stored at 4, and the
  // fifth is text3, stored at 3.
  const int resultIndex[5] = {0, 1, 2, 4, 3};
  LineCursor lines(bytes.data(), bytes.data() + bytes.size());
  std::string_view line;
  int64_t i = 0;
  // A negative count skips nothing, and i grows only for lines that were really there.
  for (int k = 0; k < def.skipLinesAtStart && lines.Next(line); ++k) ++i;
  while (i < limit && lines.Next(line)) {
    ++i;
    std::vector<std::string_view> fields;
    // Splits at each separator, so n separators give n + 1 fields and empty ones are kept: "a;;b"
    // gives "a", "" and "b".
    for (size_t from = 0;;) {
      const size_t at = line.find(separator, from);
      fields.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
    std::array<std::u16string, 5> texts;
    for (int r = 0; r < 5; ++r) {
      const int column = ruleColumns[r];
      bool taken = false;
      // A column goes to the first rule that names it, even if the field is empty. With text3 and
      // factor both on column 5, the factor is looked at first and text3 stays empty.
      for (int earlier = 0; earlier < r; ++earlier) taken = taken || ruleColumns[earlier] == column;
      // Column 0 or below means no column, which is also how a switched-off key column arrives
      // here. A column beyond the line's last field leaves its text empty.
      if (column < 1 || taken || static_cast<size_t>(column) > fields.size()) continue;
      texts[resultIndex[r]] = UniString::FromCodePage(fields[static_cast<size_t>(column) - 1]).Units();
    }
    // Tested until the first complete line and not again afterwards, so earlier lines are dropped
    // and later ones kept with whatever they have.
    if (!result.complete) {
      result.complete = !texts[1].empty() && !texts[2].empty() && !texts[3].empty() && !texts[4].empty() &&
                        (!def.hasKeyColumn || !texts[0].empty());
      if (!result.complete) continue;
    }
    result.items.push_back(texts);
  }
  return result;
}

// Lines of fields split by `separator` (mostly), with line ends of every
// kind and runs of them, NUL bytes, bytes of 0x80..0x9F, other separators,
// and fields long enough to cross 64-byte blocks.
std::string RandomFileBytes(std::mt19937& random, char separator) {
  static const char kBytes[] = "aAbZ19 .\x80\x84\x93\x9f\xe4\xdf\xff;\t,";
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\n\n", "\r\r\n"};
  // A quarter of the files have at most two lines, so empty and tiny files come up often; the
  // others have up to 119.
  const size_t lines = random() % 4 == 0 ? random() % 3 : random() % 120;
  std::string bytes;
  for (size_t l = 0; l < lines; ++l) {
    const size_t fields = random() % 8;
    for (size_t f = 0; f < fields; ++f) {
      if (f > 0) bytes += random() % 20 == 0 ? ',' : separator;
      const size_t length = random() % 10 == 0 ? 50 + random() % 100 : random() % 6;
      // The array's closing zero is left out of the choice; NUL bytes come in through the separate
      // one in 200 chance.
      for (size_t k = 0; k < length; ++k) bytes += random() % 200 == 0 ? '\0' : kBytes[random() % (sizeof kBytes - 1)];
    }
    // About half of the files end without a line end, which changes the line count that
    // skipLinesAtEnd works from.
    if (l + 1 < lines || random() % 2) bytes += kLineEnds[random() % std::size(kLineEnds)];
  }
  return bytes;
}

// Mostly settings that find complete lines in such bytes; now and then any.
AVADefFileRec RandomSettings(std::mt19937& random, const Location& file) {
  AVADefFileRec def = Def(file);
  // Six different columns are shuffled and five of them used, so no two texts share a column. In
  // the "any" quarter the columns come from -1 to 6 instead, with repeats and values that name no
  // column.
  int16_t columns[] = {1, 2, 3, 4, 5, 6};
  std::shuffle(std::begin(columns), std::end(columns), random);
  const bool any = random() % 4 == 0;
  const auto column = [&](int k) {
    return any ? static_cast<int16_t>(static_cast<int>(random() % 8) - 1) : columns[k];
  };
  def.hasKeyColumn = random() % 2;
  def.keyColumn = column(0);
  def.text1Column = column(1);
  def.text2Column = column(2);
  def.text3Column = column(3);
  def.factorColumn = column(4);
  static const char kSeparators[] = {';', '\t', ',', '\r', '\n', '\0', 'a'};
  def.separator = any ? kSeparators[random() % std::size(kSeparators)] : ';';
  def.tabSeparated = random() % 5 == 0;
  // Both skip counts run from -2 to 4; the cast to int comes before the subtraction so that it is
  // done on signed numbers.
  def.skipLinesAtStart = static_cast<int16_t>(static_cast<int>(random() % 7) - 2);
  def.skipLinesAtEnd = static_cast<int16_t>(static_cast<int>(random() % 7) - 2);
  return def;
}

// A random file and settings to read it with.
AVADefFileRec RandomFile(std::mt19937& random, const ScratchFolder& folder, const std::string& name,
                         std::string& bytes) {
  // The settings come first because the bytes are built around their separator.
  AVADefFileRec def = RandomSettings(random, folder.LocationOf(name));
  bytes = RandomFileBytes(random, def.tabSeparated ? '\t' : def.separator);
  folder.Write(name, bytes);
  return def;
}

// Runs `check` on each pass MaskText has on this processor: the widest, and
// SSE2 as well where the widest is AVX2.
template <class Check>
void OnEveryMaskPass(Check check) {
  // Asked once before anything is narrowed. An ASSERT failing inside check returns from check
  // alone, so the loop goes on and the final call still restores the wide pass for later tests.
  const bool wider = MaskTextUsesAvx2();
  for (bool narrow : {false, true}) {
    if (narrow && !wider) break;
    NarrowMaskTextToSse2(narrow);
    SCOPED_TRACE(narrow ? "SSE2 pass" : wider ? "AVX2 pass" : "the build's pass");
    check();
  }
  NarrowMaskTextToSse2(false);
}

// The item table holds the plain reader's items of these files, in order.
void ExpectItems(const std::vector<PlainResult>& plain) {
  // Runs on across the files, so the items must lie in file order without gaps; the comparison
  // after the loops catches surplus items.
  size_t row = 0;
  for (const PlainResult& file : plain) {
    for (const auto& texts : file.items) {
      ASSERT_LT(row, avaLinks.items.size());
      const AVAItemRec& item = avaLinks.items[row++];
      const UniString* got[5] = {&item.keyText, &item.text1, &item.text2, &item.text3, &item.factorText};
      for (int t = 0; t < 5; ++t) {
        const std::u16string_view units = got[t]->View();
        ASSERT_EQ(units, texts[t]) << "row " << row - 1 << " text " << t;
        // Each text is zero-terminated where it lies, in the file's block.
        if (!units.empty()) {
          // Compares addresses, not contents: ToCStr must hand out the stored units themselves and
          // not a terminated copy made elsewhere.
          ASSERT_EQ(got[t]->ToCStr(), units.data()) << "row " << row - 1 << " text " << t;
        }
      }
    }
  }
  EXPECT_EQ(row, avaLinks.items.size());
}

TEST_F(DefinitionFileTest, AnyFileReadsAsAPlainReaderReadsIt) {
  OnEveryMaskPass([&] {
    // Seeded inside the lambda, so that each pass reads the same 400 files and a failing round can
    // be repeated.
    std::mt19937 random(21);
    for (int round = 0; round < 400; ++round) {
      std::string bytes;
      const AVADefFileRec def = RandomFile(random, folder, "items.txt", bytes);
      const PlainResult plain = ReadPlainly(bytes, def);
      avaLinks.items.clear();
      AVAItemsChanged();
      SCOPED_TRACE(::testing::Message() << "round " << round << ", " << bytes.size() << " bytes");
      ASSERT_EQ(ReadAVADefinitionFile(def), plain.complete);
      ExpectItems({plain});
    }
  });
}

// Several files in one read share one block of units. A second read of files
// of the same sizes takes the first read's block again once nothing refers to
// it, and never while texts of it are still held.
TEST_F(DefinitionFileTest, ReadingAllFilesAgainGivesTheNewItemsAndLeavesHeldTextsAlone) {
  std::mt19937 random(5);
  const auto expectFiles = [](const std::vector<PlainResult>& plain) {
    ExpectItems(plain);
    size_t row = 0;
    for (size_t f = 0; f < plain.size(); ++f) {
      Name name;
      avaLinks.defFiles[f].fileLocation.GetLastLocalName(name);
      for (size_t k = 0; k < plain[f].items.size(); ++k, ++row) ASSERT_EQ(avaLinks.items.FileName(row), name.Text());
    }
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    avaLinks.defFiles.clear();
    std::vector<PlainResult> plain;
    std::vector<std::string> contents;
    const int files = 1 + static_cast<int>(random() % 5);
    for (int f = 0; f < files; ++f) {
      contents.emplace_back();
      avaLinks.defFiles.push_back(RandomFile(random, folder, "file" + std::to_string(f) + ".txt", contents.back()));
      plain.push_back(ReadPlainly(contents.back(), avaLinks.defFiles.back()));
    }
    if (random() % 3 == 0) avaLinks.defFiles.push_back(Def(folder.LocationOf("missing.txt"))), plain.emplace_back();
    const bool all = std::all_of(plain.begin(), plain.end(), [](const PlainResult& r) { return r.complete; });
    ASSERT_EQ(ReadAllAVADefinitionFiles(), all);
    for (size_t f = 0; f < plain.size(); ++f) EXPECT_EQ(avaLinks.defFiles[f].loaded, plain[f].complete) << f;
    expectFiles(plain);

    // The same bytes again, or other bytes of the same sizes; the first
    // read's texts held or not.
    const bool hold = random() % 2;
    AVAItemTable held;
    if (hold) held = avaLinks.items;
    std::vector<PlainResult> again = plain;
    if (random() % 2) {
      for (int f = 0; f < files; ++f) {
        std::string& bytes = contents[static_cast<size_t>(f)];
        std::reverse(bytes.begin(), bytes.end());
        folder.Write("file" + std::to_string(f) + ".txt", bytes);
        again[static_cast<size_t>(f)] = ReadPlainly(bytes, avaLinks.defFiles[static_cast<size_t>(f)]);
      }
    }
    const bool allAgain = std::all_of(again.begin(), again.end(), [](const PlainResult& r) { return r.complete; });
    ASSERT_EQ(ReadAllAVADefinitionFiles(), allAgain);
    expectFiles(again);
    if (hold) {
      avaLinks.items.swap(held);
      ExpectItems(plain);
    }
  }
}

TEST_F(DefinitionFileTest, TheSameFilesReadOnceMoreKeepTheirItemsAndIndex) {
  avaLinks.defFiles = {Def(folder.Write("a.txt", "A;a;b;c;1\nB;b;b;c;2\n")), Def(folder.Write("b.txt", "C;c;b;c;3\n"))};
  ASSERT_TRUE(ReadAllAVADefinitionFiles());
  ASSERT_TRUE(ReadAllAVADefinitionFiles());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(GetAVAItemText(UniString(u"a.txt"), 1), UniString(u"B"));
  // Starts at a value the lookup cannot give here, so the 0 below must have been written by it.
  // Occurrences count within one file: C is the third item of the table but the first of b.txt.
  uint32_t occurrence = 9;
  ASSERT_TRUE(FindLastAVAItemOccurrence(UniString(u"b.txt"), UniString(u"C"), occurrence));
  EXPECT_EQ(occurrence, 0u);
}

// ---- The line tools the reader stands on ------------------------------------------

TEST(LineTools, CountsAndMasksAgreeWithAPlainWalk) {
  OnEveryMaskPass([] {
    std::mt19937 random(9);
    for (int round = 0; round < 3000; ++round) {
      const std::string bytes = RandomFileBytes(random, ";\t,"[random() % 3]);
      const std::string text = bytes.substr(random() % (bytes.size() + 1));  // every alignment
      // Plain counts: CR, LF, and lines as LineCursor yields them.
      std::string copy = text;
      LineCursor cursor(copy.data(), copy.data() + copy.size());
      std::vector<std::string_view> plainLines;
      for (std::string_view line; cursor.Next(line);) plainLines.push_back(line);
      const LineEndCounts counts = CountLineEnds(text);
      SCOPED_TRACE(::testing::Message() << "round " << round << ", " << text.size() << " bytes");
      ASSERT_EQ(counts.cr, static_cast<size_t>(std::count(text.begin(), text.end(), '\r')));
      ASSERT_EQ(counts.lf, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
      ASSERT_EQ(counts.lines, plainLines.size());

      const char separator = ";\t\r\n\0a"[random() % 6];
      TextMasks masks;
      MaskText(text, separator, masks);
      ASSERT_EQ(masks.cr, counts.cr);
      ASSERT_EQ(masks.lf, counts.lf);
      // Cut in place: the same masks, and a zero byte over each line end and
      // separator, every other byte as it was.
      std::string cut = text;
      TextMasks cutMasks;
      MaskAndCutText(cut.data(), cut.size(), separator, cutMasks);
      ASSERT_EQ(cutMasks.ends, masks.ends);
      ASSERT_EQ(cutMasks.separators, masks.separators);
      ASSERT_EQ(cutMasks.nuls, masks.nuls);
      ASSERT_EQ(std::make_pair(cutMasks.cr, cutMasks.lf), std::make_pair(masks.cr, masks.lf));
      const bool separates = separator != '\r' && separator != '\n' && separator != '\0';
      for (size_t k = 0; k < text.size(); ++k) {
        const bool stop = text[k] == '\r' || text[k] == '\n' || (separates && text[k] == separator);
        ASSERT_EQ(cut[k], stop ? '\0' : text[k]) << "byte " << k;
      }
      const size_t wanted = random() % 6;
      MaskedLineCursor masked(masks, wanted);
      MaskedLine line;
      for (size_t k = 0; k < plainLines.size(); ++k) {
        ASSERT_TRUE(masked.Next(line)) << k;
        ASSERT_EQ(std::string_view(text).substr(line.start, line.textEnd - line.start), plainLines[k]) << k;
        std::vector<size_t> separators;
        if (separator != '\r' && separator != '\n' && separator != '\0')
          for (size_t at = 0; separators.size() < wanted; ++at) {
            at = plainLines[k].find(separator, at);
            if (at == std::string_view::npos) break;
            separators.push_back(line.start + at);
          }
        ASSERT_EQ(std::vector<size_t>(line.separators.begin(), line.separators.begin() + line.separatorCount), separators)
            << k;
      }
      ASSERT_FALSE(masked.Next(line));
    }
  });
}

// Long texts dense with line ends: the passes keep their counts in byte
// lanes, which must be added up before any of them can overflow.
TEST(LineTools, CountsOfLongTextsDenseWithLineEnds) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string mixed;
  for (int k = 0; k < 9000; ++k) mixed += k % 7 == 0 ? "x;y" : k % 3 == 0 ? "\r" : "\n";
  const Case cases[] = {
      {"only LF", std::string(70'000, '\n')},
      {"only CR", std::string(70'001, '\r')},
      {"CR LF pairs", [] {
         std::string t;
         for (int k = 0; k < 40'000; ++k) t += "\r\n";
         return t;
       }()},
      {"line ends between short texts", mixed},
  };
  OnEveryMaskPass([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string cut = c.text;
      TextMasks masks;
      MaskAndCutText(cut.data(), cut.size(), ';', masks);
      EXPECT_EQ(masks.cr, static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '\r')));
      EXPECT_EQ(masks.lf, static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '\n')));
      size_t ends = 0;
      for (uint64_t word : masks.ends) ends += static_cast<size_t>(std::popcount(word));
      EXPECT_EQ(ends, masks.cr + masks.lf + 1) << "every line end and the terminating zero";
    }
  });
}

}  // namespace
}  // namespace mv
