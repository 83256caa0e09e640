// The add-on frame in-process against the simulated host's services: first
// use, the data folder search, the quantity field table, the stored settings
// and the clean-up at unload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/addon_state.h"
#include "frame/entry_points.h"
#include "frame/first_use.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "host_project.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/settings.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteListData();
    // The add-on's state lives in globals that outlast a test, so each one is reset here;
    // otherwise the first use done by one test would count as done in the next.
    ResetAddOnState();
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    quantityFields.clear();
    deletedObjects.clear();
    test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
  }

  void TearDown() override {
    // Some tests switch to other resources or close them, so they are closed here in any case and
    // SetUp opens the module's own again.
    test::CloseResources();
  }


  // Set numbers count from 1 in file order, so "DIN 276" is set 2 here.
  void WriteListData() { project_.Write("listdata.txt", "set Other\n1 100 A\nset DIN 276\n1 310 B\n"); }
  // An empty project folder with the list data.
  void ResetProject() {
    // Tests that loop over cases call this for each case, so no folder or file of the case before
    // can influence the search.
    project_.Reset();
    WriteListData();
  }

  // SetUp does not start the host. A test first lays out the project folder and then starts it,
  // because the host reads files of the project at its start.
  merivo::host::HostServices& StartHost() { return project_.Start(); }
  Location Folder(const std::string& relative) { return project_.At(relative); }

  test::HostProject project_;
};

TEST_F(FrameTest, DataFolderIsTheSubFolderOfThatNameNeverAFile) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    DataFolderSearch result;
  };
  const Case cases[] = {
      {"only a file of that name", {"Other"}, {"Merivo Data"}, DataFolderSearch::kNotFound},
      {"two sub-folders, one of that name", {"Other", "Merivo Data"}, {}, DataFolderSearch::kFound},
#if defined(_WIN32)
      // Names equal but for letter case name the same folder on Windows.
      {"a name that differs in case", {"merivo data"}, {}, DataFolderSearch::kFound},
#else
      {"a name that differs in case", {"merivo data"}, {}, DataFolderSearch::kNotFound},
#endif
      {"nothing", {}, {}, DataFolderSearch::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    for (const auto& f : c.folders) project_.MakeFolder(f);
    for (const auto& f : c.files) project_.Write(f, "x");
    StartHost();
    Location found;
    // The result tells a missing folder from a found one; the location is compared only when
    // something was found.
    EXPECT_EQ(FindDataFolder(UniString(u"Merivo Data"), found), c.result);
    if (c.result == DataFolderSearch::kFound) {
      EXPECT_EQ(found.FullPath(), Folder("Merivo Data").FullPath());
    }
  }
}

TEST_F(FrameTest, FirstUseSetsTablesSetsAndFolders) {
  project_.MakeFolder("Merivo Data");
  StartHost();
  EnsureFirstUseInit();
  EXPECT_FALSE(addOn.firstUsePending);
  // First use leaves the definition files for later: its own flag is cleared while this one is
  // still set.
  EXPECT_TRUE(addOn.definitionFilesPending);
  EXPECT_EQ(resourceTexts.groupPrefix1, "3");
  EXPECT_EQ(resourceTexts.groupPrefix2, "4");
  EXPECT_EQ(resourceTexts.elementParameterNames[0], UniString(u"funcred"));
  EXPECT_EQ(resourceTexts.elementParameterNames[12], UniString(u"ROOM_BOUNDARY_SURF"));
  // The set named by the resources is the second set of this project.
  EXPECT_EQ(costLinks.listDataSet, 2);
  EXPECT_EQ(avaLinks.listDataSet, 2);
  EXPECT_EQ(costLinks.dataFolder.FullPath(), Folder("Merivo Data").FullPath());
  EXPECT_EQ(avaLinks.dataFolder.FullPath(), Folder("Merivo Data").FullPath());
  EXPECT_EQ(resourceTexts.builtInPartIdText.front(), '{');
  EXPECT_NE(resourceTexts.builtInPartIdText.find("}-{"), std::string::npos);
  // Two GUID texts of 36 characters, each in braces, joined by a hyphen: 72 + 4 + 1 = 77
  // characters.
  EXPECT_EQ(resourceTexts.builtInPartIdText.size(), 2 * 36 + 5);

  // Rows of one element type stand together and every type is known.
  ASSERT_FALSE(quantityFields.empty());
  // Holds each type once, in the order its block of rows begins. Icons 32603, 32603, 32608, 32603
  // would fail at row 3, where 32603 begins a second block.
  std::vector<uint16_t> seen;
  for (size_t i = 0; i < quantityFields.size(); ++i) {
    EXPECT_NE(quantityFields[i].elementIcon, 0) << "row " << i;
    if (i == 0 || quantityFields[i].elementIcon != quantityFields[i - 1].elementIcon) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), quantityFields[i].elementIcon), 0) << "type split at row " << i;
      seen.push_back(quantityFields[i].elementIcon);
    }
  }

  // A second call does nothing.
  costLinks.listDataSet = 77;
  EnsureFirstUseInit();
  EXPECT_EQ(costLinks.listDataSet, 77);
}

