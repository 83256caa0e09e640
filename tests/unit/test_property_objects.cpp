// Property objects in-process against the simulated host: the scripts of both
// sides byte for byte, creation and update of library parts, new names, and
// the cost relations read back from the scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "property_objects_fixture.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

// The builder gives each relation a component line and a reference line. Relations come out by
// file name: the one of gone.txt is added last, yet its comment stands first. A relation that
// cannot be used leaves one "!" comment in place of its two lines, and the build goes on with the
// next.
TEST_F(PropertyObjects, AvaScriptLinesByteForByte) {
  // The last text of an item is its factor. "1,5" has one decimal comma and becomes 1.5 in the
  // script; "1,234,5" has two and is no plain number.
  SetItems({Item(u"x.txt", u"", u"Mauerwerk", u"1,5"), Item(u"x.txt", u"K2", u"Beton", u"1,234,5"),
            Item(u"y.txt", u"", u"Putz", u"2")});
  AddAva(u"W", u"x.txt", 0, 0);
  AddAva(u"W", u"x.txt", 1, 6);
  AddAva(u"W", u"y.txt", 0, 3);
  AddAva(u"W", u"gone.txt", 4, 0);
  uint32_t leftOut = 0;
  UniString script;
  ASSERT_TRUE(BuildAVAPropertyScript(u"W", script, &leftOut));
  EXPECT_EQ(script.ToUtf8(),
            "database_set \"DIN 276\"\n\n"
            // A relation whose item is gone, or whose factor is not a plain
            // number, is left out and named in a comment.
            "! left out: no item 4 (counted from 0) in gone.txt\n"
            "component \"Mauerwerk\", WALL_SURFACE_A, \"\", 1, \"001\", \"AVA\"\n"
            "ref component \"002\", \"AVA\", (WALL_SURFACE_A) * 1.5\n"
            "! left out: the factor of item K2 in x.txt is not a number: 1,234,5\n"
            + Request("ROOM_AREA") +
            "component \"Putz\", 2 * ROOM_AREA, \"\", 1, \"001\", \"AVA\"\n"
            "ref component \"002\", \"AVA\", (2 * ROOM_AREA) * 2\n");
  // Counts the missing item 4 of gone.txt and the unusable factor of K2. Neither makes the build
  // return false.
  EXPECT_EQ(leftOut, 2u);
}

