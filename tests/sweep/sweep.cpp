// merivo-sweep: runs a session of merivo-host once for every fault the host
// can inject into it, and checks what each run left behind.
//
// A session is a series of scripts run one after the other on one project
// folder (the demo: its first run, then its second run on what the first left).
// Each script is a stage: the scripts before it make its starting folder, an
// unfaulted run with --census counts its host calls, file write operations
// and handles, and then it runs once with each of them failing (--fail-call N,
// --fail-write N:0, and N:K for each write with more than K bytes,
// --fail-alloc N) and once with a full disk, with --keep-going, each on a
// fresh copy of its starting folder. After each run:
// - the host ended by itself in time, without a sanitizer report, and kept
//   the host's rules (exit 0 or 1, or 2 when the fault stopped the load);
// - its log names the fault ("fault: ...");
// - every file of the project is as it was before the run or one of the
//   versions the run put in place whole (the file fault shim's journal), and
//   no file that a write, flush or close failed on was put in place;
// - the relation lists, library parts and preferences read back, and the
//   cost relation list is in its table's order with valid quantity fields.
//
// usage: merivo-sweep --host PATH --module PATH --project DIR --work DIR --session FILE [--session FILE ...]
//                     [--jobs N] [--timeout SECONDS] [--keep K,K...] [--results FILE] [--keep-runs]
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_run.h"
#include "project_files.h"

namespace fs = std::filesystem;
using namespace merivo::sweep;

namespace {

struct Options {
  fs::path host, module, project, work, results;
  std::vector<fs::path> sessions;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::chrono::seconds timeout{60};
  std::vector<uint64_t> keeps{7};
  bool keepRuns = false;
};

constexpr int kSanitizerExit = 86;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void CopyProject(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<std::string> SanitizerEnv() {
  std::vector<std::string> env;
  for (const char* tool : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* old = std::getenv(tool);
    std::string value =
        (old && *old ? std::string(old) + ":" : std::string()) + "exitcode=" + std::to_string(kSanitizerExit);
    env.push_back(std::string(tool) + "=" + value);
  }
  return env;
}

HostRun Run(const Options& o, const fs::path& dir, const fs::path& script, std::vector<std::string> extra) {
  HostRun run;
  run.args = {o.host.string(), "--module",     o.module.string(), "--project", (dir / "project").string(),
              "--script",      script.string()};
  run.args.insert(run.args.end(), extra.begin(), extra.end());
  run.env = SanitizerEnv();
  run.env.push_back("MERIVO_FAULT_JOURNAL=" + (dir / "journal").string());
  fs::create_directories(dir / "journal");
  run.log = dir / "log.txt";
  run.limit = o.timeout;
  return run;
}

struct Counts {
  uint64_t calls = 0, fileOperations = 0, handles = 0;
};

// The number that follows `before` in `text`, or nullopt.
std::optional<uint64_t> NumberAfter(const std::string& text, const std::string& before, std::size_t from = 0) {
  std::size_t at = text.find(before, from);
  if (at == std::string::npos) return std::nullopt;
  at += before.size();
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at) return std::nullopt;
  return std::stoull(text.substr(at, end - at));
}

// "census: C host calls, W file write operations, H handles, ..."
std::optional<Counts> ReadCensus(const std::string& log) {
  std::size_t at = log.find("\ncensus: ");
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = log.find('\n', at + 1);
  const std::string line = log.substr(at + 1, end - at - 1);
  auto calls = NumberAfter(line, "census: ");
  auto writes = NumberAfter(line, " host calls, ");
  auto handles = NumberAfter(line, " file write operations, ");
  if (!calls || !writes || !handles) return std::nullopt;
  return Counts{*calls, *writes, *handles};
}

bool HasSanitizerReport(const std::string& log) {
  for (const char* sign :
       {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: AddressSanitizer", "SUMMARY: AddressSanitizer",
        "SUMMARY: UndefinedBehaviorSanitizer", "SUMMARY: LeakSanitizer", ": runtime error: "}) {
    if (log.find(sign) != std::string::npos) return true;
  }
  return false;
}

struct Job {
  std::string label;  // "call 17", "write 3:0", "alloc 2", "disk full"
  std::vector<std::string> args;
  fs::path dir;
  Snapshot before;  // the project as the run finds it
};

struct Figures {
  std::size_t runs = 0, faultsInjected = 0, filesChecked = 0, filesLost = 0, filesUnreadable = 0, temporariesLeft = 0,
              notNamed = 0, badEnds = 0, byKind[4] = {0, 0, 0, 0};
  std::vector<std::string> findings;
};

void Usage() {
  std::cerr << "usage: merivo-sweep --host PATH --module PATH --project DIR --work DIR --session FILE "
               "[--session FILE ...] [--jobs N] [--timeout SECONDS] [--keep K,K...] [--results FILE] [--keep-runs]\n";
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--keep-runs") {
      o.keepRuns = true;
      continue;
    }
    if (!(v = value())) return std::nullopt;
    if (arg == "--host") {
      o.host = fs::absolute(*v);
    } else if (arg == "--module") {
      o.module = fs::absolute(*v);
    } else if (arg == "--project") {
      o.project = fs::absolute(*v);
    } else if (arg == "--work") {
      o.work = fs::absolute(*v);
    } else if (arg == "--session") {
      o.sessions.push_back(fs::absolute(*v));
    } else if (arg == "--results") {
      o.results = fs::absolute(*v);
    } else if (arg == "--jobs") {
      o.jobs = static_cast<unsigned>(std::stoul(*v));
    } else if (arg == "--timeout") {
      o.timeout = std::chrono::seconds(std::stoul(*v));
    } else if (arg == "--keep") {
      o.keeps.clear();
      std::stringstream list(*v);
      for (std::string k; std::getline(list, k, ',');) o.keeps.push_back(std::stoull(k));
    } else {
      return std::nullopt;
    }
  }
  if (o.host.empty() || o.module.empty() || o.project.empty() || o.work.empty() || o.sessions.empty()) {
    return std::nullopt;
  }
  return o;
}

