// The platform's dialog manager: the modal loop, item state, lists, pop-ups,
// icon pop-up tables, alerts, file and folder dialogs, the renderer, and the
// add-on's own dialog resources.
#include <gtest/gtest.h>
#include <unistd.h>
#include <merivo/dialog_api.h>
#include <merivo/resource_manager.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "resource_store.h"

namespace fs = std::filesystem;
using merivo::platform::AlertRequest;
using merivo::platform::DialogEvent;
using merivo::platform::DialogItemKind;
using merivo::platform::DialogUser;
using merivo::platform::OpenFileRequest;

namespace {

// Both directories are macros that the build has to define. The fixture modules are loaded from
// the first one, the add-on's own module from the second.
const fs::path kFixtures = MERIVO_TEST_FIXTURES;
const fs::path kBinDir = MERIVO_TEST_BIN_DIR;

// These ids have to match the dialog resources in the fixture modules. 900 and 902 are opened from
// dialogtest.so; 905 must stay out of that module, because a test relies on the lookup there
// failing.
constexpr int16_t kFixture = 900;
constexpr int16_t kNoCancel = 902;
constexpr int16_t kSecondOnly = 905;

// The pointer is valid only as long as the string it came from. In U(u"x") that is a temporary
// which dies at the end of the full expression, so this form suits an argument used during the
// call. Anything that stores the pointer needs a named string, as the file type items in the
// open-file test do.
const MvChar16* U(const std::u16string& s) { return reinterpret_cast<const MvChar16*>(s.c_str()); }

// Reads an item's text back for comparison. The call answers the full length, not the copied one,
// so a length of 512 or more means the buffer cut the text and the comparison would be made
// against a shortened string; the check reports that.
std::u16string Text(int16_t dialog, int16_t item) {
  MvChar16 buffer[512];
  int32_t n = MvDgGetItemText(dialog, item, buffer, 512);
  EXPECT_LT(n, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// The length is dropped here, so a cell that does not fit the buffer would be compared cut short.
// The buffer is not initialised: the result depends on the call writing an end zero, also for a
// column that does not exist, where the tests expect an empty string.
std::u16string Cell(int16_t dialog, int16_t list, int16_t row, int16_t column) {
  MvChar16 buffer[256];
  MvDgListGetTabItemText(dialog, list, row, column, buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// The rectangle starts out zeroed, so a call that writes nothing yields an empty rectangle at 0, 0
// and not leftover stack values.
MvRect Rect(int16_t dialog, int16_t item) {
  MvRect r{};
  MvDgGetItemRect(dialog, item, &r);
  return r;
}

// The user: events, alert answers and file and folder answers, in order.
class ScriptedUser : public DialogUser {
 public:
  // Taken from the front, one for each request. Nested dialogs draw on the same queue, so an inner
  // dialog uses up events that the outer one then no longer sees.
  std::deque<DialogEvent> events;
  // Button numbers counted from 1. Once the queue is empty, every further alert is answered with
  // button 1.
  std::deque<int16_t> alertAnswers;
  // An entry without a value is a cancelled dialog. An empty queue cancels as well, so an explicit
  // std::nullopt is needed just where a cancel has to come before another answer.
  std::deque<std::optional<std::u16string>> fileAnswers;
  std::deque<std::optional<std::u16string>> folderAnswers;

  std::vector<int16_t> askedFor;  // dialog id of each NextEvent
  // One reason for each event or answer that the dialog manager turned down. The tests compare the
  // number of entries, not the wording.
  std::vector<std::string> rejected;
  std::vector<AlertRequest> alerts;
  std::vector<OpenFileRequest> fileRequests;
  // The folder the dialog offered at each request, which shows whether an earlier failed attempt
  // changed it.
  std::vector<std::u16string> folderPresets;

  // The request is recorded before the queue is looked at, so the one that finds no input is
  // logged too. Answering std::nullopt tells the modal loop that input has run out, and that is
  // how most dialogs in these tests come to an end.
  std::optional<DialogEvent> NextEvent(int16_t dialogId) override {
    askedFor.push_back(dialogId);
    if (events.empty()) return std::nullopt;
    DialogEvent e = events.front();
    events.pop_front();
    return e;
  }
  // Scripted numbers are passed on unchecked. A test can therefore answer 4 or 0 to an alert with
  // three buttons and see what the dialog manager makes of it.
  int16_t AnswerAlert(const AlertRequest& alert) override {
    alerts.push_back(alert);
    if (alertAnswers.empty()) return 1;
    int16_t a = alertAnswers.front();
    alertAnswers.pop_front();
    return a;
  }
  std::optional<std::u16string> AnswerOpenFile(const OpenFileRequest& request) override {
    fileRequests.push_back(request);
    if (fileAnswers.empty()) return std::nullopt;
    // The copy is itself an optional, so a scripted cancel is passed on just as it stands in the
    // queue.
    auto a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
  }
  std::optional<std::u16string> AnswerFolder(const std::u16string& preset) override {
    folderPresets.push_back(preset);
    if (folderAnswers.empty()) return std::nullopt;
    auto a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
  }
  void Rejected(const std::string& reason) override { rejected.push_back(reason); }
};

// The add-on's side of a dialog: logs every message and hands it to a handler.
struct Recorder {
  // Entries read "<dialog> <message>", with a number added for click, change and close, for
  // example "900 click 5" or "900 idle".
  std::vector<std::string> log;
  // May be left empty; the callback then answers 0 to everything, and the dialog runs until its
  // input ends.
  std::function<int16_t(int16_t message, int16_t dialog, int16_t item)> handler;
};

// Turns a message number into the word used in the logs. A number it does not know becomes
// "message n", so an unexpected message shows up as a readable difference between the logs.
std::string MessageName(int16_t message) {
  switch (message) {
    case MV_MSG_IDLE: return "idle";
    case MV_MSG_INIT: return "init";
    case MV_MSG_CLOSE: return "close";
    case MV_MSG_CLICK: return "click";
    case MV_MSG_CHANGE: return "change";
  }
  return "message " + std::to_string(message);
}

// The platform hands back userData unchanged, and here it is the address of a Recorder. That
// object must outlive the modal call, which holds for the tests since they keep it on the stack
// around the call. The entry is written before the handler runs, so a handler that opens another
// dialog finds its own click already logged.
int16_t RecordingCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  auto* recorder = reinterpret_cast<Recorder*>(userData);
  std::string entry = std::to_string(dialog) + " " + MessageName(message);
  // For a close message the third argument is the value the dialog ends with, not an item: "900
  // close 7" means that the modal call will answer 7. Init and idle are logged without a number.
  if (message == MV_MSG_CLICK || message == MV_MSG_CHANGE || message == MV_MSG_CLOSE) entry += " " + std::to_string(item);
  recorder->log.push_back(entry);
  return recorder->handler ? recorder->handler(message, dialog, item) : 0;
}

using Log = std::vector<std::string>;

// The fixture modules are static, so the tests of a suite share one load, while the scripted user
// is a member and starts empty for every test. Tests that need item calls go through
// WithOpenDialog, because such calls work on an open dialog; tests about messages use Run with
// their own Recorder.
class DialogManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = MvRsrcInitModule(reinterpret_cast<const MvChar16*>((kFixtures / "dialogtest.so").u16string().c_str()),
                               nullptr, 0);
    second_ = MvRsrcInitModule(reinterpret_cast<const MvChar16*>((kFixtures / "dialogsecond.so").u16string().c_str()),
                               nullptr, 0);
  }
  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so no test works with a module
    // that did not load.
    ASSERT_NE(module_, MV_NO_RES_MODULE);
    ASSERT_NE(second_, MV_NO_RES_MODULE);
    // The earlier user is kept for TearDown. It has to be put back there because user_ dies with
    // the test object and the platform would otherwise be left with a dangling pointer.
    previous_ = merivo::platform::SetDialogUser(&user_);
  }
  void TearDown() override {
    merivo::platform::SetDialogUser(previous_);
    // Checked after each test: whichever way a dialog ended, it must have been taken off the list
    // of open ones, or later tests would address the wrong dialog.
    EXPECT_TRUE(merivo::platform::OpenDialogIds().empty());
  }

  // Opens a dialog with the recording callback and blocks until it closes. The result is the value
  // it was closed with, or 0 when neither module has the dialog.
  int16_t Run(int16_t dialog, Recorder& recorder, MvResModule second = MV_NO_RES_MODULE) {
    return MvDgModalDialog(module_, dialog, second, &RecordingCallback, reinterpret_cast<intptr_t>(&recorder));
  }

  // Runs `body` inside the open fixture dialog at MV_MSG_INIT; the dialog then
  // ends for lack of input.
  void WithOpenDialog(const std::function<void()>& body, int16_t dialog = kFixture) {
    Recorder recorder;
    // A dialog that cannot be found sends no messages, so the body would be skipped and its test
    // would pass without checking anything. The flag turns that into a failure. An ASSERT inside
    // the body leaves just the body: its failure is recorded, but the flag is still set and the
    // dialog still closes in the normal way.
    bool ran = false;
    recorder.handler = [&](int16_t message, int16_t, int16_t) -> int16_t {
      if (message == MV_MSG_INIT) {
        body();
        ran = true;
      }
      return 0;
    };
    Run(dialog, recorder);
    ASSERT_TRUE(ran);
  }

  static MvResModule module_;
  static MvResModule second_;
  ScriptedUser user_;
  DialogUser* previous_ = nullptr;
};

MvResModule DialogManagerTest::module_ = MV_NO_RES_MODULE;
MvResModule DialogManagerTest::second_ = MV_NO_RES_MODULE;

// ---- The modal loop ------------------------------------------------------------

struct LoopCase {
  // Also used as the last part of the test's name, so it has to be unique and made of characters
  // that GoogleTest accepts there.
  const char* name;
  int16_t dialog;
  std::vector<DialogEvent> events;
  // Which message (and item, for clicks) the callback answers with `answer`.
  int16_t answerMessage;
  // Compared for clicks alone; for every other message the answer is given whatever the item is.
  int16_t answerItem;
  int16_t answer;
  // When the callback asks for idle messages: never, at MV_MSG_INIT, or at
  // the click on item 5.
  enum class Idle { Never, AtInit, AtClickOn5 } idle;
  // What the modal call has to answer. It is also the number in the last log entry, since the
  // close message carries the same value.
  int16_t result;
  Log log;
};
// GoogleTest finds this by argument-dependent lookup and shows the case by its name; without it a
// failing case would be printed as raw bytes.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class ModalLoopTest : public DialogManagerTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ModalLoopTest, SendsMessagesInOrderAndClosesAsAnswered) {
  const LoopCase& c = GetParam();
  // The user takes events off its own queue, so the case is copied into it; the parameter itself
  // is const and stays whole.
  user_.events.assign(c.events.begin(), c.events.end());
  Recorder recorder;
  recorder.handler = [&](int16_t message, int16_t dialog, int16_t item) -> int16_t {
    // Idle messages are asked for before the answer is chosen, so a case can do both on one
    // message. Asked for at init, the first idle comes before any event; asked for at the click on
    // 5, it follows that click.
    if ((message == MV_MSG_INIT && c.idle == LoopCase::Idle::AtInit) ||
        (message == MV_MSG_CLICK && item == 5 && c.idle == LoopCase::Idle::AtClickOn5))
      MvDgEnableMessage(dialog, 0, 0, 0);
    if (message == c.answerMessage && (message != MV_MSG_CLICK || item == c.answerItem)) return c.answer;
    return 0;
  };
  EXPECT_EQ(Run(c.dialog, recorder), c.result);
  EXPECT_EQ(recorder.log, c.log);
}

