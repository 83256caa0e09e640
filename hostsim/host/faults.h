// Faults the host injects on purpose, to show what the add-on does when the
// platform or the disk fails under it:
// - the Nth call of a host service (of one named service, or of any) answers
//   an error code instead of running;
// - the Nth file write operation of the process fails, or the disk is full
//   (the file fault shim, hostsim/shim, preloaded into the process: it
//   reaches the add-on's own writes where they meet the C library);
// - the Nth handle the host hands out (a text handle or a location object)
//   cannot be made, and the service that makes it fails.
// Each fault that strikes is reported on the session's log, where it struck,
// as a line starting with "fault: ". Every count runs from the start of the
// process (or the last ResetFaultCounts) and from 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::host {

// The Nth call of `service` (a name of the host table), or of any service
// when it is empty, answers `code`.
struct CallFault {
  uint64_t nth = 0;
  std::string service;
  int32_t code = 0;
};

// The Nth file write operation (creating a file, a write to a file the
// process created, a flush, closing such a file, a rename, a removal) fails; a
// write first writes at most `keepBytes` of its bytes, and the file takes no
// more from then on.
struct WriteFault {
  uint64_t nth = 0;
  uint64_t keepBytes = 0;
};

struct FaultPlan {
  std::optional<CallFault> call;
  std::optional<WriteFault> write;
  bool diskFull = false;
  std::optional<uint64_t> allocation;  // the Nth handle the host hands out
  // At the end of the session, the counts: calls, file write operations, handles.
  bool census = false;

  bool Empty() const { return !call && !write && !diskFull && !allocation && !census; }
  // Whether the plan needs the file fault shim in the process.
  bool NeedsFileShim() const { return write || diskFull || census; }
  // "call 17 of any service answers ErrGeneral (0x81060002); ..." for the log.
  std::string Describe() const;
};

// "N[:SERVICE][:CODE]": SERVICE is a name of the host table or "*" (any), CODE
// a result code as scripts write them (default ErrGeneral). nullopt with
// *error for a bad text.
std::optional<CallFault> ParseCallFault(std::string_view text, std::string* error);
// "N[:K]".
std::optional<WriteFault> ParseWriteFault(std::string_view text, std::string* error);
// "N", from 1.
std::optional<uint64_t> ParseFaultNumber(std::string_view text, std::string* error);

// The faults the project plans: the file faults.ini in the project folder,
// when there is one, holds `key = value` lines with the keys fail-call,
// fail-write, fail-alloc (values as on the command line) and disk-full
// (true/false); '#' and ';' start comments. Fills what `plan` does not set
// yet (the command line wins). false with *error for a bad file.
bool LoadProjectFaults(const std::filesystem::path& project, FaultPlan& plan, std::string* error);

// The plan of this process, and the log that receives the "fault: " lines
// (null: none). Counts start again from 0.
void InstallFaults(const FaultPlan& plan, std::ostream* log);
const FaultPlan& InstalledFaults();
void ResetFaultCounts();

// While one is alive, the host's calls and handles are neither counted nor
// failed: for checks that call the host themselves in-process.
class FaultsPaused {
 public:
  FaultsPaused();
  ~FaultsPaused();
  FaultsPaused(const FaultsPaused&) = delete;
  FaultsPaused& operator=(const FaultsPaused&) = delete;
};

// The call counter of one host service, made once for each table entry.
struct ServiceCounter {
  std::string name;
  uint64_t calls = 0;
};
ServiceCounter& CounterOf(const char* service);
// Each service of the host table calls this before it runs: the code the
// call answers instead, or nullopt.
std::optional<int32_t> FailCall(ServiceCounter& counter);
// The host calls this before it makes a handle for the add-on (`what`: "text
// handle of part #2 section PRSC"); false when this one cannot be made.
bool AllocationSucceeds(const std::string& what);

struct FaultCensus {
  uint64_t calls = 0;
  std::vector<std::pair<std::string, uint64_t>> callsByService;  // services called, by name
  uint64_t allocations = 0;
  std::optional<uint64_t> fileOperations;  // with the file fault shim
  uint64_t struck = 0;                     // faults that struck (the shim's included)
};
FaultCensus Census();
// "census: 1234 host calls, 56 file write operations, 7 handles" and one line
// per service.
std::string CensusText();

// ---- The file fault shim -----------------------------------------------------------

// Whether the shim is loaded into this process.
bool FileShimLoaded();
// Whether it is loaded and holds the plan this host gave it: the host ran
// itself again with the shim (RestartWithFileShim).
bool FileShimReady();
// Sets the shim's plan into the environment and runs this program again with
// the shim preloaded (from the folder of the executable). Returns only when
// that cannot be done, with *error saying why (on Windows: there is no shim).
void RestartWithFileShim(char** argv, const FaultPlan& plan, std::string* error);
// Routes the shim's lines into the installed log.
void AttachFileShim();

}  // namespace merivo::host
