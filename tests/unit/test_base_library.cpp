// The module's own base and file library: texts, character code, numbers,
// GUIDs, locations and channels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/channel.h"
#include "base/codepage.h"
#include "base/file.h"
#include "base/file_native.h"
#include "base/guid.h"
#include "base/location_native.h"
#include "base/letter_case.h"
#include "base/number.h"
#include "base/uni_string.h"
#include "platform_paths.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mv {
namespace {

TEST(UniStringPrintf, FormatsEachDirective) {
  UniString t(u"Wand \u00e4");
  struct Case {
    UniString actual;
    const char16_t* expected;
  };
  // %T takes a pointer to a UniString, while %s takes bytes in the code page, so 0xF6, 0xDF and
  // 0x80 must come out as ö, ß and €. The literal is split after \xdf because a hex escape takes
  // every hex digit that follows, and the e would be read as part of it. The row with -0.004 fixes
  // that rounding to zero keeps the minus sign: "-0.00".
  const Case cases[] = {
      {UniString::Printf("%T;%ld;%.2f", &t, -12L, 1.5), u"Wand \u00e4;-12;1.50"},
      {UniString::Printf("%s|%%|%d", "Gr\xf6\xdf" "e \x80", 7), u"Gr\u00f6\u00dfe \u20ac|%|7"},
      {UniString::Printf("%.2f %.2f %.2f", 2.0, -0.004, 1234567.891), u"2.00 -0.00 1234567.89"},
      {UniString::Printf("__%T_%ld__", &t, 2147483647L), u"__Wand \u00e4_2147483647__"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, UniString(c.expected)) << c.actual.ToUtf8();
}

TEST(UniStringCompare, ModeZeroAgreesWithEquality) {
  // The texts are chosen to differ in one respect each: case only, a prefix of another, a letter
  // outside ASCII, a trailing blank. Every ordered pair is tried, each text with itself included,
  // so an ordinal result of zero must mean equality and nothing looser.
  const char16_t* texts[] = {u"", u"A", u"a", u"AB", u"B", u"\u00e4", u"A "};
  for (const char16_t* a : texts) {
    for (const char16_t* b : texts) {
      UniString x(a), y(b);
      EXPECT_EQ(x.Compare(y, CompareMode::Ordinal) == 0, x == y);
      // Swapping the operands must swap the sign. An order that breaks this rule would make
      // sorting by Compare unreliable.
      EXPECT_EQ(x.Compare(y) < 0, y.Compare(x) > 0);
    }
  }
  EXPECT_EQ(UniString(u"Wand").Compare(UniString(u"wAND"), CompareMode::IgnoreCase), 0);
  // Without a mode the order goes by code unit, so B (0x42) comes before a (0x61), although an
  // alphabetical order that ignores case would put a first.
  EXPECT_LT(UniString(u"B").Compare(UniString(u"a")), 0);
}

TEST(UniStringSearch, FindsAndReplacesFirst) {
  UniString s(u"ROOM_AREA_FACTOR * ROOM_AREA");
  EXPECT_EQ(s.FindFirst(UniString(u"ROOM_AREA")), 0);
  // The second argument is the index where the search starts. Starting at 1 passes over the match
  // at 0; ROOM_AREA_FACTOR has 16 units and " * " has 3, so the next match begins at 19.
  EXPECT_EQ(s.FindFirst(UniString(u"ROOM_AREA"), 1), 19);
  EXPECT_EQ(s.FindFirst(UniString(u"ROOM_VOLUME")), -1);
  UniString f(u"1,234,5");
  // Only the first comma changes, and the later one stays: "1,234,5" becomes "1.234,5".
  EXPECT_TRUE(f.ReplaceFirst(u',', u'.'));
  EXPECT_EQ(f, UniString(u"1.234,5"));
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  // Byte b is put at index b, and each byte becomes one unit, so u[0x80] below is the character
  // for byte 0x80. The text starts with a zero byte, which means the conversions must go by length
  // and not stop at a terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  UniString u = UniString::FromCodePage(all);
  EXPECT_EQ(u.ToCodePage(), all);
  EXPECT_EQ(u[0x80], u'\u20ac');
  EXPECT_EQ(u[0x9F], u'\u0178');
  EXPECT_EQ(u[0x81], u'\u0081');  // unassigned code kept as its C1 control
  // The arrow has no byte in the code page and becomes a question mark, so this direction can lose
  // text. ü has the byte 0xFC.
  EXPECT_EQ(Utf16ToCodePage(u"\u2192\u00fc"), std::string("?\xfc"));
}

TEST(CodePage, TellsTheTextsItCanHold) {
  struct Case {
    const char16_t* text;
    bool held;
  };
  // U+0081 counts as held because its byte survives the round trip as a control character. A
  // single character without a byte, such as λ, the arrow or the emoji, makes the whole text
  // unfit; the empty text has none and is held.
  for (Case c :
       {Case{u"Rohbau \u00c4\u00d6\u00dc\u00df.txt", true}, Case{u"\u20ac \u2014 \u0178", true}, Case{u"\u0081", true},
        Case{u"", true}, Case{u"Nachtrag \u03bb.txt", false}, Case{u"a\u2192b", false}, Case{u"\U0001F600", false}})
    EXPECT_EQ(IsCodePageText(c.text), c.held) << UniString(c.text).ToUtf8();
}

// Names that differ in the case of their letters only are one name, as
// Windows compares file names: letters pair with their uppercase partners,
// nothing else is folded.
TEST(LetterCase, NamesEqualButForCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  // The false rows mark where this rule is narrower than general Unicode case mapping: ß is not
  // expanded to SS, and dotless ı, the micro sign, the final sigma and the titlecase ǅ do not pair
  // with the capitals Unicode gives them. The last row is a letter pair outside the Basic
  // Multilingual Plane; its surrogate halves are compared as units and have no partners.
  for (Case c :
       {Case{u"Wand", u"WAND", true}, Case{u"Au\u00dfenwand", u"AU\u00dfENWAND", true},
        Case{u"\u00e4\u00f6\u00fc\u00ff", u"\u00c4\u00d6\u00dc\u0178", true},
        Case{u"\u03bb\u03cc\u03b3\u03bf\u03c3", u"\u039b\u038c\u0393\u039f\u03a3", true},
        Case{u"\u0441\u0442\u0435\u043d\u0430", u"\u0421\u0422\u0415\u041d\u0410", true},
        Case{u"\u01c6", u"\u01c4", true}, Case{u"\uff41", u"\uff21", true}, Case{u"Stra\u00dfe", u"STRASSE", false},
        Case{u"\u0131", u"I", false}, Case{u"\u00b5", u"\u039c", false}, Case{u"\u03c2", u"\u03a3", false},
        Case{u"\u01c5", u"\u01c4", false}, Case{u"Wand1", u"WAND2", false}, Case{u"Wand", u"Wand ", false},
        Case{u"\U00010428", u"\U00010400", false}})
    EXPECT_EQ(EqualButForCase(c.a, c.b), c.equal) << UniString(c.a).ToUtf8() << " / " << UniString(c.b).ToUtf8();
}

#if defined(_WIN32)
// The table is the system's own rule: every unit of the Basic Multilingual
// Plane folds with exactly the units the system's ordinal comparison that
// ignores case takes for equal (its uppercase of a unit, and ours).
TEST(LetterCase, FoldsAsTheSystemComparesNames) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  // ntdll.dll is loaded in every Windows process, so a module handle is enough and nothing has to
  // be loaded or freed. The cast through void* avoids compiler warnings about converting between
  // unlike function pointer types.
  auto upcase = reinterpret_cast<Upcase>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  int differences = 0;
  // The counter is wider than a UTF-16 unit on purpose: a 16-bit counter would wrap from 0xFFFF to
  // 0 and the loop would never end.
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    // Surrogate halves are no characters by themselves, so they are left out of the comparison.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const char16_t unit = static_cast<char16_t>(u), ours = UpperCaseUnit(unit);
    const char16_t system = static_cast<char16_t>(upcase(static_cast<WCHAR>(u)));
    const WCHAR a = static_cast<WCHAR>(unit), b = static_cast<WCHAR>(ours);
    // The lengths are given as 1 so that the zero unit is compared as a unit too, instead of being
    // taken for the end of a text.
    const bool systemTakesOurs = CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
    // This is the opposite direction: the system's uppercase, folded by our table, must land on
    // the same unit as the original. Together the two checks catch a pair that our table has and
    // the system lacks, and a pair that it lacks and the system has.
    const bool weTakeTheSystems = UpperCaseUnit(system) == ours;
    // The counter goes up only on a mismatch, because && evaluates its right side last. The first
    // ten mismatches are printed and the rest are merely counted, so a wrong table does not flood
    // the output; the total is checked after the loop.
    if ((!systemTakesOurs || !weTakeTheSystems) && ++differences <= 10)
      ADD_FAILURE() << "unit " << std::hex << u << ": ours " << unsigned(ours) << ", the system's " << unsigned(system);
  }
  EXPECT_EQ(differences, 0);
}
#endif

