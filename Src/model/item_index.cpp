#include "item_index.h"

#include <cstring>

#include "base/codepage.h"

namespace mv {
namespace {

// ---- A hash of a text's UTF-16 units, the same for every storage ------------------

// Four units a step, packed into one word (the same on every byte order).
struct TextHasher {
  uint64_t h;
  explicit TextHasher(size_t length) : h(0x9E3779B97F4A7C15ull ^ (length * 0xFF51AFD7ED558CCDull)) {}
  void Add(uint64_t word) {
    h = (h ^ word) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
  }
  uint64_t Finish() const {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
  }
};

template <class UnitAt>
uint64_t HashUnits(size_t n, UnitAt unit) {
  TextHasher hasher(n);
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    hasher.Add(uint64_t{unit(i)} | uint64_t{unit(i + 1)} << 16 | uint64_t{unit(i + 2)} << 32 |
               uint64_t{unit(i + 3)} << 48);
  if (i < n) {
    uint64_t word = 0;
    for (unsigned shift = 0; i < n; ++i, shift += 16) word |= uint64_t{unit(i)} << shift;
    hasher.Add(word);
  }
  return hasher.Finish();
}

// 8-bit text in the host's default character code hashes as its units do.
uint64_t HashOf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return HashUnits(bytes.size(), [&](size_t i) { return kCodePageUnits[p[i]]; });
}

uint64_t HashOf(const UniString& text) {
  if (text.IsCodePageSlice()) return HashOf8(text.SliceBytes());
  const std::u16string_view units = text.WideUnits();
  return HashUnits(units.size(), [&](size_t i) { return units[i]; });
}

// Whether the 8-bit text (host's default character code) is the text.
bool SameText8(std::string_view bytes, const UniString& text) {
  if (bytes.size() != text.Length()) return false;
  if (text.IsCodePageSlice()) return std::memcmp(bytes.data(), text.SliceBytes().data(), bytes.size()) == 0;
  const std::u16string_view units = text.WideUnits();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (kCodePageUnits[p[i]] != units[i]) return false;
  return true;
}

// ---- The index --------------------------------------------------------------------

// The same text with units of its own.
UniString OwnCopy(const UniString& text) {
  if (text.IsCodePageSlice()) return UniString::FromCodePage(text.SliceBytes());
  return UniString(std::u16string(text.WideUnits()));
}

// Open addressing at half load at most: slots hold (upper 32 bits of the
// hash) << 32 | (entry + 1), 0 when free.
size_t SlotCountFor(size_t entries) {
  size_t slots = 16;
  while (slots < 2 * entries) slots *= 2;
  return slots;
}
uint64_t SlotValue(uint64_t hash, uint32_t entry) { return (hash >> 32) << 32 | (uint64_t{entry} + 1); }
uint32_t SlotEntry(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
bool SlotHashMatches(uint64_t slot, uint64_t hash) { return (slot >> 32) == (hash >> 32); }

struct FileItems {
  // The file name as a text of its own: the relations that take it from
  // here keep no block of item texts alive.
  UniString name;
  std::vector<uint32_t> rows;  // rows of the file's items; index = occurrence
  // Display text -> occurrence of the last item with that text; built on the
  // first text lookup in this file.
  std::vector<uint64_t> lastByText;
};

struct ItemIndex {
  bool valid = false;
  size_t size = 0;
  const AVAItemRec* storage = nullptr;
  std::vector<FileItems> files;
  std::vector<uint64_t> fileSlots;  // file name -> index into files
};

ItemIndex& Index() {
  static ItemIndex index;
  return index;
}

const UniString& DisplayText(uint32_t row) { return AVAItemDisplayText(avaLinks.items[row]); }

// The entry of the file of that name in the index, or null.
template <class Same>
FileItems* LookUpFile(ItemIndex& index, uint64_t hash, Same same) {
  const size_t mask = index.fileSlots.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint64_t slot = index.fileSlots[s];
    if (slot == 0) return nullptr;
    if (SlotHashMatches(slot, hash) && same(index.files[SlotEntry(slot)].name)) return &index.files[SlotEntry(slot)];
  }
}

void Rebuild(ItemIndex& index) {
  const AVAItemTable& items = avaLinks.items;
  index.files.clear();
  index.fileSlots.assign(16, 0);
  // The table keeps its file names by runs of rows: the file is looked up once per run.
  for (size_t run = 0; run < items.RunCount(); ++run) {
    const UniString& name = items.RunName(run);
    const uint64_t hash = HashOf(name);
    FileItems* current = LookUpFile(index, hash, [&](const UniString& other) { return other == name; });
    if (!current) {
      if (2 * (index.files.size() + 1) > index.fileSlots.size()) {
        // Grow the file table, and place every file anew.
        index.fileSlots.assign(2 * index.fileSlots.size(), 0);
        for (uint32_t f = 0; f < index.files.size(); ++f) {
          const uint64_t h = HashOf(index.files[f].name);
          size_t s = h & (index.fileSlots.size() - 1);
          while (index.fileSlots[s] != 0) s = (s + 1) & (index.fileSlots.size() - 1);
          index.fileSlots[s] = SlotValue(h, f);
        }
      }
      size_t s = hash & (index.fileSlots.size() - 1);
      while (index.fileSlots[s] != 0) s = (s + 1) & (index.fileSlots.size() - 1);
      index.fileSlots[s] = SlotValue(hash, static_cast<uint32_t>(index.files.size()));
      index.files.push_back(FileItems{OwnCopy(name), {}, {}});
      current = &index.files.back();
    }
    const size_t end = run + 1 < items.RunCount() ? items.RunStart(run + 1) : items.size();
    for (size_t row = items.RunStart(run); row < end; ++row) current->rows.push_back(static_cast<uint32_t>(row));
  }
  index.size = items.size();
  index.storage = items.data();
  index.valid = true;
}

ItemIndex& CurrentIndex() {
  ItemIndex& index = Index();
  if (!index.valid || index.size != avaLinks.items.size() || index.storage != avaLinks.items.data()) Rebuild(index);
  return index;
}

// Whether the entry still agrees with the table at its ends.
bool Agrees(const FileItems& file) {
  const std::vector<uint32_t>& rows = file.rows;
  return !rows.empty() && rows.back() < avaLinks.items.size() && avaLinks.items.FileName(rows.back()) == file.name &&
         avaLinks.items.FileName(rows.front()) == file.name;
}

// The file's entry, or null; rebuilds once when the index disagrees with the table.
template <class Same>
FileItems* FindFileBy(uint64_t hash, Same same) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ItemIndex& index = CurrentIndex();
    FileItems* file = LookUpFile(index, hash, same);
    if (!file) return nullptr;
    if (Agrees(*file)) return file;
    index.valid = false;
  }
  return nullptr;
}

