// Reading the AVA side as a user meets it: 500,000 items in 20 definition
// files (48.5 MB) and an AVA relation list of 100,000 lines.
//
// Each reading is measured twice: warm (the same process reads again and
// again; the files are in the page cache) and as the first read in a fresh
// process (this program starts itself anew for every measurement), and each
// with transparent huge pages allowed and disabled for the process
// (PR_SET_THP_DISABLE; the platform the module ships on gives none unasked).
// Texts count when they are usable as UTF-16: the reader's variant "texts"
// asks every item text for its units where they lie (UniString::View).
// Beside the reader, in the same run, each in its fastest honest form:
//  - the floor: the same files read with open + read into one malloc'd
//    buffer, reused from file to file, and their lines counted with memchr;
//    nothing of the module's;
//  - the floor that keeps the bytes: the same, into one malloc'd block of all
//    the files' size, each file in its own part (the memory any reader that
//    keeps the texts takes);
//  - the CSV parser (libfccp) with five reused strings (no row kept), and
//    keeping every row as five strings;
//  - std::getline + a split at ';' with five reused strings (no row kept),
//    and keeping every row's texts as std::string (every text usable, as
//    the reader's items are).
// A fresh run is one child process: run with repetitions, the medians are
// those of single first reads. A cold run is a fresh run after the files were
// dropped from the page cache, so that they come from the disk. The fresh runs also report the process's peak
// memory against the files' size, and its minor page faults during the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ava_bench_data.h"
#include "bench_stats.h"
#include "files/definition_files.h"
#include "files/relation_lists.h"
#include "files/text_lines.h"
#include "frame/service_call.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/records.h"

#if MERIVO_BENCH_CSV_PARSER
#include <libfccp/csv.h>
#endif

extern char** environ;

namespace {

constexpr int kFiles = 20;
constexpr int kItemsPerFile = 25'000;
constexpr int kRelationLines = 100'000;
constexpr const char* kSetName = "Leistungen";
const char* const kChildFlag = "--ava-fresh-child";

std::vector<int> Counts() { return std::vector<int>(kFiles, kItemsPerFile); }

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}
uint64_t filesBytes = 0;

// The files' paths as plain strings, for the readers that are not the module.
std::vector<std::string>& Paths() {
  static std::vector<std::string> paths;
  return paths;
}

std::filesystem::path RelationList() { return Folder() / "AvaRelations.txt"; }

// ---- The stand-in host: one list-data set; quantity fields numbered 100 to 183 ----

int32_t SetCount(uint64_t) { return 1; }
int32_t GetSet(uint64_t, MvListDataSetRecord* set) {
  if (!set || set->setIndex != 1) return -1;
  std::strncpy(set->name, kSetName, sizeof set->name - 1);
  return 0;
}
MvHostFunctionTable hostTable{};

std::vector<uint32_t> FieldNumbers() {
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; n < 84; ++n) numbers.push_back(100 + n);
  return numbers;
}

void SetUpAddOn() {
  hostTable.entries[MvHostIndex_GetListDataSetCount] = reinterpret_cast<MvHostAnyFn>(&SetCount);
  hostTable.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&GetSet);
  mv::ReceiveHostTable(&hostTable);
  mv::quantityFields.clear();
  for (uint32_t n : FieldNumbers()) mv::quantityFields.push_back(mv::MengenfeldRec{{}, {}, {}, 0, n});
  mv::avaLinks.defFiles = ava_bench::Definitions(Folder(), kFiles);
  // The data folder of both sides, and the module's resources that name the
  // relation lists, as a first use leaves them.
  mv::avaLinks.dataFolder = mv::costLinks.dataFolder = mv::Location::FromUtf8Path(Folder().string());
  mv::avaLinks.listDataSet = mv::costLinks.listDataSet = 1;
  if (mv::ResourceModule() == MV_NO_RES_MODULE)
    mv::SetResourceModule(
        mv::OpenModuleResources(mv::UniString::FromUtf8((std::filesystem::path(MERIVO_BIN_DIR) / "merivo.so").string())));
  Paths().clear();
  for (int f = 1; f <= kFiles; ++f) Paths().push_back((Folder() / ava_bench::FileName(f)).string());
}

void Forget() {
  mv::avaLinks.items.clear();
  mv::avaLinks.items.shrink_to_fit();
  mv::AVAItemsChanged();
  mv::avaLinks.relations.clear();
  mv::avaLinks.relations.shrink_to_fit();
  mv::avaLinks.unmatchedLines.clear();
}

// ---- What is measured ------------------------------------------------------------

