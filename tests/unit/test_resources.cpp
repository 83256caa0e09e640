// The resource compiler, the resource manager and the add-on's own resources.
#include <gtest/gtest.h>
#include <unistd.h>
#include <merivo/resource_manager.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resource_store.h"
#include "text_codec.h"

// Exercises resources from source text to finished add-on: lookups through module handles, text
// conversion, the parser's refusal of damaged files, the compiler's errors, and the contents of
// the shipped English and German files. The module fixture copies localised files into a scratch
// folder and keeps a built-in blob in memory, so a lookup has two sources to choose from. The
// current language is process-wide state, read when a module is set up, so the fixture sets it
// before each test and restores it afterwards. The later tests parse files directly, without
// module handles.
extern const unsigned char kMerivoBuiltinResources[];
// The array is declared without a bound, so sizeof cannot give its length and the parser needs
// this value beside it.
extern const unsigned int kMerivoBuiltinResourcesSize;

namespace fs = std::filesystem;
using merivo::platform::DialogItemKind;
using merivo::platform::LoneSurrogates;
using merivo::platform::ResourceSet;
using merivo::platform::Cp1252ToUtf16;
using merivo::platform::DecodeUtf8;
using merivo::platform::Utf16ToCp1252;
using merivo::platform::Utf16ToUtf8;
using merivo::platform::Utf8ToUtf16;

