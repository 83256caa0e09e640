// merivo-load-cycles: loads, uses and unloads the add-on's module many times
// in one host process, as a plugin validator does: each cycle is a whole
// session of merivo-host (the system loader opens the module, the entry
// points run, the script drives the dialogs, the module is unloaded and
// closed) on a fresh copy of the project. Every session must pass, and after
// a hundred cycles of warming up (the loader's and the allocator's tables
// grow to their size) the process must hold no more open files than then,
// and no more mappings, mapped memory and heap in use but for what the
// allocator moves by itself (below): a module (or host) that leaks a
// descriptor, stays mapped after it was closed or keeps memory from each
// session shows up here. Memory that nothing points
// to any more is LeakSanitizer's to find (build with -fsanitize=address): the
// process exits through it.
//
// usage: merivo-load-cycles --module PATH --project DIR --script FILE --work DIR [--cycles N] [--warm-up N]
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "session.h"

namespace fs = std::filesystem;

namespace {

struct ProcessUse {
  std::size_t openFiles = 0;
  std::size_t mappings = 0;
  uint64_t mappedBytes = 0;
  uint64_t heapInUse = 0;  // bytes the allocator has handed out and not got back
  bool moduleMapped = false;
};

uint64_t HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

ProcessUse Measure(const std::string& moduleName) {
  ProcessUse use;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    ++use.openFiles;
  }
  if (use.openFiles) --use.openFiles;  // the iterator's own descriptor
  use.heapInUse = HeapInUse();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    ++use.mappings;
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2) use.mappedBytes += to - from;
    if (line.size() >= moduleName.size() &&
        line.compare(line.size() - moduleName.size(), moduleName.size(), moduleName) == 0) {
      use.moduleMapped = true;
    }
  }
  return use;
}

// Under AddressSanitizer the process maps what the sanitizer's allocator and
// quarantine take, which grows by design, and the system allocator's figures
// stand still: only the open files are compared, and LeakSanitizer checks
// the memory at the exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// What may move without anything being kept: the heap in use by a few bytes,
// as buffers that live on (the host's texts, the loader's tables) take a
// slightly longer text; the mapped memory as the allocator's top of the heap
// moves with its fragments, and with it a mapping or two. What a cycle keeps
// adds far more over the cycles after the warm-up: a block of memory 32
// bytes at the least, a mapping a page.
constexpr uint64_t kHeapSlack = 4096;
constexpr uint64_t kMappedSlack = uint64_t{1} << 20;
constexpr std::size_t kMappingsSlack = 4;

std::string Describe(const ProcessUse& use) {
  return std::to_string(use.openFiles) + " open files, " + std::to_string(use.mappings) + " mappings, " +
         std::to_string(use.mappedBytes / 1024) + " KiB mapped, " + std::to_string(use.heapInUse) +
         " bytes of heap in use";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path module, project, script, work;
  int cycles = 1000, warmUp = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--module") {
      module = fs::absolute(argv[i + 1]);
    } else if (arg == "--project") {
      project = fs::absolute(argv[i + 1]);
    } else if (arg == "--script") {
      script = fs::absolute(argv[i + 1]);
    } else if (arg == "--work") {
      work = fs::absolute(argv[i + 1]);
    } else if (arg == "--cycles") {
      cycles = std::stoi(argv[i + 1]);
    } else if (arg == "--warm-up") {
      warmUp = std::stoi(argv[i + 1]);
    } else {
      module.clear();
      break;
    }
  }
  if (module.empty() || project.empty() || script.empty() || work.empty() || cycles < 1 || warmUp < 1 ||
      warmUp >= cycles) {
    std::cerr << "usage: merivo-load-cycles --module PATH --project DIR --script FILE --work DIR [--cycles N] "
                 "[--warm-up N]\n";
    return 2;
  }
  const std::string moduleName = module.filename().string();
  ProcessUse afterWarmUp;
  ProcessUse before = Measure(moduleName);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const fs::path copy = work / "project";
    fs::remove_all(copy);
    fs::create_directories(work);
    fs::copy(project, copy, fs::copy_options::recursive);
    merivo::host::SessionOptions options;
    options.module = module;
    options.project = copy;
    options.script = script;
    std::ostringstream out, err;
    int exitCode = 0;
    {
      merivo::host::Session session(options, out, err);
      exitCode = session.Run();
    }
    if (exitCode != 0) {
      std::cout << out.str() << err.str();
      std::cerr << "cycle " << cycle << ": the session ended with exit " << exitCode << '\n';
      return 1;
    }
    ProcessUse now = Measure(moduleName);
    if (now.moduleMapped) {
      std::cerr << "cycle " << cycle << ": the module is still mapped after it was closed\n";
      return 1;
    }
    if (cycle == warmUp) afterWarmUp = now;
    if (cycle == 1 || cycle == warmUp || cycle % 100 == 0 || cycle == cycles || std::getenv("MERIVO_CYCLES_VERBOSE")) {
      std::cout << "cycle " << cycle << ": " << Describe(now) << '\n';
    }
    const bool grew = now.openFiles > afterWarmUp.openFiles ||
                      (kMemoryMeasured && (now.mappings > afterWarmUp.mappings + kMappingsSlack ||
                                           now.mappedBytes > afterWarmUp.mappedBytes + kMappedSlack ||
                                           now.heapInUse > afterWarmUp.heapInUse + kHeapSlack));
    if (cycle > warmUp && grew) {
      std::cerr << "cycle " << cycle << ": the process grew since cycle " << warmUp << ": " << Describe(now)
                << ", then " << Describe(afterWarmUp) << '\n';
      return 1;
    }
  }
  fs::remove_all(work);
  std::cout << "load cycles: " << cycles << " sessions passed; before the first: " << Describe(before) << "; "
            << (kMemoryMeasured
                    ? "open files constant, mappings, mapped memory and heap in use within " +
                          std::to_string(kMappingsSlack) + ", " + std::to_string(kMappedSlack / 1024) + " KiB and " +
                          std::to_string(kHeapSlack) + " bytes of cycle " + std::to_string(warmUp) + "'s,"
                    : std::string("open files constant (memory: LeakSanitizer at the exit)"))
            << " from cycle " << warmUp << " to " << cycles << '\n';
  return 0;
}