// Makes the starting project of a stage in each folder DIR/project: a copy of
// the project, then the sessions of the stages before, unfaulted, in that
// very folder (the add-on keeps full paths in its settings). Takes each
// folder's snapshot afterwards. false when a session does not pass.
bool Prepare(const Options& o, std::size_t stage, std::vector<Job*> jobs) {
  for (Job* job : jobs) CopyProject(o.project, job->dir / "project");
  for (std::size_t before = 0; before < stage; ++before) {
    std::vector<HostRun> runs;
    for (Job* job : jobs) {
      HostRun run = Run(o, job->dir, o.sessions[before], {});
      run.log = job->dir / ("prepare-" + std::to_string(before + 1) + ".txt");
      runs.push_back(run);
    }
    std::vector<RunEnd> ends = RunAll(runs, o.jobs);
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].exitCode != 0) {
        std::cerr << "error: " << o.sessions[before] << " does not pass unfaulted (" << ends[i].Describe() << ", "
                  << runs[i].log << ")\n";
        return false;
      }
      fs::remove(runs[i].log);
    }
  }
  for (Job* job : jobs) {
    fs::remove_all(job->dir / "journal");
    job->before = TakeSnapshot(job->dir / "project");
  }
  return true;
}

// Looks at one finished run; adds to the figures.
void Judge(const Job& job, const RunEnd& end, const ModuleFacts& facts, const std::string& stage, Figures& figures,
           bool keepRuns) {
  const Snapshot& before = job.before;
  ++figures.runs;
  const std::string log = ReadText(job.dir / "log.txt");
  const std::string name = stage + ", " + job.label;
  std::vector<std::string> findings;
  const bool loadStopped = log.find("; the load stops") != std::string::npos;
  if (end.timedOut || end.signal || !end.started || end.exitCode == kSanitizerExit || end.exitCode == 3 ||
      (end.exitCode == 2 && !loadStopped) || end.exitCode > 3) {
    ++figures.badEnds;
    std::string why = end.Describe();
    if (end.exitCode == 3) {
      std::size_t at = log.find("the add-on broke");
      why += at == std::string::npos ? "" : ": " + log.substr(at, log.find("\nexit", at) - at);
    }
    findings.push_back("the host " + why);
  }
  if (HasSanitizerReport(log)) findings.push_back("a sanitizer report");
  if (log.find("\nfault: ") == std::string::npos) {
    ++figures.notNamed;
    findings.push_back("the log does not name the fault");
  } else {
    ++figures.faultsInjected;
  }
  Snapshot after = TakeSnapshot(job.dir / "project");
  Journal journal = ReadJournal(job.dir / "journal", job.dir / "project");
  FileCheck check = CheckProject(job.dir / "project", before, after, journal, facts);
  figures.filesChecked += check.checked;
  figures.filesLost += check.lost.size();
  figures.filesUnreadable += check.unreadable.size();
  figures.temporariesLeft += after.temporaries.size();
  for (const std::string& line : journal.damaged) findings.push_back("a damaged file was put in place: " + line);
  for (const std::string& line : journal.outside) findings.push_back("a file outside the project was written: " + line);
  for (const std::string& line : check.lost) findings.push_back("lost or damaged: " + line);
  for (const std::string& line : check.unreadable) findings.push_back("unreadable: " + line);
  for (const std::string& line : findings)
    figures.findings.push_back(name + ": " + line + " (" + (job.dir / "log.txt").string() + ")");
  if (findings.empty() && !keepRuns) fs::remove_all(job.dir);
}