namespace {

const fs::path kFixtures = MERIVO_TEST_FIXTURES;
// The add-on's own merivo.en.rsrc and merivo.de.rsrc are read from here, unlike the fixtures
// above.
const fs::path kBinDir = MERIVO_TEST_BIN_DIR;

// A file that cannot be opened yields an empty vector and no error, so callers that depend on the
// content check its size or parse it first.
std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  // Binary mode keeps a 0x0A byte from growing into two bytes on Windows, which would damage a
  // resource file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Expects a non-null pointer to text that ends in a zero unit. Units are converted one at a time,
// so MvChar16 need not be the same type as char16_t.
std::u16string Units(const MvChar16* p) {
  std::u16string s;
  while (*p) s.push_back(static_cast<char16_t>(*p++));
  return s;
}

std::u16string PathUnits(const fs::path& p) { return p.u16string(); }

// A scratch folder of this process, removed afterwards (tests run in
// parallel processes, so the name carries the process id).
class TempDir {
 public:
  TempDir() {
    // Numbers the folders within one process, so two objects alive at once get names ending in -1
    // and -2 and do not share files.
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("merivo-rsrc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A module "fixmod.so" in a scratch folder with the fixture's localised files
// next to it and the fixture's built-in blob in memory.
class ResourceManagerTest : public ::testing::Test {
 protected:
  // The copies are named after the stem of ModulePath(), because the localised file is searched
  // for beside the module as stem, language and .rsrc. The language is set before any test opens a
  // module.
  void SetUp() override {
    fs::copy_file(kFixtures / "localised.en.rsrc", dir_.path() / "fixmod.en.rsrc");
    fs::copy_file(kFixtures / "localised.de.rsrc", dir_.path() / "fixmod.de.rsrc");
    builtin_ = ReadBytes(kFixtures / "builtin.rsrc");
    ASSERT_FALSE(builtin_.empty());
    MvRsrcSetLanguage("en");
  }
  void TearDown() override {
    // A test may already have exited one of these handles, as the one on distinct handles does, so
    // the exit function can see the same handle twice. The language is reset as well, for tests
    // that switched it.
    for (MvResModule m : opened_) MvRsrcExitModule(m);
    MvRsrcSetLanguage("en");
  }

  // Opens the module under the current language. Passing false hands over a null blob of size 0,
  // which leaves the localised file as the only possible source. Handles that were really given
  // out are remembered for TearDown.
  MvResModule Open(bool withBuiltin = true) {
    // The named string keeps the path's units alive during the call, since c_str() of a temporary
    // would dangle on the next line.
    std::u16string path = PathUnits(ModulePath());
    MvResModule m = MvRsrcInitModule(reinterpret_cast<const MvChar16*>(path.c_str()),
                                     withBuiltin ? builtin_.data() : nullptr,
                                     withBuiltin ? static_cast<uint32_t>(builtin_.size()) : 0);
    if (m != MV_NO_RES_MODULE) opened_.push_back(m);
    return m;
  }
  // No file of this name is ever created. Only its folder and stem matter, for finding the
  // localised files.
  fs::path ModulePath() const { return dir_.path() / "fixmod.so"; }

  // Returns the text, or the marker "<missing>" when the call answers a negative length. An empty
  // item gives an empty string instead, so the two stay apart. The buffer holds 255 units and a
  // terminator; the length written out is the call's own answer, not that of the buffer.
  static std::u16string Get(MvResModule m, int32_t list, int32_t index, int32_t* length = nullptr) {
    MvChar16 buffer[256];
    int32_t n = MvRsrcGetStringU16(m, list, index, buffer, 256);
    if (length) *length = n;
    return n < 0 ? u"<missing>" : Units(buffer);
  }

  // TearDown exits the remembered handles before these members are destroyed, so the blob outlives
  // the modules opened over it, whether or not a module keeps the pointer.
  TempDir dir_;
  std::vector<unsigned char> builtin_;
  std::vector<MvResModule> opened_;
};

// Test names from a case's description (gtest refuses two cases of one name).
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    char c = *p;
    // Spelled out as ASCII ranges so that the result does not depend on the locale.
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) name.push_back(c);
    else if (!name.empty() && name.back() != '_') name.push_back('_');
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// ---- Lookups ---------------------------------------------------------------

struct LookupCase {
  const char* what;
  int32_t list;
  int32_t index;
  std::u16string expected;  // u"<missing>" for -1
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class StringLookupTest : public ResourceManagerTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(StringLookupTest, AnswersTheItemOrMinusOne) {
  MvResModule m = Open();
  ASSERT_NE(m, MV_NO_RES_MODULE);
  const LookupCase& c = GetParam();
  int32_t length = 0;
  EXPECT_EQ(Get(m, c.list, c.index, &length), c.expected) << c.what;
  if (c.expected == u"<missing>") {
    EXPECT_EQ(length, -1);
  } else {
    // Lengths count UTF-16 units, so the euro sign and the emoji of item 4 make 3, the emoji being
    // a surrogate pair. For the empty item the length is 0, not -1.
    EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
  }
}

// Items count from 1. List 200 exists in both sources, and the localised one has a single item, so
// item 2 is missing even though the built-in list has one: the source is chosen for the whole
// list, not item by item.
INSTANTIATE_TEST_SUITE_P(
    Lookups, StringLookupTest,
    ::testing::Values(LookupCase{"plain text", 100, 1, u"Hello"},
                      LookupCase{"escapes are decoded", 100, 2, u"Quote \" backslash \\ tab\t end"},
                      LookupCase{"UTF-8 source text", 100, 3, u"Gr\u00FC\u00DFe"},
                      LookupCase{"\\u and \\U escapes", 100, 4, u"\u20AC\U0001F600"},
                      LookupCase{"an empty item", 100, 5, u""},
                      LookupCase{"the localised list hides the built-in one", 200, 1, u"localised"},
                      LookupCase{"no fall-through to the built-in item", 200, 2, u"<missing>"},
                      LookupCase{"a list only built in", 210, 1, u"built-in only"},
                      LookupCase{"item 0", 100, 0, u"<missing>"},
                      LookupCase{"item past the end", 100, 6, u"<missing>"},
                      LookupCase{"negative item", 100, -1, u"<missing>"},
                      LookupCase{"missing list", 999, 1, u"<missing>"}), CaseName<LookupCase>);

TEST_F(ResourceManagerTest, CountsMenusIconsAndUnknownModules) {
  MvResModule m = Open();
  ASSERT_NE(m, MV_NO_RES_MODULE);
  EXPECT_EQ(MvRsrcGetStringCount(m, 100), 5);
  EXPECT_EQ(MvRsrcGetStringCount(m, 200), 1);
  EXPECT_EQ(MvRsrcGetStringCount(m, 999), -1);

  MvChar16 buffer[32];
  // The count leaves out the title, which is text 0. With two items the valid indexes are
  // therefore 0 to 2, and 3 is the first one refused.
  EXPECT_EQ(MvRsrcGetMenuItemCount(m, 300), 2);
  EXPECT_EQ(MvRsrcGetMenuText(m, 300, 0, buffer, 32), 4);
  EXPECT_EQ(Units(buffer), u"Menu");
  EXPECT_EQ(MvRsrcGetMenuText(m, 300, 2, buffer, 32), 6);
  EXPECT_EQ(Units(buffer), u"Second");
  EXPECT_EQ(MvRsrcGetMenuText(m, 300, 3, buffer, 32), -1);
  EXPECT_EQ(MvRsrcGetMenuItemCount(m, 301), -1);

  EXPECT_EQ(MvRsrcGetIconGlyph(m, 400, buffer, 32), 3);
  EXPECT_EQ(Units(buffer), u"[X]");  // localised before built-in
  EXPECT_EQ(MvRsrcGetIconGlyph(m, 401, buffer, 32), 3);
  EXPECT_EQ(Units(buffer), u"[Y]");
  EXPECT_EQ(MvRsrcGetIconGlyph(m, 402, buffer, 32), -1);

  // Handles are given out as small rising numbers, so one 1000 higher belongs to no module.
  EXPECT_EQ(MvRsrcGetStringU16(m + 1000, 100, 1, buffer, 32), -1);
  EXPECT_EQ(MvRsrcGetStringCount(MV_NO_RES_MODULE, 100), -1);
}

TEST_F(ResourceManagerTest, TruncatesToCapacityAndAnswersTheFullLength) {
  MvResModule m = Open();
  MvChar16 buffer[8];
  // The buffer starts full of a marker value, so that a write beyond the stated capacity shows up.
  std::fill(std::begin(buffer), std::end(buffer), MvChar16{0x55});

  // Capacity includes the terminator: 3 leaves room for "He" and a zero, while the answer is still
  // 5, the length of "Hello". A caller can tell truncation by comparing the two.
  EXPECT_EQ(MvRsrcGetStringU16(m, 100, 1, buffer, 3), 5);
  EXPECT_EQ(Units(buffer), u"He");
  EXPECT_EQ(buffer[3], 0x55) << "wrote past the capacity";

  EXPECT_EQ(MvRsrcGetStringU16(m, 100, 1, buffer, 1), 5);
  EXPECT_EQ(buffer[0], 0);
  // Null with capacity 0 asks for the length alone, so a caller can size its buffer first.
  EXPECT_EQ(MvRsrcGetStringU16(m, 100, 1, nullptr, 0), 5);

  // "\u20AC" + a surrogate pair: capacity 3 leaves room for two units, but
  // the pair is not split.
  EXPECT_EQ(MvRsrcGetStringU16(m, 100, 4, buffer, 3), 3);
  EXPECT_EQ(Units(buffer), u"\u20AC");

  char bytes[8];
  std::fill(std::begin(bytes), std::end(bytes), 'x');
  EXPECT_EQ(MvRsrcGetString8(m, 100, 1, bytes, 4), 5);
  EXPECT_STREQ(bytes, "Hel");
  EXPECT_EQ(bytes[4], 'x');
  EXPECT_EQ(MvRsrcGetString8(m, 100, 1, nullptr, 0), 5);
  EXPECT_EQ(MvRsrcGetString8(m, 999, 1, bytes, 8), -1);
  // The buffer still held "Hel" from the call before, so a failed lookup must empty it and not
  // leave the old text standing.
  EXPECT_EQ(bytes[0], 0);
}

struct Cp1252Case {
  const char* what;
  int32_t list;
  int32_t index;
  std::vector<unsigned char> expected;
};
void PrintTo(const Cp1252Case& c, std::ostream* os) { *os << c.what; }

class Windows1252Test : public ResourceManagerTest, public ::testing::WithParamInterface<Cp1252Case> {};

TEST_P(Windows1252Test, ConvertsEachCharacterToOneByte) {
  MvResModule m = Open();
  const Cp1252Case& c = GetParam();
  char buffer[64];
  // The answer is the length in bytes. Windows-1252 has one byte per character, so it must equal
  // the number of expected bytes, and the comparison below uses it as the end of the range.
  int32_t n = MvRsrcGetString8(m, c.list, c.index, buffer, 64);
  ASSERT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.what;
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + n), c.expected) << c.what;
}

// The range 0x80-0x9F has 32 bytes, five of them unassigned, which leaves 27. Characters without a
// byte in Windows-1252 turn into one question mark each, while u-umlaut and sharp s keep their
// Latin-1 values 0xFC and 0xDF.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Windows1252Test,
    ::testing::Values(
        Cp1252Case{"the 27 characters of 0x80-0x9F",
                   101,
                   1,
                   {0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E, 0x91,
                    0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9E, 0x9F}},
        Cp1252Case{"C1 control characters, the unassigned bytes' ones too",
                   101,
                   2,
                   {'?', '?', '?', '?', '?', '?', '?'}},
        Cp1252Case{"Latin-1 passes, others become one '?' each", 101, 3, {'A', 0xA0, 0xFF, '?', '?', '?', 'z'}},
        Cp1252Case{"German text", 100, 3, {'G', 'r', 0xFC, 0xDF, 'e'}}), CaseName<Cp1252Case>);

// ---- The text codec ----------------------------------------------------------

TEST(TextCodec, Windows1252BytesReadBackExceptTheFiveUnassigned) {
  const std::set<int> unassigned = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::u16string wide = Cp1252ToUtf16(byte);
    ASSERT_EQ(wide.size(), 1u) << b;
    // Outside 0x80-0x9F Windows-1252 agrees with Latin-1, so the byte value is the code point:
    // 0x41 is U+0041 and 0xFC is U+00FC.
    if (b < 0x80 || b > 0x9F) {
      EXPECT_EQ(wide[0], b) << b;
    }
    if (unassigned.count(b)) {
      // These five cannot make the round trip. 0x81 decodes to U+FFFD, which has no Windows-1252
      // byte and so encodes as a question mark.
      EXPECT_EQ(wide[0], u'\uFFFD') << b;
      EXPECT_EQ(Utf16ToCp1252(wide), "?") << b;
    } else {
      EXPECT_EQ(Utf16ToCp1252(wide), byte) << b;
    }
  }
  EXPECT_EQ(Cp1252ToUtf16("\x80\x8A\x9F"), u"\u20AC\u0160\u0178");
}

