// The AVA link dialog 32502 and the definition file dialog 32504, in-process
// against the simulated host and the platform's dialog manager: the cases an
// end-to-end session cannot reach (a save that fails, definition files that
// change between openings, relations left out of a script) and the values
// typed into dialog 32504. What both link dialogs do alike is tested on both
// in test_link_dialogs_alike.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/ava_link_dialog.h"
#include "dialogs/ava_rows.h"
#include "dialogs/definition_file_dialog.h"
#include "dialogs/definition_file_readings.h"
#include "dialogs/link_dialog_blocks.h"
#include "files/definition_files.h"
#include "model/item_index.h"
#include "test_cost_dialog_fixture.h"

namespace mv::test {
namespace {

using namespace ava;

// The scripted user of the cost dialog's tests, who also answers open-file
// dialogs, in order (none: cancelled).
class AvaUser : public ScriptedUser {
 public:
  void AnswerFileWith(std::filesystem::path file) { files_.push_back(file.u16string()); }
  std::optional<std::u16string> AnswerOpenFile(const plat::OpenFileRequest&) override {
    if (files_.empty()) return std::nullopt;
    std::u16string answer = files_.front();
    files_.pop_front();
    return answer;
  }

 private:
  std::deque<std::u16string> files_;
};

// A tab-separated file without a key column: text1 is the display text.
const char kRohbau[] =
    "Baugrube\tAushub\tm\xB3\t1,00\r\n"
    "Fundament\tBeton\tm\xB3\t1,00\r\n"
    "Au\xDF"
    "enwand\tMauerwerk\tm\xB2\t1,00\r\n";

class AvaDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAddOnGlobals();
    project_.Write("listdata.txt", "set DIN 276\n1 310 Baugrube\n3 310.10 310\n");
    project_.Write("Definitionen/Rohbau.txt", kRohbau);
    project_.Write("Definitionen/Leer.txt", "keine Positionen\r\n");
    project_.MakeFolder("Merivo Data");
    StartDialogProject(project_, user_);
    avaLinks.defFiles = {File("Rohbau.txt")};
    ReadAllAVADefinitionFiles();
  }

  void TearDown() override { StopDialogProject(); }

  // A tab-separated definition file in Definitionen/, as the tab preset sets it.
  AVADefFileRec File(const std::string& name) const {
    AVADefFileRec file = NewDefinitionFileSettings();
    ApplyTabPreset(file);
    file.fileLocation = project_.At("Definitionen/" + name);
    return file;
  }

  static AVARelationRec Relation(const char16_t* name, const char16_t* file, uint32_t occurrence,
                                 uint32_t fieldRow = 0) {
    AVARelationRec r;
    r.objectName = UniString(name);
    r.fileName = UniString(file);
    r.itemOccurrence = occurrence;
    r.quantityField = fieldRow;
    return r;
  }

  static std::u16string Status() { return plat::StatusLine(kDialog).value_or(u"(none)"); }
  static std::u16string StatusText(uint16_t code) {
    UniString text;
    if (!GetResourceString(kStatusList, code, text)) return u"(missing)";
    return text.Units();
  }
  static int16_t Rows(int16_t list) { return plat::QueryItem(kDialog, list)->list.Count(); }

  bool Open(const char16_t* name) {
    UniString text(name);
    return OpenAvaLinkDialog(text);
  }

  HostProject project_;
  AvaUser user_;
};

// Names and rows that cannot be made, and closing without OK, are tested on
// both dialogs alike (test_link_dialogs_alike.cpp).

// ---- A save that fails --------------------------------------------------------------------

TEST_F(AvaDialogTest, TheDefinitionFilesButtonKeepsTheTextOfAFailedSave) {
  // A set the host cannot return: the list cannot be written.
  avaLinks.listDataSet = 99;
  user_.Do(Event::Click(kDefinitionFilesButton));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), StatusText(kSaveFailed));
    EXPECT_EQ(plat::OpenDialogIds(), (std::vector<int16_t>{kDialog}));
  });
  EXPECT_FALSE(Open(u""));
}

