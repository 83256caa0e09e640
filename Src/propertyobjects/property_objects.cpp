#include "property_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/resources.h"
#include "list_data_entries.h"
#include "model/item_index.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_ids.h"
#include "model/resource_texts.h"
#include "script_format.h"
#include "script_text.h"

namespace mv {

int32_t nameCounter = 0;

namespace {

constexpr uint16_t kRoomIcon = 32608;

// The 13 "already requested" flags of one script.
class ParameterRequests {
 public:
  // Appends the request lines a room quantity field needs, each parameter at
  // most once per script. A name directly followed by '_' in the expression
  // is only the start of a longer name; only its first occurrence is tested.
  void Add(const MengenfeldRec& field, UniString& script) {
    if (field.elementIcon != kRoomIcon) return;
    const UniString& expression = field.expression;
    for (size_t i = 0; i < kElementParameterCount; ++i) {
      if (requested_[i]) continue;
      const UniString& name = resourceTexts.elementParameterNames[i];
      if (!scriptlines::RequestsParameter(expression, name)) continue;
      requested_[i] = true;
      script.Append(scriptlines::RequestLines(name));
    }
  }

 private:
  bool requested_[kElementParameterCount] = {};
};

// The set line. false when the set cannot be read, or when its name cannot
// stand in a script as it is: changed, it would name another set.
bool SetLine(int32_t set, UniString& script) {
  std::string setName;
  if (!ScriptSetName(set, setName)) return false;
  script = scriptlines::SetLines(setName);
  return true;
}

// The comment line that names a relation left out of the script; its texts
// are made safe, so that it stays one comment line without a double quote.
void AppendLeftOut(UniString& script, const UniString& what) {
  script.Append(scriptlines::LeftOutLine(ScriptSafe(what)));
}

uint32_t leftOutByLastGeneration = 0;

// The add-on's own location object for a library part record.
struct OwnLocation {
  explicit OwnLocation(const Location& location) : path(location.FullPath()) {
    object.path = reinterpret_cast<const MvChar16*>(path.ToCStr());
    object.destroy = nullptr;
  }
  UniString path;
  MvLocationObject object{};
};

MvLibPartRecord PartRecord(const UniString& name) {
  MvLibPartRecord record{};
  record.typeCode = MV_LIBPART_TYPE_PROPERTY;
  size_t n = std::min<size_t>(name.Length(), MV_LIBPART_NAME_UNITS);
  for (size_t i = 0; i < n; ++i) record.name[i] = name[i];
  return record;
}

using ScriptBuilder = bool (*)(const UniString&, UniString&, uint32_t*);

bool Generate(const UniString& name, const Location& folder, bool creationFlag, ScriptBuilder build) {
  leftOutByLastGeneration = 0;
  if (name.IsEmpty() || !FitsDataFolder(name, folder)) return false;
  UniString script;
  uint32_t leftOut = 0;
  if (!build(name, script, &leftOut)) return false;
  leftOutByLastGeneration = leftOut;
  Location location = folder;
  if (!location.AppendToLocal(Name(name))) return false;

  OwnLocation own(location);
  MvLibPartRecord record = PartRecord(name);
  size_t idLength = std::min(resourceTexts.builtInPartIdText.size(), sizeof record.parentId - 1);
  std::memcpy(record.parentId, resourceTexts.builtInPartIdText.data(), idLength);
  record.location = &own.object;

  int32_t found = SearchLibPart(record);
  bool exists = found == 0;
  if (found == ErrLibPartNotFound) {
    record.creationFlag = creationFlag ? 1 : 0;
    found = CreateLibPart(record);
  }
  if (found != 0) {
    DestroyHostLocation(record, &own.object);
    return false;
  }

  MvLibPartSectionHeader header{};
  header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
  int32_t outcome;
  if (exists) {
    outcome = UpdateLibPartSection(record.index, header, script.ToCStr());
  } else {
    // The part is saved even when the section was refused, so that the host
    // ends its creation; the refusal is still the outcome.
    int32_t added = AddLibPartSection(header, script.ToCStr());
    outcome = SaveLibPart(record);
    if (added != 0) outcome = added;
  }
  DestroyHostLocation(record, &own.object);
  return outcome == 0;
}

}  // namespace

bool ScriptSetName(int32_t set, std::string& name) {
  MvListDataSetRecord record{};
  record.setIndex = set;
  if (GetListDataSet(record) != 0) return false;
  name.assign(record.name, strnlen(record.name, sizeof record.name));
  return FitsScriptString(name);
}

UniString AVALeftOutText(const AVARelationRec& r, const AVAItemRec* item) {
  if (item)
    return UniString::Printf("the factor of item %T in %T is not a number: %T", &AVAItemDisplayText(*item),
                             &r.fileName, &item->factorText);
  std::string occurrence = std::to_string(r.itemOccurrence);  // a long may be 32 bits
  return UniString::Printf("no item %s (counted from 0) in %T", occurrence.c_str(), &r.fileName);
}

UniString CostLeftOutText(const std::string& entryCode, const std::string& componentCode, bool finiteFactor) {
  UniString code = UniString::FromCodePage(entryCode), component = UniString::FromCodePage(componentCode);
  const char* why = finiteFactor ? "a code holds a quote or a control character" : "its factor is not a number";
  return UniString::Printf("entry %T (component %T): %s", &code, &component, why);
}

bool BuildAVAPropertyScript(const UniString& name, UniString& script, uint32_t* leftOut) {
  if (leftOut) *leftOut = 0;
  if (!SetLine(avaLinks.listDataSet, script)) return false;
  ParameterRequests requests;
  for (const AVARelationRec& r : RelationsOf(avaLinks.relations, name)) {
    // A relation without a quantity field row gives no lines.
    if (r.quantityField >= quantityFields.size()) continue;
    const AVAItemRec* item = FindAVAItem(r.fileName, r.itemOccurrence);
    // Only a plain decimal number becomes the multiplier: any other text of
    // a definition file could change the quantity or end the line. Such a
    // relation (and one whose item is gone) is left out, named in a comment.
    std::optional<UniString> multiplier = item ? ScriptNumber(item->factorText) : std::nullopt;
    if (!multiplier) {
      AppendLeftOut(script, AVALeftOutText(r, item));
      if (leftOut) ++*leftOut;
      continue;
    }
    UniString display = ScriptSafe(AVAItemDisplayText(*item));
    const MengenfeldRec& field = quantityFields[r.quantityField];
    requests.Add(field, script);
    script.Append(scriptlines::AVARelationLines(display, field.expression, *multiplier));
  }
  return true;
}

bool BuildCostPropertyScript(const UniString& name, UniString& script, uint32_t* leftOut) {
  if (leftOut) *leftOut = 0;
  int32_t set = costLinks.listDataSet;
  if (!SetLine(set, script)) return false;
  ParameterRequests requests;
  for (const CostRelationRec& r : RelationsOf(costLinks.relations, name)) {
    // A relation without a quantity field row gives no lines, nor one whose
    // entries the set does not have.
    if (r.quantityField >= quantityFields.size()) continue;
    int32_t component = FindComponentEntry(set, r.costEntry);
    std::string componentCode, entryCode;
    if (!GetListDataEntryCode(kComponentEntryKind, set, component, componentCode)) continue;
    if (!GetListDataEntryCode(kCostEntryKind, set, r.costEntry, entryCode)) continue;
    // A code changed to fit a string literal would name another entry, and
    // the script reader could not find it again; a factor that is not a
    // finite number is no quantity. Such a relation is left out, named in a
    // comment.
    if (!FitsScriptString(componentCode) || !FitsScriptString(entryCode) || !std::isfinite(r.factor)) {
      AppendLeftOut(script, CostLeftOutText(entryCode, componentCode, std::isfinite(r.factor)));
      if (leftOut) ++*leftOut;
      continue;
    }
    const MengenfeldRec& field = quantityFields[r.quantityField];
    requests.Add(field, script);
    script.Append(scriptlines::CostRelationLines(componentCode, entryCode, field.expression, r.factor, field.number));
  }
  return true;
}

bool GenerateAVAPropertyObject(const UniString& name, const Location& folder) {
  return Generate(name, folder, true, &BuildAVAPropertyScript);
}

bool GenerateCostPropertyObject(const UniString& name, const Location& folder) {
  return Generate(name, folder, false, &BuildCostPropertyScript);
}

uint32_t RelationsLeftOutByLastGeneration() { return leftOutByLastGeneration; }

bool IsObjectNameFree(const UniString& name, bool costSide) {
  // A name that cannot be a file name in the side's data folder is never free.
  if (!FitsDataFolder(name, costSide ? costLinks.dataFolder : avaLinks.dataFolder)) return false;
  for (const DeletedPORec& d : deletedObjects)
    if (IsDeletedHere(d, name, costSide)) return true;
  MvLibPartRecord record = PartRecord(name);
  int32_t result = SearchLibPart(record);
  DestroyHostLocation(record, nullptr);
  return result == ErrLibPartNotFound;
}

bool MakeNewObjectName(UniString& name, bool costSide) {
  UniString prefix;
  if (!GetResourceString(kTextListId, kObjectNamePrefixItem, prefix)) prefix.Clear();
  if (nameCounter < 0) return false;
  for (;;) {
    UniString candidate = UniString::Printf("__%T_%ld__", &prefix, static_cast<long>(nameCounter));
    // A folder too deep for this name is too deep for every later one.
    if (!FitsDataFolder(candidate, costSide ? costLinks.dataFolder : avaLinks.dataFolder)) return false;
    // Past the largest number the counter turns negative and stays there.
    nameCounter = static_cast<int32_t>(static_cast<uint32_t>(nameCounter) + 1u);
    if (IsObjectNameFree(candidate, costSide)) {
      name = candidate;
      return true;
    }
    if (nameCounter < 0) return false;
  }
}

}  // namespace mv
