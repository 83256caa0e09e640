// The link report on 10,000 names with 100,000 links of each side, and on a
// tenth and a hundredth of that: the time should grow linearly with the
// links. Side by side, in the same run: building every name's property
// scripts of both sides (what the report compares each part with), and a
// floor that uses nothing of ours, formatting and writing as many CSV lines
// with snprintf and fwrite.
//
// The project: a catalogue of 600 cost entries with components and units, ten
// AVA items per name in files of 1,000 items (Windows-1252 exports as the
// reader gives them: umlauts, euro signs, quotation marks and dashes), ten
// links of each side per name to random entries and items, the property
// object of every name in the simulated host (in-process), and one name in
// ten of each side changed after its object was generated (out of date) and
// both lists saved again, so that Changes.csv compares each list with the
// version History kept. Both sides share one data folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "ava_bench_data.h"
#include "bench_names.h"
#include "bench_stats.h"
#include "host/host_calls.h"
#include "dialogs/link_dialog_blocks.h"
#include "files/definition_files.h"
#include "files/list_changes.h"
#include "files/list_history.h"
#include "files/list_save.h"
#include "host/resources.h"
#include "service_table.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/resource_ids.h"
#include "model/relations.h"
#include "model/resource_texts.h"
#include "propertyobjects/property_objects.h"
#include "report/report_files.h"
#include "report/report_texts.h"

