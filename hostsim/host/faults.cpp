/*
 * Makes chosen host calls, handle allocations and file writes fail, and counts them all so that a
 * run can be repeated with another one failing. The parsers and the project's faults.ini fill a
 * FaultPlan, InstallFaults puts it into one process-wide state, and FailCall and
 * AllocationSucceeds compare their running counts with it. File writes are failed by a shim
 * library that has to be preloaded, so the host restarts itself with the plan's file faults in
 * environment variables. The census at the end joins the counts kept here with those of the shim.
 */
#include "faults.h"

#include <merivo/host_table.h>
#include <merivo/result_codes.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "../shim/fault_shim.h"
#include "host_paths.h"
#include "text.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

// The counts cover only what happens while paused is 0. paused is a depth, not a flag, so that
// pauses can nest.
struct FaultState {
  FaultPlan plan;
  std::ostream* log = nullptr;
  uint64_t calls = 0;
  uint64_t allocations = 0;
  uint64_t struck = 0;
  int paused = 0;
  std::deque<ServiceCounter> counters;  // stable addresses
};

// Built at its first use, so it also works when called while other static objects are still being
// set up.
FaultState& State() {
  static FaultState state;
  return state;
}

// Flushed line by line, so the report is out even if the failure it announces brings the session
// down. Without a log it does nothing.
void Report(const std::string& line) {
  if (State().log) *State().log << line << '\n' << std::flush;
}

