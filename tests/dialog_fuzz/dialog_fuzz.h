// The dialog fuzzer: whole sessions of the add-on in-process, against the
// simulated host's services and the platform's dialog manager, in which a
// random user clicks, types, chooses pop-up entries and list rows in the link
// dialogs 32501 and 32502, the definition file dialog 32504 and the set
// chooser 32503, answers their alerts, open-file and folder dialogs, and ends
// each dialog with OK or Cancel. The tables' invariants are checked before
// every event, and after every dialog the relation lists on disk must read
// back as the tables hold them.
//
// A session: a project (the sample project, alone or with relation lists of
// its own), maybe a fault (a host call or a handle that fails, a preference
// store that fails), the entry points, a few menu commands and service calls
// (each service call a dialog run), and the unload. Every choice comes from a
// Choices: the bytes of a fuzz input, or a seeded generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/location.h"
#include "faults.h"

namespace mv::fuzz {

class Choices {
 public:
  static Choices FromBytes(const uint8_t* data, std::size_t size);
  // `length` bytes of a generator seeded with `seed`.
  static Choices FromSeed(uint64_t seed, std::size_t length);
  // A number from 0 to n - 1; 0 once the choices are used up.
  uint32_t Pick(uint32_t n);
  bool UsedUp() const { return next_ >= bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t next_ = 0;
};

struct Figures {
  uint64_t sessions = 0;
  uint64_t events = 0;           // events the user made
  uint64_t rejected = 0;         // ... that the dialog manager refused (a disabled item, a row not there)
  uint64_t invariantChecks = 0;  // times the invariants were checked
  uint64_t dialogs = 0;          // dialogs opened
  uint64_t answers = 0;          // alerts, open-file and folder dialogs answered
  uint64_t faultsStruck = 0;
  uint64_t scriptsReadBack = 0;        // cost property scripts read back after OK
  uint64_t findings = 0;               // sessions with a broken invariant
  uint64_t listsSetAside = 0;          // sessions in which a relation list was found unreadable and set aside
  uint64_t semicolonItemSessions = 0;  // ... in which a link to an item whose text holds ';' was saved
  uint64_t definitionFileChanges = 0;  // definition files changed by another program between two calls
  uint64_t readingsChecked = 0;        // ... after which the AVA dialog's reading was checked
  uint64_t foreignSaves = 0;           // saves of another workstation into a side's list between two calls
  uint64_t foreignSettled = 0;         // ... whose names the session took in (or deleted) after its own save
  std::map<int16_t, uint64_t> eventsByDialog;
};

class DialogFuzzer {
 public:
  // `binDir` holds the add-on's module and its resources; `sampleProject` is
  // the project folder each session starts from a copy of.
  DialogFuzzer(std::filesystem::path binDir, std::filesystem::path sampleProject);
  ~DialogFuzzer();
  DialogFuzzer(const DialogFuzzer&) = delete;
  DialogFuzzer& operator=(const DialogFuzzer&) = delete;

  // Runs one session; answers the broken invariants (none: empty). With
  // `fault` given, that plan is used instead of one chosen.
  std::vector<std::string> Run(Choices& choices, std::optional<merivo::host::FaultPlan> fault = std::nullopt);
  // The host calls the last session made (its fault included).
  uint64_t LastCalls() const { return lastCalls_; }
  // What the last session did, one line a step: a reproducer.
  const std::vector<std::string>& Trace() const { return trace_; }
  const Figures& Totals() const { return totals_; }
  // Frees the last session's steps and findings, once they were read.
  void ForgetSession();

  class User;

 private:
  // The module's tables and settings as a fresh load has them, their memory
  // given back.
  void ForgetModuleState();
  // The project folder as the sample project is.
  void LayOutProject();
  // The folders and text files the user's folder and open-file dialogs
  // offer, sorted: those of the project as a session of that variant lays it
  // out, the same in every such session, so walked once.
  struct Listing {
    std::vector<std::filesystem::path> folders, files;
  };
  const Listing& ProjectListing(uint32_t variant);
  // Checks the invariants; a problem is noted as "<where>[ <dialog>]: ...".
  void Check(const char* where, int16_t dialog = 0);
  // Another program changes, deletes or spoils a definition file between two
  // calls of the host.
  void ChangeDefinitionFiles(Choices& choices);
  // Before the first event of dialog `dialog`: after the definition files
  // changed, the AVA dialog's new reading left every link on its item.
  void CheckLinksAfterReading(int16_t dialog);
  // Another workstation's line is settled once the session has taken its
  // name in, also in the middle of a call.
  void SettleForeignLineTakenIn();

  std::filesystem::path binDir_;
  std::filesystem::path sample_;
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> sampleFolders_;                      // relative to the project
  std::vector<std::pair<std::filesystem::path, std::string>> sampleFiles_;  // ... with their bytes
  std::map<uint32_t, Listing> listings_;
  std::unique_ptr<User> user_;
  std::vector<std::string> trace_;
  std::vector<std::string> problems_;
  Figures totals_;
  uint64_t lastCalls_ = 0;
  bool setAside_ = false;
  std::size_t semicolonItems_ = 0;
  // The AVA links' lines when a definition file last changed, until the AVA
  // dialog has read the files again.
  std::optional<std::vector<std::string>> linkLines_;
  // Another workstation's line in a side's list, until the session holds
  // its name (or the user deleted it).
  struct ForeignLine {
    bool costSide;
    Location file;
    std::string name, line;
  };
  std::optional<ForeignLine> foreign_;
};

}  // namespace mv::fuzz
