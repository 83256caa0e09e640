// Reading definition files and relation lists at scale.
//
// DefinitionFile/*: 500,000 lines, five ';'-separated columns, 49 MB,
// read by ReadAVADefinitionFile into avaLinks.items; beside it the CSV parser
// reading the same file into five strings a line, the whole-file read alone,
// a memchr line scan of the file's bytes in memory, and the floor of
// reading: open + read into one reused malloc'd buffer, then the memchr
// scan.
// AvaRelationList: 100,000 relation lines matched against those items, the
// item index build included.
// CostRelationListSave/0: a save of 100,000 cost relations (ten a name) over
// the list as this session read it; /1: another host changed one name
// meanwhile, so the save reads the list, merges it name by name and writes
// the merged table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <string>

#include "ava_bench_data.h"
#include "bench_stats.h"
#include "files/definition_files.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files/text_lines.h"
#include "host/host_calls.h"
#include "model/item_index.h"
#include "model/records.h"

#if MERIVO_BENCH_CSV_PARSER
#include <libfccp/csv.h>
#endif

namespace {

constexpr int kItemLines = 500'000;
constexpr int kRelationLines = 100'000;
constexpr const char* kSetName = "Leistungen";

// The first call creates the folder and later calls return the same path. The random suffix keeps
// simultaneous runs apart; main removes the folder.
std::filesystem::path BenchFolder() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("merivo-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

std::string KeyOf(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "%02d.%03d.%04d", i / 100000, (i / 1000) % 100, i % 1000);
  return key;
}

// The definition file: key;text1;text2;text3;factor, CR LF, 97 bytes a line,
// with the texts the AVA benchmarks use (about two bytes of 0x80-0x9F a line).
const std::filesystem::path& DefinitionFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path p = BenchFolder() / "items.txt";
    std::mt19937 random(1);
    std::string text;
    text.reserve(kItemLines * 104);
    for (int i = 0; i < kItemLines; ++i) text += ava_bench::ItemLine(random, KeyOf(i));
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }();
  return path;
}

mv::AVADefFileRec Definition() { return ava_bench::KeyedDefinition(DefinitionFile()); }

// clear alone may keep the storage; shrink_to_fit asks for its release, so the next read has to
// build the table up again. An item index made for the old items no longer fits, hence the last
// call.
void ClearItems() {
  mv::avaLinks.items.clear();
  mv::avaLinks.items.shrink_to_fit();
  mv::AVAItemsChanged();
}

void BM_DefinitionFile_Merivo(benchmark::State& state) {
  mv::AVADefFileRec def = Definition();
  for (auto _ : state) {
    state.PauseTiming();
    ClearItems();
    state.ResumeTiming();
    if (!mv::ReadAVADefinitionFile(def)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(mv::avaLinks.items.data());
  }
  if (mv::avaLinks.items.size() != static_cast<size_t>(kItemLines)) state.SkipWithError("wrong item count");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DefinitionFile())));
  state.counters["lines"] = static_cast<double>(mv::avaLinks.items.size());
  ClearItems();
}
BENCHMARK(BM_DefinitionFile_Merivo)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

