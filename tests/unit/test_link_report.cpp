// The link report in-process against the simulated host: which folder gets
// which file, a file that cannot be written, property objects out of date,
// and the units that count as different.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

#include "property_objects_fixture.h"
#include "report/csv_fields.h"
#include "report/expected_scripts.h"
#include "report/link_report.h"
#include "report/part_scripts.h"
#include "report/report_files.h"
#include "report/report_texts.h"
#include "report/unit_kinds.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

// Checks the link report from its unit comparison up to the files it writes, mostly in a simulated
// project with one cost link and one AVA link. Tests either write the whole report and look at the
// files and the summary, or call Problems, which gathers the data afresh and turns both sides'
// problem lines into short text. Links, data folders and quantity fields are shared globals, so a
// test that runs several cases puts back what they depend on before each one. A part counts as
// missing until its property object is generated, so tests that expect no problems generate both
// objects first. The last tests compare CSV fields and expected scripts with a second way of
// making them.
TEST(UnitKinds, SpellingsOfOneUnitMeetAndOthersDiffer) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool differ;
  };
  const Case cases[] = {
      {u"m²", u"m2", false},          {u"m²", u"Quadratmeter", false}, {u"m³", u"Kubikmeter", false},
      {u"m³", u"M 3", false},         {u"pcs", u"Stk", false},         {u"Stk", u"St.", false},
      {u"psch", u"LS", false},        {u"m²", u"m³", true},            {u"m", u"m²", true},
      {u"m³", u"Stück", true},        {u"Quadratmeter", u"cbm", true},
      // A unit the table does not know never counts as different.
      {u"kg", u"m²", false},          {u"", u"m³", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UniString(c.a).ToUtf8() + " / " + UniString(c.b).ToUtf8());
    // Each spelling is reduced to a kind and only the kinds are compared, so capitals and spaces
    // must not count: "M 3" has to meet "m³".
    EXPECT_EQ(UnitsDiffer(UnitKindOf(UniString(c.a)), UnitKindOf(UniString(c.b))), c.differ);
  }
}

// Binary mode keeps the bytes as written, line ends included. A file that cannot be opened reads
// as an empty string, so a caller that must tell missing from empty asks Exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets up two items of x.txt, the first with the factor "1,5" and the second with one that is no
// number, and links only the first. Tests that need the bad factor add a link to the second item
// themselves. No property object is generated here, so at the start both names, Wall and LV Wall,
// are reported as missing theirs.
class LinkReport : public PropertyObjects {
 protected:
  void SetUp() override {
    PropertyObjects::SetUp();
    test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
    texts_ = LoadReportTexts();
    SetItems({Item(u"x.txt", u"", u"Mauerwerk", u"1,5"), Item(u"x.txt", u"", u"Fuge", u"nach Aufmass")});
    AddCost(u"Wall", 1, 0, 1.0);
    AddAva(u"LV Wall", u"x.txt", 0, 0);
  }
  // Takes things down in the reverse order of SetUp: the module's resources first, then the base
  // fixture.
  void TearDown() override {
    test::CloseResources();
    PropertyObjects::TearDown();
  }

  std::string File(const char* folder, const char16_t* name) {
    return ReadFile(project_.Folder() / folder / fs::path(UniString(name).ToUtf8()));
  }
  bool Exists(const char* folder, const char16_t* name) {
    return fs::exists(project_.Folder() / folder / fs::path(UniString(name).ToUtf8()));
  }

  ReportTexts texts_;
};

