// The simulated host's services, called in-process through its function
// table, on temporary project folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <merivo/host_table.h>
#include <merivo/result_codes.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "service_table.h"
#include "session.h"
#include "text.h"

namespace merivo::host {
namespace {

namespace fs = std::filesystem;

// Looks the service up in the table by its contract index and casts the entry to the function type
// of the same name. Nothing checks the cast or tests the entry for null, so the header's index and
// type for a name have to belong together, and the entry must be filled before a test calls
// through it.
#define HOST_FN(name) reinterpret_cast<MvHostFn_##name>(HostServices::Table()->entries[MvHostIndex_##name])

void WriteFile(const fs::path& file, const std::string& text) {
  // The parent folders are made first, so a test can plant project_/host/preferences.bin before a
  // host has run there.
  fs::create_directories(file.parent_path());
  // Binary mode keeps "\n" as one byte on each platform, which matters because the tests state
  // exact file contents.
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as the empty string, so a caller has to compare the contents
// to notice that it is missing.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads at most 4096 units, so a path without a terminator cannot make the test run on through
// memory.
std::u16string PathOf(const MvLocationObject* loc) { return ReadU16(loc->path, 4096); }

// A location object as the add-on makes it; counts its destruction.
struct AddOnLocation {
  // Shared by all instances in the process, so a test sets it to zero before it relies on the
  // count.
  static inline int destroyed = 0;
  MvLocationObject object{};
  std::u16string path;
  explicit AddOnLocation(std::u16string p) : path(std::move(p)) {
    // Points into this instance's own string. A copy or move of the struct could leave object.path
    // pointing at the old buffer, so the instance stays where it was built and has to outlive the
    // host calls that read it.
    object.path = reinterpret_cast<const MvChar16*>(path.c_str());
    // A lambda without captures converts to the plain function pointer the record needs. It frees
    // nothing, because the storage belongs to the test.
    object.destroy = [](MvLocationObject*) { ++destroyed; };
  }
};

// Gives each test a fresh project folder and one host that is built on first use. The host reads
// its project files in the constructor, so a test writes them before it first calls Host() or
// Ctx(), or calls Restart() afterwards.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart and the counter keeps the tests of one
    // process apart, as in merivo-hostsim-4711-0 and merivo-hostsim-4711-1.
    static std::atomic<int> counter{0};
    project_ = fs::temp_directory_path() /
               ("merivo-hostsim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so an earlier run that never reached TearDown may have left a folder
    // of this name.
    fs::remove_all(project_);
    fs::create_directories(project_);
    // Without this file the HostServices constructor throws ProjectError.
    WriteFile(project_ / "listdata.txt", "");  // a project's catalogue, empty
  }
  void TearDown() override {
    // The host goes before the folder it works on.
    host_.reset();
    fs::remove_all(project_);
  }
  HostServices& Host() {
    // Building late lets a test prepare project.ini or a damaged file first. A ProjectError from
    // the constructor leaves host_ null.
    if (!host_) host_ = std::make_unique<HostServices>(project_);
    return *host_;
  }
  // A second host on the same folder, as the next run of the host.
  HostServices& Restart() {
    // Host() builds only when host_ is null, so the reset is what forces a new instance, and two
    // hosts never share the folder here. References and context values taken from the old host
    // must not be used afterwards.
    host_.reset();
    return Host();
  }
  uint64_t Ctx() { return Host().Context(); }
  std::u16string U16(const fs::path& p) { return PathToU16(p); }
  // The host with the resources of a module that has menu 32500 (two
  // items) and prompt list 32520, and nothing else, and made current for the
  // registrations.
  HostServices& WithMenuResources() {
    // An empty answer makes RegisterMenu refuse. The text put into missing becomes the reason in
    // the message, as in "RegisterMenu 32501 refused: no menu resource 32501".
    Host().SetMenuTextSource([](uint16_t menuId, uint16_t promptId, std::string* missing) -> std::optional<MenuTexts> {
      if (menuId != 32500) {
        *missing = "no menu resource " + std::to_string(menuId);
        return std::nullopt;
      }
      if (promptId != 32520) {
        *missing = "no prompt string list " + std::to_string(promptId);
        return std::nullopt;
      }
      return MenuTexts{u"Menu", {u"One", u"Two"}, {u"first", u"second"}};
    });
    // RegisterMenu, RegisterService and CompleteRegistration take no context argument, so they
    // reach their host through the current one. A restarted host has to be made current again.
    Host().MakeCurrent();
    return Host();
  }
  // An empty list gives the empty string, which RegistrationRules uses to tell whether anything
  // was reported.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }

  fs::path project_;
  // Null until Host() is first called, and again after a reset.
  std::unique_ptr<HostServices> host_;
};

// ---- The table ------------------------------------------------------------

// The contract's services by index, written out by hand: a renumbered,
// renamed, added or dropped entry of the contract header shows here.
const std::vector<std::pair<int, std::string>> kContractEntries = {
    {10, "RegisterMenu"},       {11, "RegisterService"},       {12, "CompleteRegistration"},
    {20, "InstallMenuHandler"}, {21, "InstallServiceHandler"}, {22, "NotifyHandlerEntry"},
    {23, "SetServiceEnabled"},  {24, "MenuItemFlags"},         {40, "GetPreferencesInfo"},
    {41, "GetPreferences"},     {42, "SetPreferences"},        {60, "SearchLibPart"},
    {61, "CreateLibPart"},      {62, "AddLibPartSection"},     {63, "SaveLibPart"},
    {64, "UpdateLibPartSection"}, {65, "GetLibPartCount"},     {66, "GetLibPart"},
    {67, "GetLibPartSection"},  {68, "GetBuiltInLibPartId"},   {80, "GetListDataSetCount"},
    {81, "GetListDataSet"},     {82, "GetListDataEntryCount"}, {83, "GetListDataEntry"},
    {84, "SearchListDataEntry"}, {100, "DisposeHandle"},       {110, "GetSpecialLocation"},
};

TEST(HostTable, HoldsExactlyTheContractEntries) {
  std::vector<std::pair<int, std::string>> declared;
// The header's entry list applies this macro to each entry and the # operator turns the name into
// text. The comparison is of vectors, so the order of the entries in the header counts as well.
#define MV_COLLECT(index, name, result, params) declared.emplace_back(index, #name);
  MV_HOST_FUNCTIONS(MV_COLLECT)
#undef MV_COLLECT
  EXPECT_EQ(declared, kContractEntries) << "the contract header's entries";

  std::set<int> offered;
  for (const auto& entry : kContractEntries) offered.insert(entry.first);
  const MvHostFunctionTable* table = HostServices::Table();
  for (int i = 0; i < MV_HOST_FUNCTION_COUNT; ++i) {
    // Checks both directions: a listed index such as 12 must have a function, and a gap such as 13
    // must be null.
    EXPECT_EQ(table->entries[i] != nullptr, offered.count(i) == 1) << "entry " << i;
  }
}

TEST_F(HostTest, ServicesRefuseAWrongContext) {
  uint64_t good = Ctx();
  // Zero, a value 8 away from the real context and an unrelated number. The near miss shows that
  // the host compares the whole value.
  for (uint64_t ctx : {uint64_t{0}, good + 8, uint64_t{12345}}) {
    // The -1 would be overwritten if a refused call still wrote its output.
    int32_t count = -1;
    EXPECT_EQ(HOST_FN(GetLibPartCount)(ctx, &count), MV_ERR_GENERAL);
    EXPECT_EQ(count, -1);
    // This service answers the count as its result, so a refusal arrives in the same value as a
    // count would.
    EXPECT_EQ(HOST_FN(GetListDataSetCount)(ctx), MV_ERR_GENERAL);
    EXPECT_EQ(HOST_FN(NotifyHandlerEntry)(ctx, 1), MV_ERR_GENERAL);
    MvLocationObject* loc = nullptr;
    EXPECT_EQ(HOST_FN(GetSpecialLocation)(ctx, 2, &loc), MV_ERR_GENERAL);
    EXPECT_EQ(loc, nullptr);
  }
  // The context is right here, so the refusal comes from the null output pointer alone.
  EXPECT_EQ(HOST_FN(GetLibPartCount)(good, nullptr), MV_ERR_GENERAL);
  int32_t count = -1;
  EXPECT_EQ(HOST_FN(GetLibPartCount)(good, &count), MV_NO_ERROR);
  EXPECT_EQ(count, 0);
}

// ---- Preferences ------------------------------------------------------------

TEST_F(HostTest, PreferencesAnswerNonZeroWhenNothingIsStored) {
  int32_t version = 0;
  uint32_t size = 0;
  // The check is for any non-zero result, not for a certain code, since the contract tested here
  // is only that zero means success.
  EXPECT_NE(HOST_FN(GetPreferencesInfo)(Ctx(), &version, &size), 0);
  uint8_t buffer[4];
  size = sizeof buffer;
  EXPECT_NE(HOST_FN(GetPreferences)(Ctx(), &version, &size, buffer, nullptr), 0);
}

TEST_F(HostTest, PreferencesSurviveTheNextRun) {
  std::vector<uint8_t> block(300);
  // Neighbouring bytes differ and the values wrap at 256, so byte 37 is 259 - 256 = 3. Because 7
  // and 256 have no common factor, the 300 bytes include each byte value, zero among them, and a
  // copy that stopped at a zero byte would fail.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  // A shorter block is stored first. The second store has to replace its version, length and bytes
  // together, with nothing left over from the ten bytes.
  ASSERT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x0100, 10, "0123456789"), 0);
  ASSERT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x30100, static_cast<uint32_t>(block.size()), block.data()), 0);
  EXPECT_TRUE(fs::exists(Host().PreferencesFile()));
  // After a finished store no file with the .new suffix is left beside the real one.
  EXPECT_FALSE(fs::exists(Host().PreferencesFile().string() + ".new"));

  // The context is fetched from the new instance, as the old one ended with its host.
  uint64_t ctx = Restart().Context();
  int32_t version = 0;
  uint32_t size = 0;
  ASSERT_EQ(HOST_FN(GetPreferencesInfo)(ctx, &version, &size), 0);
  EXPECT_EQ(version, 0x30100);
  EXPECT_EQ(size, block.size());
  std::vector<uint8_t> back(size);
  uint16_t sign = 0;
  ASSERT_EQ(HOST_FN(GetPreferences)(ctx, &version, &size, back.data(), &sign), 0);
  EXPECT_EQ(back, block);
  EXPECT_EQ(sign, 0x5757);
}

