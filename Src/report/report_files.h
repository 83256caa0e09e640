// Writing the link report into the data folders, and the summary that says
// where its files are.
#pragma once

#include <cstddef>
#include <vector>

#include "base/location.h"
#include "base/uni_string.h"
#include "files/csv_text.h"
#include "report_texts.h"

namespace mv {

// One file of the report, written or not.
struct WrittenFile {
  Location folder;
  UniString fileName;
  size_t lines = 0;  // headings included
  bool written = false;
};

// What a run of the report wrote, and the sides it had no data folder for.
struct ReportOutcome {
  std::vector<WrittenFile> files;
  std::vector<UniString> sidesWithoutFolder;
};

// Writes `csv` as `fileName` in `folder`, replacing it whole, and notes the
// outcome: every file of the report is written through here.
void WriteReportFile(const Location& folder, const char16_t* fileName, const CsvText& csv, ReportOutcome& outcome);

// Writes the report's files into each side's data folder: the side's links
// and its problems, or, when both sides share one folder, both sides' links
// and one problems file of both; and each folder's Changes.csv. A side without a usable data folder is
// noted and written nowhere.
ReportOutcome WriteLinkReport(const ReportTexts& texts);

// The summary shown to the user: that the report was written (only when
// every file was), then for each folder its path and each file with its
// number of lines, or that it could not be written, and the sides without a
// data folder.
UniString ReportSummary(const ReportOutcome& outcome, const ReportTexts& texts);

inline constexpr const char16_t* kCostLinksFile = u"Links by Cost Entry.csv";
inline constexpr const char16_t* kAvaLinksFile = u"Links by AVA Item.csv";
inline constexpr const char16_t* kProblemsFile = u"Link Problems.csv";
inline constexpr const char16_t* kChangesFile = u"Changes.csv";

}  // namespace mv