// The rules behind the expected logs: when input runs out, a dialog with a cancel button gets a
// click on 2, and it then closes with 2 even if the callback answered 0. A non-zero answer to a
// click or an idle closes at once with that value, while a non-zero answer to a change does not.
// In "IdleFromTheClickThatEnablesIt" the change on 4 has no idle after it, click 5 turns idle on,
// so one follows it and one follows the change on 9; the closing click on 2 has none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModalLoopTest,
    ::testing::Values(
        LoopCase{"NoInputClicksCancelThenCloses", kFixture, {}, -1, 0, 0, LoopCase::Idle::Never, 2,
                 {"900 init", "900 click 2", "900 close 2"}},
        LoopCase{"CancelClickThatStaysStillEndsWithTwo", kFixture, {}, MV_MSG_CLICK, 5, 9, LoopCase::Idle::Never, 2,
                 {"900 init", "900 click 2", "900 close 2"}},
        LoopCase{"CallbackClosesOnCancelWithItsOwnValue", kFixture, {}, MV_MSG_CLICK, 2, 7, LoopCase::Idle::Never, 7,
                 {"900 init", "900 click 2", "900 close 7"}},
        LoopCase{"NoCancelButtonMeansNoClick", kNoCancel, {}, -1, 0, 0, LoopCase::Idle::Never, 2,
                 {"902 init", "902 close 2"}},
        LoopCase{"EventsBecomeClickAndChangeWithNoIdleUnlessEnabled", kFixture,
                 {DialogEvent::Click(5), DialogEvent::SetText(4, u"typed"), DialogEvent::Click(1)}, MV_MSG_CLICK, 1, 1,
                 LoopCase::Idle::Never, 1, {"900 init", "900 click 5", "900 change 4", "900 click 1", "900 close 1"}},
        LoopCase{"IdleAgainAfterEachEventWhenEnabled", kFixture,
                 {DialogEvent::Click(5), DialogEvent::SetLong(9, 3)}, -1, 0, 0, LoopCase::Idle::AtInit, 2,
                 {"900 init", "900 idle", "900 click 5", "900 idle", "900 change 9", "900 idle", "900 click 2",
                  "900 close 2"}},
        LoopCase{"IdleFromTheClickThatEnablesIt", kFixture,
                 {DialogEvent::SetText(4, u"x"), DialogEvent::Click(5), DialogEvent::SetLong(9, 3)}, -1, 0, 0,
                 LoopCase::Idle::AtClickOn5, 2,
                 {"900 init", "900 change 4", "900 click 5", "900 idle", "900 change 9", "900 idle", "900 click 2",
                  "900 close 2"}},
        LoopCase{"NonZeroIdleClosesBeforeAnyEvent", kFixture, {DialogEvent::Click(5)}, MV_MSG_IDLE, 0, 4,
                 LoopCase::Idle::AtInit, 4, {"900 init", "900 idle", "900 close 4"}},
        LoopCase{"NonZeroClickClosesAndLaterEventsStayUnread", kFixture,
                 {DialogEvent::Click(5), DialogEvent::Click(1)}, MV_MSG_CLICK, 5, 5, LoopCase::Idle::Never, 5,
                 {"900 init", "900 click 5", "900 close 5"}},
        LoopCase{"NonZeroChangeDoesNotClose", kFixture, {DialogEvent::SetText(4, u"x")}, MV_MSG_CHANGE, 0, 3,
                 LoopCase::Idle::Never, 2, {"900 init", "900 change 4", "900 click 2", "900 close 2"}},
        LoopCase{"CloseBoxClicksMinusOne", kFixture, {DialogEvent::CloseBox()}, MV_MSG_CLICK, -1, -1,
                 LoopCase::Idle::Never, -1, {"900 init", "900 click -1", "900 close -1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogManagerTest, NestedDialogRunsItsOwnLoopAndCallsReachTheInnermost) {
  // Button 5 of the outer dialog opens the same dialog again.
  Recorder inner;
  // This handler does not react to clicks, so the second click on 5, which lands in the inner
  // dialog, does not open a third one.
  inner.handler = [&](int16_t message, int16_t dialog, int16_t) -> int16_t {
    if (message == MV_MSG_INIT) {
      MvDgEnableMessage(dialog, 0, 0, 0);
      MvDgSetItemText(dialog, 4, U(u"inner"));
      // The same id is listed twice: open dialogs form a stack, and an id alone does not tell the
      // two apart. Calls with that id reach the innermost.
      EXPECT_EQ(merivo::platform::OpenDialogIds(), (std::vector<int16_t>{kFixture, kFixture}));
    }
    if (message == MV_MSG_IDLE) {
      EXPECT_EQ(merivo::platform::ItemText(kFixture, 4), u"inner");
    }
    return 0;
  };
  Recorder outer;
  int16_t innerResult = 0;
  outer.handler = [&](int16_t message, int16_t dialog, int16_t item) -> int16_t {
    if (message == MV_MSG_INIT) MvDgSetItemText(dialog, 4, U(u"outer"));
    if (message == MV_MSG_CLICK && item == 5) {
      // The callback blocks here until the inner dialog has closed. Once it has, id 900 means the
      // outer dialog again, and its field must still hold what it was given at init, not the inner
      // dialog's text.
      innerResult = Run(kFixture, inner);
      EXPECT_EQ(Text(kFixture, 4), u"outer");
    }
    return 0;
  };
  // One queue feeds both loops. The outer dialog takes the first click, the inner one the next
  // two, and neither finds input after that.
  user_.events = {DialogEvent::Click(5), DialogEvent::Click(1), DialogEvent::Click(5)};
  // Click 5 opens the inner dialog, which takes the remaining events (answered
  // 0, so it stays) and then runs out of input, as does the outer one.
  EXPECT_EQ(Run(kFixture, outer), 2);
  EXPECT_EQ(innerResult, 2);
  // Only the inner dialog asked for idle messages.
  EXPECT_EQ(inner.log, (Log{"900 init", "900 idle", "900 click 1", "900 idle", "900 click 5", "900 idle",
                            "900 click 2", "900 close 2"}));
  // The outer log has no idle entries although the inner dialog turned idle on under the same id:
  // the setting belongs to one open dialog, not to the id.
  EXPECT_EQ(outer.log, (Log{"900 init", "900 click 5", "900 click 2", "900 close 2"}));
}

// The lookup goes through the first module and then the second. An answer of 0 means that nothing
// was opened, and the empty log confirms that not even an init message was sent in those two
// attempts.
TEST_F(DialogManagerTest, DialogComesFromTheSecondModuleWhenTheFirstLacksIt) {
  Recorder recorder;
  EXPECT_EQ(Run(kSecondOnly, recorder, second_), 2);
  EXPECT_EQ(recorder.log, (Log{"905 init", "905 click 2", "905 close 2"}));

  Recorder missing;
  EXPECT_EQ(Run(kSecondOnly, missing), 0) << "not in the first module, no second one";
  EXPECT_EQ(Run(999, missing, second_), 0);
  EXPECT_TRUE(missing.log.empty());
}

// ---- Item state ----------------------------------------------------------------

TEST_F(DialogManagerTest, TextsNumbersAndValuesByKind) {
  WithOpenDialog([] {
    EXPECT_EQ(Text(kFixture, 4), u"start") << "edit fields start with the resource text";
    EXPECT_EQ(Text(kFixture, 3), u"Ready");
    MvDgSetItemText(kFixture, 4, U(u"Grüße"));
    EXPECT_EQ(Text(kFixture, 4), u"Grüße");

    MvChar16 small[4];
    // Four units hold three characters and the end zero. The answer of 5 is the length of the
    // whole text, so a caller can tell that its buffer was too small.
    EXPECT_EQ(MvDgGetItemText(kFixture, 4, small, 4), 5) << "answers the full length";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(small)), u"Grü");
    // Without a buffer the call still answers the length, which lets a caller ask for the size
    // first.
    EXPECT_EQ(MvDgGetItemText(kFixture, 4, nullptr, 0), 5);

    // Integer and real fields: their resource text is the start value.
    EXPECT_EQ(MvDgGetItemLong(kFixture, 9), 7);
    EXPECT_DOUBLE_EQ(MvDgGetItemDouble(kFixture, 10), 1.5);
    MvDgSetItemDouble(kFixture, 10, 2.25);
    EXPECT_EQ(Text(kFixture, 10), u"2.25");
    // Text that is not a number is ignored by a real field, so the 2.25 set before stays.
    MvDgSetItemText(kFixture, 10, U(u"not a number"));
    EXPECT_DOUBLE_EQ(MvDgGetItemDouble(kFixture, 10), 2.25) << "a real field keeps its number";
    // Spaces around a number do not matter to an integer field.
    MvDgSetItemText(kFixture, 9, U(u" 42 "));
    EXPECT_EQ(MvDgGetItemLong(kFixture, 9), 42);
    // A real value is rounded on its way into an integer field: 2.6 becomes 3, where cutting off
    // the fraction would give 2.
    MvDgSetItemDouble(kFixture, 9, 2.6);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 9), 3);

    // Check box: any non-zero is 1.
    MvDgSetItemLong(kFixture, 6, 5);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 6), 1);
    MvDgSetItemLong(kFixture, 6, 0);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 6), 0);

    // Radio buttons 7 and 8 are one group; 16 is apart.
    MvDgSetItemLong(kFixture, 16, 1);
    MvDgSetItemLong(kFixture, 7, 1);
    MvDgSetItemLong(kFixture, 8, 1);
    // Setting 8 last has turned 7 off, since a group holds one chosen button. Button 16 was set
    // before both and keeps its state, because it is not in their group.
    EXPECT_EQ(MvDgGetItemLong(kFixture, 7), 0);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 8), 1);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 16), 1);

    // Values that a kind does not hold.
    EXPECT_EQ(MvDgGetItemLong(kFixture, 4), 0);
    EXPECT_DOUBLE_EQ(MvDgGetItemDouble(kFixture, 4), 0.0);
  });
}