enum Op : int {
  kReaderTexts,
  kReader,
  kReadAndMemchr,
  kCsvReused,
  kCsvTable,
  kGetlineReused,
  kGetlineTable,
  kServiceLoad,
  kKeptBytesMemchr,
  kOpCount
};
const char* const kOpNames[] = {"reader-texts",   "reader",        "read-memchr",  "csv-reused",       "csv-table",
                                "getline-reused", "getline-table", "service-load", "kept-read-memchr"};
constexpr bool IsCsvOp(int op) { return op == kCsvReused || op == kCsvTable; }

// The floor: each file read whole with open + read into one buffer (malloc'd
// once for the largest file, reused from file to file), and its lines
// counted with memchr.
int64_t ReadAndCountLines() {
  char* buffer = nullptr;
  size_t capacity = 0;
  int64_t lines = 0;
  for (const std::string& path : Paths()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      ::close(fd);
      return -1;
    }
    size_t size = static_cast<size_t>(info.st_size);
    if (size > capacity) {
      std::free(buffer);
      buffer = static_cast<char*>(std::malloc(size));
      capacity = buffer ? size : 0;
      if (!buffer) {
        ::close(fd);
        return -1;
      }
    }
    size_t got = 0;
    for (ssize_t n; got < size && (n = ::read(fd, buffer + got, size - got)) > 0;) got += static_cast<size_t>(n);
    ::close(fd);
    const char* p = buffer;
    const char* end = buffer + got;
    while (const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
  }
  std::free(buffer);
  return lines;
}

// The floor of a reader that keeps the texts: every file read into its part of
// one malloc'd block of all the files' size, and its lines counted with memchr;
// nothing of the module's. The block is kept, as a reader keeps its texts, and
// reused by the next run of the same process (a warm reload writes into memory
// it already has); a fresh process takes all of its pages from the kernel.
int64_t ReadKeepingBytesAndCountLines() {
  static char* block = nullptr;
  static size_t capacity = 0;
  std::vector<int> fds;
  std::vector<size_t> sizes;
  size_t total = 0;
  int64_t lines = 0;
  bool ok = true;
  for (const std::string& path : Paths()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      if (fd >= 0) ::close(fd);
      ok = false;
      break;
    }
    fds.push_back(fd);
    sizes.push_back(static_cast<size_t>(info.st_size));
    total += static_cast<size_t>(info.st_size);
  }
  if (ok && total > capacity) {
    std::free(block);
    block = static_cast<char*>(std::malloc(total));
    capacity = block ? total : 0;
    ok = block != nullptr;
  }
  size_t at = 0;
  for (size_t k = 0; k < fds.size(); ++k) {
    size_t got = 0;
    for (ssize_t n; ok && got < sizes[k] && (n = ::read(fds[k], block + at + got, sizes[k] - got)) > 0;)
      got += static_cast<size_t>(n);
    ::close(fds[k]);
    const char* p = block + at;
    const char* end = p + got;
    while (ok && p < end) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!lf) break;
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    at += got;
  }
  benchmark::DoNotOptimize(block);
  return ok ? lines : -1;
}

// Splits `line` (its CR, if any, dropped) at ';' into `fields`; false unless
// it has exactly five.
bool SplitLine(const std::string& line, std::array<std::string, 5>& fields) {
  size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') --length;
  size_t start = 0;
  for (size_t f = 0; f < 5; ++f) {
    size_t stop = f < 4 ? line.find(';', start) : length;
    if (stop == std::string::npos || stop > length) return false;
    fields[f].assign(line, start, stop - start);
    start = stop + 1;
  }
  return line.find(';', start) >= length;
}

// std::getline + a split; `keep` adds every row's five texts to a table.
bool GetlineRead(bool keep) {
  std::vector<std::array<std::string, 5>> table;
  std::array<std::string, 5> row;
  std::string line;
  size_t rows = 0;
  for (const std::string& path : Paths()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    while (std::getline(in, line)) {
      if (!SplitLine(line, row)) return false;
      if (keep)
        table.push_back(row);
      else
        benchmark::DoNotOptimize(row[4].data());
      ++rows;
    }
  }
  benchmark::DoNotOptimize(table.data());
  return rows == static_cast<size_t>(kFiles) * kItemsPerFile && (!keep || table.size() == rows);
}

