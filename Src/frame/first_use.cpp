#include "first_use.h"

#include <cstring>

#include "addon_state.h"
#include "base/guid.h"
#include "host/host_calls.h"
#include "base/number.h"
#include "host/resources.h"
#include "model/list_data_sets.h"
#include "model/records.h"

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

}  // namespace

uint16_t ElementIconOfType(const UniString& typeName) {
  for (const ElementType& t : kElementTypes)
    if (typeName.IsEqual(UniString(t.name), kDefaultCompareMode)) return t.icon;
  return 0;
}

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

bool FindDataFolder(const UniString& folderName, Location& found) {
  Location special;
  if (GetSpecialLocation(kDataFolderSpecialLocation, special) != 0) return false;
  Location parent = special;
  if (!parent.DeleteLastLocalName()) return false;
  bool matched = false;
  Name wanted(folderName);
  parent.EnumerateFolder([&](const Name& name, bool isFolder) {
    if (!isFolder || !(name == wanted)) return true;
    matched = true;
    return false;
  });
  if (!matched) return false;
  Location folder = parent;
  if (!folder.AppendToLocal(wanted)) return false;
  found = folder;
  return true;
}

void EnsureFirstUseInit() {
  if (!addOn.firstUsePending) return;
  addOn.firstUsePending = false;

  resourceTexts.groupPrefix1.clear();
  resourceTexts.groupPrefix2.clear();
  GetResourceString8(kTextListId, kGroupPrefix1Item, resourceTexts.groupPrefix1, 31);
  GetResourceString8(kTextListId, kGroupPrefix2Item, resourceTexts.groupPrefix2, 31);
  UniString dataFolderName;
  GetResourceString(kTextListId, kDataFolderNameItem, dataFolderName);
  for (size_t i = 0; i < kElementParameterCount; ++i) {
    resourceTexts.elementParameterNames[i].Clear();
    GetResourceString(kParameterNameListId, static_cast<int32_t>(i + 1), resourceTexts.elementParameterNames[i]);
  }

  Guid mainId{}, revisionId{};
  GetBuiltInLibPartId(kBuiltInPartNumber, mainId, revisionId);
  resourceTexts.builtInPartIdText = MakePartIdText(mainId, revisionId).substr(0, 127);

  BuildQuantityFields();
  addOn.definitionFilesPending = true;

  std::string setName;
  GetResourceString8(kTextListId, kListDataSetNameItem, setName, 31);
  int32_t set = FindListDataSet(setName);
  costLinks.listDataSet = set;
  avaLinks.listDataSet = set;

  Location folder;
  if (!dataFolderName.IsEmpty() && FindDataFolder(dataFolderName, folder)) {
    costLinks.dataFolder = folder;
    avaLinks.dataFolder = folder;
  }

  prefsHandler.LoadSettings();
}

}  // namespace mv