TEST_F(DialogManagerTest, EnabledHiddenAndRectangles) {
  WithOpenDialog([] {
    // The first half of this test reads enabled and shown through the platform's query functions,
    // which see the state directly; the rest works out rectangles by hand.
    MvDgDisableItem(kFixture, 5);
    MvDgHideItem(kFixture, 6);
    EXPECT_FALSE(merivo::platform::QueryItem(kFixture, 5)->enabled);
    EXPECT_FALSE(merivo::platform::ItemShown(kFixture, 6));
    MvDgEnableItem(kFixture, 5);
    MvDgShowItem(kFixture, 6);
    EXPECT_TRUE(merivo::platform::QueryItem(kFixture, 5)->enabled);
    EXPECT_TRUE(merivo::platform::ItemShown(kFixture, 6));

    MvRect r = Rect(kFixture, 5);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{160, 10, 250, 30}));
    // Moving shifts all four edges: 160, 10, 250, 30 becomes 175, 5, 265, 25. Growing then adds to
    // the right and bottom edges alone, which gives 275 and 29.
    MvDgMoveItem(kFixture, 5, 15, -5);
    MvDgGrowItem(kFixture, 5, 10, 4);
    r = Rect(kFixture, 5);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{175, 5, 275, 29}));
    // The item is 100 wide at this point, so taking 500 off stops at zero width, with the right
    // edge on the left one at 175.
    MvDgGrowItem(kFixture, 5, -500, 0);
    EXPECT_EQ(Rect(kFixture, 5).right, 175) << "an item does not shrink below nothing";

    // The list's usable width is its width less the scroll bar; it follows growth.
    EXPECT_EQ(MvDgListGetItemWidth(kFixture, 12), 200 - 16);
    MvDgGrowItem(kFixture, 12, 40, 0);
    EXPECT_EQ(MvDgListGetItemWidth(kFixture, 12), 240 - 16);
    EXPECT_EQ(MvDgListGetItemWidth(kFixture, 4), 0) << "not a list";
  });
}

TEST_F(DialogManagerTest, PopupEntriesAndIndex) {
  WithOpenDialog([] {
    // An empty pop-up answers 0; the first entry has index 1.
    EXPECT_EQ(MvDgGetItemLong(kFixture, 11), 0) << "empty";
    for (const char16_t* name : {u"Alpha", u"Gamma"}) {
      // For the insert, -1 means after the last entry; for the text call below, it means the last
      // entry. Together they append an entry and name it.
      MvDgPopupInsertItem(kFixture, 11, -1);
      MvDgPopupSetItemText(kFixture, 11, -1, U(name));
    }
    EXPECT_EQ(MvDgGetItemLong(kFixture, 11), 1) << "the first entry is chosen";
    MvDgSetItemLong(kFixture, 11, 2);
    // Inserting at 1 puts the entry before Alpha. The choice was 2, Gamma, and has to move to 3
    // with it, because the control keeps the chosen entry and not the chosen number.
    MvDgPopupInsertItem(kFixture, 11, 1);
    MvDgPopupSetItemText(kFixture, 11, 1, U(u"Before"));
    EXPECT_EQ(MvDgGetItemLong(kFixture, 11), 3) << "the choice stays on Gamma";
    EXPECT_EQ(Text(kFixture, 11), u"Gamma");
    MvDgSetItemLong(kFixture, 11, 4);
    MvDgSetItemLong(kFixture, 11, 0);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 11), 3) << "out of range: unchanged";
    // With three entries index 9 is out of reach, so the insert is refused and the list of entries
    // below is unchanged.
    MvDgPopupInsertItem(kFixture, 11, 9);
    EXPECT_EQ(merivo::platform::QueryItem(kFixture, 11)->popup.entries,
              (std::vector<std::u16string>{u"Before", u"Alpha", u"Gamma"}));
  });
}

// ---- Lists -----------------------------------------------------------------------

TEST_F(DialogManagerTest, ListRowsCellsAndSelection) {
  WithOpenDialog([] {
    // Two columns, from 10 to 100 and from 104 to 180. How many are set decides which column
    // numbers the cell calls accept.
    const MvListTabData tabs[2] = {{10, 100, 0, 0x1000, 0, 0}, {104, 180, 0, 0x2000, 0, 0}};
    MvDgListSetTabData(kFixture, 12, 2, tabs);
    for (const char16_t* name : {u"P", u"R"}) {
      // The insert answers the number of the new row, counted from 1, or 0 when it refuses. The
      // cell calls use this same number.
      int16_t row = MvDgListInsertItem(kFixture, 12, -1);
      MvDgListSetTabItemText(kFixture, 12, row, 1, U(name));
    }
    // Inserting at 2 goes before the present row 2, so P, R becomes P, Q, R.
    EXPECT_EQ(MvDgListInsertItem(kFixture, 12, 2), 2);
    MvDgListSetTabItemText(kFixture, 12, 2, 1, U(u"Q"));
    MvDgListSetTabItemText(kFixture, 12, 2, 2, U(u"second column"));
    MvDgListSetTabItemText(kFixture, 12, 2, 3, U(u"no third column"));
    EXPECT_EQ(MvDgListInsertItem(kFixture, 12, 9), 0) << "beyond the end + 1";
    ASSERT_EQ(MvDgListGetItemCount(kFixture, 12), 3);
    EXPECT_EQ(Cell(kFixture, 12, 1, 1) + Cell(kFixture, 12, 2, 1) + Cell(kFixture, 12, 3, 1), u"PQR");
    EXPECT_EQ(Cell(kFixture, 12, 2, 2), u"second column");
    EXPECT_EQ(Cell(kFixture, 12, 2, 3), u"");
    EXPECT_EQ(Cell(kFixture, 12, -1, 1), u"R") << "-1 is the last row";

    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 0);
    MvDgListSelectItem(kFixture, 12, -1);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 3);
    // The last argument is the row to start looking from, not the row asked about. Row 3 is found
    // when starting at 3; further down, with row 2 selected, starting at 3 finds nothing and
    // answers 0.
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 3), 3);
    MvDgListInsertItem(kFixture, 12, 1);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 4) << "the selection stays on its row";
    MvDgListSelectItem(kFixture, 12, 2);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 2) << "one row at a time";
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 3), 0);
    MvDgListSelectItem(kFixture, 12, 9);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 2) << "out of range: unchanged";
    // Deleting the selected row leaves nothing selected; the selection does not pass to a
    // neighbour.
    MvDgListDeleteItem(kFixture, 12, 2);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 0) << "the selected row is gone";

    MvDgListSetItemText(kFixture, 12, 1, U(u"one column"));
    MvDgListSetItemStyle(kFixture, 12, 1, 0x20);
    EXPECT_EQ(Cell(kFixture, 12, 1, 1), u"one column");
    // The platform's row vector counts from 0, so rows[0] is the row that the calls know as 1.
    EXPECT_EQ(merivo::platform::QueryItem(kFixture, 12)->list.rows[0].style, 0x20);

    // The list now holds the inserted first row, Q and R. Deleting -1 takes the last one, R, which
    // leaves Q at the end.
    MvDgListDeleteItem(kFixture, 12, -1);
    EXPECT_EQ(MvDgListGetItemCount(kFixture, 12), 2);
    EXPECT_EQ(Cell(kFixture, 12, -1, 1), u"Q");
    // For a delete, row 0 stands for the whole list. It is not an out-of-range number here, as it
    // is for an insert.
    MvDgListDeleteItem(kFixture, 12, 0);
    EXPECT_EQ(MvDgListGetItemCount(kFixture, 12), 0);
  });
}

TEST_F(DialogManagerTest, ItemOnTabFieldFollowsTheSelectedRow) {
  WithOpenDialog([] {
    const MvListTabData tabs[2] = {{10, 100, 0, 0x1000, 0, 0}, {104, 180, 0, 0x1000, 0, 0}};
    MvDgListSetTabData(kFixture, 12, 2, tabs);
    MvDgListSetItemHeight(kFixture, 12, 20);
    for (int i = 0; i < 3; ++i) MvDgListInsertItem(kFixture, 12, -1);
    // Hidden beforehand, so that it can be seen to appear once a row is selected, and not merely
    // to have been visible all along.
    MvDgHideItem(kFixture, 14);

    MvDgListSetItemOnTabField(kFixture, 12, 2, 14);
    EXPECT_FALSE(merivo::platform::ItemShown(kFixture, 14)) << "placed, but no row is selected";
    MvDgListSelectItem(kFixture, 12, 2);
    EXPECT_TRUE(merivo::platform::ItemShown(kFixture, 14));
    // The expected numbers: left is 10 + 104 = 114, and top is 100 + 20 = 120 at a row height of
    // 20. The right edge at 164 makes it 50 wide, and the bottom at 138 makes it 18 high, 2 less
    // than the row.
    MvRect r = Rect(kFixture, 14);
    // List at (10, 100); column 2 begins at 104; row 2 starts one row down.
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{114, 120, 164, 138}));
    // Selecting another row moves the item along: row 3 begins at 100 + 2 * 20 = 140.
    MvDgListSelectItem(kFixture, 12, 3);
    EXPECT_EQ(Rect(kFixture, 14).top, 140);

    // Onto another column: it leaves the first one.
    MvDgListSetItemOnTabField(kFixture, 12, 1, 14);
    auto list = merivo::platform::QueryItem(kFixture, 12)->list;
    // Asserted first, because the next line reads element 0. Had the item stayed on column 2 as
    // well, there would be two editors here.
    ASSERT_EQ(list.editors.size(), 1u);
    EXPECT_EQ(list.editors[0].column, 1);
    EXPECT_EQ(Rect(kFixture, 14).left, 20);

    // Another item over that column replaces it, and it is hidden.
    MvDgListSetItemOnTabField(kFixture, 12, 1, 4);
    EXPECT_FALSE(merivo::platform::ItemShown(kFixture, 14));
    EXPECT_TRUE(merivo::platform::ItemShown(kFixture, 4));
    // Item 0 clears the column, and the item that was there is hidden, as in the case where
    // another item replaces it.
    MvDgListSetItemOnTabField(kFixture, 12, 1, 0);
    EXPECT_FALSE(merivo::platform::ItemShown(kFixture, 4));
    EXPECT_TRUE(merivo::platform::QueryItem(kFixture, 12)->list.editors.empty());

    // All three calls must leave the list without editors; none of them may put half an editor in
    // place.
    MvDgListSetItemOnTabField(kFixture, 12, 3, 14);
    MvDgListSetItemOnTabField(kFixture, 12, 1, 12);
    MvDgListSetItemOnTabField(kFixture, 12, 1, 99);
    EXPECT_TRUE(merivo::platform::QueryItem(kFixture, 12)->list.editors.empty())
        << "no column 3, not the list itself, no item 99";
  });
}

