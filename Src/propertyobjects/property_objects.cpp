#include "property_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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
      if (name.IsEmpty()) continue;
      long at = expression.FindFirst(name);
      if (at < 0) continue;
      size_t behind = static_cast<size_t>(at) + name.Length();
      if (behind < expression.Length() && expression[behind] == u'_') continue;
      requested_[i] = true;
      script.Append(UniString::Printf(
          "rrr = REQUEST (\"ASSOCLP_PARVALUE\", \"%T\", notused_nameorindex,\\\n"
          "notused_type, notused_flags, notused_dim1, notused_dim2, %T)\n",
          &name, &name));
    }
  }

 private:
  bool requested_[kElementParameterCount] = {};
};

// Whether a multiplier text reads as a number that is not finite ("nan",
// "inf", "infinity" in any case, or beyond the range of a double).
bool IsNonFiniteNumber(const UniString& text) {
  std::string bytes = text.ToCodePage();
  size_t from = bytes.find_first_not_of(" \t"), to = bytes.find_last_not_of(" \t");
  if (from == std::string::npos) return false;
  std::string_view v(bytes.data() + from, to - from + 1);
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  double value = 0;
  auto result = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (result.ptr != v.data() + v.size()) return false;
  return result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && !std::isfinite(value));
}

bool SetLine(int32_t set, UniString& script) {
  MvListDataSetRecord record{};
  record.setIndex = set;
  if (GetListDataSet(record) != 0) return false;
  std::string setName = ScriptSafe(std::string(record.name, strnlen(record.name, sizeof record.name)));
  script = UniString::Printf("database_set \"%s\"\n\n", setName.c_str());
  return true;
}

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

using ScriptBuilder = bool (*)(const UniString&, UniString&);

bool Generate(const UniString& name, const Location& folder, bool creationFlag, ScriptBuilder build) {
  if (name.IsEmpty() || !IsUsableObjectName(name)) return false;
  UniString script;
  if (!build(name, script)) return false;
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

bool BuildAVAPropertyScript(const UniString& name, UniString& script) {
  if (!SetLine(avaLinks.listDataSet, script)) return false;
  ParameterRequests requests;
  for (const AVARelationRec& r : RelationsOf(avaLinks.relations, name)) {
    // A relation without a quantity field row gives no lines.
    if (r.quantityField >= quantityFields.size()) continue;
    UniString display = ScriptSafe(GetAVAItemText(r.fileName, r.itemOccurrence));
    const MengenfeldRec& field = quantityFields[r.quantityField];
    requests.Add(field, script);
    script.Append(UniString::Printf("component \"%T\", %T, \"\", 1, \"001\", \"AVA\"\n", &display, &field.expression));
    AVAItemRec item;
    GetAVAItem(r.fileName, r.itemOccurrence, item);
    UniString multiplier = item.factorText;
    multiplier.ReplaceFirst(u',', u'.');
    // A script never holds a number that is not finite: such a multiplier is
    // left out, as for an item that is gone.
    multiplier = IsNonFiniteNumber(multiplier) ? UniString() : ScriptSafe(multiplier);
    // The expression is bracketed so that the multiplier applies to all of it.
    script.Append(UniString::Printf("ref component \"002\", \"AVA\", (%T) * %T\n", &field.expression, &multiplier));
  }
  return true;
}

bool BuildCostPropertyScript(const UniString& name, UniString& script) {
  int32_t set = costLinks.listDataSet;
  if (!SetLine(set, script)) return false;
  ParameterRequests requests;
  for (const CostRelationRec& r : RelationsOf(costLinks.relations, name)) {
    // A script never holds a factor that is not a finite number, nor a
    // relation without a quantity field row.
    if (!std::isfinite(r.factor) || r.quantityField >= quantityFields.size()) continue;
    int32_t component = FindComponentEntry(set, r.costEntry);
    std::string componentCode, entryCode;
    if (!GetListDataEntryCode(kComponentEntryKind, set, component, componentCode)) continue;
    if (!GetListDataEntryCode(kCostEntryKind, set, r.costEntry, entryCode)) continue;
    const MengenfeldRec& field = quantityFields[r.quantityField];
    requests.Add(field, script);
    componentCode = ScriptSafe(componentCode);
    entryCode = ScriptSafe(entryCode);
    script.Append(UniString::Printf("ref component \"%s\", \"%s\", (%T)*%.2f\n", componentCode.c_str(),
                                    entryCode.c_str(), &field.expression, r.factor));
    // The number as unsigned decimal on every platform (a long may be 32 bits).
    std::string number = std::to_string(field.number);
    script.Append(UniString::Printf("! ref component \"%s\"\n", number.c_str()));
  }
  return true;
}

bool GenerateAVAPropertyObject(const UniString& name, const Location& folder) {
  return Generate(name, folder, true, &BuildAVAPropertyScript);
}

bool GenerateCostPropertyObject(const UniString& name, const Location& folder) {
  return Generate(name, folder, false, &BuildCostPropertyScript);
}

bool IsObjectNameFree(const UniString& name, bool costSide) {
  for (const DeletedPORec& d : deletedObjects)
    if (IsDeletedHere(d, name, costSide)) return true;
  // A name that cannot be a file name in a data folder is never free.
  if (!IsUsableObjectName(name)) return false;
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
