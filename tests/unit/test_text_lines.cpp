// Whole-file reading, line stepping and character counting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/text_lines.h"
#include "files_test_support.h"

namespace mv {
namespace {

using testing::ScratchFolder;

// The lines NextLine yields, each taken as the zero-terminated text at its start.
std::vector<std::string> LinesOf(std::string bytes) {
  // NextLine works on a writable buffer, so the text is copied. The added zero terminates a last
  // line that has no line end, and `end` points at that zero, so it isn't counted as text.
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back('\0');
  char* end = buffer.data() + bytes.size();
  std::vector<std::string> lines;
  char* p = buffer.data();
  while (p) {
    // Step first, then read: the text at `p` is zero-terminated at its line end only once NextLine
    // has passed it. A null `next` ends the loop after the current line is kept, so an empty text
    // still gives one line.
    char* next = NextLine(p, end);
    lines.emplace_back(p);
    p = next;
  }
  return lines;
}

std::vector<std::string> LinesByCursor(std::string bytes) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back('\0');
  LineCursor cursor(buffer.data(), buffer.data() + bytes.size());
  std::vector<std::string> lines;
  std::string_view text;
  while (cursor.Next(text)) lines.emplace_back(text);
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};
// Found by googletest through the argument's namespace, so a failure shows the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, NextLineAndCursorAgree) {
  const LineCase& c = GetParam();
  EXPECT_EQ(LinesOf(c.bytes), c.lines);
  EXPECT_EQ(LinesByCursor(c.bytes), c.lines);
  EXPECT_EQ(CountLineEnds(c.bytes).lines, c.lines.size());
}

// A run of line ends counts as one, so "a\n\n\r\n\r\rb\n\n" gives "a" and "b". A run at the very
// start still closes an empty first line: "\r\n\na" gives "" and "a".
INSTANTIATE_TEST_SUITE_P(
    LineEnds, Lines,
    ::testing::Values(
        LineCase{"CR LF ends lines", "a\r\nbc\r\n", {"a", "bc"}},
        LineCase{"LF ends lines", "a\nbc\n", {"a", "bc"}},
        LineCase{"CR ends lines", "a\rbc\r", {"a", "bc"}},
        LineCase{"mixed line ends", "a\rbc\nd\r\ne", {"a", "bc", "d", "e"}},
        LineCase{"blank lines are no lines", "a\n\n\r\n\r\rb\n\n", {"a", "b"}},
        LineCase{"no line end at the end", "a\nlast", {"a", "last"}},
        LineCase{"an empty text is one empty line", "", {""}},
        LineCase{"leading line ends give an empty first line", "\r\n\na", {"", "a"}},
        LineCase{"only line ends", "\n\r\n", {""}},
        LineCase{"separators only", ";;;\n;", {";;;", ";"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores: "CR LF ends lines" becomes
      // "CR_LF_ends_lines".
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(LineCursor, NulByteEndsOnlyTheTextOfItsLine) {
  using namespace std::string_literals;
  // The `s` suffix keeps the bytes after the NULs; a plain literal would stop at "a;b". The rest
  // of the first line, "tail;x", is dropped, yet "next" still starts after its line feed.
  std::string bytes = "a;b\0tail;x\nnext\0\nlast"s;
  EXPECT_EQ(LinesByCursor(bytes), (std::vector<std::string>{"a;b", "next", "last"}));
  // NextLine steps by the file's real length as well: the NUL is no line end.
  EXPECT_EQ(LinesOf(bytes), (std::vector<std::string>{"a;b", "next", "last"}));
}

TEST(LineCursor, VeryLongLinesAndManyLines) {
  std::string longLine(3'000'000, 'x');
  // The CR LF and the 100,000 line feeds form one run, so just two lines remain.
  std::string bytes = longLine + "\r\n" + std::string(100'000, '\n') + "y";
  std::vector<std::string> lines = LinesByCursor(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longLine);
  EXPECT_EQ(lines[1], "y");

  std::string many;
  // The three kinds of line end take turns and no line is blank, so each pass adds exactly one
  // line.
  for (int i = 0; i < 50'000; ++i) many += (i % 3 == 0 ? "ab\r" : i % 3 == 1 ? "cd\n" : "ef\r\n");
  EXPECT_EQ(LinesByCursor(many), LinesOf(many));
  EXPECT_EQ(LinesByCursor(many).size(), 50'000u);
}

TEST(CountChar, CountsOverTheWholeLengthIncludingAfterNul) {
  using namespace std::string_literals;
  EXPECT_EQ(CountChar("a\nb\0\n\n"s, '\n'), 3u);
  EXPECT_EQ(CountChar(std::string_view(), '\n'), 0u);
}

TEST(CountLineEnds, CountsCrAndLfAcrossCounterBlocks) {
  // Longer than one counting block, with a CR LF pair across block borders.
  std::string text;
  // Two passes add seven bytes, so the CR LF pairs shift against any block size that is a power of
  // two. All 1000 passes add a CR, the 500 odd ones an LF too.
  for (int i = 0; i < 1000; ++i) text += i % 2 ? "abc\r\n" : "x\r";
  LineEndCounts counts = CountLineEnds(text);
  EXPECT_EQ(counts.cr, 1000u);
  EXPECT_EQ(counts.lf, 500u);
  EXPECT_EQ(counts.lines, 1000u);  // no line after the final line end
  EXPECT_EQ(LinesByCursor(text).size(), 1000u);
}

TEST(ReadWholeFile, KeepsEveryByteAndAddsATerminatingZero) {
  ScratchFolder folder;
  std::string all;
  // Zero, CR and LF are among the values, so a read that translated line ends or stopped at a zero
  // would fail here.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::optional<TextBuffer> buffer = ReadWholeFile(folder.Write("all.txt", all));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->View(), all);
  EXPECT_EQ(*buffer->End(), '\0');

  // An empty file is a successful read: the buffer exists and its first byte is already the
  // terminator.
  std::optional<TextBuffer> empty = ReadWholeFile(folder.Write("empty.txt", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Length(), 0u);
  EXPECT_EQ(*empty->Begin(), '\0');
}

TEST(ReadWholeFile, UnreadableGivesNothing) {
  ScratchFolder folder;
  EXPECT_FALSE(ReadWholeFile(folder.LocationOf("missing.txt")));
  EXPECT_FALSE(ReadWholeFile(test::LocationOfPath(folder.Path())));  // a folder
  EXPECT_FALSE(ReadWholeFile(Location()));
}

}  // namespace
}  // namespace mv
