// Stored settings fitted to the project they are loaded in, through the
// first use against the simulated host: a copy of a project (or one that
// moved) uses its own data folder and definition files, a folder shared on
// purpose stays, and a path through ".." is not followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/definition_files.h"
#include "frame/addon_state.h"
#include "frame/first_use.h"
#include "host_project.h"
#include "model/project_settings.h"
#include "model/records.h"
#include "model/settings.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

class ProjectSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = project_.Folder().string() + "-original";
    test::UseModuleResources(fs::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
  }
  void TearDown() override {
    test::CloseResources();
    fs::remove_all(original_);
  }

  // Both projects empty again, the host not started, the add-on as loaded.
  void Reset() {
    project_.Reset();
    project_.Write("listdata.txt", "set DIN 276\n1 310 B\n");
    fs::remove_all(original_);
    fs::create_directories(original_);
    ResetAddOnState();
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
  }

  // "" is empty; "own:X" is X in this project, "original:X" in the other
  // one, "climb:X" the other one's X reached from this project through "..".
  Location At(const std::string& place) const {
    if (place.empty()) return Location();
    const size_t colon = place.find(':');
    const std::string where = place.substr(0, colon), relative = place.substr(colon + 1);
    if (where == "own") return project_.At(relative);
    if (where == "original") return test::LocationOfPath(original_ / relative);
    const std::string climb = project_.Folder().string() + "/../" + original_.filename().string() + "/" + relative;
    return Location::FromUtf8Path(climb);
  }

  void Make(const fs::path& root, const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    for (const auto& f : folders) fs::create_directories(root / f);
    for (const auto& f : files) {
      fs::create_directories((root / f).parent_path());
      std::ofstream(root / f, std::ios::binary) << "Mauerwerk\tKalksandstein\tm2\t1,00\r\n";
    }
  }

  std::string Path(const std::string& place) const { return At(place).FullPath().ToUtf8(); }

  // The settings as a run of the add-on stored them, then a first use.
  void StoreThenFirstUse(const std::string& cost, const std::string& ava, const std::vector<std::string>& defs) {
    project_.Start();
    costLinks.dataFolder = At(cost);
    avaLinks.dataFolder = At(ava);
    for (const auto& d : defs) {
      AVADefFileRec def;
      def.fileLocation = At(d);
      def.text1Column = 1;
      def.text2Column = 2;
      def.text3Column = 3;
      def.factorColumn = 4;
      avaLinks.defFiles.push_back(def);
    }
    ASSERT_TRUE(prefsHandler.StoreSettings(1, 0));
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    EnsureFirstUseInit();
  }

  test::HostProject project_;
  fs::path original_;
};

