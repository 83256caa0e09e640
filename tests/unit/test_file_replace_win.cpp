// Replacing a file whole on Windows: a save while the file is read, a failed
// save (a folder in the way) and left-over temporaries; for the module's file library and for the simulated
// host's own files. Then a relation list that another program holds open for
// writing. The POSIX side has its own tests (permissions, planted links, a
// file size limit, two processes).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "base/file.h"
#include "file_replace.h"
#include "files/relation_lists.h"
#include "files_test_support.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScratchFolder;

std::set<std::wstring> Entries(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().wstring());
  return names;
}

// The two ways of replacing a file whole, each as "save these bytes there".
struct Saver {
  const char* name;
  bool (*save)(const fs::path& file, const std::string& bytes);
};
const Saver kSavers[] = {
    {"host", [](const fs::path& f, const std::string& b) { return merivo::host::ReplaceFileWhole(f, b, nullptr); }},
    {"module", [](const fs::path& f, const std::string& b) { return File::ReplaceWhole(test::LocationOfPath(f), b); }},
};

// Windows replaces no file that a handle holds open, whatever the handle
// shares: a save that finds the file held by a reader is tried again, and
// goes through once the reader lets go. The reader meanwhile reads the old
// bytes whole.
TEST(ReplaceWholeOnWindows, ASaveWaitsForAReaderToLetGo) {
  for (const Saver& saver : kSavers) {
    ScratchFolder folder;
    const fs::path target = folder.Path() / L"Kosten \u00fc.txt";
    ScratchFolder::WriteTo(target, "old list");
    auto reader = std::make_unique<File>(test::LocationOfPath(target));
    ASSERT_TRUE(reader->OpenRead()) << saver.name;
    std::atomic<bool> done{false};
    bool saved = false;
    std::thread writer([&] {
      saved = saver.save(target, "new list");
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << saver.name << ": replaced a file that was open";
    std::string old(8, '\0');
    EXPECT_TRUE(reader->Read(old.data(), old.size())) << saver.name;
    EXPECT_EQ(old, "old list") << saver.name;
    reader.reset();
    writer.join();
    EXPECT_TRUE(saved) << saver.name;
    EXPECT_EQ(ReadBytes(target), "new list") << saver.name;
    EXPECT_EQ(Entries(folder.Path()), std::set<std::wstring>{L"Kosten \u00fc.txt"}) << saver.name;
  }
}

TEST(ReplaceWholeOnWindows, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  for (const Saver& saver : kSavers) {
    ScratchFolder folder;
    const fs::path target = folder.PathOf("list.txt");
    // A folder in the file's place.
    fs::create_directory(target);
    EXPECT_FALSE(saver.save(target, "new")) << saver.name;
    EXPECT_TRUE(fs::is_directory(target) && fs::is_empty(target)) << saver.name;
    EXPECT_EQ(Entries(folder.Path()), std::set<std::wstring>{L"list.txt"}) << saver.name;
    // Once the folder is gone, the save goes through.
    fs::remove(target);
    EXPECT_TRUE(saver.save(target, "new")) << saver.name;
    EXPECT_EQ(ReadBytes(target), "new") << saver.name;
    EXPECT_EQ(Entries(folder.Path()), std::set<std::wstring>{L"list.txt"}) << saver.name;
  }
}

// Another program (an editor, a spreadsheet) has the cost relation list open
// for writing: the module neither reads what may be half written, nor an
// empty table, nor saves over it. Once it lets go, both go through.
struct HeldOpen {
  const char* name;
  DWORD share;  // what the other program shares
};
class HeldOpenForWriting : public testing::FakeListDataSetHost, public ::testing::WithParamInterface<HeldOpen> {};

TEST_P(HeldOpenForWriting, TheListIsNeitherReadNorReplaced) {
  ScratchFolder folder;
  const std::string old = "Kostenkatalog\r\nWand;12;3;1.50\r\n";
  const Location list = folder.Write("CostRelations.txt", old);
  HANDLE other = CreateFileW(folder.PathOf("CostRelations.txt").c_str(), GENERIC_WRITE, GetParam().share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadCostRelationList(list).failure, ListReadFailure::kHeldOpen) << "a list held open for writing was read";
  costLinks.relations.push_back(CostRelationRec{4, 1, 2.0, UniString(u"Decke")});
  EXPECT_FALSE(WriteCostRelationList(list, 1)) << "a list held open for writing was saved over";
  CloseHandle(other);
  EXPECT_EQ(ReadBytes(folder.PathOf("CostRelations.txt")), old);
  EXPECT_EQ(Entries(folder.Path()), std::set<std::wstring>{L"CostRelations.txt"});

  ASSERT_TRUE(ReadCostRelationList(list));
  ASSERT_EQ(costLinks.relations.size(), 1u);
  EXPECT_EQ(costLinks.relations[0].objectName, UniString(u"Wand"));
  costLinks.relations.push_back(CostRelationRec{4, 1, 2.0, UniString(u"Decke")});
  EXPECT_TRUE(WriteCostRelationList(list, 1));
  EXPECT_NE(ReadBytes(folder.PathOf("CostRelations.txt")).find("Decke;4;7;2.00"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Windows, HeldOpenForWriting,
                         ::testing::Values(HeldOpen{"SharingNothing", 0}, HeldOpen{"SharingReading", FILE_SHARE_READ}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mv
