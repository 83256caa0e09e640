// Building the property scripts of every name, at 10,000 names with ten
// relations each and at two and four times that size. The time should grow
// linearly with the number of names. The cost side asks the simulated host
// (in-process) for the list-data entries of every relation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "bench_names.h"
#include "host/host_calls.h"
#include "service_table.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_texts.h"
#include "propertyobjects/property_objects.h"

namespace {

// Applied to each side: 10,000 names give 100,000 AVA relations and 100,000 cost relations.
constexpr int kRelationsPerName = 10;
// Used both for the lines written to listdata.txt and as the modulus when relations draw a cost
// entry, so a drawn entry number stays within 1 to 200.
constexpr int kCostEntries = 200;

const char16_t* const kParameterNames[] = {
    u"funcred",          u"konstr_oben",     u"konstr_unten",    u"ROOM_AREA",   u"ROOM_PERIM",
    u"ROOM_WALLS_SURF",  u"ROOM_DOORS_SURF", u"ROOM_WINDS_SURF", u"ROOM_HEIGHT", u"ROOM_REDUCED_AREA",
    u"ROOM_AREA_FACTOR", u"ROOM_VOLUME",     u"ROOM_BOUNDARY_SURF"};

// The project folder of the run and the host on it; main removes both.
std::filesystem::path benchProject;
std::unique_ptr<merivo::host::HostServices> benchHost;

// Creates the host on the first call and returns that same one afterwards, so all sizes and both
// benchmarks share one folder and one list-data file.
merivo::host::HostServices& Host() {
  if (!benchHost) {
    benchProject =
        std::filesystem::temp_directory_path() / ("merivo-bench-gen-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(benchProject);
    std::ofstream list(benchProject / "listdata.txt");
    list << "set Leistungen\n";
    for (int i = 1; i <= kCostEntries; ++i) list << "1 " << 300 + i << " Entry " << i << "\n";
    // For i = 1 this writes "3 301.10 301", which ends in the number of the line "1 301 Entry 1"
    // above.
    for (int i = 1; i <= kCostEntries; ++i) list << "3 " << 300 + i << ".10 " << 300 + i << "\n";
    // Closing flushes the list to disk before the host is created on the folder.
    list.close();
    benchHost = std::make_unique<merivo::host::HostServices>(benchProject);
    mv::ReceiveHostTable(merivo::host::HostServices::Table());
    mv::SetHostContext(benchHost->Context());
  }
  return *benchHost;
}

mv::UniString NameOf(int n) { return bench_names::Numbered("Object", n); }

// Replaces the global tables completely, because the benchmark library may call a benchmark
// function several times per size and relations would otherwise pile up.
void SetUpTables(int names) {
  Host();
  for (size_t i = 0; i < mv::kElementParameterCount; ++i)
    mv::resourceTexts.elementParameterNames[i] = mv::UniString(kParameterNames[i]);
  mv::quantityFields.clear();
  const char16_t* expressions[] = {u"WALL_SURFACE_A", u"ROOM_AREA_FACTOR * ROOM_AREA", u"ROOM_VOLUME",
                                   u"ROOM_WALLS_SURF - ROOM_DOORS_SURF", u"2 * (WIND_WIDTH + WIND_HEIGHT)"};
  for (int i = 0; i < 5; ++i) {
    mv::MengenfeldRec f;
    f.expression = mv::UniString(expressions[i]);
    // The three ROOM_ expressions, at 1 to 3, get 32608; the wall and window expressions, at 0 and
    // 4, get 32603.
    f.elementIcon = i == 0 || i == 4 ? 32603 : 32608;
    f.number = static_cast<uint32_t>(i + 1);
    mv::quantityFields.push_back(f);
  }
  mv::avaLinks = mv::LinkAVAPropertiesRec();
  mv::costLinks = mv::LinkCostPropertiesRec();
  mv::avaLinks.listDataSet = 1;
  mv::costLinks.listDataSet = 1;
  // Items in as many files as there are hundreds of names.
  int files = std::max(1, names / 100);
  // 10,000 names give 100 files of 100 items, so the items grow in step with the names.
  for (int f = 0; f < files; ++f) {
    for (int k = 0; k < 100; ++k) {
      mv::NamedAVAItem item;
      item.fileName = mv::UniString::Printf("items-%d.txt", f);
      item.item.keyText = mv::UniString::Printf("%d.%03d", f, k);
      item.item.text1 = mv::UniString::Printf("Item %d of file %d", k, f);
      item.item.factorText = mv::UniString(u"1,25");
      mv::avaLinks.items.push_back(item);
    }
  }
  // Called once the item table is completely refilled and before any script is built from it.
  mv::AVAItemsChanged();
  // The fixed seed gives the same relations on every run, which keeps timings comparable.
  std::mt19937 random(7);
  for (int n = 0; n < names; ++n) {
    mv::UniString name = NameOf(n);
    for (int r = 0; r < kRelationsPerName; ++r) {
      mv::AVARelationRec a;
      a.objectName = name;
      // The file index stays below files and the occurrence below 100, so each relation points at
      // an item made above.
      a.fileName = mv::UniString::Printf("items-%d.txt", static_cast<int>(random() % files));
      a.itemOccurrence = random() % 100;
      a.quantityField = random() % 5;
      mv::avaLinks.relations.push_back(a);
      mv::CostRelationRec c;
      c.objectName = name;
      c.costEntry = static_cast<int32_t>(1 + random() % kCostEntries);
      c.quantityField = random() % 5;
      // Gives 0.25 to 4.0 in quarter steps, all exact in binary.
      c.factor = 0.25 * (1 + random() % 16);
      mv::costLinks.relations.push_back(c);
    }
  }
  // Names were appended in ascending order, but the ten relations of a name were drawn at random,
  // so the tables still need the model's own ordering.
  std::sort(mv::avaLinks.relations.begin(), mv::avaLinks.relations.end(), mv::AVARelationLess);
  std::sort(mv::costLinks.relations.begin(), mv::costLinks.relations.end(), mv::CostRelationLess);
}

// Setup and the making of the names stay outside the timed loop, so only script building is
// measured.
template <bool Cost>
void BM_Scripts(benchmark::State& state) {
  int names = static_cast<int>(state.range(0));
  SetUpTables(names);
  std::vector<mv::UniString> allNames;
  for (int n = 0; n < names; ++n) allNames.push_back(NameOf(n));
  size_t bytes = 0;
  for (auto _ : state) {
    // Restarted on each pass, so the script_units counter is the total of one pass whatever the
    // iteration count.
    bytes = 0;
    for (const mv::UniString& name : allNames) {
      mv::UniString script;
      bool ok = Cost ? mv::BuildCostPropertyScript(name, script) : mv::BuildAVAPropertyScript(name, script);
      if (!ok) state.SkipWithError("the set could not be read");
      bytes += script.Length();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["names"] = names;
  state.counters["script_units"] = static_cast<double>(bytes);
}

void BM_AvaScripts(benchmark::State& state) { BM_Scripts<false>(state); }
void BM_CostScripts(benchmark::State& state) { BM_Scripts<true>(state); }

// Relations per name stay at ten, so linear growth shows as a doubled time from each size to the
// next.
BENCHMARK(BM_AvaScripts)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CostScripts)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The host goes before its folder, while everything it uses still lives.
  if (benchHost) {
    // The module lets go of the host table before the host behind it is destroyed.
    mv::ResetHostTable();
    benchHost.reset();
    std::error_code ec;
    // With the error code, a folder that cannot be removed does not throw at exit.
    std::filesystem::remove_all(benchProject, ec);
  }
  return 0;
}
