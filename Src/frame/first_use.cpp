/*
 * Fills the resource texts, quantity fields, list data set and data folder that the cost and AVA
 * links start from, then loads the settings and fits them to the project. EnsureFirstUseInit is
 * the gate: it starts the work while addOn.firstUsePending is set and leaves it alone after a run
 * that ended without an exception. The outcome stays in the addOn flags, which StoreAddOnSettings
 * reads, so settings from a first use that is pending or failed are not written.
 */
#include "first_use.h"

#include <cstring>

#include "addon_state.h"
#include "base/debug.h"
#include "base/guid.h"
#include "base/number.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/list_data_sets.h"
#include "model/project_settings.h"
#include "model/records.h"
#include "model/settings.h"

namespace mv {
namespace {

struct ElementType {
  const char16_t* name;
  uint16_t icon;
};

constexpr ElementType kElementTypes[] = {
    {u"", 32600},      {u"Wall", 32603},   {u"Beam", 32612}, {u"Column", 32625},
    {u"Slab", 32607},  {u"Room", 32608},   {u"Roof", 32609}, {u"Window", 32604},
    {u"Door", 32605},  {u"Fill", 32614},   {u"Shell", 32627}, {u"Skylight", 32628},
};

// The texts of list 32600 and the fixed list 32603 that first use needs. On
// the first one that cannot be read, says which and answers false.
bool ReadFirstUseTexts(UniString& dataFolderName, std::string& setName) {
  auto missing = [](int32_t listId, int32_t item) {
    DebugPrint("Merivo: first use stopped: string list %d item %d cannot be read\n", static_cast<int>(listId),
               static_cast<int>(item));
    return false;
  };
  resourceTexts.groupPrefix1.clear();
  resourceTexts.groupPrefix2.clear();
  if (!GetResourceString8(kTextListId, kGroupPrefix1Item, resourceTexts.groupPrefix1, 31))
    return missing(kTextListId, kGroupPrefix1Item);
  if (!GetResourceString8(kTextListId, kGroupPrefix2Item, resourceTexts.groupPrefix2, 31))
    return missing(kTextListId, kGroupPrefix2Item);
  if (!GetResourceString(kTextListId, kDataFolderNameItem, dataFolderName))
    return missing(kTextListId, kDataFolderNameItem);
  // List items count from 1 and the array from 0, so name i comes from item i + 1.
  for (size_t i = 0; i < kElementParameterCount; ++i) {
    int32_t item = static_cast<int32_t>(i + 1);
    resourceTexts.elementParameterNames[i].Clear();
    if (!GetResourceString(kParameterNameListId, item, resourceTexts.elementParameterNames[i]))
      return missing(kParameterNameListId, item);
  }
  if (!GetResourceString8(kTextListId, kListDataSetNameItem, setName, 31))
    return missing(kTextListId, kListDataSetNameItem);
  // Optional: resources that do not name a decimal mark show a point.
  std::string mark;
  // Only a lone comma selects the comma; any other text gives the point as well.
  resourceTexts.decimalMark = GetResourceString8(kTextListId, kDecimalMarkItem, mark, 2) && mark == "," ? u',' : u'.';
  return true;
}

}  // namespace

// The icon of the first table entry whose name matches, so "Wall" gives 32603; 0 for a name the
// table lacks.
uint16_t ElementIconOfType(const UniString& typeName) {
  for (const ElementType& t : kElementTypes)
    if (typeName.IsEqual(UniString(t.name), kDefaultCompareMode)) return t.icon;
  return 0;
}

// Rebuilds the table from one string list a row, items 1 to 5. A list with an unreadable item is
// skipped whole, so a row's index need not be its list id less the first id. A number text that
// does not parse counts as 0 and keeps its row.
void BuildQuantityFields() {
  quantityFields.clear();
  for (int32_t id = kFirstQuantityFieldListId; id <= kLastQuantityFieldListId; ++id) {
    MengenfeldRec row;
    std::string typeName, numberText;
    if (!GetResourceString(id, 1, row.name) || !GetResourceString(id, 2, row.secondText) ||
        !GetResourceString(id, 3, row.expression) || !GetResourceString8(id, 4, typeName, 127) ||
        !GetResourceString8(id, 5, numberText, 127))
      continue;
    row.elementIcon = ElementIconOfType(UniString::FromCodePage(typeName));
    uint32_t number = 0;
    if (!TextToUInt32(numberText, number)) number = 0;
    row.number = number;
    quantityFields.push_back(std::move(row));
  }
}

std::string MakePartIdText(const Guid& mainId, const Guid& revisionId) {
  std::string text = "{";
  text.append(GuidToText(mainId)).append("}-{").append(GuidToText(revisionId)).append("}");
  return text;
}

// Looks for the folder beside the special location, in that location's parent. `projectFolder` is
// set as soon as the parent is known, even if the search then fails; `found` is written only with
// kFound.
DataFolderSearch FindDataFolder(const UniString& folderName, Location& found, Location* projectFolder) {
  Location special;
  if (GetSpecialLocation(kDataFolderSpecialLocation, special) != 0) return DataFolderSearch::kNotFound;
  Location parent = special;
  if (!parent.DeleteLastLocalName()) return DataFolderSearch::kNotFound;
  if (projectFolder) *projectFolder = parent;
  bool matched = false;
  Name wanted(folderName);
  bool listed = parent.EnumerateFolder([&](const Name& name, bool isFolder) {
    if (!isFolder || !(name == wanted)) return true;
    matched = true;
    return false;
  });
  // Tested before `matched`, so that a folder that could not be listed is not reported as one
  // without a data folder.
  if (!listed) {
    DebugPrint("Merivo: the folder \"%s\" cannot be listed, so no data folder is set\n", parent.NativePath().c_str());
    return DataFolderSearch::kListingFailed;
  }
  if (!matched) return DataFolderSearch::kNotFound;
  Location folder = parent;
  if (!folder.AppendToLocal(wanted)) return DataFolderSearch::kNotFound;
  found = folder;
  return DataFolderSearch::kFound;
}

namespace {

void RunFirstUse() {
  UniString dataFolderName;
  std::string setName;
  // This failure returns without throwing, so the first use is not tried again and its settings
  // stay unstored.
  if (!ReadFirstUseTexts(dataFolderName, setName)) {
    addOn.firstUseFailed = true;
    return;
  }

  Guid mainId{}, revisionId{};
  GetBuiltInLibPartId(kBuiltInPartNumber, mainId, revisionId);
  resourceTexts.builtInPartIdText = MakePartIdText(mainId, revisionId).substr(0, 127);

  BuildQuantityFields();
  addOn.definitionFilesPending = true;

  int32_t set = FindListDataSet(setName);
  costLinks.listDataSet = set;
  avaLinks.listDataSet = set;

  Location folder, project;
  DataFolderSearch search =
      dataFolderName.IsEmpty() ? DataFolderSearch::kNotFound : FindDataFolder(dataFolderName, folder, &project);
  if (search == DataFolderSearch::kFound) {
    costLinks.dataFolder = folder;
    avaLinks.dataFolder = folder;
  } else if (search == DataFolderSearch::kListingFailed) {
    // Only a failed listing counts as a failure; with kNotFound the settings may still be stored.
    addOn.firstUseFailed = true;
  }

  prefsHandler.LoadSettings();

  // The settings may come from a copy of another project, or from one that
  // moved: what they name outside this project gives way to its own.
  FitSettingsToProject(project, search == DataFolderSearch::kFound ? folder : Location());
}

}  // namespace

void EnsureFirstUseInit() {
  if (!addOn.firstUsePending) return;
  // Cleared before the run, so a call that comes back here during it returns at once.
  addOn.firstUsePending = false;
  // A first use cut short by an exception runs again at the next handler
  // call; until one has run whole, no settings are stored.
  try {
    RunFirstUse();
  } catch (...) {
    addOn.firstUsePending = true;
    throw;
  }
}

// Answers 0 when it skips the store, so UnloadAddOn does not report a skipped store as an error.
int32_t StoreAddOnSettings() {
  if (addOn.firstUsePending || addOn.firstUseFailed) return 0;
  return StoreSettingsBlock(kSettingsMainVersion, kSettingsMinorVersion);
}

}  // namespace mv
