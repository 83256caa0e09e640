/*
 * Writes the link report's CSV files into the data folders and turns the outcome into the text
 * shown to the user. WriteLinkReport gathers the data once and builds both sides' tables from it.
 * Each file attempted, written or failed, becomes one entry in the outcome, folder by folder, and
 * ReportSummary relies on that grouping to give each folder's path once.
 */
#include "report_files.h"

#include "dialogs/link_dialog_blocks.h"
#include "files/list_changes.h"
#include "link_report.h"
#include "model/records.h"
#include "model/resource_ids.h"

namespace mv {

void WriteReportFile(const Location& folder, const char16_t* fileName, const CsvText& csv, ReportOutcome& outcome) {
  WrittenFile file;
  file.folder = folder;
  file.fileName = UniString(fileName);
  file.lines = csv.Lines();
  Location at = folder;
  // A name that cannot be appended skips the write, but the entry is still noted, so the summary
  // can name the file as failed.
  file.written = at.AppendToLocal(Name(file.fileName)) && WriteCsvFile(at, csv);
  outcome.files.push_back(std::move(file));
}

namespace {

// Changes.csv of `folder`: what changed in the lists of the sides kept there
// since the newest versions kept in History.
void WriteChangesFile(const Location& folder, bool cost, bool ava, const ReportData& data, ReportOutcome& outcome) {
  std::vector<SideListPlace> sides;
  if (cost) sides.push_back({LinkSide::kCost, folder, RelationListIn(folder, kCostRelationFileItem)});
  if (ava) sides.push_back({LinkSide::kAVA, folder, RelationListIn(folder, kAvaRelationFileItem)});
  std::vector<CsvFileWritten> written;
  WrittenFile file;
  file.folder = folder;
  file.fileName = UniString(kChangesFile);
  // Index 0 is the placeholder for links without an entry, so codes start at 1: with three entries
  // the vector holds four, and entry 4 or -1 gives an empty text.
  const CostEntryCodes codes = [&data](int32_t entry) {
    const size_t at = static_cast<size_t>(entry);
    return entry > 0 && at < data.entries.size() && data.entries[at].found ? data.entries[at].code : UniString();
  };
  // The places in `sides` all name this one folder, so exactly one file is expected; none or
  // several leaves the entry marked as failed.
  if (WriteChangesCsv(sides, written, codes) && written.size() == 1) {
    file.written = true;
    file.lines = written[0].lines + 1;  // headings included, as the other files count them
  }
  outcome.files.push_back(std::move(file));
}

}  // namespace

ReportOutcome WriteLinkReport(const ReportTexts& texts) {
  ReportOutcome outcome;
  const Location& costFolder = costLinks.dataFolder;
  const Location& avaFolder = avaLinks.dataFolder;
  const bool cost = costFolder.IsUsable(), ava = avaFolder.IsUsable();
  if (!cost) outcome.sidesWithoutFolder.push_back(texts[kSideCost]);
  if (!ava) outcome.sidesWithoutFolder.push_back(texts[kSideAva]);
  // Leaves before the gathering, which walks the host's catalogue and parts.
  if (!cost && !ava) return outcome;

  const ReportData data = GatherReportData();
  // A shared folder gets four files, two separate folders three each.
  const bool shared = cost && ava && costFolder.IsSameEntry(avaFolder);
  if (cost) {
    WriteReportFile(costFolder, kCostLinksFile, CostLinksCsv(data, texts), outcome);
    if (shared) WriteReportFile(costFolder, kAvaLinksFile, AvaLinksCsv(data, texts), outcome);
    CsvText problems;
    ProblemsHeading(problems, texts);
    AppendCostProblems(problems, data, texts);
    // Appended to the same text, so one heading line stands above both sides' problems.
    if (shared) AppendAvaProblems(problems, data, texts);
    WriteReportFile(costFolder, kProblemsFile, problems, outcome);
    WriteChangesFile(costFolder, true, shared, data, outcome);
  }
  // Skipped for a shared folder: a second problems file of the same name would replace the one
  // just written.
  if (ava && !shared) {
    WriteReportFile(avaFolder, kAvaLinksFile, AvaLinksCsv(data, texts), outcome);
    CsvText problems;
    ProblemsHeading(problems, texts);
    AppendAvaProblems(problems, data, texts);
    WriteReportFile(avaFolder, kProblemsFile, problems, outcome);
    WriteChangesFile(avaFolder, false, true, data, outcome);
  }
  return outcome;
}

UniString ReportSummary(const ReportOutcome& outcome, const ReportTexts& texts) {
  // The title says the report was written only when every file was.
  bool all = !outcome.files.empty();
  for (const WrittenFile& f : outcome.files) all &= f.written;
  // Stays empty when a file failed or none was attempted; the emptiness tests below then keep the
  // text from starting with a line break.
  UniString summary = all ? texts[kSummaryTitle] : UniString();
  const Location* folder = nullptr;
  for (const WrittenFile& f : outcome.files) {
    // Compares with the last folder headed only, so files of one folder have to follow each other.
    if (!folder || !(*folder == f.folder)) {
      folder = &f.folder;
      if (!summary.IsEmpty()) summary.Append(u'\n');
      summary.Append(UniString::Printf(texts[kSummaryFolder].ToCodePage().c_str(), &f.folder.FullPath()));
    }
    summary.Append(u'\n');
    if (f.written)
      summary.Append(UniString::Printf(texts[kSummaryFileLines].ToCodePage().c_str(), &f.fileName,
                                       static_cast<long>(f.lines)));
    else
      summary.Append(UniString::Printf(texts[kSummaryFileFailed].ToCodePage().c_str(), &f.fileName));
  }
  for (const UniString& side : outcome.sidesWithoutFolder) {
    if (!summary.IsEmpty()) summary.Append(u'\n');
    summary.Append(UniString::Printf(texts[kSummaryNoFolder].ToCodePage().c_str(), &side));
  }
  return summary;
}

}  // namespace mv