// The write operations of a stage whose fault, with no byte kept, hit a
// write of more than `keep` bytes.
bool WriteLongerThan(const std::string& log, uint64_t keep) {
  std::size_t at = log.find("fault: file write operation ");
  if (at == std::string::npos) return false;
  std::optional<uint64_t> bytes = NumberAfter(log.substr(at, log.find('\n', at) - at), ": a write of ");
  return bytes && *bytes > keep;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    Usage();
    return 2;
  }
  const Options& o = *parsed;
  std::string error;
  std::optional<ModuleFacts> facts = ReadModuleFacts(o.module, &error);
  if (!facts) {
    std::cerr << "error: " << error << '\n';
    return 2;
  }
  fs::remove_all(o.work);
  fs::create_directories(o.work);
  const auto started = std::chrono::steady_clock::now();

  Figures total;
  std::ostringstream report;
  for (std::size_t stage = 0; stage < o.sessions.size(); ++stage) {
    const std::string stageName =
        "stage " + std::to_string(stage + 1) + " (" + o.sessions[stage].filename().string() + ")";
    const fs::path stageDir = o.work / ("stage-" + std::to_string(stage + 1));
    // The unfaulted run counts what can fail.
    Job reference{"unfaulted", {"--census"}, stageDir / "reference", {}};
    if (!Prepare(o, stage, {&reference})) return 2;
    const fs::path referenceDir = reference.dir;
    RunEnd referenceEnd = RunAll({Run(o, referenceDir, o.sessions[stage], {"--census"})}, 1)[0];
    const std::string referenceLog = ReadText(referenceDir / "log.txt");
    std::optional<Counts> counts = ReadCensus(referenceLog);
    if (referenceEnd.exitCode != 0 || !counts) {
      std::cerr << "error: " << stageName << " does not pass unfaulted with --census (" << referenceEnd.Describe()
                << ", " << referenceDir / "log.txt"
                << ")\n";
      return 2;
    }

    std::vector<Job> jobs;
    auto add = [&](std::string label, std::vector<std::string> args, int kind) {
      std::string dirName = label;
      for (char& c : dirName) {
        if (c == ' ' || c == ':') c = '-';
      }
      jobs.push_back({std::move(label), std::move(args), stageDir / dirName, {}});
      ++total.byKind[kind];
    };
    for (uint64_t n = 1; n <= counts->calls; ++n)
      add("call " + std::to_string(n), {"--fail-call", std::to_string(n)}, 0);
    for (uint64_t n = 1; n <= counts->fileOperations; ++n) {
      add("write " + std::to_string(n) + ":0", {"--fail-write", std::to_string(n) + ":0"}, 1);
    }
    for (uint64_t n = 1; n <= counts->handles; ++n) {
      add("alloc " + std::to_string(n), {"--fail-alloc", std::to_string(n)}, 2);
    }
    add("disk full", {"--disk-full"}, 3);

    auto runJobs = [&](std::vector<Job>& list) {
      std::vector<Job*> all;
      for (Job& job : list) all.push_back(&job);
      std::vector<HostRun> runs;
      if (!Prepare(o, stage, all)) std::exit(2);
      for (const Job& job : list) {
        // --census: the counts, and the file fault shim with its journal in every run.
        std::vector<std::string> args = job.args;
        args.push_back("--keep-going");
        args.push_back("--census");
        runs.push_back(Run(o, job.dir, o.sessions[stage], args));
      }
      return RunAll(runs, o.jobs);
    };
    std::vector<RunEnd> ends = runJobs(jobs);
    // Writes cut short: K bytes kept, for the operations that were writes of more.
    std::vector<Job> cutJobs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].label.rfind("write ", 0) != 0) continue;
      const std::string log = ReadText(jobs[i].dir / "log.txt");
      const std::string n = jobs[i].label.substr(6, jobs[i].label.find(':') - 6);
      for (uint64_t keep : o.keeps) {
        if (!WriteLongerThan(log, keep)) continue;
        std::string label = "write " + n + ":" + std::to_string(keep);
        std::string dirName = "write-" + n + "-" + std::to_string(keep);
        cutJobs.push_back({label, {"--fail-write", n + ":" + std::to_string(keep)}, stageDir / dirName, {}});
        ++total.byKind[1];
      }
    }
    Figures figures;
    for (std::size_t i = 0; i < jobs.size(); ++i) Judge(jobs[i], ends[i], *facts, stageName, figures, o.keepRuns);
    std::vector<RunEnd> cutEnds = runJobs(cutJobs);
    for (std::size_t i = 0; i < cutJobs.size(); ++i) {
      Judge(cutJobs[i], cutEnds[i], *facts, stageName, figures, o.keepRuns);
    }

    report << stageName << ": " << counts->calls << " host calls, " << counts->fileOperations
           << " file write operations, " << counts->handles << " handles; " << figures.runs << " runs, "
           << figures.faultsInjected << " faults injected, " << figures.filesChecked << " files checked, "
           << figures.filesLost << " lost or damaged, " << figures.filesUnreadable << " unreadable, "
           << figures.temporariesLeft << " temporaries left, " << figures.badEnds << " bad ends, "
           << figures.findings.size() << " findings\n";
    total.runs += figures.runs;
    total.faultsInjected += figures.faultsInjected;
    total.filesChecked += figures.filesChecked;
    total.filesLost += figures.filesLost;
    total.filesUnreadable += figures.filesUnreadable;
    total.temporariesLeft += figures.temporariesLeft;
    total.badEnds += figures.badEnds;
    total.notNamed += figures.notNamed;
    total.findings.insert(total.findings.end(), figures.findings.begin(), figures.findings.end());
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() /
      1000.0;
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
  report << "total: " << total.runs << " runs (" << total.byKind[0] << " failed host calls, " << total.byKind[1]
         << " failed file write operations, " << total.byKind[2] << " failed handles, " << total.byKind[3]
         << " full disks), " << total.faultsInjected << " faults injected, " << total.filesChecked << " files checked, "
         << total.filesLost << " lost or damaged, " << total.filesUnreadable << " unreadable, " << total.temporariesLeft
         << " temporaries left, " << total.badEnds << " crashes, hangs or broken rules, " << total.notNamed
         << " faults the log does not name, " << total.findings.size() << " findings, " << elapsed << " s with "
         << o.jobs << " jobs\n";
  for (const std::string& finding : total.findings) report << "finding: " << finding << '\n';
  std::cout << report.str();
  if (!o.results.empty()) {
    fs::create_directories(o.results.parent_path());
    std::ofstream(o.results, std::ios::binary) << report.str();
  }
  return total.findings.empty() ? 0 : 1;
}