TEST_F(HostTest, GetPreferencesCopiesAtMostTheCallersSize) {
  ASSERT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x0100, 8, "ABCDEFGH"), 0);
  struct Case {
    uint32_t size;
    bool ok;
    const char* expected;  // the 12-byte buffer afterwards
  };
  // Of the eight stored bytes, a caller with room for 3 gets "ABC" and a failure, and one with
  // room for 12 gets all eight, success and four untouched dots. Size 0 writes nothing and fails.
  for (const Case& c : {Case{3, false, "ABC........."}, Case{8, true, "ABCDEFGH...."}, Case{12, true, "ABCDEFGH...."},
                        Case{0, false, "............"}}) {
    char buffer[12];
    // The dots show exactly which bytes the service wrote.
    std::memset(buffer, '.', sizeof buffer);
    int32_t version = 0;
    uint32_t size = c.size;
    int32_t result = HOST_FN(GetPreferences)(Ctx(), &version, &size, buffer, nullptr);
    EXPECT_EQ(result == 0, c.ok) << "size " << c.size;
    EXPECT_EQ(std::string(buffer, 12), c.expected) << "size " << c.size;
    // The size comes back as the stored length even when the copy was cut, so a caller can tell
    // how much room it needs.
    EXPECT_EQ(size, 8u);
  }
}

TEST_F(HostTest, PreferenceBlocksUpToTheBound) {
  // One byte more than the bound, so the same buffer serves the refused store and the largest
  // allowed one.
  std::vector<uint8_t> block(kMaxPreferenceBytes + 1, 0x5A);
  ASSERT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x0100, 4, "keep"), 0);
  EXPECT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x0100, kMaxPreferenceBytes + 1, block.data()), MV_ERR_GENERAL);
  // Preferences() is dereferenced below, so an empty value has to end the test here.
  ASSERT_TRUE(Host().Preferences().has_value());
  EXPECT_EQ(Host().Preferences()->bytes.size(), 4u);  // the stored block stays
  EXPECT_TRUE(Host().Breaches().empty());             // a refusal the add-on must handle, not a breach
  ASSERT_EQ(HOST_FN(SetPreferences)(Ctx(), 0x0100, kMaxPreferenceBytes, block.data()), 0);
  EXPECT_EQ(Restart().Preferences()->bytes.size(), kMaxPreferenceBytes);
  // A file holding more than the host ever stores is damaged.
  host_.reset();
  // The content is nonsense as well as too long. The message expected below shows that the length
  // is judged before the content.
  WriteFile(project_ / "host" / "preferences.bin", std::string(24 + kMaxPreferenceBytes + 1, 'x'));
  try {
    HostServices host(project_);
    // Reached only when the constructor does not throw. An exception of another type passes the
    // catch and fails the test too.
    ADD_FAILURE() << "no error";
  } catch (const ProjectError& e) {
    EXPECT_NE(std::string(e.what()).find("more than the host stores"), std::string::npos) << e.what();
  }
}

TEST_F(HostTest, DamagedPreferenceFileIsAProjectError) {
  WriteFile(project_ / "host" / "preferences.bin", "not a preference file at all");
  // Built directly and not through Host(), so the fixture's host_ stays null and each attempt
  // reads the file anew.
  EXPECT_THROW(HostServices host(project_), ProjectError);
  // A folder in the file's place cannot be read: the same error, not a crash.
  fs::remove(project_ / "host" / "preferences.bin");
  fs::create_directories(project_ / "host" / "preferences.bin");
  EXPECT_THROW(HostServices host(project_), ProjectError);
}

// ---- Library parts ----------------------------------------------------------

class LibPartTest : public HostTest {
 protected:
  // The other fields, index and location among them, stay zero. CreateLibPart refuses a null
  // location, so a caller who creates a part has to set it.
  MvLibPartRecord Record(std::u16string_view name) {
    MvLibPartRecord r{};
    r.typeCode = MV_LIBPART_TYPE_PROPERTY;
    // A name of exactly MV_LIBPART_NAME_UNITS units fills the field and leaves no terminator, a
    // case NameFillingAllUnitsMatchesOnlyItself depends on.
    WriteFieldU16(r.name, MV_LIBPART_NAME_UNITS, name);
    WriteField8(r.parentId, sizeof r.parentId, "{A}-{B}");
    return r;
  }
  MvLibPartSectionHeader Header(uint32_t type = MV_SECTION_PROPERTY_SCRIPT) {
    MvLibPartSectionHeader h{};
    h.sectionType = type;
    return h;
  }
  // Creates and saves a part at <project>/<relative>; answers SaveLibPart's result.
  int32_t Make(const std::string& relative, std::u16string_view name, std::u16string_view script) {
    // Lives until Make returns, so its path stays readable through the create and save calls.
    AddOnLocation own(U16(project_ / relative));
    MvLibPartRecord r = Record(name);
    r.location = &own.object;
    int32_t created = HOST_FN(CreateLibPart)(Ctx(), &r);
    // A refusal has not replaced r.location, so there is no host object to give back.
    if (created != 0) return created;
    // On success the record holds an object made by the host, and whoever made the call has to
    // destroy it. The comparison keeps the add-on's own object from being counted as destroyed.
    if (r.location != &own.object) r.location->destroy(r.location);
    MvLibPartSectionHeader h = Header();
    // The temporary string lives to the end of this statement, so the pointer is valid only during
    // the call and the host has to take its own copy of the text.
    HOST_FN(AddLibPartSection)(Ctx(), &h, nullptr, reinterpret_cast<const MvChar16*>(std::u16string(script).c_str()));
    return HOST_FN(SaveLibPart)(Ctx(), &r);
  }
  // Answers a section's text, or "<error>" when the host refuses, so that a refusal shows up in
  // the comparison. It disposes the text handle itself and leaves no leak behind in tests that
  // count handles.
  std::string Section(int32_t index, uint32_t type = MV_SECTION_PROPERTY_SCRIPT) {
    MvLibPartSectionHeader h = Header(type);
    char* text = nullptr;
    if (HOST_FN(GetLibPartSection)(Ctx(), index, &h, &text, nullptr, nullptr) != 0) return "<error>";
    // The copy has to be made before DisposeHandle, after which the handle's memory is no longer
    // the caller's.
    std::string s = text;
    EXPECT_EQ(HOST_FN(DisposeHandle)(Ctx(), text), 0);
    return s;
  }
  int32_t Count() {
    // Starts at -1 so that a failed call is not mistaken for an empty library.
    int32_t n = -1;
    EXPECT_EQ(HOST_FN(GetLibPartCount)(Ctx(), &n), 0);
    return n;
  }
};

