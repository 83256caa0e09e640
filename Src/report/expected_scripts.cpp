/*
 * Composes the property scripts that the current relation tables call for, as 8-bit text in
 * memory. The constructor converts what many scripts share once: the set lines, the request lines
 * and each quantity field's expression and number. Cost and Ava then walk the relations of one
 * name and append the prepared pieces. The lines must stay the same as those of script_format.cpp,
 * so a change of format belongs in both places.
 */
#include "expected_scripts.h"

#include <charconv>
#include <cmath>

#include "base/codepage.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/relations.h"
#include "propertyobjects/list_data_entries.h"
#include "propertyobjects/property_objects.h"
#include "propertyobjects/script_format.h"
#include "propertyobjects/script_text.h"

namespace mv {
namespace {

constexpr uint16_t kRoomIcon = 32608;

// The 8-bit form of `text` as ToCodePage gives it, appended.
void AppendCodePage(std::string& out, const UniString& text) {
  // A slice already holds code page bytes and goes over unconverted; wide text gives one byte for
  // each UTF-16 unit.
  if (text.IsCodePageSlice()) {
    out += text.SliceBytes();
    return;
  }
  for (char16_t unit : text.WideUnits()) out += static_cast<char>(UnitToCodePage(unit));
}

// The text from `from` on made safe as ScriptSafe makes a text: in 8-bit
// text a quote and a control character are the same bytes as their units.
void MakeSafeFrom(std::string& out, size_t from) {
  // Each replacement is one byte for one byte, so the length stays and the text can be changed in
  // place: 3" pipe becomes 3' pipe.
  for (size_t i = from; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == '"')
      out[i] = '\'';
    else if (c < 0x20 || c == 0x7F)
      out[i] = ' ';
  }
}

// The set lines of a side, or false where generation cannot write them.
bool SetLinesOf(int32_t set, std::string& lines) {
  std::string setName;
  if (!ScriptSetName(set, setName)) return false;
  lines = scriptlines::SetLines(setName).ToCodePage();
  return true;
}

void AppendLeftOut(std::string& script, const UniString& what) {
  // The text is made safe first, since a line feed inside it would end the comment and let the
  // rest be read as script.
  script += scriptlines::LeftOutLine(ScriptSafe(what)).ToCodePage();
}

// A number with two decimals and a point, as the script's "%.2f" writes it.
void AppendTwoDecimals(std::string& out, double value) {
  // The largest double has 309 digits before the point; with sign, point and two decimals that is
  // 313 characters, so the buffer holds any finite value. The conversion ignores the locale, which
  // keeps the mark a point.
  char buffer[512];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec == std::errc()) out.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

}  // namespace

ExpectedScripts::ExpectedScripts(std::vector<EntryScriptCodes> codes, const std::vector<uint32_t>& itemRows)
    : codes_(std::move(codes)), itemRows_(itemRows) {
  // A set that cannot be written is remembered here as false, and Cost or Ava then refuses every
  // name of that side.
  costSet_ = SetLinesOf(costLinks.listDataSet, costSetLines_);
  avaSet_ = SetLinesOf(avaLinks.listDataSet, avaSetLines_);
  for (size_t i = 0; i < kElementParameterCount; ++i) {
    const UniString& name = resourceTexts.elementParameterNames[i];
    requestLines_[i] = scriptlines::RequestLines(name).ToCodePage();
  }
  // One Field for each row of quantityFields, in the same order, so that a relation's
  // quantityField indexes fields_ directly.
  fields_.reserve(quantityFields.size());
  for (const MengenfeldRec& f : quantityFields) {
    Field field;
    field.expression = f.expression.ToCodePage();
    field.number = std::to_string(f.number);
    // The icon test stands in the loop condition: for a field with another icon the loop ends at
    // once and its list of requests stays empty.
    for (size_t i = 0; f.elementIcon == kRoomIcon && i < kElementParameterCount; ++i)
      if (scriptlines::RequestsParameter(f.expression, resourceTexts.elementParameterNames[i]))
        field.requests.push_back(static_cast<uint8_t>(i));
    fields_.push_back(std::move(field));
  }
}

// `requested` lives as long as one script, so a parameter's request lines come once, ahead of the
// first relation that uses it. If two relations share a field, the second adds none.
void ExpectedScripts::AppendRequests(const Field& field, Requested& requested, std::string& script) const {
  for (uint8_t i : field.requests) {
    if (requested[i]) continue;
    requested[i] = true;
    script += requestLines_[i];
  }
}