TEST_F(LinkReport, EachFolderGetsItsSidesFilesAndASharedFolderOneProblemsFileOfBoth) {
  struct Case {
    const char* what;
    const char* avaFolder;  // null: no AVA data folder
    std::vector<std::pair<const char*, const char16_t*>> files;
    const char* problemSides;  // the side column of cost/Link Problems.csv
  };
  const Case cases[] = {
      {"separate folders", "ava",
       {{"cost", kCostLinksFile},
        {"cost", kProblemsFile},
        {"cost", kChangesFile},
        {"ava", kAvaLinksFile},
        {"ava", kProblemsFile},
        {"ava", kChangesFile}},
       "Cost"},
      {"one folder",
       "cost",
       {{"cost", kCostLinksFile}, {"cost", kAvaLinksFile}, {"cost", kProblemsFile}, {"cost", kChangesFile}},
       "Cost AVA"},
      {"no AVA folder", nullptr, {{"cost", kCostLinksFile}, {"cost", kProblemsFile}, {"cost", kChangesFile}}, "Cost"},
  };
  // The files are compared by position, so each case also fixes the order in which the report
  // lists them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are emptied for each case. A file left over from the case before would
    // otherwise satisfy Exists, or break the check that no AVA file appears without an AVA folder.
    for (const char* folder : {"cost", "ava"}) {
      fs::remove_all(project_.Folder() / folder);
      project_.MakeFolder(folder);
    }
    // An empty Location stands for a side without a data folder, which the outcome then counts in
    // sidesWithoutFolder.
    avaLinks.dataFolder = c.avaFolder ? project_.At(c.avaFolder) : Location();
    ReportOutcome outcome = WriteLinkReport(texts_);
    ASSERT_EQ(outcome.files.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(outcome.files[i].folder, project_.At(c.files[i].first));
      EXPECT_EQ(outcome.files[i].fileName, UniString(c.files[i].second));
      EXPECT_TRUE(outcome.files[i].written);
      EXPECT_TRUE(Exists(c.files[i].first, c.files[i].second));
    }
    EXPECT_EQ(outcome.sidesWithoutFolder.size(), c.avaFolder ? 0u : 1u);
    const std::string summary = ReportSummary(outcome, texts_).ToUtf8();
    // Finding the text at position 0 with rfind means the summary starts with it.
    EXPECT_EQ(summary.rfind("The link report was written.\nIn ", 0), 0u) << summary;
    // Both sides of the comparison are truth values: the note has to be there when the case has no
    // AVA folder and must be absent otherwise.
    EXPECT_EQ(summary.find("AVA: no data folder is set") != std::string::npos, !c.avaFolder) << summary;
    // Neither part exists: each side's name is missing its property object.
    std::string sides;
    std::istringstream lines(File("cost", kProblemsFile));
    std::string line;
    // The header line is read and dropped, so only problem lines add their first column. A line
    // for each side gives "Cost AVA", the value expected for the shared folder.
    std::getline(lines, line);
    while (std::getline(lines, line)) sides += (sides.empty() ? "" : " ") + line.substr(0, line.find(';'));
    EXPECT_EQ(sides, c.problemSides);
    if (!c.avaFolder) {
      EXPECT_FALSE(Exists("ava", kAvaLinksFile));
    }
  }
}

