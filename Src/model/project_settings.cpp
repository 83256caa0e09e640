#include "project_settings.h"

#include <vector>

#include "records.h"

namespace mv {

SettingsFitted settingsFitted;

namespace {

// The data folder for a side whose stored folder is `stored`; `replaced`
// tells whether a stored location gave way to another.
Location FitFolder(const Location& stored, const Location& project, const Location& ownFolder, bool& replaced) {
  replaced = false;
  const bool haveOwn = ownFolder.IsUsable();
  if (stored.IsEmpty()) return haveOwn ? ownFolder : stored;
  if (!stored.IsUsable()) {
    replaced = haveOwn;
    return haveOwn ? ownFolder : stored;
  }
  if (stored.IsWithin(project)) return stored.IsFolder() || !haveOwn ? stored : ownFolder;
  Location counterpart = ProjectCounterpart(stored, project, true);
  if (counterpart.IsUsable()) {
    replaced = true;
    return counterpart;
  }
  if (stored.IsFolder() || !haveOwn) return stored;
  replaced = true;
  return ownFolder;
}

}  // namespace

Location ProjectCounterpart(const Location& stored, const Location& project, bool wantFolder) {
  if (!stored.IsUsable() || !project.IsUsable() || stored.IsWithin(project)) return Location();
  std::vector<Name> names;  // the stored path's names, last first
  Location rest = stored;
  for (Name name; rest.GetLastLocalName(name) && rest.DeleteLastLocalName();) names.push_back(name);
  // The longest run first: a copy keeps the original's layout, and a deeper
  // match is the more certain one.
  for (size_t count = names.size(); count > 0; --count) {
    Location candidate = project;
    bool built = true;
    for (size_t k = count; k > 0 && built; --k) built = candidate.AppendToLocal(names[k - 1]);
    if (built && (wantFolder ? candidate.IsFolder() : candidate.IsFile())) return candidate;
  }
  return Location();
}

void FitSettingsToProject(const Location& project, const Location& ownFolder) {
  settingsFitted = SettingsFitted();
  costLinks.dataFolder = FitFolder(costLinks.dataFolder, project, ownFolder, settingsFitted.costFolder);
  avaLinks.dataFolder = FitFolder(avaLinks.dataFolder, project, ownFolder, settingsFitted.avaFolder);
  for (AVADefFileRec& def : avaLinks.defFiles) {
    Location counterpart = ProjectCounterpart(def.fileLocation, project, false);
    if (!counterpart.IsUsable()) continue;
    def.fileLocation = counterpart;
    ++settingsFitted.definitionFiles;
  }
}

}  // namespace mv