#if MERIVO_BENCH_CSV_PARSER
void BM_DefinitionFile_CsvParser(benchmark::State& state) {
  const std::string path = DefinitionFile().string();
  int64_t lines = 0;
  for (auto _ : state) {
    io::CSVReader<5, io::trim_chars<>, io::no_quote_escape<';'>> in(path);
    in.set_header("key", "text1", "text2", "text3", "factor");
    std::string key, text1, text2, text3, factor;
    lines = 0;
    while (in.read_row(key, text1, text2, text3, factor)) {
      benchmark::DoNotOptimize(factor.data());
      ++lines;
    }
  }
  if (lines != kItemLines) state.SkipWithError("wrong line count");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DefinitionFile())));
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_DefinitionFile_CsvParser)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, keeping every row in a table as the item reader does.
void BM_DefinitionFile_CsvParserIntoTable(benchmark::State& state) {
  const std::string path = DefinitionFile().string();
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::array<std::string, 5>> table;
    state.ResumeTiming();
    io::CSVReader<5, io::trim_chars<>, io::no_quote_escape<';'>> in(path);
    in.set_header("key", "text1", "text2", "text3", "factor");
    std::array<std::string, 5> row;
    while (in.read_row(row[0], row[1], row[2], row[3], row[4])) table.push_back(row);
    rows = table.size();
    benchmark::DoNotOptimize(table.data());
    state.PauseTiming();
    table = {};
    state.ResumeTiming();
  }
  if (rows != static_cast<size_t>(kItemLines)) state.SkipWithError("wrong line count");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DefinitionFile())));
}
BENCHMARK(BM_DefinitionFile_CsvParserIntoTable)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Copying a table of 500,000 items that is already read: what building the
// records alone costs (six texts an item, slices of the file's block), without
// any reading.
void BM_DefinitionFile_ItemTableCopy(benchmark::State& state) {
  ClearItems();
  if (!mv::ReadAVADefinitionFile(Definition())) {
    state.SkipWithError("not read");
    return;
  }
  for (auto _ : state) {
    mv::AVAItemTable copy = mv::avaLinks.items;
    benchmark::DoNotOptimize(copy.data());
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
  }
  ClearItems();
}
BENCHMARK(BM_DefinitionFile_ItemTableCopy)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's first step alone: the whole file into a new buffer, as the
// item table's texts keep it.
void BM_DefinitionFile_ReadWholeFile(benchmark::State& state) {
  const mv::Location location = mv::Location::FromUtf8Path(DefinitionFile().string());
  for (auto _ : state) {
    std::optional<mv::TextBuffer> buffer = mv::ReadWholeFile(location);
    if (!buffer) {
      state.SkipWithError("not read");
      break;
    }
    benchmark::DoNotOptimize(buffer->Begin());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(DefinitionFile())));
}
BENCHMARK(BM_DefinitionFile_ReadWholeFile)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DefinitionFile_MemchrLineScan(benchmark::State& state) {
  std::optional<mv::TextBuffer> buffer = mv::ReadWholeFile(mv::Location::FromUtf8Path(DefinitionFile().string()));
  if (!buffer) {
    state.SkipWithError("not read");
    return;
  }
  int64_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const char* p = buffer->Begin();
    const char* end = buffer->End();
    while (p < end) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!lf) break;
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  if (lines != kItemLines) state.SkipWithError("wrong line count");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer->Length()));
}
BENCHMARK(BM_DefinitionFile_MemchrLineScan)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of reading: the file read with open + read into one malloc'd
// buffer (reused from run to run, as the reader reuses its block), its lines
// counted with memchr; nothing of the module's.
void BM_DefinitionFile_PlainReadMemchr(benchmark::State& state) {
  const std::string path = DefinitionFile().string();
  const size_t size = static_cast<size_t>(std::filesystem::file_size(DefinitionFile()));
  std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(size)), &std::free);
  char* buffer = block.get();
  int64_t lines = 0;
  for (auto _ : state) {
    int fd = buffer ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
      state.SkipWithError("not read");
      break;
    }
    size_t got = 0;
    for (ssize_t n; got < size && (n = ::read(fd, buffer + got, size - got)) > 0;) got += static_cast<size_t>(n);
    ::close(fd);
    lines = 0;
    const char* p = buffer;
    const char* end = buffer + got;
    while (const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  if (lines != kItemLines) state.SkipWithError("wrong line count");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_DefinitionFile_PlainReadMemchr)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's list-data sets, as the benchmark's stand-in host answers them.
int32_t SetCount(uint64_t) { return 1; }
// Sets are numbered from 1; a null record or another number gets an error. The parameters have to
// match the host's function type, since the cast into the table hides a mismatch from the
// compiler.
int32_t GetSet(uint64_t, MvListDataSetRecord* set) {
  if (!set || set->setIndex != 1) return -1;
  std::strncpy(set->name, kSetName, sizeof set->name - 1);
  return 0;
}

