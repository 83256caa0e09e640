// One run of merivo-host as a child process: its output in a file, a time
// limit, and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace merivo::sweep {

struct HostRun {
  std::vector<std::string> args;  // the program first
  std::vector<std::string> env;   // NAME=VALUE, added to this process's environment
  std::filesystem::path log;      // standard output and error
  std::chrono::seconds limit{60};
};

struct RunEnd {
  bool started = false;
  bool timedOut = false;  // killed at the time limit
  int signal = 0;         // the signal that ended it, 0 when it exited
  int exitCode = -1;
  std::string Describe() const;  // "exit 1", "killed by signal 11", "hung (killed after 60 s)"
};

// Runs the jobs, at most `parallel` at a time; answers how each ended, in
// the order given.
std::vector<RunEnd> RunAll(const std::vector<HostRun>& runs, unsigned parallel);

}  // namespace merivo::sweep
