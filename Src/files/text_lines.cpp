#include "text_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/file.h"

namespace mv {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* Find(char* from, char* end, char c) {
  void* p = std::memchr(from, c, static_cast<size_t>(end - from));
  return p ? static_cast<char*>(p) : end;
}

}  // namespace

std::optional<TextBuffer> ReadWholeFile(const Location& file) {
  File f(file);
  if (!f.OpenRead()) return std::nullopt;
  uint64_t length = 0;
  if (!f.GetDataLength(length) || length >= SIZE_MAX) return std::nullopt;
  size_t n = static_cast<size_t>(length);
  ByteBlock bytes = AllocateByteBlock(n + 1);
  if (!bytes) return std::nullopt;
  if (n > 0 && !f.Read(bytes.get(), n)) return std::nullopt;
  bytes[n] = '\0';
  f.Close();
  return TextBuffer(std::move(bytes), n);
}

char* NextLine(char* line, const char* end) {
  if (!line) return nullptr;
  char* p = line;
  while (p < end && !IsLineEnd(*p)) ++p;
  if (p >= end) return nullptr;
  while (p < end && IsLineEnd(*p)) *p++ = '\0';
  return p < end ? p : nullptr;
}

size_t CountChar(std::string_view text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

LineEndCounts CountLineEnds(std::string_view text) {
  LineEndCounts counts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // Lines = 1 + the runs of line ends that some other byte follows. Counted
  // in blocks with narrow counters so that the loop vectorises.
  size_t runsFollowed = 0;
  size_t i = 0;
  while (i + 1 < n) {
    const size_t blockEnd = std::min(n - 1, i + 255);
    uint8_t cr = 0, lf = 0, runs = 0;
    for (; i < blockEnd; ++i) {
      const unsigned char c = p[i], d = p[i + 1];
      const bool end = c == '\r' || c == '\n';
      const bool nextEnd = d == '\r' || d == '\n';
      cr += c == '\r';
      lf += c == '\n';
      runs += end && !nextEnd;
    }
    counts.cr += cr;
    counts.lf += lf;
    runsFollowed += runs;
  }
  if (n > 0) {
    counts.cr += p[n - 1] == '\r';
    counts.lf += p[n - 1] == '\n';
  }
  counts.lines = 1 + runsFollowed;
  return counts;
}

LineCursor::LineCursor(char* begin, char* end)
    : pos_(begin), end_(end), nextCR_(Find(begin, end, '\r')), nextLF_(Find(begin, end, '\n')) {}

char* LineCursor::FindLineEnd(char* from) {
  // Positions only move forward, so a cached hit at or after `from` is still
  // the first one after it.
  if (nextCR_ < from) nextCR_ = Find(from, end_, '\r');
  if (nextLF_ < from) nextLF_ = Find(from, end_, '\n');
  return std::min(nextCR_, nextLF_);
}

bool LineCursor::Next(std::string_view& text) {
  if (!pos_) return false;
  char* start = pos_;
  char* lineEnd = FindLineEnd(start);
  char* p = lineEnd;
  while (p < end_ && IsLineEnd(*p)) *p++ = '\0';
  pos_ = p < end_ ? p : nullptr;
  size_t length = static_cast<size_t>(lineEnd - start);
  if (const void* nul = std::memchr(start, '\0', length)) length = static_cast<size_t>(static_cast<const char*>(nul) - start);
  text = std::string_view(start, length);
  return true;
}

}  // namespace mv