void BM_AvaRelationList(benchmark::State& state) {
  MvHostFunctionTable table{};
  table.entries[MvHostIndex_GetListDataSetCount] = reinterpret_cast<MvHostAnyFn>(&SetCount);
  table.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&GetSet);
  mv::ReceiveHostTable(&table);
  mv::quantityFields.clear();
  for (uint32_t n = 0; n < 84; ++n) mv::quantityFields.push_back(mv::MengenfeldRec{{}, {}, {}, 0, 100 + n});
  ClearItems();
  if (!mv::ReadAVADefinitionFile(Definition())) {
    state.SkipWithError("items not read");
    return;
  }

  std::filesystem::path list = BenchFolder() / "ava-relations.txt";
  {
    std::mt19937 random(2);
    std::string text = std::string(kSetName) + "\r\n";
    for (int i = 0; i < kRelationLines; ++i)
      text += "Objekt_" + std::to_string(i / 10) + ';' + std::to_string(100 + random() % 84) + ';' +
              KeyOf(static_cast<int>(random() % kItemLines)) + ";items.txt\r\n";
    std::ofstream(list, std::ios::binary) << text;
  }
  mv::Location location = mv::Location::FromUtf8Path(list.string());
  for (auto _ : state) {
    mv::AVAItemsChanged();  // each run builds the item index anew
    bool unmatched = true;
    if (!mv::ReadAVARelationList(location, &unmatched) || unmatched) state.SkipWithError("not read");
  }
  if (mv::avaLinks.relations.size() != static_cast<size_t>(kRelationLines)) state.SkipWithError("wrong relation count");
  state.counters["relations"] = static_cast<double>(mv::avaLinks.relations.size());
  mv::avaLinks.relations.clear();
  ClearItems();
  mv::ResetHostTable();
}
BENCHMARK(BM_AvaRelationList)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CostRelationListSave(benchmark::State& state) {
  MvHostFunctionTable table{};
  table.entries[MvHostIndex_GetListDataSetCount] = reinterpret_cast<MvHostAnyFn>(&SetCount);
  table.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&GetSet);
  mv::ReceiveHostTable(&table);
  mv::quantityFields.clear();
  for (uint32_t n = 0; n < 84; ++n) mv::quantityFields.push_back(mv::MengenfeldRec{{}, {}, {}, 0, 100 + n});
  const bool changedElsewhere = state.range(0) != 0;

  std::filesystem::path list = BenchFolder() / "cost-relations.txt";
  std::mt19937 random(3);
  std::string text = std::string(kSetName) + "\r\n";
  for (int i = 0; i < kRelationLines; ++i)
    text += "Objekt_" + std::to_string(i / 10) + ';' + std::to_string(1 + random() % 500) + ';' +
            std::to_string(100 + random() % 84) + ";1.00\r\n";
  const std::string elsewhere = text + "Objekt_0;1;100;9.00\r\n";
  mv::Location location = mv::Location::FromUtf8Path(list.string());
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(list, std::ios::binary | std::ios::trunc) << text;
    if (!mv::ReadCostRelationList(location)) state.SkipWithError("not read");
    mv::costLinks.relations.back().factor = 2.0;  // a change of this session
    if (changedElsewhere) std::ofstream(list, std::ios::binary | std::ios::trunc) << elsewhere;
    state.ResumeTiming();
    mv::ListSave saved = mv::SaveCostRelationList(location, 1);
    if (!saved || saved.merged != changedElsewhere) state.SkipWithError("not saved as planned");
  }
  state.counters["relations"] = static_cast<double>(mv::costLinks.relations.size());
  mv::costLinks = mv::LinkCostPropertiesRec();
  mv::quantityFields.clear();
  mv::ResetHostTable();
}
BENCHMARK(BM_CostRelationListSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // If no benchmark asked for the folder, this call creates it and then removes it. With the error
  // code, a failed removal neither throws nor changes the exit status.
  std::filesystem::remove_all(BenchFolder(), ec);
  return 0;
}
