#include "report_command.h"

#include "host/dialogs.h"
#include "report/report_files.h"
#include "report/report_texts.h"
#include "service_call.h"

namespace mv {

void RunLinkReport() {
  EnsureFirstReading();
  const ReportTexts texts = LoadReportTexts();
  const ReportOutcome outcome = WriteLinkReport(texts);
  ResourceAlert(kReportAlertId, ReportSummary(outcome, texts));
}

}  // namespace mv
