// What both link dialogs do alike, as one typed test over the cost dialog
// 32501 and the AVA dialog 32502, in-process against the simulated host and
// the platform's dialog manager: any close but OK brings back the table, a
// cancelled delete brings back the deleted objects with it, and no name or
// row is made when no name can be made or no quantity field exists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "dialogs/ava_link_dialog.h"
#include "dialogs/ava_rows.h"
#include "dialogs/cost_rows.h"
#include "dialogs/definition_file_dialog.h"
#include "files/definition_files.h"
#include "frame/entry_points.h"
#include "model/item_index.h"
#include "test_cost_dialog_fixture.h"

namespace mv::test {
namespace {

// The cost side: two names (Aussenwand with two relations, Dach with one),
// read from the data folder's list by the first service call.
struct CostSide {
  static constexpr int16_t kDialog = cost::kDialog, kNamesList = cost::kNamesList, kNewName = cost::kNewName,
                           kDeleteName = cost::kDeleteName, kRowsList = cost::kRowsList, kAddRow = cost::kAddRow;
  static constexpr int32_t kStatusList = cost::kStatusList;
  static void WriteProject(HostProject& project) {
    project.Write("listdata.txt", ListData());
    project.Write("Merivo Data/CostRelations.txt", kRelationList);
  }
  static void AfterStart() {}
  static void EmptyTable(HostProject& project) { project.Write("Merivo Data/CostRelations.txt", "DIN 276\r\n"); }
  static bool Open(const char16_t* name) {
    ReadRelationListsAndDefinitionFiles();
    UniString text(name);
    return OpenCostLinkDialog(text);
  }
  static size_t Relations() { return costLinks.relations.size(); }
};

// The AVA side: the same two names with links to three items of one
// definition file.
struct AvaSide {
  static constexpr int16_t kDialog = ava::kDialog, kNamesList = ava::kNamesList, kNewName = ava::kNewName,
                           kDeleteName = ava::kDeleteName, kRowsList = ava::kRowsList, kAddRow = ava::kAddRow;
  static constexpr int32_t kStatusList = ava::kStatusList;
  static void WriteProject(HostProject& project) {
    project.Write("listdata.txt", "set DIN 276\n1 310 Baugrube\n3 310.10 310\n");
    project.Write("Definitionen/Rohbau.txt",
                  "Baugrube\tAushub\tm\xB3\t1,00\r\nFundament\tBeton\tm\xB3\t1,00\r\nMauer\tKalksandstein\tm\xB2\t1,00\r\n");
    project.MakeFolder("Merivo Data");
    project_ = &project;
  }
  static void AfterStart() {
    AVADefFileRec file = NewDefinitionFileSettings();
    ApplyTabPreset(file);
    file.fileLocation = project_->At("Definitionen/Rohbau.txt");
    avaLinks.defFiles = {file};
    ReadAllAVADefinitionFiles();
    avaLinks.relations = {Link(u"Aussenwand", 0), Link(u"Aussenwand", 2), Link(u"Dach", 1)};
  }
  static void EmptyTable(HostProject&) { avaLinks.relations.clear(); }
  static bool Open(const char16_t* name) {
    UniString text(name);
    return OpenAvaLinkDialog(text);
  }
  static size_t Relations() { return avaLinks.relations.size(); }

 private:
  static AVARelationRec Link(const char16_t* name, uint32_t occurrence) {
    AVARelationRec r;
    r.objectName = UniString(name);
    r.fileName = UniString(u"Rohbau.txt");
    r.itemOccurrence = occurrence;
    return r;
  }
  static inline HostProject* project_ = nullptr;
};

template <typename Side>
class LinkDialogsAlike : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAddOnGlobals();
    Side::WriteProject(project_);
    StartDialogProject(project_, user_);
    Side::AfterStart();
  }
  void TearDown() override { StopDialogProject(); }

  static std::u16string Status() { return plat::StatusLine(Side::kDialog).value_or(u"(none)"); }
  static std::u16string StatusText(uint16_t code) {
    UniString text;
    if (!GetResourceString(Side::kStatusList, code, text)) return u"(missing)";
    return text.Units();
  }
  static int16_t Rows(int16_t list) { return plat::QueryItem(Side::kDialog, list)->list.Count(); }