// The selected row as a search over the rows' flags finds it: the first row
// from `from` on (from 1) whose flag is set, 0 when none.
int16_t SearchedSelection(const merivo::platform::ListState& list, int16_t from = 1) {
  // A start below 1 is raised to 1 before the step to a zero-based index; otherwise -1 or 0 would
  // turn into a huge unsigned number and the search would find nothing. A start beyond the last
  // row never enters the loop and ends in 0.
  for (std::size_t i = static_cast<std::size_t>(std::max<int16_t>(from, 1)) - 1; i < list.rows.size(); ++i) {
    if (list.rows[i].selected) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

// Every answer about the list's selection agrees with that search, and at
// most one row is flagged.
void ExpectSelectionAgreesWithTheRows(const std::string& where) {
  // This is a snapshot of item 12 in the fixture dialog, so the function has to be called while
  // that dialog is open. It holds three views of the selection against each other: the rows'
  // flags, the state's SelectedRow and the public call.
  auto list = merivo::platform::QueryItem(kFixture, 12)->list;
  EXPECT_LE(std::count_if(list.rows.begin(), list.rows.end(), [](const auto& r) { return r.selected; }), 1) << where;
  EXPECT_EQ(list.SelectedRow(), SearchedSelection(list)) << where;
  // Around the selected row and at the ends.
  const int16_t selected = SearchedSelection(list);
  const int count = list.Count();
  // The numbers are worked out as int and narrowed afterwards. With a full list of 32767 rows,
  // count + 1 is 32768, which narrows to -32768; both sides must then search from the first row.
  for (int from : {-1, 0, 1, 2, selected - 1, static_cast<int>(selected), selected + 1, count - 1, count, count + 1}) {
    const auto at = static_cast<int16_t>(from);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, at), SearchedSelection(list, at)) << where << ", from " << from;
  }
}

enum class RowCall { Insert, Delete, Select };

// One call on a prepared list, with the selection and row count that must follow. Checking the
// count besides the selection tells a refused insert from one behind the selected row, as both
// leave the selection where it was.
struct SelectionCase {
  const char* name;
  int rows;
  int16_t selected;  // before the call; 0 none
  RowCall call;
  // Passed on as it is. Its special values depend on the call: -1 appends for an insert and means
  // the last row for a delete or a selection; 0 is refused by an insert, empties the list for a
  // delete and selects nothing for a selection.
  int16_t row;
  int16_t expected;  // the selected row afterwards
  int expectedRows;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class ListSelectionTest : public DialogManagerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ListSelectionTest, StaysOnItsRowAcrossInsertsAndDeletes) {
  WithOpenDialog([] {
    const SelectionCase& c = GetParam();
    for (int i = 0; i < c.rows; ++i) ASSERT_NE(MvDgListInsertItem(kFixture, 12, -1), 0);
    // A selected value of 0 goes through the same call and leaves no row selected.
    MvDgListSelectItem(kFixture, 12, c.selected);
    // Each row's first cell names the row it was made as.
    for (int i = 1; i <= std::min(c.rows, 50); ++i) {
      // Two digits are written by hand, so row 7 becomes "row 07" and row 23 "row 23". That works
      // below 100; the loop stops at 50, which also keeps it short for the full list.
      std::u16string name = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
                            std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
      MvDgListSetItemText(kFixture, 12, static_cast<int16_t>(i), U(name));
    }
    // Read before the call under test, since the row may have another number afterwards. The name
    // is what identifies it then.
    std::u16string selectedName = c.selected > 0 ? Cell(kFixture, 12, c.selected, 1) : u"";
    ExpectSelectionAgreesWithTheRows("before");
    // Makes sure that the starting state is the one the case describes; a failed preparation would
    // otherwise look like a fault of the call.
    ASSERT_EQ(MvDgListGetSelected(kFixture, 12, 1), c.selected);

    switch (c.call) {
      case RowCall::Insert:
        MvDgListInsertItem(kFixture, 12, c.row);
        break;
      case RowCall::Delete:
        MvDgListDeleteItem(kFixture, 12, c.row);
        break;
      case RowCall::Select:
        MvDgListSelectItem(kFixture, 12, c.row);
        break;
    }
    EXPECT_EQ(MvDgListGetItemCount(kFixture, 12), c.expectedRows);
    EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), c.expected);
    ExpectSelectionAgreesWithTheRows("after");
    // The comparison needs a selected row both before and after. A selection call is left out
    // because it is meant to move to another row.
    if (c.call != RowCall::Select && c.expected != 0 && c.selected != 0) {
      EXPECT_EQ(Cell(kFixture, 12, c.expected, 1), selectedName) << "the same row stays selected";
    }
  });
}

// With five rows and row 3 selected, an insert at 1 or 3 pushes the selection to 4, because a new
// row goes before the one named, while an insert at 4 leaves it at 3. Row 6 is the last place an
// insert accepts, so 7 is refused. Deleting row 2 moves the selection to 2, and deleting row 3
// clears it. The full list has 32767 rows, the largest row number that int16_t can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSelectionTest,
    ::testing::Values(
        SelectionCase{"InsertBeforeTheSelectedRow", 5, 3, RowCall::Insert, 1, 4, 6},
        SelectionCase{"InsertJustBeforeTheSelectedRow", 5, 3, RowCall::Insert, 3, 4, 6},
        SelectionCase{"InsertJustAfterTheSelectedRow", 5, 3, RowCall::Insert, 4, 3, 6},
        SelectionCase{"InsertAtTheEnd", 5, 3, RowCall::Insert, -1, 3, 6},
        SelectionCase{"InsertAfterTheLastRow", 5, 3, RowCall::Insert, 6, 3, 6},
        SelectionCase{"InsertBeyondTheEndIsRefused", 5, 3, RowCall::Insert, 7, 3, 5},
        SelectionCase{"InsertAtZeroIsRefused", 5, 3, RowCall::Insert, 0, 3, 5},
        SelectionCase{"InsertBeforeTheSelectedFirstRow", 5, 1, RowCall::Insert, 1, 2, 6},
        SelectionCase{"InsertBeforeTheSelectedLastRow", 5, 5, RowCall::Insert, 5, 6, 6},
        SelectionCase{"InsertWithoutSelection", 5, 0, RowCall::Insert, 1, 0, 6},
        SelectionCase{"InsertIntoAFullListIsRefused", 32767, 2, RowCall::Insert, 1, 2, 32767},
        SelectionCase{"DeleteBeforeTheSelectedRow", 5, 3, RowCall::Delete, 1, 2, 4},
        SelectionCase{"DeleteJustBeforeTheSelectedRow", 5, 3, RowCall::Delete, 2, 2, 4},
        SelectionCase{"DeleteTheSelectedRow", 5, 3, RowCall::Delete, 3, 0, 4},
        SelectionCase{"DeleteJustAfterTheSelectedRow", 5, 3, RowCall::Delete, 4, 3, 4},
        SelectionCase{"DeleteTheLastRowBelowTheSelection", 5, 3, RowCall::Delete, -1, 3, 4},
        SelectionCase{"DeleteTheSelectedLastRow", 5, 5, RowCall::Delete, -1, 0, 4},
        SelectionCase{"DeleteTheSelectedFirstRow", 5, 1, RowCall::Delete, 1, 0, 4},
        SelectionCase{"DeleteTheOnlyRow", 1, 1, RowCall::Delete, 1, 0, 0},
        SelectionCase{"DeleteBeyondTheEndChangesNothing", 5, 3, RowCall::Delete, 6, 3, 5},
        SelectionCase{"DeleteEveryRow", 5, 3, RowCall::Delete, 0, 0, 0},
        SelectionCase{"DeleteWithoutSelection", 5, 0, RowCall::Delete, 2, 0, 4},
        SelectionCase{"SelectNone", 5, 3, RowCall::Select, 0, 0, 5},
        SelectionCase{"SelectTheLastRow", 5, 3, RowCall::Select, -1, 5, 5},
        SelectionCase{"SelectAnotherRow", 5, 3, RowCall::Select, 1, 1, 5},
        SelectionCase{"SelectTheSelectedRowAgain", 5, 3, RowCall::Select, 3, 3, 5},
        SelectionCase{"SelectBeyondTheEndChangesNothing", 5, 3, RowCall::Select, 6, 3, 5},
        SelectionCase{"SelectTheLastRowOfAnEmptyList", 0, 0, RowCall::Select, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A long run of random inserts, deletes and selections against a model of
// the rows' flags.
TEST_F(DialogManagerTest, ListSelectionFollowsARandomRunOfCalls) {
  WithOpenDialog([] {
    // The seed is fixed, so a failure comes back at the same step when the test is run again with
    // the same standard library.
    std::mt19937 random(11);
    std::vector<bool> model;  // the rows' selected flags
    for (int step = 0; step < 3000; ++step) {
      const int n = static_cast<int>(model.size());
      // Both ends of the range can come up.
      const auto pick = [&](int low, int high) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
      };
      // Out of ten values, four insert, three delete and three select, so inserts are the most
      // frequent.
      const int what = pick(0, 9);
      std::string where;
      if (what < 4) {
        // The range reaches past both ends on purpose: 0 and n + 2 must be refused, while n + 1
        // still appends.
        int16_t row = pick(-1, n + 2);
        where = "insert at " + std::to_string(row);
        // Translates the row into the model's index, with -1 for a refused one. With three rows,
        // -1 and 4 both give index 3, and 5 gives -1.
        int index = row == -1 ? n : (row >= 1 && row <= n + 1 ? row - 1 : -1);
        EXPECT_EQ(MvDgListInsertItem(kFixture, 12, row), index < 0 ? 0 : index + 1) << where;
        // A new row is never selected; the insert shifts the flags behind it, which is just what
        // the real list's selection has to follow.
        if (index >= 0) model.insert(model.begin() + index, false);
      } else if (what < 7) {
        // Row 0, which empties the list, gets a 1 in 41 chance of its own besides its place in the
        // plain range. On a long list the plain range would rarely hit it.
        int16_t row = pick(0, 40) == 0 ? 0 : pick(-1, n + 1);
        where = "delete " + std::to_string(row);
        MvDgListDeleteItem(kFixture, 12, row);
        // Erasing an element takes its flag with it, so the model has no selection after its
        // selected row is deleted. Rows out of range fall through all the branches and change
        // nothing.
        if (row == 0) model.clear();
        else if (row == -1 && n > 0) model.pop_back();
        else if (row >= 1 && row <= n) model.erase(model.begin() + (row - 1));
      } else {
        int16_t row = pick(-1, n + 1);
        where = "select " + std::to_string(row);
        MvDgListSelectItem(kFixture, 12, row);
        // Three outcomes: -1 selects no row, 0 or more is the model's index, and -2 means the call
        // is refused and the selection stays.
        int index = row == 0 ? -1 : row == -1 ? n - 1 : (row <= n ? row - 1 : -2);
        // In an empty list, row -1 yields index -1, the same value as for selecting nothing. The
        // second condition keeps that case apart as a call without effect.
        if (index != -2 && !(row == -1 && n == 0))
          for (int i = 0; i < n; ++i) model[static_cast<std::size_t>(i)] = i == index;
      }
      auto found = std::find(model.begin(), model.end(), true);
      int16_t expected = found == model.end() ? 0 : static_cast<int16_t>(found - model.begin() + 1);
      where += " at step " + std::to_string(step);
      // These are assertions, so the run stops at the first difference. After it the model and the
      // list would no longer match, and every later step would fail as well.
      ASSERT_EQ(MvDgListGetItemCount(kFixture, 12), static_cast<int16_t>(model.size())) << where;
      ASSERT_EQ(MvDgListGetSelected(kFixture, 12, 1), expected) << where;
      ExpectSelectionAgreesWithTheRows(where);
    }
  });
}

// ---- Icon pop-ups ------------------------------------------------------------------

struct EntryFields {
  // BuildTable copies the text whole and without a length check, so it must not exceed the 1024
  // units that an entry has room for.
  std::u16string text;
  uint32_t flags;
  uint32_t value;
  // Used by icon entries; text and separator entries leave it out and get 0.
  uint16_t iconId = 0;
};

// A table as the add-on builds it: 3840 + 3488 n zero-filled bytes.
std::vector<unsigned char> BuildTable(uint32_t width, const std::vector<EntryFields>& entries, MvResModule module = 0) {
  // The 3840 bytes are a header of 352 and one entry of 3488, so a table has a zero-filled spare
  // entry behind the counted ones. Four entries end at 352 + 4 * 3488 = 14304, and the table ends
  // at 17792. The bad-table cases make use of that spare entry.
  std::vector<unsigned char> bytes(3840 + 3488 * entries.size(), 0);
  MvIconPopupHeader header{};
  header.entryWidth = width;
  header.one = 1;
  header.entryCount = static_cast<uint32_t>(entries.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MvIconPopupEntry entry{};
    // Copies the units without an end zero. A shorter text is still ended by the zeroed entry,
    // while one of 1024 units fills the field and has no zero at all.
    std::memcpy(entry.text, entries[i].text.data(), entries[i].text.size() * 2);
    entry.flags = entries[i].flags;
    entry.value = entries[i].value;
    entry.iconId = entries[i].iconId;
    // Other kinds keep a module of 0 even when one was passed, so a mixed table can be built with
    // a single call.
    if (entries[i].flags == MV_ICON_POPUP_FLAGS_ICON) entry.module = module;
    // Entry i begins at 352 + 3488 * i, for example at 7328 for the third one.
    std::memcpy(bytes.data() + 352 + 3488 * i, &entry, sizeof entry);
  }
  return bytes;
}

// One entry for each case that matters to a choice. The tests depend on these values: 2 is a
// separator and cannot be chosen, 3 is greyed, and 1 is what a fresh table starts with.
const std::vector<EntryFields> kTextEntries = {{u"First", MV_ICON_POPUP_FLAGS_TEXT, 1},
                                             {u"", MV_ICON_POPUP_FLAGS_SEPARATOR, 2},
                                             {u"Greyed", MV_ICON_POPUP_FLAGS_GREYED, 3},
                                             {u"Last", MV_ICON_POPUP_FLAGS_TEXT, 4}};

TEST_F(DialogManagerTest, IconPopupCopiesTheTableAndSelectsByValue) {
  WithOpenDialog([this] {
    auto table = BuildTable(128, kTextEntries);
    MvDgIconPopupSetData(kFixture, 13, table.data(), 0, static_cast<uint32_t>(table.size()));
    std::fill(table.begin(), table.end(), 0);  // the control has its own copy
    MvDgIconPopupSetType(kFixture, 13, MV_ICON_POPUP_TYPE_TEXT);
    MvDgIconPopupSetStyle(kFixture, 13, 16);

    // A copy of the control's state, so the calls below do not change it; it has to be queried
    // again to see the icon table.
    auto state = merivo::platform::QueryItem(kFixture, 13)->iconPopup;
    ASSERT_EQ(state.entries.size(), 4u);
    EXPECT_EQ(state.Text(0), u"First");
    EXPECT_TRUE(state.entries[1].IsSeparator());
    EXPECT_TRUE(state.entries[2].IsGreyed());
    EXPECT_EQ(state.entryWidth, 128u);
    EXPECT_EQ(state.type, 5);
    EXPECT_EQ(state.style, 16);

    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 1);
    MvDgSetItemLong(kFixture, 13, 4);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 4);
    EXPECT_EQ(Text(kFixture, 13), u"Last");
    // Rejected choices leave the old one in place, so the value is still 4 after the separator and
    // after 77, which no entry has.
    MvDgSetItemLong(kFixture, 13, 2);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 4) << "a separator cannot be chosen";
    MvDgSetItemLong(kFixture, 13, 77);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 4) << "no such value";
    // The add-on has more freedom than the user here: the same choice made through a user event is
    // rejected in the event cases further down.
    MvDgSetItemLong(kFixture, 13, 3);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 3) << "the add-on may choose a greyed entry";

    // Size, then a copy of the bytes as handed over.
    uint32_t size = 0;
    EXPECT_EQ(MvDgIconPopupGetData(kFixture, 13, nullptr, &size), 0);
    // Built afresh, because the first table was wiped above. The size must match as well, spare
    // entry included.
    auto original = BuildTable(128, kTextEntries);
    ASSERT_EQ(size, original.size());
    std::vector<unsigned char> copy(size);
    EXPECT_EQ(MvDgIconPopupGetData(kFixture, 13, copy.data(), &size), 0);
    EXPECT_EQ(copy, original);
    // The size works in both directions. On the way in it is the room in the buffer, so 100 gets
    // the first 100 bytes of the table.
    uint32_t partial = 100;
    std::vector<unsigned char> head(100);
    MvDgIconPopupGetData(kFixture, 13, head.data(), &partial);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), original.begin()));
    EXPECT_EQ(MvDgIconPopupGetData(kFixture, 12, nullptr, &size), -1) << "a list is no icon pop-up";

    // Icon entries keep module and icon id; type 6; other types are ignored.
    auto icons = BuildTable(40, {{u"", MV_ICON_POPUP_FLAGS_ICON, 960, 960}, {u"", MV_ICON_POPUP_FLAGS_ICON, 32603, 32603}},
                            module_);
    MvDgIconPopupSetData(kFixture, 13, icons.data(), 0, static_cast<uint32_t>(icons.size()));
    MvDgIconPopupSetType(kFixture, 13, MV_ICON_POPUP_TYPE_ICONS);
    // Type 7 is not accepted, so the state checked below still shows 6 from the call before.
    MvDgIconPopupSetType(kFixture, 13, 7);
    state = merivo::platform::QueryItem(kFixture, 13)->iconPopup;
    ASSERT_EQ(state.entries.size(), 2u);
    EXPECT_TRUE(state.entries[1].IsIcon());
    EXPECT_EQ(state.entries[1].module, module_);
    EXPECT_EQ(state.entries[1].iconId, 32603);
    EXPECT_EQ(state.type, 6);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 960) << "a new table starts at its first entry";
    MvDgSetItemLong(kFixture, 13, 32603);
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 32603);

    // No data: the control is left without entries.
    MvDgIconPopupSetData(kFixture, 13, nullptr, 0, 0);
    EXPECT_TRUE(merivo::platform::QueryItem(kFixture, 13)->iconPopup.entries.empty());
    EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 0);
    // An icon pop-up without a table is a valid answer: 0 with a size of 0. The -1 seen earlier is
    // kept for an item of another kind.
    EXPECT_EQ(MvDgIconPopupGetData(kFixture, 13, nullptr, &size), 0);
    EXPECT_EQ(size, 0u);
  });
}

