#include "definition_files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "base/file.h"
#include "model/item_index.h"
#include "text_lines.h"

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

// A file's bytes and, once converted, its units: its part of a UTF-16 block.
// The bytes are read into the upper end of the part and converted forward in
// place, unit k over the bytes before byte k: the part holds at least one
// unit per byte plus one for the terminating zero, so a unit never lands on
// a byte that is still to be converted.
struct FilePart {
  const AVADefFileRec* def = nullptr;
  uint64_t plannedLength = 0;
  bool planned = false;
  Utf16Block block;
  size_t base = 0;  // first unit of the part in the block
  size_t length = 0;
  unsigned char* bytes = nullptr;  // `length` bytes and a zero

  char16_t* Units() const { return block.Data() + base; }
};

// Converts the bytes [from, to) of a part to units in place. Units k.. lie
// below bytes k.. until near the end of the part; from there on a piece at
// a time goes through a copy, so that no unit is stored before its byte is read.
void ConvertInPlace(const FilePart& part, size_t from, size_t to) {
  constexpr size_t kPiece = 4096;
  char16_t* units = part.Units();
  const auto* unitBytes = reinterpret_cast<const unsigned char*>(units);
  while (from < to) {
    const size_t n = std::min(kPiece, to - from);
    if (unitBytes + 2 * (from + n) <= part.bytes + from) {
      CodePageToUnits(part.bytes + from, n, units + from);
    } else {
      unsigned char piece[kPiece];
      std::memcpy(piece, part.bytes + from, n);
      CodePageToUnits(piece, n, units + from);
    }
    from += n;
  }
}

// The block of the last read. Once no text refers to it any more, the next
// read of the same size writes into its memory again instead of faulting in
// fresh pages.
Utf16Block& LastBlock() {
  static Utf16Block block;
  return block;
}

// A block of `units` units for a read (none for 0); it becomes the last block.
Utf16Block AcquireBlock(size_t units) {
  Utf16Block& last = LastBlock();
  // Reused only when it wastes little; a block shared with texts still in use
  // is never written.
  if (units > 0 && last && !last.IsShared() && last.Size() >= units && last.Size() - units <= units / 8) return last;
  last = Utf16Block();
  if (units > 0) last = Utf16Block::Allocate(units);
  return last;
}

std::optional<uint64_t> FileLength(const Location& location) {
  File file(location);
  uint64_t length = 0;
  if (!file.OpenRead() || !file.GetDataLength(length)) return std::nullopt;
  return length;
}

// Reads the file into its part. A file that grew since it was measured gets
// a block of its own.
bool ReadPart(FilePart& part) {
  File file(part.def->fileLocation);
  uint64_t length = 0;
  if (!file.OpenRead() || !file.GetDataLength(length) || length >= SIZE_MAX / 4) return false;
  if (!part.planned || length > part.plannedLength) {
    part.block = Utf16Block::Allocate(static_cast<size_t>(length) + 1);
    if (!part.block) return false;
    part.base = 0;
    part.plannedLength = length;
  }
  const size_t units = static_cast<size_t>(part.plannedLength) + 1;
  part.length = static_cast<size_t>(length);
  part.bytes = reinterpret_cast<unsigned char*>(part.Units() + units) - (part.length + 1);
  if (part.length > 0 && !file.Read(part.bytes, part.length)) return false;
  part.bytes[part.length] = 0;
  file.Close();
  return true;
}

std::string_view BytesOf(const FilePart& part) {
  return std::string_view(reinterpret_cast<const char*>(part.bytes), part.length);
}

