// What a property script and a data folder can hold: factor texts of other
// programs' item lists, entry codes and script numbers that would not read
// back, and object names whose file the folder cannot take.
#include <gtest/gtest.h>
#include <limits.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>

#include "model/object_names.h"
#include "property_objects_fixture.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

// ---- Factor texts of a definition file --------------------------------------------

struct FactorCase {
  const char* what;
  const char16_t* factorText;
  const char* multiplier;  // null: the relation is left out
};

TEST_F(PropertyObjects, OnlyAPlainDecimalNumberBecomesTheMultiplier) {
  const std::u16string nines(309, u'9'), lost = u"0," + std::u16string(400, u'0') + u"1";
  const FactorCase cases[] = {
      {"a comma as decimal mark becomes a point", u"1,5", "1.5"},
      {"a point stays", u"1.05", "1.05"},
      {"blanks around, a minus sign", u" -2\t", "-2"},
      {"a plus sign is dropped", u"+3,25", "3.25"},
      {"a leading mark gets its 0", u",5", "0.5"},
      {"a trailing mark is dropped", u"5,", "5"},
      {"an expression with a comment", u"1 + 1000 * ROOM_VOLUME ! x", nullptr},
      {"two marks", u"1,234,5", nullptr},
      {"a thousands point", u"1.000,5", nullptr},
      {"an exponent", u"1,5e3", nullptr},
      {"infinity", u"inf", nullptr},
      {"not a number", u"NaN", nullptr},
      {"a word", u"info", nullptr},
      {"empty", u"", nullptr},
      {"a sign alone", u"-", nullptr},
      {"a mark alone", u",", nullptr},
      {"two signs", u"+-1", nullptr},
      {"a blank inside", u"1 5", nullptr},
      {"digits of another script", u"\uFF12", nullptr},
      {"a unit behind it", u"1,5\u00B2", nullptr},
      {"a currency before it", u"\u20AC5", nullptr},
      {"past the range of a double", nines.c_str(), nullptr},
      {"so small that a double loses it", lost.c_str(), nullptr},
  };
  // Each text as UTF-16 and, where the code page holds it, as an 8-bit
  // slice of a block, as the definition file reader gives it.
  for (const FactorCase& c : cases) for (bool sliced : {false, true}) {
    SCOPED_TRACE(std::string(c.what) + (sliced ? ", 8-bit" : ""));
    NamedAVAItem named = Item(u"x.txt", u"", u"Putz\"\n!", c.factorText);
    AVAItemRec& item = named.item;
    if (sliced) {
      if (!IsCodePageText(item.factorText.View())) continue;
      const std::string bytes = item.factorText.ToCodePage();
      CodePageBlock block = CodePageBlock::Allocate(bytes.size());
      std::copy(bytes.begin(), bytes.end(), block.BytesToWrite());
      item.factorText = block.Slice(block.Data(), bytes.size());
      ASSERT_TRUE(bytes.empty() || item.factorText.IsCodePageSlice());
    }
    SetItems({named});
    avaLinks.relations.clear();
    AddAva(u"W", u"x.txt", 0, 4);  // a room field: its request is left out with the relation
    uint32_t leftOut = 9;
    UniString built;
    ASSERT_TRUE(BuildAVAPropertyScript(u"W", built, &leftOut));
    std::string script = built.ToUtf8();
    if (c.multiplier) {
      EXPECT_EQ(leftOut, 0u);
      EXPECT_EQ(script, "database_set \"DIN 276\"\n\n" + Request("ROOM_VOLUME") +
                            "component \"Putz' !\", ROOM_VOLUME, \"\", 1, \"001\", \"AVA\"\n"
                            "ref component \"002\", \"AVA\", (ROOM_VOLUME) * " +
                            c.multiplier + "\n");
    } else {
      EXPECT_EQ(leftOut, 1u);
      EXPECT_EQ(script,
                "database_set \"DIN 276\"\n\n! left out: the factor of item Putz' ! in x.txt is not a number: " +
                    UniString(c.factorText).ToUtf8() + "\n");
    }
  }
}