struct BadTable {
  const char* name;
  // Changes one aspect of an otherwise valid table. It may also shorten the vector, since the size
  // handed to the control is read afterwards.
  std::function<void(std::vector<unsigned char>&)> spoil;
};
void PrintTo(const BadTable& c, std::ostream* os) { *os << c.name; }

class BadIconPopupTableTest : public DialogManagerTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadIconPopupTableTest, IsRejectedWholeAndTheOldTableStays) {
  WithOpenDialog([] {
    auto good = BuildTable(128, {{u"Kept", MV_ICON_POPUP_FLAGS_TEXT, 1}});
    // The good table goes in first, so that a rejected one has something to leave alone. If the
    // control took over even part of the bad table, the byte comparison at the end would show it.
    MvDgIconPopupSetData(kFixture, 13, good.data(), 0, static_cast<uint32_t>(good.size()));
    auto bad = BuildTable(128, kTextEntries);
    GetParam().spoil(bad);
    MvDgIconPopupSetData(kFixture, 13, bad.data(), 0, static_cast<uint32_t>(bad.size()));
    auto state = merivo::platform::QueryItem(kFixture, 13)->iconPopup;
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.Text(0), u"Kept");
    uint32_t size = 0;
    ASSERT_EQ(MvDgIconPopupGetData(kFixture, 13, nullptr, &size), 0);
    std::vector<unsigned char> kept(size);
    ASSERT_EQ(MvDgIconPopupGetData(kFixture, 13, kept.data(), &size), 0);
    EXPECT_EQ(kept, good);
  });
}

