#include "definition_files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/file.h"
#include "base/memory_blocks.h"
#include "base/utf8.h"
#include "definition_file_reading.h"
#include "model/item_index.h"
#include "text_lines.h"
#include "text_masks.h"

namespace mv {
namespace {

enum Target : int8_t { kKey, kText1, kText2, kFactor, kText3, kTargetCount };

// Which text a column fills: the first rule that names it.
class ColumnMap {
 public:
  explicit ColumnMap(const AVADefFileRec& def) {
    Add(kKey, def.hasKeyColumn ? def.keyColumn : 0);
    Add(kText1, def.text1Column);
    Add(kText2, def.text2Column);
    Add(kFactor, def.factorColumn);
    Add(kText3, def.text3Column);
  }
  int LastColumn() const { return last_; }
  // The columns that fill a text, and their texts, in the order of the rules.
  int Count() const { return count_; }
  size_t Column(int k) const { return static_cast<size_t>(columns_[k]); }
  Target TargetOf(int k) const { return targets_[k]; }

 private:
  void Add(Target t, int column) {
    if (column < 1) return;
    for (int k = 0; k < count_; ++k)
      if (columns_[k] == column) return;
    columns_[count_] = column;
    targets_[count_] = t;
    ++count_;
    last_ = std::max(last_, column);
  }
  int columns_[kTargetCount] = {};
  Target targets_[kTargetCount] = {};
  int count_ = 0;
  int last_ = 0;
};

// A file's part of the block of a read: the file's bytes and a zero byte.
// The bytes are cut into texts in place (MaskAndCutText) and stay the items'
// texts, 8-bit slices that are widened to units only where a text is used.
// A UTF-8 file is decoded into a block of units of its own.
struct FilePart {
  const AVADefFileRec* def = nullptr;
  UniString name;  // the items' file name, one text shared by them all
  uint64_t plannedLength = 0;
  bool planned = false;
  CodePageBlock block;
  size_t base = 0;  // first byte of the part in the block
  size_t length = 0;
  char* bytes = nullptr;  // `length` bytes and a zero
  std::unique_ptr<File> file;  // opened when it was measured, kept for its reading
};

// The block of the last read. Once no text refers to it any more, the next
// read of the same size writes into its memory again instead of faulting in
// fresh pages.
CodePageBlock& LastBlock() {
  static CodePageBlock block;
  return block;
}

// A block of `bytes` bytes for a read (none for 0); it becomes the last block.
CodePageBlock AcquireBlock(size_t bytes) {
  CodePageBlock& last = LastBlock();
  // Reused only when it wastes little; a block shared with texts still in use
  // is never written.
  if (bytes > 0 && last && !last.IsShared() && last.Size() >= bytes && last.Size() - bytes <= bytes / 8) return last;
  last = CodePageBlock();
  if (bytes > 0) last = CodePageBlock::Allocate(bytes);
  return last;
}

// Files kept open from their measuring to their reading; the others are
// opened again for it.
constexpr size_t kFilesKeptOpen = 32;

// The file's length, measured open; the system is told it will be read, so
// that the disk reads every file while the ones before it are parsed. The
// first kFilesKeptOpen files stay open in their parts.
std::optional<uint64_t> MeasureFile(FilePart& part, size_t index) {
  auto file = std::make_unique<File>(part.def->fileLocation);
  uint64_t length = 0;
  if (!file->OpenRead() || !file->GetDataLength(length)) return std::nullopt;
  file->AdviseWillRead();
  if (index < kFilesKeptOpen) part.file = std::move(file);
  return length;
}

// Places the part's bytes for a file of `length` bytes: in its part of the
// block as planned, or in a block of its own for a file longer than planned.
bool PlaceBytes(FilePart& part, uint64_t length) {
  if (length >= SIZE_MAX / 4) return false;
  if (!part.planned || length > part.plannedLength) {
    part.block = CodePageBlock::Allocate(static_cast<size_t>(length) + 1);
    if (!part.block) return false;
    part.base = 0;
    part.plannedLength = length;
    part.bytes = part.block.BytesToWrite();
  }
  part.length = static_cast<size_t>(length);
  return true;
}

// Reads the file into its part: the open file, measured by itself (a file
// renamed over the path meanwhile is another one), to its end.
bool ReadPart(FilePart& part) {
  if (!part.file) part.file = std::make_unique<File>(part.def->fileLocation);
  File& file = *part.file;
  uint64_t length = 0;
  if ((!file.IsOpen() && !file.OpenRead()) || !file.GetDataLength(length) || !PlaceBytes(part, length)) return false;
  // Fewer bytes than measured: the file was cut while read.
  if (part.length > 0 && !file.Read(part.bytes, part.length)) return false;
  std::string rest;
  if (!file.ReadRest(rest)) return false;
  if (!rest.empty()) {
    // The file grew after it was measured: its bytes move to their new place.
    std::string all(part.bytes, part.length);
    all += rest;
    if (!PlaceBytes(part, all.size())) return false;
    std::memcpy(part.bytes, all.data(), all.size());
  }
  part.bytes[part.length] = 0;
  part.file.reset();
  return true;
}

// A file is UTF-8 when it starts with the byte order mark, or when its bytes
// beyond ASCII are all well-formed UTF-8; else it is 8-bit text in the host's
// code, as the other programs' exports usually are.
bool IsUtf8File(std::string_view bytes) {
  return bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark || IsNonAsciiUtf8(bytes);
}

// Cuts the lines of a masked text into items; the text's fields, cut in place
// and followed by a zero, lie at `base` + their position in `slicer`'s block.
template <class Slicer>
bool ParseLines(const AVADefFileRec& def, const UniString& fileName, const TextMasks& masks, Slicer& slicer,
                size_t base) {
  const int64_t lineCount = 1 + static_cast<int64_t>(std::max(masks.lf, masks.cr));
  const int64_t limit = lineCount - def.skipLinesAtEnd;
  const ColumnMap columns(def);
  const bool needKey = def.hasKeyColumn;

  // The separator after the last column wanted ends that column.
  const size_t separatorsWanted = static_cast<size_t>(columns.LastColumn());
  MaskedLineCursor lines(masks, separatorsWanted);
  MaskedLine line;
  int64_t i = 0;
  for (int k = 0; k < def.skipLinesAtStart && lines.Next(line); ++k) ++i;

  bool foundComplete = false;
  // Texts no column fills stay empty.
  size_t fieldStart[kTargetCount] = {}, fieldEnd[kTargetCount] = {};
  while (i < limit && lines.Next(line)) {
    ++i;
    // Column c runs from the separator before it to the one after it, the
    // last one to the end of the text; a column the line lacks is empty.
    const size_t separators = line.separatorCount;
    for (int k = 0; k < columns.Count(); ++k) {
      const size_t c = columns.Column(k);
      const Target t = columns.TargetOf(k);
      if (c > separators + 1) {
        fieldStart[t] = fieldEnd[t] = 0;
        continue;
      }
      fieldStart[t] = c == 1 ? line.start : line.separators[c - 2] + 1;
      fieldEnd[t] = c <= separators ? line.separators[c - 1] : line.textEnd;
    }
    const auto empty = [&](Target t) { return fieldStart[t] == fieldEnd[t]; };
    if (!foundComplete) {
      const bool complete =
          !empty(kText1) && !empty(kText2) && !empty(kText3) && !empty(kFactor) && (!needKey || !empty(kKey));
      if (!complete) continue;
      foundComplete = true;
    }
    // The item is made in its place in the table: whole, or (memory short
    // for a text of its own) not at all.
    AVAItemRec& item = avaLinks.items.emplace_back(fileName);
    const auto text = [&](UniString& into, Target t) {
      slicer.SliceInto(into, base + fieldStart[t], fieldEnd[t] - fieldStart[t]);
    };
    try {
      if (needKey) text(item.keyText, kKey);
      text(item.text1, kText1);
      text(item.text2, kText2);
      text(item.text3, kText3);
      text(item.factorText, kFactor);
    } catch (...) {
      avaLinks.items.pop_back();
      throw;
    }
  }
  return foundComplete;
}

// The items of a UTF-8 file: its text decoded into units of a block of its
// own (never more units than bytes), then cut as 8-bit text is.
bool ParseUtf8Part(FilePart& part, TextMasks& masks) {
  std::string_view bytes(part.bytes, part.length);
  if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  const Utf16Block units = Utf16Block::Allocate(bytes.size() + 1);
  if (!units) throw std::bad_alloc();
  const size_t n = Utf8ToUnits(bytes, units.Data());
  units.Data()[n] = 0;
  MaskAndCutUnits(units.Data(), n, part.def->tabSeparated ? '\t' : part.def->separator, masks);
  Utf16Slicer slicer(units);
  return ParseLines(*part.def, part.name, masks, slicer, 0);
}

// Room in the item table for a file of `lines` lines and, estimated at the
// lines per byte seen so far, for the `bytesLeft` bytes of the files still to
// come: the table is reserved once for all files when they are alike. Room
// never used costs address space only.
void ReserveForFile(size_t lines, uint64_t linesSeen, uint64_t bytesSeen, uint64_t bytesLeft) {
  AVAItemTable& items = avaLinks.items;
  if (items.size() + lines <= items.capacity()) return;
  const double perByte = bytesSeen > 0 ? static_cast<double>(linesSeen) / static_cast<double>(bytesSeen) : 0;
  const double estimate = perByte * static_cast<double>(bytesLeft) * 1.125;
  const size_t more = lines + static_cast<size_t>(std::min(estimate, static_cast<double>(SIZE_MAX / 4)));
  try {
    // Grows by half at least, so that many small reads stay linear.
    items.reserve(std::max(items.size() + more, items.capacity() + items.capacity() / 2));
  } catch (const std::exception&) {
    // Memory short: the table grows as usual, or as far as it can.
  }
}

// The rows of the item table that the next file fills (a line an item at
// most) come into memory in one step rather than a fault at a time, where
// the table has not held them before: a reread into the same storage finds
// its pages present and is not slowed by asking for them. (A new table at
// the old one's address is taken for it: its rows then fault in as usual.)
void PrepareRows(size_t lines) {
  static const AVAItemRec* storage = nullptr;
  static size_t rowsHeld = 0;  // rows of `storage` that held items before
  AVAItemTable& items = avaLinks.items;
  if (items.data() != storage) storage = items.data(), rowsHeld = 0;
  const size_t from = std::max(items.size(), rowsHeld);
  const size_t to = std::min(items.size() + lines, items.capacity());
  if (from < to) PrepareToWrite(items.data() + from, (to - from) * sizeof(AVAItemRec));
  rowsHeld = std::max(rowsHeld, to);
}

// Reads the files in order and appends their items; result k tells how many
// items file k gave, or why none.
void ReadFiles(const std::vector<const AVADefFileRec*>& defs, std::vector<DefFileReading>& results) {
  std::vector<FilePart> parts(defs.size());
  results.assign(defs.size(), DefFileReading());
  // All files go into one block: one part per file, as long as its length
  // plus one byte.
  size_t total = 0;
  uint64_t bytesLeft = 0;
  for (size_t k = 0; k < defs.size(); ++k) {
    FilePart& part = parts[k];
    part.def = defs[k];
    Name lastName;
    part.def->fileLocation.GetLastLocalName(lastName);
    part.name = UniString(std::u16string(lastName.Text().View()));
    const std::optional<uint64_t> length = MeasureFile(part, k);
    if (!length || *length >= SIZE_MAX / 4 || total > SIZE_MAX / 4 - *length - 1) continue;
    part.planned = true;
    part.plannedLength = *length;
    part.base = total;
    total += static_cast<size_t>(*length) + 1;
    bytesLeft += *length;
  }
  CodePageBlock block = AcquireBlock(total);
  char* memory = block ? block.BytesToWrite() : nullptr;
  for (FilePart& part : parts) {
    if (block && part.planned) {
      part.block = block;
      part.bytes = memory + part.base;
    } else {
      part.planned = false;
    }
  }
  TextMasks masks;
  uint64_t linesSeen = 0, bytesSeen = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    FilePart& part = parts[k];
    bytesLeft -= std::min(bytesLeft, part.planned ? part.plannedLength : 0);
    try {
      // A file whose name the relation lists cannot hold (they are 8-bit text
      // in the host's code) is not read: a link to one of its items would be
      // written under another name and lost; the lines naming it stay kept.
      if (!IsCodePageText(part.name.View())) {
        results[k].outcome = DefFileOutcome::kUnwritableName;
        continue;
      }
      if (!ReadPart(part)) {
        results[k].outcome = DefFileOutcome::kCannotOpen;
        continue;
      }
      const bool utf8 = IsUtf8File(std::string_view(part.bytes, part.length));
      if (!utf8) MaskAndCutText(part.bytes, part.length, part.def->tabSeparated ? '\t' : part.def->separator, masks);
      // 1 + the larger count of CR and LF: as many lines as there are, but
      // for files that mix their line ends. (A UTF-8 file's count, made
      // below, is the same: its line ends are the same bytes.)
      const size_t lines = utf8 ? 1 + std::max(CountChar(std::string_view(part.bytes, part.length), '\r'),
                                               CountChar(std::string_view(part.bytes, part.length), '\n'))
                                : 1 + std::max(masks.cr, masks.lf);
      linesSeen += lines;
      bytesSeen += part.length;
      ReserveForFile(lines, linesSeen, bytesSeen, bytesLeft);
      PrepareRows(lines);
      const size_t before = avaLinks.items.size();
      bool complete;
      if (utf8) {
        complete = ParseUtf8Part(part, masks);
      } else {
        CodePageSlicer slicer(part.block);
        complete = ParseLines(*part.def, part.name, masks, slicer, part.base);
      }
      if (complete) {
        results[k].outcome = DefFileOutcome::kItems;
        results[k].items = avaLinks.items.size() - before;
      } else {
        results[k] = ExplainNoCompleteLine(*part.def);
      }
    } catch (const std::bad_alloc&) {
      // Out of memory: the items read so far stay.
      results[k] = DefFileReading();
      results[k].outcome = DefFileOutcome::kMemoryShort;
    }
  }
  AVAItemsChanged();
}

}  // namespace