TEST_F(ProjectSettingsTest, WhatLiesOutsideTheProjectGivesWayToItsOwnOfThatName) {
  struct Layout {
    std::vector<std::string> folders, files;
  };
  struct Case {
    const char* what;
    Layout own, original;
    const char* storedCost;
    const char* storedAva;
    std::vector<std::string> storedDefs;
    const char* cost;
    const char* ava;
    std::vector<std::string> defs;
    SettingsFitted fitted;
  };
  const Layout copied = {{"Merivo Data"}, {"Defs/R.txt"}};
  const Case cases[] = {
      {"a copy: the original's folders and file give way to the copy's",
       copied, copied, "original:Merivo Data", "original:Merivo Data", {"original:Defs/R.txt"},
       "own:Merivo Data", "own:Merivo Data", {"own:Defs/R.txt"}, {true, true, 1}},
      {"a moved project: the original is gone",
       copied, {}, "original:Merivo Data", "original:Merivo Data", {"original:Defs/R.txt"},
       "own:Merivo Data", "own:Merivo Data", {"own:Defs/R.txt"}, {true, true, 1}},
      {"the longest run of names the project holds wins",
       {{"Sub/Links", "Links", "Merivo Data"}, {"LV/2024/R.txt", "R.txt"}}, {{"Sub/Links"}, {"LV/2024/R.txt"}},
       "original:Sub/Links", "original:Links", {"original:LV/2024/R.txt"},
       "own:Sub/Links", "own:Links", {"own:LV/2024/R.txt"}, {true, true, 1}},
      {"shared on purpose: the project holds nothing of that name",
       copied, {{"Shared"}, {"Lists/S.txt"}}, "original:Shared", "own:Merivo Data",
       {"original:Lists/S.txt", "own:Defs/R.txt"},
       "original:Shared", "own:Merivo Data", {"original:Lists/S.txt", "own:Defs/R.txt"}, {false, false, 0}},
      {"a shared folder that is gone, and the project has none",
       {}, {}, "original:Shared", "original:Shared", {}, "original:Shared", "original:Shared", {}, {false, false, 0}},
      {"outside and gone, the project has a folder of its own",
       copied, {}, "original:Old", "", {}, "own:Merivo Data", "own:Merivo Data", {}, {true, false, 0}},
      {"through '..', the project has a folder of its own",
       copied, copied, "climb:Merivo Data", "climb:Merivo Data", {"climb:Defs/R.txt"},
       "own:Merivo Data", "own:Merivo Data", {"climb:Defs/R.txt"}, {true, true, 0}},
      {"through '..', the project has none",
       {}, copied, "climb:Merivo Data", "climb:Merivo Data", {}, "climb:Merivo Data", "climb:Merivo Data", {},
       {false, false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Make(project_.Folder(), c.own.folders, c.own.files);
    Make(original_, c.original.folders, c.original.files);
    StoreThenFirstUse(c.storedCost, c.storedAva, c.storedDefs);
    EXPECT_EQ(costLinks.dataFolder.FullPath().ToUtf8(), Path(c.cost));
    EXPECT_EQ(avaLinks.dataFolder.FullPath().ToUtf8(), Path(c.ava));
    ASSERT_EQ(avaLinks.defFiles.size(), c.defs.size());
    for (size_t k = 0; k < c.defs.size(); ++k)
      EXPECT_EQ(avaLinks.defFiles[k].fileLocation.FullPath().ToUtf8(), Path(c.defs[k])) << k;
    EXPECT_EQ(settingsFitted.costFolder, c.fitted.costFolder);
    EXPECT_EQ(settingsFitted.avaFolder, c.fitted.avaFolder);
    EXPECT_EQ(settingsFitted.definitionFiles, c.fitted.definitionFiles);
    // A folder reached through ".." is never used, so the dialogs ask for one.
    if (std::string(c.cost).starts_with("climb:")) {
      EXPECT_FALSE(costLinks.dataFolder.IsUsable());
    }
  }
}

// Nothing is lost: the file stays in the table as stored, for the user to
// see and replace, and in the settings stored next; it is only not read.
TEST_F(ProjectSettingsTest, ADefinitionFileThroughDotDotIsKeptButNotRead) {
  Reset();
  Make(original_, {}, {"Defs/R.txt"});
  StoreThenFirstUse("", "", {"climb:Defs/R.txt", "original:Defs/R.txt"});
  ASSERT_EQ(avaLinks.defFiles.size(), 2u);
  EXPECT_EQ(avaLinks.defFiles[0].fileLocation.FullPath().ToUtf8(), Path("climb:Defs/R.txt"));
  EXPECT_FALSE(ReadAllAVADefinitionFiles());
  EXPECT_FALSE(avaLinks.defFiles[0].loaded);
  EXPECT_TRUE(avaLinks.defFiles[1].loaded);  // the same file named plainly
  ASSERT_EQ(avaLinks.items.size(), 1u);

  ASSERT_EQ(StoreAddOnSettings(), 0);
  avaLinks = LinkAVAPropertiesRec();
  ASSERT_TRUE(prefsHandler.LoadSettings());
  ASSERT_EQ(avaLinks.defFiles.size(), 2u);
  EXPECT_EQ(avaLinks.defFiles[0].fileLocation.FullPath().ToUtf8(), Path("climb:Defs/R.txt"));
}

}  // namespace
}  // namespace mv