TEST_F(LinkReport, AFileThatCannotBeWrittenIsToldSoAndTheOthersAreWritten) {
  // With both sides in one folder the report has four files, and the AVA links file is the second,
  // at index 1.
  avaLinks.dataFolder = costLinks.dataFolder;
  project_.MakeFolder("cost/Links by AVA Item.csv");  // a folder where the file would go
  ReportOutcome outcome = WriteLinkReport(texts_);
  ASSERT_EQ(outcome.files.size(), 4u);
  EXPECT_TRUE(outcome.files[0].written);
  EXPECT_FALSE(outcome.files[1].written);
  EXPECT_TRUE(outcome.files[2].written);
  EXPECT_TRUE(outcome.files[3].written);
  std::string summary = ReportSummary(outcome, texts_).ToUtf8();
  EXPECT_EQ(summary.find("The link report was written."), std::string::npos) << "not all of it was";
  EXPECT_NE(summary.find("Links by AVA Item.csv: could not be written"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Links by Cost Entry.csv, lines: 4"), std::string::npos) << summary;
  // The count includes the header: one line for it and one for each side's missing property object
  // make 3.
  EXPECT_NE(summary.find("Link Problems.csv, lines: 3"), std::string::npos) << summary;
}

// The problems of both sides for the parts as they are, one line each: the
// side, a short name of the problem, and the name, link and detail columns.
std::string Problems(const ReportTexts& texts) {
  const std::pair<ReportText, const char*> kinds[] = {
      {kProblemObjectMissing, "missing"},   {kProblemObjectOutOfDate, "out of date"},
      {kProblemFactorNotNumber, "factor"},  {kProblemUnitDiffers, "unit"},
      {kProblemEntryMissing, "no entry"},   {kProblemItemMissing, "no item"},
      {kProblemKeptItemLine, "kept line"},  {kProblemKeptNameLine, "kept name"},
      {kProblemListNotRead, "list not read"}};
  // The data is gathered anew on each call, so the result reflects the links and stored scripts as
  // they are at that moment.
  const ReportData data = GatherReportData();
  CsvText csv;
  AppendCostProblems(csv, data, texts);
  AppendAvaProblems(csv, data, texts);
  // Cuts the three bytes that CsvText puts ahead of the first line. The two append calls add no
  // header, so what is left is empty when there is no problem.
  std::string bytes = csv.Bytes().substr(3), lines;
  for (size_t at = 0; at < bytes.size();) {
    // Relies on each line ending in CR LF. Without one, end would be npos and end + 2 would wrap
    // round to 1, so the scan would not move on.
    size_t end = bytes.find("\r\n", at);
    std::string line = bytes.substr(at, end - at);
    // Marks the second column: problem is its first character and rest the semicolon after it. For
    // a line that starts with "Cost;" problem is 5, so the first five characters are kept and the
    // text up to rest is swapped for the short name.
    size_t problem = line.find(';') + 1, rest = line.find(';', problem);
    // A problem text not in the list shows up as "?", so the comparison fails visibly and the line
    // is not lost.
    std::string kind = "?";
    for (const auto& [id, shortName] : kinds)
      if (line.substr(problem, rest - problem) == texts[id].ToUtf8()) kind = shortName;
    lines += line.substr(0, problem) + kind + line.substr(rest) + "\n";
    at = end + 2;
  }
  return lines;
}

TEST_F(LinkReport, APropertyObjectIsOutOfDateUntilItsScriptHoldsTheLinksAgain) {
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wall", costLinks.dataFolder));
  ASSERT_TRUE(GenerateAVAPropertyObject(u"LV Wall", avaLinks.dataFolder));
  // The AVA link's item has a factor that is a number: nothing to tell.
  EXPECT_EQ(Problems(texts_), "");

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string problems;
  };
  const Case cases[] = {
      {"a factor changed", [] { costLinks.relations[0].factor = 2.5; },
       "Cost;out of date;Wall;;\n"},
      {"a link added", [this] { AddCost(u"Wall", 3, 6, 1.0); }, "Cost;out of date;Wall;;\n"},
      {"an AVA link to an item whose factor is no number",
       [this] { AddAva(u"LV Wall", u"x.txt", 1, 0); },
       "AVA;out of date;LV Wall;;\nAVA;factor;LV Wall;x.txt: Fuge;nach Aufmass\n"},
      {"a quantity field changed", [] { avaLinks.relations[0].quantityField = 6; },
       "AVA;out of date;LV Wall;;\n"},
  };
  // The changes below go straight into the global tables, so the starting links are kept as copies
  // and put back for each case.
  const auto costTable = costLinks.relations;
  const auto avaTable = avaLinks.relations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    costLinks.relations = costTable;
    avaLinks.relations = avaTable;
    // The stored scripts may still hold the links of the case before. Generating again from the
    // restored tables brings them into step, and the check for no problems proves that before the
    // change is made.
    ASSERT_TRUE(GenerateCostPropertyObject(u"Wall", costLinks.dataFolder));
    ASSERT_TRUE(GenerateAVAPropertyObject(u"LV Wall", avaLinks.dataFolder));
    ASSERT_EQ(Problems(texts_), "");
    c.change();
    EXPECT_EQ(Problems(texts_), c.problems);
    // Generating the side's object again makes it hold its links: only a
    // factor that is no number stays, its link left out of the script.
    ASSERT_TRUE(GenerateCostPropertyObject(u"Wall", costLinks.dataFolder));
    ASSERT_TRUE(GenerateAVAPropertyObject(u"LV Wall", avaLinks.dataFolder));
    // Only the case with the item "Fuge" expects a factor problem, so it alone keeps a line after
    // generating; the others must come back to no problems at all.
    std::string after =
        c.problems.find(";factor;") == std::string::npos ? "" : "AVA;factor;LV Wall;x.txt: Fuge;nach Aufmass\n";
    EXPECT_EQ(Problems(texts_), after);
  }
}