// Writes four bytes in the machine's own order, the way the header and entry structs are copied
// into the table. The caller has to keep offset + 4 within the vector.
void PutU32(std::vector<unsigned char>& bytes, std::size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// Header bytes run from 0 to 351, with the count at offset 8, and an entry's flags are 3396 bytes
// into the entry. In "CountCoversAnUnfilledEntry" the size does hold five entries, thanks to the
// spare one, so the refusal must come from the zero flags of that entry and not from the size.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadIconPopupTableTest,
    ::testing::Values(
        // The spare fifth entry is filled in, but the size ends one byte short of it.
        BadTable{"HeaderPromisesMoreEntriesThanTheSizeHolds",
                 [](auto& b) {
                   // This writes valid flags into the spare entry, at 14304 + 3396 = 17700.
                   // Without them the table would be refused for its unfilled entry, and the size
                   // check would go untested.
                   PutU32(b, 352 + 3488 * 4 + 3396, MV_ICON_POPUP_FLAGS_TEXT);
                   PutU32(b, 8, 5);
                   // Five entries need 17792 bytes, and this leaves 17791.
                   b.resize(352 + 3488 * 5 - 1);
                 }},
        BadTable{"CountOverflowingTheSize", [](auto& b) { PutU32(b, 8, 0xFFFFFFFFu); }},
        BadTable{"ShorterThanTheHeader", [](auto& b) { b.resize(351); }},
        BadTable{"HeaderWordAtFourIsNotOne", [](auto& b) { PutU32(b, 4, 2); }},
        BadTable{"HeaderWordAt92IsNotZero", [](auto& b) { b[92] = 1; }},
        BadTable{"LastHeaderByteIsNotZero", [](auto& b) { b[351] = 0x20; }},
        BadTable{"EntryWithUnknownFlags", [](auto& b) { PutU32(b, 352 + 3488 * 2 + 3396, 0x12345678u); }},
        BadTable{"CountCoversAnUnfilledEntry", [](auto& b) { PutU32(b, 8, 5); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts of every length around the four-unit steps the control reads, units
// with high bits set, and the full 1024 units without a zero; some with units
// after their zero, which the control does not keep.
TEST_F(DialogManagerTest, IconPopupKeepsEachTextUpToItsFirstZeroUnit) {
  WithOpenDialog([] {
    std::vector<std::u16string> texts;
    for (std::size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 1019, 1020, 1021, 1022, 1023, 1024}) {
      std::u16string text;
      for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
      texts.push_back(text);
    }
    // These values sit at the edges of a unit's bytes and sign bit. A zero test that works on
    // several units at once could take one of them for a zero and end the text too early. Each is
    // tried alone and in a text of seven units, which crosses a four-unit step.
    for (char16_t unit : {u'\x0001', u'\x00FF', u'\x0100', u'\x7FFF', u'\x8000', u'\x8001', u'\xFFFF'}) {
      texts.push_back(std::u16string(1, unit));
      texts.push_back(std::u16string(5, unit) + u"x" + std::u16string(1, unit));
    }
    std::vector<EntryFields> fields;
    for (std::size_t i = 0; i < texts.size(); ++i)
      fields.push_back({texts[i], MV_ICON_POPUP_FLAGS_TEXT, static_cast<uint32_t>(100 + i)});
    // Serves twice: as the start of the table handed over, and as the bytes expected back once the
    // control has dropped everything behind the zeros.
    const auto clean = BuildTable(128, fields);
    auto table = clean;
    // Units after the zero of every other entry that has room for them.
    for (std::size_t i = 0; i < texts.size(); i += 2) {
      // Starting at size + 1 leaves the end zero in place. Up to five units follow, cut off at
      // 1024: a text of 1020 units gets three, one of 1022 gets one, and one of 1024 gets none.
      for (std::size_t k = texts[i].size() + 1; k < std::min<std::size_t>(texts[i].size() + 6, 1024); ++k) {
        // Never zero for these positions, so every one of the extra units would be visible if the
        // control kept it.
        const uint16_t unit = static_cast<uint16_t>(0x4100 + k);
        std::memcpy(table.data() + 352 + 3488 * i + 2 * k, &unit, 2);
      }
    }
    MvDgIconPopupSetData(kFixture, 13, table.data(), 0, static_cast<uint32_t>(table.size()));
    // Tells a refused table from wrongly read texts, so that the comparisons below are not blamed
    // for a table that was never taken over.
    ASSERT_TRUE(merivo::platform::TakeRefusedCalls().empty());

    auto state = merivo::platform::QueryItem(kFixture, 13)->iconPopup;
    ASSERT_EQ(state.entries.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Text is asked for by index and by entry, and both ways must agree.
      EXPECT_EQ(state.Text(i), texts[i]) << "entry " << i + 1;
      EXPECT_EQ(state.Text(state.entries[i]), texts[i]) << "entry " << i + 1;
      // Values start at 100, so a value cannot be mistaken for an entry's position. Choosing the
      // entry makes the item's own text the one to compare.
      MvDgSetItemLong(kFixture, 13, static_cast<int32_t>(100 + i));
      MvChar16 buffer[1100];
      int32_t n = MvDgGetItemText(kFixture, 13, buffer, 1100);
      // Uses the answered length instead of looking for the end zero, so a wrong length is noticed
      // too.
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)), texts[i])
          << "entry " << i + 1;
    }
    uint32_t size = 0;
    ASSERT_EQ(MvDgIconPopupGetData(kFixture, 13, nullptr, &size), 0);
    ASSERT_EQ(size, clean.size());
    std::vector<unsigned char> copy(size);
    ASSERT_EQ(MvDgIconPopupGetData(kFixture, 13, copy.data(), &size), 0);
    EXPECT_TRUE(copy == clean) << "the texts as kept, every other byte zero";

    // A copy taken before keeps its texts when the control gets another table.
    auto next = BuildTable(128, {{u"Other", MV_ICON_POPUP_FLAGS_TEXT, 1}});
    MvDgIconPopupSetData(kFixture, 13, next.data(), 0, static_cast<uint32_t>(next.size()));
    EXPECT_EQ(merivo::platform::QueryItem(kFixture, 13)->iconPopup.Text(0), u"Other");
    // The state queried earlier must own its texts or share them in a way that survives; it may
    // not point into a table that the control has given up.
    EXPECT_EQ(state.Text(texts.size() - 1), texts.back());
    EXPECT_EQ(Text(kFixture, 13), u"Other");
  });
}

// ---- The user's events -------------------------------------------------------------