TEST(Numbers, WholeTextConversions) {
  int32_t i = 0;
  uint32_t u = 0;
  double d = 0;
  // Blanks around the number are accepted, but any other leftover makes the conversion fail, as
  // "12x" does below.
  EXPECT_TRUE(TextToInt32(" -12 ", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(TextToInt32("12x", i));
  // This is one more than the largest int32_t, 2147483647. It must be refused, not wrapped or
  // clamped.
  EXPECT_FALSE(TextToInt32("2147483648", i));
  EXPECT_FALSE(TextToInt32("", i));
  EXPECT_TRUE(TextToUInt32("4294967295", u));
  EXPECT_EQ(u, 4294967295u);
  // A minus sign is refused for an unsigned number. The C library's strtoul would accept it and
  // wrap the value round to a large one.
  EXPECT_FALSE(TextToUInt32("-1", u));
  EXPECT_TRUE(TextToDouble("1.50", d));
  EXPECT_DOUBLE_EQ(d, 1.5);
  // The decimal separator is the point alone, so a number written with a comma is no number here.
  EXPECT_FALSE(TextToDouble("1,5", d));
  EXPECT_FALSE(TextToDouble("1.5.0", d));
}

TEST(Guids, TextFormRoundTrips) {
  Guid g{};
  // Braces are accepted when reading but not written: GuidToText below gives the bare form.
  ASSERT_TRUE(GuidFromText("{896FC5E7-860F-4B3D-B7BA-C84BF9269096}", g));
  EXPECT_EQ(g.data1, 0x896FC5E7u);
  EXPECT_EQ(g.data4[7], 0x96);
  EXPECT_EQ(GuidToText(g), "896FC5E7-860F-4B3D-B7BA-C84BF9269096");
  // One hex digit is missing at the end, 35 characters instead of 36. The next row has the full
  // length but an x where the first hyphen belongs.
  EXPECT_FALSE(GuidFromText("896FC5E7-860F-4B3D-B7BA-C84BF926909", g));
  EXPECT_FALSE(GuidFromText("896FC5E7x860F-4B3D-B7BA-C84BF9269096", g));
}

// Each row a path of this system: what it is made of, its last name and its
// parent; the other system's forms are not full paths.
TEST(Locations, NamesAndParents) {
  struct Case {
    const char16_t* text;
    LocationStatus status;
    const char16_t* path;    // as held
    const char16_t* last;    // nullptr: the root, no last name
    const char16_t* parent;  // nullptr: the root, no parent
  };
  // The rows fix how a text is normalised: a trailing separator is dropped except where it is the
  // root itself, and on Windows '/' becomes '\\' while the drive letter keeps its case. On Windows
  // the server and share together form a root, so a server alone is Invalid, as is a drive without
  // a separator. An empty text has a status of its own, apart from Invalid, yet both leave
  // FullPath empty.
  const Case cases[] = {
#if defined(_WIN32)
      {u"C:\\projekt\\Merivo Data", LocationStatus::Valid, u"C:\\projekt\\Merivo Data", u"Merivo Data", u"C:\\projekt"},
      {u"c:/projekt/Merivo Data/", LocationStatus::Valid, u"c:\\projekt\\Merivo Data", u"Merivo Data", u"c:\\projekt"},
      {u"C:\\projekt", LocationStatus::Valid, u"C:\\projekt", u"projekt", u"C:\\"},
      {u"C:\\", LocationStatus::Valid, u"C:\\", nullptr, nullptr},
      {u"\\\\server\\share\\Merivo Data", LocationStatus::Valid, u"\\\\server\\share\\Merivo Data", u"Merivo Data",
       u"\\\\server\\share"},
      {u"//server/share/", LocationStatus::Valid, u"\\\\server\\share", nullptr, nullptr},
      {u"\\\\server", LocationStatus::Invalid, u"", nullptr, nullptr},
      {u"C:", LocationStatus::Invalid, u"", nullptr, nullptr},
      {u"C:projekt", LocationStatus::Invalid, u"", nullptr, nullptr},
      {u"\\projekt", LocationStatus::Invalid, u"", nullptr, nullptr},
      {u"/projekt/Merivo Data", LocationStatus::Invalid, u"", nullptr, nullptr},
#else
      {u"/projekt/Merivo Data", LocationStatus::Valid, u"/projekt/Merivo Data", u"Merivo Data", u"/projekt"},
      {u"/projekt/Merivo Data/", LocationStatus::Valid, u"/projekt/Merivo Data", u"Merivo Data", u"/projekt"},
      {u"/projekt", LocationStatus::Valid, u"/projekt", u"projekt", u"/"},
      {u"/", LocationStatus::Valid, u"/", nullptr, nullptr},
      {u"C:\\projekt", LocationStatus::Invalid, u"", nullptr, nullptr},
#endif
      {u"relative/path", LocationStatus::Invalid, u"", nullptr, nullptr},
      {u"", LocationStatus::Empty, u"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UniString(c.text).ToUtf8());
    Location l{UniString(c.text)};
    EXPECT_EQ(l.Status(), c.status);
    EXPECT_EQ(l.FullPath(), UniString(c.path));
    Name last;
    // A root, an invalid and an empty location all answer false here, so the name is looked at
    // only when a row expects one.
    EXPECT_EQ(l.GetLastLocalName(last), c.last != nullptr);
    if (c.last) {
      EXPECT_EQ(last.Text(), UniString(c.last));
    }
    // DeleteLastLocalName shortens the location in place, so it works on a copy. The parent of a
    // first-level folder must keep the root's separator: "/projekt" gives "/" and not an empty
    // text.
    Location parent = l;
    EXPECT_EQ(parent.DeleteLastLocalName(), c.parent != nullptr);
    if (c.parent) {
      EXPECT_EQ(parent.FullPath(), UniString(c.parent));
    }
  }

  Location l(test::PlatformPath(u"/projekt/Merivo Data"));
  EXPECT_TRUE(l.AppendToLocal(Name(UniString(u"a.lpo"))));
  EXPECT_EQ(l.FullPath(), test::PlatformPath(u"/projekt/Merivo Data/a.lpo"));
  EXPECT_FALSE(l.AppendToLocal(Name(UniString(u"x/y"))));
  Location root(test::PlatformPath(u"/"));
  // The root already ends in a separator, so appending must not add a second one: the result is
  // "/a", not "//a".
  EXPECT_TRUE(root.AppendToLocal(Name(UniString(u"a"))));
  EXPECT_EQ(root.FullPath(), test::PlatformPath(u"/a"));
  EXPECT_FALSE(Location().AppendToLocal(Name(UniString(u"a"))));
#if defined(_WIN32)
  // Windows file systems ignore letter case; '/' is a separator too.
  EXPECT_FALSE(l.AppendToLocal(Name(UniString(u"x\\y"))));
  EXPECT_TRUE(Location(UniString(u"C:\\Projekt\\A")) == Location(UniString(u"c:/projekt/a")));
  EXPECT_TRUE(Name(UniString(u"Merivo Data")) == Name(UniString(u"MERIVO DATA")));
#else
  EXPECT_FALSE(Location(UniString(u"/Projekt/A")) == Location(UniString(u"/projekt/a")));
  EXPECT_FALSE(Name(UniString(u"Merivo Data")) == Name(UniString(u"MERIVO DATA")));
#endif

  // Plain file names are the same on every system: a data folder may be
  // shared with Windows workstations.
  struct Plain {
    const char16_t* name;
    bool plain;
  };
  // Refused are the empty and dot names, separators, the colon and the other characters Windows
  // reserves, control characters up to U+009F (U+00A0 is the first one accepted after them), and a
  // trailing dot or blank. Device names are refused in any letter case and with an extension, even
  // with a blank before it, as in "PRN .lpo". The device name must be the whole part before the
  // dot, so COM10, CONSOLE and NULL.txt pass.
  for (Plain p : {Plain{u"Wall 01", true}, Plain{u"..x", true}, Plain{u"", false}, Plain{u".", false},
                  Plain{u"..", false}, Plain{u"a/b", false}, Plain{u"a\\b", false}, Plain{u"C:", false},
                  Plain{u"a\tb", false}, Plain{u"a\x7f", false}, Plain{u"a\u0080", false},
                  Plain{u"a\u0085b", false}, Plain{u"a\u009f", false}, Plain{u"a\u00a0", true},
                  Plain{u"a\"b", false}, Plain{u"a<b", false}, Plain{u"a>b", false}, Plain{u"a|b", false},
                  Plain{u"a?b", false}, Plain{u"a*b", false}, Plain{u"Wand.", false}, Plain{u"Wand ", false},
                  Plain{u" Wand", true}, Plain{u"Wand.lpo", true}, Plain{u"CON", false}, Plain{u"nul", false},
                  Plain{u"Aux.txt", false}, Plain{u"PRN .lpo", false}, Plain{u"COM1", false},
                  Plain{u"lpt9.lpo", false}, Plain{u"COM0", false}, Plain{u"COM\u00b9", false},
                  Plain{u"COM10", true}, Plain{u"CONSOLE", true}, Plain{u"LPT", true}, Plain{u"NULL.txt", true}})
    EXPECT_EQ(Name(UniString(p.name)).IsPlainFileName(), p.plain) << UniString(p.name).ToUtf8();
}

// A path through "." or ".." (one a settings block may hold, never one the
// host's dialogs give) keeps its text but is not followed.
TEST(Locations, APathThroughDotNamesIsKeptButNotUsed) {
  struct Case {
    const char16_t* posixPath;
    bool usable;
  };
  // One bad name anywhere makes the whole path unusable, whether it is in the middle or at the
  // end, and an empty name between two separators counts as bad. Names that merely start with
  // dots, like "..x" and ".y", are ordinary.
  const Case cases[] = {
      {u"/p/Merivo Data", true},
      {u"/p/../q/Merivo Data", false},
      {u"/p/./Merivo Data", false},
      {u"/p/Merivo Data/..", false},
      {u"/p//Merivo Data", false},
      {u"/p/..x/.y", true},
#if defined(_WIN32)
      // Windows trims trailing dots and blanks: these stand for "." or "..".
      {u"/p/.../Merivo Data", false},
      {u"/p/. ./Merivo Data", false},
      {u"/p/ /Merivo Data", false},
#else
      {u"/p/.../Merivo Data", true},
#endif
  };
  for (const Case& c : cases) {
    const UniString path = test::PlatformPath(c.posixPath);
    SCOPED_TRACE(path.ToUtf8());
    Location l(path);
    // Status and IsUsable are separate answers: such a path is Valid as text but must not be used.
    // Code that acts on a path therefore cannot rely on the status alone.
    EXPECT_EQ(l.Status(), LocationStatus::Valid);
    EXPECT_EQ(l.FullPath(), path);
    EXPECT_EQ(l.IsUsable(), c.usable);
    Name last;
    EXPECT_EQ(l.GetLastLocalName(last), c.usable);
    // The append goes to a temporary copy, so l still holds the original path when it is written
    // to the channel below.
    EXPECT_EQ(Location(l).AppendToLocal(Name(UniString(u"a"))), c.usable);
    // Stored and read back, the text is the same.
    MemoryOutputChannel out;
    ASSERT_EQ(out.WriteLocation(l), kChannelOk);
    MemoryInputChannel in(out.Bytes().data(), out.Bytes().size());
    Location back;
    ASSERT_EQ(in.ReadLocation(back), kChannelOk);
    EXPECT_EQ(back.FullPath(), path);
    // Usability must hold after reading too, so a path from a stored block gets no way round the
    // rule.
    EXPECT_EQ(back.IsUsable(), c.usable);
  }
  // No name makes a usable path climb.
  Location l(test::PlatformPath(u"/p"));
  for (const char16_t* name : {u"..", u"."}) EXPECT_FALSE(l.AppendToLocal(Name(UniString(name)))) << UniString(name).ToUtf8();
  EXPECT_EQ(l.FullPath(), test::PlatformPath(u"/p"));

  // An existing file reached through ".." is not opened.
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time apart. Whatever an earlier run with
  // the same id left behind is removed first.
  fs::path dir = fs::temp_directory_path() / ("merivo-base-library-dots-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "f.txt") << "abc";
  // The folder sub really exists, so the system itself could follow this path to f.txt. The
  // failure therefore comes from the rule on dot names, and the direct path below proves that the
  // file can be opened.
  File through(Location::FromUtf8Path(test::PathUtf8(dir / "sub" / ".." / "f.txt")));
  EXPECT_FALSE(through.OpenRead());
  File direct(Location::FromUtf8Path(test::PathUtf8(dir / "f.txt")));
  EXPECT_TRUE(direct.OpenRead());
  direct.Close();
  fs::remove_all(dir);
}

TEST(Locations, WithinAFolderIsATestOfTheirTexts) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    bool within;
  };
  // A path lies within itself, and the root contains every usable path. Names are compared whole:
  // "/p2" begins with the text "/p" but is a different folder. A path or folder with a ".." in it
  // gives false, since its text does not tell where it leads.
  const Case cases[] = {
      {u"/p/Merivo Data", u"/p", true},
      {u"/p/a/b.txt", u"/p", true},
      {u"/p", u"/p", true},
      {u"/p", u"/", true},
      {u"/p2/Merivo Data", u"/p", false},
      {u"/", u"/p", false},
      {u"/q/Merivo Data", u"/p", false},
      {u"/p/../q/Merivo Data", u"/p", false},
      {u"/p/x", u"/p/..", false},
#if defined(_WIN32)
      {u"/P/Merivo Data", u"/p", true},
#else
      {u"/P/Merivo Data", u"/p", false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UniString(c.path).ToUtf8() + " in " + UniString(c.folder).ToUtf8());
    EXPECT_EQ(Location(test::PlatformPath(c.path)).IsWithin(Location(test::PlatformPath(c.folder))), c.within);
  }
  // An empty location contains nothing and lies in nothing, not even in the root.
  EXPECT_FALSE(Location(test::PlatformPath(u"/p")).IsWithin(Location()));
  EXPECT_FALSE(Location().IsWithin(Location(test::PlatformPath(u"/"))));
}

// In a folder of a short path, and in one past the 260 units at which
// Windows stops unless a path is given in its long-path form (there the C
// runtime's listing listed another folder).
TEST(Files, WriteReadEnumerateContainDelete) {
  namespace fs = std::filesystem;
  const fs::path top = fs::temp_directory_path() / ("merivo-base-library-files-" + std::to_string(::getpid()));
  fs::remove_all(top);
  for (int depth : {0, 8}) {
    SCOPED_TRACE("folders below the top: " + std::to_string(depth));
    // Created and removed one by one: a recursive removal would list folders
    // through the C runtime.
    std::vector<fs::path> made{top};
    // Each folder name has 40 UTF-16 units, the music sign counting as two, and a separator is
    // added to each. Eight levels give 8 * 41 = 328 units on top of the temporary folder's own
    // path, well past 260.
    for (int i = 1; i <= depth; ++i) {
      const std::string n = std::to_string(i);
      // The digits are copied into a u8string so that the path is built from UTF-8 on every
      // system. From a plain char string, Windows would decode the umlauts by its current code
      // page.
      made.push_back(made.back() / (u8"Bauvorhaben M\u00fcller-L\u00fcdenscheidt \U0001D11E Los " + std::u8string(n.begin(), n.end())));
    }
    // This must be a copy: the push_back that follows may move the vector's elements and would
    // leave a reference dangling.
    const fs::path dir = made.back();
    made.push_back(dir / "sub");
    // The destructor also runs when an ASSERT leaves the test early. It goes through the list
    // backwards because fs::remove deletes a folder only when it is empty, so "sub" has to go
    // before its parents; the error_code overload keeps it from throwing.
    struct Remover {
      std::vector<fs::path>& paths;
      ~Remover() {
        std::error_code ec;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) fs::remove(*it, ec);
      }
    } remover{made};
    fs::create_directories(made.back());
    Location folder = test::LocationOfPath(dir);
    if (depth > 0) {
      EXPECT_GT(folder.FullPath().Length(), 300u);
    }
    ASSERT_TRUE(folder.IsFolder());
    Location file = folder;
    ASSERT_TRUE(file.AppendToLocal(Name(UniString(u"f\u00fcr.txt"))));
    {
      File f(file);
      ASSERT_TRUE(f.CreateWrite());
      ASSERT_TRUE(f.Write("abc", 3));
      ASSERT_TRUE(f.Close());
    }
    File r(file);
    ASSERT_TRUE(r.OpenRead());
    uint64_t length = 0;
    ASSERT_TRUE(r.GetDataLength(length));
    EXPECT_EQ(length, 3u);
    char buf[4] = {};
    EXPECT_TRUE(r.Read(buf, 3));
    // The three bytes are used up, so a read that cannot be filled completely reports failure.
    EXPECT_FALSE(r.Read(buf, 1));
    r.Close();
    // A path through ".." is not followed, at any length.
    UniString viaParent = folder.FullPath();
    for (const char16_t* name : {u"sub", u"..", u"f\u00fcr.txt"}) viaParent.Append(native::kPathSeparator).Append(UniString(name));
    EXPECT_FALSE(Location(viaParent).IsFile());

    std::vector<std::pair<std::string, bool>> entries;
    ASSERT_TRUE(folder.EnumerateFolder([&](const Name& n, bool isFolder) {
      entries.push_back({n.Text().ToUtf8(), isFolder});
      return true;
    }));
    // The order in which a folder is listed is not fixed, so the entries are sorted before they
    // are compared. The count of two also shows that "." and ".." are not reported.
    std::sort(entries.begin(), entries.end());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("f\xc3\xbcr.txt"), false));
    EXPECT_EQ(entries[1], std::make_pair(std::string("sub"), true));

    bool answered = false;
    EXPECT_TRUE(folder.Contains(Name(UniString(u"f\u00fcr.txt")), answered));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(folder.Contains(Name(UniString(u"fehlt.txt")), answered));
    EXPECT_TRUE(answered);
    // The variable still holds true from the call before, so Contains has to set it to false
    // itself. Callers need this to tell "not there" from "could not find out".
    EXPECT_FALSE(file.Contains(Name(UniString(u"x")), answered));
    EXPECT_FALSE(answered);  // a file cannot tell
    EXPECT_TRUE(File::Delete(file));
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(File::Delete(file));
  }
}

