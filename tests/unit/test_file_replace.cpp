// Replacing a file whole: concurrent saves, planted symbolic links, the old
// file's permissions, failed writes and left-over temporaries; for the
// module's relation lists and for the simulated host's own files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <merivo/result_codes.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files_test_support.h"
#include "project.h"
#include "service_table.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using testing::FakeListDataSetHost;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::ScratchFolder;

// While alive, a write that would make a file longer than `bytes` fails with
// EFBIG (instead of the signal), for every user including root.
class FileSizeLimit {
 public:
  // A write past the limit raises SIGXFSZ, whose default action ends the process. The signal is
  // therefore ignored before the limit is lowered, and the write returns an error the code under
  // test can handle.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the limit goes back first, so the default signal action
  // never applies while the small limit is in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit and the signal handler a second time, perhaps in the middle of
  // another limit's life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

// Uses lstat, so a link in the file's place is not followed to the file behind it. A file that
// cannot be examined gives ~0u, which equals no value within 0777 and so fails a comparison with
// any mode.
unsigned PermissionBits(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return ~0u;
  return st.st_mode & 0777;
}

// ---- The module's relation lists -----------------------------------------------

class ReplaceList : public FakeListDataSetHost {
 protected:
  void SetUp() override {
    FakeListDataSetHost::SetUp();
    // Both members name the same file: the Location goes to the module's functions, the path to
    // the checks made around them.
    list = folder.LocationOf("cost.txt");
    target = folder.PathOf("cost.txt");
  }
  // `count` relations of names starting with `prefix`.
  static std::vector<CostRelationRec> Relations(const char* prefix, int count) {
    // The values cycle so that neighbouring lines differ. With prefix "A", i = 10 gives number 11,
    // second field 2, amount 0.25 and the name "A object 10".
    std::vector<CostRelationRec> relations;
    for (int i = 0; i < count; ++i)
      relations.push_back({i + 1, static_cast<uint32_t>(i % 4), 0.25 * (i % 9),
                           UniString::Printf("%s object %d", prefix, i)});
    return relations;
  }
  // The bytes the writer gives for these relations (written elsewhere).
  std::string Saved(const std::vector<CostRelationRec>& relations) {
    // This overwrites the global costLinks.relations, so a test sets the relations it wants to
    // save after calling it.
    costLinks.relations = relations;
    EXPECT_TRUE(WriteCostRelationList(elsewhere.LocationOf("reference.txt"), 1));
    return ReadBytes(elsewhere.PathOf("reference.txt"));
  }

  ScratchFolder folder;
  // Reference files and link targets live here, because the tests compare the complete contents of
  // `folder` and an extra file there would fail them.
  ScratchFolder elsewhere;
  Location list;
  fs::path target;
};

TEST_F(ReplaceList, TwoProcessesSavingAtOnceNeverTearTheList) {
  constexpr int kSaves = 200;
  // The two lists differ in names and in length, so a cut-off file or a mixture of both equals
  // neither text.
  const std::vector<CostRelationRec> relations[2] = {Relations("A", 1500), Relations("B", 2600)};
  const std::string texts[2] = {Saved(relations[0]), Saved(relations[1])};
  ASSERT_NE(texts[0], texts[1]);
  // The list exists before the first fork, so even a read that comes before any save finds one of
  // the two texts.
  ScratchFolder::WriteTo(target, texts[0]);

  pid_t children[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      // The child has its own copy of the global after the fork, so the two processes do not
      // disturb each other's relations. It leaves by _exit, which skips destructors and exit
      // handlers; the scratch folders belong to the parent.
      costLinks.relations = relations[k];
      for (int i = 0; i < kSaves; ++i)
        if (!WriteCostRelationList(list, 1)) ::_exit(2);
      ::_exit(0);
    }
  }
  // Reads the list while both save; every read is one whole save.
  int reads = 0, torn = 0, running = 2;
  int status[2] = {0, 0};
  // Each round reads the list once and then polls both children. With WNOHANG waitpid returns 0
  // while a child runs; a child that has ended is set to -1, so it is neither waited for nor
  // counted twice.
  while (running > 0) {
    std::string now = ReadBytes(target);
    ++reads;
    if (now != texts[0] && now != texts[1]) ++torn;
    for (int k = 0; k < 2; ++k) {
      if (children[k] > 0 && ::waitpid(children[k], &status[k], WNOHANG) == children[k]) {
        children[k] = -1;
        --running;
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    // A child killed by a signal fails the WIFEXITED part; one whose save returned false ends with
    // exit code 2 and fails the second part.
    EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0) << "process " << k << " status " << status[k];
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  const std::string last = ReadBytes(target);
  EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size() << " bytes";
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"cost.txt"});
}