TEST_F(PropertyObjects, AGenerationTellsHowManyRelationsItLeftOut) {
  SetItems({Item(u"x.txt", u"", u"Putz", u"2"), Item(u"x.txt", u"", u"Beton", u"psch")});
  AddAva(u"W", u"x.txt", 0, 0);
  AddAva(u"W", u"x.txt", 1, 0);
  AddAva(u"W", u"gone.txt", 0, 6);
  AddAva(u"V", u"x.txt", 0, 0);
  ASSERT_TRUE(GenerateAVAPropertyObject(u"W", avaLinks.dataFolder));
  EXPECT_EQ(RelationsLeftOutByLastGeneration(), 2u);
  EXPECT_EQ(StoredScript(u"W"),
            "database_set \"DIN 276\"\n\n"
            "! left out: no item 0 (counted from 0) in gone.txt\n"
            "component \"Putz\", WALL_SURFACE_A, \"\", 1, \"001\", \"AVA\"\n"
            "ref component \"002\", \"AVA\", (WALL_SURFACE_A) * 2\n"
            "! left out: the factor of item Beton in x.txt is not a number: psch\n");
  ASSERT_TRUE(GenerateAVAPropertyObject(u"V", avaLinks.dataFolder));
  EXPECT_EQ(RelationsLeftOutByLastGeneration(), 0u);
  ASSERT_TRUE(GenerateAVAPropertyObject(u"W", avaLinks.dataFolder));
  // A generation that fails before its script tells none.
  EXPECT_FALSE(GenerateAVAPropertyObject(u"", avaLinks.dataFolder));
  EXPECT_EQ(RelationsLeftOutByLastGeneration(), 0u);
}

// ---- Entry codes and set names that cannot stand in a string literal ------------------

TEST_F(PropertyObjects, ACostRelationWhoseCodeCannotBeWrittenIsLeftOutAndTheRestReadsBack) {
  // Set "Codes": entry 1 has the code 7"x, entry 2 a component 8"y, entry 3
  // the code 6<tab>t; entry 4 (9, component 9.10) can be written.
  costLinks.listDataSet = 3;
  for (int32_t entry : {1, 2, 3, 4}) AddCost(u"K", entry, 0, 1.5);
  uint32_t leftOut = 0;
  UniString built;
  ASSERT_TRUE(BuildCostPropertyScript(u"K", built, &leftOut));
  EXPECT_EQ(leftOut, 3u);
  EXPECT_EQ(built.ToCodePage(),
            "database_set \"Codes\"\n\n"
            "! left out: entry 7'x (component 7.10): a code holds a quote or a control character\n"
            "! left out: entry 8 (component 8'y): a code holds a quote or a control character\n"
            "! left out: entry 6 t (component 6.10): a code holds a quote or a control character\n"
            "ref component \"9.10\", \"9\", (WALL_SURFACE_A)*1.50\n"
            "! ref component \"3\"\n");

  ASSERT_TRUE(GenerateCostPropertyObject(u"K", costLinks.dataFolder));
  EXPECT_EQ(RelationsLeftOutByLastGeneration(), 3u);
  ReadCostRelationsFromObjects();
  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].costEntry, 4);
  EXPECT_EQ(costLinks.relations[0].quantityField, 0u);
  EXPECT_DOUBLE_EQ(costLinks.relations[0].factor, 1.5);
  EXPECT_EQ(costLinks.listDataSet, 3);
}

// ---- Numbers of a script that do not fit --------------------------------------------

struct ReadFactorCase {
  const char* what;
  std::string factor;        // behind ")*" in the first pair
  std::vector<double> read;  // the factors read, of both pairs
};

TEST_F(PropertyObjects, AnUnreadableFactorEndsTheReadingOfItsScript) {
  const ReadFactorCase cases[] = {
      {"a number", "1.50", {1.5, 2.0}},
      {"a negative number", "-0.25", {-0.25, 2.0}},
      {"a blank before the number", " 1.50", {1.5, 2.0}},
      {"past the range of a double", std::string(309, '9'), {}},
      {"past the range, negative", "-" + std::string(309, '9') + ".00", {}},
      {"not a number", "x", {}},
      {"nothing", "", {}},
  };
  for (const ReadFactorCase& c : cases) {
    SCOPED_TRACE(c.what);
    costLinks.relations.clear();
    ReadCostRelationsFromScript("database_set \"DIN 276\"\n\nref component \"310.10\", \"310\", (A)*" + c.factor +
                                    "\n! ref component \"3\"\n"
                                    "ref component \"330.10\", \"330\", (A)*2.00\n! ref component \"22\"\n",
                                u"P");
    std::vector<double> read;
    for (const CostRelationRec& r : costLinks.relations) read.push_back(r.factor);
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, c.read);
  }
}