bool ReadAVADefinitionFile(const AVADefFileRec& def) {
  std::vector<DefFileReading> results;
  try {
    ReadFiles({&def}, results);
  } catch (const std::bad_alloc&) {
    AVAItemsChanged();
    return false;
  }
  return results[0].GaveItems();
}

bool ReadAllAVADefinitionFiles() {
  avaLinks.items.clear();
  AVAItemsChanged();
  std::vector<const AVADefFileRec*> defs;
  std::vector<DefFileReading> results;
  try {
    for (const AVADefFileRec& def : avaLinks.defFiles) defs.push_back(&def);
    ReadFiles(defs, results);
  } catch (const std::bad_alloc&) {
    AVAItemsChanged();
  }
  DefFileReading memoryShort;
  memoryShort.outcome = DefFileOutcome::kMemoryShort;
  results.resize(avaLinks.defFiles.size(), memoryShort);
  bool all = true;
  for (size_t k = 0; k < avaLinks.defFiles.size(); ++k) {
    AVADefFileRec& def = avaLinks.defFiles[k];
    def.reading = results[k];
    def.loaded = results[k].GaveItems();
    all = all && def.loaded;
  }
  return all;
}

void ReleaseDefinitionFileBlock() { LastBlock() = CodePageBlock(); }

}  // namespace mv