// Names a writer might use for its temporary, each a planted link to a file
// outside the folder (or to no file at all).
TEST_F(ReplaceList, PlantedLinksAreNeverFollowed) {
  const char* const kLinkNames[] = {"cost.txt.tmp", "cost.txt.new", ".cost.txt.tmp", "cost.tmp", "cost.txt~"};
  const std::string kVictim = "outside the data folder\n";
  ScratchFolder::WriteTo(elsewhere.PathOf("victim"), kVictim);
  ScratchFolder::WriteTo(target, "Kostenkatalog\r\nOld;1;3;1.00\r\n");
  std::set<std::string> expected = {"cost.txt"};
  for (const char* name : kLinkNames) {
    fs::create_symlink(elsewhere.PathOf("victim"), folder.PathOf(name));
    expected.insert(name);
  }
  // This link leads nowhere. Opening it for writing with creation would make the file "absent",
  // which is checked for below.
  fs::create_symlink(elsewhere.PathOf("absent"), folder.PathOf("cost.txt.tmp.new"));
  expected.insert("cost.txt.tmp.new");

  costLinks.relations = {{5, 0, 1.0, UniString(u"New")}};
  // Saving three times lets the later saves meet both the links and whatever an earlier save may
  // have left.
  for (int save = 0; save < 3; ++save) ASSERT_TRUE(WriteCostRelationList(list, 1));
  // The record {5, 0, 1.0, "New"} is written name first, then the number 5, the second field's 0
  // as 3, and the amount with two decimals.
  EXPECT_EQ(ReadBytes(target), "Kostenkatalog\r\nNew;5;3;1.00\r\n");
  // symlink_status looks at the entry itself; plain status would also accept a link that leads to
  // a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_EQ(ReadBytes(elsewhere.PathOf("victim")), kVictim);
  EXPECT_FALSE(fs::exists(elsewhere.PathOf("absent")));
  EXPECT_EQ(FolderEntries(folder.Path()), expected);
  for (const char* name : kLinkNames) EXPECT_TRUE(fs::is_symlink(folder.PathOf(name))) << name;
}

TEST_F(ReplaceList, TheNewListKeepsTheOldPermissions) {
  costLinks.relations = {{5, 0, 1.0, UniString(u"New")}};
  // With the common umask 022 a new file gets 0644, which is not among these modes, so a lost mode
  // shows. The read-only mode comes last, because a further round would write "old" straight into
  // that file.
  for (unsigned mode : {0600u, 0640u, 0604u, 0755u, 0444u}) {
    ScratchFolder::WriteTo(target, "old");
    fs::permissions(target, static_cast<fs::perms>(mode));
    ASSERT_TRUE(WriteCostRelationList(list, 1)) << std::oct << mode;
    EXPECT_EQ(PermissionBits(target), mode) << std::oct << mode;
  }
  // Without an old file the list gets the default of a new file.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  fs::remove(target);
  ASSERT_TRUE(WriteCostRelationList(list, 1));
  // umask can only be read by setting it, hence the two calls above. A mask of 022 gives 0666 &
  // ~022 = 0644.
  EXPECT_EQ(PermissionBits(target), 0666u & ~static_cast<unsigned>(mask));
}

// A save that fails on the way leaves the old list byte for byte, and no
// other file.
TEST_F(ReplaceList, AFailedSaveLeavesTheOldListAndNoTemporary) {
  const std::string kOld = "Kostenkatalog\r\nOld;1;3;1.00\r\n";
  costLinks.relations = Relations("Longer", 50);
  struct Case {
    const char* what;
    void (*arrange)(const fs::path& target);
    rlim_t sizeLimit;  // 0: none
  };
  // The heading line alone has 15 bytes, so a limit of 12 already cuts the new list inside its
  // first line. The folder case needs no limit, as a file cannot take a folder's place.
  const Case cases[] = {
      {"a write that fails part-way", [](const fs::path&) {}, 12},
      {"a write that fails at once", [](const fs::path&) {}, 1},
      {"the list's name taken by a folder", [](const fs::path& t) { fs::create_directory(t); }, 0},
  };
  for (const Case& c : cases) {
    // The previous case may have left a folder here, so remove_all is needed. The old list is then
    // written only if arrange has put nothing in its place.
    fs::remove_all(target);
    c.arrange(target);
    if (!fs::exists(target)) ScratchFolder::WriteTo(target, kOld);
    const bool wasFile = fs::is_regular_file(target);
    bool saved;
    if (c.sizeLimit != 0) {
      // The limit covers the save alone. If it lived longer, writing the old list for the next
      // case would fail too.
      FileSizeLimit limit(c.sizeLimit);
      saved = WriteCostRelationList(list, 1);
    } else {
      saved = WriteCostRelationList(list, 1);
    }
    EXPECT_FALSE(saved) << c.what;
    if (wasFile) EXPECT_EQ(ReadBytes(target), kOld) << c.what;
    else EXPECT_TRUE(fs::is_directory(target) && fs::is_empty(target)) << c.what;
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"cost.txt"}) << c.what;
  }
}