TEST_F(FrameTest, MissingSetGivesMinusOneAndNoFolderLeavesItEmpty) {
  // Replaces the list data from SetUp before the host starts, leaving one set of another name. No
  // data folder is made either, so both searches come up empty in the same run.
  project_.Write("listdata.txt", "set Other\n1 100 A\n");
  StartHost();
  EnsureFirstUseInit();
  EXPECT_EQ(costLinks.listDataSet, -1);
  EXPECT_EQ(avaLinks.listDataSet, -1);
  EXPECT_TRUE(costLinks.dataFolder.IsEmpty());
}

TEST_F(FrameTest, StoredFolderStaysWhenItExistsAndGivesWayToTheFoundOneWhenNot) {
  // Paths are relative to the project; "" is an empty location.
  struct Case {
    const char* what;
    bool dataFolder;  // the project has "Merivo Data"
    std::vector<std::string> folders;
    std::vector<std::string> files;
    const char* storedCost;
    const char* storedAva;
    const char* cost;
    const char* ava;
  };
  // The cost and AVA sides are decided separately: with only "shared" on disk, the cost side keeps
  // it and the AVA side gets the found folder. When the search finds nothing either, a stored path
  // that no longer exists is kept rather than emptied.
  const Case cases[] = {
      {"both stored folders exist", true, {"shared-cost", "shared-ava"}, {}, "shared-cost", "shared-ava",
       "shared-cost", "shared-ava"},
      {"the project moved: neither exists", true, {}, {}, "old/Merivo Data", "old/Merivo Data", "Merivo Data",
       "Merivo Data"},
      {"only the cost side's exists", true, {"shared"}, {}, "shared", "gone", "shared", "Merivo Data"},
      {"a file where a folder was", true, {}, {"was-a-folder"}, "was-a-folder", "was-a-folder", "Merivo Data",
       "Merivo Data"},
      {"stored empty", true, {}, {}, "", "", "Merivo Data", "Merivo Data"},
      {"gone and nothing found", false, {}, {}, "gone", "gone", "gone", "gone"},
  };
  // Maps "" to an empty Location, so that a side with no stored folder differs from one whose
  // stored path is gone.
  auto at = [&](const char* relative) { return *relative ? Folder(relative) : Location(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    if (c.dataFolder) project_.MakeFolder("Merivo Data");
    for (const auto& f : c.folders) project_.MakeFolder(f);
    for (const auto& f : c.files) project_.Write(f, "x");
    StartHost();
    ResetAddOnState();
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    // The settings are put into the globals, stored with the host and then wiped, so whatever
    // stands there after the first use came from the stored block or from the folder search.
    costLinks.dataFolder = at(c.storedCost);
    avaLinks.dataFolder = at(c.storedAva);
    avaLinks.defFiles.resize(2);
    ASSERT_TRUE(prefsHandler.StoreSettings(1, 0));
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    EnsureFirstUseInit();
    EXPECT_EQ(costLinks.dataFolder.FullPath(), at(c.cost).FullPath());
    EXPECT_EQ(avaLinks.dataFolder.FullPath(), at(c.ava).FullPath());
    // The two definition files show that the stored block was loaded in every case, including
    // those where its folders had to give way.
    EXPECT_EQ(avaLinks.defFiles.size(), 2u);
  }
}

TEST_F(FrameTest, ABlockThatFailsPartWayIsNotApplied) {
  project_.MakeFolder("Merivo Data");
  // The stored folder really exists. Had the cut block been applied, even in part, first use would
  // have kept this folder instead of the found one.
  project_.MakeFolder("stored");
  StartHost();
  LinkCostPropertiesRec cost;
  LinkAVAPropertiesRec ava;
  cost.dataFolder = Folder("stored");
  ava.dataFolder = Folder("stored");
  ava.defFiles.resize(2);
  // The block is built in memory rather than through StoreSettings, so that it can be handed to
  // the host three bytes short.
  MemoryOutputChannel out;
  ASSERT_EQ(WriteSettingsBlock(out, cost, ava), kChannelOk);
  // The cost frame is whole, the AVA frame is cut inside its last element.
  ASSERT_EQ(SetPreferences(0x0100, static_cast<uint32_t>(out.Bytes().size() - 3), out.Bytes().data()), 0);
  EnsureFirstUseInit();
  // Reading the cost frame succeeds, yet its folder is not taken over: the two sides are applied
  // together or not at all.
  EXPECT_EQ(costLinks.dataFolder.FullPath(), Folder("Merivo Data").FullPath());
  EXPECT_EQ(avaLinks.dataFolder.FullPath(), Folder("Merivo Data").FullPath());
  EXPECT_TRUE(avaLinks.defFiles.empty());
}

TEST_F(FrameTest, LoadSettingsChecksTheStoredVersion) {
  StartHost();
  MemoryOutputChannel out;
  LinkCostPropertiesRec cost;
  cost.dataFolder = Folder("from-block");
  ASSERT_EQ(WriteSettingsBlock(out, cost, LinkAVAPropertiesRec()), kChannelOk);
  struct Case {
    int32_t version;
    bool accepted;
  };
  // Only the low 16 bits of the version count: 0xFFFF0100 and 0x00010100 both end in 0x0100 and
  // are accepted, while 0x0101 and 0x0200 are not.
  for (Case c : {Case{0x0100, true}, Case{0x0101, false}, Case{0x0200, false}, Case{0x0000, false},
                 Case{static_cast<int32_t>(0xFFFF0100u), true}, Case{0x00010100, true}}) {
    SCOPED_TRACE(c.version);
    ASSERT_EQ(SetPreferences(c.version, static_cast<uint32_t>(out.Bytes().size()), out.Bytes().data()), 0);
    // Emptied in each round, so a folder found afterwards comes from this load and not from an
    // accepted block before it.
    costLinks.dataFolder = Location();
    EXPECT_EQ(prefsHandler.LoadSettings(), c.accepted);
    EXPECT_EQ(costLinks.dataFolder.IsEmpty(), !c.accepted);
  }
}

TEST_F(FrameTest, StoreUnderAnotherVersionReportsSuccessAndStoresNothing) {
  StartHost();
  // The other tests store under (1, 0). A difference in either number makes the call a successful
  // no-op, so a caller cannot tell from the result whether anything was stored.
  EXPECT_TRUE(prefsHandler.StoreSettings(1, 1));
  EXPECT_TRUE(prefsHandler.StoreSettings(2, 0));
  EXPECT_FALSE(project_.Host().Preferences().has_value());
  // With no block at the host, loading reports failure.
  EXPECT_FALSE(prefsHandler.LoadSettings());
}

TEST_F(FrameTest, QuantityFieldListsWithAGap) {
  test::UseModuleResources(fs::path(MERIVO_TEST_FIXTURES) / "gap" / "merivo.so");
  BuildQuantityFields();
  // A row whose type or number cannot be understood is kept with zeros instead of being dropped,
  // so later rows hold their places.
  ASSERT_EQ(quantityFields.size(), 3u);
  EXPECT_EQ(quantityFields[0].name, UniString(u"Floor area"));
  EXPECT_EQ(quantityFields[0].elementIcon, 32608);
  EXPECT_EQ(quantityFields[0].number, 17u);
  EXPECT_EQ(quantityFields[0].secondText, UniString(u"m\u00b2"));
  EXPECT_EQ(quantityFields[1].name, UniString(u"Wall surface"));
  EXPECT_EQ(quantityFields[1].elementIcon, 32603);
  EXPECT_EQ(quantityFields[2].elementIcon, 0);  // "Door " is not "Door"
  EXPECT_EQ(quantityFields[2].number, 0u);      // "x" is not a number
}

TEST(ElementTypes, NamesMapToIcons) {
  struct Case {
    const char16_t* name;
    uint16_t icon;
  };
  // The match is exact in letter case and spaces, and an unknown name gives 0. The empty name is
  // no error but has an icon of its own.
  for (Case c : {Case{u"", 32600}, Case{u"Wall", 32603}, Case{u"Room", 32608}, Case{u"Skylight", 32628},
                 Case{u"Door ", 0}, Case{u"room", 0}, Case{u"Unknown", 0}})
    EXPECT_EQ(ElementIconOfType(UniString(c.name)), c.icon) << UniString(c.name).ToUtf8();
}

TEST_F(FrameTest, UnloadDeletesFilesOfDeletedObjectsInsideTheDataFolderOnly) {
  // Whether or not the host can store the settings, the files go; a store
  // that fails is the unload's result.
  for (bool storeFails : {false, true}) {
    SCOPED_TRACE(storeFails ? "the preference store fails" : "the preference store works");
    ResetProject();
    project_.MakeFolder("cost");
    project_.MakeFolder("ava");
    StartHost().SetFailPreferencesStore(storeFails);
    ResetAddOnState();
    deletedObjects.clear();
    EnsureFirstUseInit();
    // Made after the host's start, which reads every library part file.
    for (const char* f : {"cost/A.lpo", "ava/A.lpo", "ava/B.lpo", "outside.lpo", "cost/.lpo", "cost/..lpo"})
      project_.Write(f, "x");
    // Set after the first use, which would otherwise put its own choice of folders here.
    costLinks.dataFolder = Folder("cost");
    avaLinks.dataFolder = Folder("ava");
    // Several of these would hit a planted file if ".lpo" were simply appended: "../outside" gives
    // outside.lpo, "." gives cost/..lpo and the empty name cost/.lpo. All three files must survive
    // the unload.
    for (const char16_t* bad : {u"../outside", u"..", u".", u"/etc/passwd", u"C:\\x", u"a\nb", u""})
      AddDeletedObject(UniString(bad), true);
    // The flag picks the side, true for cost and false for AVA. A is deleted on the cost side
    // only, so ava/A.lpo must stay although it has the same name.
    AddDeletedObject(u"A", true);
    AddDeletedObject(u"B", false);
    // A deleted name without a file is no error; the unload still returns 0 when the store works.
    AddDeletedObject(u"missing", false);
    EXPECT_EQ(UnloadAddOn(), storeFails ? MV_ERR_GENERAL : 0);
    EXPECT_EQ(HostContext(), 0u);
    EXPECT_FALSE(fs::exists(project_.Folder() / "cost/A.lpo"));
    EXPECT_TRUE(fs::exists(project_.Folder() / "ava/A.lpo"));
    EXPECT_FALSE(fs::exists(project_.Folder() / "ava/B.lpo"));
    EXPECT_TRUE(fs::exists(project_.Folder() / "outside.lpo"));
    EXPECT_TRUE(fs::exists(project_.Folder() / "cost/.lpo"));
    EXPECT_TRUE(fs::exists(project_.Folder() / "cost/..lpo"));
    EXPECT_EQ(project_.Host().Preferences().has_value(), !storeFails);
  }
}

// A name deleted in one data folder loses its file there, never the file of
// the same name in the folder the side moved to afterwards; a name made again
// in the new folder does not undo the deletion in the old one.
TEST_F(FrameTest, UnloadDeletesAFileInTheFolderItsNameWasDeletedFrom) {
  ResetProject();
  project_.MakeFolder("old");
  project_.MakeFolder("new");
  StartHost();
  ResetAddOnState();
  deletedObjects.clear();
  EnsureFirstUseInit();
  for (const char* f : {"old/A.lpo", "new/A.lpo", "old/B.lpo", "new/B.lpo"}) project_.Write(f, "x");
  costLinks.dataFolder = Folder("old");
  AddDeletedObject(u"A", true);
  AddDeletedObject(u"B", true);
  costLinks.dataFolder = Folder("new");
  // Taking a name back looks for it in the side's present folder. B was recorded for "old", so
  // nothing matches and both entries remain.
  RemoveDeletedObject(u"B", true);  // B made again in the new folder
  EXPECT_EQ(deletedObjects.size(), 2u);
  EXPECT_EQ(UnloadAddOn(), 0);
  EXPECT_FALSE(fs::exists(project_.Folder() / "old/A.lpo"));
  EXPECT_TRUE(fs::exists(project_.Folder() / "new/A.lpo"));
  EXPECT_FALSE(fs::exists(project_.Folder() / "old/B.lpo"));
  EXPECT_TRUE(fs::exists(project_.Folder() / "new/B.lpo"));
}

// A deleted spelling of a name that lives on in its side's table (renamed in
// letter case only, or taken again in another case) names the living name's
// file: the unload never deletes it but gives it the living spelling. Where
// the disk keeps the two spellings apart and both have a file, the living
// spelling's own stays and the other goes.
TEST_F(FrameTest, UnloadGivesTheFileOfANameThatLivesOnItsLivingSpelling) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // before the unload
    std::vector<std::pair<std::string, std::string>> after;  // name, content; "" for none
  };
  const Case cases[] = {
#if defined(_WIN32)
    // One file: it stays (Wine keeps the spelling its disk has).
    {"only the deleted spelling has a file", {{"Wand.lpo", "old"}}, {{"WAND.lpo", "old"}}},
#else
    {"only the deleted spelling has a file", {{"Wand.lpo", "old"}}, {{"WAND.lpo", "old"}, {"Wand.lpo", ""}}},
    {"both spellings have a file", {{"Wand.lpo", "old"}, {"WAND.lpo", "new"}}, {{"WAND.lpo", "new"}, {"Wand.lpo", ""}}},
#endif
  };
  // A missing file reads as an empty string, which is how the cases write "no such file", so one
  // comparison covers both content and absence.
  auto read = [&](const std::string& name) {
    std::ifstream in(project_.Folder() / "cost" / name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    project_.MakeFolder("cost");
    StartHost();
    ResetAddOnState();
    deletedObjects.clear();
    EnsureFirstUseInit();
    for (const auto& [name, content] : c.files) project_.Write("cost/" + name, content);
    costLinks.dataFolder = Folder("cost");
    CostRelationRec living;
    living.objectName = UniString(u"WAND");
    // Set after the first use and before the deletion is recorded, so at unload the table holds
    // "WAND" while "Wand" stands among the deleted names.
    costLinks.relations = {living};
    AddDeletedObject(u"Wand", true);
    EXPECT_EQ(UnloadAddOn(), 0);
    for (const auto& [name, content] : c.after) {
      EXPECT_EQ(fs::exists(project_.Folder() / "cost" / name), !content.empty()) << name;
      EXPECT_EQ(read(name), content) << name;
    }
  }
}