struct EventCase {
  const char* name;
  // May be empty. It sets up the dialog through the item calls, which need it to be open.
  std::function<void()> prepare;  // at MV_MSG_INIT
  DialogEvent event;
  Log messages;           // after init, before the closing click on 2
  bool rejected;
  // Runs at close because the dialog is still open then, and the item calls can read the state
  // that the event left behind.
  std::function<void()> check;  // at MV_MSG_CLOSE
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class UserEventTest : public DialogManagerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(UserEventTest, IsAppliedThenReportedOrRejected) {
  const EventCase& c = GetParam();
  // A single event, after which the input has run out and the dialog closes itself with the click
  // on 2.
  user_.events = {c.event};
  Recorder recorder;
  recorder.handler = [&](int16_t message, int16_t, int16_t) -> int16_t {
    if (message == MV_MSG_INIT && c.prepare) c.prepare();
    if (message == MV_MSG_CLOSE && c.check) c.check();
    return 0;
  };
  Run(kFixture, recorder);
  // The next line steps over one entry at the front and two at the back; with fewer than three
  // entries those iterators would cross.
  ASSERT_GE(recorder.log.size(), 3u);
  // From "900 init", "900 change 4", "900 click 2", "900 close 2" this keeps just "900 change 4".
  Log middle(recorder.log.begin() + 1, recorder.log.end() - 2);
  EXPECT_EQ(middle, c.messages);
  // A rejected event must be reported once and, as the expected messages show, must not reach the
  // add-on.
  EXPECT_EQ(user_.rejected.size(), c.rejected ? 1u : 0u);
}

void FillRows(int count) {
  for (int i = 0; i < count; ++i) MvDgListInsertItem(kFixture, 12, -1);
}

// The local table is gone when this returns, which works because the control keeps its own copy.
void SetTextTable() {
  auto table = BuildTable(128, kTextEntries);
  MvDgIconPopupSetData(kFixture, 13, table.data(), 0, static_cast<uint32_t>(table.size()));
}

// An event is applied first and reported afterwards. The radio check packs two buttons into one
// number: 7 off and 8 on gives 0 * 10 + 1 = 1. A click on a row sends a change just when the
// selection moves, then the click; selecting a row without clicking sends the change alone.
// Rejected events have an empty message list, and where a check is given it shows the old value
// still in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserEventTest,
    ::testing::Values(
        EventCase{"ButtonClick", nullptr, DialogEvent::Click(5), {"900 click 5"}, false, nullptr},
        EventCase{"CheckBoxClickTogglesAndChanges", nullptr, DialogEvent::Click(6), {"900 change 6"}, false,
                  [] { EXPECT_EQ(MvDgGetItemLong(kFixture, 6), 1); }},
        EventCase{"RadioClickTurnsTheOtherOff", [] { MvDgSetItemLong(kFixture, 7, 1); }, DialogEvent::Click(8),
                  {"900 change 8"}, false,
                  [] { EXPECT_EQ(MvDgGetItemLong(kFixture, 7) * 10 + MvDgGetItemLong(kFixture, 8), 1); }},
        EventCase{"TypedText", nullptr, DialogEvent::SetText(4, u"Wall"), {"900 change 4"}, false,
                  [] { EXPECT_EQ(Text(kFixture, 4), u"Wall"); }},
        EventCase{"RealNumber", nullptr, DialogEvent::SetDouble(10, 2.5), {"900 change 10"}, false,
                  [] { EXPECT_DOUBLE_EQ(MvDgGetItemDouble(kFixture, 10), 2.5); }},
        EventCase{"TypedRealNumber", nullptr, DialogEvent::SetText(10, u"0.75"), {"900 change 10"}, false,
                  [] { EXPECT_DOUBLE_EQ(MvDgGetItemDouble(kFixture, 10), 0.75); }},
        EventCase{"SelectRowSendsChangeOnly", [] { FillRows(3); }, DialogEvent::SelectRow(12, -1),
                  {"900 change 12"}, false, [] { EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 3); }},
        EventCase{"ClickOnAnotherRowSendsChangeThenClick", [] { FillRows(3); }, DialogEvent::ClickRow(12, 2),
                  {"900 change 12", "900 click 12"}, false, [] { EXPECT_EQ(MvDgListGetSelected(kFixture, 12, 1), 2); }},
        EventCase{"ClickOnTheSelectedRowSendsClickOnly",
                  [] {
                    FillRows(3);
                    // Selecting through the call sends no change message, which is why the log of
                    // this case holds nothing but the click.
                    MvDgListSelectItem(kFixture, 12, 2);
                  },
                  DialogEvent::ClickRow(12, 2), {"900 click 12"}, false, nullptr},
        EventCase{"IconPopupEntryByValue", SetTextTable, DialogEvent::SetLong(13, 4), {"900 change 13"}, false,
                  [] { EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 4); }},
        EventCase{"GreyedIconPopupEntry", SetTextTable, DialogEvent::SetLong(13, 3), {}, true,
                  [] { EXPECT_EQ(MvDgGetItemLong(kFixture, 13), 1); }},
        EventCase{"DisabledButton", [] { MvDgDisableItem(kFixture, 5); }, DialogEvent::Click(5), {}, true, nullptr},
        EventCase{"HiddenField", [] { MvDgHideItem(kFixture, 4); }, DialogEvent::SetText(4, u"x"), {}, true,
                  [] { EXPECT_EQ(Text(kFixture, 4), u"start"); }},
        EventCase{"NoSuchItem", nullptr, DialogEvent::Click(40), {}, true, nullptr},
        EventCase{"TextIntoAButton", nullptr, DialogEvent::SetText(5, u"x"), {}, true,
                  [] { EXPECT_EQ(Text(kFixture, 5), u"Apply"); }},
        EventCase{"NotANumber", nullptr, DialogEvent::SetText(9, u"seven"), {}, true,
                  [] { EXPECT_EQ(MvDgGetItemLong(kFixture, 9), 7); }},
        EventCase{"RowOutOfRange", [] { FillRows(2); }, DialogEvent::SelectRow(12, 3), {}, true, nullptr},
        EventCase{"PopupIndexOutOfRange", [] { MvDgPopupInsertItem(kFixture, 11, -1); },
                  DialogEvent::SetLong(11, 2), {}, true, nullptr},
        EventCase{"ClickOnALabel", nullptr, DialogEvent::Click(15), {}, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Alerts, open-file and folder dialogs ----------------------------------------------

TEST_F(DialogManagerTest, AlertAnswersTheUsersButton) {
  // The answers 4 and 0 both lie outside the buttons 1 to 3. Each is reported as rejected and
  // replaced by the last button, which accounts for the two entries counted below.
  user_.alertAnswers = {2, 4, 0};
  EXPECT_EQ(MvDgResourceAlert(module_, 950), 2);
  ASSERT_EQ(user_.alerts.size(), 1u);
  EXPECT_EQ(user_.alerts[0].text, u"Proceed?");
  EXPECT_EQ(user_.alerts[0].buttons, (std::vector<std::u16string>{u"Yes", u"No", u"Later"}));
  EXPECT_EQ(MvDgResourceAlert(module_, 950), 3) << "no button 4: the last button";
  EXPECT_EQ(MvDgResourceAlert(module_, 950), 3);
  EXPECT_EQ(user_.rejected.size(), 2u);
  EXPECT_EQ(MvDgResourceAlert(module_, 951), 0) << "no such alert";
  EXPECT_EQ(MvDgResourceAlert(MV_NO_RES_MODULE, 950), 0);

  // TearDown puts the earlier user back, so the test can leave the platform without one.
  merivo::platform::SetDialogUser(nullptr);
  EXPECT_EQ(MvDgResourceAlert(module_, 950), 3) << "nobody there: the last button";
}

class ScratchFolder {
 public:
  // The process id keeps test programs that run at the same time apart, and the object's address
  // separates two folders in one process.
  ScratchFolder()
      : path_(fs::temp_directory_path() /
              ("merivo-dlg-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    fs::create_directories(path_ / "sub");
    // The extension is in capitals so that the test can match it against an offered "txt". The
    // stream is a temporary and is closed at the end of the statement, so the file is complete on
    // disk.
    std::ofstream(path_ / "items.TXT") << "x";
    std::ofstream(path_ / "notes.doc") << "x";
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The overload with an error code does not report a failed removal by throwing, which a
    // destructor must not let out.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST_F(DialogManagerTest, OpenFileTakesAnExistingFileOfTheOfferedTypes) {
  ScratchFolder folder;
  const std::u16string txt = (folder.path() / "items.TXT").u16string();
  const std::u16string doc = (folder.path() / "notes.doc").u16string();
  // Named, because the type item stores bare pointers to these strings and is used by several
  // calls below.
  const std::u16string description = u"Definition files";
  const std::u16string extension = u"txt";
  MvFileTypeItem type{U(description), U(extension), 0x54455854u};
  MvChar16 result[512];
  auto open = [&](int32_t capacity = 512) {
    return MvDgGetOpenFile(result, capacity, 1, &type, U(u"/start"), U(u"Add file"), 0);
  };

  // One answer for each call of open, in this order: accepted, wrong type, no such file,
  // cancelled, and a valid path that is then offered too small a buffer.
  user_.fileAnswers = {txt, doc, (folder.path() / "missing.txt").u16string(), std::nullopt, txt};
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(result)), txt) << "extensions compare without case";
  ASSERT_EQ(user_.fileRequests.size(), 1u);
  // A reference into the user's vector. It is used up before the next call of open, whose
  // push_back may move the elements.
  const OpenFileRequest& request = user_.fileRequests[0];
  EXPECT_EQ(request.title, u"Add file");
  EXPECT_EQ(request.startFolder, u"/start");
  ASSERT_EQ(request.types.size(), 1u);
  EXPECT_EQ(request.types[0].description, description);
  EXPECT_EQ(request.types[0].extension, u"txt");
  EXPECT_EQ(request.types[0].macType, 0x54455854u);

  EXPECT_EQ(open(), 0) << "not of the offered type";
  EXPECT_EQ(open(), 0) << "no such file";
  EXPECT_EQ(open(), 0) << "cancelled";
  // A cancelled dialog empties the result, so the path accepted by the first call is not left in
  // it.
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(open(8), 0) << "the path does not fit";
  // The wrong type, the absent file and the path that does not fit. A cancel is the user's right
  // and is not counted.
  EXPECT_EQ(user_.rejected.size(), 3u);

  // An extension of "*" accepts any file, so notes.doc, refused above, is now taken. The folder
  // and title may be null.
  const std::u16string all = u"*";
  MvFileTypeItem any{U(description), U(all), 0};
  user_.fileAnswers = {doc};
  EXPECT_EQ(MvDgGetOpenFile(result, 512, 1, &any, nullptr, nullptr, 0), 1);
  EXPECT_EQ(MvDgGetOpenFile(nullptr, 512, 1, &any, nullptr, nullptr, 0), 0);
  EXPECT_EQ(MvDgGetOpenFile(result, 512, 1, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(DialogManagerTest, FolderDialogOffersThePresetAndAnswersTheChoice) {
  ScratchFolder folder;
  const std::u16string sub = (folder.path() / "sub").u16string();
  MvFolderDialog* fd = MvDgFolderDialogCreate();
  ASSERT_NE(fd, nullptr);
  MvDgFolderDialogSetFolder(fd, U(u"/preset"));
  // A cancel, a file where a folder is wanted, and a real folder, in that order.
  user_.folderAnswers = {std::nullopt, (folder.path() / "items.TXT").u16string(), sub};

  MvChar16 out[512];
  EXPECT_EQ(MvDgFolderDialogInvoke(fd), 0) << "cancelled";
  MvDgFolderDialogGetFolder(fd, out, 512);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"/preset");
  EXPECT_EQ(MvDgFolderDialogInvoke(fd), 0) << "a file is no folder";
  EXPECT_EQ(MvDgFolderDialogInvoke(fd), 1);
  EXPECT_EQ(MvDgFolderDialogGetFolder(fd, out, 512), static_cast<int32_t>(sub.size()));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), sub);
  // All three requests offered the preset: neither the cancel nor the refused file replaced the
  // folder kept in the handle.
  EXPECT_EQ(user_.folderPresets, (std::vector<std::u16string>{u"/preset", u"/preset", u"/preset"}));
  MvDgFolderDialogDestroy(fd);

  // A destroyed or foreign handle is left alone.
  MvDgFolderDialogDestroy(fd);
  EXPECT_EQ(MvDgFolderDialogInvoke(fd), 0);
  EXPECT_EQ(MvDgFolderDialogGetFolder(nullptr, out, 512), 0);
  MvDgFolderDialogSetFolder(nullptr, U(u"/x"));
}

// ---- Bad calls -------------------------------------------------------------------------

TEST_F(DialogManagerTest, BadCallsAnswerNothingAndChangeNothing) {
  // No dialog open at all.
  MvChar16 out[16] = {'x', 0};
  // The buffer starts with an x, so the next line proves that the call emptied it even though
  // there was no dialog to read from.
  EXPECT_EQ(MvDgGetItemText(kFixture, 4, out, 16), 0);
  EXPECT_EQ(out[0], 0);
  MvDgSetItemText(kFixture, 4, U(u"x"));
  EXPECT_EQ(MvDgListInsertItem(kFixture, 12, -1), 0);
  MvRect r{1, 2, 3, 4};
  EXPECT_EQ(MvDgGetItemRect(kFixture, 5, &r), 0);
  uint32_t size = 5;
  EXPECT_EQ(MvDgIconPopupGetData(kFixture, 13, nullptr, &size), -1);
  EXPECT_EQ(MvDgGetItemRect(kFixture, 5, nullptr), 0);

  WithOpenDialog([] {
    // The fixture dialog has items 1 to 16, so 17 is the first number past the end. The -1 that
    // means "last" for rows and entries has no such meaning for items.
    const int16_t items[] = {0, -1, 17, 32767};
    for (int16_t item : items) {
      MvDgSetItemText(kFixture, item, U(u"x"));
      MvDgSetItemLong(kFixture, item, 1);
      MvDgSetItemDouble(kFixture, item, 1.0);
      MvDgEnableItem(kFixture, item);
      MvDgHideItem(kFixture, item);
      MvDgMoveItem(kFixture, item, 1, 1);
      EXPECT_EQ(MvDgGetItemLong(kFixture, item), 0);
      EXPECT_EQ(Text(kFixture, item), u"");
      EXPECT_EQ(MvDgListGetItemCount(kFixture, item), 0);
    }
    MvDgSetItemText(kFixture, 4, nullptr);
    EXPECT_EQ(Text(kFixture, 4), u"start");
    // Without a buffer the capacity does not count; the answer is still the length of "start".
    EXPECT_EQ(MvDgGetItemText(kFixture, 4, nullptr, 10), 5);

    // A list call on other kinds, rows and columns out of range.
    EXPECT_EQ(MvDgListInsertItem(kFixture, 4, -1), 0);
    // One valid row is added, so that the calls below fail because of their row or column number
    // and not because the list is empty.
    MvDgListInsertItem(kFixture, 12, -1);
    MvDgListSetTabItemText(kFixture, 12, 2, 1, U(u"row 2"));
    MvDgListSetTabItemText(kFixture, 12, 1, 0, U(u"column 0"));
    MvDgListSetTabItemText(kFixture, 12, 1, 1, nullptr);
    MvDgListSetItemStyle(kFixture, 12, 5, 0x20);
    MvDgListDeleteItem(kFixture, 12, 3);
    MvDgListSetTabData(kFixture, 12, 3, nullptr);
    MvDgListSetTabData(kFixture, 12, -2, nullptr);
    // A height of 0 is refused, and the list keeps its 18, as checked below.
    MvDgListSetItemHeight(kFixture, 12, 0);
    auto list = merivo::platform::QueryItem(kFixture, 12)->list;
    ASSERT_EQ(list.rows.size(), 1u);
    // Either outcome will do: no cell was made, or there is one without text.
    EXPECT_TRUE(list.rows[0].cells.empty() || list.rows[0].cells[0].text.empty());
    EXPECT_EQ(list.rows[0].style, 0);
    EXPECT_TRUE(list.tabs.empty());
    EXPECT_EQ(list.rowHeight, 18);
    EXPECT_EQ(MvDgListGetTabItemText(kFixture, 12, 7, 1, nullptr, 0), 0);

    // In a pop-up without entries, -1 has no last entry to stand for, so the text is dropped and
    // no entry is created for it.
    MvDgPopupSetItemText(kFixture, 11, -1, U(u"no entry yet"));
    MvDgPopupInsertItem(kFixture, 4, -1);
    EXPECT_TRUE(merivo::platform::QueryItem(kFixture, 11)->popup.entries.empty());
    MvDgIconPopupSetData(kFixture, 11, nullptr, 0, 0);
    MvDgIconPopupGetData(kFixture, 13, nullptr, nullptr);
    MvDgEnableMessage(999, 0, 0, 0);
  });
}

// ---- Rendering ----------------------------------------------------------------------------

TEST_F(DialogManagerTest, RendersTheOpenDialogAsText) {
  // Declared outside because the picture has to be taken while the dialog is open, while the
  // comparison comes after it has closed.
  std::string text;
  WithOpenDialog([this, &text] {
    // An id that is not open gives an empty string, unlike the call without an id, which says in
    // words that no dialog is open.
    EXPECT_EQ(merivo::platform::RenderDialog(901), "") << "not open";
    // This text shows up twice in the result, once at item 3 and once in the status line at the
    // end.
    MvDgSetItemText(kFixture, 3, U(u"All saved."));
    MvDgDisableItem(kFixture, 5);
    MvDgSetItemLong(kFixture, 6, 1);
    MvDgSetItemLong(kFixture, 8, 1);
    MvDgPopupInsertItem(kFixture, 11, -1);
    MvDgPopupSetItemText(kFixture, 11, -1, U(u"DIN 276"));
    // The columns are 60 and 24 wide and come out 10 and 4 characters wide in the text, which is 6
    // units to a character. The long name in row 2 is cut to nine characters and a "~" to fill its
    // ten.
    const MvListTabData tabs[2] = {{10, 70, 0, 0x1000, 0, 0}, {74, 98, 0, 0x1000, 0, 0}};
    MvDgListSetTabData(kFixture, 12, 2, tabs);
    MvDgListInsertItem(kFixture, 12, -1);
    MvDgListSetTabItemText(kFixture, 12, 1, 1, U(u"Wall"));
    MvDgListSetTabItemIcon(kFixture, 12, 1, 2, MvDgIcon(module_, 960));
    MvDgListInsertItem(kFixture, 12, -1);
    MvDgListSetTabItemText(kFixture, 12, 2, 1, U(u"A name too long for it"));
    // Row 2 gets both this style and the selection, and its line carries a mark for each; row 1
    // has neither.
    MvDgListSetItemStyle(kFixture, 12, 2, 0x20);
    MvDgListSelectItem(kFixture, 12, 2);
    MvDgListSetItemOnTabField(kFixture, 12, 1, 14);
    auto table = BuildTable(128, {{u"First", MV_ICON_POPUP_FLAGS_TEXT, 1},
                                  {u"", MV_ICON_POPUP_FLAGS_SEPARATOR, 2},
                                  {u"Off", MV_ICON_POPUP_FLAGS_GREYED, 3},
                                  {u"", MV_ICON_POPUP_FLAGS_ICON, 960, 960}},
                            module_);
    MvDgIconPopupSetData(kFixture, 13, table.data(), 0, static_cast<uint32_t>(table.size()));
    MvDgIconPopupSetType(kFixture, 13, 5);
    MvDgIconPopupSetStyle(kFixture, 13, 16);
    // Hidden items are still listed, with a note, so the rendering shows the whole dialog and not
    // just what a user would see.
    MvDgHideItem(kFixture, 16);
    text = merivo::platform::RenderDialog();
  });
  EXPECT_EQ(text,
            "== Dialog 900: Fixture ==\n"
            "  1 button    \"OK\"\n"
            "  2 button    \"Cancel\"\n"
            "  3 text      \"All saved.\"\n"
            "  4 edit      \"start\"\n"
            "  5 button    \"Apply\" (disabled)\n"
            "  6 checkbox  [x] \"Flag\"\n"
            "  7 radio     ( ) \"A\"\n"
            "  8 radio     (*) \"B\"\n"
            "  9 integer   7\n"
            " 10 real      1.5\n"
            " 11 popup     1 of 1 \"DIN 276\"\n"
            "               * 1 \"DIN 276\"\n"
            " 12 list      2 rows, 2 columns, row 2 selected\n"
            "                 row |column 1  |c2  |\n"
            "                   1 |Wall      |[I] |\n"
            "               >   2*|A name to~|    |\n"
            "               editors: column 1 = item 14;\n"
            " 13 iconpopup value 1 \"First\" (4 entries, type 5, style 16)\n"
            "               * 1 \"First\"\n"
            "                 --------\n"
            "                 3 \"Off\" (greyed)\n"
            "                 960 [I]\n"
            " 14 edit      \"\" (over list 12 column 1)\n"
            " 15 label     \"Label\"\n"
            " 16 radio     ( ) \"C\" (hidden)\n"
            "status: All saved.\n");
  EXPECT_EQ(merivo::platform::RenderDialog(), "(no dialog open)\n");
}

// ---- The add-on's dialog resources ----------------------------------------------------------

struct ExpectedItem {
  // Counted from 1, as the add-on addresses items; its place in the dialog's item vector is one
  // less.
  int16_t number;
  DialogItemKind kind;
};

using K = DialogItemKind;

// The items the add-on addresses, with their kinds.
const std::map<int, std::vector<ExpectedItem>> kAddOnDialogs = {
    {32501, {{1, K::Button}, {2, K::Button}, {3, K::StaticText}, {6, K::Popup}, {7, K::Button}, {10, K::Edit},
             {11, K::List}, {12, K::Button}, {13, K::Button}, {14, K::Button}, {15, K::Button}, {16, K::Button},
             {18, K::IconPopup}, {19, K::RealEdit}, {20, K::IconPopup}, {21, K::IconPopup}, {22, K::List},
             {23, K::Button}, {24, K::Button}, {25, K::StaticText}, {26, K::StaticText}, {27, K::StaticText},
             {28, K::StaticText}}},
    {32502, {{1, K::Button}, {2, K::Button}, {3, K::StaticText}, {6, K::Popup}, {7, K::Button}, {8, K::Button},
             {11, K::Edit}, {12, K::List}, {13, K::Button}, {14, K::Button}, {15, K::Button}, {16, K::Button},
             {18, K::IconPopup}, {19, K::IconPopup}, {20, K::IconPopup}, {21, K::IconPopup}, {22, K::IconPopup},
             {23, K::List}, {24, K::Button}, {25, K::Button}, {26, K::StaticText}, {27, K::StaticText},
             {28, K::StaticText}}},
    {32503, {{1, K::Button}, {2, K::Button}, {3, K::Popup}}},
    {32504, {{1, K::Button}, {2, K::Button}, {5, K::List}, {6, K::Button}, {7, K::Button}, {8, K::StaticText},
             {11, K::CheckBox}, {12, K::IntegerEdit}, {13, K::IntegerEdit}, {14, K::IntegerEdit},
             {15, K::IntegerEdit}, {16, K::IntegerEdit}, {23, K::Edit}, {24, K::Radio}, {25, K::Radio},
             {29, K::IntegerEdit}, {30, K::IntegerEdit}, {32, K::Button}, {33, K::Button}}},
};

// Loads the add-on's module anew for each test in the language given as parameter, so every check
// below is made on each translation. No user is installed, which means that an opened dialog finds
// no input and closes itself after its init message.
class AddOnDialogTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The language is set around the load alone and reset before the first assertion, so a module
    // that fails to load cannot leave it changed for other tests.
    MvRsrcSetLanguage(GetParam());
    module_ = MvRsrcInitModule(reinterpret_cast<const MvChar16*>((kBinDir / "merivo.so").u16string().c_str()), nullptr, 0);
    MvRsrcSetLanguage(nullptr);
    ASSERT_NE(module_, MV_NO_RES_MODULE);
    previous_ = merivo::platform::SetDialogUser(nullptr);
  }
  void TearDown() override {
    merivo::platform::SetDialogUser(previous_);
    // Released after each test, since the next one may need the same module in another language.
    MvRsrcExitModule(module_);
  }
  // Runs `body` at MV_MSG_INIT of an add-on dialog.
  void AtInit(int16_t dialog, const std::function<void()>& body) {
    Recorder recorder;
    // As in WithOpenDialog, this catches a dialog that could not be opened, whose checks would
    // otherwise be skipped in silence.
    bool ran = false;
    recorder.handler = [&](int16_t message, int16_t, int16_t) -> int16_t {
      if (message == MV_MSG_INIT) {
        body();
        ran = true;
      }
      return 0;
    };
    MvDgModalDialog(module_, dialog, MV_NO_RES_MODULE, &RecordingCallback, reinterpret_cast<intptr_t>(&recorder));
    ASSERT_TRUE(ran) << dialog;
  }
  // Needs the dialog to be open; the rectangle is read live, not from the resource.
  static int Width(int16_t dialog, int16_t item) {
    MvRect r = Rect(dialog, item);
    return r.right - r.left;
  }
  MvResModule module_ = MV_NO_RES_MODULE;
  DialogUser* previous_ = nullptr;
};