// One run of an operation; false when its result is not the expected one.
bool RunOp(Op op) {
  switch (op) {
    case kReaderTexts:
    case kReader: {
      if (!mv::ReadAllAVADefinitionFiles()) return false;
      if (op == kReaderTexts) benchmark::DoNotOptimize(ava_bench::WidenEveryItemText());
      return mv::avaLinks.items.size() == static_cast<size_t>(kFiles) * kItemsPerFile;
    }
    case kReadAndMemchr:
      return ReadAndCountLines() == static_cast<int64_t>(kFiles) * kItemsPerFile;
    case kKeptBytesMemchr:
      return ReadKeepingBytesAndCountLines() == static_cast<int64_t>(kFiles) * kItemsPerFile;
    case kCsvReused:
    case kCsvTable: {
#if MERIVO_BENCH_CSV_PARSER
      const bool keep = op == kCsvTable;
      std::vector<std::array<std::string, 5>> table;
      std::array<std::string, 5> row;
      size_t rows = 0;
      for (const std::string& path : Paths()) {
        io::CSVReader<5, io::trim_chars<>, io::no_quote_escape<';'>> in(path);
        in.set_header("key", "text1", "text2", "text3", "factor");
        while (in.read_row(row[0], row[1], row[2], row[3], row[4])) {
          if (keep)
            table.push_back(row);
          else
            benchmark::DoNotOptimize(row[4].data());
          ++rows;
        }
      }
      benchmark::DoNotOptimize(table.data());
      return rows == static_cast<size_t>(kFiles) * kItemsPerFile && (!keep || table.size() == rows);
#else
      return false;
#endif
    }
    case kGetlineReused:
    case kGetlineTable:
      return GetlineRead(op == kGetlineTable);
    case kServiceLoad: {
      // The first service call's reading (ReadRelationListsAndDefinitionFiles):
      // the cost list of the data folder (none there), the definition files,
      // then the AVA relation list matched against their items.
      mv::ReadRelationListsAndDefinitionFiles();
      return mv::avaLinks.items.size() == static_cast<size_t>(kFiles) * kItemsPerFile &&
             mv::avaLinks.relations.size() == static_cast<size_t>(kRelationLines) &&
             mv::avaLinks.unmatchedLines.empty();
    }
    default:
      return false;
  }
}

void SetHugePages(bool on) { prctl(PR_SET_THP_DISABLE, on ? 0 : 1, 0, 0, 0); }

// The peak resident size of this process's memory so far (VmHWM; unlike
// ru_maxrss it starts anew with the program, not with the parent's figure).
long MaxRssKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The child: one run, then "<seconds> <peak kB before> <peak kB after> <minor faults>".
int RunChild(int argc, char** argv) {
  if (argc < 5) return 2;
  Op op = static_cast<Op>(std::stoi(argv[2]));
  SetHugePages(std::stoi(argv[3]) != 0);
  Folder() = argv[4];
  SetUpAddOn();
  long before = MaxRssKb();
  long faultsBefore = MinorFaults();
  auto start = std::chrono::steady_clock::now();
  bool ok = RunOp(op);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long faults = MinorFaults() - faultsBefore;
  long after = MaxRssKb();
  std::printf("%.9f %ld %ld %ld\n", seconds, before, after, faults);
  return ok ? 0 : 1;
}

struct ChildResult {
  bool ok = false;
  double seconds = 0;
  long rssBefore = 0, rssAfter = 0;
  long faults = 0;
};