// Plays the host's side of a text slot: hostData points to the string that receives the text. The
// length is passed along, so no terminator is relied on.
void SetText(MvTextSlot* slot, const MvChar16* text, int32_t length) {
  *static_cast<std::u16string*>(slot->hostData) =
      std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
}

TEST_F(FrameTest, EnvironmentCheckAsksToBeLoadedOnlyWithItsName) {
  enum Resources { kModule, kWithoutList32000, kNone };
  struct Case {
    const char* what;
    Resources resources;
    int32_t result;
  };
  // The order matters: the first case uses the resources opened by SetUp, and nothing in the loop
  // opens the module's own again once a later case has replaced or closed them.
  const Case cases[] = {
      {"the module's resources", kModule, MV_ENVIRONMENT_OK},
      {"a localised file without list 32000", kWithoutList32000, 0},
      {"no resources", kNone, 0},
  };
  StartHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.resources == kNone) test::CloseResources();
    if (c.resources == kWithoutList32000)
      test::UseModuleResources(fs::path(MERIVO_TEST_FIXTURES) / "gap" / "merivo.so");
    // The start value differs from an empty text, so a slot that was never written can be told
    // from one that was set to nothing.
    std::u16string name = u"unset", description = u"unset";
    MvEnvironmentRecord env{};
    env.addOnName = {&SetText, &name};
    env.addOnDescription = {&SetText, &description};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAddOnEnvironment(&env), c.result);
    std::string said = ::testing::internal::GetCapturedStderr();
    if (c.result == MV_ENVIRONMENT_OK) {
      EXPECT_FALSE(name.empty());
      EXPECT_FALSE(description.empty());
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(name, u"unset");
      EXPECT_NE(said.find("string list 32000 item 1"), std::string::npos) << said;
    }
  }
}

