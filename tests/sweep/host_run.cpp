/*
 * Runs child processes through posix_spawn and polls them from one thread until they exit, die by
 * a signal or outlive their limit. RunAll fills free places through Start, sweeps the running
 * children without blocking, and writes each outcome to the slot of its job, so results keep the
 * input order whichever child ends first. Describe puts such an outcome into words.
 */
#include "host_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace merivo::sweep {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  std::size_t job = 0;
  pid_t pid = -1;
  Clock::time_point deadline;
};

pid_t Start(const HostRun& run) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& added : run.env) {
    // The '=' stays in the name, so adding PATH=x replaces an inherited PATH= entry but keeps
    // PATHS=; an added entry must therefore contain '='.
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(added);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers reach into env's strings, so env must not change until the spawn is done.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 2 is copied from the log just opened on 1, so both streams share one file offset
  // and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

std::string RunEnd::Describe() const {
  if (!started) return "could not be started";
  if (timedOut) return "hung (killed at the time limit)";
  if (signal) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "exit " + std::to_string(exitCode);
}

std::vector<RunEnd> RunAll(const std::vector<HostRun>& runs, unsigned parallel) {
  std::vector<RunEnd> ends(runs.size());
  std::vector<Running> running;
  std::size_t next = 0;
  // With zero places no job would ever start and the loop below would not end.
  if (parallel == 0) parallel = 1;
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && running.size() < parallel) {
      pid_t pid = Start(runs[next]);
      if (pid < 0) {
        ends[next].started = false;
      } else {
        ends[next].started = true;
        running.push_back({next, pid, Clock::now() + runs[next].limit});
      }
      ++next;
    }
    bool reaped = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      pid_t done = waitpid(it->pid, &status, WNOHANG);
      if (done == it->pid) {
        RunEnd& end = ends[it->job];
        if (WIFSIGNALED(status)) {
          end.signal = WTERMSIG(status);
        } else if (WIFEXITED(status)) {
          end.exitCode = WEXITSTATUS(status);
        }
        it = running.erase(it);
        reaped = true;
        continue;
      }
      // A child found finished above keeps its real outcome even if it is late. SIGKILL cannot be
      // caught, so the blocking wait just collects the child.
      if (Clock::now() > it->deadline) {
        kill(it->pid, SIGKILL);
        waitpid(it->pid, &status, 0);
        ends[it->job].timedOut = true;
        it = running.erase(it);
        reaped = true;
        continue;
      }
      ++it;
    }
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ends;
}

}  // namespace merivo::sweep