// The definition files read again move the items: a link keeps its item even
// when the relation list cannot be read again afterwards.
TEST_F(AvaDialogTest, AfterTheDefinitionFilesChangeALinkKeepsItsItemEvenWhenTheListCannotBeReadAgain) {
  avaLinks.relations = {Relation(u"Wand", u"Rohbau.txt", 2)};  // "Außenwand"
  const UniString before = GetAVAItemText(UniString(u"Rohbau.txt"), 2);
  user_.Do(Event::Click(kDefinitionFilesButton));
  user_.Check([&](int16_t dialog) {
    ASSERT_EQ(dialog, deffiles::kDialog);
    // The list was saved before this dialog opened. Now a new item comes
    // first, and the list names a set the project lacks: it cannot be read.
    project_.Write("Definitionen/Rohbau.txt", std::string("Abbruch\tAltbau\tm\xB3\t1,00\r\n") + kRohbau);
    std::ofstream(RelationListIn(avaLinks.dataFolder, kAvaRelationFileItem).NativePath(), std::ios::binary)
        << "Fremder Katalog\r\nWand;1;Au\xDF" "enwand;Rohbau.txt\r\n";
  });
  user_.Do(Event::Click(deffiles::kOk));
  user_.Check([&](int16_t dialog) {
    ASSERT_EQ(dialog, kDialog);
    ASSERT_EQ(avaLinks.items.size(), 4u);
    ASSERT_EQ(avaLinks.relations.size(), 1u);
    EXPECT_EQ(avaLinks.relations[0].itemOccurrence, 3u);
    EXPECT_EQ(GetAVAItemText(avaLinks.relations[0].fileName, avaLinks.relations[0].itemOccurrence), before);
    EXPECT_TRUE(avaLinks.unmatchedLines.empty());
  });
  EXPECT_FALSE(Open(u"Wand"));
}

// ---- Item pop-ups without items ---------------------------------------------------------

TEST_F(AvaDialogTest, ALinkWhoseItemIsGoneAtAnOpeningIsKeptUntilItComesBack) {
  // Außenwand (occurrence 2) is gone from the file re-exported since the
  // last reading; occurrence 2 now holds another item.
  avaLinks.relations = {Relation(u"Wand", u"Rohbau.txt", 2)};
  project_.Write("Definitionen/Rohbau.txt", "Neu 1\tA\tm\t1,00\r\nNeu 2\tB\tm\t1,00\r\nNeu 3\tC\tm\t1,00\r\n");
  user_.AnswerAlertWith(1);
  user_.Check([&](int16_t) { EXPECT_EQ(Rows(kNamesList), 0); });
  EXPECT_FALSE(Open(u"Wand"));
  EXPECT_EQ(user_.alerts, (std::vector<int16_t>{kUnmatchedLinesAlert}));
  EXPECT_TRUE(avaLinks.relations.empty());
  EXPECT_EQ(avaLinks.unmatchedLines, std::vector<std::string>{"Wand;1;Au\xDF" "enwand;Rohbau.txt"});

  // The item is back at another place: the link finds it, without an alert.
  project_.Write("Definitionen/Rohbau.txt", std::string("Neu 1\tA\tm\t1,00\r\n") + kRohbau);
  user_.alerts.clear();
  EXPECT_FALSE(Open(u"Wand"));
  EXPECT_TRUE(user_.alerts.empty());
  ASSERT_EQ(avaLinks.relations.size(), 1u);
  EXPECT_EQ(avaLinks.relations[0].itemOccurrence, 3u);
  EXPECT_TRUE(avaLinks.unmatchedLines.empty());
}

// ---- Relations left out of a script ------------------------------------------------------

TEST_F(AvaDialogTest, GenerateAllAndOkTellHowManyRelationsWereLeftOut) {
  // The second item's factor is no number: a lump sum.
  project_.Write("Definitionen/Pauschal.txt",
                 "Baustelle\tEinrichtung\tpsch\t1,00\r\nR\xE4umen\tEnde\tpsch\tpauschal\r\n");
  avaLinks.defFiles.push_back(File("Pauschal.txt"));
  ReadAllAVADefinitionFiles();
  avaLinks.relations = {Relation(u"Decke", u"Pauschal.txt", 1), Relation(u"Wand", u"Pauschal.txt", 1),
                        Relation(u"Wand", u"Rohbau.txt", 0)};
  auto counted = [](uint16_t code, const char16_t* count) {
    std::u16string text = StatusText(code);
    return text.replace(text.find(u"%ld"), 3, count);
  };
  user_.Do(Event::Click(kGenerateAll));
  user_.Check([&](int16_t) { EXPECT_EQ(Status(), StatusText(kGenerated) + u" " + counted(kRelationsLeftOut, u"2")); });
  // OK tells it for the selected name and stays; OK again takes the name.
  user_.Do(Event::ClickRow(kNamesList, 2));
  user_.Do(Event::Click(kOk));
  user_.Check([&](int16_t dialog) {
    EXPECT_EQ(dialog, kDialog);
    EXPECT_EQ(Status(), counted(kRelationsLeftOutAtOk, u"1"));
  });
  user_.Do(Event::Click(kOk));
  UniString name(u"Decke");
  EXPECT_TRUE(OpenAvaLinkDialog(name));
  EXPECT_EQ(name, UniString(u"Wand"));
  EXPECT_TRUE(std::filesystem::exists(project_.Folder() / "Merivo Data" / "Wand.lpo"));
}