// Takes one part through its whole life: created and saved, found by name, updated, and read back
// by the next host. Along the way it counts location objects, because each successful create,
// search and read hands the caller one to destroy.
TEST_F(LibPartTest, CreateSaveSearchUpdateAndReadBack) {
  // Saving does not make missing folders, so this one has to exist.
  fs::create_directories(project_ / "data");
  const std::u16string location = U16(project_ / "data" / "Wall A");
  AddOnLocation own(location);
  AddOnLocation::destroyed = 0;
  // The count is static and spans all hosts of the process, so the test compares with this
  // starting value and not with zero.
  const std::size_t liveBefore = HostServices::LiveLocationObjects();

  MvLibPartRecord r = Record(u"Wall A");
  r.creationFlag = 1;
  r.location = &own.object;
  ASSERT_EQ(HOST_FN(CreateLibPart)(Ctx(), &r), 0);
  // The record now holds the host's copy; the add-on's object is left alone.
  ASSERT_NE(r.location, &own.object);
  EXPECT_EQ(PathOf(r.location), location);
  EXPECT_EQ(HostServices::LiveLocationObjects(), liveBefore + 1);
  MvLibPartSectionHeader h = Header();
  ASSERT_EQ(HOST_FN(AddLibPartSection)(Ctx(), &h, nullptr, reinterpret_cast<const MvChar16*>(u"database_set \"DIN 276\"\n\nGröße 5 € → x\n")), 0);
  ASSERT_EQ(HOST_FN(SaveLibPart)(Ctx(), &r), 0);
  // Saving writes the part's index into the record. Indices start at 1.
  EXPECT_EQ(r.index, 1);
  // The host's object is destroyed through its own function pointer, so the add-on never frees
  // memory it did not allocate.
  r.location->destroy(r.location);
  EXPECT_EQ(HostServices::LiveLocationObjects(), liveBefore);
  // The host copied the add-on's location and never destroyed the original.
  EXPECT_EQ(AddOnLocation::destroyed, 0);
  const std::string file = ReadFile(project_ / "data" / "Wall A.lpo");
  // rfind with position 0 can match only at the start, so the result 0 means that the file begins
  // with this line.
  EXPECT_EQ(file.rfind("merivo-lpo 1\n", 0), 0u);
  // The name is stored with its length in front: 6 for the six characters of "Wall A".
  EXPECT_NE(file.find("\nname 6\nWall A\n"), std::string::npos);

  // The section comes back as Windows-1252; the arrow has no byte there.
  EXPECT_EQ(Section(1), "database_set \"DIN 276\"\n\nGr\xF6\xDF" "e 5 \x80 ? x\n");
  // The part has no section of this type, and the service refuses instead of answering an empty
  // text.
  EXPECT_EQ(Section(1, 0x41424344), "<error>");

  MvLibPartRecord search = Record(u"Wall A");
  // The search looks by name. It replaces this pointer with a new host object, and the original
  // stays with the test.
  search.location = &own.object;
  ASSERT_EQ(HOST_FN(SearchLibPart)(Ctx(), &search, 0, 0), 0);
  EXPECT_EQ(search.index, 1);
  ASSERT_NE(search.location, &own.object);
  EXPECT_EQ(PathOf(search.location), location + u".lpo");  // the part's file
  search.location->destroy(search.location);
  // "Wall" is only the beginning of the stored name, so this shows that whole names are compared.
  MvLibPartRecord missing = Record(u"Wall");
  EXPECT_EQ(HOST_FN(SearchLibPart)(Ctx(), &missing, 0, 0), MV_ERR_LIBPART_NOT_FOUND);
  EXPECT_EQ(missing.location, nullptr);

  MvLibPartSectionHeader h2 = Header();
  ASSERT_EQ(HOST_FN(UpdateLibPartSection)(Ctx(), 1, &h2, nullptr, reinterpret_cast<const MvChar16*>(u"new script\n"), nullptr), 0);
  // The part has no section of this type yet, so the update adds one. The script section must keep
  // its own text beside it.
  MvLibPartSectionHeader other = Header(0x49434F4E);
  ASSERT_EQ(HOST_FN(UpdateLibPartSection)(Ctx(), 1, &other, nullptr, reinterpret_cast<const MvChar16*>(u"icon"), nullptr), 0);
  EXPECT_EQ(Section(1), "new script\n");

  // The next run reads the file back with the same index and fields.
  Restart();
  ASSERT_EQ(Count(), 1);
  MvLibPartRecord got{};
  // For GetLibPart the index is the input, and the host fills in the rest of the record.
  got.index = 1;
  ASSERT_EQ(HOST_FN(GetLibPart)(Ctx(), &got), 0);
  EXPECT_EQ(got.typeCode, MV_LIBPART_TYPE_PROPERTY);
  EXPECT_EQ(ReadU16(got.name, MV_LIBPART_NAME_UNITS), u"Wall A");
  EXPECT_STREQ(got.parentId, "{A}-{B}");
  EXPECT_EQ(got.creationFlag, 1);
  ASSERT_NE(got.location, nullptr);
  EXPECT_EQ(PathOf(got.location), location + u".lpo");
  got.location->destroy(got.location);
  EXPECT_EQ(Section(1), "new script\n");
  EXPECT_EQ(Section(1, 0x49434F4E), "icon");
  // Every location object the test received has been given back, and the restart added none.
  EXPECT_EQ(HostServices::LiveLocationObjects(), liveBefore);
}

TEST_F(LibPartTest, PartsAreIndexedInSortedPathOrderAtStart) {
  fs::create_directories(project_ / "b");
  fs::create_directories(project_ / "a" / "deep");
  // The three saves get the indices 1, 2 and 3 in this order, and the script text records which
  // save was which.
  ASSERT_EQ(Make("b/one", u"one", u"1"), 0);
  ASSERT_EQ(Make("a/two", u"two", u"2"), 0);
  ASSERT_EQ(Make("a/deep/three", u"three", u"3"), 0);
  // This run numbers them in the order they were saved ...
  EXPECT_EQ(Section(1), "1");
  // ... the next one in path order.
  Restart();
  ASSERT_EQ(Count(), 3);
  // The sorted paths are a/deep/three, a/two and b/one, so the part saved third now has index 1.
  // An add-on therefore cannot keep an index from one run to the next.
  EXPECT_EQ(Section(1), "3");
  EXPECT_EQ(Section(2), "2");
  EXPECT_EQ(Section(3), "1");
  // The search finds the part under its new index, which makes the name the lasting way to reach
  // it.
  MvLibPartRecord r = Record(u"one");
  ASSERT_EQ(HOST_FN(SearchLibPart)(Ctx(), &r, 0, 0), 0);
  EXPECT_EQ(r.index, 3);
  r.location->destroy(r.location);
}

TEST_F(LibPartTest, SavingIntoAMissingFolderFails) {
  // Neither the refusal nor the attempt may leave traces: the count stays 0 and the folder is not
  // created.
  EXPECT_EQ(Make("nowhere/part", u"p", u"x"), MV_ERR_GENERAL);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(fs::exists(project_ / "nowhere"));
}

// The project folder is the host's library: a part outside it is refused,
// however its location reaches there.
TEST_F(LibPartTest, PartsOnlyInsideTheProjectsLibrary) {
  // The sibling folder's path begins with the whole text of the project's path. A comparison of
  // path text without regard to the separator would take it for a place inside.
  const fs::path outside = project_.string() + "-outside";
  fs::create_directories(outside);
  fs::create_directories(project_ / "data");
  struct Case {
    std::string relative;
    bool taken;
  };
  // The outcome depends on where the path ends after "..": data/../part comes back to the project
  // and is taken, while data/../../ leaves it and is refused.
  std::vector<Case> cases = {
      {"data/part", true},
      {"data/../part", true},
      {"../" + outside.filename().string() + "/part", false},
      {"data/../../" + outside.filename().string() + "/part", false},
  };
#if !defined(_WIN32)  // Wine makes no symbolic links
  fs::create_directory_symlink(outside, project_ / "link");
  // By its text this path lies inside the project, and only following the link shows that it leads
  // out.
  cases.push_back({"link/part", false});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(Make(c.relative, u"p", u"x") == 0, c.taken) << c.relative;
  }
  // The refused saves must not have written anything before they failed.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(Host().Breaches().empty());
  // TearDown removes only project_, so this folder has to be removed here.
  fs::remove_all(outside);
}

