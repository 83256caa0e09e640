// A project for the cost link dialog, run in-process against the simulated
// host and the platform's dialog manager, with the add-on's own resources and
// a user that plays events and checks in order.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "dialogs/cost_link_dialog.h"
#include "dialogs/cost_rows.h"
#include "frame/addon_state.h"
#include "frame/first_use.h"
#include "frame/service_call.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "host_project.h"
#include "model/records.h"
#include "propertyobjects/property_objects.h"

namespace mv::test {

namespace plat = merivo::platform;
using Event = plat::DialogEvent;

// Events and checks, in order; then no more input (the dialog manager then
// clicks Cancel). Alerts and folder dialogs take the answers given, else the
// alert's last button and a cancelled folder dialog.
class ScriptedUser : public plat::DialogUser {
 public:
  void Do(Event event) { steps_.push_back({event, nullptr}); }
  void Check(std::function<void(int16_t dialog)> check) { steps_.push_back({std::nullopt, std::move(check)}); }
  void AnswerAlertWith(int16_t button) { alertAnswers_.push_back(button); }
  void AnswerFolderWith(std::optional<std::filesystem::path> folder) {
    folderAnswers_.push_back(folder ? std::optional<std::u16string>(folder->u16string()) : std::nullopt);
  }
  void Clear() { *this = ScriptedUser(); }