// ---- Files dialog 32504 cannot take -------------------------------------------------------

struct RefusedFileCase {
  const char* what;
  std::u16string chosen;  // in Definitionen/
  bool linkToRohbau;      // made a second name of Rohbau.txt
  int16_t alert;
  std::u16string alertText;  // a part of the alert's text
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.what; }

class RefusedDefinitionFile : public AvaDialogTest, public ::testing::WithParamInterface<RefusedFileCase> {};

// With Rohbau.txt listed, a file the list holds already or whose name a
// relation list cannot write is refused with its alert, and the list stays.
TEST_P(RefusedDefinitionFile, WithItsAlertAndTheListAsItWas) {
  const RefusedFileCase& c = GetParam();
  const std::filesystem::path chosen = project_.Folder() / "Definitionen" / std::filesystem::path(c.chosen);
  if (c.linkToRohbau)
    std::filesystem::create_hard_link(project_.Folder() / "Definitionen/Rohbau.txt", chosen);
  else
    std::ofstream(chosen, std::ios::binary) << kRohbau;
  std::vector<AVADefFileRec> files = {File("Rohbau.txt")};
  user_.AnswerFileWith(chosen);
  user_.Do(Event::Click(deffiles::kAddFile));
  user_.Check([&](int16_t dialog) { EXPECT_EQ(plat::QueryItem(dialog, deffiles::kFilesList)->list.Count(), 1); });
  user_.Do(Event::Click(deffiles::kOk));
  ASSERT_TRUE(EditDefinitionFiles(files));
  EXPECT_EQ(files.size(), 1u);
  ASSERT_EQ(user_.alerts, std::vector<int16_t>{c.alert});
  EXPECT_NE(user_.alertTexts[0].find(c.alertText), std::u16string::npos) << UniString(user_.alertTexts[0]).ToUtf8();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDefinitionFile,
                         ::testing::Values(RefusedFileCase{"the listed name in other letter case", u"ROHBAU.TXT", false,
                                                           deffiles::kDuplicateNameAlert, u"already in the list"},
                                           RefusedFileCase{"the listed file under another name", u"Rohbau-Verweis.txt",
                                                           true, deffiles::kDuplicateNameAlert, u"already in the list"},
                                           RefusedFileCase{"a name beyond the relation list's character code",
                                                           u"Nachtrag \u03bb.txt", false,
                                                           deffiles::kUnwritableNameAlert, u"\"Nachtrag \u03bb.txt\""}),
                         [](const auto& info) { return std::to_string(info.index); });

// A file of earlier settings whose name a relation list cannot write is not
// read: no link to its items can come about, and the lines that name it stay
// kept lines.
TEST_F(AvaDialogTest, AFileWhoseNameARelationListCannotWriteIsNotRead) {
  const std::u16string name = u"Nachtrag \u03bb.txt";
  std::ofstream(project_.Folder() / "Definitionen" / std::filesystem::path(name), std::ios::binary) << kRohbau;
  AVADefFileRec file = File("Rohbau.txt");
  file.fileLocation = test::LocationOfPath(project_.Folder() / "Definitionen" / std::filesystem::path(name));
  avaLinks.defFiles = {File("Rohbau.txt"), file};
  EXPECT_FALSE(ReadAllAVADefinitionFiles());
  EXPECT_TRUE(avaLinks.defFiles[0].loaded);
  EXPECT_FALSE(avaLinks.defFiles[1].loaded);
  EXPECT_EQ(avaLinks.defFiles[1].reading.outcome, DefFileOutcome::kUnwritableName);
  EXPECT_EQ(avaLinks.items.size(), 3u);
  EXPECT_EQ(CountAVAItems(UniString(name)), 0u);
}

// ---- What a file's reading gave, in words ---------------------------------------------------

struct ReadingTextCase {
  const char* what;
  DefFileReading reading;
  char separator;
  bool tabSeparated;
  std::u16string text;
};
void PrintTo(const ReadingTextCase& c, std::ostream* os) { *os << c.what; }

DefFileReading Reading(DefFileOutcome outcome, size_t items, DefFileText text = DefFileText::kKey,
                       DefFileText otherText = DefFileText::kKey, int16_t column = 0, size_t fields = 0) {
  DefFileReading r;
  r.outcome = outcome;
  r.items = items;
  r.text = text;
  r.otherText = otherText;
  r.column = column;
  r.fields = fields;
  return r;
}

class DefinitionFileReadingTexts : public AvaDialogTest, public ::testing::WithParamInterface<ReadingTextCase> {};