// One file under two names is one entry; two files are two, and a name
// that names nothing is no entry at all.
TEST(Files, SameEntryUnderAnotherNameAndRenameInLetterCase) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("merivo-base-library-entries-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"Wand.lpo", "Dach.lpo"}) std::ofstream(dir / name) << name;
  fs::create_hard_link(dir / "Wand.lpo", dir / "Mauer.lpo");
  // EXPECT is used here because a gtest ASSERT can only stand in a function that returns void, and
  // this one returns the location.
  auto at = [&](const char16_t* name) {
    Location l = test::LocationOfPath(dir);
    EXPECT_TRUE(l.AppendToLocal(Name(UniString(name))));
    return l;
  };
  EXPECT_TRUE(at(u"Wand.lpo").IsSameEntry(at(u"Wand.lpo")));
  EXPECT_TRUE(at(u"Wand.lpo").IsSameEntry(at(u"Mauer.lpo")));
  EXPECT_FALSE(at(u"Wand.lpo").IsSameEntry(at(u"Dach.lpo")));
  // Equal texts are not enough: the entry has to exist on the disk.
  EXPECT_FALSE(at(u"Fehlt.lpo").IsSameEntry(at(u"Fehlt.lpo")));
  // Where the disk ignores letter case the two spellings are one file, and a
  // rename gives it the other spelling (Wine keeps the one on its disk).
  const bool oneFile = fs::exists(dir / "WAND.lpo");
#if defined(_WIN32)
  EXPECT_TRUE(oneFile);
#endif
  // The expected value comes from asking the disk, not from the platform, since letter case may
  // also be ignored on systems other than Windows.
  EXPECT_EQ(at(u"Wand.lpo").IsSameEntry(at(u"WAND.lpo")), oneFile);
  // On a disk that ignores case the new name already exists as the file itself, and the rename
  // must still succeed instead of reporting the name as taken.
  EXPECT_TRUE(File::Rename(at(u"Dach.lpo"), at(u"DACH.lpo")));
  EXPECT_TRUE(at(u"DACH.lpo").IsFile());
  EXPECT_EQ(at(u"Dach.lpo").IsFile(), oneFile);
  fs::remove_all(dir);
}