struct Utf8Case {
  const char* what;
  // Handed to the encoder and the decoder alike, since a lone surrogate survives a round trip only
  // if both keep it.
  LoneSurrogates surrogates;
  std::u16string utf16;
  std::string utf8;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

// UTF-16 that encodes to the UTF-8 and decodes back to itself.
class Utf8RoundTripTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RoundTripTest, EncodesAndDecodesBack) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(Utf16ToUtf8(c.utf16, c.surrogates), c.utf8);
  EXPECT_EQ(Utf8ToUtf16(c.utf8, c.surrogates), c.utf16);
}

// U+20AC takes three bytes, E2 82 AC, and U+1F600 takes four. In the kept case DC00 stands before
// DBFF, low half first, so they are no pair and get three bytes each. The string literals are
// split because a hex escape would otherwise swallow the following letter b.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RoundTripTest,
    ::testing::Values(
        Utf8Case{"one to four bytes", LoneSurrogates::Replace, u"A\u00FC\u20AC\U0001F600",
                 "A\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"highest code point", LoneSurrogates::Replace, u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        Utf8Case{"kept lone surrogates", LoneSurrogates::Keep, u"a\xD800" u"b\xDC00\xDBFF",
                 "a\xED\xA0\x80" "b\xED\xB0\x80\xED\xAF\xBF"},
        Utf8Case{"kept surrogates still pair up", LoneSurrogates::Keep, u"\U0001F600", "\xF0\x9F\x98\x80"}),
    CaseName<Utf8Case>);

TEST(TextCodec, LoneSurrogatesAreWrittenAsReplacementCharacters) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},
      {u"a\xDC00", "a\xEF\xBF\xBD"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a reversed pair is two lone halves
  };
  // No mode is passed, so this also fixes the default: each lone half becomes EF BF BD, the
  // encoding of U+FFFD.
  for (const auto& [utf16, utf8] : cases) EXPECT_EQ(Utf16ToUtf8(utf16), utf8) << utf8;
}

// Each byte that starts no valid sequence becomes one U+FFFD.
class Utf8RepairTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RepairTest, ReplacesEachInvalidByte) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(Utf8ToUtf16(c.utf8, c.surrogates), c.utf16);
}

// Replacement goes byte by byte, not sequence by sequence. In ED A0 80 the lead byte is refused,
// then A0 and 80 fail as stray continuations, giving three U+FFFD. After a bad C3 decoding resumes
// at the next byte, so the parenthesis survives. Keep relaxes the rule for surrogates only;
// overlong forms and values above U+10FFFF are still refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RepairTest,
    ::testing::Values(
        Utf8Case{"encoded surrogate", LoneSurrogates::Replace, u"\uFFFD\uFFFD\uFFFD" u"b", "\xED\xA0\x80" "b"},
        Utf8Case{"overlong slash", LoneSurrogates::Keep, u"\uFFFD\uFFFD", "\xC0\xAF"},
        Utf8Case{"overlong three bytes", LoneSurrogates::Keep, u"\uFFFD\uFFFD\uFFFD", "\xE0\x80\xAF"},
        Utf8Case{"above U+10FFFF", LoneSurrogates::Keep, u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
        Utf8Case{"truncated at the end", LoneSurrogates::Keep, u"a\uFFFD\uFFFD", "a\xE2\x82"},
        Utf8Case{"bad continuation", LoneSurrogates::Keep, u"\uFFFD(", "\xC3("},
        Utf8Case{"stray continuation and bad lead", LoneSurrogates::Keep, u"\uFFFD" u"a\uFFFD", "\x80" "a\xF8"}),
    CaseName<Utf8Case>);