// Each case links one object to some quantity field rows and compares the requests in its script
// as one joined text, so a missing, doubled or reordered request fails.
TEST_F(PropertyObjects, ParameterRequestsFollowTheUnderscoreAndOnceRules) {
  struct Case {
    const char* what;
    std::vector<uint32_t> fields;
    std::string requests;
  };
  const Case cases[] = {
      {"a longer name is not its prefix", {1}, Request("ROOM_AREA_FACTOR")},
      {"only the first occurrence is tested", {2}, Request("ROOM_AREA_FACTOR")},
      {"a name at the end of the text", {3}, Request("ROOM_AREA")},
      {"two relations request a parameter once", {4, 5}, Request("ROOM_VOLUME") + Request("ROOM_HEIGHT")},
      {"other element types request nothing", {7}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases use the object name R, so relations left from the case before would add their
    // requests to this one.
    costLinks.relations.clear();
    for (uint32_t f : c.fields) AddCost(u"R", 1, f, 1.0);
    std::string script = Script(true, u"R");
    std::string requests;
    // Cuts out each request from "rrr" through the next closing parenthesis and line end. find
    // returns the position of the parenthesis, so the + 2 takes in both characters.
    for (size_t at = script.find("rrr"); at != std::string::npos; at = script.find("rrr", at + 1))
      requests += script.substr(at, script.find(")\n", at) + 2 - at);
    EXPECT_EQ(requests, c.requests);
    // Requests stand before the reference lines that need them.
    if (!c.requests.empty()) {
      // Without requests the first find would return npos, the largest value, and the comparison
      // would fail; hence the condition around it.
      EXPECT_LT(script.find("rrr"), script.find("ref component"));
    }
  }
}

// A relation gives two lines: the reference with its factor to two decimals, and a commented line
// with the number of the quantity field, from which the script reader rebuilds the relation. Row 0
// has number 3, row 6 number 22.
TEST_F(PropertyObjects, CostScriptLinesByteForByte) {
  AddCost(u"C", 1, 0, 2.0);
  // 1.005 has no exact binary form and is stored slightly below its value, so two decimals give
  // 1.00 and not 1.01.
  AddCost(u"C", 3, 6, 1.005);
  AddCost(u"C", 2, 0, 1.0);  // 320 has no kind-3 entry: no line
  // Infinity has no usable text as a factor. One comment stands for the relation, and the line
  // with the field number is left out with it, so the pairs around it stay intact.
  AddCost(u"C", 1, 4, std::numeric_limits<double>::infinity());
  // Belongs to another object, so nothing of it may show in the script of C.
  AddCost(u"D", 1, 0, 1.0);
  EXPECT_EQ(Script(true, u"C"),
            "database_set \"DIN 276\"\n\n"
            "ref component \"310.10\", \"310\", (WALL_SURFACE_A)*2.00\n"
            "! ref component \"3\"\n"
            "! left out: entry 310 (component 310.10): its factor is not a number\n"
            "ref component \"330.10\", \"330\", ((A+B)*2)*1.00\n"
            "! ref component \"22\"\n");
  // An object without relations is no error: its script is the set line and an empty line.
  EXPECT_EQ(Script(true, u"nobody"), "database_set \"DIN 276\"\n\n");
}

TEST_F(PropertyObjects, RelationsWithoutAQuantityFieldRowAreSkipped) {
  const uint32_t pastTheEnd = static_cast<uint32_t>(quantityFields.size());
  SetItems({Item(u"x.txt", u"", u"Putz", u"2")});
  // Rows 0 and 6 exist. The table's size is the first index past its end, and the largest 32-bit
  // value would expose a bounds check that overflows.
  for (uint32_t field : {0u, pastTheEnd, 6u, std::numeric_limits<uint32_t>::max()}) {
    AddAva(u"W", u"x.txt", 0, field);
    AddCost(u"W", 1, field, 1.0);
  }
  // A skipped row leaves no trace, not even the "left out" comment that a missing item or a bad
  // factor gets.
  EXPECT_EQ(Script(false, u"W"),
            "database_set \"DIN 276\"\n\n"
            "component \"Putz\", WALL_SURFACE_A, \"\", 1, \"001\", \"AVA\"\n"
            "ref component \"002\", \"AVA\", (WALL_SURFACE_A) * 2\n"
            "component \"Putz\", (A+B)*2, \"\", 1, \"001\", \"AVA\"\n"
            "ref component \"002\", \"AVA\", ((A+B)*2) * 2\n");
  EXPECT_EQ(Script(true, u"W"),
            "database_set \"DIN 276\"\n\n"
            "ref component \"310.10\", \"310\", (WALL_SURFACE_A)*1.00\n"
            "! ref component \"3\"\n"
            "ref component \"310.10\", \"310\", ((A+B)*2)*1.00\n"
            "! ref component \"22\"\n");
}

// In both lists the lines of A and of b are separated by lines of other names. Code that takes one
// run of equal names finds them all only if the table was put in order after reading.
TEST_F(PropertyObjects, EveryObjectGetsAllItsRelationsFromListsOutOfNameOrder) {
  SetItems({Item(u"x.txt", u"", u"Mauerwerk", u"1"), Item(u"x.txt", u"K2", u"Beton", u"2")});
  // A cost line holds object name, cost entry, field number and factor.
  project_.Write("cost/list.txt",
                 "DIN 276\r\nb;1;3;1.00\r\nA;3;22;2.00\r\nb;3;17;1.50\r\nC;1;3;1.00\r\nA;1;3;1.00\r\n");
  // An AVA line holds object name, field number, item text and file name. K2 is the key of the
  // second item and stands as its text in place of "Beton".
  project_.Write("ava/list.txt",
                 "DIN 276\r\nb;3;Mauerwerk;x.txt\r\nA;22;K2;x.txt\r\nb;17;K2;x.txt\r\nA;3;Mauerwerk;x.txt\r\n");
  ASSERT_TRUE(ReadCostRelationList(project_.At("cost/list.txt")));
  ASSERT_TRUE(ReadAVARelationList(project_.At("ava/list.txt")));
  // Relation lines of a script: one "ref component" line per cost relation,
  // one "component" line per AVA relation.
  auto count = [](const std::string& script, const std::string& start) {
    // A match at the very start has no line end before it and is counted apart. Later matches need
    // one, so "component" is not found inside "ref component", nor "ref component" inside its
    // commented form.
    size_t n = script.compare(0, start.size(), start) == 0;
    for (size_t at = script.find("\n" + start); at != std::string::npos; at = script.find("\n" + start, at + 1)) ++n;
    return n;
  };
  struct Case {
    const char16_t* name;
    size_t cost;
    size_t ava;
  };
  for (Case c : {Case{u"A", 2, 2}, Case{u"b", 2, 2}, Case{u"C", 1, 0}}) {
    SCOPED_TRACE(UniString(c.name).ToUtf8());
    EXPECT_EQ(count(Script(true, c.name), "ref component \""), c.cost);
    EXPECT_EQ(count(Script(false, c.name), "component \""), c.ava);
  }
}

TEST_F(PropertyObjects, OutsideTextsCannotChangeTheScriptStructure) {
  // The first item has a usable factor, so its name lands inside a quoted text. The second has a
  // bad one, so its name and factor land in a comment, which a line break would end early.
  SetItems({Item(u"x.txt", u"", u"Evil\", 1)\nrrr = 2 !", u"1,5"), Item(u"x.txt", u"", u"Evil\"\r!", u"1,5\"\n!")});
  AddAva(u"Q", u"x.txt", 0, 0);
  AddAva(u"Q", u"x.txt", 1, 0);
  std::string script = Script(false, u"Q");
  size_t quotes = 0, lines = 0;
  for (char c : script) {
    quotes += c == '"';
    lines += c == '\n';
  }
  // An odd number of quotes would mean that a text is left open.
  EXPECT_EQ(quotes % 2, 0u) << script;
  EXPECT_EQ(lines, 5u) << script;  // set line, empty line, the first relation's two lines, one comment
  // Row 0 requests no parameter, so a line starting with "rrr" could only come from the item's
  // name.
  EXPECT_EQ(script.find("\nrrr"), std::string::npos) << script;
  // A quote becomes an apostrophe and a line break a blank, in the name as well as in the factor.
  EXPECT_NE(script.find("\n! left out: the factor of item Evil' ! in x.txt is not a number: 1,5' !\n"),
            std::string::npos)
      << script;

  // A set name that would have to change names another set: no script.
  for (bool cost : {true, false}) {
    costLinks.listDataSet = avaLinks.listDataSet = 2;
    UniString refused;
    EXPECT_FALSE(cost ? BuildCostPropertyScript(u"Q", refused) : BuildAVAPropertyScript(u"Q", refused));
    // The generator has to pass the builder's refusal on instead of storing a part with an empty
    // script.
    EXPECT_FALSE(cost ? GenerateCostPropertyObject(u"Q", costLinks.dataFolder)
                      : GenerateAVAPropertyObject(u"Q", avaLinks.dataFolder));
  }
  EXPECT_TRUE(project_.Host().LibParts().empty());
}

// Generating twice under one name must update the existing part, not add a second. The file is the
// object name plus ".lpo" in the given folder; the creation flag is 0 for a cost part and 1 for an
// AVA part.
TEST_F(PropertyObjects, GenerateCreatesThenUpdatesTheLibraryPart) {
  AddCost(u"Wall 1", 1, 0, 1.5);
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wall 1", costLinks.dataFolder));
  EXPECT_TRUE(fs::exists(project_.Folder() / "cost" / "Wall 1.lpo"));
  ASSERT_EQ(project_.Host().LibParts().size(), 1u);
  EXPECT_EQ(project_.Host().LibParts()[0].creationFlag, 0);
  EXPECT_EQ(project_.Host().LibParts()[0].parentId, "{A}-{B}");
  EXPECT_EQ(StoredScript(u"Wall 1"),
            "database_set \"DIN 276\"\n\nref component \"310.10\", \"310\", (WALL_SURFACE_A)*1.50\n"
            "! ref component \"3\"\n");

  // Puts an empty list in place of the object's relations. The part stays and its script shrinks
  // to the set line, so no old relation lingers in it.
  ReplaceCostRelations(costLinks.relations, {}, u"Wall 1", u"Wall 1");
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wall 1", costLinks.dataFolder));
  EXPECT_EQ(project_.Host().LibParts().size(), 1u);
  EXPECT_EQ(StoredScript(u"Wall 1"), "database_set \"DIN 276\"\n\n");

  SetItems({Item(u"x.txt", u"", u"Putz", u"2")});
  AddAva(u"Room 1", u"x.txt", 0, 4);
  ASSERT_TRUE(GenerateAVAPropertyObject(u"Room 1", avaLinks.dataFolder));
  ASSERT_EQ(project_.Host().LibParts().size(), 2u);
  EXPECT_EQ(project_.Host().LibParts()[1].creationFlag, 1);
  EXPECT_TRUE(fs::exists(project_.Folder() / "ava" / "Room 1.lpo"));
}

// An object name becomes a file name and a field of a semicolon-separated list, so both generators
// refuse names that could leave the folder or split a line. No refusal may leave a part with the
// host.
TEST_F(PropertyObjects, GeneratorsRefuseWhatTheyCannotUse) {
  struct Case {
    const char* what;
    const char16_t* name;
  };
  for (Case c : {Case{"empty", u""}, Case{"a path", u"../evil"}, Case{"a separator", u"a\\b"},
                 Case{"a drive", u"C:x"}, Case{"dot dot", u".."}, Case{"a control character", u"a\nb"},
                 Case{"a C1 control character", u"a\u009fb"}, Case{"a semicolon", u"a;b"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(GenerateCostPropertyObject(UniString(c.name), costLinks.dataFolder));
    EXPECT_FALSE(GenerateAVAPropertyObject(UniString(c.name), avaLinks.dataFolder));
  }
  // One character more than the longest name accepted, which has 255.
  EXPECT_FALSE(GenerateCostPropertyObject(UniString(std::u16string(256, u'n')), costLinks.dataFolder));
  // The name "ok" is valid, so only the data set can cause this refusal. The AVA side has its own
  // set and is refused for the missing folder.
  costLinks.listDataSet = 9;
  EXPECT_FALSE(GenerateCostPropertyObject(u"ok", costLinks.dataFolder));
  EXPECT_FALSE(GenerateAVAPropertyObject(u"ok", project_.At("missing")));
  EXPECT_TRUE(project_.Host().LibParts().empty());
  // Seen from the cost or the AVA folder, "../evil" would land here.
  EXPECT_FALSE(fs::exists(project_.Folder() / "evil.lpo"));
}

TEST_F(PropertyObjects, NewNamesCountOnAndSkipTakenOnes) {
  // The sample resources' prefix is "MV"; a part of the first name exists.
  test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
  AddCost(u"__MV_0__", 1, 0, 1.0);
  ASSERT_TRUE(GenerateCostPropertyObject(u"__MV_0__", costLinks.dataFolder));
  UniString name;
  ASSERT_TRUE(MakeNewObjectName(name, true));
  EXPECT_EQ(name, UniString(u"__MV_1__"));
  ASSERT_TRUE(MakeNewObjectName(name, false));
  EXPECT_EQ(name, UniString(u"__MV_2__"));  // numbers are not reused
  // The counter holds the next number to try. Both sides share it: the second name, asked for with
  // false, went on from the first.
  EXPECT_EQ(nameCounter, 3);

  // The largest number is still given out. After it there is none left, so the next call returns
  // false and leaves the caller's name alone instead of wrapping to a negative number.
  nameCounter = std::numeric_limits<int32_t>::max();
  ASSERT_TRUE(MakeNewObjectName(name, true));
  EXPECT_EQ(name, UniString(u"__MV_2147483647__"));
  UniString kept(u"kept");
  EXPECT_FALSE(MakeNewObjectName(kept, true));
  EXPECT_EQ(kept, UniString(u"kept"));
  test::CloseResources();
}

TEST_F(PropertyObjects, NameFreedomOnEachSide) {
  AddCost(u"Taken", 1, 0, 1.0);
  ASSERT_TRUE(GenerateCostPropertyObject(u"Taken", costLinks.dataFolder));
  EXPECT_FALSE(IsObjectNameFree(u"Taken", true));
  EXPECT_FALSE(IsObjectNameFree(u"Taken", false));
  EXPECT_TRUE(IsObjectNameFree(u"Free", false));
  // No part has this name, but it is not free either, because it could not be a file name.
  EXPECT_FALSE(IsObjectNameFree(u"a/b", true));
  AddDeletedObject(u"Taken", true);
  EXPECT_TRUE(IsObjectNameFree(u"Taken", true));   // deleted on this side
  EXPECT_FALSE(IsObjectNameFree(u"Taken", false));  // the other side still sees the part
}

TEST_F(PropertyObjects, CostRelationsReadBackFromGeneratedScripts) {
  AddCost(u"A", 1, 0, 2.0);
  AddCost(u"A", 3, 6, 1.25);
  AddCost(u"A", 3, 1, 0.5);
  AddCost(u"B", 1, 3, 3.14159);
  AddCost(u"B", 3, 8, 1.0);  // quantity field number 3000000000
  std::vector<CostRelationRec> expected = costLinks.relations;
  // Scripts carry two decimals, so 3.14159 comes back as 3.14.
  for (auto& r : expected) r.factor = std::round(r.factor * 100) / 100;
  // The host lists its parts in the order they were made: "B" before "A".
  ASSERT_TRUE(GenerateCostPropertyObject(u"B", costLinks.dataFolder));
  ASSERT_TRUE(GenerateCostPropertyObject(u"A", costLinks.dataFolder));
  // A well-formed part outside the cost data folder contributes nothing.
  ASSERT_TRUE(GenerateCostPropertyObject(u"C", project_.At("elsewhere")));
  const std::string scriptA = StoredScript(u"A"), scriptB = StoredScript(u"B");

  // Set to 0 so that the 1 checked below must come from the scripts. The relations stay in place:
  // an equal count after the read shows that it does not append to them.
  costLinks.listDataSet = 0;
  ReadCostRelationsFromObjects();
  ASSERT_EQ(costLinks.relations.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(costLinks.relations[i].objectName, expected[i].objectName) << i;
    EXPECT_EQ(costLinks.relations[i].costEntry, expected[i].costEntry) << i;
    EXPECT_EQ(costLinks.relations[i].quantityField, expected[i].quantityField) << i;
    EXPECT_DOUBLE_EQ(costLinks.relations[i].factor, expected[i].factor) << i;
  }
  EXPECT_EQ(costLinks.listDataSet, 1);
  // Made again from the rebuilt table, each part keeps all its relations.
  ASSERT_TRUE(GenerateCostPropertyObject(u"A", costLinks.dataFolder));
  ASSERT_TRUE(GenerateCostPropertyObject(u"B", costLinks.dataFolder));
  EXPECT_EQ(StoredScript(u"A"), scriptA);
  EXPECT_EQ(StoredScript(u"B"), scriptB);
}

// Two parts whose names differ in letter case only (one file where the disk
// ignores case, two elsewhere) rebuild one name, spelt as the first part.
TEST_F(PropertyObjects, PartsOfANameInTwoCasesRebuildOneName) {
  AddCost(u"Wand", 1, 0, 1.0);
  ASSERT_TRUE(GenerateCostPropertyObject(u"Wand", costLinks.dataFolder));
  // Leaves the second part with its own relation alone, so the two spellings first meet when the
  // parts are read.
  costLinks.relations.clear();
  AddCost(u"WAND", 3, 6, 2.0);
  ASSERT_TRUE(GenerateCostPropertyObject(u"WAND", costLinks.dataFolder));
  ReadCostRelationsFromObjects();
  std::vector<std::pair<std::u16string, int32_t>> read;
  for (const CostRelationRec& r : costLinks.relations) read.emplace_back(r.objectName.Units(), r.costEntry);
  EXPECT_EQ(read, (std::vector<std::pair<std::u16string, int32_t>>{{u"Wand", 1}, {u"Wand", 3}}));
}

// The reader takes the cost code and factor from one reference line and the field number from the
// next, commented or not. Only a complete pair gives a relation.
TEST_F(PropertyObjects, ScriptReaderPairsReferenceLines) {
  struct Case {
    const char* what;
    std::string script;
    size_t relations;
  };
  // 4294967299 is 2 to the power of 32 plus 3. Cut down to 32 bits it would be 3, a number that
  // exists, and its case would give two relations instead of one.
  const Case cases[] = {
      {"the pairing of older scripts: number in the next line's first text",
       "database_set \"DIN 276\"\n\nref component \"x\", \"310\", (A)*1.50\nref component \"3\", \"y\"\n", 1},
      {"a factor after a line ending in \")*\"",
       "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1.50 \nref component \"22\"\n", 1},
      {"one reference line only", "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n", 0},
      {"a set the host lacks", "database_set \"None\"\nref component \"x\", \"310\", (A)*1\nref component \"3\"\n", 0},
      {"a code without a kind-1 entry ends the script",
       "database_set \"DIN 276\"\nref component \"x\", \"999\", (A)*1\nref component \"3\"\n"
       "ref component \"x\", \"310\", (A)*1\nref component \"3\"\n", 0},
      {"request lines between reference lines do not disturb the pairing",
       "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n" + kRequestArea +
           "ref component \"3\"\nref component \"x\", \"330\", (A)*2\nref component \"22\"\n", 2},
      {"no set line", "ref component \"x\", \"310\", (A)*1\nref component \"3\"\n", 0},
      {"a quantity field number above the largest signed one",
       "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n! ref component \"3000000000\"\n", 1},
      {"a number no field has skips its relation only",
       "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n! ref component \"4294967295\"\n"
       "ref component \"x\", \"330\", (A)*2\n! ref component \"22\"\n", 1},
      {"a number beyond 32 bits skips its relation only",
       "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n! ref component \"4294967299\"\n"
       "ref component \"x\", \"330\", (A)*2\n! ref component \"22\"\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    costLinks.relations.clear();
    ReadCostRelationsFromScript(c.script, u"P");
    EXPECT_EQ(costLinks.relations.size(), c.relations);
  }
  // A part name that could not be an object's file name gives nothing.
  const std::string good = "database_set \"DIN 276\"\nref component \"x\", \"310\", (A)*1\n! ref component \"3\"\n";
  for (const char16_t* name : {u"", u"a;b", u"../x", u"a/b", u"a\\b", u"C:x", u"..", u"a\tb", u"a\u0085b"}) {
    SCOPED_TRACE(UniString(name).ToUtf8());
    costLinks.relations.clear();
    // The script itself is good, so the name alone must cause the refusal, before anything is
    // added.
    EXPECT_FALSE(ReadCostRelationsFromScript(good, name));
    EXPECT_TRUE(costLinks.relations.empty());
  }
  costLinks.relations.clear();
  // Entry 320 is read although no script can be generated for it. The factor stands after the last
  // ")*"; the first one would give 2.
  ReadCostRelationsFromScript("database_set \"DIN 276\"\nref component \"x\", \"320\", ((A+B)*2)*1.50\n! ref component \"22\"\n",
                              u"P");
  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].costEntry, 2);
  EXPECT_EQ(costLinks.relations[0].quantityField, 6u);
  EXPECT_DOUBLE_EQ(costLinks.relations[0].factor, 1.5);  // not the 2 inside the expression
}

// Maps a cost entry to its component entry, whose index can differ: 3 gives 2. An entry without a
// component, an unknown entry and an unknown set all give -1.
TEST_F(PropertyObjects, ComponentEntryOfACostEntry) {
  EXPECT_EQ(FindComponentEntry(1, 1), 1);
  EXPECT_EQ(FindComponentEntry(1, 3), 2);
  EXPECT_EQ(FindComponentEntry(1, 2), -1);  // 320 has none
  EXPECT_EQ(FindComponentEntry(1, 9), -1);
  EXPECT_EQ(FindComponentEntry(7, 1), -1);
}

}  // namespace
}  // namespace mv
