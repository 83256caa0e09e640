// Inputs of the AVA benchmarks, generated at run time in a temporary folder:
// definition files of about 97 bytes a line (key;text1;text2;text3;factor,
// CR LF) and an AVA relation list whose lines name items of those files by
// their key. The texts are Windows-1252 as exports hold them: umlauts and ß,
// and about two characters a line from 0x80-0x9F (the euro sign, low and
// high quotation marks, the en dash, the ellipsis, the apostrophe), which
// have no Latin-1 meaning and take the reader's code page table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/records.h"

namespace ava_bench {

// The definition file numbered `file` (from 1).
inline std::string FileName(int file) {
  char name[32];
  std::snprintf(name, sizeof name, "Datei_%02d.txt", file);
  return name;
}

inline std::string Key(int file, int item) {
  char key[32];
  std::snprintf(key, sizeof key, "%02d.%03d.%04d", file, item / 1000, item % 1000);
  return key;
}

inline std::string Words(std::mt19937& random, int length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz    \xE4\xF6\xFC\xDF";
  std::string w;
  for (int i = 0; i < length; ++i) w += letters[random() % (sizeof letters - 1)];
  return w;
}

// The bytes of 0x80-0x9F an export's texts hold: euro sign, low and high
// quotation marks, en dash, ellipsis, right single quotation mark.
inline constexpr char kExportMarks[] = "\x80\x84\x93\x96\x85\x92";

// `length` bytes of words with 0, 1 or 2 of those marks (one on average) at
// random places.
inline std::string ExportText(std::mt19937& random, int length) {
  std::string w = Words(random, length);
  for (unsigned marks = random() % 3; marks > 0; --marks)
    w[random() % w.size()] = kExportMarks[random() % (sizeof kExportMarks - 1)];
  return w;
}

// How many bytes of `text` lie in 0x80-0x9F.
inline uint64_t MarkBytes(const std::string& text) {
  uint64_t n = 0;
  for (unsigned char c : text) n += c >= 0x80 && c <= 0x9F;
  return n;
}

// What the writers made: bytes, lines, and bytes in 0x80-0x9F.
struct Written {
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t marks = 0;
};

// One definition file line: key;text1;text2;text3;factor, CR LF.
inline std::string ItemLine(std::mt19937& random, const std::string& key) {
  return key + ';' + ExportText(random, 40) + ';' + ExportText(random, 35) + ";m\xB2;" + std::to_string(random() % 3) +
         ',' + std::to_string(10 + random() % 90) + "\r\n";
}

// Writes files 1..counts.size() into `folder`, file k with counts[k-1] items.
inline Written WriteDefinitionFiles(const std::filesystem::path& folder, const std::vector<int>& counts) {
  std::filesystem::create_directories(folder);
  std::mt19937 random(7);
  Written written;
  for (size_t f = 0; f < counts.size(); ++f) {
    int file = static_cast<int>(f) + 1;
    std::string text;
    text.reserve(static_cast<size_t>(counts[f]) * 104);
    for (int i = 0; i < counts[f]; ++i) text += ItemLine(random, Key(file, i));
    std::ofstream(folder / FileName(file), std::ios::binary) << text;
    written.bytes += text.size();
    written.lines += static_cast<uint64_t>(counts[f]);
    written.marks += MarkBytes(text);
  }
  return written;
}

// The settings of a file of key;text1;text2;text3;factor lines.
inline mv::AVADefFileRec KeyedDefinition(const std::filesystem::path& file) {
  mv::AVADefFileRec def;
  def.fileLocation = mv::Location::FromUtf8Path(file.string());
  def.hasKeyColumn = true;
  def.keyColumn = 1;
  def.text1Column = 2;
  def.text2Column = 3;
  def.text3Column = 4;
  def.factorColumn = 5;
  def.separator = ';';
  def.tabSeparated = false;
  return def;
}

// The settings of those files.
// Asks every item text and file name of the last read for its units, as a
// dialog that uses every text would; the number of units, to be kept.
inline size_t WidenEveryItemText() {
  size_t units = 0;
  for (size_t row = 0; row < mv::avaLinks.items.size(); ++row) {
    const mv::AVAItemRec& item = mv::avaLinks.items[row];
    units += item.keyText.View().size() + item.text1.View().size() + item.text2.View().size() +
             item.text3.View().size() + item.factorText.View().size() + mv::avaLinks.items.FileName(row).View().size();
  }
  return units;
}

inline std::vector<mv::AVADefFileRec> Definitions(const std::filesystem::path& folder, size_t files) {
  std::vector<mv::AVADefFileRec> defs;
  for (size_t f = 0; f < files; ++f) defs.push_back(KeyedDefinition(folder / FileName(static_cast<int>(f) + 1)));
  return defs;
}

// A relation list of `lines` lines, ten a name, each naming a random item of
// the files by its key and a quantity field number from `numbers`.
inline void WriteRelationList(const std::filesystem::path& path, const std::string& setName,
                              const std::vector<int>& counts, int lines, const std::vector<uint32_t>& numbers) {
  std::mt19937 random(11);
  std::string text = setName + "\r\n";
  for (int i = 0; i < lines; ++i) {
    int file = 1 + static_cast<int>(random() % counts.size());
    int item = static_cast<int>(random() % static_cast<unsigned>(counts[static_cast<size_t>(file) - 1]));
    text += "Objekt_" + std::to_string(i / 10) + ';' + std::to_string(numbers[random() % numbers.size()]) + ';' +
            Key(file, item) + ';' + FileName(file) + "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace ava_bench