TEST(TextCodec, DecodeUtf8StopsAtAnInvalidSequenceWithoutMoving) {
  const std::string text = "\xE2\x82\xAC\xED\xA0\x80";
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(text, pos), char32_t{0x20AC});
  EXPECT_EQ(pos, 3u);
  // A refused sequence leaves the position at 3, on its first byte, so the caller decides how far
  // to skip. The same three bytes then decode in Keep mode and move the position to 6.
  EXPECT_EQ(DecodeUtf8(text, pos), std::nullopt);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(DecodeUtf8(text, pos, LoneSurrogates::Keep), char32_t{0xD800});
  EXPECT_EQ(pos, 6u);
}

TEST_F(ResourceManagerTest, LanguageSwitchTakesEffectForModulesSetUpAfterwards) {
  MvResModule english = Open();
  MvRsrcSetLanguage("de");
  EXPECT_EQ(merivo::platform::CurrentLanguage(), "de");
  MvResModule german = Open();
  ASSERT_NE(german, MV_NO_RES_MODULE);
  EXPECT_EQ(Get(german, 100, 1), u"Hallo");
  EXPECT_EQ(Get(german, 200, 1), u"lokalisiert");
  // The German file has list 100 but not this item, so the lookup ends there.
  EXPECT_EQ(Get(german, 100, 2), u"<missing>");
  // The module opened first keeps the English texts after the switch, because its file was chosen
  // at set-up.
  EXPECT_EQ(Get(english, 100, 1), u"Hello");

  // No file for the language: the built-in resources only.
  MvRsrcSetLanguage("fr");
  MvResModule french = Open();
  ASSERT_NE(french, MV_NO_RES_MODULE);
  // List 100 exists only in the localised files, while list 200 is also built in and now shows the
  // second item that the localised list used to hide.
  EXPECT_EQ(Get(french, 100, 1), u"<missing>");
  EXPECT_EQ(Get(french, 200, 2), u"built-in second");
  // ... and without those, nothing at all.
  EXPECT_EQ(Open(false), MV_NO_RES_MODULE);

  // A language that is no file name part is refused; null restores "en".
  MvRsrcSetLanguage("../de");
  EXPECT_EQ(merivo::platform::CurrentLanguage(), "fr");
  MvRsrcSetLanguage(nullptr);
  EXPECT_EQ(merivo::platform::CurrentLanguage(), "en");
}

TEST_F(ResourceManagerTest, HandlesAreDistinctAndDieWithExit) {
  MvResModule a = Open();
  MvResModule b = Open();
  ASSERT_GE(a, 1);
  ASSERT_GT(b, a);
  MvRsrcExitModule(a);
  // An exited handle answers like an unknown one, and the other module over the same files is not
  // affected.
  EXPECT_EQ(Get(a, 100, 1), u"<missing>");
  EXPECT_EQ(Get(b, 100, 1), u"Hello");

  // Null path: the built-in blob alone.
  MvResModule c = MvRsrcInitModule(nullptr, builtin_.data(), static_cast<uint32_t>(builtin_.size()));
  ASSERT_NE(c, MV_NO_RES_MODULE);
  // This handle did not come from Open(), so it has to be entered by hand for TearDown to release
  // it.
  opened_.push_back(c);
  // Without a path there is no folder to search, so the built-in list 200 is no longer hidden by a
  // localised one.
  EXPECT_EQ(Get(c, 200, 1), u"built-in");
  EXPECT_EQ(MvRsrcInitModule(nullptr, nullptr, 0), MV_NO_RES_MODULE);
}

TEST_F(ResourceManagerTest, DialogsAndAlertsForTheDialogManager) {
  MvResModule m = Open();
  auto dialog = merivo::platform::FindDialog(m, 500);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->title, u"Test dialog");
  EXPECT_EQ(dialog->width, 320);
  EXPECT_EQ(dialog->height, 200);
  ASSERT_EQ(dialog->items.size(), 5u);
  // The vector counts from 0 and the item numbers from 1, so index 4 holds item 5.
  const auto& last = dialog->items[4];
  EXPECT_EQ(last.number, 5);
  EXPECT_EQ(last.kind, DialogItemKind::IconPopup);
  // The left edge is negative, so coordinates have to be read as signed values.
  EXPECT_EQ(last.rect, (merivo::platform::ResourceRect{-4, 40, 200, 60}));
  EXPECT_EQ(last.text, u"Pick");
  EXPECT_EQ(dialog->items[3].kind, DialogItemKind::RealEdit);
  EXPECT_EQ(dialog->items[2].kind, DialogItemKind::StaticText);

  auto alert = merivo::platform::FindAlert(m, 600);
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->text, u"Really?");
  EXPECT_EQ(alert->buttons, (std::vector<std::u16string>{u"Go ahead", u"Cancel"}));

  EXPECT_FALSE(merivo::platform::FindDialog(m, 501).has_value());
  // Ids are separate for each kind of resource: 500 is a dialog, and asking for an alert of that
  // number finds nothing.
  EXPECT_FALSE(merivo::platform::FindAlert(m, 500).has_value());
  EXPECT_FALSE(merivo::platform::FindDialog(m + 1000, 500).has_value());
  EXPECT_EQ(merivo::platform::FindIcon(m, 401)->name, u"Built-in only");
}

// For my.mod.dll only .dll gives way to the language part, and the inner dot stays. A name without
// an extension is used whole.
TEST(LocalisedResourcePath, UsesTheStemWithoutTheLastExtension) {
  EXPECT_EQ(merivo::platform::LocalisedResourcePath(fs::path("lib") / "merivo.so", "de"),
            fs::path("lib") / "merivo.de.rsrc");
  EXPECT_EQ(merivo::platform::LocalisedResourcePath(fs::path("a") / "my.mod.dll", "en"),
            fs::path("a") / "my.mod.en.rsrc");
  EXPECT_EQ(merivo::platform::LocalisedResourcePath("merivo", "en"), fs::path("merivo.en.rsrc"));
}

// ---- Malformed files -------------------------------------------------------

