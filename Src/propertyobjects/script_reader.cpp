#include "script_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "host/host_calls.h"
#include "base/location.h"
#include "list_data_entries.h"
#include "model/item_index.h"
#include "model/list_data_sets.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
#include "script_format.h"

namespace mv {
namespace {

using scriptlines::kBeforeExpression;
using scriptlines::kBetweenCodes;
using scriptlines::kFactorMark;
using scriptlines::kReference;
constexpr size_t npos = std::string_view::npos;

// The leading unsigned 32-bit number of a text, as the generator writes a
// quantity field number; 0 when the text does not begin with one.
uint32_t LeadingUnsigned(std::string_view text) {
  uint32_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0;
}

// The leading decimal number (point as decimal mark) of a text, after blanks
// and tabs; no value when the text does not begin with a number, or with one
// past the range of a double: such a factor is unreadable, not 0.
std::optional<double> LeadingNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

size_t LineEnd(std::string_view text, size_t from) {
  size_t end = text.find_first_of("\r\n", from);
  return end == npos ? text.size() : end;
}

size_t NextLineStart(std::string_view text, size_t lineEnd) {
  size_t p = lineEnd;
  while (p < text.size() && (text[p] == '\r' || text[p] == '\n')) ++p;
  return p;
}

// Appends the relations of one script to costLinks.relations. A part name
// that is not a usable object name gives nothing: it would become a file
// name and a relation list field. `hostFailed` is set when the script's set
// could not be looked up because the host failed to answer.
bool AppendRelationsOfScript(std::string_view script, const std::u16string& objectName, bool* hostFailed = nullptr) {
  UniString name(objectName);
  if (!IsUsableObjectName(name)) return false;
  size_t setStart = script.find(scriptlines::kSetStart);
  if (setStart == npos) return false;
  setStart += scriptlines::kSetStart.size();
  size_t setEnd = script.find('"', setStart);
  if (setEnd == npos) return false;
  const ListDataSetLookup lookup = LookUpListDataSet(std::string(script.substr(setStart, setEnd - setStart)));
  if (lookup.hostFailed && hostFailed) *hostFailed = true;
  if (!lookup.Found()) return false;
  const int32_t set = lookup.index;

  bool taken = false;
  size_t r = script.find(kReference, setEnd + 1);
  while (r != npos) {
    // First line of a pair: the entry code is its second quoted text, the
    // factor follows the mark that closes the bracketed expression.
    size_t firstEnd = script.find('"', r + kReference.size());
    if (firstEnd == npos || firstEnd + kBetweenCodes.size() > script.size()) break;
    size_t codeStart = firstEnd + kBetweenCodes.size();
    size_t codeEnd = script.find('"', codeStart);
    if (codeEnd == npos) break;
    size_t lineEnd = LineEnd(script, codeEnd);
    if (codeEnd + kBeforeExpression.size() > lineEnd) break;
    // The line's last mark: an expression may hold ")*" of its own.
    const size_t expressionStart = codeEnd + kBeforeExpression.size();
    std::string_view rest = script.substr(expressionStart, lineEnd - expressionStart);
    size_t star = rest.rfind(kFactorMark);
    if (star == npos) break;
    // An unreadable factor ends the script, as an unknown entry code does.
    std::optional<double> factor = LeadingNumber(rest.substr(star + kFactorMark.size()));
    if (!factor) break;

    // Second line: its first quoted text is the quantity field number.
    size_t second = script.find(kReference, NextLineStart(script, lineEnd));
    if (second == npos) break;
    size_t numberStart = second + kReference.size();
    size_t numberEnd = script.find('"', numberStart);
    if (numberEnd == npos) break;

    MvListDataEntryRecord entry{};
    entry.kind = kCostEntryKind;
    entry.setIndex = set;
    std::string_view code = script.substr(codeStart, codeEnd - codeStart);
    size_t n = std::min(code.size(), sizeof entry.code - 1);
    std::memcpy(entry.code, code.data(), n);
    if (SearchListDataEntry(entry) != 0) break;
    r = script.find(kReference, numberEnd + 1);
    // A number that no quantity field has leaves out this relation only.
    uint32_t row = 0;
    if (!FindQuantityField(row, LeadingUnsigned(script.substr(numberStart, numberEnd - numberStart)))) continue;

    CostRelationRec relation;
    relation.costEntry = entry.entryIndex;
    relation.quantityField = row;
    relation.factor = *factor;
    relation.objectName = name;
    costLinks.relations.push_back(std::move(relation));
    costLinks.listDataSet = set;
    taken = true;
  }
  return taken;
}

}  // namespace

bool ReadCostRelationsFromScript(std::string_view script, const std::u16string& objectName) {
  bool taken = AppendRelationsOfScript(script, objectName);
  MergeNameSpellings(costLinks.relations);
  SortCostRelations(costLinks.relations);
  return taken;
}

bool ReadCostRelationsFromObjects() {
  costLinks.relations.clear();
  int32_t count = 0;
  if (GetLibPartCount(count) != 0) return false;
  bool hostFailed = false;
  const Location& folder = costLinks.dataFolder;
  for (int32_t i = 1; i <= count; ++i) {
    MvLibPartRecord record{};
    record.index = i;
    if (GetLibPart(record) != 0 || !record.location) {
      DestroyHostLocation(record, nullptr);
      continue;
    }
    Location partFile = LocationFromObject(record.location);
    DestroyHostLocation(record, nullptr);
    Name fileName;
    if (!partFile.GetLastLocalName(fileName)) continue;
    bool answered = false;
    if (!folder.Contains(fileName, answered) || !answered) continue;

    MvLibPartSectionHeader header{};
    header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
    char* text = nullptr;
    if (GetLibPartSection(i, header, text) != 0 || !text) {
      if (text) DisposeHandle(text);
      continue;
    }
    size_t nameLength = 0;
    while (nameLength < MV_LIBPART_NAME_UNITS && record.name[nameLength]) ++nameLength;
    std::u16string objectName(reinterpret_cast<const char16_t*>(record.name), nameLength);
    AppendRelationsOfScript(std::string_view(text, std::strlen(text)), objectName, &hostFailed);
    DisposeHandle(text);
  }
  // Parts of one name but for letter case (one file where the disk ignores
  // case) give one name: the first part's spelling.
  MergeNameSpellings(costLinks.relations);
  SortCostRelations(costLinks.relations);
  return !hostFailed;
}

}  // namespace mv