  HostProject project_;
  ScriptedUser user_;
};

class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, CostSide> ? "cost" : "AVA";
  }
};
using Sides = ::testing::Types<CostSide, AvaSide>;
TYPED_TEST_SUITE(LinkDialogsAlike, Sides, SideNames);

TYPED_TEST(LinkDialogsAlike, AnyCloseButOkBringsBackTheTableAlsoWhenItWasEmpty) {
  // A new name, then the input ends: the dialog manager clicks Cancel, the
  // changed alert keeps its last button ("no"), and the manager closes the
  // dialog all the same.
  TypeParam::EmptyTable(this->project_);
  this->user_.Do(Event::Click(TypeParam::kNewName));
  this->user_.Check([&](int16_t) { EXPECT_EQ(TypeParam::Relations(), 1u); });
  EXPECT_FALSE(TypeParam::Open(u""));
  EXPECT_EQ(this->user_.alerts, std::vector<int16_t>{linkdialog::kChangedAlert});
  EXPECT_EQ(TypeParam::Relations(), 0u);
  EXPECT_TRUE(deletedObjects.empty());
}

TYPED_TEST(LinkDialogsAlike, CancelAfterADeleteBringsBackTheDeletedObjectsWithTheTable) {
  this->project_.Write("Merivo Data/Aussenwand.lpo", "kept");
  this->user_.Do(Event::ClickRow(TypeParam::kNamesList, 1));
  this->user_.Do(Event::Click(TypeParam::kDeleteName));
  this->user_.Check([&](int16_t) {
    ASSERT_EQ(deletedObjects.size(), 1u);
    EXPECT_EQ(TypeParam::Relations(), 1u);
  });
  this->user_.Do(Event::Click(linkdialog::kCancel));
  this->user_.AnswerAlertWith(1);
  EXPECT_FALSE(TypeParam::Open(u"Aussenwand"));
  EXPECT_EQ(TypeParam::Relations(), 3u);
  EXPECT_TRUE(deletedObjects.empty());
  // The unload deletes the files of deleted names only.
  EXPECT_EQ(UnloadAddOn(), 0);
  std::ifstream in(this->project_.Folder() / "Merivo Data" / "Aussenwand.lpo", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
}

TYPED_TEST(LinkDialogsAlike, NoNewNameWhenTheRunningNumberIsExhausted) {
  nameCounter = -1;
  this->user_.Do(Event::Click(TypeParam::kNewName));
  this->user_.Check([&](int16_t) {
    EXPECT_EQ(this->Status(), this->StatusText(linkdialog::kNoDefaultRow));
    EXPECT_EQ(this->Rows(TypeParam::kNamesList), 2);
  });
  this->user_.Do(Event::Click(linkdialog::kCancel));
  EXPECT_FALSE(TypeParam::Open(u""));
  EXPECT_EQ(TypeParam::Relations(), 3u);
}

TYPED_TEST(LinkDialogsAlike, NoRowAndNoNameWithoutAQuantityField) {
  // The module has no quantity field: a row would name one that does not exist.
  this->user_.Check([&](int16_t) { quantityFields.clear(); });
  this->user_.Do(Event::ClickRow(TypeParam::kNamesList, 1));
  this->user_.Do(Event::Click(TypeParam::kAddRow));
  this->user_.Check([&](int16_t) {
    EXPECT_EQ(this->Status(), this->StatusText(linkdialog::kNoDefaultRow));
    EXPECT_EQ(this->Rows(TypeParam::kRowsList), 2);
  });
  this->user_.Do(Event::Click(TypeParam::kNewName));
  this->user_.Check([&](int16_t) {
    EXPECT_EQ(this->Status(), this->StatusText(linkdialog::kNoDefaultRow));
    EXPECT_EQ(this->Rows(TypeParam::kNamesList), 2);
  });
  this->user_.Do(Event::Click(linkdialog::kCancel));
  EXPECT_FALSE(TypeParam::Open(u"Aussenwand"));
  EXPECT_EQ(TypeParam::Relations(), 3u);
}

}  // namespace
}  // namespace mv::test
