// The cost link dialog on 10,000 names with 100,000 cost relations: one row
// edit, one click on the names list, the first load, and "generate all" at
// three sizes; and the two table operations under them, the commit of a
// name's rows and the lookup of a name's rows, against the whole-table ways
// they replace. The dialog runs modally in the platform's dialog manager; the
// benchmark loops run inside it, as its user. The simulated host answers the
// list-data calls in-process (a set of 200 entries in two groups).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "bench_names.h"
#include "dialog_bench_user.h"
#include "dialog_user.h"
#include "dialogs/cost_link_dialog.h"
#include "dialogs/cost_rows.h"
#include "frame/addon_state.h"
#include "frame/first_use.h"
#include "host/dialogs.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/records.h"
#include "model/relations.h"
#include "service_table.h"

namespace {

namespace plat = merivo::platform;
using namespace mv::cost;

constexpr int kRelationsPerName = 10;
constexpr int kCostEntries = 200;

// ---- The project, the host and the add-on's resources -------------------------------

std::filesystem::path benchProject;
std::unique_ptr<merivo::host::HostServices> benchHost;
MvHostFunctionTable benchTable;

// A library that keeps its parts in memory, found by name in constant time,
// so that "generate all" measures the add-on's own work; the simulated host
// searches its parts one by one and writes a file for each.
struct MemoryLibrary {
  std::unordered_map<std::u16string, int32_t> parts;
  std::u16string pending;
};
MemoryLibrary library;

std::u16string RecordName(const MvLibPartRecord* record) {
  size_t n = 0;
  while (n < MV_LIBPART_NAME_UNITS && record->name[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t*>(record->name), n);
}

int32_t MemorySearchLibPart(uint64_t, MvLibPartRecord* record, int32_t, int32_t) {
  auto part = library.parts.find(RecordName(record));
  if (part == library.parts.end()) return MV_ERR_LIBPART_NOT_FOUND;
  record->index = part->second;
  return MV_NO_ERROR;
}
int32_t MemoryCreateLibPart(uint64_t, MvLibPartRecord* record) {
  library.pending = RecordName(record);
  return MV_NO_ERROR;
}
int32_t MemoryAddLibPartSection(uint64_t, const MvLibPartSectionHeader*, void*, const MvChar16*) { return 0; }
int32_t MemorySaveLibPart(uint64_t, MvLibPartRecord* record) {
  int32_t index = static_cast<int32_t>(library.parts.size()) + 1;
  library.parts.emplace(library.pending, index);
  record->index = index;
  return MV_NO_ERROR;
}
int32_t MemoryUpdateLibPartSection(uint64_t, int32_t, const MvLibPartSectionHeader*, void*, const MvChar16*, void*) {
  return MV_NO_ERROR;
}

void StartHost() {
  if (benchHost) return;
  benchProject =
      std::filesystem::temp_directory_path() / ("merivo-bench-cost-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(benchProject / "Merivo Data");
  std::ofstream list(benchProject / "listdata.txt");
  list << "set DIN 276\n";
  // Codes 3001 to 3100 and 4001 to 4100: the two groups of the entry pop-up.
  auto code = [](int i) { return i <= kCostEntries / 2 ? 3000 + i : 4000 + i - kCostEntries / 2; };
  for (int i = 1; i <= kCostEntries; ++i) list << "1 " << code(i) << " Entry " << i << "\n";
  for (int i = 1; i <= kCostEntries; ++i) list << "3 " << code(i) << ".10 " << code(i) << " m2\n";
  list << "2 m2 Quadratmeter\n";
  list.close();
  benchHost = std::make_unique<merivo::host::HostServices>(benchProject);
  benchTable = *merivo::host::HostServices::Table();
  benchTable.entries[MvHostIndex_SearchLibPart] = reinterpret_cast<MvHostAnyFn>(&MemorySearchLibPart);
  benchTable.entries[MvHostIndex_CreateLibPart] = reinterpret_cast<MvHostAnyFn>(&MemoryCreateLibPart);
  benchTable.entries[MvHostIndex_AddLibPartSection] = reinterpret_cast<MvHostAnyFn>(&MemoryAddLibPartSection);
  benchTable.entries[MvHostIndex_SaveLibPart] = reinterpret_cast<MvHostAnyFn>(&MemorySaveLibPart);
  benchTable.entries[MvHostIndex_UpdateLibPartSection] = reinterpret_cast<MvHostAnyFn>(&MemoryUpdateLibPartSection);
  mv::ReceiveHostTable(&benchTable);
  mv::SetHostContext(benchHost->Context());
  mv::SetResourceModule(
      mv::OpenModuleResources(mv::UniString::FromUtf8((std::filesystem::path(MERIVO_BIN_DIR) / "merivo.so").string())));
  mv::EnsureFirstUseInit();
}

mv::UniString NameOf(int n) { return bench_names::Numbered("Object", n); }

// `names` names of ten relations each, sorted, with entries of both groups
// and quantity fields of several element types.
void FillRelations(int names) {
  StartHost();
  mv::costLinks.relations.clear();
  mv::costLinks.relations.reserve(static_cast<size_t>(names) * kRelationsPerName);
  for (int n = 0; n < names; ++n) {
    mv::UniString name = NameOf(n);
    for (int k = 0; k < kRelationsPerName; ++k) {
      mv::CostRelationRec r;
      r.objectName = name;
      r.costEntry = 1 + (n * 7 + k * 13) % kCostEntries;
      r.quantityField = static_cast<uint32_t>((k * 5) % mv::quantityFields.size());
      r.factor = 1.0 + k;
      mv::costLinks.relations.push_back(r);
    }
  }
  mv::SortCostRelations(mv::costLinks.relations);
  mv::deletedObjects.clear();
  library.parts.clear();
}

// Runs dialog 32501 on `name` and calls `work` inside it, after the first
// load; then the dialog closes as cancelled (its changes are undone).
void InCostDialog(const mv::UniString& name, const std::function<void(int16_t, mv::CostDialogRun&)>& work) {
  mv::CostDialogRun run;
  run.state.currentName = name;
  dialog_bench::RunAsUser(kDialog, &mv::CostLinkDialogCallback, reinterpret_cast<intptr_t>(&run),
                          [&](int16_t dialog) { work(dialog, run); });
}

// ---- The dialog's handlers -------------------------------------------------------------------

// One row edit: the factor of the selected row changes; the handler stores the
// editors, draws the row and commits the rows into the table.
void BM_RowEdit(benchmark::State& state) {
  FillRelations(10'000);
  InCostDialog(NameOf(5'000), [&](int16_t dialog, mv::CostDialogRun& run) {
    mv::CostLinkDialogCallback(MV_MSG_CLICK, dialog, kRowsList, reinterpret_cast<intptr_t>(&run));
    double factor = 1.0;
    for (auto _ : state) {
      factor = factor == 1.0 ? 2.5 : 1.0;
      mv::SetItemDouble(dialog, kFactorField, factor);
      mv::CostLinkDialogCallback(MV_MSG_CHANGE, dialog, kFactorField, reinterpret_cast<intptr_t>(&run));
    }
  });
}
BENCHMARK(BM_RowEdit)->Unit(benchmark::kMicrosecond);

// A row added and removed again: both commits change the name's count of
// rows, so the records behind its run move.
void BM_RowAddedAndRemoved(benchmark::State& state) {
  FillRelations(10'000);
  InCostDialog(NameOf(5'000), [&](int16_t dialog, mv::CostDialogRun& run) {
    for (auto _ : state) {
      mv::CostLinkDialogCallback(MV_MSG_CLICK, dialog, kAddRow, reinterpret_cast<intptr_t>(&run));
      mv::CostLinkDialogCallback(MV_MSG_CLICK, dialog, kRemoveRow, reinterpret_cast<intptr_t>(&run));
    }
    if (run.state.rows.size() != kRelationsPerName) state.SkipWithError("the rows did not come back to ten");
  });
}
BENCHMARK(BM_RowAddedAndRemoved)->Unit(benchmark::kMicrosecond);

// A click that selects another name: its rows are loaded and drawn.
void BM_NamesListClick(benchmark::State& state) {
  FillRelations(10'000);
  InCostDialog(NameOf(0), [&](int16_t dialog, mv::CostDialogRun& run) {
    int16_t row = 1;
    for (auto _ : state) {
      row = static_cast<int16_t>(row % 9'973 + 1);
      mv::ListSelectItem(dialog, kNamesList, row);
      mv::CostLinkDialogCallback(MV_MSG_CHANGE, dialog, kNamesList, reinterpret_cast<intptr_t>(&run));
    }
  });
}
BENCHMARK(BM_NamesListClick)->Unit(benchmark::kMicrosecond);

// From ModalDialog to the first input: the layout and the first load (the
// lists and pop-ups filled, the snapshot taken).
void BM_FirstLoad(benchmark::State& state) {
  FillRelations(10'000);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    InCostDialog(NameOf(5'000), [&](int16_t, mv::CostDialogRun&) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Item 15: the property object of every name, at 2,500, 5,000 and 10,000
// names (ten relations each).
void BM_GenerateAll(benchmark::State& state) {
  FillRelations(static_cast<int>(state.range(0)));
  InCostDialog(mv::UniString(), [&](int16_t dialog, mv::CostDialogRun& run) {
    for (auto _ : state)
      mv::CostLinkDialogCallback(MV_MSG_CLICK, dialog, kGenerateAll, reinterpret_cast<intptr_t>(&run));
  });
  state.counters["relations"] = static_cast<double>(state.range(0)) * kRelationsPerName;
}
BENCHMARK(BM_GenerateAll)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The table operations, against the whole-table ways -----------------------------------

// The commit as the table operation did it before: remove the name's records
// by a walk, append the new ones, sort the whole table.
void FullSortReplace(std::vector<mv::CostRelationRec>& table, const std::vector<mv::CostRelationRec>& rows,
                     const mv::UniString& name) {
  table.erase(
      std::remove_if(table.begin(), table.end(), [&](const mv::CostRelationRec& r) { return r.objectName == name; }),
      table.end());
  for (mv::CostRelationRec r : rows) {
    r.objectName = name;
    table.push_back(std::move(r));
  }
  std::sort(table.begin(), table.end(), mv::CostRelationLess);
}

template <bool kInPlace>
void Commit(benchmark::State& state) {
  FillRelations(10'000);
  std::vector<mv::CostRelationRec>& table = mv::costLinks.relations;
  mv::UniString name = NameOf(5'000);
  std::vector<mv::CostRelationRec> rows = mv::CostRowsOf(name);
  for (auto _ : state) {
    rows[3].factor = rows[3].factor == 4.0 ? 2.5 : 4.0;
    if (kInPlace) {
      mv::ReplaceCostRelations(table, rows, name, name);
    } else {
      FullSortReplace(table, rows, name);
    }
    benchmark::DoNotOptimize(table.data());
  }
}
void BM_CommitInPlace(benchmark::State& state) { Commit<true>(state); }
void BM_CommitFullSort(benchmark::State& state) { Commit<false>(state); }
BENCHMARK(BM_CommitInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitFullSort)->Unit(benchmark::kMillisecond);

template <bool kBinarySearch>
void RowsOfName(benchmark::State& state) {
  FillRelations(10'000);
  int n = 0;
  for (auto _ : state) {
    mv::UniString name = NameOf(n = (n + 7'919) % 10'000);
    std::vector<mv::CostRelationRec> rows;
    if (kBinarySearch) {
      rows = mv::CostRowsOf(name);
    } else {
      for (const mv::CostRelationRec& r : mv::costLinks.relations)
        if (r.objectName == name) rows.push_back(r);
    }
    benchmark::DoNotOptimize(rows.data());
  }
}
void BM_RowsOfNameBinarySearch(benchmark::State& state) { RowsOfName<true>(state); }
void BM_RowsOfNameWalk(benchmark::State& state) { RowsOfName<false>(state); }
BENCHMARK(BM_RowsOfNameBinarySearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsOfNameWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The host goes before its folder, while everything it uses still lives.
  if (benchHost) {
    mv::CloseModuleResources(mv::ResourceModule());
    mv::ResetHostTable();
    benchHost.reset();
    std::error_code ec;
    std::filesystem::remove_all(benchProject, ec);
  }
  return 0;
}
