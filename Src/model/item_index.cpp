#include "item_index.h"

#include <memory>
#include <unordered_map>

namespace mv {
namespace {

struct FileItems {
  std::vector<uint32_t> rows;  // rows of the file's items; index = occurrence
  // Display text -> occurrence of the last item with that text; built on the
  // first text lookup in this file.
  std::unique_ptr<std::unordered_map<UniString, uint32_t>> lastByText;
};

struct ItemIndex {
  bool valid = false;
  size_t size = 0;
  const AVAItemRec* storage = nullptr;
  // Keys are copies of the items' texts: they share the texts' storage.
  std::unordered_map<UniString, FileItems> files;
};

ItemIndex& Index() {
  static ItemIndex index;
  return index;
}

void Rebuild(ItemIndex& index) {
  const AVAItemTable& items = avaLinks.items;
  index.files.clear();
  // Consecutive items usually share their file: look the file up once per run.
  FileItems* current = nullptr;
  const UniString* currentName = nullptr;
  for (size_t row = 0; row < items.size(); ++row) {
    const UniString& name = items[row].fileName;
    if (!currentName || *currentName != name) {
      current = &index.files[name];
      currentName = &name;
    }
    current->rows.push_back(static_cast<uint32_t>(row));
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

// The file's entry, or null; rebuilds once when the index disagrees with the table.
FileItems* FindFile(const UniString& fileName) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ItemIndex& index = CurrentIndex();
    auto it = index.files.find(fileName);
    if (it == index.files.end()) return nullptr;
    const std::vector<uint32_t>& rows = it->second.rows;
    if (!rows.empty() && rows.back() < avaLinks.items.size() && avaLinks.items[rows.back()].fileName == fileName &&
        avaLinks.items[rows.front()].fileName == fileName)
      return &it->second;
    index.valid = false;
  }
  return nullptr;
}

}  // namespace

void AVAItemsChanged() { Index().valid = false; }

const UniString& AVAItemDisplayText(const AVAItemRec& item) {
  return item.keyText.IsEmpty() ? item.text1 : item.keyText;
}

const AVAItemRec* FindAVAItem(const UniString& fileName, uint32_t occurrence) {
  FileItems* file = FindFile(fileName);
  if (!file || occurrence >= file->rows.size()) return nullptr;
  const AVAItemRec& item = avaLinks.items[file->rows[occurrence]];
  if (item.fileName != fileName) return nullptr;
  return &item;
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

bool LastOccurrenceFromIndex(const UniString& fileName, const UniString& displayText, uint32_t& occurrence) {
  FileItems* file = FindFile(fileName);
  if (!file) return false;
  if (!file->lastByText) {
    file->lastByText = std::make_unique<std::unordered_map<UniString, uint32_t>>();
    file->lastByText->reserve(file->rows.size());
    for (uint32_t k = 0; k < file->rows.size(); ++k)
      (*file->lastByText)[AVAItemDisplayText(avaLinks.items[file->rows[k]])] = k;
  }
  auto it = file->lastByText->find(displayText);
  if (it == file->lastByText->end()) return false;
  occurrence = it->second;
  return true;
}

}  // namespace

bool FindLastAVAItemOccurrence(const UniString& fileName, const UniString& displayText, uint32_t& occurrence) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint32_t found = 0;
    if (!LastOccurrenceFromIndex(fileName, displayText, found)) return false;
    const AVAItemRec* item = FindAVAItem(fileName, found);
    if (item && AVAItemDisplayText(*item) == displayText) {
      occurrence = found;
      return true;
    }
    AVAItemsChanged();
  }
  return false;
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