TEST(Channels, ValuesReadBackInBothByteOrders) {
  for (uint16_t sign : {kPlatformSignLittleEndian, kPlatformSignBigEndian}) {
    MemoryOutputChannel out(sign);
    out.WriteI16(-2);
    // All four bytes differ, so a value read in the wrong order would show up as 0xD4C3B2A1.
    out.WriteU32(0xA1B2C3D4);
    out.WriteDouble(-0.125);
    out.WriteString(UniString(u"\u00e4\u20ac"));
    out.WriteLocation(Location(test::PlatformPath(u"/x")));
    out.WriteBool(true);
    MemoryInputChannel in(out.Bytes().data(), out.Bytes().size());
    // The reader is told the byte order here, before the first read. The reads below must then
    // follow the writes in the same order and with the same types, and the check that nothing
    // remains proves that each one took exactly what was written.
    in.SetPlatformProtocol(sign);
    int16_t i16 = 0;
    uint32_t u32 = 0;
    double d = 0;
    UniString s;
    Location l;
    bool b = false;
    ASSERT_EQ(in.ReadI16(i16), kChannelOk);
    ASSERT_EQ(in.ReadU32(u32), kChannelOk);
    ASSERT_EQ(in.ReadDouble(d), kChannelOk);
    ASSERT_EQ(in.ReadString(s), kChannelOk);
    ASSERT_EQ(in.ReadLocation(l), kChannelOk);
    ASSERT_EQ(in.ReadBool(b), kChannelOk);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    // -0.125 is a power of two and exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(d, -0.125);
    EXPECT_EQ(s, UniString(u"\u00e4\u20ac"));
    EXPECT_EQ(l.FullPath(), test::PlatformPath(u"/x"));
    EXPECT_TRUE(b);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(in.ReadBool(b), kChannelEndOfData);
  }
}