// Cuts the part's lines into items and converts its bytes to units; `masks`
// are the part's.
bool ParsePart(FilePart& part, const TextMasks& masks) {
  const AVADefFileRec& def = *part.def;
  const int64_t lineCount = 1 + static_cast<int64_t>(std::max(masks.lf, masks.cr));
  const int64_t limit = lineCount - def.skipLinesAtEnd;
  const ColumnMap columns(def);
  const bool needKey = def.hasKeyColumn;
  Name lastName;
  def.fileLocation.GetLastLocalName(lastName);
  // One text that all items of the file share.
  const UniString fileName = lastName.Text();

  // Texts are sliced before their units are converted; the conversion
  // follows behind the lines (and finishes the part whatever happens), and
  // nothing reads the texts before it is done.
  size_t converted = 0;
  struct FinishConversion {
    FilePart& part;
    size_t& converted;
    ~FinishConversion() { ConvertInPlace(part, converted, part.length + 1); }
  } finish{part, converted};
  constexpr size_t kConvertStep = 64 * 1024;

  // The separator after the last column wanted ends that column.
  const size_t separatorsWanted = static_cast<size_t>(columns.LastColumn());
  MaskedLineCursor lines(masks, separatorsWanted);
  MaskedLine line;
  line.separators.reserve(separatorsWanted);
  int64_t i = 0;
  for (int k = 0; k < def.skipLinesAtStart && lines.Next(line); ++k) ++i;

  bool foundComplete = false;
  Utf16Slicer slicer(part.block);
  // Texts no column fills stay empty.
  size_t fieldStart[kTargetCount] = {}, fieldEnd[kTargetCount] = {};
  bool separatorAfter[kTargetCount] = {};
  const size_t base = part.base;
  while (i < limit && lines.Next(line)) {
    ++i;
    if (line.start - converted >= kConvertStep) {
      ConvertInPlace(part, converted, line.start);
      converted = line.start;
    }
    // Column c runs from the separator before it to the one after it, the
    // last one to the end of the text; a column the line lacks is empty.
    const size_t separators = line.separators.size();
    for (int k = 0; k < columns.Count(); ++k) {
      const size_t c = columns.Column(k);
      const Target t = columns.TargetOf(k);
      if (c > separators + 1) {
        fieldStart[t] = fieldEnd[t] = 0;
        separatorAfter[t] = false;
        continue;
      }
      fieldStart[t] = c == 1 ? line.start : line.separators[c - 2] + 1;
      separatorAfter[t] = c <= separators;
      fieldEnd[t] = separatorAfter[t] ? line.separators[c - 1] : line.textEnd;
    }
    const auto empty = [&](Target t) { return fieldStart[t] == fieldEnd[t]; };
    if (!foundComplete) {
      const bool complete =
          !empty(kText1) && !empty(kText2) && !empty(kText3) && !empty(kFactor) && (!needKey || !empty(kKey));
      if (!complete) continue;
      foundComplete = true;
    }
    // Every text ends with a zero unit: its separator and the line end become zeros.
    for (int t = 0; t < kTargetCount; ++t)
      if (separatorAfter[t]) part.bytes[fieldEnd[t]] = 0;
    if (line.textEnd < part.length) part.bytes[line.textEnd] = 0;
    if (!part.block.SlicesInPlace(base + line.start, line.textEnd - line.start)) {
      bool inPlace = true;
      for (int t = 0; t < kTargetCount; ++t)
        inPlace = inPlace && part.block.SlicesInPlace(base + fieldStart[t], fieldEnd[t] - fieldStart[t]);
      if (!inPlace && line.textEnd > converted) {
        // A text that gets units of its own copies them now.
        ConvertInPlace(part, converted, line.textEnd);
        converted = line.textEnd;
      }
    }
    const auto text = [&](Target t) { return slicer.Slice(base + fieldStart[t], fieldEnd[t] - fieldStart[t]); };
    avaLinks.items.emplace_back(fileName, needKey ? text(kKey) : UniString(), text(kText1), text(kText2),
                                text(kText3), text(kFactor));
  }
  return foundComplete;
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

// Reads the files in order and appends their items; result k tells whether
// file k was read and held a complete line.
void ReadFiles(const std::vector<const AVADefFileRec*>& defs, std::vector<bool>& results) {
  std::vector<FilePart> parts(defs.size());
  results.assign(defs.size(), false);
  // All files go into one block: one part per file, as long as its length
  // plus one unit.
  size_t units = 0;
  uint64_t bytesLeft = 0;
  for (size_t k = 0; k < defs.size(); ++k) {
    parts[k].def = defs[k];
    const std::optional<uint64_t> length = FileLength(defs[k]->fileLocation);
    if (!length || *length >= SIZE_MAX / 4 || units > SIZE_MAX / 4 - *length - 1) continue;
    parts[k].planned = true;
    parts[k].plannedLength = *length;
    parts[k].base = units;
    units += static_cast<size_t>(*length) + 1;
    bytesLeft += *length;
  }
  const Utf16Block block = AcquireBlock(units);
  for (FilePart& part : parts) {
    if (block && part.planned)
      part.block = block;
    else
      part.planned = false;
  }
  TextMasks masks;
  uint64_t linesSeen = 0, bytesSeen = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    FilePart& part = parts[k];
    bytesLeft -= std::min(bytesLeft, part.planned ? part.plannedLength : 0);
    try {
      if (!ReadPart(part)) continue;
      MaskText(BytesOf(part), part.def->tabSeparated ? '\t' : part.def->separator, masks);
      // 1 + the larger count of CR and LF: as many lines as there are, but
      // for files that mix their line ends.
      const size_t lines = 1 + std::max(masks.cr, masks.lf);
      linesSeen += lines;
      bytesSeen += part.length;
      ReserveForFile(lines, linesSeen, bytesSeen, bytesLeft);
      results[k] = ParsePart(part, masks);
    } catch (const std::bad_alloc&) {
      // Out of memory: the items read so far stay.
      results[k] = false;
    }
  }
  AVAItemsChanged();
}

}  // namespace

bool ReadAVADefinitionFile(const AVADefFileRec& def) {
  std::vector<bool> results;
  try {
    ReadFiles({&def}, results);
  } catch (const std::bad_alloc&) {
    AVAItemsChanged();
    return false;
  }
  return results[0];
}

bool ReadAllAVADefinitionFiles() {
  avaLinks.items.clear();
  AVAItemsChanged();
  std::vector<const AVADefFileRec*> defs;
  std::vector<bool> results;
  try {
    for (const AVADefFileRec& def : avaLinks.defFiles) defs.push_back(&def);
    ReadFiles(defs, results);
  } catch (const std::bad_alloc&) {
    AVAItemsChanged();
  }
  results.resize(avaLinks.defFiles.size(), false);
  bool all = true;
  for (size_t k = 0; k < avaLinks.defFiles.size(); ++k) {
    avaLinks.defFiles[k].loaded = results[k];
    all = all && results[k];
  }
  return all;
}

}  // namespace mv
