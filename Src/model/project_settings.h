// Stored settings fitted to the project they are loaded in. The settings
// block names the data folders and definition files by full path, and it
// travels with a copy of the project: left as they are, the copy would read
// and write the original's files. So, after loading, a stored location
// outside the project gives way to the project's own entry of that name.
#pragma once

#include <cstddef>

#include "base/location.h"

namespace mv {

// What the fitting put in place of stored locations, for the dialogs to tell
// the user.
struct SettingsFitted {
  bool costFolder = false;     // costLinks.dataFolder is not the stored one
  bool avaFolder = false;      // avaLinks.dataFolder is not the stored one
  size_t definitionFiles = 0;  // definition files replaced by the project's own
};

extern SettingsFitted settingsFitted;

// The project's own entry for a location outside `project`: the longest
// trailing run of its names that, appended to `project`, names a folder
// (`wantFolder`) or a file there. Empty when there is none, and for a
// location inside the project or not usable.
Location ProjectCounterpart(const Location& stored, const Location& project, bool wantFolder);

// Fits costLinks, avaLinks and their definition files, as loaded, to
// `project` (the folder that holds the project's own data folder; empty when
// it is not known) and `ownFolder` (that data folder; empty when the project
// has none), and records in settingsFitted what it replaced. A side's folder:
// - inside the project: kept while it is a folder, else the own folder;
// - outside it: the project's counterpart of it; without one, kept while it
//   is a folder (shared on purpose) or when the project has no folder of its
//   own, else the own folder;
// - empty, or not usable (through ".." or not a full path): the own folder;
//   without one it stays, and the dialog asks the user for a folder.
// A definition file outside the project gives way to its counterpart, and
// stays without one (shared on purpose). One not usable stays as stored and
// is never read: it is there for the user to see and replace.
void FitSettingsToProject(const Location& project, const Location& ownFolder);

}  // namespace mv