TEST_F(LinkReport, AListNotReadAtItsLastReadingIsToldFirst) {
  // Both objects are generated first so that the unread list is the only problem left to report.
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wall", costLinks.dataFolder));
  ASSERT_TRUE(GenerateAVAPropertyObject(u"LV Wall", avaLinks.dataFolder));
  // The note is filled in by hand, in place of a reading that failed. Its file and reason become
  // the last two columns of the line, and the name column stays empty because the problem belongs
  // to no single name.
  avaLinks.listNote.file = project_.At("ava/AvaRelations.txt");
  avaLinks.listNote.why = ListReadFailure::kHeldOpen;
  avaLinks.listNote.refused = true;
  const std::string path = project_.At("ava/AvaRelations.txt").FullPath().ToUtf8();
  EXPECT_EQ(Problems(texts_), "AVA;list not read;;" + path + ";another program holds it open\n");
  // Read since: nothing to tell.
  avaLinks.listNote = ListReadNote();
  EXPECT_EQ(Problems(texts_), "");
}

TEST_F(LinkReport, OnlyTheLinkLinesOfAScriptCount) {
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wall", costLinks.dataFolder));
  std::string stored = StoredScript(u"Wall");
  struct Case {
    const char* what;
    std::string script;
    bool outOfDate;
  };
  std::string crlf;
  // Turns each line feed into CR LF, so the script differs from the generated one in its line ends
  // alone.
  for (char ch : stored) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const Case cases[] = {
      {"as generated", stored, false},
      {"CR LF line ends", crlf, false},
      {"a comment and a blank line of the user's", "! checked by hand\n\n" + stored, false},
      {"a reference line edited", stored.substr(0, stored.find("*1.00")) + "*1.10" +
                                      stored.substr(stored.find("*1.00") + 5), true},
      {"the set line gone", stored.substr(stored.find("\n\n") + 2), true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The braces zero the record, so the four characters of the name are followed by a terminator.
    MvLibPartRecord record{};
    record.name[0] = u'W', record.name[1] = u'a', record.name[2] = u'l', record.name[3] = u'l';
    // The search fills in the index that the update below needs. The location in the record is not
    // used, so it is released at once.
    ASSERT_EQ(SearchLibPart(record), 0);
    DestroyHostLocation(record, nullptr);
    MvLibPartSectionHeader header{};
    header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
    UniString text = UniString::FromCodePage(c.script);
    // Overwrites the script of the same part in each case, so no case builds on the script left by
    // the one before.
    ASSERT_EQ(UpdateLibPartSection(record.index, header, text.ToCStr()), 0);
    // Looks for the one line and does not compare the whole text, because the AVA object is not
    // generated in this test and its missing line is there in every case.
    bool listed = Problems(texts_).find("Cost;out of date;Wall;") != std::string::npos;
    EXPECT_EQ(listed, c.outOfDate);
  }
}

// An 8-bit text cut from a block, as the definition file reader gives texts.
UniString Slice(std::string_view bytes) {
  // The local block goes out of scope on return, so callers depend on the slice keeping its bytes
  // alive.
  CodePageBlock block = CodePageBlock::Allocate(bytes.size());
  std::memcpy(block.BytesToWrite(), bytes.data(), bytes.size());
  return block.Slice(block.Data(), bytes.size());
}

// The report's fields are those CsvText makes of each text's UTF-8 form,
// whatever the text's storage: 8-bit slices and UTF-16 texts, with and
// without the marks a field is quoted for.
TEST(CsvFields, EachFieldIsTheUtf8FieldOfItsText) {
  const UniString texts[] = {Slice("Mauerwerk"), Slice("a;b"), Slice("12\" Rohr"), Slice("M\xF6rtel \x80\x93"),
                             Slice("\x84x\x93;\r\n"), UniString(u"W\u00E4nde \u20AC"), UniString(u"a\nb;\"c\""),
                             UniString(u"\U0001F600 \xD800"), UniString()};
  for (const UniString& text : texts) {
    SCOPED_TRACE(text.ToUtf8());
    CsvText fields, whole;
    CsvFields csv(fields);
    // Writing each text twice brings the separator between two fields into the comparison, as well
    // as the quoting and the line end.
    for (int i = 0; i < 2; ++i) {
      csv.Field(text);
      whole.Field(text.ToUtf8());
    }
    csv.EndLine();
    whole.EndLine();
    EXPECT_EQ(fields.Bytes(), whole.Bytes());
  }
}

// The scripts the report compares the parts with are, byte for byte, those
// generation builds, in the 8-bit text the host gives scripts back in.
TEST_F(PropertyObjects, TheReportsExpectedScriptsAreThoseGenerationBuilds) {
  quantityFields.push_back(Field(u"ROOM_AREA * \u20AC + \u03C0", 32608, 24));  // one unit without an 8-bit code
  // This row keeps its texts as 8-bit slices while the others hold UTF-16, so both kinds of
  // storage meet in one table. Its file name must still match the x.txt of a link, and its factor
  // has spaces, a sign and no digit before the comma.
  NamedAVAItem sliced = Item(u"x.txt", u"", u"", u"");
  sliced.fileName = Slice("x.txt");
  sliced.item.text1 = Slice("M\xF6rtel \x84Gruppe\x93 \"II\"\t\x80");
  sliced.item.factorText = Slice(" -,5 ");
  SetItems({Item(u"x.txt", u"01.02", u"Mauerwerk", u"1,5"), Item(u"x.txt", u"", u"Fuge \"a\"\tb", u"nach Aufmass"),
            Item(u"x.txt", u"", u"T\u00FCr \u20AC", u"+2."), sliced});
  struct Case {
    const char* what;
    int32_t set;
    std::function<void()> links;
  };
  const Case cases[] = {
      {"room fields requesting parameters once, a longer name passed over", 1,
       [this] {
         // Spreads six fields over entries 1, 2, 3, 1, 2, 3, so each entry is used with two
         // different fields.
         for (uint32_t field = 0; field < 6; ++field) AddCost(u"Wall", 1 + static_cast<int32_t>(field % 3), field, 1.5);
         for (uint32_t field = 0; field < 6; ++field) AddAva(u"LV Wall", u"x.txt", field % 4, field);
       }},
      {"fields out of range, entries and items the set or files lack", 1,
       [this] {
         AddCost(u"Wall", 2, 99, 1.0);
         AddCost(u"Wall", 0, 0, 1.0);
         AddCost(u"Wall", 4, 1, 1.0);
         AddCost(u"Wall", -1, 1, 1.0);
         AddCost(u"Wall", 1, 9, 2.0);
         AddAva(u"LV Wall", u"x.txt", 0, 99);
         AddAva(u"LV Wall", u"x.txt", 7, 0);
         AddAva(u"LV Wall", u"y.txt", 0, 0);
       }},
      {"factors rounded, negative and not finite; texts with quotes, tabs and units without a code", 1,
       [this] {
         // Scripts hold factors with two decimals, as in "*1.00", so 1.005 and -0.125 have to be
         // rounded, and both ways of building must round them alike.
         AddCost(u"Wall", 1, 0, 1.005);
         AddCost(u"Wall", 1, 0, -0.125);
         AddCost(u"Wall", 3, 0, std::numeric_limits<double>::infinity());
         AddCost(u"Wall", 3, 9, std::nan(""));
         AddCost(u"Wall", 1, 9, 1e300);
         for (uint32_t k = 0; k < 4; ++k) AddAva(u"LV Wall", u"x.txt", k, 9);
       }},
      {"codes that cannot stand in a script", 3,
       [this] {
         for (int32_t entry = 1; entry <= 4; ++entry) AddCost(u"Wall", entry, 0, 1.0);
       }},
      {"a set whose name cannot stand in a script", 2, [this] { AddCost(u"Wall", 1, 0, 1.0); AddAva(u"LV Wall", u"x.txt", 0, 0); }},
      {"a name without links", 1, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Links and set are put in place before the data is gathered, since both the report's scripts
    // and the generated ones depend on them.
    costLinks.relations.clear();
    avaLinks.relations.clear();
    costLinks.listDataSet = avaLinks.listDataSet = c.set;
    c.links();
    const ReportData data = GatherReportData();
    std::vector<EntryScriptCodes> codes;
    for (const CatalogueEntry& e : data.entries) codes.push_back(e.scriptCodes);
    const ExpectedScripts expected(codes, data.itemRows);
    for (bool cost : {true, false}) {
      const UniString name(cost ? u"Wall" : u"LV Wall");
      UniString built;
      // Starts with text that no script should hold, so a call that reports success without
      // replacing it, or that only appends, fails the comparison.
      std::string bytes = "stale";
      const bool builds = cost ? BuildCostPropertyScript(name, built) : BuildAVAPropertyScript(name, built);
      // Both ways must also agree on whether there is a script at all. When generation builds
      // none, this agreement is the whole check and the bytes are not looked at.
      EXPECT_EQ(cost ? expected.Cost(name, bytes) : expected.Ava(name, bytes), builds) << cost;
      if (builds) {
        EXPECT_EQ(bytes, built.ToCodePage()) << cost;
      }
    }
  }
}

}  // namespace
}  // namespace mv
