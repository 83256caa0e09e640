// The link report's tables: every link of each side with what it links,
// and every link that cannot count as it should.
#pragma once

#include <cstdint>
#include <vector>

#include "base/uni_string.h"
#include "expected_scripts.h"
#include "files/csv_text.h"
#include "part_scripts.h"
#include "report_texts.h"
#include "unit_kinds.h"

namespace mv {

// A kind-1 entry of the cost side's list-data set as the report shows it.
struct CatalogueEntry {
  bool found = false;
  UniString code, text, group, component, unit;
  UnitKind unitKind = UnitKind::kUnknown;
  EntryScriptCodes scriptCodes;  // as generation reads them
};

// What both files of a side read: gathered once a report.
struct ReportData {
  std::vector<CatalogueEntry> entries;  // at their index, from 1
  std::vector<UnitKind> fieldUnits;     // of every quantity field row
  // Per AVA relation, in table order: the row of its item in avaLinks.items,
  // or kNoItem when no definition file holds it.
  std::vector<uint32_t> itemRows;
  PartScripts parts;
  static constexpr uint32_t kNoItem = UINT32_MAX;
};

// Reads the cost side's catalogue, finds every AVA link's item and walks the
// host's library parts.
ReportData GatherReportData();

// One line a cost link (entry code, text, group, component, unit, name,
// element type, quantity field, factor) in the catalogue's index order, and
// a line with empty link columns for every entry that no name links; links
// whose entry the set lacks come last, with empty entry columns.
CsvText CostLinksCsv(const ReportData& data, const ReportTexts& texts);
// One line an AVA link (definition file, key, the three texts, unit, factor
// text, name, element type, quantity field) in the item table's order, and a
// line for every item that no name links; links whose item is gone come last.
CsvText AvaLinksCsv(const ReportData& data, const ReportTexts& texts);

// The headings of the problems file.
void ProblemsHeading(CsvText& csv, const ReportTexts& texts);
// The side's problems: names without a property object or whose property
// object is out of date, links to entries or items that are gone, AVA
// factors that are not numbers, quantity fields of another unit than their
// entry or item, and the relation list's kept lines.
void AppendCostProblems(CsvText& csv, const ReportData& data, const ReportTexts& texts);
void AppendAvaProblems(CsvText& csv, const ReportData& data, const ReportTexts& texts);

}  // namespace mv