// The location identifies the part, not the name: the second save has another name but the same
// path, so it takes over index 1 and the count stays 1.
TEST_F(LibPartTest, SavingTheSameLocationAgainReplacesThePart) {
  ASSERT_EQ(Make("part", u"first", u"a"), 0);
  ASSERT_EQ(Make("part", u"second", u"b"), 0);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Section(1), "b");
}

TEST_F(LibPartTest, NameFillingAllUnitsMatchesOnlyItself) {
  std::u16string full(MV_LIBPART_NAME_UNITS, u'n');
  ASSERT_EQ(Make("long", full, u"x"), 0);
  MvLibPartRecord exact = Record(full);  // no terminator inside the field
  ASSERT_EQ(HOST_FN(SearchLibPart)(Ctx(), &exact, 0, 0), 0);
  exact.location->destroy(exact.location);
  // One unit shorter and equal to the beginning of the full name, so a comparison that stopped at
  // the shorter length would match wrongly.
  MvLibPartRecord shorter = Record(full.substr(1));
  EXPECT_EQ(HOST_FN(SearchLibPart)(Ctx(), &shorter, 0, 0), MV_ERR_LIBPART_NOT_FOUND);
  // Reading the file back has to restore the name at its full length as well.
  Restart();
  MvLibPartRecord again = Record(full);
  ASSERT_EQ(HOST_FN(SearchLibPart)(Ctx(), &again, 0, 0), 0);
  again.location->destroy(again.location);
}

TEST_F(LibPartTest, BadIndicesAndMissingArgumentsAnswerGeneralError) {
  ASSERT_EQ(Make("p", u"p", u"x"), 0);
  MvLibPartSectionHeader h = Header();
  const MvChar16* text = reinterpret_cast<const MvChar16*>(u"t");
  // With one part stored only index 1 is valid, so 0 and 2 are the nearest misses. INT32_MIN would
  // overflow if the host turned it into a zero-based position before checking the range.
  for (int32_t index : {0, -1, 2, INT32_MIN, INT32_MAX}) {
    MvLibPartRecord r{};
    r.index = index;
    EXPECT_EQ(HOST_FN(GetLibPart)(Ctx(), &r), MV_ERR_GENERAL) << index;
    EXPECT_EQ(r.location, nullptr);
    char* out = nullptr;
    EXPECT_EQ(HOST_FN(GetLibPartSection)(Ctx(), index, &h, &out, nullptr, nullptr), MV_ERR_GENERAL) << index;
    // A refused read leaves the output pointer null, so there is nothing to dispose.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(HOST_FN(UpdateLibPartSection)(Ctx(), index, &h, nullptr, text, nullptr), MV_ERR_GENERAL) << index;
  }
  MvLibPartRecord r = Record(u"q");
  EXPECT_EQ(HOST_FN(CreateLibPart)(Ctx(), &r), MV_ERR_GENERAL);  // no location
  // A relative path is refused, and the record keeps the add-on's own pointer.
  AddOnLocation relative(u"data/q");
  r.location = &relative.object;
  EXPECT_EQ(HOST_FN(CreateLibPart)(Ctx(), &r), MV_ERR_GENERAL);
  EXPECT_EQ(r.location, &relative.object);
  // Neither failed create left a part in progress, so a section has nothing to go to and the save
  // after it fails too.
  EXPECT_EQ(HOST_FN(AddLibPartSection)(Ctx(), &h, nullptr, text), MV_ERR_GENERAL);  // nothing pending
  EXPECT_EQ(HOST_FN(SaveLibPart)(Ctx(), &r), MV_ERR_GENERAL);
  // Index 1 is valid here, so the refusals come from the missing header and, in the next call, the
  // missing text.
  EXPECT_EQ(HOST_FN(UpdateLibPartSection)(Ctx(), 1, nullptr, nullptr, text, nullptr), MV_ERR_GENERAL);
  EXPECT_EQ(HOST_FN(UpdateLibPartSection)(Ctx(), 1, &h, nullptr, nullptr, nullptr), MV_ERR_GENERAL);
  EXPECT_EQ(HOST_FN(SearchLibPart)(Ctx(), nullptr, 0, 0), MV_ERR_GENERAL);
  EXPECT_EQ(Count(), 1);
}

TEST_F(LibPartTest, TextHandlesAreDisposedOnce) {
  ASSERT_EQ(Make("p", u"p", u"x"), 0);
  MvLibPartSectionHeader h = Header();
  char* text = nullptr;
  ASSERT_EQ(HOST_FN(GetLibPartSection)(Ctx(), 1, &h, &text, nullptr, nullptr), 0);
  EXPECT_EQ(Host().LiveTextHandles(), 1u);
  // The report names the part's index, the section type as characters and the part's name, enough
  // to find the call that took the handle.
  EXPECT_EQ(Host().Leaks(), (std::vector<std::string>{"text handle of part #1 section PRSC ('p') never disposed"}));
  EXPECT_EQ(HOST_FN(DisposeHandle)(Ctx(), text), 0);
  EXPECT_TRUE(Host().Leaks().empty());
  EXPECT_TRUE(Host().Breaches().empty());
  // The host knows which handles are live, so a second disposal is refused and recorded without
  // freeing the memory again.
  EXPECT_EQ(HOST_FN(DisposeHandle)(Ctx(), text), MV_ERR_GENERAL);
  int local = 0;
  // An address the host never gave out is treated the same way, so DisposeHandle must look a
  // pointer up before it touches it.
  EXPECT_EQ(HOST_FN(DisposeHandle)(Ctx(), &local), MV_ERR_GENERAL);
  EXPECT_EQ(Host().LiveTextHandles(), 0u);
  EXPECT_EQ(Host().Breaches().size(), 2u) << Lines(Host().Breaches());
}

TEST_F(LibPartTest, MalformedPartFileIsAProjectError) {
  // The line "name 40" promises forty characters, but only "short" and a line end follow. The
  // reader has to notice the end of the file and not run past it.
  WriteFile(project_ / "x.lpo", "merivo-lpo 1\ntype 7\nname 40\nshort\n");
  EXPECT_THROW(HostServices host(project_), ProjectError);
}

TEST_F(HostTest, LocationObjectsAreCountedUntilDestroyed) {
  // Objects are counted across all hosts of the process, so the checks below compare with this
  // value.
  const std::size_t before = HostServices::LiveLocationObjects();
  MvLocationObject* a = nullptr;
  MvLocationObject* b = nullptr;
  ASSERT_EQ(HOST_FN(GetSpecialLocation)(Ctx(), 2, &a), 0);
  ASSERT_EQ(HOST_FN(GetSpecialLocation)(Ctx(), 2, &b), 0);
  EXPECT_EQ(HostServices::LiveLocationObjects(), before + 2);
  EXPECT_EQ(PathOf(a), U16(project_ / "host"));
  // The special location is an existing folder by the time the add-on gets its path.
  EXPECT_TRUE(fs::is_directory(project_ / "host"));
  const std::string leak =
      "location object '" + (project_ / "host").string() + "' from GetSpecialLocation 2 never destroyed";
  // Two live objects with the same origin give two equal lines, so leaks are listed for each
  // object and not merged.
  EXPECT_EQ(Host().Leaks(), (std::vector<std::string>{leak, leak}));
  a->destroy(a);
  EXPECT_EQ(HostServices::LiveLocationObjects(), before + 1);
  EXPECT_TRUE(Host().Breaches().empty());
  // The call goes through a after its first destruction, so the host has to keep a destroyed
  // object readable and its function pointer intact to recognise the repeat.
  a->destroy(a);  // a second destroy is a breach, not counted again
  EXPECT_EQ(HostServices::LiveLocationObjects(), before + 1);
  // An assertion and not an expectation, because the next line reads element 0.
  ASSERT_EQ(Host().Breaches().size(), 1u);
  EXPECT_NE(Host().Breaches()[0].find("destroyed twice"), std::string::npos) << Host().Breaches()[0];
  // Destroying calls the host: after unload that is a breach, though the
  // object is gone.
  Host().SetPhase(AddOnPhase::Unloaded);
  b->destroy(b);
  EXPECT_EQ(HostServices::LiveLocationObjects(), before);
  EXPECT_TRUE(Host().Leaks().empty());
  ASSERT_EQ(Host().Breaches().size(), 2u);
  EXPECT_NE(Host().Breaches()[1].find("destroyed after UnloadAddOn"), std::string::npos) << Host().Breaches()[1];
  // Back to the unchecked phase, so the next refusal comes from the location number and not from
  // the unloaded state.
  Host().SetPhase(AddOnPhase::Unchecked);
  MvLocationObject* none = nullptr;
  EXPECT_EQ(HOST_FN(GetSpecialLocation)(Ctx(), 1, &none), MV_ERR_GENERAL);
  EXPECT_EQ(none, nullptr);
}

