// The texts of the link report, in the dialog language: headings, problem
// descriptions, side names, element type names and the decimal mark.
#pragma once

#include <cstdint>
#include <string>

#include "base/uni_string.h"

namespace mv {

constexpr int32_t kReportTextListId = 32607;
constexpr int32_t kElementTypeNameListId = 32608;
// The alert that tells where the report's files are: "^1" is the summary.
constexpr int16_t kReportAlertId = 32507;

// Items of list 32607.
enum ReportText : int32_t {
  kHeadCode = 1,
  kHeadText,
  kHeadGroup,
  kHeadComponent,
  kHeadUnit,
  kHeadName,
  kHeadElementType,
  kHeadQuantityField,
  kHeadFactor,
  kHeadDefinitionFile,
  kHeadKey,
  kHeadText1,
  kHeadText2,
  kHeadText3,
  kHeadFactorText,
  kHeadSide,
  kHeadProblem,
  kHeadLink,
  kHeadDetail,
  kSideCost,
  kSideAva,
  kProblemKeptItemLine,
  kProblemKeptNameLine,
  kProblemEntryMissing,
  kProblemItemMissing,
  kProblemObjectMissing,
  kProblemObjectOutOfDate,
  kProblemFactorNotNumber,
  kProblemUnitDiffers,
  kSummaryTitle,
  kSummaryFileLines,    // %T file name, %ld lines
  kSummaryFileFailed,   // %T file name
  kSummaryNoFolder,     // %T side name
  kSummaryFolder,       // %T folder path
  kProblemListNotRead,
  kReportTextCount = kProblemListNotRead
};

struct ReportTexts {
  UniString text[kReportTextCount + 1];
  char16_t decimalMark = u'.';

  const UniString& operator[](ReportText id) const { return text[id]; }
  // The element type name for a quantity field's icon; empty for none known.
  UniString ElementTypeName(uint16_t icon) const;

  UniString typeNames[12];
};

// Reads the texts; a text missing from the resources stays empty.
ReportTexts LoadReportTexts();

}  // namespace mv