TEST(Channels, LengthsBeyondTheDataAreRefused) {
  MemoryOutputChannel out;
  out.WriteU32(1000);  // a string that claims 1000 units
  out.WriteU16(65);
  MemoryInputChannel in(out.Bytes().data(), out.Bytes().size());
  UniString s(u"kept");
  // The claimed 1000 units would need 2000 bytes, but only 2 follow. The length must be checked
  // against the remaining data before it is used, and the target keeps its old text on failure.
  EXPECT_EQ(in.ReadString(s), kChannelEndOfData);
  EXPECT_EQ(s, UniString(u"kept"));
  // A fresh channel starts again at the length, which the failed read above may have consumed.
  MemoryInputChannel blocks(out.Bytes().data(), out.Bytes().size());
  uint32_t length = 0;
  EXPECT_EQ(blocks.ReadBlockLength(length), kChannelEndOfData);
}


// ---- Replacing a file whole --------------------------------------------------

// A folder of its own under the system's temporary folder, removed at the end.
class ReplaceWholeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter gives each test of one process its own folder, and the process id separates
    // processes.
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("merivo-replace-whole-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  static std::string Bytes(const std::filesystem::path& file) {
    // Binary mode keeps Windows from translating line ends, so the bytes compare exactly. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::filesystem::path dir_;
};