TEST_F(HostTest, BuiltInPartIdentifierComesFromTheSettings) {
  MvGuid main{}, revision{};
  ASSERT_EQ(HOST_FN(GetBuiltInLibPartId)(Ctx(), 147, &main, &revision), 0);
  EXPECT_EQ(GuidToText(main), "{6B1E4A30-58C2-4F0D-9A17-3C5E2D8B7F41}");  // the default
  // Only the part number 147 has an identifier. The neighbouring number is refused.
  EXPECT_EQ(HOST_FN(GetBuiltInLibPartId)(Ctx(), 146, &main, &revision), MV_ERR_GENERAL);

  WriteFile(project_ / "project.ini",
            "# ids\nbuiltin-part-147.main = {00112233-4455-6677-8899-AABBCCDDEEFF}\n"
            "builtin-part-147.revision = 01234567-89ab-cdef-0123-456789abcdef\n");
  // The settings are read when a host is built, so the changed file takes effect only after
  // Restart().
  ASSERT_EQ(HOST_FN(GetBuiltInLibPartId)(Restart().Context(), 147, &main, &revision), 0);
  EXPECT_EQ(GuidToText(main), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // The file may give an identifier without braces and in lower case. GuidToText writes it with
  // braces in upper case.
  EXPECT_EQ(GuidToText(revision), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // The last byte of the record is the last pair of digits in the text, so the final eight bytes
  // are stored in written order.
  EXPECT_EQ(main.data4[7], 0xFF);
}

TEST_F(HostTest, BadSettingsAreProjectErrors) {
  // One line for each kind of mistake: a value that is not a boolean, an unknown key, a line
  // without an equals sign and a malformed identifier. Each write replaces the file, so the
  // mistakes are tested one at a time.
  for (const char* text : {"refuse-service-enable = perhaps\n", "colour = blue\n", "no equals sign\n",
                           "builtin-part-147.main = {nope}\n"}) {
    WriteFile(project_ / "project.ini", text);
    EXPECT_THROW(HostServices host(project_), ProjectError) << text;
  }
}

// ---- Menus and the service --------------------------------------------------

TEST_F(HostTest, MenuItemFlagsKeepAWordPerItem) {
  WithMenuResources();
  // Zero initialisation matters, because a registration with any reserved byte set is refused.
  MvMenuRegistrationRecord menu{};
  menu.menuListId = 32500;
  menu.promptListId = 32520;
  ASSERT_EQ(HOST_FN(RegisterMenu)(&menu), 0);
  MvMenuItemRef item{};
  item.menuListId = 32500;
  item.itemNumber = 2;
  // Starts at a non-zero value to show that the read writes 0 for an item whose flags were never
  // set.
  uint32_t flags = 7;
  ASSERT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_GET_MENU_ITEM_FLAGS, &item, &flags), 0);
  EXPECT_EQ(flags, 0u);
  // The extra bit 0x10 has to come back too: the host keeps the whole word and not just the flag
  // it has a name for.
  flags = MV_MENU_FLAG_CHECKED | 0x10;
  ASSERT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_SET_MENU_ITEM_FLAGS, &item, &flags), 0);
  flags = 0;
  ASSERT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_GET_MENU_ITEM_FLAGS, &item, &flags), 0);
  EXPECT_EQ(flags, MV_MENU_FLAG_CHECKED | 0x10);
  // Setting the flags of item 2 leaves item 1 alone.
  EXPECT_EQ(Host().ItemFlags(32500, 1), 0u);

  EXPECT_EQ(HOST_FN(MenuItemFlags)(Ctx(), 0x58585858, &item, &flags), MV_ERR_GENERAL);
  item.itemNumber = 3;  // the menu resource has two items
  EXPECT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_GET_MENU_ITEM_FLAGS, &item, &flags), MV_ERR_GENERAL);
  EXPECT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_SET_MENU_ITEM_FLAGS, &item, &flags), MV_ERR_GENERAL);
  // No menu was registered under this number, so its items are refused as well.
  item.menuListId = 32501;
  EXPECT_EQ(HOST_FN(MenuItemFlags)(Ctx(), MV_SELECTOR_GET_MENU_ITEM_FLAGS, &item, &flags), MV_ERR_GENERAL);
}

TEST_F(HostTest, ServiceEnabledStateAndRefusal) {
  Host().MakeCurrent();
  MvServiceRegistrationRecord service{};
  service.serviceId = 32620;
  EXPECT_EQ(HOST_FN(SetServiceEnabled)(Ctx(), 32620, 1), MV_ERR_GENERAL);  // not registered yet
  ASSERT_EQ(HOST_FN(RegisterService)(&service), 0);
  // A registered service is neither on nor off until the add-on first sets its state.
  EXPECT_EQ(Host().Service(32620)->enabled, ServiceEnabled::Unset);
  ASSERT_EQ(HOST_FN(SetServiceEnabled)(Ctx(), 32620, 1), 0);
  EXPECT_EQ(Host().Service(32620)->enabled, ServiceEnabled::On);

  Host().SetRefuseServiceEnable(true);
  // The refusal applies to switching on. Switching off still works and changes the state.
  EXPECT_EQ(HOST_FN(SetServiceEnabled)(Ctx(), 32620, 0), 0);
  EXPECT_EQ(Host().Service(32620)->enabled, ServiceEnabled::Off);
  // Any non-zero value asks for enabling, so 5 is refused like 1, and the state stays Off. The
  // result differs from MV_ERR_GENERAL, so an add-on can tell a host that declines from a wrong
  // call.
  EXPECT_EQ(HOST_FN(SetServiceEnabled)(Ctx(), 32620, 5), MV_RESULT_REFUSED);
  EXPECT_EQ(Host().Service(32620)->enabled, ServiceEnabled::Off);
}

TEST_F(HostTest, RefusalComesFromTheProjectSettings) {
  // Written before the first Host() call, which reads the settings.
  WriteFile(project_ / "project.ini", "refuse-service-enable = true\n");
  Host().MakeCurrent();
  MvServiceRegistrationRecord service{};
  service.serviceId = 32620;
  ASSERT_EQ(HOST_FN(RegisterService)(&service), 0);
  EXPECT_EQ(HOST_FN(SetServiceEnabled)(Ctx(), 32620, 1), MV_RESULT_REFUSED);
  EXPECT_EQ(Host().Service(32620)->enabled, ServiceEnabled::Unset);
}

// ---- The rules of the host ----------------------------------------------------

MvMenuRegistrationRecord MenuRecord(uint16_t menuId = 32500, uint16_t promptId = 32520) {
  MvMenuRegistrationRecord menu{};
  menu.menuListId = menuId;
  menu.promptListId = promptId;
  menu.positionCode = 9;
  return menu;
}
MvServiceRegistrationRecord ServiceRecord() {
  MvServiceRegistrationRecord service{};
  service.serviceId = 32620;
  return service;
}
// Takes the record by value, so a temporary from MenuRecord() can be passed to a service that
// wants a pointer.
int32_t RegisterMenu(MvMenuRegistrationRecord menu) { return HOST_FN(RegisterMenu)(&menu); }
int32_t RegisterService(MvServiceRegistrationRecord service) { return HOST_FN(RegisterService)(&service); }

