// The AVA link dialog on 500,000 items in 20 definition files (the first of
// them 50,000 items) and 100,000 AVA relations of 10,000 names: filling the
// two item pop-ups for the 50,000-item file, one row edit, and a click on the
// names list, both without and with a change of the file the item pop-ups
// show. The dialog runs modally in the platform's dialog manager; the
// benchmark loops run inside it, as its user, calling the dialog's callback
// with the message a click or a change sends.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "ava_bench_data.h"
#include "bench_names.h"
#include "dialog_bench_user.h"
#include "dialog_user.h"
#include "dialogs/ava_link_dialog.h"
#include "dialogs/ava_rows.h"
#include "files/definition_files.h"
#include "frame/first_use.h"
#include "host/dialogs.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/relations.h"
#include "service_table.h"

namespace {

namespace plat = merivo::platform;
using namespace mv::ava;

constexpr int kFiles = 20;
constexpr int kNames = 10'000;
constexpr int kRowsPerName = 10;

std::vector<int> Counts() {
  std::vector<int> counts(kFiles, 450'000 / (kFiles - 1));
  counts[0] = 50'000;
  return counts;
}

std::filesystem::path benchProject;
std::unique_ptr<merivo::host::HostServices> benchHost;

mv::UniString NameOf(int n) { return bench_names::Numbered("Objekt", n); }

// The host on a project of its own, the module's resources, the definition
// files read, and the relations: name n has nine rows in files 2 to 19 and a
// tenth in file 20 when n is even, in file 19 when it is odd, so that the
// row the rows list selects (the last in table order) lies in file 20 or 19.
void SetUp() {
  if (benchHost) return;
  benchProject = std::filesystem::temp_directory_path() / ("merivo-bench-ava-dialog-" + std::to_string(getpid()));
  std::filesystem::create_directories(benchProject / "Merivo Data");
  std::ofstream(benchProject / "listdata.txt") << "set DIN 276\n1 310 Baugrube\n3 310.10 310\n";
  ava_bench::WriteDefinitionFiles(benchProject / "Definitionen", Counts());
  benchHost = std::make_unique<merivo::host::HostServices>(benchProject);
  mv::ReceiveHostTable(merivo::host::HostServices::Table());
  mv::SetHostContext(benchHost->Context());
  mv::SetResourceModule(
      mv::OpenModuleResources(mv::UniString::FromUtf8((std::filesystem::path(MERIVO_BIN_DIR) / "merivo.so").string())));
  mv::EnsureFirstUseInit();
  mv::avaLinks.defFiles = ava_bench::Definitions(benchProject / "Definitionen", kFiles);
  mv::ReadAllAVADefinitionFiles();

  std::vector<int> counts = Counts();
  std::mt19937 random(3);
  mv::avaLinks.relations.clear();
  mv::avaLinks.relations.reserve(static_cast<size_t>(kNames) * kRowsPerName);
  for (int n = 0; n < kNames; ++n) {
    mv::UniString name = NameOf(n);
    for (int k = 0; k < kRowsPerName; ++k) {
      int file = k < kRowsPerName - 1 ? 2 + static_cast<int>(random() % 17) : (n % 2 == 0 ? 20 : 19);
      mv::AVARelationRec r;
      r.objectName = name;
      r.fileName = mv::UniString::FromUtf8(ava_bench::FileName(file));
      r.itemOccurrence = static_cast<uint32_t>(random() % static_cast<unsigned>(counts[size_t(file) - 1]));
      r.quantityField = static_cast<uint32_t>((k * 5) % mv::quantityFields.size());
      mv::avaLinks.relations.push_back(r);
    }
  }
  mv::SortAVARelations(mv::avaLinks.relations);
}

// Runs dialog 32502 on `name` and calls `work` inside it, after the first
// load; then the dialog closes as cancelled (its changes are undone).
void InAvaDialog(const mv::UniString& name, const std::function<void(int16_t, intptr_t)>& work) {
  mv::AvaDialogRun run;
  run.state.currentName = name;
  intptr_t data = reinterpret_cast<intptr_t>(&run);
  dialog_bench::RunAsUser(kDialog, &mv::AvaLinkDialogCallback, data, [&](int16_t dialog) { work(dialog, data); });
}

void Select(int16_t dialog, intptr_t data, int16_t namesRow) {
  mv::ListSelectItem(dialog, kNamesList, namesRow);
  mv::AvaLinkDialogCallback(MV_MSG_CHANGE, dialog, kNamesList, data);
}

// Both item pop-ups filled for the 50,000-item file (as a change of item 18
// or a row of another file asks for): a table of 50,000 entries of 3,488
// bytes, filled with the items' text1, handed to item 19, filled again with
// their text2 and handed to item 20; with transparent huge pages allowed
// (arg 1) and disabled for the process (arg 0). range(1) 1: the first fill of
// a dialog, whose table's memory is fresh (it is given back before each
// run, untimed); 0: a later fill, in the memory of the one before.
void BM_FillItemPopups50000(benchmark::State& state) {
  SetUp();
  prctl(PR_SET_THP_DISABLE, state.range(0) ? 0 : 1, 0, 0, 0);
  const mv::UniString file = mv::UniString::FromUtf8(ava_bench::FileName(1));
  InAvaDialog(NameOf(0), [&](int16_t dialog, intptr_t) {
    for (auto _ : state) {
      state.PauseTiming();
      if (state.range(1)) mv::ReleaseItemPopupTable();
      mv::ForgetItemPopupFile();
      state.ResumeTiming();
      mv::FillItemPopups(dialog, file);
    }
    if (plat::QueryItem(dialog, kText1Popup)->iconPopup.entries.size() != 50'000u)
      state.SkipWithError("the pop-up does not hold the file's items");
  });
  prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  state.SetLabel(std::string(state.range(1) ? "first fill" : "later fill") +
                 (state.range(0) ? ", huge pages" : ", no huge pages"));
}
BENCHMARK(BM_FillItemPopups50000)
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One row edit: the quantity field of the selected row changes; the handler
// stores the editors, draws the row and commits the name's rows.
void BM_RowEdit(benchmark::State& state) {
  SetUp();
  InAvaDialog(NameOf(5'000), [&](int16_t dialog, intptr_t data) {
    mv::AvaLinkDialogCallback(MV_MSG_CLICK, dialog, kRowsList, data);
    int32_t field = 1;
    for (auto _ : state) {
      field = field == 1 ? 2 : 1;
      mv::SetItemLong(dialog, kFieldPopup, field);
      mv::AvaLinkDialogCallback(MV_MSG_CHANGE, dialog, kFieldPopup, data);
    }
  });
}
BENCHMARK(BM_RowEdit)->Unit(benchmark::kMicrosecond);

// A click that selects another name: its rows are found, loaded and drawn,
// and the editors are set from its selected row. arg 0: every name's selected
// row lies in the file the item pop-ups show already; arg 1: the names take
// turns between two files, so that each click fills the item pop-ups anew
// (two files of 23,684 items).
void BM_NamesListClick(benchmark::State& state) {
  SetUp();
  bool otherFile = state.range(0) != 0;
  InAvaDialog(NameOf(0), [&](int16_t dialog, intptr_t data) {
    int16_t row = 1;
    Select(dialog, data, row);
    for (auto _ : state) {
      // Names 0, 2, 4, ... (file 20) or 0, 1, 2, ... (files 20 and 19 in turn).
      row = static_cast<int16_t>(row + (otherFile ? 1 : 2));
      if (row > kNames) row = 1;
      Select(dialog, data, row);
    }
  });
  state.SetLabel(otherFile ? "the item pop-ups' file changes" : "the item pop-ups' file stays");
}
BENCHMARK(BM_NamesListClick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!benchmark::ReportUnrecognizedArguments(argc, argv)) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchHost.reset();
  std::error_code ec;
  if (!benchProject.empty()) std::filesystem::remove_all(benchProject, ec);
  return 0;
}
