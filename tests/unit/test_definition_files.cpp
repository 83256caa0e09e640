// AVA definition files: line ends, skipped lines, column rules, header lines,
// 8-bit text, and reading all configured files.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "files/definition_files.h"
#include "files_test_support.h"
#include "model/item_index.h"

namespace mv {
namespace {

using testing::ScratchFolder;

// Columns: 1 key, 2 text1, 3 text2, 4 text3, 5 factor; ';' separated.
AVADefFileRec Def(const Location& file) {
  AVADefFileRec def;
  def.fileLocation = file;
  def.hasKeyColumn = true;
  def.keyColumn = 1;
  def.text1Column = 2;
  def.text2Column = 3;
  def.text3Column = 4;
  def.factorColumn = 5;
  def.separator = ';';
  def.tabSeparated = false;
  return def;
}

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (const AVAItemRec& item : avaLinks.items) keys.push_back(item.keyText.ToUtf8());
  return keys;
}

class DefinitionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    avaLinks = LinkAVAPropertiesRec();
    AVAItemsChanged();
  }
  // Reads `bytes` as a definition file with Def's columns, changed by `edit`.
  template <typename Edit>
  bool Read(const std::string& bytes, Edit edit) {
    AVADefFileRec def = Def(folder.Write("items.txt", bytes));
    edit(def);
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
  EXPECT_EQ(a.fileName, UniString(u"items.txt"));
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
  const std::string lines[] = {"head", "A;a;b;c;1", "B;a;b;c;2", "", "C;a;b;c;3"};
  std::vector<std::string> expected = {"A", "B", "C"};
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + end;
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

class SkipLines : public DefinitionFileTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipLines, KeepsTheLinesBetween) {
  const SkipCase& c = GetParam();
  bool read = Read(c.bytes, [&](AVADefFileRec& d) {
    d.skipLinesAtStart = c.skipStart;
    d.skipLinesAtEnd = c.skipEnd;
  });
  EXPECT_EQ(read, !c.keys.empty());
  EXPECT_EQ(Keys(), c.keys);
}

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
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(DefinitionFileTest, HeaderLinesDroppedUntilTheFirstCompleteLine) {
  ASSERT_TRUE(Read("Title\nKey;Text;More\n;x;y;z;1\nA;a;b;c;1\nB;a;b\nC;a;b;c;\nD\n"));
  ASSERT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(avaLinks.items[1].text3, UniString());
  EXPECT_EQ(avaLinks.items[2].factorText, UniString());
  EXPECT_EQ(avaLinks.items[3].text1, UniString());
}

TEST_F(DefinitionFileTest, FileWithoutCompleteLineGivesFalseAndNoItems) {
  const std::vector<std::string> texts = {"", "\n\n", ";;;;", "a;b;c\nd;e;f\n", std::string(1000, ';')};
  for (const std::string& bytes : texts) {
    EXPECT_FALSE(Read(bytes)) << bytes;
    EXPECT_TRUE(avaLinks.items.empty()) << bytes;
  }
  EXPECT_FALSE(ReadAVADefinitionFile(Def(folder.LocationOf("missing.txt"))));
}

TEST_F(DefinitionFileTest, AColumnFillsOnlyTheFirstTextThatNamesIt) {
  // Key column = text1 column: the column fills keyText, text1 stays empty, so
  // no line is complete.
  EXPECT_FALSE(Read("A;a;b;c;1\n", [](AVADefFileRec& d) { d.keyColumn = 2; }));
  EXPECT_TRUE(avaLinks.items.empty());
  // Without hasKeyColumn the key column is not read at all.
  ASSERT_TRUE(Read("A;a;b;c;1\n", [](AVADefFileRec& d) {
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
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  ASSERT_TRUE(Read("K;" + high + ";b;c;1\n"));
  EXPECT_EQ(avaLinks.items.at(0).text1, UniString::FromCodePage(high));
  EXPECT_EQ(avaLinks.items[0].text1[0], u'\u20AC');  // 0x80
  EXPECT_EQ(avaLinks.items[0].text1[1], u'\u0081');  // unassigned, kept
  EXPECT_EQ(avaLinks.items[0].text1[127], u'\u00FF');
}

TEST_F(DefinitionFileTest, NulByteEndsTheTextOfItsLineOnly) {
  using namespace std::string_literals;
  ASSERT_TRUE(Read("A;a;b;c;1\0;more;fields\nB;a;b;c;2\n"s));
  ASSERT_EQ(Keys(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(avaLinks.items[0].factorText, UniString(u"1"));
}

TEST_F(DefinitionFileTest, ReadAllClearsAndReadsEveryFile) {
  avaLinks.items.push_back(testing::Item(u"old", u"", u"x"));
  avaLinks.defFiles = {Def(folder.Write("one.txt", "A;a;b;c;1\n")), Def(folder.LocationOf("missing.txt")),
                       Def(folder.Write("two.txt", "B;a;b;c;1\nC;a;b;c;1\n"))};
  EXPECT_FALSE(ReadAllAVADefinitionFiles());
  EXPECT_TRUE(avaLinks.defFiles[0].loaded);
  EXPECT_FALSE(avaLinks.defFiles[1].loaded);
  EXPECT_TRUE(avaLinks.defFiles[2].loaded);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(CountAVAItems(UniString(u"two.txt")), 2u);

  avaLinks.defFiles.erase(avaLinks.defFiles.begin() + 1);
  EXPECT_TRUE(ReadAllAVADefinitionFiles());
  EXPECT_EQ(avaLinks.items.size(), 3u);
}

}  // namespace
}  // namespace mv
