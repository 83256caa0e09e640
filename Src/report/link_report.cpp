#include "link_report.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/resource_ids.h"
#include "model/resource_texts.h"
#include "propertyobjects/list_data_entries.h"
#include "propertyobjects/script_text.h"
#include "csv_fields.h"

namespace mv {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The kind-1 entries of the set, at their index (from 1); what the host
// cannot give stays not found.
std::vector<CatalogueEntry> ReadCatalogue(int32_t set) {
  int32_t count = 0;
  if (set < 1 || GetListDataEntryCount(set, kCostEntryKind, count) != 0 || count < 0) count = 0;
  std::vector<CatalogueEntry> entries(static_cast<size_t>(count) + 1);
  for (int32_t i = 1; i <= count; ++i) {
    MvListDataEntryRecord record;
    if (!ReadListDataEntry(kCostEntryKind, set, i, record)) continue;
    CatalogueEntry& e = entries[static_cast<size_t>(i)];
    e.found = true;
    std::string code(record.code, strnlen(record.code, sizeof record.code));
    e.code = UniString::FromCodePage(code);
    e.text = EntryLabel(record);
    if (StartsWith(code, resourceTexts.groupPrefix1))
      e.group = UniString::FromCodePage(resourceTexts.groupPrefix1);
    else if (StartsWith(code, resourceTexts.groupPrefix2))
      e.group = UniString::FromCodePage(resourceTexts.groupPrefix2);
    // The same calls with the same arguments as generation makes for a link
    // to this entry, once for all its links.
    int32_t component = FindComponentEntry(set, i);
    EntryScriptCodes& script = e.scriptCodes;
    const bool componentRead = GetListDataEntryCode(kComponentEntryKind, set, component, script.component);
    script.read = componentRead && GetListDataEntryCode(kCostEntryKind, set, i, script.entry);
    if (component == -1) continue;
    if (componentRead) e.component = UniString::FromCodePage(script.component);
    e.unit = UnitLabelOf(set, i);
    e.unitKind = UnitKindOf(UniString::FromCodePage(UnitCodeOfComponent(set, component)));
    if (e.unitKind == UnitKind::kUnknown) e.unitKind = UnitKindOf(e.unit);
  }
  return entries;
}

// Columns of a link after its entry or item, and of an item after its file.
constexpr int kCostLinkColumns = 4;
constexpr int kAvaLinkColumns = 3;
constexpr int kAvaItemColumns = 7;

const MengenfeldRec* FieldOf(uint32_t row) { return row < quantityFields.size() ? &quantityFields[row] : nullptr; }

// The UTF-8 texts of the link columns, made once for a links file instead
// of once a line: each name of the table (a name's relations follow each
// other) and each quantity field's element type and name.
class LinkTexts {
 public:
  template <typename Rec>
  LinkTexts(const std::vector<Rec>& table, const ReportTexts& texts) {
    nameOf_.reserve(table.size());
    for (size_t r = 0; r < table.size(); ++r) {
      if (r == 0 || !(table[r].objectName == table[r - 1].objectName)) {
        starts_.push_back(names_.size());
        AppendUtf8(names_, table[r].objectName);
      }
      nameOf_.push_back(static_cast<uint32_t>(starts_.size() - 1));
    }
    starts_.push_back(names_.size());
    for (const MengenfeldRec& f : quantityFields) {
      types_.emplace_back();
      AppendUtf8(types_.back(), texts.ElementTypeName(f.elementIcon));
      fields_.emplace_back();
      AppendUtf8(fields_.back(), f.name);
    }
  }
  // The name, element type and quantity field of relation `r` of the table.
  void Columns(CsvFields& csv, size_t r, uint32_t fieldRow) const {
    const uint32_t name = nameOf_[r];
    csv.Field(std::string_view(names_).substr(starts_[name], starts_[name + 1] - starts_[name]));
    const bool field = fieldRow < types_.size();
    csv.Field(field ? std::string_view(types_[fieldRow]) : std::string_view());
    csv.Field(field ? std::string_view(fields_[fieldRow]) : std::string_view());
  }

