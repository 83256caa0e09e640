// The AVA link dialog on 500,000 items in 20 definition files and 100,000
// AVA relations of 10,000 names, in two shapes of data:
//  - even: 20 files of 25,000 items, every row of a name in a random file, so
//    that the selected row of the next name mostly lies in another file than
//    the item pop-ups show (a click fills them anew);
//  - placed: the first file 50,000 items, the others 23,684; nine rows of a
//    name in files 2 to 19 and the selected row placed in file 20 (even
//    names) or 19 (odd names), so that a click can be made to keep the
//    pop-ups' file or to change it every time.
// Measured: filling the two item pop-ups for the 50,000-item file (placed),
// one row edit and a click on the names list (even), and the clicks of the
// placed shape, kept apart under their own name. The dialog runs modally in the platform's dialog manager; the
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
#include "bench_stats.h"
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

enum class Shape { kNone, kEven, kPlaced };

std::vector<int> Counts(Shape shape) {
  if (shape == Shape::kEven) return std::vector<int>(kFiles, 25'000);
  std::vector<int> counts(kFiles, 450'000 / (kFiles - 1));
  counts[0] = 50'000;
  return counts;
}

const char* FolderOf(Shape shape) { return shape == Shape::kEven ? "Definitionen gleich" : "Definitionen gesetzt"; }

std::filesystem::path benchProject;
std::unique_ptr<merivo::host::HostServices> benchHost;
Shape loaded = Shape::kNone;

mv::UniString NameOf(int n) { return bench_names::Numbered("Objekt", n); }

// The host on a project of its own and the module's resources, once; then the
// definition files of `shape` read and its relations made, when the shape
// differs from the one loaded. Even: each of a name's ten rows in a random
// file. Placed: nine rows in files 2 to 19 and a tenth in file 20 when n is
// even, in file 19 when it is odd, so that the row the rows list selects (the
// last in table order) lies in file 20 or 19.
void SetUp(Shape shape) {
  if (!benchHost) {
    benchProject = std::filesystem::temp_directory_path() / ("merivo-bench-ava-dialog-" + std::to_string(getpid()));
    std::filesystem::create_directories(benchProject / "Merivo Data");
    std::ofstream(benchProject / "listdata.txt") << "set DIN 276\n1 310 Baugrube\n3 310.10 310\n";
    benchHost = std::make_unique<merivo::host::HostServices>(benchProject);
    mv::ReceiveHostTable(merivo::host::HostServices::Table());
    mv::SetHostContext(benchHost->Context());
    mv::SetResourceModule(mv::OpenModuleResources(
        mv::UniString::FromUtf8((std::filesystem::path(MERIVO_BIN_DIR) / "merivo.so").string())));
    mv::EnsureFirstUseInit();
  }
  if (loaded == shape) return;
  loaded = shape;
  std::vector<int> counts = Counts(shape);
  const std::filesystem::path folder = benchProject / FolderOf(shape);
  if (!std::filesystem::exists(folder)) ava_bench::WriteDefinitionFiles(folder, counts);
  mv::avaLinks.defFiles = ava_bench::Definitions(folder, kFiles);
  mv::ReadAllAVADefinitionFiles();
  mv::AVAItemsChanged();

  std::mt19937 random(3);
  mv::avaLinks.relations.clear();
  mv::avaLinks.relations.reserve(static_cast<size_t>(kNames) * kRowsPerName);
  for (int n = 0; n < kNames; ++n) {
    mv::UniString name = NameOf(n);
    for (int k = 0; k < kRowsPerName; ++k) {
      int file = shape == Shape::kEven          ? 1 + static_cast<int>(random() % kFiles)
                 : k < kRowsPerName - 1 ? 2 + static_cast<int>(random() % 17)
                                        : (n % 2 == 0 ? 20 : 19);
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

// The file of name n's row that the rows list selects: its last in table order.
mv::UniString SelectedFile(int n) {
  mv::UniString file;
  for (const mv::AVARelationRec& r : mv::RelationsOf(mv::avaLinks.relations, NameOf(n))) file = r.fileName;
  return file;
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
  SetUp(Shape::kPlaced);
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
    ->Apply(bench_stats::MinMax)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One row edit (even shape): the quantity field of the selected row changes;
// the handler stores the editors, draws the row and commits the name's rows.
void BM_RowEdit(benchmark::State& state) {
  SetUp(Shape::kEven);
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
BENCHMARK(BM_RowEdit)->Apply(bench_stats::MinMax)->Unit(benchmark::kMicrosecond);

// A click that selects the next name (even shape): its rows are found, loaded
// and drawn, and the editors are set from its selected row, which lies in a
// random one of 20 files of 25,000 items; where that file is not the one the
// item pop-ups show, they are filled anew ("file changes": the share of
// clicks whose selected row lies in another file than the click before's).
void BM_NamesListClick(benchmark::State& state) {
  SetUp(Shape::kEven);
  int64_t fileChanges = 0;
  InAvaDialog(NameOf(0), [&](int16_t dialog, intptr_t data) {
    int16_t row = 1;
    Select(dialog, data, row);
    mv::UniString shown = SelectedFile(0);
    for (auto _ : state) {
      row = static_cast<int16_t>(row + 1);
      if (row > kNames) row = 1;
      Select(dialog, data, row);
      state.PauseTiming();
      mv::UniString now = SelectedFile(row - 1);
      fileChanges += !(now == shown);
      shown = now;
      state.ResumeTiming();
    }
  });
  state.counters["file changes"] =
      benchmark::Counter(static_cast<double>(fileChanges), benchmark::Counter::kAvgIterations);
  state.SetLabel("selected rows in random files");
}
BENCHMARK(BM_NamesListClick)->Apply(bench_stats::MinMax)->Unit(benchmark::kMicrosecond);

// The clicks of the placed shape, where the selected rows were put in file 20
// or 19 on purpose. arg 0: names 0, 2, 4, ...: every selected row lies in the
// file the item pop-ups show already, and no click fills them; arg 1: names
// 0, 1, 2, ...: the files take turns, so that each click fills the item
// pop-ups anew (two files of 23,684 items).
void BM_NamesListClickPlacedRows(benchmark::State& state) {
  SetUp(Shape::kPlaced);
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
  state.SetLabel(otherFile ? "placed rows, the item pop-ups' file changes" : "placed rows, the item pop-ups' file stays");
}
BENCHMARK(BM_NamesListClickPlacedRows)->Arg(0)->Arg(1)->Apply(bench_stats::MinMax)->Unit(benchmark::kMicrosecond);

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