// A save whose write fails replaced nothing: the version it kept in History
// for it goes again, and the next save keeps the list once.
TEST_F(ReplaceList, ASaveThatFailsTakesBackTheVersionItKept) {
  const std::string kOld = "Kostenkatalog\r\nOld;1;3;1.00\r\n";
  ScratchFolder::WriteTo(target, kOld);
  ASSERT_TRUE(ReadCostRelationList(list));
  costLinks.relations = Relations("Longer", 50);
  {
    // The old list fits, the new one does not.
    FileSizeLimit limit(kOld.size() + 1);
    // The old list has 29 bytes and the limit is 30, so the copy for History can be written whole
    // while the 50 new relations cannot. That makes the failure fall after the version was kept.
    const ListSave saved = SaveCostRelationList(list, 1);
    EXPECT_FALSE(saved.written);
    EXPECT_FALSE(saved.versionNotKept);
  }
  EXPECT_EQ(ReadBytes(target), kOld);
  // The History folder itself stays behind; only the version inside it is taken back.
  EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"History", "cost.txt"}));
  EXPECT_TRUE(FolderEntries(folder.PathOf("History")).empty());

  ASSERT_TRUE(SaveCostRelationList(list, 1));
  const std::set<std::string> kept = FolderEntries(folder.PathOf("History"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadBytes(folder.PathOf("History") / *kept.begin()), kOld);
}

// ---- The simulated host's own files --------------------------------------------

class HostFiles : public ::testing::Test {
 protected:
  const std::string kVictim = "outside the project\n";
  void SetUp() override {
    ScratchFolder::WriteTo(elsewhere.PathOf("victim"), kVictim);
    ScratchFolder::WriteTo(project.PathOf("listdata.txt"), "set Leistungen\n");
    fs::create_directory(project.PathOf("parts"));
  }
  void Plant(const fs::path& link) { fs::create_symlink(elsewhere.PathOf("victim"), link); }
  std::string Victim() { return ReadBytes(elsewhere.PathOf("victim")); }

  ScratchFolder project;
  ScratchFolder elsewhere;
};

// Calls the host through its function table, as an add-on does. The entries have one generic
// function type, so the entry is cast back to its real signature before the call.
int32_t StorePreferences(merivo::host::HostServices& host, const std::string& bytes) {
  auto set = reinterpret_cast<MvHostFn_SetPreferences>(
      merivo::host::HostServices::Table()->entries[MvHostIndex_SetPreferences]);
  return set(host.Context(), 0x0100, static_cast<uint32_t>(bytes.size()), bytes.data());
}

TEST_F(HostFiles, PreferencesAreReplacedWhole) {
  auto host = std::make_unique<merivo::host::HostServices>(project.Path());
  const fs::path file = host->PreferencesFile();
  ASSERT_EQ(StorePreferences(*host, "first block"), MV_NO_ERROR);
  // The stored file is compared only with its own later state, so the test does not depend on how
  // the host lays out the block.
  const std::string first = ReadBytes(file);
  for (const char* suffix : {".new", ".tmp"}) Plant(file.string() + suffix);

  ASSERT_EQ(StorePreferences(*host, "second block"), MV_NO_ERROR);
  EXPECT_EQ(Victim(), kVictim);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  const std::string second = ReadBytes(file);
  EXPECT_NE(second, first);
  {
    FileSizeLimit limit(4);
    EXPECT_NE(StorePreferences(*host, "a third block that does not fit"), MV_NO_ERROR);
  }
  EXPECT_EQ(ReadBytes(file), second);
  EXPECT_EQ(FolderEntries(file.parent_path()), (std::set<std::string>{"preferences.bin", "preferences.bin.new",
                                                                 "preferences.bin.tmp"}));
  // The first host is gone before the second starts on the same folder, so the block checked below
  // must come from the disk.
  host.reset();
  merivo::host::HostServices again(project.Path());
  ASSERT_TRUE(again.Preferences().has_value());
  EXPECT_EQ(std::string(again.Preferences()->bytes.begin(), again.Preferences()->bytes.end()), "second block");
}

TEST_F(HostFiles, LibraryPartFilesAreReplacedWhole) {
  merivo::host::LibPart part;
  // The location carries no extension; File() gives the name on disk, here Wall.lpo.
  part.location = merivo::host::PathToU16(project.PathOf("parts/Wall"));
  part.name = u"Wall";
  part.sections.push_back({1, u"first script"});
  std::string error;
  ASSERT_TRUE(merivo::host::WriteLibPartFile(part, &error)) << error;
  const fs::path file = part.File();
  for (const char* suffix : {".new", ".tmp"}) Plant(file.string() + suffix);

  part.sections[0].text = u"second script";
  ASSERT_TRUE(merivo::host::WriteLibPartFile(part, &error)) << error;
  EXPECT_EQ(Victim(), kVictim);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  const std::string second = ReadBytes(file);
  EXPECT_NE(second.find("second script"), std::string::npos);
  // From here the part in memory is ahead of the file, so a failed write that touched the file
  // would show as a difference from `second`.
  part.sections[0].text = u"a third script";
  {
    FileSizeLimit limit(4);
    EXPECT_FALSE(merivo::host::WriteLibPartFile(part, &error));
  }
  EXPECT_EQ(ReadBytes(file), second);
  EXPECT_EQ(FolderEntries(project.PathOf("parts")), (std::set<std::string>{"Wall.lpo", "Wall.lpo.new", "Wall.lpo.tmp"}));
}

}  // namespace
}  // namespace mv