TEST_F(ReplaceWholeTest, ExclusiveCreateRefusesEveryExistingName) {
  namespace fs = std::filesystem;
  std::ofstream(Path("victim"), std::ios::binary) << "victim";
  std::ofstream(Path("file"), std::ios::binary) << "old";
  fs::create_directory(Path("folder"));
  std::vector<const char*> names = {"file", "folder"};
#if !defined(_WIN32)  // Wine makes no symbolic links
  fs::create_symlink(Path("victim"), Path("link to a file"));
  fs::create_symlink(Path("absent"), Path("link to nothing"));
  names.insert(names.end(), {"link to a file", "link to nothing"});
#endif
  for (const char* name : names) {
    native::NewFile f;
    // A link counts as a taken name whatever it points to. Creation must not follow it, or
    // "victim" would be overwritten or "absent" would come into being; the checks after the loop
    // look for both.
    EXPECT_EQ(f.Create(native::ToSystemPathText(test::PathUtf8(Path(name))), 0600), native::CreateResult::NameTaken)
        << name;
  }
  EXPECT_EQ(Bytes(Path("victim")), "victim");
  EXPECT_EQ(Bytes(Path("file")), "old");
  EXPECT_FALSE(fs::exists(Path("absent")));

  native::NewFile f;
  ASSERT_EQ(f.Create(native::ToSystemPathText(test::PathUtf8(Path("new"))), 0600), native::CreateResult::Created);
  EXPECT_TRUE(f.WriteAll("abc"));
  EXPECT_TRUE(f.Flush());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Bytes(Path("new")), "abc");
  native::NewFile inNoFolder;
  // A missing folder gives Failed, not NameTaken, so a caller can tell when another name in the
  // same folder would not help.
  EXPECT_EQ(inNoFolder.Create(native::ToSystemPathText(test::PathUtf8(Path("absent/new"))), 0600),
            native::CreateResult::Failed);
}