namespace {

constexpr int kLinksPerName = 10;
constexpr int kItemsPerName = 10;
constexpr int kItemsPerFile = 1000;
constexpr int kCostEntries = 600;

std::filesystem::path benchProject;
std::unique_ptr<merivo::host::HostServices> benchHost;
int tablesFor = -1;

void StartHost() {
  mv::ResetHostTable();
  benchHost.reset();
  if (!benchProject.empty()) std::filesystem::remove_all(benchProject);
  benchProject =
      std::filesystem::temp_directory_path() / ("merivo-bench-report-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(benchProject / "data");
  std::ofstream list(benchProject / "listdata.txt");
  const char* units[][2] = {{"m2", "Quadratmeter"}, {"m3", "Kubikmeter"}, {"m", "Meter"}, {"St", "Stück"}};
  list << "set DIN 276\n";
  for (int i = 1; i <= kCostEntries; ++i) list << "1 " << 300 + i << " Kostengruppe " << 300 + i << " Ausführung\n";
  for (int i = 1; i <= kCostEntries; ++i) list << "3 " << 300 + i << ".10 " << 300 + i << " " << units[i % 4][0] << "\n";
  for (const auto& u : units) list << "2 " << u[0] << " " << u[1] << "\n";
  list.close();
  benchHost = std::make_unique<merivo::host::HostServices>(benchProject);
  mv::ReceiveHostTable(merivo::host::HostServices::Table());
  mv::SetHostContext(benchHost->Context());
  // The module's resources hold the texts of Changes.csv.
  if (mv::ResourceModule() == MV_NO_RES_MODULE)
    mv::SetResourceModule(mv::OpenModuleResources(
        mv::UniString::FromUtf8((std::filesystem::path(MERIVO_BIN_DIR) / "merivo.so").string())));
}

mv::UniString CostName(int n) { return bench_names::Numbered("Wand", n); }
mv::UniString AvaName(int n) { return bench_names::Numbered("LV Wand", n); }

// Tables of `names` names, their property objects generated, one in ten
// changed since.
void SetUpProject(int names) {
  if (tablesFor == names) return;
  tablesFor = names;
  StartHost();
  const char16_t* parameters[] = {u"funcred", u"konstr_oben", u"konstr_unten", u"ROOM_AREA", u"ROOM_PERIM",
                                  u"ROOM_WALLS_SURF", u"ROOM_DOORS_SURF", u"ROOM_WINDS_SURF", u"ROOM_HEIGHT",
                                  u"ROOM_REDUCED_AREA", u"ROOM_AREA_FACTOR", u"ROOM_VOLUME", u"ROOM_BOUNDARY_SURF"};
  for (size_t i = 0; i < mv::kElementParameterCount; ++i)
    mv::resourceTexts.elementParameterNames[i] = mv::UniString(parameters[i]);
  mv::resourceTexts.groupPrefix1 = "3";
  mv::resourceTexts.groupPrefix2 = "4";
  mv::resourceTexts.builtInPartIdText = "{A}-{B}";
  mv::quantityFields.clear();
  const char16_t* fields[][3] = {{u"Wall surface, side A", u"m²", u"WALL_SURFACE_A"},
                                 {u"Floor area", u"m²", u"ROOM_AREA"},
                                 {u"Room volume", u"m³", u"ROOM_VOLUME"},
                                 {u"Net wall surface", u"m²", u"ROOM_WALLS_SURF - ROOM_DOORS_SURF"},
                                 {u"Window count", u"pcs", u"1"}};
  for (int i = 0; i < 5; ++i) {
    mv::MengenfeldRec f;
    f.name = mv::UniString(fields[i][0]);
    f.secondText = mv::UniString(fields[i][1]);
    f.expression = mv::UniString(fields[i][2]);
    f.elementIcon = i == 0 ? 32603 : i == 4 ? 32604 : 32608;
    f.number = static_cast<uint32_t>(i + 1);
    mv::quantityFields.push_back(f);
  }
  mv::avaLinks = mv::LinkAVAPropertiesRec();
  mv::costLinks = mv::LinkCostPropertiesRec();
  mv::avaLinks.listDataSet = mv::costLinks.listDataSet = 1;
  const std::u8string path = std::filesystem::absolute(benchProject / "data").u8string();
  mv::Location folder = mv::Location::FromUtf8Path(std::string(path.begin(), path.end()));
  mv::avaLinks.dataFolder = mv::costLinks.dataFolder = folder;

  const int items = names * kItemsPerName;
  const int files = std::max(1, items / kItemsPerFile);
  // The items as the reader gives them from exports: Windows-1252 files of
  // 1,000 items each, with umlauts, the euro sign, quotation marks and dashes.
  const std::filesystem::path lists = benchProject / "Definitionsdateien";
  ava_bench::WriteDefinitionFiles(lists, std::vector<int>(static_cast<size_t>(files), kItemsPerFile));
  mv::avaLinks.defFiles = ava_bench::Definitions(lists, static_cast<size_t>(files));
  if (!mv::ReadAllAVADefinitionFiles() || mv::avaLinks.items.size() != static_cast<size_t>(files) * kItemsPerFile) {
    std::fprintf(stderr, "the definition files could not be read\n");
    std::exit(1);
  }
  std::mt19937 random(11);
  for (int n = 0; n < names; ++n) {
    for (int r = 0; r < kLinksPerName; ++r) {
      mv::AVARelationRec a;
      a.objectName = AvaName(n);
      int k = static_cast<int>(random() % static_cast<unsigned>(items));
      a.fileName = mv::UniString::FromCodePage(ava_bench::FileName(std::min(k / kItemsPerFile, files - 1) + 1));
      a.itemOccurrence = static_cast<uint32_t>(k % kItemsPerFile);
      a.quantityField = random() % 5;
      mv::avaLinks.relations.push_back(a);
      mv::CostRelationRec c;
      c.objectName = CostName(n);
      c.costEntry = static_cast<int32_t>(1 + random() % kCostEntries);
      c.quantityField = random() % 5;
      c.factor = 0.25 * (1 + random() % 16);
      mv::costLinks.relations.push_back(c);
    }
  }
  mv::SortAVARelations(mv::avaLinks.relations);
  mv::SortCostRelations(mv::costLinks.relations);
  for (int n = 0; n < names; ++n) {
    if (!mv::GenerateCostPropertyObject(CostName(n), folder) || !mv::GenerateAVAPropertyObject(AvaName(n), folder)) {
      std::fprintf(stderr, "a property object could not be generated\n");
      std::exit(1);
    }
  }
  // Both lists saved as generated, then the changed factors saved again:
  // History keeps the first version, and Changes.csv compares the two.
  const mv::Location costList = mv::RelationListIn(folder, mv::kCostRelationFileItem);
  const mv::Location avaList = mv::RelationListIn(folder, mv::kAvaRelationFileItem);
  if (!mv::SaveCostRelationList(costList, 1) || !mv::SaveAVARelationList(avaList, 1)) {
    std::fprintf(stderr, "a relation list could not be saved\n");
    std::exit(1);
  }
  for (size_t r = 0; r < mv::costLinks.relations.size(); r += 10 * kLinksPerName) mv::costLinks.relations[r].factor += 1;
  // The AVA side alike, one name in ten with a link of another quantity
  // field, so that Changes.csv compares both lists with a kept version.
  for (size_t r = 0; r < mv::avaLinks.relations.size(); r += 10 * kLinksPerName)
    mv::avaLinks.relations[r].quantityField = (mv::avaLinks.relations[r].quantityField + 1) % 5;
  mv::SortAVARelations(mv::avaLinks.relations);
  if (!mv::SaveCostRelationList(costList, 1) || !mv::SaveAVARelationList(avaList, 1)) {
    std::fprintf(stderr, "a relation list could not be saved again\n");
    std::exit(1);
  }
  if (mv::ListVersions(costList).size() != 1 || mv::ListVersions(avaList).size() != 1) {
    std::fprintf(stderr, "History does not keep one version of each list\n");
    std::exit(1);
  }
}

mv::ReportTexts Texts() {
  mv::ReportTexts texts;
  for (int i = 1; i <= mv::kReportTextCount; ++i) texts.text[i] = mv::UniString::Printf("Text %d of the report", i);
  texts.text[mv::kSummaryFileLines] = mv::UniString::FromUtf8("%T: %ld");
  texts.decimalMark = u',';
  return texts;
}

void Counters(benchmark::State& state) {
  state.counters["links"] = static_cast<double>(mv::costLinks.relations.size() + mv::avaLinks.relations.size());
}

void BM_LinkReport(benchmark::State& state) {
  SetUpProject(static_cast<int>(state.range(0)));
  const mv::ReportTexts texts = Texts();
  size_t lines = 0;
  for (auto _ : state) {
    mv::ReportOutcome outcome = mv::WriteLinkReport(texts);
    lines = 0;
    for (const mv::WrittenFile& f : outcome.files) {
      if (!f.written) state.SkipWithError("a file of the report was not written");
      lines += f.lines;
    }
  }
  Counters(state);
  state.counters["lines"] = static_cast<double>(lines);
}

// Changes.csv alone, the report's part that reads both lists and the
// versions History kept of them.
void BM_ChangesCsv(benchmark::State& state) {
  SetUpProject(static_cast<int>(state.range(0)));
  const mv::Location folder = mv::costLinks.dataFolder;
  const std::vector<mv::SideListPlace> sides = {
      {mv::LinkSide::kCost, folder, mv::RelationListIn(folder, mv::kCostRelationFileItem)},
      {mv::LinkSide::kAVA, folder, mv::RelationListIn(folder, mv::kAvaRelationFileItem)}};
  size_t lines = 0;
  for (auto _ : state) {
    std::vector<mv::CsvFileWritten> written;
    if (!mv::WriteChangesCsv(sides, written) || written.size() != 1) state.SkipWithError("Changes.csv not written");
    lines = written.empty() ? 0 : written[0].lines;
  }
  Counters(state);
  state.counters["lines"] = static_cast<double>(lines);
}

// Every name's scripts of both sides, built as generation builds them.
void BM_AllScripts(benchmark::State& state) {
  int names = static_cast<int>(state.range(0));
  SetUpProject(names);
  size_t units = 0;
  for (auto _ : state) {
    units = 0;
    for (int n = 0; n < names; ++n) {
      mv::UniString cost, ava;
      if (!mv::BuildCostPropertyScript(CostName(n), cost) || !mv::BuildAVAPropertyScript(AvaName(n), ava))
        state.SkipWithError("the set could not be read");
      units += cost.Length() + ava.Length();
    }
    benchmark::DoNotOptimize(units);
  }
  Counters(state);
}

// The floor: as many lines of the same fields, formatted with snprintf from
// plain C strings and written with fwrite into one file.
void BM_FloorSnprintfFwrite(benchmark::State& state) {
  int names = static_cast<int>(state.range(0));
  SetUpProject(names);
  const size_t lines = static_cast<size_t>(names) * kLinksPerName * 2 + kCostEntries + names * kItemsPerName;
  const std::string path = (benchProject / "floor.csv").string();
  char line[512];
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) state.SkipWithError("the floor's file cannot be made");
    for (size_t i = 0; i < lines && out; ++i) {
      int n = std::snprintf(line, sizeof line, "LV %03zu Rohbau.txt;%02zu.%04zu;Mauerwerk Position %zu;%s;m2;m2;1,05;%s %07zu;Wall;%s\r\n",
                            i / 1000, i / 1000, i % 1000, i % 1000,
                            "Kalksandstein 24 cm, „Mörtelgruppe IIa“ – einschließlich Anschlüsse, 12,50 €", "LV Wand", i / 20,
                            "Wall surface, side A");
      std::fwrite(line, 1, static_cast<size_t>(n), out);
    }
    if (out) std::fclose(out);
  }
  Counters(state);
}

// Size by size, the three side by side: a project is set up once for each
// size (generating its property objects takes minutes at the largest).
void Register() {
  for (int names : {100, 1'000, 10'000}) {
    for (auto [label, run] : {std::pair{"BM_LinkReport", &BM_LinkReport}, std::pair{"BM_ChangesCsv", &BM_ChangesCsv},
                              std::pair{"BM_AllScripts", &BM_AllScripts},
                              std::pair{"BM_FloorSnprintfFwrite", &BM_FloorSnprintfFwrite}}) {
      auto* b = benchmark::RegisterBenchmark(label, run)->Arg(names)->Unit(benchmark::kMillisecond)->UseRealTime();
      bench_stats::MinMax(b);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The host goes before its folder, while everything it uses still lives.
  mv::ResetHostTable();
  benchHost.reset();
  std::error_code ec;
  if (!benchProject.empty()) std::filesystem::remove_all(benchProject, ec);
  return 0;
}