// ---- Names whose file the data folder cannot hold --------------------------------------

#if defined(_WIN32)
// The long form's limit of a path, without its "\\?\" and terminating zero.
constexpr size_t kLongestFilePath = 32767 - 4 - 1;  // UTF-16 units
#else
constexpr size_t kLongestFilePath = PATH_MAX - 1;       // bytes, the terminating zero aside
#endif

#if !defined(_WIN32)
// Whether the system creates the file: the rule is the disk's.
bool CanCreate(const fs::path& file) {
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (descriptor < 0) return false;
  ::close(descriptor);
  ::unlink(file.c_str());
  return true;
}
#endif

struct NameCase {
  const char* what;
  std::u16string name;
  bool fits;
};

TEST_F(PropertyObjects, ANameFitsWhenItsFileNameFitsEverySystem) {
  std::u16string beyondBmp;
  for (int i = 0; i < 62; ++i) beyondBmp += u"\U0001D11E";  // 4 bytes of UTF-8, 2 units each
  const NameCase cases[] = {
      {"251 units: the file's name has 255", std::u16string(251, u'w'), true},
      {"252 units: the file's name has 256", std::u16string(252, u'w'), false},
      {"125 umlauts: 254 bytes of UTF-8", std::u16string(125, u'\u00e4'), true},
      {"126 umlauts: 256 bytes of UTF-8", std::u16string(126, u'\u00e4'), false},
      {"62 characters beyond the BMP: 252 bytes", beyondBmp, true},
      {"63 characters beyond the BMP: 256 bytes", beyondBmp + u"\U0001D11E", false},
      {"not a usable name", u"a/b", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const UniString name(c.name);
    EXPECT_EQ(FitsDataFolder(name, Location()), c.fits);
    EXPECT_EQ(FitsDataFolder(name, costLinks.dataFolder), c.fits);
    EXPECT_EQ(IsObjectNameFree(name, true), c.fits);
#if !defined(_WIN32)
    if (c.fits || IsUsableObjectName(name)) {
      EXPECT_EQ(CanCreate(project_.Folder() / "cost" / (name.ToUtf8() + ".lpo")), c.fits);
    }
#endif
  }
}

TEST_F(PropertyObjects, ANameFitsWhenTheFolderCanHoldItsFile) {
#if defined(_WIN32)
  std::u16string path = u"C:";
  const char16_t separator = u'\\';
#else
  std::u16string path = project_.Folder().u16string();  // ASCII: a unit is a byte
  const char16_t separator = u'/';
#endif
  // A folder in which the file of a 40-unit name has the longest path the
  // system takes.
  const size_t folderLength = kLongestFilePath - 1 - 40 - 4;
  while (folderLength - path.size() > 250) path += separator + std::u16string(199, u'd');
  path += separator + std::u16string(folderLength - path.size() - 1, u'd');
  const Location folder{UniString(path)};
  ASSERT_TRUE(folder.IsUsable());
  EXPECT_TRUE(FitsDataFolder(UniString(std::u16string(40, u'n')), folder));
  EXPECT_FALSE(FitsDataFolder(UniString(std::u16string(41, u'n')), folder));
#if !defined(_WIN32)
  fs::create_directories(fs::path(path));
  EXPECT_TRUE(CanCreate(fs::path(path) / (std::string(40, 'n') + ".lpo")));
  errno = 0;
  EXPECT_FALSE(CanCreate(fs::path(path) / (std::string(41, 'n') + ".lpo")));
  EXPECT_EQ(errno, ENAMETOOLONG);
#endif

  // No new name is made in a folder too deep for it, and none is used up;
  // nothing is generated there.
  costLinks.dataFolder = Location(UniString(path + separator + std::u16string(40, u'e')));
  ASSERT_TRUE(costLinks.dataFolder.IsUsable());
  UniString made(u"kept");
  EXPECT_FALSE(MakeNewObjectName(made, true));
  EXPECT_EQ(made, UniString(u"kept"));
  EXPECT_EQ(nameCounter, 0);
  AddCost(u"n", 1, 0, 1.0);
  EXPECT_FALSE(GenerateCostPropertyObject(u"n", costLinks.dataFolder));
  EXPECT_TRUE(project_.Host().LibParts().empty());
}

}  // namespace
}  // namespace mv