// Special location 2 inside a file of the project, so its parent cannot be listed.
fs::path unlistableParent;
// Stands in for the host's function in the table. A plain function pointer can capture nothing, so
// the path reaches it through the global above, which must be set before the host starts.
int32_t SpecialLocationInAFile(uint64_t, int32_t, MvLocationObject** location) {
  *location = merivo::host::HostServices::NewLocation((unlistableParent / "host").u16string());
  return 0;
}

TEST_F(FrameTest, AFailedFirstUseSaysSoAndUnloadStoresNothing) {
  enum Failure { kNeverRan, kNoResources, kNoTextList, kUnlistable };
  struct Case {
    const char* what;
    Failure failure;
    const char* said;  // in the debug print
    bool definitionFilesPending;
  };
  const Case cases[] = {
      {"first use never ran", kNeverRan, "", false},
      {"no resources", kNoResources, "first use stopped: string list 32600 item 2 cannot be read", false},
      {"a localised file without list 32600", kNoTextList, "first use stopped: string list 32600 item 2", false},
      {"the folder above special location 2 cannot be listed", kUnlistable, "cannot be listed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProject();
    project_.MakeFolder("Merivo Data");
    project_.MakeFolder("stored");
    project_.Write("blocked", "a file");
    unlistableParent = project_.Folder() / "blocked";
    // A copy of the table, so the replaced entry applies to this case only and the host's own
    // table keeps its function.
    MvHostFunctionTable table = *merivo::host::HostServices::Table();
    if (c.failure == kUnlistable)
      table.entries[MvHostIndex_GetSpecialLocation] = reinterpret_cast<MvHostAnyFn>(&SpecialLocationInAFile);
    project_.Start(&table);
    ResetAddOnState();
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    quantityFields.clear();
    test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
    if (c.failure == kNoResources) test::CloseResources();
    if (c.failure == kNoTextList) test::UseModuleResources(fs::path(MERIVO_TEST_FIXTURES) / "gap" / "merivo.so");

    // Puts a known block at the host while the resources and globals are still under the test's
    // control, and keeps its bytes. The globals are then wiped, so a store at unload would write
    // something different.
    costLinks.dataFolder = Folder("stored");
    avaLinks.dataFolder = Folder("stored");
    ASSERT_TRUE(prefsHandler.StoreSettings(1, 0));
    const std::vector<uint8_t> stored = project_.Host().Preferences()->bytes;
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();

    ::testing::internal::CaptureStderr();
    if (c.failure != kNeverRan) EnsureFirstUseInit();
    std::string said = ::testing::internal::GetCapturedStderr();
    // An empty expected text is found in any output, so the case where first use never ran checks
    // nothing here.
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(addOn.definitionFilesPending, c.definitionFilesPending);
    // The failed listing comes after the settings were loaded, so their folder is in place. In the
    // other cases nothing was loaded and the folder is still empty.
    if (c.failure == kUnlistable) {
      // The stored settings still serve this run.
      EXPECT_EQ(costLinks.dataFolder.FullPath(), Folder("stored").FullPath());
    } else {
      EXPECT_TRUE(costLinks.dataFolder.IsEmpty());
    }

    // What this run holds never replaces the stored block.
    avaLinks.defFiles.resize(1);
    EXPECT_EQ(UnloadAddOn(), 0);
    ASSERT_TRUE(project_.Host().Preferences().has_value());
    EXPECT_EQ(project_.Host().Preferences()->bytes, stored);
  }
}

TEST_F(FrameTest, EntryPointsWithoutTheTableDoNothing) {
  ResetHostTable();
  MvEnvironmentRecord env{};
  // This entry point answers 0, its plain refusal, whereas the other three return ErrNoHostTable.
  EXPECT_EQ(CheckAddOnEnvironment(&env), 0);
  EXPECT_EQ(RegisterAddOnInterface(0), ErrNoHostTable);
  EXPECT_EQ(InitializeAddOn(42), ErrNoHostTable);
  // The refused initialisation must not leave a host context behind.
  EXPECT_EQ(HostContext(), 0u);
  EXPECT_EQ(UnloadAddOn(), ErrNoHostTable);
}

}  // namespace
}  // namespace mv