TEST_P(DefinitionFileReadingTexts, NameTheCountOrTheReason) {
  const ReadingTextCase& c = GetParam();
  AVADefFileRec file = File("Rohbau.txt");
  file.reading = c.reading;
  file.separator = c.separator;
  file.tabSeparated = c.tabSeparated;
  EXPECT_EQ(DefinitionFileReadingText(file).Units(), c.text);
}

using O = DefFileOutcome;
using T = DefFileText;
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionFileReadingTexts,
    ::testing::Values(
        ReadingTextCase{"one item", Reading(O::kItems, 1), ';', false, u"1 item"},
        ReadingTextCase{"many items", Reading(O::kItems, 12345), ';', false, u"12345 items"},
        ReadingTextCase{"shared column", Reading(O::kColumnShared, 0, T::kText3, T::kFactor, 5), ';', false,
                        u"the text 3 column (5) is the factor column already"},
        ReadingTextCase{"column beyond", Reading(O::kColumnBeyond, 0, T::kKey, T::kKey, 9, 5), ';', false,
                        u"the key column (9) is beyond the 5 fields of the lines"},
        ReadingTextCase{"column not set", Reading(O::kColumnNotSet, 0, T::kText2, T::kKey, -1), ';', false,
                        u"the text 2 column is not set (it is -1)"},
        ReadingTextCase{"a separator character", Reading(O::kSeparatorNotFound, 0), '\xA7', false,
                        u"no line holds the separator \"\u00a7\""},
        ReadingTextCase{"tabs", Reading(O::kSeparatorNotFound, 0), ';', true, u"no line holds a tab"},
        ReadingTextCase{"no separator", Reading(O::kSeparatorNotFound, 0), '\0', false,
                        u"no column separator is set"}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- Values typed into dialog 32504 ------------------------------------------------------

struct TypedCase {
  const char* what;
  std::vector<std::pair<int16_t, std::u16string>> typed;
  int16_t skipAtStart, skipAtEnd, text1Column, factorColumn;
  char separator;
  std::vector<std::u16string> text1s;  // of the items read
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.what; }

class TypedDefinitionSettings : public AvaDialogTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedDefinitionSettings, AreStoredWithinTheirRangeAndReadSafely) {
  const TypedCase& c = GetParam();
  project_.Write("Definitionen/Liste.txt", "a;b;c;d\r\ne;f;g;h\r\ni;j;k;l\r\n");
  std::vector<AVADefFileRec> files = {NewDefinitionFileSettings()};
  files[0].fileLocation = project_.At("Definitionen/Liste.txt");
  files[0].hasKeyColumn = false;
  files[0].text1Column = 1;
  files[0].text2Column = 2;
  files[0].text3Column = 3;
  files[0].factorColumn = 4;
  user_.Do(Event::SelectRow(deffiles::kFilesList, 1));
  for (const auto& [item, text] : c.typed) user_.Do(Event::SetText(item, text));
  user_.Do(Event::Click(deffiles::kOk));
  ASSERT_TRUE(EditDefinitionFiles(files));
  ASSERT_TRUE(user_.rejected.empty()) << user_.rejected.front();
  const AVADefFileRec& f = files[0];
  EXPECT_EQ(f.skipLinesAtStart, c.skipAtStart);
  EXPECT_EQ(f.skipLinesAtEnd, c.skipAtEnd);
  EXPECT_EQ(f.text1Column, c.text1Column);
  EXPECT_EQ(f.factorColumn, c.factorColumn);
  EXPECT_EQ(f.separator, c.separator);

  avaLinks.defFiles = files;
  EXPECT_EQ(ReadAllAVADefinitionFiles(), !c.text1s.empty());
  std::vector<std::u16string> text1s;
  for (const AVAItemRec& item : avaLinks.items) text1s.push_back(item.text1.Units());
  EXPECT_EQ(text1s, c.text1s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedDefinitionSettings,
    ::testing::Values(
        TypedCase{
            "negative skip counts skip nothing", {{29, u"-3"}, {30, u"-7"}}, -3, -7, 1, 4, ';', {u"a", u"e", u"i"}},
        TypedCase{"a negative column names no column", {{13, u"-2"}}, 0, 0, -2, 4, ';', {}},
        TypedCase{"a number beyond 16 bits stops at the largest column",
                  {{13, u"70000"}, {16, u"-70000"}},
                  0,
                  0,
                  32767,
                  -32768,
                  ';',
                  {}},
        TypedCase{"a line end as separator leaves one column a line", {{23, u"\n"}}, 0, 0, 1, 4, '\n', {}},
        TypedCase{"an empty separator is the character 0", {{23, u""}}, 0, 0, 1, 4, '\0', {}},
        TypedCase{"only the first character separates", {{23, u";,"}, {30, u"2"}}, 0, 2, 1, 4, ';', {u"a", u"e"}}));

}  // namespace
}  // namespace mv::test
