// Whole sessions of the add-on's dialogs from the fuzzer's bytes: every click,
// text, pop-up entry, list row, alert and file answer, and the fault of the
// session, is a choice read from the input (tests/dialog_fuzz). A broken
// invariant of the tables, a relation list that does not read back as the
// table holds it, or a host object left alive stops the run with the
// session's steps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dialog_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mv::fuzz::DialogFuzzer fuzzer(MERIVO_BIN_DIR, MERIVO_SAMPLE_PROJECT);
  mv::fuzz::Choices choices = mv::fuzz::Choices::FromBytes(data, size);
  std::vector<std::string> problems = fuzzer.Run(choices);
  if (problems.empty()) {
    fuzzer.ForgetSession();
    return 0;
  }
  for (const std::string& p : problems) std::fprintf(stderr, "broken: %s\n", p.c_str());
  for (const std::string& step : fuzzer.Trace()) std::fprintf(stderr, "  %s\n", step.c_str());
  std::abort();
}
