// The definition file reader on each system it ships on, built for Linux and
// for Windows (run there, or under Wine) from this one source, with nothing
// but the standard library beside the module: the same 500,000 items in 20
// files as bench_ava_load, read warm again and again, each read beside the
// floor (each file read with fopen + fread into one reused malloc'd buffer,
// its lines counted with memchr: nothing of the module's), the two
// alternating. Prints min / median / max of each and the ratio of the
// medians; comparing two systems means running the two builds side by side.
// Usage: merivo_bench_reader_systems [rounds] [texts] [sse2]
//   texts: every item text is asked for its UTF-16 units (View) in each read
//   sse2:  the vector passes narrowed to SSE2 (no AVX2, no table lookup in
//          vectors), to compare with the widest pass
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "ava_bench_data.h"
#include "base/cpu_features.h"
#include "files/definition_files.h"
#include "model/item_index.h"
#include "model/records.h"

namespace {

constexpr int kFiles = 20;
constexpr int kItemsPerFile = 25'000;

// The floor: one buffer for the largest file, reused from file to file.
long long ReadAndCountLines(const std::vector<std::string>& paths) {
  char* buffer = nullptr;
  size_t capacity = 0;
  long long lines = 0;
  for (const std::string& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0) {
      std::fclose(file);
      return -1;
    }
    if (static_cast<size_t>(size) > capacity) {
      std::free(buffer);
      buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
      capacity = buffer ? static_cast<size_t>(size) : 0;
    }
    const size_t got = buffer ? std::fread(buffer, 1, static_cast<size_t>(size), file) : 0;
    std::fclose(file);
    for (const char* p = buffer; const void* lf = std::memchr(p, '\n', static_cast<size_t>(buffer + got - p));) {
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
  }
  std::free(buffer);
  return lines;
}

#if defined(_WIN32)
// The same floor through the system's own calls: CreateFileW + ReadFile into
// one reused buffer, and a view of the file mapped and scanned (no copy).
long long ReadFileAndCountLines(const std::vector<std::string>& paths, bool mapped) {
  char* buffer = nullptr;
  size_t capacity = 0;
  long long lines = 0;
  for (const std::string& path : paths) {
    const std::wstring wide = std::filesystem::path(path).wstring();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    const size_t n = static_cast<size_t>(size.QuadPart);
    const char* text = nullptr;
    HANDLE mapping = nullptr;
    size_t got = 0;
    if (mapped) {
      mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
      text = mapping ? static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
      got = text ? n : 0;
    } else {
      if (n > capacity) {
        std::free(buffer);
        buffer = static_cast<char*>(std::malloc(n));
        capacity = buffer ? n : 0;
      }
      DWORD read = 0;
      if (buffer && ReadFile(file, buffer, static_cast<DWORD>(n), &read, nullptr)) got = read;
      text = buffer;
    }
    for (const char* p = text; p && got > 0;) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(text + got - p));
      if (!lf) break;
      p = static_cast<const char*>(lf) + 1;
      ++lines;
    }
    if (mapped && text) UnmapViewOfFile(text);
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
  }
  std::free(buffer);
  return lines;
}
#endif

struct Spread {
  double min, median, max;
};
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  bool texts = false;
  for (int k = 2; k < argc; ++k) {
    if (std::strcmp(argv[k], "texts") == 0) texts = true;
    if (std::strcmp(argv[k], "sse2") == 0) mv::NarrowVectorPassesToSse2(true);
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("merivo-bench-systems-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const ava_bench::Written written = ava_bench::WriteDefinitionFiles(folder, std::vector<int>(kFiles, kItemsPerFile));
  mv::avaLinks.defFiles = ava_bench::Definitions(folder, kFiles);
  std::vector<std::string> paths;
  for (int f = 1; f <= kFiles; ++f) paths.push_back((folder / ava_bench::FileName(f)).string());

  std::vector<double> reader, floor, readFile, mappedView;
  bool right = true;
  // One round unmeasured: the files come into the page cache.
  for (int round = -1; round < rounds; ++round) {
    mv::avaLinks.items.clear();
    mv::AVAItemsChanged();
    auto start = std::chrono::steady_clock::now();
    right = mv::ReadAllAVADefinitionFiles() && right;
    if (texts) right = right && ava_bench::WidenEveryItemText() > 0;
    const double read = Milliseconds(start);
    right = right && mv::avaLinks.items.size() == static_cast<size_t>(kFiles) * kItemsPerFile;
    start = std::chrono::steady_clock::now();
    right = ReadAndCountLines(paths) == static_cast<long long>(kFiles) * kItemsPerFile && right;
    const double plain = Milliseconds(start);
#if defined(_WIN32)
    start = std::chrono::steady_clock::now();
    right = ReadFileAndCountLines(paths, false) == static_cast<long long>(kFiles) * kItemsPerFile && right;
    const double system = Milliseconds(start);
    start = std::chrono::steady_clock::now();
    right = ReadFileAndCountLines(paths, true) == static_cast<long long>(kFiles) * kItemsPerFile && right;
    const double view = Milliseconds(start);
    if (round >= 0) {
      readFile.push_back(system);
      mappedView.push_back(view);
    }
#endif
    if (round < 0) continue;
    reader.push_back(read);
    floor.push_back(plain);
  }
  mv::avaLinks.items.clear();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!right) {
    std::fprintf(stderr, "unexpected result\n");
    return 1;
  }
  const Spread r = SpreadOf(reader), f = SpreadOf(floor);
  std::printf("%llu bytes, %.2f bytes of 0x80-0x9F a line, AVX2 %s, %s, %d rounds (ms: min / median / max)\n",
              static_cast<unsigned long long>(written.bytes),
              static_cast<double>(written.marks) / static_cast<double>(written.lines),
              mv::Avx2InUse() ? "used" : "not used", texts ? "every text's units asked for" : "texts not asked for",
              rounds);
  std::printf("reader, warm: %.2f / %.2f / %.2f\n", r.min, r.median, r.max);
  std::printf("floor, warm:  %.2f / %.2f / %.2f\n", f.min, f.median, f.max);
  std::printf("reader / floor (medians): %.2f\n", r.median / f.median);
  if (!readFile.empty()) {
    const Spread a = SpreadOf(readFile), b = SpreadOf(mappedView);
    std::printf("CreateFileW + ReadFile + memchr, warm: %.2f / %.2f / %.2f\n", a.min, a.median, a.max);
    std::printf("a mapped view + memchr, warm: %.2f / %.2f / %.2f\n", b.min, b.median, b.max);
  }
  return 0;
}