// A registration is taken once, in its phase, from a sound record, for a menu
// whose resources the module has. Refused in the phase, it fails the load;
// out of it, it is a breach.
TEST_F(HostTest, RegistrationRules) {
  // A refusal that fails the load is listed in RefusedRegistrations(), and a breach in Breaches().
  // A taken registration appears in neither.
  enum Outcome { kTaken, kLoadFails, kBreach };
  struct Case {
    const char* what;
    AddOnPhase phase;
    std::function<void()> before;  // run unchecked, before the phase is set
    std::function<int32_t()> call;
    Outcome outcome;
    const char* message;
  };
  const Case cases[] = {
      {"a menu with its resources", AddOnPhase::Registration, [] {}, [] { return RegisterMenu(MenuRecord()); },
       kTaken, ""},
      {"the service", AddOnPhase::Registration, [] {}, [] { return RegisterService(ServiceRecord()); }, kTaken, ""},
      {"the menu again", AddOnPhase::Registration, [] { RegisterMenu(MenuRecord()); },
       [] { return RegisterMenu(MenuRecord()); }, kLoadFails,
       "RegisterMenu 32500 refused: menu 32500 is registered already"},
      {"the service again", AddOnPhase::Registration, [] { RegisterService(ServiceRecord()); },
       [] { return RegisterService(ServiceRecord()); }, kLoadFails,
       "RegisterService 32620 refused: service 32620 is registered already"},
      {"a menu record with reserved bytes set", AddOnPhase::Registration, [] {},
       [] {
         MvMenuRegistrationRecord menu = MenuRecord();
         // One set byte is enough for a refusal. The service case below sets a different position,
         // so the check cannot look at a single byte only.
         menu.reserved[19] = 1;
         return RegisterMenu(menu);
       },
       kLoadFails, "the record's reserved bytes are not zero"},
      {"a service record with reserved bytes set", AddOnPhase::Registration, [] {},
       [] {
         MvServiceRegistrationRecord service = ServiceRecord();
         service.reserved[0] = 0x80;
         return RegisterService(service);
       },
       kLoadFails, "the record's reserved bytes are not zero"},
      {"no record", AddOnPhase::Registration, [] {}, [] { return HOST_FN(RegisterService)(nullptr); }, kLoadFails,
       "RegisterService refused: no registration record"},
      {"a menu the resources lack", AddOnPhase::Registration, [] {}, [] { return RegisterMenu(MenuRecord(32501)); },
       kLoadFails, "RegisterMenu 32501 refused: no menu resource 32501"},
      {"a menu without its prompts", AddOnPhase::Registration, [] {},
       [] { return RegisterMenu(MenuRecord(32500, 32521)); }, kLoadFails, "no prompt string list 32521"},
      {"a registration after CompleteRegistration", AddOnPhase::Registration,
       [] { HOST_FN(CompleteRegistration)(nullptr); }, [] { return RegisterService(ServiceRecord()); }, kLoadFails,
       "the registration was completed already"},
      {"CompleteRegistration twice", AddOnPhase::Registration, [] { HOST_FN(CompleteRegistration)(nullptr); },
       [] { return HOST_FN(CompleteRegistration)(nullptr); }, kLoadFails,
       "CompleteRegistration refused: the registration was completed already"},
      {"a registration in the service handler", AddOnPhase::ServiceHandler, [] {},
       [] { return RegisterService(ServiceRecord()); }, kBreach,
       "RegisterService 32620 refused: registration is taken only during RegisterAddOnInterface, not in the "
       "service handler"},
      {"a registration in InitializeAddOn", AddOnPhase::Initialisation, [] {},
       [] { return RegisterMenu(MenuRecord()); }, kBreach, "not in InitializeAddOn"},
      {"CompleteRegistration after unload", AddOnPhase::Unloaded, [] {},
       [] { return HOST_FN(CompleteRegistration)(nullptr); }, kBreach,
       "CompleteRegistration refused: called after UnloadAddOn returned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host starts without registrations, refusals and breaches, so the cases do not affect
    // each other.
    Restart();
    // The text source and the current host have to be set up again for the new instance.
    WithMenuResources();
    c.before();
    Host().SetPhase(c.phase);
    const int32_t result = c.call();
    // Leaves the tested phase before the results are read.
    Host().SetPhase(AddOnPhase::Unchecked);
    EXPECT_EQ(result, c.outcome == kTaken ? MV_NO_ERROR : MV_ERR_GENERAL);
    const std::string refused = Lines(Host().RefusedRegistrations());
    const std::string breaches = Lines(Host().Breaches());
    // Together with the next check this shows that a refusal goes into exactly one of the two
    // lists, or into none when the registration is taken.
    EXPECT_EQ(refused.empty(), c.outcome != kLoadFails) << refused;
    EXPECT_EQ(breaches.empty(), c.outcome != kBreach) << breaches;
    // A taken case has an empty message, which find() reports at position 0 of any text, so the
    // check passes without a special case.
    EXPECT_NE((c.outcome == kBreach ? breaches : refused).find(c.message), std::string::npos)
        << refused << breaches;
  }
}

TEST_F(HostTest, TheMenuComesFromTheResources) {
  WithMenuResources();
  ASSERT_EQ(RegisterMenu(MenuRecord()), 0);
  const MenuState* menu = Host().Menu(32500);
  // Menu() answers null for a menu that is not registered, and the lines below dereference the
  // pointer.
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title, u"Menu");
  EXPECT_EQ(menu->items, (std::vector<std::u16string>{u"One", u"Two"}));
  EXPECT_EQ(menu->prompts, (std::vector<std::u16string>{u"first", u"second"}));
  // Without access to the module's resources there is no menu to build.
  Restart().MakeCurrent();
  EXPECT_EQ(RegisterMenu(MenuRecord()), MV_ERR_GENERAL);
  EXPECT_EQ(Host().Menu(32500), nullptr);
}

TEST_F(HostTest, HandlersOnlyForWhatWasRegistered) {
  WithMenuResources();
  // Without captures the lambdas convert to the function pointers the services take, and can be
  // compared below with what the host stored.
  auto menuHandler = [](const MvMenuCommandRecord*) -> int32_t { return 0; };
  auto serviceHandler = [](MvServiceRequestBlock*) -> int32_t { return 0; };
  // The same call succeeds further down, so the missing registration is the only reason for this
  // refusal.
  EXPECT_EQ(HOST_FN(InstallMenuHandler)(Ctx(), 32500, menuHandler), MV_ERR_GENERAL);
  EXPECT_EQ(HOST_FN(InstallServiceHandler)(Ctx(), 32620, serviceHandler), MV_ERR_GENERAL);
  ASSERT_EQ(Host().Breaches().size(), 2u);
  EXPECT_EQ(Host().Breaches()[0], "InstallMenuHandler 32500 refused: menu 32500 was never registered");
  EXPECT_EQ(Host().Breaches()[1], "InstallServiceHandler 32620 refused: service 32620 was never registered");
  ASSERT_EQ(RegisterMenu(MenuRecord()), 0);
  ASSERT_EQ(RegisterService(ServiceRecord()), 0);
  EXPECT_EQ(HOST_FN(InstallMenuHandler)(Ctx(), 32500, menuHandler), 0);
  EXPECT_EQ(HOST_FN(InstallServiceHandler)(Ctx(), 32620, serviceHandler), 0);
  EXPECT_EQ(Host().Menu(32500)->handler, menuHandler);
  EXPECT_EQ(Host().Service(32620)->handler, serviceHandler);
  // The successful installs add no breach to the first two.
  EXPECT_EQ(Host().Breaches().size(), 2u);
}

// The services that depend on the phase, in the phases that allow them and
// in those that do not.
TEST_F(HostTest, ServicesInTheirPhasesOnly) {
  struct Case {
    const char* service;
    // The context is a parameter because each phase runs on a new host with a context of its own.
    std::function<int32_t(uint64_t ctx)> call;
    std::vector<AddOnPhase> allowed;
    std::vector<AddOnPhase> refused;
    const char* message;  // of a refusal
  };
  // Some messages end just before the name of the phase, so one text serves for each refused phase
  // of a service. GetLibPartCount stands for a service that is allowed in most phases and refused
  // only outside the add-on's calls.
  const Case cases[] = {
      {"NotifyHandlerEntry", [](uint64_t ctx) { return HOST_FN(NotifyHandlerEntry)(ctx, 1); },
       {AddOnPhase::MenuHandler, AddOnPhase::ServiceHandler},
       {AddOnPhase::Environment, AddOnPhase::Registration, AddOnPhase::Initialisation, AddOnPhase::Unload},
       "NotifyHandlerEntry refused: the notice belongs inside a handler, not in "},
      {"SetPreferences", [](uint64_t ctx) { return HOST_FN(SetPreferences)(ctx, 0x0100, 3, "abc"); },
       {AddOnPhase::MenuHandler, AddOnPhase::ServiceHandler, AddOnPhase::Unload},
       {AddOnPhase::Environment, AddOnPhase::Registration, AddOnPhase::Initialisation},
       "SetPreferences refused: preferences are stored only inside a handler or UnloadAddOn, not in "},
      {"GetLibPartCount",
       [](uint64_t ctx) {
         int32_t n = 0;
         return HOST_FN(GetLibPartCount)(ctx, &n);
       },
       {AddOnPhase::Initialisation, AddOnPhase::ServiceHandler, AddOnPhase::Unload},
       {AddOnPhase::Outside, AddOnPhase::Unloaded}, "GetLibPartCount refused: called "},
  };
  for (const Case& c : cases) {
    for (AddOnPhase phase : c.allowed) {
      // The phase is set on a fresh host, so breaches of an earlier round cannot be mistaken for
      // new ones.
      Restart().SetPhase(phase);
      EXPECT_EQ(c.call(Ctx()), MV_NO_ERROR) << c.service << " in " << PhaseText(phase);
      EXPECT_TRUE(Host().Breaches().empty()) << Lines(Host().Breaches());
    }
    for (AddOnPhase phase : c.refused) {
      Restart().SetPhase(phase);
      EXPECT_EQ(c.call(Ctx()), MV_ERR_GENERAL) << c.service << " in " << PhaseText(phase);
      ASSERT_EQ(Host().Breaches().size(), 1u) << c.service << " in " << PhaseText(phase);
      // Compares the beginning only, since the rest of the message names the phase.
      EXPECT_EQ(Host().Breaches()[0].rfind(c.message, 0), 0u) << Host().Breaches()[0];
    }
  }
  // A refused store writes nothing.
  fs::remove(Host().PreferencesFile());
  // The allowed phases above stored preferences in this same folder. After the file is removed,
  // the restart gives a host that has none in memory either, so anything found below would come
  // from the refused call.
  Restart().SetPhase(AddOnPhase::Initialisation);
  EXPECT_NE(HOST_FN(SetPreferences)(Ctx(), 0x0100, 3, "abc"), 0);
  EXPECT_FALSE(Host().Preferences().has_value());
  EXPECT_FALSE(fs::exists(Host().PreferencesFile()));
}

