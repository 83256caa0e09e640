// Number fields of the platform's dialog manager in the dialog's language:
// what a typed text reads as, how the number is shown, and how a refusal
// names the field.
#include <gtest/gtest.h>
#include <merivo/dialog_api.h>
#include <merivo/resource_manager.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog_user.h"

namespace fs = std::filesystem;
using merivo::platform::AlertRequest;
using merivo::platform::DialogEvent;
using merivo::platform::DialogUser;
using merivo::platform::OpenFileRequest;

namespace {

const fs::path kFixtures = MERIVO_TEST_FIXTURES;
constexpr int16_t kDialog = 910;

// Plays the user from a script: queued events are handed out in order and refusals are collected.
// Once the queue is empty it answers nullopt. The tests queue no closing event, so they rely on
// the dialog then ending by itself and sending MV_MSG_CLOSE to Remember.
class Typist : public DialogUser {
 public:
  std::deque<DialogEvent> events;
  std::vector<std::string> rejected;

  std::optional<DialogEvent> NextEvent(int16_t) override {
    if (events.empty()) return std::nullopt;
    DialogEvent e = events.front();
    events.pop_front();
    return e;
  }
  int16_t AnswerAlert(const AlertRequest&) override { return 1; }
  std::optional<std::u16string> AnswerOpenFile(const OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> AnswerFolder(const std::u16string&) override { return std::nullopt; }
  void Rejected(const std::string& reason) override { rejected.push_back(reason); }
};

// The same dialog from English and from German resources.
MvResModule ModuleIn(const char* language) {
  // The language is switched only around the load. Both modules are loaded before any dialog runs,
  // when the setting is "en" again, so the tests expect each module to keep the language it was
  // loaded in.
  MvRsrcSetLanguage(language);
  const std::u16string path = (kFixtures / "dialognumbers.so").u16string();
  MvResModule module = MvRsrcInitModule(reinterpret_cast<const MvChar16*>(path.c_str()), nullptr, 0);
  MvRsrcSetLanguage("en");
  return module;
}

// Reads at most 64 units, and the string ends at the first zero unit, so longer texts would need a
// larger buffer.
std::u16string Text(int16_t item) {
  MvChar16 buffer[64];
  MvDgGetItemText(kDialog, item, buffer, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// Filled at closing. If the close message never came, shown would stay empty and differ from every
// expected text, even "0".
struct Seen {
  double value = 0;
  std::u16string shown;
};

// Dialog handler whose userData is the address of a Seen, which must outlive the modal call.
int16_t Remember(int16_t message, int16_t, int16_t, intptr_t userData) {
  auto* seen = reinterpret_cast<Seen*>(userData);
  if (message == MV_MSG_INIT) {
    // Item 11 lies over column 1 of the list's selected row, below the
    // list's heading "Price".
    MvDgListInsertItem(kDialog, 10, -1);
    // The row must be inserted before it can be selected, and item 11 is laid over the selected
    // row. The 'Price' refusal case depends on this setup.
    MvDgListSelectItem(kDialog, 10, 1);
    MvDgListSetItemOnTabField(kDialog, 10, 1, 11);
  }
  // The items are read here, while the dialog still exists; Run has only the copy in Seen once the
  // modal call is over.
  if (message == MV_MSG_CLOSE) {
    seen->value = MvDgGetItemDouble(kDialog, 5);
    seen->shown = Text(5);
  }
  return 0;
}

class NumberFieldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    english_ = ModuleIn("en");
    german_ = ModuleIn("de");
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no dialog is opened from a
    // module that did not load.
    ASSERT_NE(english_, MV_NO_RES_MODULE);
    ASSERT_NE(german_, MV_NO_RES_MODULE);
    previous_ = merivo::platform::SetDialogUser(&user_);
  }
  // user_ dies with the fixture, so the platform must not keep pointing to it after the test.
  void TearDown() override { merivo::platform::SetDialogUser(previous_); }

  // Runs the dialog with these events; what item 5 holds at closing.
  Seen Run(bool german, std::vector<DialogEvent> events) {
    // Replaces whatever an earlier run left in the queue. The refusals are not cleared, but each
    // test gets a new fixture and so starts with none.
    user_.events.assign(events.begin(), events.end());
    Seen seen;
    MvDgModalDialog(german ? german_ : english_, kDialog, MV_NO_RES_MODULE, &Remember,
                    reinterpret_cast<intptr_t>(&seen));
    return seen;
  }

  static MvResModule english_;
  static MvResModule german_;
  Typist user_;
  DialogUser* previous_ = nullptr;
};

MvResModule NumberFieldTest::english_ = MV_NO_RES_MODULE;
MvResModule NumberFieldTest::german_ = MV_NO_RES_MODULE;

struct TypedCase {
  const char* name;
  bool german;
  std::u16string typed;
  std::optional<double> read;  // nullopt: refused, the field keeps 0
  std::u16string shown;
};
// Makes gtest print the case's name rather than its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedNumberTest : public NumberFieldTest, public ::testing::WithParamInterface<TypedCase> {};

// An accepted text is shown rewritten, not as typed: " -2,25 " in German reads as -2.25 and shows
// "-2,25", while "0.5" shows "0,5". A refused one gives exactly one rejection and leaves 0, shown
// as "0".
TEST_P(TypedNumberTest, ReadsBothMarksAndShowsTheLanguagesMark) {
  const TypedCase& c = GetParam();
  Seen seen = Run(c.german, {DialogEvent::SetText(5, c.typed)});
  EXPECT_EQ(user_.rejected.size(), c.read ? 0u : 1u);
  EXPECT_DOUBLE_EQ(seen.value, c.read.value_or(0.0));
  EXPECT_EQ(seen.shown, c.shown);
}

// Either mark is accepted as the decimal mark in both languages, but never as a grouping mark:
// "1.234,5" and "1,234.5" are both refused rather than read as 1234.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNumberTest,
    ::testing::Values(
        TypedCase{"GermanComma", true, u"0,5", 0.5, u"0,5"},
        TypedCase{"GermanPoint", true, u"0.5", 0.5, u"0,5"},
        TypedCase{"GermanNegativeWithBlanks", true, u" -2,25 ", -2.25, u"-2,25"},
        TypedCase{"GermanWholeNumber", true, u"3", 3.0, u"3"},
        TypedCase{"EnglishPoint", false, u"0.5", 0.5, u"0.5"},
        TypedCase{"EnglishComma", false, u"0,5", 0.5, u"0.5"},
        TypedCase{"GroupedGermanIsRefused", true, u"1.234,5", std::nullopt, u"0"},
        TypedCase{"GroupedEnglishIsRefused", false, u"1,234.5", std::nullopt, u"0"},
        TypedCase{"TwoCommasAreRefused", true, u"1,2,3", std::nullopt, u"0"},
        TypedCase{"ALoneCommaIsRefused", true, u",", std::nullopt, u"0"},
        TypedCase{"EmptyIsRefused", true, u"", std::nullopt, u"0"},
        TypedCase{"InfinityIsRefused", true, u"inf", std::nullopt, u"0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberFieldTest, ANumberSetByTheAddOnShowsTheLanguagesMark) {
  for (bool german : {false, true}) {
    std::u16string shown, start;
    user_.events.clear();
    // The handler is passed as a plain function pointer, so its lambda can't capture; the two
    // strings' addresses travel through userData instead.
    struct Both {
      std::u16string* shown;
      std::u16string* start;
    } both{&shown, &start};
    MvDgModalDialog(
        german ? german_ : english_, kDialog, MV_NO_RES_MODULE,
        [](int16_t message, int16_t, int16_t, intptr_t data) -> int16_t {
          if (message != MV_MSG_INIT) return 0;
          auto* b = reinterpret_cast<Both*>(data);
          *b->start = Text(8);
          // Four digits before the mark show that no grouping mark is inserted: German gives
          // "1234,75", not "1.234,75".
          MvDgSetItemDouble(kDialog, 5, 1234.75);
          *b->shown = Text(5);
          return 0;
        },
        reinterpret_cast<intptr_t>(&both));
    EXPECT_EQ(shown, german ? u"1234,75" : u"1234.75");
    EXPECT_EQ(start, german ? u"1,5" : u"1.5") << "the resource's start value, shown";
  }
}

struct RefusalCase {
  const char* name;
  bool german;
  int16_t item;
  std::string reason;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public NumberFieldTest, public ::testing::WithParamInterface<RefusalCase> {};

// Comparing the whole vector checks both that there was one refusal and its exact wording.
TEST_P(RefusalTest, NamesTheFieldByItsLabel) {
  const RefusalCase& c = GetParam();
  Run(c.german, {DialogEvent::SetText(c.item, u"abc")});
  EXPECT_EQ(user_.rejected, std::vector<std::string>{c.reason});
}

// The name comes from a label to the left, a text above, or the heading of the list beneath; with
// none of these the item number stands in, as for item 8. The hint follows the field and language:
// a whole number for item 7, both marks in German, only the point in English.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"LabelLeftOfIt", true, 5,
                    "\"abc\" typed into the field 'Factor' is not a number: type one such as 0,5 or 0.5"},
        RefusalCase{"LabelLeftOfItInEnglish", false, 5,
                    "\"abc\" typed into the field 'Factor' is not a number: type one such as 0.5"},
        RefusalCase{"TextAboveAnIntegerField", true, 7,
                    "\"abc\" typed into the field 'Count' is not a number: type a whole number such as 12"},
        RefusalCase{"HeadingAboveTheListItLiesOver", true, 11,
                    "\"abc\" typed into the field 'Price' is not a number: type one such as 0,5 or 0.5"},
        RefusalCase{"NoLabelNearIt", true, 8,
                    "\"abc\" typed into item 8 is not a number: type one such as 0,5 or 0.5"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