// The codes of a linked entry: the catalogue's, or, for an index it does not
// hold, those the host gives now.
bool ExpectedScripts::CostCodes(int32_t entry, const EntryScriptCodes*& codes, EntryScriptCodes& looked) const {
  // Entry indices start at 1, so slot 0 is not used. `codes` ends up pointing into codes_ or at
  // the caller's `looked`, which the next lookup overwrites.
  if (entry >= 1 && static_cast<size_t>(entry) < codes_.size()) {
    codes = &codes_[static_cast<size_t>(entry)];
    return codes->read;
  }
  const int32_t set = costLinks.listDataSet;
  const int32_t component = FindComponentEntry(set, entry);
  looked.read = GetListDataEntryCode(kComponentEntryKind, set, component, looked.component) &&
                GetListDataEntryCode(kCostEntryKind, set, entry, looked.entry);
  codes = &looked;
  return looked.read;
}

// A name without relations still gives true, with the set lines alone; false means that the set
// lines could not be made.
bool ExpectedScripts::Cost(const UniString& name, std::string& script) const {
  script.clear();
  if (!costSet_) return false;
  script += costSetLines_;
  Requested requested{};
  EntryScriptCodes looked;
  for (const CostRelationRec& r : RelationsOf(costLinks.relations, name)) {
    // A relation with a row past the table, or with codes that cannot be read, is passed over
    // without a comment line.
    if (r.quantityField >= fields_.size()) continue;
    const EntryScriptCodes* codes = nullptr;
    if (!CostCodes(r.costEntry, codes, looked)) continue;
    // Tested before the requests are added, so that a relation left out does not bring in request
    // lines nothing uses.
    if (!FitsScriptString(codes->component) || !FitsScriptString(codes->entry) || !std::isfinite(r.factor)) {
      AppendLeftOut(script, CostLeftOutText(codes->entry, codes->component, std::isfinite(r.factor)));
      continue;
    }
    const Field& field = fields_[r.quantityField];
    AppendRequests(field, requested, script);
    using namespace scriptlines;
    script += kReference;
    script += codes->component;
    script += kBetweenCodes;
    script += codes->entry;
    script += kBeforeExpression;
    script += field.expression;
    script += kFactorMark;
    AppendTwoDecimals(script, r.factor);
    script += '\n';
    script += kCommentedReference;
    script += field.number;
    script += "\"\n";
  }
  return true;
}

bool ExpectedScripts::Ava(const UniString& name, std::string& script) const {
  script.clear();
  if (!avaSet_) return false;
  script += avaSetLines_;
  Requested requested{};
  const std::vector<AVARelationRec>& table = avaLinks.relations;
  // itemRows_ runs parallel to the relation table and is used only while the sizes agree;
  // otherwise each item is searched by file name and occurrence.
  const bool rowsKnown = itemRows_.size() == table.size();
  std::string multiplier;
  for (const AVARelationRec& r : RelationsOf(table, name)) {
    if (r.quantityField >= fields_.size()) continue;
    const AVAItemRec* item = nullptr;
    if (!rowsKnown) {
      // The subtraction gives the relation's position in the table, which needs RelationsOf to
      // hand out references to the table's own elements, not copies. UINT32_MAX marks a relation
      // without an item, so `item` stays null.
      item = FindAVAItem(r.fileName, r.itemOccurrence);
    } else if (const uint32_t row = itemRows_[static_cast<size_t>(&r - table.data())]; row != UINT32_MAX) {
      item = &avaLinks.items[row];
    }
    // The null test must come first. On success `multiplier` holds the factor in script form, so
    // "1,05" is written as 1.05.
    if (!item || !ScriptNumberText(item->factorText, multiplier)) {
      AppendLeftOut(script, AVALeftOutText(r, item));
      continue;
    }
    const Field& field = fields_[r.quantityField];
    AppendRequests(field, requested, script);
    using namespace scriptlines;
    script += kComponentStart;
    // Only the display text from here on is made safe; starting earlier would turn the script's
    // own quotes into apostrophes.
    const size_t display = script.size();
    AppendCodePage(script, AVAItemDisplayText(*item));
    MakeSafeFrom(script, display);
    script += "\", ";
    script += field.expression;
    script += kAVAAfterExpression;
    script += kReference;
    script += kAVASecondReference;
    script += field.expression;
    script += ") * ";
    script += multiplier;
    script += '\n';
  }
  return true;
}

}  // namespace mv