FileItems* FindFile(const UniString& fileName) {
  return FindFileBy(HashOf(fileName), [&](const UniString& name) { return name == fileName; });
}

void BuildTextTable(FileItems& file) {
  std::vector<uint64_t>& slots = file.lastByText;
  slots.assign(SlotCountFor(file.rows.size()), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t k = 0; k < file.rows.size(); ++k) {
    const UniString& text = DisplayText(file.rows[k]);
    const uint64_t hash = HashOf(text);
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        slots[s] = SlotValue(hash, k);
        break;
      }
      // A later item of the same text takes the place of the earlier one.
      if (SlotHashMatches(slots[s], hash) && DisplayText(file.rows[SlotEntry(slots[s])]) == text) {
        slots[s] = SlotValue(hash, k);
        break;
      }
    }
  }
}

enum class Lookup { kFound, kNone, kDoubtful };

// Where the side-by-side lookups leave the first units they load ahead, so
// that the loads are kept.
volatile char16_t firstUnitsSeen = 0;

// The occurrence of the last item of the file with that display text.
// kDoubtful: not found, but an entry of the same hash had another text, which
// an item changed without AVAItemsChanged() would give too.
template <class Same>
Lookup LastOccurrence(FileItems& file, uint64_t hash, Same same, uint32_t& occurrence) {
  if (file.lastByText.empty()) BuildTextTable(file);
  const std::vector<uint64_t>& slots = file.lastByText;
  const size_t mask = slots.size() - 1;
  bool doubtful = false;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots[s];
    if (slot == 0) return doubtful ? Lookup::kDoubtful : Lookup::kNone;
    if (!SlotHashMatches(slot, hash)) continue;
    const uint32_t k = SlotEntry(slot);
    if (k < file.rows.size() && file.rows[k] < avaLinks.items.size() && same(DisplayText(file.rows[k]))) {
      occurrence = k;
      return Lookup::kFound;
    }
    doubtful = true;
  }
}

}  // namespace