// ---- List data ------------------------------------------------------------

class ListDataTest : public HostTest {
 protected:
  // The base class makes the folder first. The empty list file is then replaced before any host
  // reads it.
  void SetUp() override {
    HostTest::SetUp();
    // A "set" line opens a set, and the lines after it are entries made of kind, code and text.
    // Set 1 has two entries of kind 1, one of kind 2 and three of kind 3, and set 3 has none.
    // Quotes keep the space at the end of "Ausbau " and make an empty code possible.
    WriteFile(project_ / "listdata.txt",
              "# two sets\n"
              "set DIN 276\n"
              "1 310 Baugrube\n"
              "1 320 Gründung\n"
              "3 310.10 310\n"
              "3 320.10 320\n"
              "3 320.20 320\n"
              "2 m2 Quadratmeter\n"
              "\n"
              "set \"Ausbau \"\n"
              "1 \"\" ohne Code\n"
              "1 " + std::string(40, 'c') + " " + std::string(300, 't') + "\n"
              "set " + std::string(120, 's') + "\n");
  }
  MvListDataEntryRecord Entry(int32_t kind, int32_t set, int32_t index) {
    MvListDataEntryRecord e{};
    e.kind = kind;
    e.setIndex = set;
    e.entryIndex = index;
    return e;
  }
  // Answers the index the host found, or -1 when the call fails. A non-empty code decides the
  // search, and the text is used only when the code is empty.
  int32_t Search(int32_t kind, int32_t set, const char* code, const char* text) {
    MvListDataEntryRecord e = Entry(kind, set, -1);
    WriteField8(e.code, sizeof e.code, code);
    WriteField8(e.text, sizeof e.text, text);
    return HOST_FN(SearchListDataEntry)(Ctx(), &e) == 0 ? e.entryIndex : -1;
  }
};

TEST_F(ListDataTest, SetsAndTheirNames) {
  // The service returns the count itself and not a result code, so 3 here means success.
  ASSERT_EQ(HOST_FN(GetListDataSetCount)(Ctx()), 3);
  MvListDataSetRecord set{};
  set.setIndex = 2;
  ASSERT_EQ(HOST_FN(GetListDataSet)(Ctx(), &set), 0);
  EXPECT_STREQ(set.name, "Ausbau ");
  for (int32_t bad : {0, -1, 4}) {
    MvListDataSetRecord r{};
    r.setIndex = bad;
    EXPECT_EQ(HOST_FN(GetListDataSet)(Ctx(), &r), MV_ERR_GENERAL) << bad;
  }
}

TEST_F(ListDataTest, EntryCountsAndEntries) {
  struct Case {
    int32_t set, kind, count;
  };
  // A valid set and kind without entries, such as set 2 with kind 3, succeeds with 0 and is not an
  // error.
  for (const Case& c : {Case{1, 1, 2}, Case{1, 2, 1}, Case{1, 3, 3}, Case{2, 1, 2}, Case{2, 3, 0}, Case{3, 1, 0}}) {
    int32_t n = -1;
    ASSERT_EQ(HOST_FN(GetListDataEntryCount)(Ctx(), c.set, c.kind, &n), 0);
    EXPECT_EQ(n, c.count) << "set " << c.set << " kind " << c.kind;
  }
  // Sets run from 1 to 3 and kinds from 1 to 3, so these are the nearest values outside. The third
  // number of each case is not used.
  for (const Case& bad : {Case{0, 1, 0}, Case{4, 1, 0}, Case{1, 0, 0}, Case{1, 4, 0}}) {
    int32_t n = -1;
    EXPECT_EQ(HOST_FN(GetListDataEntryCount)(Ctx(), bad.set, bad.kind, &n), MV_ERR_GENERAL);
  }
  // The index counts within one set and one kind, not over the lines of the file. Kind 1, set 1,
  // index 2 is therefore the line with code 320.
  MvListDataEntryRecord e = Entry(1, 1, 2);
  ASSERT_EQ(HOST_FN(GetListDataEntry)(Ctx(), &e), 0);
  EXPECT_STREQ(e.code, "320");
  EXPECT_STREQ(e.text, "Gr\xFCndung");  // Windows-1252 in the record
  e = Entry(3, 1, 3);
  ASSERT_EQ(HOST_FN(GetListDataEntry)(Ctx(), &e), 0);
  EXPECT_STREQ(e.code, "320.20");
  EXPECT_STREQ(e.text, "320");
  for (int32_t bad : {0, 3, -5}) {
    MvListDataEntryRecord r = Entry(1, 1, bad);
    EXPECT_EQ(HOST_FN(GetListDataEntry)(Ctx(), &r), MV_ERR_GENERAL) << bad;
  }
}

TEST_F(ListDataTest, CopiesAreBoundedAndZeroTerminated) {
  // This entry has a code of 40 characters and a text of 300. The record gets 31 and 255 of them,
  // each followed by the zero byte.
  MvListDataEntryRecord e = Entry(1, 2, 2);
  // Filled with a pattern, so that a copy running over into the reserved bytes would show.
  std::memset(e.reserved1, 0xAB, sizeof e.reserved1);
  ASSERT_EQ(HOST_FN(GetListDataEntry)(Ctx(), &e), 0);
  EXPECT_EQ(std::string(e.code), std::string(31, 'c'));
  EXPECT_EQ(std::string(e.text), std::string(255, 't'));
  EXPECT_EQ(e.reserved1[0], 0xAB);
  MvListDataSetRecord set{};
  set.setIndex = 3;
  ASSERT_EQ(HOST_FN(GetListDataSet)(Ctx(), &set), 0);
  // The set name of 120 characters is cut to 95 in the same way.
  EXPECT_EQ(std::string(set.name), std::string(95, 's'));
}

TEST_F(ListDataTest, SearchByCodeOrByText) {
  struct Case {
    int32_t kind, set;
    const char* code;
    const char* text;
    int32_t index;  // -1: not found
  };
  // An unknown set such as 9 and an unknown kind such as 4 give -1 like a search without a match.
  // The text "320" stands on two entries of kind 3, and the answer is the first of them.
  const Case cases[] = {
      {1, 1, "320", "", 2},          // by code
      {1, 1, "320", "Baugrube", 2},  // the code decides when it is set
      {3, 1, "", "320", 2},          // empty code: the first whose text matches
      {3, 1, "", "310", 1},
      {1, 1, "", "Baugrube", 1},
      {1, 1, "330", "", -1},
      {3, 1, "", "330", -1},
      {2, 1, "m2", "", 1},
      {1, 2, "", "ohne Code", 1},
      {1, 2, "", "", -1},  // no entry has the empty text
      {1, 3, "310", "", -1},
      {1, 9, "310", "", -1},
      {4, 1, "310", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Search(c.kind, c.set, c.code, c.text), c.index)
        << "kind " << c.kind << " set " << c.set << " code '" << c.code << "' text '" << c.text << "'";
  }
  // A code field without terminator is read to its end only.
  MvListDataEntryRecord e = Entry(1, 2, -1);
  // The stored code has forty of these letters, more than the field can hold, so a read that stops
  // at the field's end finds no equal code.
  std::memset(e.code, 'c', sizeof e.code);
  EXPECT_EQ(HOST_FN(SearchListDataEntry)(Ctx(), &e), MV_ERR_GENERAL);
}

