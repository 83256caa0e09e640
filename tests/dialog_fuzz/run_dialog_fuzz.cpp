// merivo-dialog-fuzz: seeded runs of the dialog fuzzer, and an in-process
// fault sweep over some of them.
//
// usage: merivo-dialog-fuzz [--sessions N] [--seed S] [--length BYTES] [--sweep SEEDS] [--show SEED [--fail-call N]]
//   --sessions N   N sessions from seeds S, S + 1, ... (default 2000 from 1)
//   --show SEED    runs that seed's session only and prints its steps; with
//                  --fail-call N, with host call N failing instead of the
//                  seed's own fault (as a sweep finding names it)
//   --sweep SEEDS  for each of the first SEEDS seeds, the session again with
//                  each of its host calls failing in turn, and each of its
//                  first 8 handles
// Prints the figures; exits 1 with the seed, the broken invariants and the
// session's steps when an invariant breaks.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "dialog_fuzz.h"

namespace {

void PrintFinding(uint64_t seed, const std::string& what, const std::vector<std::string>& problems,
                  const mv::fuzz::DialogFuzzer& fuzzer) {
  std::cout << "finding: seed " << seed << what << '\n';
  for (const std::string& p : problems) std::cout << "  broken: " << p << '\n';
  std::cout << "  steps:\n";
  for (const std::string& step : fuzzer.Trace()) std::cout << "    " << step << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t sessions = 2000, seed = 1, sweepSeeds = 0, show = 0, failCall = 0;
  std::size_t length = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (arg == "--sessions") {
      sessions = value;
    } else if (arg == "--seed") {
      seed = value;
    } else if (arg == "--length") {
      length = static_cast<std::size_t>(value);
    } else if (arg == "--sweep") {
      sweepSeeds = value;
    } else if (arg == "--show") {
      show = value;
    } else if (arg == "--fail-call") {
      failCall = value;
    } else {
      std::cerr << "usage: merivo-dialog-fuzz [--sessions N] [--seed S] [--length BYTES] [--sweep SEEDS] "
                   "[--show SEED [--fail-call N]]\n";
      return 2;
    }
  }
  mv::fuzz::DialogFuzzer fuzzer(MERIVO_BIN_DIR, MERIVO_SAMPLE_PROJECT);
  if (show) {
    mv::fuzz::Choices choices = mv::fuzz::Choices::FromSeed(show, length);
    std::optional<merivo::host::FaultPlan> plan;
    if (failCall) {
      plan.emplace();
      plan->call = merivo::host::CallFault{failCall, "", static_cast<int32_t>(0x81060002u)};
    }
    std::vector<std::string> problems = fuzzer.Run(choices, plan);
    for (const std::string& step : fuzzer.Trace()) std::cout << step << '\n';
    for (const std::string& p : problems) std::cout << "broken: " << p << '\n';
    return problems.empty() ? 0 : 1;
  }
  bool found = false;
  for (uint64_t s = seed; s < seed + sessions; ++s) {
    mv::fuzz::Choices choices = mv::fuzz::Choices::FromSeed(s, length);
    std::vector<std::string> problems = fuzzer.Run(choices);
    if (!problems.empty()) {
      PrintFinding(s, "", problems, fuzzer);
      found = true;
      break;
    }
  }
  uint64_t sweepRuns = 0;
  for (uint64_t s = seed; s < seed + sweepSeeds && !found; ++s) {
    mv::fuzz::Choices unfaulted = mv::fuzz::Choices::FromSeed(s, length);
    fuzzer.Run(unfaulted, merivo::host::FaultPlan{});
    const uint64_t calls = fuzzer.LastCalls();
    for (uint64_t n = 1; n <= calls + 8 && !found; ++n) {
      merivo::host::FaultPlan plan;
      if (n <= calls) {
        plan.call = merivo::host::CallFault{n, "", static_cast<int32_t>(0x81060002u)};
      } else {
        plan.allocation = n - calls;
      }
      mv::fuzz::Choices choices = mv::fuzz::Choices::FromSeed(s, length);
      std::vector<std::string> problems = fuzzer.Run(choices, plan);
      ++sweepRuns;
      if (!problems.empty()) {
        PrintFinding(s, ", " + plan.Describe(), problems, fuzzer);
        found = true;
      }
    }
  }
  const mv::fuzz::Figures& f = fuzzer.Totals();
  std::cout << "dialog fuzzer: " << f.sessions << " sessions (" << sweepRuns << " of them with each host call failing "
            << "in turn), " << f.dialogs << " dialogs, " << f.events << " events (" << f.rejected
            << " refused by the dialog manager), " << f.answers << " alerts and file or folder dialogs answered, "
            << f.invariantChecks << " invariant checks, " << f.scriptsReadBack
            << " cost property scripts read back after OK, " << f.faultsStruck << " faults struck, " << f.listsSetAside
            << " sessions with a relation list set aside as unreadable, " << f.semicolonItemSessions
            << " with a link saved that the list cannot carry (';' in the item's text), " << f.definitionFileChanges
            << " definition files changed by another program between two calls (" << f.readingsChecked
            << " readings after them checked), " << f.foreignSaves << " saves of another workstation into a list ("
            << f.foreignSettled << " of them taken in by the session's next save), " << f.findings
            << " findings\n";
  std::cout << "events by dialog:";
  for (const auto& [dialog, events] : f.eventsByDialog) std::cout << ' ' << dialog << ' ' << events;
  std::cout << '\n';
  return found ? 1 : 0;
}
