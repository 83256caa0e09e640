// Helpers of the file reader and writer tests: a scratch folder, raw file
// bytes, and a host-table fixture that answers list-data set calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "base/location.h"
#include "model/item_index.h"
#include "model/records.h"
#include "platform_paths.h"

namespace mv::testing {

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    static const unsigned run = std::random_device()();
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("merivo-files-" + std::to_string(run) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path PathOf(const std::string& name) const { return path_ / name; }
  Location LocationOf(const std::string& name) const { return test::LocationOfPath(PathOf(name)); }
  Location Write(const std::string& name, const std::string& bytes) const {
    WriteTo(PathOf(name), bytes);
    return LocationOf(name);
  }
  static void WriteTo(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of a folder's entries; none for a folder that is not there.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Fixture: the host offers the list-data sets named in kSetNames (index from
// 1); everything else of the host table is empty. Stands in for the host in
// the tests of the files layer.
class FakeListDataSetHost : public ::testing::Test {
 public:
  static constexpr const char* kSetNames[] = {"Kostenkatalog", "AVA Leistungen", "Katalog \xE4\x80"};
  // The next this many calls for the number of sets fail, as a host's may.
  static inline int failingSetCounts = 0;
  // The next this many calls for set `failingSetIndex` fail.
  static inline int failingSetLookups = 0;
  static inline int32_t failingSetIndex = 0;

 protected:
  void SetUp() override {
    failingSetCounts = 0;
    failingSetLookups = 0;
    failingSetIndex = 0;
    MvHostFunctionTable table{};
    table.entries[MvHostIndex_GetListDataSetCount] = reinterpret_cast<MvHostAnyFn>(&SetCount);
    table.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&GetSet);
    ReceiveHostTable(&table);
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    AVAItemsChanged();
    // Numbers 3 and 7, with 3 twice: the first row of a number counts.
    quantityFields.clear();
    for (uint32_t number : {3u, 7u, 3u, 12u}) {
      MengenfeldRec row;
      row.number = number;
      row.name = UniString::Printf("Q%ld", static_cast<long>(number));
      quantityFields.push_back(row);
    }
  }
  void TearDown() override {
    ResetHostTable();
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    AVAItemsChanged();
    quantityFields.clear();
  }

 private:
  static int32_t SetCount(uint64_t) {
    if (failingSetCounts > 0) {
      --failingSetCounts;
      return -1;
    }
    return static_cast<int32_t>(std::size(kSetNames));
  }
  static int32_t GetSet(uint64_t, MvListDataSetRecord* set) {
    if (!set || set->setIndex < 1 || set->setIndex > static_cast<int32_t>(std::size(kSetNames))) return -1;
    if (failingSetLookups > 0 && set->setIndex == failingSetIndex) {
      --failingSetLookups;
      return -1;
    }
    std::strncpy(set->name, kSetNames[set->setIndex - 1], sizeof set->name - 1);
    return 0;
  }
};

// A definition file of five columns: 1 key, 2 text1, 3 text2, 4 text3,
// 5 factor, split by `separator`.
inline AVADefFileRec KeyedFileSettings(const Location& file, char separator = ';') {
  AVADefFileRec def;
  def.fileLocation = file;
  def.hasKeyColumn = true;
  def.keyColumn = 1;
  def.text1Column = 2;
  def.text2Column = 3;
  def.text3Column = 4;
  def.factorColumn = 5;
  def.separator = separator;
  def.tabSeparated = false;
  return def;
}

inline NamedAVAItem Item(const char16_t* file, const char16_t* key, const char16_t* text1) {
  NamedAVAItem named;
  named.fileName = UniString(file);
  AVAItemRec& item = named.item;
  item.keyText = UniString(key);
  item.text1 = UniString(text1);
  item.text2 = UniString(u"t2");
  item.text3 = UniString(u"t3");
  item.factorText = UniString(u"1,5");
  return named;
}

}  // namespace mv::testing