TEST_P(AddOnDialogTest, DialogsHaveTheItemsTheAddOnAddresses) {
  for (const auto& [id, expected] : kAddOnDialogs) {
    // Reads the resource without opening the dialog, so no callback and no user are involved.
    auto dialog = merivo::platform::FindDialog(module_, id);
    ASSERT_TRUE(dialog.has_value()) << id;
    EXPECT_FALSE(dialog->title.empty()) << id;
    for (const ExpectedItem& item : expected) {
      // Asserted because the next line reads the element at number - 1. The table leaves gaps in
      // the numbers, so its own length says nothing about how many items the dialog has.
      ASSERT_LE(static_cast<std::size_t>(item.number), dialog->items.size()) << id << " item " << item.number;
      EXPECT_EQ(dialog->items[static_cast<std::size_t>(item.number) - 1].kind, item.kind)
          << id << " item " << item.number;
    }
    // Goes over all items of the dialog, including those the table leaves out: none may stick out
    // at the left, right or bottom.
    for (const auto& item : dialog->items) {
      EXPECT_LE(item.rect.right, dialog->width) << id << " item " << item.number;
      EXPECT_LE(item.rect.bottom, dialog->height) << id << " item " << item.number;
      EXPECT_GE(item.rect.left, 0) << id << " item " << item.number;
    }
  }
  for (int id = 32501; id <= 32505; ++id) {
    auto alert = merivo::platform::FindAlert(module_, id);
    ASSERT_TRUE(alert.has_value()) << id;
    EXPECT_FALSE(alert->text.empty()) << id;
  }
  // Alerts that ask have a second button to say no.
  for (int id : {32501, 32503}) EXPECT_EQ(merivo::platform::FindAlert(module_, id)->buttons.size(), 2u) << id;
}

// The rows lists' columns, computed from the item rectangles and the lists'
// usable width as the link dialogs do at start, fit their lists.
TEST_P(AddOnDialogTest, RowsListColumnsFitTheirLists) {
  AtInit(32502, [] {
    // Everything in these bodies is read from the open dialog. The fixed numbers added to the item
    // widths belong to the link dialogs' own calculation and have to be kept in step with it.
    const int w23 = MvDgListGetItemWidth(32502, 23);
    const int d = 18 + Width(32502, 18) + Width(32502, 19) + Width(32502, 20);
    const int end7 = d + 113 + Width(32502, 21);
    const int end9 = end7 + 4 + Width(32502, 22) + 4 + 40;
    EXPECT_GE(w23 - end9, 0) << "the nine columns fit the usable width";
    // The upper limit catches a list that is much too wide for its columns, which the check above
    // would let pass.
    EXPECT_LE(w23 - end9, 100) << "and leave no gap wider than a column";
    // The row height comes from two neighbouring items, the bottom of 18 and the top of 19, plus
    // 2. Moving either item in the resource changes the height of the list's rows.
    EXPECT_EQ(Rect(32502, 18).bottom - Rect(32502, 19).top + 2, 22) << "row height of list 23";
    const int w12 = MvDgListGetItemWidth(32502, 12);
    EXPECT_GT(w12 - 20, 100) << "names column";
    EXPECT_GT(Rect(32502, 11).bottom - Rect(32502, 11).top, 0);
  });
  AtInit(32501, [] {
    const int m = 14 + Width(32501, 18) + Width(32501, 19);
    // The seventh column's end is built up from left to right: the start m, the fixed parts and
    // the widths of items 20 and 21. Widening any of the four items in the resource can push it
    // past the list's usable width.
    const int end7 = m + 59 + Width(32501, 20) + 4 + Width(32501, 21) + 44;
    EXPECT_LE(end7, MvDgListGetItemWidth(32501, 22)) << "the seven columns fit the usable width";
    EXPECT_EQ(Rect(32501, 18).bottom - Rect(32501, 20).top + 2, 22) << "row height of list 22";
    EXPECT_GT(MvDgListGetItemWidth(32501, 11) - 20, 100) << "names column";
  });
}

// Each test above runs once for every language, and the language becomes the end of its name.
INSTANTIATE_TEST_SUITE_P(Languages, AddOnDialogTest, ::testing::Values("en", "de"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