 private:
  std::string names_;
  std::vector<size_t> starts_;
  std::vector<uint32_t> nameOf_;
  std::vector<std::string> types_, fields_;
};

// Positions of `count` records in buckets: the records of bucket b are
// order[start[b]] to order[start[b + 1]], in table order.
struct Buckets {
  std::vector<uint32_t> start, order;
  template <typename BucketOf>
  Buckets(size_t records, size_t buckets, BucketOf bucketOf) : start(buckets + 1, 0), order(records) {
    std::vector<uint32_t> of(records);
    for (size_t r = 0; r < records; ++r) {
      of[r] = static_cast<uint32_t>(bucketOf(r));
      ++start[of[r] + 1];
    }
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t r = 0; r < records; ++r) order[next[of[r]]++] = static_cast<uint32_t>(r);
  }
};

// Bucket of a cost relation: its entry index, or 0 when the set lacks it.
size_t EntryBucket(const CostRelationRec& r, const std::vector<CatalogueEntry>& entries) {
  if (r.costEntry < 1 || static_cast<size_t>(r.costEntry) >= entries.size()) return 0;
  return entries[static_cast<size_t>(r.costEntry)].found ? static_cast<size_t>(r.costEntry) : 0;
}

void Problem(CsvFields& csv, const UniString& side, const UniString& problem, const UniString& name,
             const UniString& link, const UniString& detail) {
  csv.Field(side);
  csv.Field(problem);
  csv.Field(name);
  csv.Field(link);
  csv.Field(detail);
  csv.EndLine();
}

UniString Joined(const UniString& a, const char16_t* between, const UniString& b) {
  UniString text = a;
  return text.Append(UniString(between)).Append(b);
}

// The relation list's lines kept as read: the name is their first field.
void KeptLines(CsvFields& csv, const UniString& side, const UniString& problem, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string name = line.substr(0, line.find(';'));
    Problem(csv, side, problem, UniString::FromCodePage(name), UniString(), UniString::FromCodePage(line));
  }
}

// A relation list that was not read at its last reading: the report holds
// none of its lines, which it says first.
void ListNotRead(CsvFields& csv, const ReportTexts& texts, const UniString& side, const ListReadNote& note) {
  if (!note.file.IsUsable() || note.why == ListReadFailure::kNone) return;
  UniString why;
  if (!GetResourceString(kReadFailureListId, static_cast<int32_t>(note.why), why)) why.Clear();
  Problem(csv, side, texts[kProblemListNotRead], UniString(), note.file.FullPath(), why);
}

// The scripts generation would write now, and a buffer for one of them.
struct Expected {
  ExpectedScripts scripts;
  bool (ExpectedScripts::*build)(const UniString&, std::string&) const;
  std::string wanted;
};

ExpectedScripts ExpectedOf(const ReportData& data) {
  std::vector<EntryScriptCodes> codes;
  codes.reserve(data.entries.size());
  for (const CatalogueEntry& e : data.entries) codes.push_back(e.scriptCodes);
  return ExpectedScripts(std::move(codes), data.itemRows);
}

// The name's property object: missing, or out of date when the link lines of
// its script are not those generation would write now. A script that cannot
// be built now (the set cannot be read) tells nothing.
void ObjectProblems(CsvFields& csv, const ReportTexts& texts, const UniString& side, const UniString& name,
                    const PartScripts& parts, Expected& expected) {
  int32_t index = parts.IndexOf(name);
  if (index == 0) {
    Problem(csv, side, texts[kProblemObjectMissing], name, UniString(), UniString());
    return;
  }
  if (!(expected.scripts.*expected.build)(name, expected.wanted)) return;
  bool same = false;
  PartScripts::WithScript(index, [&](std::string_view held) { same = SameLinkLines(held, expected.wanted); });
  if (!same) Problem(csv, side, texts[kProblemObjectOutOfDate], name, UniString(), UniString());
}

// Calls `each(first, last)` for every run of one name in a table in name order.
template <typename Rec, typename Each>
void ForEachName(const std::vector<Rec>& table, Each each) {
  size_t first = 0;
  while (first < table.size()) {
    size_t last = first + 1;
    while (last < table.size() && table[last].objectName == table[first].objectName) ++last;
    each(first, last);
    first = last;
  }
}

}  // namespace

