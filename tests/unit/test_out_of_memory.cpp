// Memory that runs out inside the add-on's handlers: nothing thrown reaches
// the host, nothing is written half, and the add-on stays usable.
//
// This program replaces the global operator new: once armed, the Nth
// allocation from then on throws std::bad_alloc (and, in the persistent
// mode, every one after it too). A sweep over N runs a menu command and a
// service call with a real cost dialog session in which the user adds a row,
// saves the relation list and confirms with OK. The host's own services are
// called with the failures paused, as a real host's memory is not the
// add-on's.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "frame/entry_points.h"
#include "frame/menu.h"
#include "merivo/host_table.h"
#include "test_cost_dialog_fixture.h"

namespace {

struct AllocationFaults {
  long countdown = 0;  // allocations until the one that fails; 0: none planned
  bool persistent = false;
  bool failing = false;  // persistent mode, after the first failure
  int paused = 0;
  long struck = 0;
};
AllocationFaults faults;

bool NextAllocationFails() {
  if (faults.paused > 0 || (faults.countdown == 0 && !faults.failing)) return false;
  if (faults.failing || --faults.countdown == 0) {
    faults.failing = faults.persistent;
    ++faults.struck;
    return true;
  }
  return false;
}

void* Allocate(std::size_t size) {
  if (NextAllocationFails()) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (NextAllocationFails()) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (NextAllocationFails()) return nullptr;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace mv::test {
namespace {

using namespace cost;

// Arms the faults for its lifetime: allocation `n` from now fails.
class FailingAllocation {
 public:
  FailingAllocation(long n, bool persistent) { faults = AllocationFaults{n, persistent, false, 0, 0}; }
  ~FailingAllocation() { faults.countdown = 0, faults.failing = false; }
};

// The host's services with the faults paused while they run.
struct Paused {
  Paused() { ++faults.paused; }
  ~Paused() { --faults.paused; }
};
MvHostFunctionTable hostTable;
template <int Index, typename Fn>
struct PausedCall;
template <int Index, typename R, typename... A>
struct PausedCall<Index, R (*)(A...)> {
  static R Call(A... a) {
    Paused pause;
    return reinterpret_cast<R (*)(A...)>(merivo::host::HostServices::Table()->entries[Index])(a...);
  }
};
const MvHostFunctionTable* PausedHostTable() {
  hostTable = *merivo::host::HostServices::Table();
#define MV_PAUSE_ENTRY(index, name, result, parameters) \
  hostTable.entries[index] = reinterpret_cast<MvHostAnyFn>(&PausedCall<index, MvHostFn_##name>::Call);
  MV_HOST_FUNCTIONS(MV_PAUSE_ENTRY)
#undef MV_PAUSE_ENTRY
  return &hostTable;
}

MvServiceRequestBlock Request(const std::u16string& text) {
  MvServiceRequestBlock block{};
  block.kind = 1;
  for (size_t i = 0; i < text.size(); ++i) block.text[i] = text[i];
  return block;
}

// What one run left: the handlers' answers, the relation list, the data
// folder's names, what the host holds against the add-on.
struct Outcome {
  int32_t menu = 0;
  int32_t service = 0;
  uint16_t modeAfterMenu = 0;
  std::string list;
  std::vector<std::string> dataFolder;
  std::vector<std::string> broken;  // breaches, leaks, refused dialog calls, dialogs left open
  long struck = 0;                  // allocations that failed
};

class OutOfMemory : public ::testing::Test {
 protected:
  void TearDown() override { StopDialogProject(); }

  // A fresh module on a fresh project; with `n`, allocation n of the
  // handlers' fails. Throws nothing: an exception from a handler is a failure.
  Outcome Run(long n, bool persistent) {
    ResetAddOnGlobals();
    project_.Reset();
    project_.Write("listdata.txt", ListData());
    project_.Write("Merivo Data/CostRelations.txt", kRelationList);
    project_.Start(PausedHostTable());
    UseModuleResources(std::filesystem::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
    user_.Clear();
    plat::SetDialogUser(&user_);
    // "Dach" comes up selected: a row is added to it, the list saved, and OK
    // generates its property object.
    user_.Do(Event::Click(kAddRow));
    user_.Do(Event::Click(kSave));
    user_.Do(Event::Click(kOk));

    Outcome out;
    MvMenuCommandRecord command{};
    command.menuListId = kMenuListId;
    command.itemNumber = 1;
    MvServiceRequestBlock block = Request(u"Dach");
    try {
      FailingAllocation failing(n, persistent);
      out.menu = HandleMenuCommand(&command);
      out.modeAfterMenu = addOn.workingMode;
      addOn.workingMode = kCostMode;
      out.service = HandleServiceCall(&block);
    } catch (...) {
      ADD_FAILURE() << "an exception left a handler";
    }
    out.struck = faults.struck;
    // The add-on goes on: another call, then the unload.
    user_.Clear();
    MvServiceRequestBlock again = Request(u"Dach");
    const int32_t second = HandleServiceCall(&again);
    if (second != 0 && second != ResultCancelled) out.broken.push_back("second call: " + std::to_string(second));
    if (const int32_t unload = UnloadAddOn(); unload != 0) out.broken.push_back("unload: " + std::to_string(unload));

    out.list = ReadFile("Merivo Data/CostRelations.txt");
    for (const auto& entry : std::filesystem::directory_iterator(project_.Folder() / "Merivo Data"))
      out.dataFolder.push_back(PathUtf8(entry.path().filename()));
    for (const std::string& b : project_.Host().Breaches()) out.broken.push_back(b);
    for (const std::string& l : project_.Host().Leaks()) out.broken.push_back(l);
    for (std::string& r : plat::TakeRefusedCalls()) out.broken.push_back(r);
    if (!plat::OpenDialogIds().empty()) out.broken.push_back("a dialog is still open");
    plat::SetDialogUser(nullptr);
    CloseResources();
    return out;
  }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(project_.Folder() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  HostProject project_;
  ScriptedUser user_;
};

TEST_F(OutOfMemory, NoAllocationThatFailsCrossesIntoTheHostOrTearsAFile) {
  // No allocation fails: the list gets its new version.
  const Outcome whole = Run(LONG_MAX, false);
  ASSERT_EQ(whole.menu, 0);
  ASSERT_EQ(whole.service, 0);
  ASSERT_TRUE(whole.broken.empty()) << whole.broken.front();
  ASSERT_NE(whole.list, kRelationList) << "the save wrote nothing new";
  for (bool persistent : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + (persistent ? ", and every one after it," : "") + " fails");
      const Outcome out = Run(n, persistent);
      if (out.struck == 0 && !HasFailure()) break;  // the run needs fewer allocations
      EXPECT_TRUE(out.menu == 0 || out.menu == ErrGeneral) << out.menu;
      EXPECT_EQ(out.modeAfterMenu, out.menu == 0 ? kCostMode : kNoMode);
      EXPECT_TRUE(out.service == 0 || out.service == ResultCancelled || out.service == ErrGeneral) << out.service;
      // The list is one of its two versions, whole; no temporary is left.
      EXPECT_TRUE(out.list == kRelationList || out.list == whole.list)
          << out.list << "in " << ::testing::PrintToString(out.dataFolder);
      for (const std::string& name : out.dataFolder) EXPECT_NE(name.front(), '.') << name;
      for (const std::string& b : out.broken) ADD_FAILURE() << b;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace mv::test