TEST_F(HostTest, AListDataFileThatIsMissingOrAFolderIsAProjectError) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;  // empty: no error
  };
  const Case cases[] = {
      {"an empty file", [&] { WriteFile(project_ / "listdata.txt", ""); }, ""},
      {"no file", [&] { fs::remove(project_ / "listdata.txt"); }, "no list data file "},
      {"a folder", [&] { fs::create_directories(project_ / "listdata.txt"); }, "is not a file"},
      {"a missing file named in project.ini",
       [&] {
         // The setting names a file that does not exist, while the usual listdata.txt is present
         // and valid. A host that fell back to it would load without an error and fail the case.
         WriteFile(project_ / "project.ini", "listdata = other.txt\n");
         WriteFile(project_ / "listdata.txt", "set A\n");
       },
       "other.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.reset();
    // The folder is emptied completely, because a listdata.txt left as a file would keep the
    // folder case from creating a directory of that name.
    fs::remove_all(project_);
    fs::create_directories(project_);
    c.make();
    try {
      HostServices host(project_);
      // Reached when nothing was thrown, which is right only for the case without a message.
      EXPECT_STREQ(c.message, "");
      EXPECT_EQ(host.ListData().size(), 0u);
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The search above accepts an empty message in any text, so this check is what catches an
      // error where none was expected.
      EXPECT_STRNE(c.message, "") << e.what();
    }
  }
}

// A damaged project file may hold any bytes; its messages show them escaped.
TEST(ProjectMessages, BytesAreEscaped) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // Control characters and bytes that are not valid UTF-8 are written as \x and two hex digits,
  // one group for each byte, while valid letters such as ö and € stay as they are. A backslash is
  // doubled, so text that really contains \x1B cannot look like an escaped byte.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"tab\tline\n", "tab\\x09line\\x0A"},
      {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
      {"\x7F", "\\x7F"},
      {"c1 \xC2\x85", "c1 \\xC2\\x85"},
      {"\xFF latin-1 \xE9", "\\xFF latin-1 \\xE9"},
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"cut \xE2\x82", "cut \\xE2\\x82"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeBytes(c.bytes), c.shown) << c.shown;
}

TEST_F(HostTest, DamagedProjectFilesAreReportedEscaped) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"project.ini", "col\x1B]0;title\x07our = x\n", "unknown key 'col\\x1B]0;title\\x07our'"},
      {"project.ini", "builtin-part-147.main = \xFF\xFE\n", "not a GUID: \\xFF\\xFE"},
      {"part.lpo", "merivo-lpo 1\n\x1B[31mred\nend\n", "unknown line '\\x1B[31mred'"},
  };
  for (const Case& c : cases) {
    host_.reset();
    // The damaged file of the case before would otherwise still be there and could cause the error
    // instead of the new one.
    fs::remove(project_ / "project.ini");
    fs::remove(project_ / "part.lpo");
    WriteFile(project_ / c.file, c.bytes);
    try {
      HostServices host(project_);
      ADD_FAILURE() << "no error for " << c.shown;
    } catch (const ProjectError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.shown), std::string::npos) << what;
      // The escaped text must replace the raw bytes, not stand beside them.
      EXPECT_EQ(what.find_first_of("\x1B\x07\xFF"), std::string::npos) << what;
    }
  }
}

TEST_F(ListDataTest, BadListDataLinesAreProjectErrors) {
  // The lines break one rule each: an entry before any set, a kind outside 1 to 3, an entry
  // without code and text, and a quote that is never closed.
  for (const char* text : {"1 310 before any set\n", "set A\n5 310 x\n", "set A\n1\n", "set A\n1 \"open\n"}) {
    WriteFile(project_ / "listdata.txt", text);
    EXPECT_THROW(HostServices host(project_), ProjectError) << text;
  }
}

// ---- Session scripts ------------------------------------------------------

TEST(SessionScript, ParsesCommandsWithLineNumbers) {
  ScriptRunner runner;
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(runner.Parse("# c\n\nmenu 1\nmenu 32500 3\nexpect entry InitializeAddOn ErrNoHostTable\n"
                           "service 1 \"Door \\\"A\\\"\"\nexpect service-text Door 1\n",
                           &steps, &error))
      << error;
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].lineNumber, 3);
  EXPECT_EQ(steps[0].command->name, "menu");
  // "expect" and the word after it form one command name, so the arguments begin after both.
  EXPECT_EQ(steps[2].command->name, "expect entry");
  EXPECT_EQ(steps[2].args, (std::vector<std::string>{"InitializeAddOn", "ErrNoHostTable"}));
  // Argument 0 is the item number, so the text begins at 1. The outer quotes are gone and the
  // escaped ones have become plain quotes.
  EXPECT_EQ(steps[3].TextFrom(1), "Door \"A\"");
  // Unquoted words are joined again with a space, so "Door 1" arrives as two arguments and is read
  // as one text.
  EXPECT_EQ(steps[4].TextFrom(0), "Door 1");
}

TEST(SessionScript, RejectsBadLines) {
  struct Case {
    const char* script;
    const char* error;
  };
  // Each expected text is the beginning of the message, which leaves the host free to add an
  // explanation after it. The first case shows that the number is that of the bad line and not of
  // the first one.
  const Case cases[] = {
      {"menu 1\nfrobnicate\n", "script line 2: unknown command 'frobnicate'"},
      {"expect colour red\n", "script line 1: unknown command 'expect colour'"},
      {"menu\n", "script line 1: usage: menu [MENUID] ITEM"},
      {"menu one\n", "script line 1: ITEM must be"},
      {"expect mode 3\n", "script line 1: N must be a number from 0 to 2"},
      {"expect mark 1 maybe\n", "script line 1: expected on|off"},
      {"expect entry InitializeAddOn Fine\n", "script line 1: VALUE must be"},
      {"echo \"open\n", "script line 1: unterminated quoted text"},
  };
  ScriptRunner runner;
  for (const Case& c : cases) {
    // New for each script, so nothing from an earlier parse can influence the check.
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(runner.Parse(c.script, &steps, &error)) << c.script;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave: " << error;
  }
}

TEST(ResultNames, SymbolicNamesReadBack) {
  for (int32_t code : {MV_ERR_MISSING_FUNCTION, MV_ERR_LIBPART_NOT_FOUND, MV_ERR_NO_HOST_TABLE, MV_ERR_GENERAL,
                       MV_RESULT_CANCELLED, MV_RESULT_REFUSED}) {
    std::string text = ResultText(code);
    // ResultText gives the name, a space and the number in brackets, and only the name is read
    // back. Without a space find() answers npos, and substr then passes the whole text on.
    EXPECT_EQ(ParseResult(text.substr(0, text.find(' '))), code) << text;
  }
  EXPECT_EQ(ResultText(MV_ERR_NO_HOST_TABLE), "ErrNoHostTable (0x81060001)");
  // The number is above INT32_MAX, so the hex digits are read as the 32 bits of the negative
  // result code, here -2130313215.
  EXPECT_EQ(ParseResult("0x81060001"), MV_ERR_NO_HOST_TABLE);
  EXPECT_EQ(ParseResult("-7004"), MV_RESULT_REFUSED);
  // Nine hex digits need 33 bits, so the text is refused and not cut down to a value that looks
  // valid.
  EXPECT_EQ(ParseResult("0x1FFFFFFFF"), std::nullopt);
}

// Project files and transcripts must carry any UTF-16 text, lone surrogates
// included; list data comes from Windows-1252.
TEST(HostText, LoneSurrogatesSurviveUtf8AndWindows1252ReadsAsUtf8) {
  // The literal is split after \xD800 because the "a" that follows is a hex digit and would
  // otherwise become part of the escape.
  const std::u16string name = u"W\xD800" u"all\xDC00";
  // Each lone surrogate becomes three bytes, as any unit of its range would, so the name can be
  // turned back without loss.
  EXPECT_EQ(Utf16ToUtf8(name), "W\xED\xA0\x80" "all\xED\xB0\x80");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(name)), name);
  // The overlong pair is not decoded. Each of its two bytes becomes a replacement character of its
  // own.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
  // Byte 0x80 is the euro sign in Windows-1252, while 0x81 has no character there and becomes
  // U+FFFD.
  EXPECT_EQ(Cp1252ToUtf8("Gr\xFCndung \x80\x81"), "Gr\xC3\xBCndung \xE2\x82\xAC\xEF\xBF\xBD");
  // The four bytes of a character that Windows-1252 lacks give a single question mark, so the loss
  // is counted in characters and not in bytes.
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC \xF0\x9F\x98\x80"), "\x80 ?");
}

}  // namespace
}  // namespace merivo::host