// The names are expanded from the host table's own macro list, so a service added there is
// accepted here without a change.
bool IsServiceName(std::string_view name) {
  static const std::vector<std::string_view> names = {
#define MV_SERVICE_NAME(index, name, result, params) #name,
      MV_HOST_FUNCTIONS(MV_SERVICE_NAME)
#undef MV_SERVICE_NAME
  };
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Answers at least one part, even for empty text, and keeps empty parts: "3::X" gives "3", "" and
// "X". The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

// Takes digits only, without sign or blanks. The limit of 19 digits rules out overflow: nineteen
// nines still fit into 64 bits, while a number of twenty digits may not.
std::optional<uint64_t> ParseCount(std::string_view text, bool zeroAllowed, std::string* error, const char* what) {
  uint64_t value = 0;
  bool ok = !text.empty() && text.size() <= 19;
  for (char c : text) ok = ok && c >= '0' && c <= '9';
  if (ok) {
    for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!ok || (!zeroAllowed && value == 0)) {
    if (error)
      *error = std::string(what) + " must be a number" + (zeroAllowed ? "" : " from 1") + ", not '" +
               std::string(text) + "'";
    return std::nullopt;
  }
  return value;
}

// A fault written N[:...] as `form` says, in at most `most` parts: its parts,
// and N, a count from 1; false with *error for anything else.
bool SplitFault(std::string_view text, const char* form, std::size_t most, std::vector<std::string_view>* parts,
                uint64_t* nth, std::string* error) {
  *parts = SplitColons(text);
  // Only too many parts are refused here. There is always a first part, so empty text fails below
  // as a bad N.
  if (parts->size() > most) {
    if (error) *error = std::string(form) + ", not '" + std::string(text) + "'";
    return false;
  }
  std::optional<uint64_t> n = ParseCount((*parts)[0], false, error, "N");
  if (!n) return false;
  *nth = *n;
  return true;
}

// The last two digits are looked at first, because 11, 12 and 13 take "th" in spite of their last
// digit: 21 gives "21st", but 111 gives "111th".
std::string Ordinal(uint64_t n) {
  const uint64_t tens = n % 100;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : n % 10 == 1            ? "st"
                       : n % 10 == 2            ? "nd"
                       : n % 10 == 3            ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

}  // namespace

std::string FaultPlan::Describe() const {
  std::vector<std::string> parts;
  if (call) {
    parts.push_back("call " + std::to_string(call->nth) + " of " +
                    (call->service.empty() ? std::string("any service") : call->service) + " answers " +
                    ResultText(call->code));
  }
  if (write) {
    parts.push_back("file write operation " + std::to_string(write->nth) + " fails" +
                    (write->keepBytes ? " (a write keeps " + std::to_string(write->keepBytes) + " bytes)" : ""));
  }
  if (diskFull) parts.push_back("the disk is full");
  if (allocation) parts.push_back("handle " + std::to_string(*allocation) + " cannot be made");
  if (census) parts.push_back("the counts are shown at the end");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

// "3" fails the third call of any service with MV_ERR_GENERAL. An empty SERVICE or "*" also means
// any service, so "3::CODE" changes the code alone. An unknown name is refused, since such a fault
// could never strike.
std::optional<CallFault> ParseCallFault(std::string_view text, std::string* error) {
  std::vector<std::string_view> parts;
  CallFault fault;
  fault.code = MV_ERR_GENERAL;
  if (!SplitFault(text, "a call fault is N[:SERVICE][:CODE]", 3, &parts, &fault.nth, error)) return std::nullopt;
  if (parts.size() >= 2 && parts[1] != "*" && !parts[1].empty()) {
    if (!IsServiceName(parts[1])) {
      if (error) *error = "'" + std::string(parts[1]) + "' is no service of the host table";
      return std::nullopt;
    }
    fault.service = std::string(parts[1]);
  }
  if (parts.size() == 3) {
    auto code = ParseResult(parts[2]);
    if (!code) {
      if (error) *error = "'" + std::string(parts[2]) + "' is no result code";
      return std::nullopt;
    }
    fault.code = *code;
  }
  return fault;
}

// K may be 0, unlike N: "4:10" fails the fourth operation and keeps ten bytes, and "4" leaves
// keepBytes at its default.
std::optional<WriteFault> ParseWriteFault(std::string_view text, std::string* error) {
  std::vector<std::string_view> parts;
  WriteFault fault;
  if (!SplitFault(text, "a write fault is N[:K]", 2, &parts, &fault.nth, error)) return std::nullopt;
  if (parts.size() == 2) {
    auto keep = ParseCount(parts[1], true, error, "K");
    if (!keep) return std::nullopt;
    fault.keepBytes = *keep;
  }
  return fault;
}

std::optional<uint64_t> ParseFaultNumber(std::string_view text, std::string* error) {
  return ParseCount(text, false, error, "N");
}

// Adds to a plan that may already hold faults: what is set stays, so the caller's faults win over
// the file's, and the first of two equal keys wins over the second. A missing file is no error. On
// false, the lines before the bad one have already changed the plan.
bool LoadProjectFaults(const fs::path& project, FaultPlan& plan, std::string* error) {
  const fs::path file = project / "faults.ini";
  if (!Exists(file)) return true;
  std::ifstream in(SystemPath(file), std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    const std::size_t equals = text.find('=');
    std::string where = file.filename().string() + " line " + std::to_string(number) + ": ";
    if (equals == std::string_view::npos) {
      if (error) *error = where + "expected key = value";
      return false;
    }
    std::string key(Trim(text.substr(0, equals)));
    std::string value(Trim(text.substr(equals + 1)));
    // The parsers' message doubles as the sign of failure, so it is collected here even when the
    // caller passes no error.
    std::string why;
    if (key == "fail-call") {
      auto fault = ParseCallFault(value, &why);
      // The value is parsed before the plan is looked at, so a malformed line is reported even
      // when its fault would not be used.
      if (fault && !plan.call) plan.call = fault;
    } else if (key == "fail-write") {
      auto fault = ParseWriteFault(value, &why);
      if (fault && !plan.write) plan.write = fault;
    } else if (key == "fail-alloc") {
      auto nth = ParseFaultNumber(value, &why);
      if (nth && !plan.allocation) plan.allocation = nth;
    } else if (key == "disk-full") {
      // This key can only switch the fault on; a false value leaves a full disk set earlier as it
      // is.
      if (value == "true" || value == "yes" || value == "on" || value == "1") {
        plan.diskFull = true;
      } else if (value != "false" && value != "no" && value != "off" && value != "0") {
        why = "disk-full is true or false, not '" + Cp1252ToUtf8(value) + "'";
      }
    } else {
      why = "unknown key '" + Cp1252ToUtf8(key) + "'";
    }
    if (!why.empty()) {
      if (error) *error = where + why;
      return false;
    }
  }
  return true;
}

// Counting starts again from here, so N in the plan is relative to the installation. The log is
// kept as a pointer and must live as long as faults can be reported.
void InstallFaults(const FaultPlan& plan, std::ostream* log) {
  State().plan = plan;
  State().log = log;
  ResetFaultCounts();
}

const FaultPlan& InstalledFaults() { return State().plan; }

void ResetFaultCounts() {
  FaultState& state = State();
  state.calls = 0;
  state.allocations = 0;
  state.struck = 0;
  // The entries are set to zero, not removed, because callers may hold references from CounterOf.
  for (ServiceCounter& counter : state.counters) counter.calls = 0;
}

// Finds or adds the counter of a service. The reference stays valid while others are added, as a
// deque does not move its elements when it grows at the end, so a caller can look it up once and
// pass it to every FailCall.
ServiceCounter& CounterOf(const char* service) {
  auto& counters = State().counters;
  auto it = std::find_if(counters.begin(), counters.end(), [&](const ServiceCounter& c) { return c.name == service; });
  if (it != counters.end()) return *it;
  counters.push_back(ServiceCounter{service, 0});
  return counters.back();
}

FaultsPaused::FaultsPaused() { ++State().paused; }
FaultsPaused::~FaultsPaused() { --State().paused; }

// Nothing means that the service should run; a code is to be answered in its place. Paused calls
// are not counted, so they do not shift N.
std::optional<int32_t> FailCall(ServiceCounter& counter) {
  FaultState& state = State();
  if (state.paused) return std::nullopt;
  ++state.calls;
  ++counter.calls;
  const std::optional<CallFault>& fault = state.plan.call;
  if (!fault) return std::nullopt;
  const bool any = fault->service.empty();
  if (!any && fault->service != counter.name) return std::nullopt;
  // N counts all calls when no service is named, otherwise those of that service. With "2:X" and
  // the calls A, X, X, the third call is struck, as the second of X. The test is for equality, so
  // later calls run again.
  if ((any ? state.calls : counter.calls) != fault->nth) return std::nullopt;
  ++state.struck;
  Report("fault: host call " + std::to_string(state.calls) + ", the " + Ordinal(counter.calls) + " of " + counter.name +
         ", answers " + ResultText(fault->code) + " instead of running");
  return fault->code;
}

// Works like FailCall with a single count: only the handle with the planned number fails, and
// while paused each one succeeds uncounted.
bool AllocationSucceeds(const std::string& what) {
  FaultState& state = State();
  if (state.paused) return true;
  ++state.allocations;
  if (!state.plan.allocation || *state.plan.allocation != state.allocations) return true;
  ++state.struck;
  Report("fault: handle " + std::to_string(state.allocations) + " cannot be made (out of memory): " + what);
  return false;
}

// ---- The file fault shim ---------------------------------------------------------------------------

#ifndef _WIN32
namespace {

// Searches the libraries loaded with the process, preloaded ones included, so the host needs no
// link to the shim. Null when the name is not there.
template <typename Fn>
Fn ShimFunction(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

void ShimReport(const char* line) { Report(line); }

// Set just before the restart and inherited by the new process, where it stops a second restart.
// Without it a shim that fails to load would restart the host forever.
constexpr const char* kRestarted = "MERIVO_FAULT_SHIM_RESTARTED";

bool Restarted() {
  const char* restarted = std::getenv(kRestarted);
  return restarted && std::string(restarted) == "1";
}

}  // namespace

bool FileShimLoaded() { return ShimFunction<MerivoFaultShimAttachFn>(MERIVO_FAULT_SHIM_ATTACH) != nullptr; }

// Being loaded is not enough: the plan's file faults reach the shim through variables that are set
// on the restart.
bool FileShimReady() { return FileShimLoaded() && Restarted(); }

// Returns only on failure, with the reason in *error. The loader reads LD_PRELOAD when a program
// starts, hence the restart; it discards everything in memory, and only the arguments and the
// environment carry over.
void RestartWithFileShim(char** argv, const FaultPlan& plan, std::string* error) {
  if (Restarted()) {
    if (error) *error = "the file fault shim did not load into the restarted host";
    return;
  }
  std::error_code ec;
  // The link names the running executable itself, whereas argv[0] may be a bare name or a relative
  // path.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    if (error) *error = "cannot find the host's own executable: " + ec.message();
    return;
  }
  fs::path shim = self.parent_path() / "libmerivo-fault-shim.so";
  if (!fs::is_regular_file(shim, ec)) {
    if (error) *error = "file faults need the file fault shim " + shim.string() + ", which is not there";
    return;
  }
  // The shim goes before libraries that were already preloaded, so its functions are found first.
  std::string preload = shim.string();
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // Written as N:K, so the fourth operation keeping ten bytes is "4:10". Without a write fault the
  // variable is removed, as an inherited one would still reach the shim.
  if (plan.write) {
    setenv("MERIVO_FAULT_WRITE",
           (std::to_string(plan.write->nth) + ":" + std::to_string(plan.write->keepBytes)).c_str(), 1);
  } else {
    unsetenv("MERIVO_FAULT_WRITE");
  }
  setenv("MERIVO_FAULT_DISK_FULL", plan.diskFull ? "1" : "0", 1);
#if defined(__SANITIZE_ADDRESS__)
  // A preloaded library comes before the sanitizer's runtime, which then
  // must not insist on being first.
  std::string asan = "verify_asan_link_order=0";
  // Appended after the user's options, because the last setting of an option counts.
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
  setenv(kRestarted, "1", 1);
  execv(self.c_str(), argv);
  if (error) *error = "cannot run the host again with the file fault shim: " + std::string(std::strerror(errno));
}

void AttachFileShim() {
  if (auto attach = ShimFunction<MerivoFaultShimAttachFn>(MERIVO_FAULT_SHIM_ATTACH)) attach(&ShimReport);
}

namespace {
// No value means that there is no shim to ask, which the census tells apart from a count of 0.
std::optional<uint64_t> ShimCount(const char* name) {
  // The shim is preloaded when the process starts or not at all: its counters
  // are looked up once, not at every census (a session takes several).
  static const auto struck = ShimFunction<MerivoFaultShimCountFn>(MERIVO_FAULT_SHIM_STRUCK);
  static const auto operations = ShimFunction<MerivoFaultShimCountFn>(MERIVO_FAULT_SHIM_OPERATIONS);
  const auto count = std::strcmp(name, MERIVO_FAULT_SHIM_STRUCK) == 0        ? struck
                     : std::strcmp(name, MERIVO_FAULT_SHIM_OPERATIONS) == 0 ? operations
                                                                             : ShimFunction<MerivoFaultShimCountFn>(name);
  if (!count) return std::nullopt;
  return count();
}
}  // namespace
#else
bool FileShimLoaded() { return false; }
bool FileShimReady() { return false; }
// Answers with a reason, as a failed restart does elsewhere, so callers need no case for the
// system.
void RestartWithFileShim(char**, const FaultPlan&, std::string* error) {
  if (error) *error = "file faults need the file fault shim, which this system does not have (Linux only)";
}
void AttachFileShim() {}
namespace {
std::optional<uint64_t> ShimCount(const char*) { return std::nullopt; }
}  // namespace
#endif

// Faults struck by the shim are added to those struck here, while its operations stay without a
// value if it is not loaded. Services with a count of 0 are left out, as a reset keeps their
// entries, and the rest are sorted by name because the counters stand in order of first use.
FaultCensus Census() {
  const FaultState& state = State();
  FaultCensus census;
  census.calls = state.calls;
  census.allocations = state.allocations;
  census.struck = state.struck + ShimCount(MERIVO_FAULT_SHIM_STRUCK).value_or(0);
  census.fileOperations = ShimCount(MERIVO_FAULT_SHIM_OPERATIONS);
  for (const ServiceCounter& counter : state.counters) {
    if (counter.calls) census.callsByService.emplace_back(counter.name, counter.calls);
  }
  std::sort(census.callsByService.begin(), census.callsByService.end());
  return census;
}

std::string CensusText() {
  FaultCensus census = Census();
  std::ostringstream out;
  out << "census: " << census.calls << " host calls, ";
  if (census.fileOperations) {
    out << *census.fileOperations << " file write operations, ";
  } else {
    out << "file write operations not counted (no file fault shim), ";
  }
  out << census.allocations << " handles, " << census.struck << " faults struck\n";
  for (const auto& [name, calls] : census.callsByService) out << "census: " << name << " " << calls << "\n";
  return out.str();
}

}  // namespace merivo::host
