// Lists and definition files that change while they are read: each read that
// succeeds holds one whole version of a file that another program replaces,
// and all of a file that holds more than it measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>

#include "files/definition_files.h"
#include "files/relation_lists.h"
#include "files/text_lines.h"
#include "files_test_support.h"
#include "model/item_index.h"

namespace mv {
namespace {

using testing::FakeListDataSetHost;
using testing::ScratchFolder;

constexpr int kLines = 20'000;

// Two versions of a file of kLines lines each, of different lengths: line i
// of version v is made by `line(v, i)`, after the `head` line.
struct Versions {
  std::string bytes[2];
};

Versions MakeVersions(const std::string& head, const std::function<std::string(int, int)>& line) {
  Versions versions;
  for (int v = 0; v < 2; ++v) {
    versions.bytes[v] = head;
    for (int i = 0; i < kLines; ++i) versions.bytes[v] += line(v, i) + "\r\n";
  }
  return versions;
}

// While alive, puts the two versions over `target` in turn, as a program that
// saves a file whole does: a copy written beside it and renamed over it.
class Replacer {
 public:
  Replacer(const ScratchFolder& folder, const std::string& target, const Versions& versions) {
    for (int v = 0; v < 2; ++v) ScratchFolder::WriteTo(folder.PathOf("version" + std::to_string(v)), versions.bytes[v]);
    const std::filesystem::path to = folder.PathOf(target), copy = folder.PathOf("incoming");
    thread_ = std::thread([this, &folder, to, copy] {
      for (int v = 0; !stop_; v = 1 - v) {
        std::error_code ec;
        std::filesystem::remove(copy, ec);
        const std::filesystem::path from = folder.PathOf("version" + std::to_string(v));
        // A second name of the version is the cheapest copy; a copy of its
        // bytes where the system has no such names.
        std::filesystem::create_hard_link(from, copy, ec);
        if (ec) std::filesystem::copy_file(from, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::rename(copy, to, ec);
        if (!ec) replaced_.fetch_add(1);
      }
    });
  }
  ~Replacer() {
    stop_ = true;
    thread_.join();
  }
  int Replaced() const { return replaced_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> replaced_{0};
  std::thread thread_;
};

// One reader: reads the file at a location and tells which whole version it
// found (0 or 1), -1 for a read that succeeded with anything else, and -2 for
// a read that failed.
struct ReaderCase {
  const char* name;
  std::string target;
  std::string head;
  std::function<std::string(int version, int line)> line;
  std::function<int(const Location&, const Versions&)> read;
};

// Which version all `count` values are of: `of(k)` tells the version of
// value k, -1 for neither.
int OneVersion(size_t count, const std::function<int(size_t)>& of) {
  if (count != static_cast<size_t>(kLines)) return -1;
  const int first = of(0);
  for (size_t k = 0; k < count; ++k)
    if (of(k) != first) return -1;
  return first;
}

int VersionOfName(const UniString& name) {
  const std::u16string& units = name.Units();
  return units.rfind(u"Short", 0) == 0 ? 0 : units.rfind(u"ALongerName", 0) == 0 ? 1 : -1;
}

const ReaderCase kReaders[] = {
    {"WholeFile", "list.txt", "",
     [](int v, int i) { return (v == 0 ? "short " : "a longer line ") + std::to_string(i); },
     [](const Location& at, const Versions& versions) {
       std::optional<TextBuffer> buffer = ReadWholeFile(at);
       if (!buffer) return -2;
       for (int v = 0; v < 2; ++v)
         if (buffer->View() == versions.bytes[v]) return v;
       return -1;
     }},
    {"CostRelationList", "CostRelations.txt", "Kostenkatalog\r\n",
     [](int v, int i) { return (v == 0 ? "Short" : "ALongerName") + std::to_string(i) + ";12;3;1.00"; },
     [](const Location& at, const Versions&) {
       costLinks.relations.clear();
       if (!ReadCostRelationList(at)) return -2;
       return OneVersion(costLinks.relations.size(),
                         [](size_t k) { return VersionOfName(costLinks.relations[k].objectName); });
     }},
    {"DefinitionFile", "items.txt", "",
     [](int v, int i) { return "K" + std::to_string(i) + (v == 0 ? ";Short;U;V;1" : ";ALongerName;U;V;1,5"); },
     [](const Location& at, const Versions&) {
       const AVADefFileRec def = testing::KeyedFileSettings(at);
       avaLinks.items.clear();
       AVAItemsChanged();
       if (!ReadAVADefinitionFile(def)) return -2;
       return OneVersion(avaLinks.items.size(),
                         [](size_t k) { return VersionOfName(avaLinks.items[k].text1); });
     }},
};

void PrintTo(const ReaderCase& reader, std::ostream* out) { *out << reader.name; }

class ReplacedWhileRead : public FakeListDataSetHost, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReplacedWhileRead, EverySuccessfulReadHoldsOneWholeVersion) {
  const ReaderCase& reader = GetParam();
  ScratchFolder folder;
  const Versions versions = MakeVersions(reader.head, reader.line);
  ASSERT_NE(versions.bytes[0].size(), versions.bytes[1].size());
  const Location at = folder.Write(reader.target, versions.bytes[0]);
  // Each version reads whole while nothing replaces it.
  ASSERT_EQ(reader.read(at, versions), 0);
  ScratchFolder::WriteTo(folder.PathOf(reader.target), versions.bytes[1]);
  ASSERT_EQ(reader.read(at, versions), 1);

  int whole[2] = {}, failed = 0;
  {
    Replacer replacer(folder, reader.target, versions);
    while (replacer.Replaced() < 2) std::this_thread::yield();
    // A read whose size and bytes came from two versions was one in a few
    // hundred here; the reads stop after half a second all the same.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int read = 0; read < 2000 && std::chrono::steady_clock::now() < end; ++read) {
      const int found = reader.read(at, versions);
      ASSERT_NE(found, -1) << "read " << read << " succeeded with a mix or a part of the versions";
      if (found == -2)
        ++failed;
      else
        ++whole[found];
    }
  }
  // A read may fail while the name is between two versions, but not always.
  EXPECT_GT(whole[0] + whole[1], 0) << failed << " reads failed";
}

INSTANTIATE_TEST_SUITE_P(Readers, ReplacedWhileRead, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

#if defined(__linux__)
// The system's files of a process measure 0 bytes and hold their text, as a
// file does that grew after it was measured: it is read to its end.
TEST(GrownWhileRead, AFileIsReadToItsEndNotToItsMeasuredLength) {
  const Location mounts = test::LocationOfPath("/proc/self/mountinfo");
  std::optional<TextBuffer> buffer = ReadWholeFile(mounts);
  ASSERT_TRUE(buffer);
  EXPECT_NE(buffer->View().find(" / "), std::string_view::npos);
  const size_t lines = CountLineEnds(buffer->View()).lines;

  // Its lines: "id parent device root mount-point options ...".
  const AVADefFileRec def = testing::KeyedFileSettings(mounts, ' ');
  avaLinks.items.clear();
  AVAItemsChanged();
  EXPECT_TRUE(ReadAVADefinitionFile(def));
  EXPECT_EQ(avaLinks.items.size(), lines);
  avaLinks.items.clear();
  AVAItemsChanged();
}
#endif

}  // namespace
}  // namespace mv
