// The link report's tables: every link of each side with what it links,
// and every link that cannot count as it should.
#pragma once

#include "files/csv_text.h"
#include "part_scripts.h"
#include "report_texts.h"

namespace mv {

// One line a cost link (entry code, text, group, component, unit, name,
// element type, quantity field, factor) in the catalogue's index order, and
// a line with empty link columns for every entry that no name links; links
// whose entry the set lacks come last, with empty entry columns.
CsvText CostLinksCsv(const ReportTexts& texts);
// One line an AVA link (definition file, key, the three texts, unit, factor
// text, name, element type, quantity field) in the item table's order, and a
// line for every item that no name links; links whose item is gone come last.
CsvText AvaLinksCsv(const ReportTexts& texts);

// The headings of the problems file.
void ProblemsHeading(CsvText& csv, const ReportTexts& texts);
// The side's problems: names without a property object or whose property
// object is out of date, links to entries or items that are gone, AVA
// factors that are not numbers, quantity fields of another unit than their
// entry or item, and the relation list's kept lines.
void AppendCostProblems(CsvText& csv, const ReportTexts& texts, const PartScripts& parts);
void AppendAvaProblems(CsvText& csv, const ReportTexts& texts, const PartScripts& parts);

}  // namespace mv