  std::optional<Event> NextEvent(int16_t dialog) override {
    ++eventsAsked;
    while (!steps_.empty()) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      if (step.check) {
        step.check(dialog);
        continue;
      }
      return step.event;
    }
    return std::nullopt;
  }
  int16_t AnswerAlert(const plat::AlertRequest& alert) override {
    alerts.push_back(alert.alertId);
    alertTexts.push_back(alert.text);
    if (alertAnswers_.empty()) return static_cast<int16_t>(alert.buttons.size());
    int16_t answer = alertAnswers_.front();
    alertAnswers_.pop_front();
    return answer;
  }
  std::optional<std::u16string> AnswerOpenFile(const plat::OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> AnswerFolder(const std::u16string& preset) override {
    folderPresets.push_back(preset);
    if (folderAnswers_.empty()) return std::nullopt;
    auto answer = folderAnswers_.front();
    folderAnswers_.pop_front();
    return answer;
  }
  void Rejected(const std::string& reason) override { rejected.push_back(reason); }

  int eventsAsked = 0;
  std::vector<int16_t> alerts;
  std::vector<std::u16string> alertTexts;
  std::vector<std::u16string> folderPresets;
  std::vector<std::string> rejected;

 private:
  struct Step {
    std::optional<Event> event;
    std::function<void(int16_t)> check;
  };
  std::deque<Step> steps_;
  std::deque<int16_t> alertAnswers_;
  std::deque<std::optional<std::u16string>> folderAnswers_;
};

// Entry indices of set 1 (DIN 276) and the positions of pop-up 18 (groups 3
// and 4, a separator between them). Entry 6 (340) has no component and is not
// listed; entries 3 and 4 share their label. A component names the code of
// its unit (a kind-2 entry); the set has no unit "lfm".
constexpr int32_t kEntry310 = 1, kEntry320 = 2, kEntry331 = 3, kEntry332 = 4, kEntry333 = 5, kEntry340 = 6,
                  kEntry410 = 7;
inline const std::string kLongLabel(200, 'L');

inline std::string ListData() {
  return "set DIN 276\n"
         "1 310 Baugrube\n"
         "1 320 Gründung\n"
         "1 331 Mauerwerk\n"
         "1 332 Mauerwerk\n"
         "1 333 " + kLongLabel + "\n"
         "1 340 Innenwände\n"
         "1 410 Abwasser\n"
         "3 310.10 310 m3\n"
         "3 320.10 320 m3\n"
         "3 331.10 331 m2\n"
         "3 332.10 332 m2\n"
         "3 333.10 333 m2\n"
         "3 410.10 410 lfm\n"
         "2 m2 Quadratmeter\n"
         "2 m3 Kubikmeter\n"
         "set Ausbau\n"
         "1 610 Ausstattung\n"
         "3 610.10 610 St\n"
         "set Leer\n"
         "1 710 Ohne Komponente\n";
}

// Quantity field numbers 3 (Wall surface, side A), 17 (Floor area) and 23
// (Roof surface) are rows 2, 16 and 22.
inline const char kRelationList[] =
    "DIN 276\r\n"
    "Aussenwand;3;3;1.00\r\n"
    "Aussenwand;1;17;2.00\r\n"
    "Dach;7;23;1.50\r\n";

// The add-on's globals as a freshly loaded module has them.
inline void ResetAddOnGlobals() {
  ResetAddOnState();
  nameCounter = 0;
  costLinks = LinkCostPropertiesRec();
  avaLinks = LinkAVAPropertiesRec();
  deletedObjects.clear();
  quantityFields.clear();
}

// The host started on the project written so far, the module's resources,
// `user` answering the dialogs, and the first use run.
inline void StartDialogProject(HostProject& project, plat::DialogUser& user) {
  project.Start();
  UseModuleResources(std::filesystem::path(MERIVO_TEST_BIN_DIR) / "merivo.so");
  plat::SetDialogUser(&user);
  EnsureFirstUseInit();
}

inline void StopDialogProject() {
  plat::SetDialogUser(nullptr);
  CloseResources();
}

class CostDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAddOnGlobals();
    project_.Write("listdata.txt", ListData());
    project_.Write("Merivo Data/CostRelations.txt", kRelationList);
    project_.MakeFolder("Other");
    StartDialogProject(project_, user_);
  }

  void TearDown() override { StopDialogProject(); }

  // The reading of the first service call, then the dialog on `text`.
  bool Open(UniString& text, bool readLists = true) {
    if (readLists) ReadRelationListsAndDefinitionFiles();
    return OpenCostLinkDialog(text);
  }
  bool Open(const char16_t* name) {
    UniString text(name);
    return Open(text);
  }

  static std::u16string Status() { return plat::StatusLine(cost::kDialog).value_or(u"(none)"); }
  static std::u16string StatusText(uint16_t code) {
    UniString text;
    if (!GetResourceString(cost::kStatusList, code, text)) return u"(missing)";
    return text.Units();
  }
  static plat::ListState List(int16_t item) { return plat::QueryItem(cost::kDialog, item)->list; }
  static std::u16string Cell(int16_t list, int16_t row, int16_t column) {
    plat::ListState l = List(list);
    if (row < 1 || static_cast<size_t>(row) > l.rows.size()) return u"(no row)";
    const auto& cells = l.rows[static_cast<size_t>(row) - 1].cells;
    return static_cast<size_t>(column) <= cells.size() ? cells[static_cast<size_t>(column) - 1].text : u"";
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const auto& row : List(cost::kNamesList).rows) names.push_back(row.cells.empty() ? u"" : row.cells[0].text);
    return names;
  }
  static int32_t Value(int16_t item) { return plat::ItemLong(cost::kDialog, item); }

  // The cost relations as (name, entry, field row, factor) texts, for messages.
  static std::vector<std::string> Relations() {
    std::vector<std::string> out;
    for (const CostRelationRec& r : costLinks.relations) {
      char factor[32];
      std::snprintf(factor, sizeof factor, "%.2f", r.factor);
      out.push_back(r.objectName.ToUtf8() + ";" + std::to_string(r.costEntry) + ";" +
                    std::to_string(r.quantityField) + ";" + factor);
    }
    return out;
  }

  bool PartExists(const std::u16string& name) {
    for (const auto& part : project_.Host().LibParts())
      if (part.name == name) return true;
    return false;
  }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(project_.Folder() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  HostProject project_;
  ScriptedUser user_;
};

}  // namespace mv::test
