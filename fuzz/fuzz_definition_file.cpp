// Reads arbitrary bytes as an AVA definition file. The first nine bytes choose
// the settings (flags, five columns, separator, lines skipped at start and end);
// the rest is the file.
#include <cstddef>
#include <cstdint>

#include "files/definition_files.h"
#include "files/text_lines.h"
#include "fuzz_support.h"
#include "model/item_index.h"

namespace {

bool HasLineEndOrNul(const mv::UniString& text) {
  for (char16_t u : text.Units())
    if (u == u'\r' || u == u'\n' || u == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kSettings = 9;
  if (size < kSettings) return 0;
  mv::AVADefFileRec def;
  def.hasKeyColumn = data[0] & 1;
  def.tabSeparated = data[0] & 2;
  def.keyColumn = static_cast<int16_t>(data[1] % 9) - 1;
  def.text1Column = static_cast<int16_t>(data[2] % 9) - 1;
  def.text2Column = static_cast<int16_t>(data[3] % 9) - 1;
  def.text3Column = static_cast<int16_t>(data[4] % 9) - 1;
  def.factorColumn = static_cast<int16_t>(data[5] % 9) - 1;
  def.separator = static_cast<char>(data[6]);
  def.skipLinesAtStart = static_cast<int8_t>(data[7]);
  def.skipLinesAtEnd = static_cast<int8_t>(data[8]);
  def.fileLocation = mv::fuzz::WriteScratch("items.txt", data + kSettings, size - kSettings);

  mv::avaLinks.items.clear();
  mv::AVAItemsChanged();
  bool read = mv::ReadAVADefinitionFile(def);
  const auto& items = mv::avaLinks.items;

  // True exactly when a complete line was found, which is then the first item.
  if (read != !items.empty()) __builtin_trap();
  if (read) {
    const mv::AVAItemRec& first = items.front();
    if (first.text1.IsEmpty() || first.text2.IsEmpty() || first.text3.IsEmpty() || first.factorText.IsEmpty() ||
        (def.hasKeyColumn && first.keyText.IsEmpty()))
      __builtin_trap();
  }
  std::string bytes(reinterpret_cast<const char*>(data + kSettings), size - kSettings);
  if (items.size() > mv::CountLineEnds(bytes).lines) __builtin_trap();
  for (size_t row = 0; row < items.size(); ++row) {
    const mv::AVAItemRec& item = items[row];
    if (items.FileName(row) != mv::UniString(u"items.txt")) __builtin_trap();
    if (!def.hasKeyColumn && !item.keyText.IsEmpty()) __builtin_trap();
    for (const mv::UniString* t : {&item.keyText, &item.text1, &item.text2, &item.text3, &item.factorText})
      if (HasLineEndOrNul(*t)) __builtin_trap();
  }
  // The index answers what the table holds.
  if (mv::CountAVAItems(mv::UniString(u"items.txt")) != items.size()) __builtin_trap();
  for (size_t k = 0; k < items.size(); k += 1 + items.size() / 8)
    if (mv::FindAVAItem(mv::UniString(u"items.txt"), static_cast<uint32_t>(k)) != &items[k]) __builtin_trap();
  return 0;
}