ChildResult RunFresh(Op op, bool hugePages) {
  ChildResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string opText = std::to_string(op), hp = hugePages ? "1" : "0", folder = Folder().string();
  std::string self = "/proc/self/exe";
  char* args[] = {self.data(), const_cast<char*>(kChildFlag), opText.data(), hp.data(), folder.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  result.ok = std::sscanf(text.c_str(), "%lf %ld %ld %ld", &result.seconds, &result.rssBefore, &result.rssAfter,
                          &result.faults) == 4;
  return result;
}

// ---- The benchmarks: op x {warm, fresh} x {huge pages on, off} -------------------------

// Warm: the same process reads again and again, as a reload does: the tables
// keep their capacity. Dropping the last run's items and relations is not
// timed (a reload does it, but it is no part of reading).
void BM_Warm(benchmark::State& state) {
  Op op = static_cast<Op>(state.range(0));
  SetHugePages(state.range(1) != 0);
  Forget();
  for (auto _ : state) {
    state.PauseTiming();
    mv::avaLinks.items.clear();
    mv::AVAItemsChanged();
    mv::avaLinks.relations.clear();
    mv::avaLinks.unmatchedLines.clear();
    state.ResumeTiming();
    if (!RunOp(op)) {
      state.SkipWithError("unexpected result");
      break;
    }
  }
  Forget();
  SetHugePages(true);
  state.SetLabel(std::string(kOpNames[op]) + (state.range(1) ? ", huge pages" : ", no huge pages"));
}

void BM_Fresh(benchmark::State& state) {
  Op op = static_cast<Op>(state.range(0));
  double peak = 0;
  double faults = 0;
  for (auto _ : state) {
    ChildResult r = RunFresh(op, state.range(1) != 0);
    if (!r.ok) {
      state.SkipWithError("the child run failed");
      break;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, static_cast<double>(r.rssAfter - r.rssBefore) * 1024.0 / static_cast<double>(filesBytes));
    faults = std::max(faults, static_cast<double>(r.faults));
  }
  state.counters["peak/files"] = peak;
  state.counters["minor faults"] = faults;
  state.SetLabel(std::string(kOpNames[op]) + (state.range(1) ? ", huge pages" : ", no huge pages"));
}

// Cold: the files are dropped from the page cache before each fresh run
// (written out, then posix_fadvise POSIX_FADV_DONTNEED on each of them; the
// machine's other files stay cached), so that the run reads them from the
// disk. "resident pages" counts the files' pages still cached when the child
// starts (mincore), the most of any repetition: 0 when the drop worked.
long DropFromPageCache() {
  std::vector<std::string> paths = Paths();
  paths.push_back(RelationList().string());
  long resident = 0;
  for (const std::string& path : paths) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      const size_t size = static_cast<size_t>(info.st_size);
      void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((size + page - 1) / page);
        if (::mincore(map, size, in.data()) == 0)
          for (unsigned char b : in) resident += b & 1;
        ::munmap(map, size);
      }
    }
    ::close(fd);
  }
  return resident;
}

void BM_Cold(benchmark::State& state) {
  Op op = static_cast<Op>(state.range(0));
  long resident = 0;
  for (auto _ : state) {
    resident = std::max(resident, DropFromPageCache());
    ChildResult r = RunFresh(op, true);
    if (!r.ok) {
      state.SkipWithError("the child run failed");
      break;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["resident pages"] = static_cast<double>(resident);
  state.SetLabel(std::string(kOpNames[op]) + ", cold page cache");
}

void Ops(benchmark::internal::Benchmark* b) {
  for (int op = 0; op < kOpCount; ++op) {
#if !MERIVO_BENCH_CSV_PARSER
    if (IsCsvOp(op)) continue;
#endif
    for (int hp : {1, 0}) b->Args({op, hp});
  }
}
BENCHMARK(BM_Warm)->Apply(Ops)->Apply(bench_stats::MinMax)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fresh)
    ->Apply(Ops)
    ->Apply(bench_stats::MinMax)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_Cold)
    ->Arg(kServiceLoad)
    ->Arg(kReaderTexts)
    ->Arg(kReadAndMemchr)
    ->Apply(bench_stats::MinMax)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The relation list alone, matched against the items already read; the item
// index is built anew in every run.
void BM_RelationListMatch(benchmark::State& state) {
  SetHugePages(state.range(0) != 0);
  Forget();
  if (!mv::ReadAllAVADefinitionFiles()) state.SkipWithError("items not read");
  mv::Location list = mv::Location::FromUtf8Path(RelationList().string());
  for (auto _ : state) {
    mv::AVAItemsChanged();
    bool unmatched = true;
    if (!mv::ReadAVARelationList(list, &unmatched) || unmatched ||
        mv::avaLinks.relations.size() != static_cast<size_t>(kRelationLines)) {
      state.SkipWithError("unexpected result");
      break;
    }
  }
  Forget();
  SetHugePages(true);
  state.SetLabel(state.range(0) ? "huge pages" : "no huge pages");
}
BENCHMARK(BM_RelationListMatch)
    ->Arg(1)
    ->Arg(0)
    ->Apply(bench_stats::MinMax)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return RunChild(argc, argv);
  Folder() = std::filesystem::temp_directory_path() / ("merivo-bench-ava-" + std::to_string(getpid()));
  ava_bench::Written written = ava_bench::WriteDefinitionFiles(Folder(), Counts());
  filesBytes = written.bytes;
  std::fprintf(stderr, "Definition files: %d of %d items, %llu bytes, %.2f bytes of 0x80-0x9F a line\n", kFiles, kItemsPerFile,
              static_cast<unsigned long long>(written.bytes),
              static_cast<double>(written.marks) / static_cast<double>(written.lines));
  ava_bench::WriteRelationList(RelationList(), kSetName, Counts(), kRelationLines, FieldNumbers());
  SetUpAddOn();
  benchmark::Initialize(&argc, argv);
  if (!benchmark::ReportUnrecognizedArguments(argc, argv)) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