void FixChecksum(std::vector<unsigned char>& bytes) {
  uint32_t crc = merivo::rsrc::Crc32(bytes.data() + merivo::rsrc::kHeaderSize,
                                     bytes.size() - merivo::rsrc::kHeaderSize);
  for (int i = 0; i < 4; ++i) bytes[16 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(crc >> (8 * i));
}

TEST(MalformedResources, EveryTruncationAndEveryByteFlipIsRejected) {
  const std::vector<unsigned char> good = ReadBytes(kFixtures / "localised.en.rsrc");
  // The intact file must parse first, or every rejection below would prove nothing.
  ASSERT_TRUE(merivo::platform::ParseResourceSet(good.data(), good.size()).has_value());
  for (std::size_t n = 0; n < good.size(); ++n) {
    ASSERT_FALSE(merivo::platform::ParseResourceSet(good.data(), n).has_value()) << "prefix of " << n;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::vector<unsigned char> bad = good;
    // XOR with a non-zero value changes the byte whatever it was, so no round tests an unchanged
    // file by accident.
    bad[i] ^= 0x5A;
    ASSERT_FALSE(merivo::platform::ParseResourceSet(bad.data(), bad.size()).has_value()) << "byte " << i;
  }
  // A null pointer must be refused before the size is believed, as nothing can be read from it.
  EXPECT_FALSE(merivo::platform::ParseResourceSet(nullptr, 100).has_value());
}

// Field patches of resources_tiny.res with a recomputed checksum, so that the
// structural checks themselves must catch them. Its layout: header 0-23,
// directory 24-55 (string list 7, dialog 8), the string list at 56-65, the
// dialog at 66-97.
struct Patch {
  const char* what;
  // Counted from the start of the file, not from the start of the entry or payload it falls in.
  std::size_t offset;
  int width;  // 2 or 4 bytes
  uint32_t value;
};
void PrintTo(const Patch& c, std::ostream* os) { *os << c.what; }

class StructuralCorruptionTest : public ::testing::TestWithParam<Patch> {};

TEST_P(StructuralCorruptionTest, IsRejected) {
  std::vector<unsigned char> bytes = ReadBytes(kFixtures / "tiny.rsrc");
  ASSERT_EQ(bytes.size(), 98u) << "the offsets below assume the tiny fixture's layout";
  FixChecksum(bytes);
  // Parsing the unpatched bytes after their checksum was rewritten shows that fixture and helper
  // are both in order, so a refusal further down is due to the patch.
  ASSERT_TRUE(merivo::platform::ParseResourceSet(bytes.data(), bytes.size()).has_value());

  const Patch& p = GetParam();
  // Fields are little-endian, lowest byte first: 0x5A4D with width 2 is written as 4D 5A.
  for (int i = 0; i < p.width; ++i) bytes[p.offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(p.value >> (8 * i));
  FixChecksum(bytes);
  EXPECT_FALSE(merivo::platform::ParseResourceSet(bytes.data(), bytes.size()).has_value()) << p.what;
}

// The values sit at or beyond a limit. The string list's payload is 10 bytes, a count, a length
// and 2 bytes of text, so size 8 cuts the text and size 12 leaves 2 bytes over. A count of
// 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32-bit arithmetic and would slip past a
// careless bounds check. File size 97 is one less than the real 98.
INSTANTIATE_TEST_SUITE_P(
    Patches, StructuralCorruptionTest,
    ::testing::Values(Patch{"magic", 0, 2, 0x5A4D}, Patch{"format version 2", 4, 2, 2},
                      Patch{"header size", 6, 2, 28}, Patch{"file size", 8, 4, 97},
                      Patch{"one entry more than there are", 12, 4, 3},
                      Patch{"entry count near 2^32", 12, 4, 0xFFFFFFFFu}, Patch{"reserved header word", 20, 4, 1},
                      Patch{"unknown kind", 24, 4, 9}, Patch{"id 0", 28, 4, 0}, Patch{"id above 32767", 28, 4, 40000},
                      Patch{"duplicate of the entry before", 40, 4, 1}, Patch{"payload in the header", 32, 4, 0},
                      Patch{"payload past the end", 32, 4, 1000}, Patch{"payload size past the end", 36, 4, 1000},
                      Patch{"payload cut short", 36, 4, 8}, Patch{"payload with trailing bytes", 36, 4, 12},
                      Patch{"item count near 2^30", 56, 4, 0x40000000u},
                      Patch{"text length past the payload", 60, 4, 0x7FFFFFFFu}, Patch{"dialog width 0", 72, 2, 0},
                      Patch{"dialog item numbered 2 first", 80, 2, 2}, Patch{"dialog item kind 0", 82, 2, 0},
                      Patch{"dialog item kind 13", 82, 2, 13}, Patch{"item left beyond right", 84, 2, 6}), CaseName<Patch>);

TEST_F(ResourceManagerTest, ABadSourceIsTreatedAsAbsent) {
  // Corrupt localised file: the built-in blob still answers.
  std::vector<unsigned char> file = ReadBytes(dir_.path() / "fixmod.en.rsrc");
  // The checksum is left as it was, so one changed byte in the middle is enough to make the whole
  // file unusable.
  file[file.size() / 2] ^= 0xFF;
  WriteBytes(dir_.path() / "fixmod.en.rsrc", file);
  MvResModule m = Open();
  ASSERT_NE(m, MV_NO_RES_MODULE);
  // List 100 is gone with its file, and list 200 falls back to the built-in text it normally
  // hides.
  EXPECT_EQ(Get(m, 100, 1), u"<missing>");
  EXPECT_EQ(Get(m, 200, 1), u"built-in");

  // Truncated blob too: nothing is left.
  std::u16string path = PathUnits(ModulePath());
  // The blob itself is unchanged and only its stated size is one byte short. The localised file is
  // still corrupt at this point, so neither source is left.
  EXPECT_EQ(MvRsrcInitModule(reinterpret_cast<const MvChar16*>(path.c_str()), builtin_.data(),
                             static_cast<uint32_t>(builtin_.size() - 1)),
            MV_NO_RES_MODULE);
}

// ---- The compiler's errors -------------------------------------------------

// Runs a command line through the system's shell. cmd.exe drops the first
// and the last quote of a line that starts with one, so the line is quoted
// once more there.
int Shell(const std::string& command) {
#if defined(_WIN32)
  return std::system(("\"" + command + "\"").c_str());
#else
  // The status is passed on as it comes. Its encoding differs between systems, so callers compare
  // it with 0 only.
  return std::system(command.c_str());
#endif
}

struct CompileErrorCase {
  const char* what;
  std::vector<std::string> sources;  // written as a.res, b.res, ...
  std::string where;                 // "a.res:3:" the message must start with
};
void PrintTo(const CompileErrorCase& c, std::ostream* os) { *os << c.what; }

class CompileErrorTest : public ::testing::TestWithParam<CompileErrorCase> {};

TEST_P(CompileErrorTest, ExitsNonZeroNamingFileAndLine) {
  const CompileErrorCase& c = GetParam();
  TempDir dir;
  // The paths are quoted because a temporary folder's name may contain spaces.
  std::string command = std::string("\"") + MERIVO_RC_PATH + "\" -o \"" + (dir.path() / "out.rsrc").string() + "\"";
  for (std::size_t i = 0; i < c.sources.size(); ++i) {
    fs::path file = dir.path() / (std::string(1, static_cast<char>('a' + i)) + ".res");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the compiler reads it. Binary mode keeps the line ends and the deliberately invalid bytes as
    // given.
    std::ofstream(file, std::ios::binary) << c.sources[i];
    command += " \"" + file.string() + "\"";
  }
  command += " 2> \"" + (dir.path() / "err.txt").string() + "\"";
  int status = Shell(command);
  std::ifstream errFile(dir.path() / "err.txt");
  std::string message((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());

  EXPECT_NE(status, 0) << c.what;
  // The sources are passed with their full path, so the message is searched for that path followed
  // by the line number, such as a.res:3: at its end.
  EXPECT_NE(message.find((dir.path() / c.where).string()), std::string::npos)
      << c.what << ": message was: " << message;
  // A failed run must leave no output behind, or a later build step could pick up a partial file.
  EXPECT_FALSE(fs::exists(dir.path() / "out.rsrc")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    BadSources, CompileErrorTest,
    ::testing::Values(
        CompileErrorCase{"unknown keyword", {"# x\nstring 1 { 1 \"a\" }\n"}, "a.res:2:"},
        CompileErrorCase{"unterminated string", {"strings 1 {\n  1 \"abc\n}\n"}, "a.res:2:"},
        CompileErrorCase{"unknown escape", {"strings 1 {\n\n  1 \"a\\qb\"\n}\n"}, "a.res:3:"},
        CompileErrorCase{"escape of a surrogate", {"strings 1 { 1 \"\\uD800\" }\n"}, "a.res:1:"},
        CompileErrorCase{"invalid UTF-8", {"strings 1 {\n  1 \"\xC3\x28\"\n}\n"}, "a.res:2:"},
        CompileErrorCase{"UTF-8 encoded surrogate", {"strings 1 {\n\n  1 \"\xED\xA0\x80\"\n}\n"}, "a.res:3:"},
        CompileErrorCase{"overlong UTF-8 in a comment", {"\n\n# \xC0\xAF\n"}, "a.res:3:"},
        CompileErrorCase{"item numbers with a gap", {"strings 1 {\n  1 \"a\"\n  3 \"c\"\n}\n"}, "a.res:3:"},
        CompileErrorCase{"missing closing brace", {"strings 1 {\n  1 \"a\"\n"}, "a.res:3:"},
        CompileErrorCase{"id 0", {"icon 0 \"[x]\" \"x\"\n"}, "a.res:1:"},
        CompileErrorCase{"id above 32767", {"\nicon 32768 \"[x]\" \"x\"\n"}, "a.res:2:"},
        CompileErrorCase{"number with trailing letters", {"icon 12ab \"[x]\" \"x\"\n"}, "a.res:1:"},
        CompileErrorCase{"module identifier above 32 bits", {"moduleid 1 0x100000000 1\n"}, "a.res:1:"},
        CompileErrorCase{"duplicate id in one file", {"icon 5 \"a\" \"a\"\n\nicon 5 \"b\" \"b\"\n"}, "a.res:3:"},
        CompileErrorCase{"duplicate id across files", {"strings 9 { 1 \"a\" }\n", "\nstrings 9 { 1 \"b\" }\n"}, "b.res:2:"},
        CompileErrorCase{"menu without items", {"menu 1 \"M\" {\n}\n"}, "a.res:1:"},
        CompileErrorCase{"unknown dialog item kind",
                         {"dialog 1 \"D\" 100 100 {\n  1 button 0 0 10 10 \"a\"\n  2 slider 0 0 10 10 \"b\"\n}\n"},
                         "a.res:3:"},
        CompileErrorCase{"dialog item with left > right", {"dialog 1 \"D\" 100 100 {\n  1 edit 20 0 10 10 \"\"\n}\n"},
                         "a.res:2:"},
        CompileErrorCase{"dialog item without text", {"dialog 1 \"D\" 100 100 {\n  1 edit 0 0 10 10\n}\n"}, "a.res:3:"},
        CompileErrorCase{"alert without buttons", {"alert 1 \"Sure?\" { }\n"}, "a.res:1:"},
        CompileErrorCase{"alert with four buttons",
                         {"alert 1 \"Sure?\" {\n 1 \"a\"\n 2 \"b\"\n 3 \"c\"\n 4 \"d\"\n}\n"}, "a.res:5:"}), CaseName<CompileErrorCase>);

TEST(ResourceCompiler, RejectsBadCommandLines) {
  TempDir dir;
  fs::path in = dir.path() / "ok.res";
  std::ofstream(in) << "strings 1 { 1 \"a\" }\n";
  const std::string rc = std::string("\"") + MERIVO_RC_PATH + "\"";
  const std::string quietly = " 2> \"" + (dir.path() / "err.txt").string() + "\"";
  const std::string input = " \"" + in.string() + "\"";
  const std::string output = " -o \"" + (dir.path() / "out.cpp").string() + "\"";
  // In order: no output file, no input file, a C++ name that starts with a digit, and an unknown
  // option.
  for (const std::string& args : {input, output, "--emit-cpp 9lives" + output + input, "--frobnicate" + output + input}) {
    EXPECT_NE(Shell(rc + " " + args + quietly), 0) << args;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.cpp"));
  // The same files with valid arguments succeed, so the refusals above came from the arguments and
  // not from the set-up.
  EXPECT_EQ(Shell(rc + " --emit-cpp blob" + output + input + quietly), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "out.cpp"));
}

// ---- The add-on's resources --------------------------------------------------

std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names) {
  return std::vector<std::u16string>(names.begin(), names.end());
}

TEST(AddOnResources, BuiltInBlobHoldsExactlyTheElementParameterNames) {
  auto set = merivo::platform::ParseResourceSet(kMerivoBuiltinResources, kMerivoBuiltinResourcesSize);
  ASSERT_TRUE(set.has_value());
  ASSERT_EQ(set->stringLists.size(), 1u);
  // The comparison covers order as well as content, because an item is addressed by its position
  // in the list.
  EXPECT_EQ(set->stringLists.at(32603),
            Names({u"funcred", u"konstr_oben", u"konstr_unten", u"ROOM_AREA", u"ROOM_PERIM", u"ROOM_WALLS_SURF",
                   u"ROOM_DOORS_SURF", u"ROOM_WINDS_SURF", u"ROOM_HEIGHT", u"ROOM_REDUCED_AREA", u"ROOM_AREA_FACTOR",
                   u"ROOM_VOLUME", u"ROOM_BOUNDARY_SURF"}));
  // The sizes are unsigned, so a sum of 0 means that each of these kinds is empty.
  EXPECT_EQ(set->menus.size() + set->icons.size() + set->dialogs.size() + set->alerts.size() +
                set->moduleIds.size(),
            0u);
}

class LocalisedAddOnResources : public ::testing::TestWithParam<const char*> {
 protected:
  // A gtest fatal assertion cannot be used in a function that returns a value. A file that fails
  // to load is therefore recorded as a failure and replaced by an empty set, on which the callers'
  // own checks then fail.
  ResourceSet Load() const {
    auto set = merivo::platform::ReadResourceFile(kBinDir / (std::string("merivo.") + GetParam() + ".rsrc"));
    EXPECT_TRUE(set.has_value()) << GetParam();
    return set.value_or(ResourceSet{});
  }
  static std::string Narrow(const std::u16string& s) {
    std::string out;
    // Anything outside ASCII becomes a question mark, so a type name or number with such a
    // character cannot pass the comparisons made on the result.
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
};

TEST_P(LocalisedAddOnResources, HoldWhatTheAddOnLooksUp) {
  ResourceSet set = Load();
  // The count is asserted before the subscript because operator[] on a map inserts an empty entry
  // for a missing id.
  ASSERT_EQ(set.stringLists.count(32000), 1u);
  EXPECT_EQ(set.stringLists[32000].size(), 2u);
  ASSERT_EQ(set.menus.count(32500), 1u);
  EXPECT_EQ(set.menus[32500].items.size(), 3u) << "two modes and the link report";
  ASSERT_EQ(set.stringLists.count(32520), 1u);
  EXPECT_EQ(set.stringLists[32520].size(), set.menus[32500].items.size()) << "one prompt per menu item";
  EXPECT_EQ(set.moduleIds.count(32500), 1u);

  ASSERT_EQ(set.stringLists.count(32600), 1u);
  const auto& settings = set.stringLists[32600];
  ASSERT_EQ(settings.size(), 14u);
  // The vector counts from 0, so this is item 7 of the list, and index 13 below is item 14.
  EXPECT_EQ(settings[6], u"DIN 276");
  EXPECT_EQ(settings[13], std::string(GetParam()) == "de" ? u"," : u".") << "the language's decimal mark";
  EXPECT_EQ(settings[11], u"-") << "start-mode marker";
  for (int i : {1, 2, 6, 11}) EXPECT_LE(settings[static_cast<std::size_t>(i)].size(), 31u) << "item " << i + 1;
  EXPECT_FALSE(settings[0].empty());
  EXPECT_FALSE(settings[4].empty());

  // Both link dialogs' status texts (two of the cost dialog's are fillers:
  // texts of stored definition files only the AVA dialog has; one of the AVA
  // dialog's: the cost dialog's empty set), and the reasons why a file could
  // not be read, what a definition file's reading gave, and the texts of
  // Changes.csv.
  for (auto [list, count] : {std::pair{32601, 32u}, std::pair{32602, 31u}, std::pair{32604, 6u},
                             std::pair{32605, 23u}, std::pair{32606, 18u}}) {
    ASSERT_EQ(set.stringLists.count(list), 1u) << list;
    EXPECT_EQ(set.stringLists[list].size(), count) << list;
    for (const auto& text : set.stringLists[list]) {
      EXPECT_FALSE(text.empty()) << list;
      EXPECT_LE(text.size(), 255u) << list << ": a status text is fetched with at most 255 characters";
    }
    // The texts of relations left out take their number in place of "%ld".
    for (size_t item : {25u, 26u}) {
      // Only the lists of the two link dialogs, 32601 and 32602, have these placeholders; the
      // other lists leave the loop at once.
      if (list >= 32604) break;
      const std::u16string& text = set.stringLists[list][item - 1];
      EXPECT_NE(text.find(u"%ld"), std::u16string::npos) << list << " item " << item;
      // The first "%ld" must also be the last percent sign, so no second placeholder can follow it
      // and ask for a value that is not passed.
      EXPECT_EQ(text.find(u"%ld"), text.rfind(u"%")) << list << " item " << item;
    }
  }
  EXPECT_EQ(set.stringLists.count(32603), 0u) << "the element parameter names are built in";

  // The link report's texts: every item the report reads, the element type
  // names of its icons, its alert; the summary's templates take what the
  // report passes in the order it passes it.
  ASSERT_EQ(set.stringLists.count(32607), 1u);
  const auto& report = set.stringLists[32607];
  ASSERT_EQ(report.size(), 35u);
  for (auto [item, markers] : {std::pair{31, u"%T%ld"}, std::pair{32, u"%T"}, std::pair{33, u"%T"},
                               std::pair{34, u"%T"}}) {
    std::u16string found;
    const std::u16string& text = report[static_cast<size_t>(item - 1)];
    // Collects the placeholders in the order they appear, three units for %ld and two for the
    // others. A text such as "%T: %ld" yields "%T%ld", and one with the two swapped fails, as
    // would one with a stray percent sign.
    for (size_t at = text.find(u'%'); at != std::u16string::npos; at = text.find(u'%', at + 1))
      found += text.substr(at, text.compare(at, 3, u"%ld") == 0 ? 3 : 2);
    EXPECT_EQ(found, markers) << "list 32607 item " << item;
  }
  ASSERT_EQ(set.stringLists.count(32608), 1u);
  EXPECT_EQ(set.stringLists[32608].size(), 12u);
  EXPECT_EQ(set.alerts.count(32507), 1u);

  for (int icon : {32600, 32603, 32604, 32605, 32607, 32608, 32609, 32612, 32614, 32625, 32627, 32628}) {
    ASSERT_EQ(set.icons.count(icon), 1u) << icon;
    EXPECT_FALSE(set.icons[icon].glyph.empty()) << icon;
  }
}

TEST_P(LocalisedAddOnResources, QuantityFieldsAreConsecutiveGroupedAndCoverEveryType) {
  ResourceSet set = Load();
  const std::set<std::string> types = {"",     "Wall",   "Beam", "Column", "Slab",  "Room",
                                       "Roof", "Window", "Door", "Fill",   "Shell", "Skylight"};
  std::map<std::string, int> perType;
  std::set<std::string> closedTypes;
  std::set<std::string> numbers;
  // No real type has this name, so the first field always opens a new group, even when its type is
  // the empty string.
  std::string previousType = "<none>";
  int32_t id = 32650;
  for (; set.stringLists.count(id); ++id) {
    const auto& f = set.stringLists[id];
    ASSERT_EQ(f.size(), 5u) << id;
    std::string type = Narrow(f[3]);
    EXPECT_EQ(types.count(type), 1u) << id << ": type '" << type << "'";
    // A change of type closes the group before it. With Wall, Beam, Wall the third field finds
    // Wall already closed, which means that its fields are split.
    if (type != previousType) {
      EXPECT_EQ(closedTypes.count(type), 0u) << id << ": fields of '" << type << "' are split";
      closedTypes.insert(previousType);
      previousType = type;
    }
    ++perType[type];
    EXPECT_FALSE(f[0].empty()) << id;
    EXPECT_FALSE(f[2].empty()) << id;
    std::string number = Narrow(f[4]);
    EXPECT_FALSE(number.empty()) << id;
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << id;
    // insert reports false when the number was already there, so a number may occur once across
    // all types, not just within one.
    EXPECT_TRUE(numbers.insert(number).second) << id << ": number " << number << " twice";
    EXPECT_LE(f[3].size(), 127u);
  }
  EXPECT_LE(id - 1, 32733);
  // The loop stopped at the first missing id, so any list found after it would lie behind a gap.
  // Ids 32650 to 32733 leave room for 84 fields.
  for (int32_t later = id; later <= 32733; ++later) EXPECT_EQ(set.stringLists.count(later), 0u) << later;
  for (const auto& type : types) {
    // The subscript gives 0 for a type that never occurred, so an uncovered type fails the lower
    // bound.
    EXPECT_GE(perType[type], 2) << "'" << type << "'";
    EXPECT_LE(perType[type], 6) << "'" << type << "'";
  }
}

TEST(AddOnResources, BothLanguagesHaveTheSameIdsAndItems) {
  auto en = merivo::platform::ReadResourceFile(kBinDir / "merivo.en.rsrc");
  auto de = merivo::platform::ReadResourceFile(kBinDir / "merivo.de.rsrc");
  ASSERT_TRUE(en && de);
  // Reduces a set to its kinds, ids and item counts, ignoring the texts. A resource missing in one
  // language, or one item too few, then shows up as a differing entry.
  auto shape = [](const ResourceSet& s) {
    std::map<std::string, std::size_t> out;
    for (const auto& [id, items] : s.stringLists) out["strings " + std::to_string(id)] = items.size();
    for (const auto& [id, m] : s.menus) out["menu " + std::to_string(id)] = m.items.size();
    for (const auto& [id, d] : s.dialogs) out["dialog " + std::to_string(id)] = d.items.size();
    for (const auto& [id, a] : s.alerts) out["alert " + std::to_string(id)] = a.buttons.size();
    for (const auto& [id, i] : s.icons) out["icon " + std::to_string(id)] = 1;
    for (const auto& [id, i] : s.moduleIds) out["moduleid " + std::to_string(id)] = 1;
    return out;
  };
  EXPECT_EQ(shape(*en), shape(*de));
  // A reading's text takes its file name, column numbers and field counts in
  // the places ^1 to ^3 mark, in either language; alert 32504 takes the list
  // of files.
  auto marks = [](const std::u16string& text) {
    std::u16string out;
    for (size_t at = text.find(u'^'); at != std::u16string::npos; at = text.find(u'^', at + 1))
      out += text.substr(at, 2);
    // Sorted because word order differs between languages: "^2 of ^1" and "^1 of ^2" both reduce
    // to the same characters. A marker missing from one side still makes the results unequal.
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto& enReadings = en->stringLists[32605];
  const auto& deReadings = de->stringLists[32605];
  // The loop below indexes both lists with one counter, so their sizes have to agree first.
  ASSERT_EQ(enReadings.size(), deReadings.size());
  for (size_t k = 0; k < enReadings.size(); ++k) EXPECT_EQ(marks(enReadings[k]), marks(deReadings[k])) << k + 1;
  for (ResourceSet* set : {&*en, &*de}) EXPECT_NE(set->alerts[32504].text.find(u"^1"), std::u16string::npos);
  // Element type names and expressions are keys, the same in both.
  for (int32_t id = 32650; en->stringLists.count(id); ++id) {
    // Only indexes 2 to 4 must match. The first two items of a field may be worded differently in
    // each language and are not compared.
    EXPECT_EQ(en->stringLists[id][2], de->stringLists[id][2]) << id;
    EXPECT_EQ(en->stringLists[id][3], de->stringLists[id][3]) << id;
    EXPECT_EQ(en->stringLists[id][4], de->stringLists[id][4]) << id;
  }
}

// Runs each test of this fixture once per language. The parameter picks the file to load and also
// names the test.
INSTANTIATE_TEST_SUITE_P(Languages, LocalisedAddOnResources, ::testing::Values("en", "de"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
