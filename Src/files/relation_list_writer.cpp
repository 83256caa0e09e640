#include "relation_lists.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "codepage_text.h"
#include "host/host_calls.h"
#include "model/item_index.h"
#include "model/records.h"
#include "base/file.h"

// The relation lists as a save writes them: the lines of the relations, then
// the kept lines, each line ended by CR LF; and the relations turned into
// their lines before a new reading of the definition files.
namespace mv {
namespace {

constexpr char kFieldSeparator = ';';

// The set's name as the host gives it; false when the host cannot return it.
bool SetName(int32_t listDataSet, UniString& name) {
  MvListDataSetRecord record{};
  record.setIndex = listDataSet;
  if (GetListDataSet(record) != 0) return false;
  name = UniString::FromCodePage(std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  return true;
}

const UniString kLineEnd(u"\r\n");

// The 8-bit text of `text`, as ToCodePage gives it, appended.
void AppendCodePage(std::string& out, const UniString& text) {
  if (text.IsCodePageSlice())
    out += text.SliceBytes();
  else
    out += text.ToCodePage();
}

// The side's kept lines, after its relations.
void AppendKeptLines(UniString& text, const std::vector<std::string>& lines) {
  // The code page maps every byte to its own unit and back, so a kept line
  // is written byte for byte as it was read.
  for (const std::string& line : lines) {
    text.Append(TextFromFile(line));
    text.Append(kLineEnd);
  }
}

// The line of an AVA relation in its list (without the line end); false for
// a relation whose quantity field is no row, which the list leaves out.
bool AVARelationLine(const AVARelationRec& r, UniString& line) {
  if (r.quantityField >= quantityFields.size()) return false;
  UniString itemText = GetAVAItemText(r.fileName, r.itemOccurrence);
  // The field number is unsigned 32-bit; std::to_string keeps it so where long has 32 bits.
  std::string number = std::to_string(quantityFields[r.quantityField].number);
  line = UniString::Printf("%T;%s;%T;%T", &r.objectName, number.c_str(), &itemText, &r.fileName);
  return true;
}

// The line of a cost relation in its list; false as for AVARelationLine.
bool CostRelationText(const CostRelationRec& r, UniString& line) {
  if (r.quantityField >= quantityFields.size()) return false;
  std::string number = std::to_string(quantityFields[r.quantityField].number);
  line = UniString::Printf("%T;%ld;%s;%.2f", &r.objectName, static_cast<long>(r.costEntry), number.c_str(), r.factor);
  return true;
}

// The whole text of the AVA list: the set's name, the relations' lines, the
// kept lines; false when the host cannot return the set.
bool AVARelationListText(int32_t listDataSet, UniString& text) {
  if (!SetName(listDataSet, text)) return false;
  text.Append(kLineEnd);
  UniString line;
  for (const AVARelationRec& r : avaLinks.relations) {
    if (!AVARelationLine(r, line)) continue;
    text.Append(line);
    text.Append(kLineEnd);
  }
  AppendKeptLines(text, avaLinks.unmatchedLines);
  AppendKeptLines(text, avaLinks.refusedNameLines);
  return true;
}

bool CostRelationListText(int32_t listDataSet, UniString& text) {
  if (!SetName(listDataSet, text)) return false;
  text.Append(kLineEnd);
  UniString line;
  for (const CostRelationRec& r : costLinks.relations) {
    if (!CostRelationText(r, line)) continue;
    text.Append(line);
    text.Append(kLineEnd);
  }
  AppendKeptLines(text, costLinks.refusedNameLines);
  return true;
}

RelationListBaseline& BaselineOf(LinkSide side) {
  return side == LinkSide::kCost ? costLinks.listBaseline : avaLinks.listBaseline;
}

// The side's list text as 8-bit bytes in the host's default character code.
bool ListBytes(LinkSide side, int32_t listDataSet, std::string& bytes) {
  UniString text;
  const bool made =
      side == LinkSide::kCost ? CostRelationListText(listDataSet, text) : AVARelationListText(listDataSet, text);
  if (!made) return false;
  bytes = text.ToCodePage();
  return true;
}

bool WriteSideList(LinkSide side, const Location& file, int32_t listDataSet) {
  try {
    std::string bytes;
    return ListBytes(side, listDataSet, bytes) && WriteRelationListBytes(side, file, std::move(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
}
}  // namespace

bool KeepAVARelationsAsLines() {
  try {
    std::vector<std::string> lines;
    std::vector<AVARelationRec> withoutLine;
    lines.reserve(avaLinks.relations.size() + avaLinks.unmatchedLines.size());
    UniString line;
    // As a save writes them, so that a kept line is written back as it was.
    // A relation whose quantity field is no row has no line; it stays (a
    // save leaves it out).
    for (const AVARelationRec& r : avaLinks.relations) {
      if (AVARelationLine(r, line))
        lines.push_back(line.ToCodePage());
      else
        withoutLine.push_back(r);
    }
    lines.insert(lines.end(), avaLinks.unmatchedLines.begin(), avaLinks.unmatchedLines.end());
    avaLinks.unmatchedLines.swap(lines);
    avaLinks.relations.swap(withoutLine);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void MoveKeptAVALines(const UniString& oldName, const UniString& newName) {
  std::vector<std::string>& lines = avaLinks.unmatchedLines;
  const std::string newBytes = newName.ToCodePage();
  auto namesOld = [&oldName](const std::string& line) {
    const size_t sep = line.find(kFieldSeparator);
    return sep != std::string::npos && TextFromFile(std::string_view(line).substr(0, sep)) == oldName;
  };
  if (newName.IsEmpty()) {
    std::erase_if(lines, namesOld);
    return;
  }
  for (std::string& line : lines)
    if (namesOld(line)) line.replace(0, line.find(kFieldSeparator), newBytes);
}

bool WriteAVARelationList(const Location& file, int32_t listDataSet) {
  return WriteSideList(LinkSide::kAVA, file, listDataSet);
}

bool WriteCostRelationList(const Location& file, int32_t listDataSet) {
  return WriteSideList(LinkSide::kCost, file, listDataSet);
}

bool RelationListBytes(LinkSide side, int32_t listDataSet, std::string& bytes) {
  try {
    return ListBytes(side, listDataSet, bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WriteRelationListBytes(LinkSide side, const Location& file, std::string bytes) {
  try {
    if (!File::ReplaceWhole(file, bytes)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  RelationListBaseline& baseline = BaselineOf(side);
  baseline.bytes.swap(bytes);
  baseline.file = file;
  return true;
}

bool CostRelationListLine(const CostRelationRec& relation, std::string& line) {
  // The bytes of CostRelationText's line without its UTF-16 text: the code
  // page turns each unit into its byte by itself, so each field can be
  // turned on its own; the numbers are ASCII.
  if (relation.quantityField >= quantityFields.size()) return false;
  line.clear();
  AppendCodePage(line, relation.objectName);
  line += kFieldSeparator;
  line += std::to_string(static_cast<long>(relation.costEntry));
  line += kFieldSeparator;
  line += std::to_string(quantityFields[relation.quantityField].number);
  line += kFieldSeparator;
  char factor[512];
  auto written = std::to_chars(factor, factor + sizeof factor, relation.factor, std::chars_format::fixed, 2);
  if (written.ec == std::errc()) line.append(factor, static_cast<size_t>(written.ptr - factor));
  return true;
}

bool AVARelationListLine(const AVARelationRec& relation, std::string& line) {
  // The bytes of AVARelationLine's line made field by field, as for a cost
  // relation's line.
  if (relation.quantityField >= quantityFields.size()) return false;
  line.clear();
  AppendCodePage(line, relation.objectName);
  line += kFieldSeparator;
  line += std::to_string(quantityFields[relation.quantityField].number);
  line += kFieldSeparator;
  if (const AVAItemRec* item = FindAVAItem(relation.fileName, relation.itemOccurrence))
    AppendCodePage(line, AVAItemDisplayText(*item));
  line += kFieldSeparator;
  AppendCodePage(line, relation.fileName);
  return true;
}
}  // namespace mv