ReportData GatherReportData() {
  ReportData data;
  data.entries = ReadCatalogue(costLinks.listDataSet);
  for (const MengenfeldRec& f : quantityFields) data.fieldUnits.push_back(UnitKindOf(f.secondText));
  const AVAItemTable& items = avaLinks.items;
  data.itemRows.reserve(avaLinks.relations.size());
  for (const AVARelationRec& r : avaLinks.relations) {
    const AVAItemRec* item = FindAVAItem(r.fileName, r.itemOccurrence);
    data.itemRows.push_back(item ? static_cast<uint32_t>(item - items.data()) : ReportData::kNoItem);
  }
  data.parts.Load();
  return data;
}

CsvText CostLinksCsv(const ReportData& data, const ReportTexts& texts) {
  CsvText text;
  CsvFields csv(text);
  for (ReportText h : {kHeadCode, kHeadText, kHeadGroup, kHeadComponent, kHeadUnit, kHeadName, kHeadElementType,
                       kHeadQuantityField, kHeadFactor})
    csv.Field(texts[h]);
  csv.EndLine();
  const std::vector<CatalogueEntry>& entries = data.entries;
  const std::vector<CostRelationRec>& table = costLinks.relations;
  Buckets buckets(table.size(), entries.size(), [&](size_t r) { return EntryBucket(table[r], entries); });
  const LinkTexts linkTexts(table, texts);

  // An entry's columns as UTF-8, made once for all its lines.
  std::vector<std::string> columns[5];
  auto entryColumns = [&](size_t bucket) {
    for (const std::vector<std::string>& column : columns) csv.Field(std::string_view(column[bucket]));
  };
  for (std::vector<std::string>& column : columns) column.resize(entries.size());
  // Bucket 0, the links whose entry is gone, has the empty entry at index 0.
  for (size_t i = 0; i < entries.size(); ++i) {
    const CatalogueEntry& e = entries[i];
    const UniString* fields[] = {&e.code, &e.text, &e.group, &e.component, &e.unit};
    for (size_t c = 0; c < 5; ++c) AppendUtf8(columns[c][i], *fields[c]);
  }
  auto links = [&](size_t bucket) {
    for (uint32_t k = buckets.start[bucket]; k < buckets.start[bucket + 1]; ++k) {
      const CostRelationRec& r = table[buckets.order[k]];
      entryColumns(bucket);
      linkTexts.Columns(csv, buckets.order[k], r.quantityField);
      csv.Number(r.factor, texts.decimalMark);
      csv.EndLine();
    }
  };
  for (size_t i = 1; i < entries.size(); ++i) {
    const CatalogueEntry& e = entries[i];
    if (!e.found) continue;
    if (buckets.start[i] == buckets.start[i + 1]) {
      entryColumns(i);
      csv.Empty(kCostLinkColumns);
      csv.EndLine();
    } else {
      links(i);
    }
  }
  links(0);
  return text;
}

CsvText AvaLinksCsv(const ReportData& data, const ReportTexts& texts) {
  CsvText text;
  CsvFields csv(text);
  for (ReportText h : {kHeadDefinitionFile, kHeadKey, kHeadText1, kHeadText2, kHeadText3, kHeadUnit,
                       kHeadFactorText, kHeadName, kHeadElementType, kHeadQuantityField})
    csv.Field(texts[h]);
  csv.EndLine();
  const AVAItemTable& items = avaLinks.items;
  const std::vector<AVARelationRec>& table = avaLinks.relations;
  // Bucket 0 holds the links whose item is gone, bucket k + 1 those of item k.
  Buckets buckets(table.size(), items.size() + 1, [&](size_t r) -> size_t {
    return data.itemRows[r] == ReportData::kNoItem ? 0 : size_t{data.itemRows[r]} + 1;
  });
  const LinkTexts linkTexts(table, texts);
  auto itemColumns = [&](const AVAItemRec& item) {
    csv.Field(items.FileName(static_cast<size_t>(&item - items.data())));
    for (const UniString* t : {&item.keyText, &item.text1, &item.text2, &item.text3}) csv.Field(*t);
    csv.Field(UnitKindOf(item.text3) == UnitKind::kUnknown ? UniString() : item.text3);
    csv.Field(item.factorText);
  };
  auto links = [&](size_t bucket, const AVAItemRec* item) {
    for (uint32_t k = buckets.start[bucket]; k < buckets.start[bucket + 1]; ++k) {
      const AVARelationRec& r = table[buckets.order[k]];
      if (item) {
        itemColumns(*item);
      } else {
        csv.Field(r.fileName);
        csv.Empty(kAvaItemColumns - 1);
      }
      linkTexts.Columns(csv, buckets.order[k], r.quantityField);
      csv.EndLine();
    }
  };
  for (size_t k = 0; k < items.size(); ++k) {
    if (buckets.start[k + 1] == buckets.start[k + 2]) {
      itemColumns(items[k]);
      csv.Empty(kAvaLinkColumns);
      csv.EndLine();
    } else {
      links(k + 1, &items[k]);
    }
  }
  links(0, nullptr);
  return text;
}