void AVAItemsChanged() { Index().valid = false; }

void ReleaseAVAItemIndex() { Index() = ItemIndex(); }

const UniString& AVAItemDisplayText(const AVAItemRec& item) {
  return item.keyText.IsEmpty() ? item.text1 : item.keyText;
}

const AVAItemRec* FindAVAItem(const UniString& fileName, uint32_t occurrence) {
  FileItems* file = FindFile(fileName);
  if (!file || occurrence >= file->rows.size()) return nullptr;
  const uint32_t row = file->rows[occurrence];
  if (avaLinks.items.FileName(row) != fileName) return nullptr;
  return &avaLinks.items[row];
}

void GetAVAItem(const UniString& fileName, uint32_t occurrence, AVAItemRec& item) {
  if (const AVAItemRec* found = FindAVAItem(fileName, occurrence)) item = *found;
}

UniString GetAVAItemText(const UniString& fileName, uint32_t occurrence) {
  const AVAItemRec* found = FindAVAItem(fileName, occurrence);
  return found ? AVAItemDisplayText(*found) : UniString();
}

uint32_t CountAVAItems(const UniString& fileName) {
  if (fileName.IsEmpty()) return 0;
  FileItems* file = FindFile(fileName);
  return file ? static_cast<uint32_t>(file->rows.size()) : 0;
}

std::vector<uint32_t> AVAItemRowsOfFile(const UniString& fileName) {
  FileItems* file = FindFile(fileName);
  return file ? file->rows : std::vector<uint32_t>();
}

namespace {

// The lookup of both forms: `fileHash` and `textHash` hash the texts that
// `sameFile` and `sameText` compare with.
template <class SameFile, class SameText>
bool FindLast(uint64_t fileHash, SameFile sameFile, uint64_t textHash, SameText sameText, uint32_t& occurrence,
              UniString* fileName) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileItems* file = FindFileBy(fileHash, sameFile);
    if (!file) return false;
    uint32_t found = 0;
    const Lookup lookup = LastOccurrence(*file, textHash, sameText, found);
    if (lookup == Lookup::kNone) return false;
    if (lookup == Lookup::kFound && avaLinks.items.FileName(file->rows[found]) == file->name) {
      occurrence = found;
      if (fileName) *fileName = file->name;
      return true;
    }
    AVAItemsChanged();
  }
  return false;
}

}  // namespace

bool FindLastAVAItemOccurrence(const UniString& fileName, const UniString& displayText, uint32_t& occurrence) {
  return FindLast(
      HashOf(fileName), [&](const UniString& name) { return name == fileName; }, HashOf(displayText),
      [&](const UniString& text) { return text == displayText; }, occurrence, nullptr);
}

bool FindLastAVAItemOccurrence8(std::string_view fileName, std::string_view displayText, uint32_t& occurrence,
                                UniString* itemFileName) {
  return FindLast(
      HashOf8(fileName), [&](const UniString& name) { return SameText8(fileName, name); }, HashOf8(displayText),
      [&](const UniString& text) { return SameText8(displayText, text); }, occurrence, itemFileName);
}