TEST_F(ReplaceWholeTest, ReplacesAndLeavesNothingElse) {
  struct Case {
    const char* what;
    std::string name;
    std::string old;  // empty: no old file
  };
  // The name of 240 characters leaves 15 below the usual limit of 255 for one name, so a helper
  // file named by adding a longer suffix to it could not be created. In the last row the byte
  // length exceeds the character count: ö and ß take two bytes each in UTF-8 and € takes three.
  const Case cases[] = {
      {"a new file", "list.txt", ""},
      {"an old file", "list.txt", "the old bytes, longer than the new ones"},
      {"a name near the system's limit", std::string(240, 'n'), "old"},
      {"a name of several-byte characters", "Gr\xc3\xb6\xc3\x9f\xe2\x82\xac.txt", "old"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (!c.old.empty()) std::ofstream(Path(c.name), std::ios::binary) << c.old;
    // The length 9 is given because the text has a zero byte inside; without it the string would
    // end after "new" and the test would miss content cut off there.
    ASSERT_TRUE(File::ReplaceWhole(test::LocationOfPath(Path(c.name)), std::string("new\0bytes", 9)))
        << c.what;
    EXPECT_EQ(Bytes(Path(c.name)), std::string("new\0bytes", 9)) << c.what;
    // One entry means that no helper file stays beside the result. The folder is emptied before
    // each row so that the count belongs to that row alone.
    EXPECT_EQ(EntryCount(), 1u) << c.what;
  }
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  // None of these three names a file that can be made: an empty location, a root without a last
  // name, and a file in a folder that does not exist. The final count shows that the failures
  // leave nothing behind and do not create the folder.
  EXPECT_FALSE(File::ReplaceWhole(Location(), "x"));
  EXPECT_FALSE(File::ReplaceWhole(Location::FromUtf8Path("/"), "x"));
  EXPECT_FALSE(File::ReplaceWhole(test::LocationOfPath(Path("absent/list.txt")), "x"));
  EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
}  // namespace mv