void ProblemsHeading(CsvText& text, const ReportTexts& texts) {
  CsvFields csv(text);
  for (ReportText h : {kHeadSide, kHeadProblem, kHeadName, kHeadLink, kHeadDetail}) csv.Field(texts[h]);
  csv.EndLine();
}

void AppendCostProblems(CsvText& text, const ReportData& data, const ReportTexts& texts) {
  CsvFields csv(text);
  const UniString& side = texts[kSideCost];
  ListNotRead(csv, texts, side, costLinks.listNote);
  const std::vector<CatalogueEntry>& entries = data.entries;
  const std::vector<CostRelationRec>& table = costLinks.relations;
  Expected expected{ExpectedOf(data), &ExpectedScripts::Cost, {}};
  ForEachName(table, [&](size_t first, size_t last) {
    const UniString& name = table[first].objectName;
    ObjectProblems(csv, texts, side, name, data.parts, expected);
    for (size_t k = first; k < last; ++k) {
      const CostRelationRec& r = table[k];
      size_t bucket = EntryBucket(r, entries);
      if (bucket == 0) {
        Problem(csv, side, texts[kProblemEntryMissing], name, UniString(),
                UniString::FromCodePage(std::to_string(r.costEntry)));
        continue;
      }
      const CatalogueEntry& e = entries[bucket];
      const MengenfeldRec* field = FieldOf(r.quantityField);
      if (field && UnitsDiffer(data.fieldUnits[r.quantityField], e.unitKind))
        Problem(csv, side, texts[kProblemUnitDiffers], name, Joined(e.code, u" ", e.text),
                Joined(Joined(field->name, u": ", field->secondText), u" / ", e.unit));
    }
  });
  KeptLines(csv, side, texts[kProblemKeptNameLine], costLinks.refusedNameLines);
}

void AppendAvaProblems(CsvText& text, const ReportData& data, const ReportTexts& texts) {
  CsvFields csv(text);
  const UniString& side = texts[kSideAva];
  ListNotRead(csv, texts, side, avaLinks.listNote);
  const std::vector<AVARelationRec>& table = avaLinks.relations;
  Expected expected{ExpectedOf(data), &ExpectedScripts::Ava, {}};
  std::string number;
  ForEachName(table, [&](size_t first, size_t last) {
    const UniString& name = table[first].objectName;
    ObjectProblems(csv, texts, side, name, data.parts, expected);
    for (size_t k = first; k < last; ++k) {
      const AVARelationRec& r = table[k];
      const uint32_t row = data.itemRows[k];
      if (row == ReportData::kNoItem) {
        Problem(csv, side, texts[kProblemItemMissing], name, r.fileName,
                UniString::FromCodePage(std::to_string(r.itemOccurrence)));
        continue;
      }
      const AVAItemRec* item = &avaLinks.items[row];
      // The link's text only where a problem names it.
      auto link = [row, item] { return Joined(avaLinks.items.FileName(row), u": ", AVAItemDisplayText(*item)); };
      if (!ScriptNumberText(item->factorText, number))
        Problem(csv, side, texts[kProblemFactorNotNumber], name, link(), item->factorText);
      const MengenfeldRec* field = FieldOf(r.quantityField);
      if (field && UnitsDiffer(data.fieldUnits[r.quantityField], UnitKindOf(item->text3)))
        Problem(csv, side, texts[kProblemUnitDiffers], name, link(),
                Joined(Joined(field->name, u": ", field->secondText), u" / ", item->text3));
    }
  });
  KeptLines(csv, side, texts[kProblemKeptItemLine], avaLinks.unmatchedLines);
  KeptLines(csv, side, texts[kProblemKeptNameLine], avaLinks.refusedNameLines);
}

}  // namespace mv