void FindLastAVAItemOccurrences8(std::span<AVAItemQuery8> queries) {
  ItemIndex& index = CurrentIndex();
  // Each pass makes one step of every lookup, and the passes that wait for
  // memory do nothing else: their loads do not wait for each other.
  struct Probe {
    FileItems* file = nullptr;  // null: answered (or left to the single lookup)
    const uint64_t* slots = nullptr;
    size_t mask = 0;
    uint64_t hash = 0;
    size_t slot = 0;
    uint64_t value = 0;
    const AVAItemRec* item = nullptr;
    const UniString* text = nullptr;
    bool single = false;  // looked up alone, after the passes
  };
  std::vector<Probe> probes(queries.size());
  // Queries of one file often follow each other: the file is looked up once for them.
  FileItems* lastFile = nullptr;
  bool lastSingle = false;
  std::string_view lastName;
  for (size_t i = 0; i < queries.size(); ++i) {
    AVAItemQuery8& q = queries[i];
    Probe& p = probes[i];
    q.found = false;
    if (i == 0 || q.fileName != lastName) {
      lastName = q.fileName;
      lastFile =
          LookUpFile(index, HashOf8(q.fileName), [&](const UniString& name) { return SameText8(q.fileName, name); });
      // An entry that disagrees with the table is the single lookup's to mend.
      lastSingle = lastFile && !Agrees(*lastFile);
      if (lastSingle) lastFile = nullptr;
      if (lastFile && lastFile->lastByText.empty()) BuildTextTable(*lastFile);
    }
    p.single = lastSingle;
    if (!lastFile) continue;
    p.file = lastFile;
    p.slots = lastFile->lastByText.data();
    p.mask = lastFile->lastByText.size() - 1;
    p.hash = HashOf8(q.displayText);
    p.slot = p.hash & p.mask;
  }
  for (Probe& p : probes)
    if (p.file) p.value = p.slots[p.slot];
  const AVAItemRec* items = avaLinks.items.data();
  for (Probe& p : probes) {
    if (!p.file) continue;
    while (p.value != 0 && !SlotHashMatches(p.value, p.hash)) {
      p.slot = (p.slot + 1) & p.mask;
      p.value = p.slots[p.slot];
    }
    const uint32_t k = SlotEntry(p.value);
    if (p.value == 0) {
      p.file = nullptr;
    } else if (k < p.file->rows.size() && p.file->rows[k] < avaLinks.items.size()) {
      p.item = items + p.file->rows[k];
    } else {
      p.file = nullptr;
      p.single = true;
    }
  }
  for (Probe& p : probes)
    if (p.file) p.text = &AVAItemDisplayText(*p.item);
  // The first unit of each text, so that the compares below find them at hand.
  char16_t touched = 0;
  for (const Probe& p : probes)
    if (p.file) touched |= (*p.text)[0];
  for (size_t i = 0; i < queries.size(); ++i) {
    Probe& p = probes[i];
    if (!p.file) continue;
    AVAItemQuery8& q = queries[i];
    // A run of a file's items shares one name: the front item's (which
    // agreed with the entry) is the quick one to compare with.
    const UniString& front = avaLinks.items.FileName(p.file->rows.front());
    if (SameText8(q.displayText, *p.text) &&
        avaLinks.items.FileName(static_cast<size_t>(p.item - items)) == front) {
      q.found = true;
      q.occurrence = SlotEntry(p.value);
      q.itemFileName = p.file->name;
    } else {
      // Another text of the same hash, or a table changed behind the index.
      p.single = true;
    }
  }
  // The single lookups may rebuild the index: they come last.
  for (size_t i = 0; i < queries.size(); ++i) {
    AVAItemQuery8& q = queries[i];
    if (probes[i].single)
      q.found = FindLastAVAItemOccurrence8(q.fileName, q.displayText, q.occurrence, &q.itemFileName);
  }
  firstUnitsSeen = touched;
}

bool FindQuantityField(uint32_t& row, uint32_t number) {
  row = 0;
  for (size_t i = 0; i < quantityFields.size(); ++i) {
    if (quantityFields[i].number == number) {
      row = static_cast<uint32_t>(i);
      return true;
    }
  }
  return false;
}

}  // namespace mv
