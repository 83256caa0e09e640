// Names of the cost link dialog that differ from others in letter case only:
// a new name skips a listed one in another case, and a rename in letter case
// only keeps the name and, through the unload, the file of its library part.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/entry_points.h"
#include "test_cost_dialog_fixture.h"

namespace mv::test {
namespace {

using namespace cost;

TEST_F(CostDialogTest, ANewNameIsNeverAListedOneButForLetterCase) {
  project_.Write("Merivo Data/CostRelations.txt", "DIN 276\r\n__mv_0__;1;1;1.00\r\n");
  user_.Do(Event::Click(kNewName));
  user_.Check([&](int16_t) { EXPECT_EQ(Names(), (std::vector<std::u16string>{u"__MV_1__", u"__mv_0__"})); });
  user_.Do(Event::Click(kCancel));
  user_.AnswerAlertWith(1);
  EXPECT_FALSE(Open(u""));
}

// A rename in letter case only is the same name: it is allowed, the relations
// follow, and the unload leaves the name the file of its library part, which
// on Windows is the old spelling's file.
TEST_F(CostDialogTest, ARenameInLetterCaseOnlyKeepsTheFileOfTheName) {
  project_.Write("Merivo Data/Aussenwand.lpo",
                 "merivo-lpo 1\ntype 7\ncreation-flag 0\nname 10\nAussenwand\nparent 0\n\nend\n");
  project_.Start();
  user_.Do(Event::ClickRow(kNamesList, 1));
  user_.Do(Event::SetText(kNameEdit, u"AUSSENWAND"));
  user_.Check([&](int16_t) {
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"AUSSENWAND", u"Dach"}));
    EXPECT_EQ(CostRowsOf(UniString(u"AUSSENWAND")).size(), 2u);
  });
  user_.Do(Event::Click(kOk));
  UniString text(u"Aussenwand");
  ASSERT_TRUE(Open(text));
  EXPECT_EQ(text, UniString(u"AUSSENWAND"));
  EXPECT_EQ(UnloadAddOn(), 0);
  EXPECT_NE(ReadFile("Merivo Data/AUSSENWAND.lpo").find("ref component"), std::string::npos);
#if !defined(_WIN32)
  EXPECT_FALSE(std::filesystem::exists(project_.Folder() / "Merivo Data/Aussenwand.lpo"));
#endif
}

}  // namespace
}  // namespace mv::test
