/*
 * Holds the link tables in memory against the open dialog, the relation lists on disk and a cost
 * script, and answers each mismatch as a line of text; an empty result means nothing was broken.
 * The table and dialog checks just read. The file and script checks run the module's own readers,
 * which fill the same global tables, so they copy what they need first and put it back after
 * comparing. The last part plays a second workstation: WriteForeignLine puts a line into a list,
 * and the file and line it yields go into later calls that follow what became of them, judged by
 * whether the list's bytes still equal the session's baseline.
 */
#include "table_invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "dialog_user.h"
#include "dialogs/ava_rows.h"
#include "dialogs/cost_rows.h"
#include "files/relation_lists.h"
#include "files/side_lists.h"
#include "host/resources.h"
#include "model/item_index.h"
#include "model/list_data_sets.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_ids.h"
#include "propertyobjects/script_reader.h"

namespace mv::check {
namespace plat = merivo::platform;
namespace fs = std::filesystem;
namespace {

std::string Text(const UniString& text) { return "'" + text.ToUtf8() + "'"; }

std::string Describe(const CostRelationRec& r) {
  char factor[40];
  // %g gives six significant digits, so factors that differ further down print alike: 1.0000001
  // shows as 1.
  std::snprintf(factor, sizeof factor, "%g", r.factor);
  return "cost relation (" + Text(r.objectName) + ", field row " + std::to_string(r.quantityField) + ", entry " +
         std::to_string(r.costEntry) + ", factor " + factor + ")";
}

std::string Describe(const AVARelationRec& r) {
  return "AVA relation (" + Text(r.objectName) + ", " + Text(r.fileName) + ", field row " +
         std::to_string(r.quantityField) + ", item " + std::to_string(r.itemOccurrence) + ")";
}

// A text's UTF-16 units where they lie: the checks leave an 8-bit slice of the
// tables a slice, as the module keeps it, and copy nothing.
std::u16string_view UnitsOf(const UniString& text) { return text.View(); }

// The tables' order, written out here apart from the module's own: the keys
// in turn, texts by their UTF-16 units, a factor that is not a number after
// every number.
int CompareFactor(double a, double b) {
  // With < and > alone a NaN would count as equal to every number, and the order would contradict
  // itself. Here NaN against 5 gives 1, 5 against NaN gives -1, and two NaNs give 0.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : std::isnan(a) ? 1 : -1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Strictly before: equal records give false both ways. The factor decides between records that
// agree in name, field row and entry.
bool CostInOrder(const CostRelationRec& a, const CostRelationRec& b) {
  if (int c = UnitsOf(a.objectName).compare(UnitsOf(b.objectName))) return c < 0;
  if (a.quantityField != b.quantityField) return a.quantityField < b.quantityField;
  if (a.costEntry != b.costEntry) return a.costEntry < b.costEntry;
  return CompareFactor(a.factor, b.factor) < 0;
}

// The file name ranks above the field row, so one object's links to the same file lie together.
bool AvaInOrder(const AVARelationRec& a, const AVARelationRec& b) {
  if (int c = UnitsOf(a.objectName).compare(UnitsOf(b.objectName))) return c < 0;
  if (int c = UnitsOf(a.fileName).compare(UnitsOf(b.fileName))) return c < 0;
  if (a.quantityField != b.quantityField) return a.quantityField < b.quantityField;
  return a.itemOccurrence < b.itemOccurrence;
}

// Asks whether a later row belongs strictly before its neighbour, so equal neighbours pass and
// duplicates are no finding here. Tables of no or one row have nothing to compare.
template <typename Rec, typename Less>
void CheckOrder(const std::vector<Rec>& table, Less less, const char* name, std::vector<std::string>& problems) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (less(table[i], table[i - 1])) {
      problems.push_back(std::string(name) + " out of order at row " + std::to_string(i) + ": " +
                         Describe(table[i - 1]) + " before " + Describe(table[i]));
      // One finding a table is enough: a single misplaced row can put further neighbours out of
      // order.
      return;
    }
  }
}

template <typename Rec>
void CheckFields(const std::vector<Rec>& table, std::vector<std::string>& problems) {
  for (const Rec& r : table) {
    // The field is a row index into quantityFields, not the field's number: with 3 rows, 0 to 2
    // are valid. Each bad relation is reported.
    if (r.quantityField >= quantityFields.size()) {
      problems.push_back(Describe(r) + ": no quantity field row " + std::to_string(r.quantityField) + " (" +
                         std::to_string(quantityFields.size()) + " rows)");
    }
  }
}

// Answers a reference, so the empty text for a row without cells has to outlive the call; hence
// the static.
const std::u16string& Column1(const plat::ListRow& row) {
  static const std::u16string none;
  return row.cells.empty() ? none : row.cells[0].text;
}

// Whether the table's names, in the table's order (TableProblems checks it),
// are the listed names, each listed once: what holds before almost every
// event, found without copying a text.
template <typename Rec>
bool ListedOnceEach(const std::vector<Rec>& table, const plat::ListState& list) {
  // The views point into the rows' own texts, so the list must stay unchanged until the function
  // returns.
  std::vector<std::u16string_view> listed;
  listed.reserve(list.rows.size());
  for (const plat::ListRow& row : list.rows) listed.emplace_back(Column1(row));
  // Sorted by UTF-16 units, as the table is, so one pass can walk both. The order in which the
  // dialog shows the names is therefore not checked.
  std::sort(listed.begin(), listed.end());
  std::size_t next = 0;
  // Table A, A, B against listed A, B: the first A matches and moves next to 1, the second A is
  // skipped as a repeat, B matches and moves next to 2, the end of the list.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::u16string_view name = UnitsOf(table[i].objectName);
    if (i > 0) {
      const int c = UnitsOf(table[i - 1].objectName).compare(name);
      // A table out of order breaks the walk, so the answer is false. CheckDialog then compares
      // sets, which need no order, and reports nothing if the names agree after all.
      if (c > 0) return false;
      if (c == 0) continue;
    }
    if (next == listed.size() || listed[next] != name) return false;
    // The name just matched stands in the list again: listed A, A for a table holding A.
    if (++next < listed.size() && listed[next] == name) return false;
  }
  // Listed names left over have no relation in the table. An empty table with an empty list
  // passes.
  return next == listed.size();
}

template <typename Rec>
void CheckDialog(const std::vector<Rec>& table, int16_t dialog, int16_t namesList, int16_t rowsList,
                 std::vector<std::string>& problems) {
  const plat::DialogItemState* names = plat::ViewItem(dialog, namesList);
  const plat::DialogItemState* rows = plat::ViewItem(dialog, rowsList);
  // Without the state of both lists there is nothing to compare.
  if (!names || !rows) return;
  const auto where = [dialog] { return "dialog " + std::to_string(dialog) + ": "; };
  if (!ListedOnceEach(table, names->list)) {
    // The slow way, taken once the quick walk has failed: sets of copied names tell which ones
    // differ.
    std::set<std::u16string> tableNames;
    for (const Rec& r : table) tableNames.emplace(UnitsOf(r.objectName));
    std::vector<std::u16string> listed;
    for (const plat::ListRow& row : names->list.rows) listed.push_back(Column1(row));
    std::set<std::u16string> listedSet(listed.begin(), listed.end());
    // Independent of the next test, so both can be reported: table A, B with listed A, A, C gives
    // a repeated name, B not listed and C without relations.
    if (listedSet.size() != listed.size()) problems.push_back(where() + "the names list shows a name twice");
    if (listedSet != tableNames) {
      std::string missing, extra;
      for (const auto& n : tableNames) {
        if (!listedSet.count(n)) missing += " '" + UniString(n).ToUtf8() + "'";
      }
      for (const auto& n : listedSet) {
        if (!tableNames.count(n)) extra += " '" + UniString(n).ToUtf8() + "'";
      }
      problems.push_back(where() + "the names list and the table differ: not listed" +
                         (missing.empty() ? " -" : missing) + ", listed without relations" +
                         (extra.empty() ? " -" : extra));
    }
  }
  // Rows count from 1. With no row selected, or one past the end, the rows list has no name to be
  // checked against.
  const int16_t selected = names->list.SelectedRow();
  if (selected < 1 || static_cast<std::size_t>(selected) > names->list.rows.size()) return;
  const std::u16string& name = Column1(names->list.rows[static_cast<std::size_t>(selected) - 1]);
  const auto relations = static_cast<std::size_t>(
      std::count_if(table.begin(), table.end(), [&](const Rec& r) { return UnitsOf(r.objectName) == name; }));
  // Compares the number of rows, not their contents.
  if (relations != rows->list.rows.size()) {
    problems.push_back(where() + "the selected name '" + UniString(name).ToUtf8() + "' has " + std::to_string(relations) +
                       " relations in the table and " + std::to_string(rows->list.rows.size()) +
                       " rows in the rows list");
  }
}

// The file carries a factor with two decimals: a relation reads back as its
// record with the factor so rounded.
bool SameInFile(const CostRelationRec& a, const CostRelationRec& b) {
  // Comparing the printed texts applies the file's rounding to both sides: 2.004 and 2.00 are the
  // same, 2.004 and 2.006 are not (2.00 and 2.01).
  char fa[64], fb[64];
  std::snprintf(fa, sizeof fa, "%.2f", a.factor);
  std::snprintf(fb, sizeof fb, "%.2f", b.factor);
  return a.objectName == b.objectName && a.quantityField == b.quantityField && a.costEntry == b.costEntry &&
         std::string(fa) == fb;
}

bool ListFile(const Location& folder, int32_t item, Location& file) {
  std::string name;
  if (!folder.IsUsable() || !GetResourceString8(kTextListId, item, name, 255)) return false;
  // From here on the caller's `file` is overwritten, even if the append then fails, so it counts
  // only when the answer is true.
  file = folder;
  return file.AppendToLocal(Name(UniString::FromCodePage(name)));
}

// Binary, so that line ends stay as they are on disk: the results are compared with baselines and
// searched for CR LF. A file that cannot be opened reads as empty.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shows the first 400 bytes. The backslash is escaped too, so an escape cannot be confused with
// the file's own text; a line end comes out as \x0D\x0A.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Whether a copy "<list>.unreadable", "<list>.unreadable-N" beside the list
// holds the list's bytes.
bool SetAside(const Location& list) {
  const fs::path path = fs::u8path(list.NativePath());
  const std::string prefix = path.filename().string() + ".unreadable";
  std::optional<std::string> bytes;  // the list's, read once there is a copy to compare
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields the end iterator, and the
  // answer is false instead of an exception.
  for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
    if (!bytes) bytes = Bytes(path);
    // A copy with other bytes, set aside from an earlier state of the list, does not count, so a
    // list rewritten since is checked again.
    if (Bytes(it->path()) == *bytes) return true;
  }
  return false;
}

// Whether a copy "<list>.conflict", "<list>.conflict-N" beside the list holds
// `line`: a save kept another workstation's version of a name there and
// told the user.
bool KeptInConflictCopy(const Location& list, const std::string& line) {
  const fs::path path = fs::u8path(list.NativePath());
  const std::string prefix = path.filename().string() + ".conflict";
  std::error_code ec;
  for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // The line breaks on both sides make this a whole-line match: a line that merely ends in the
    // same text is not taken for it.
    if (it->path().filename().string().rfind(prefix, 0) == 0 &&
        Bytes(it->path()).find("\n" + line + "\r\n") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// Looks at memory alone, neither at a dialog nor at the disk, so it needs no dialog open.
std::vector<std::string> TableProblems() {
  std::vector<std::string> problems;
  CheckOrder(costLinks.relations, CostInOrder, "the cost relations", problems);
  CheckOrder(avaLinks.relations, AvaInOrder, "the AVA relations", problems);
  CheckFields(costLinks.relations, problems);
  CheckFields(avaLinks.relations, problems);
  return problems;
}

// Not part of TableProblems, because a relation can lack its item without the table being broken:
// FileProblems expects such a relation back as a kept line.
std::vector<std::string> MissingItems() {
  std::vector<std::string> problems;
  for (const AVARelationRec& r : avaLinks.relations) {
    if (!FindAVAItem(r.fileName, r.itemOccurrence)) problems.push_back(Describe(r) + ": no such item");
  }
  return problems;
}

// Looks at the innermost dialog alone. With another dialog on top, or none open, neither id
// matches and the result is empty.
std::vector<std::string> DialogProblems() {
  std::vector<std::string> problems;
  std::optional<int16_t> dialog = plat::InnermostDialogId();
  if (dialog == cost::kDialog)
    CheckDialog(costLinks.relations, cost::kDialog, cost::kNamesList, cost::kRowsList, problems);
  if (dialog == ava::kDialog) CheckDialog(avaLinks.relations, ava::kDialog, ava::kNamesList, ava::kRowsList, problems);
  return problems;
}

// Both pointers may be null. `setAside` is reset at the start, but `semicolonItems` is added to,
// so the caller sets its starting value; relations without their item are counted in it as well.
std::vector<std::string> FileProblems(bool costSide, bool* setAside, std::size_t* semicolonItems) {
  std::vector<std::string> problems;
  if (setAside) *setAside = false;
  Location file;
  const Location& folder = costSide ? costLinks.dataFolder : avaLinks.dataFolder;
  if (!ListFile(folder, costSide ? kCostRelationFileItem : kAvaRelationFileItem, file)) return problems;
  const std::string side = costSide ? "the cost relation list" : "the AVA relation list";
  if (!file.IsFile()) {
    // A missing list is right while the table has no relations; unmatched lines alone are not held
    // against it.
    const bool empty = costSide ? costLinks.relations.empty() : avaLinks.relations.empty();
    if (!empty) problems.push_back(side + " does not exist, but the table holds relations");
    return problems;
  }
  if (SetAside(file)) {
    if (setAside) *setAside = true;
    return problems;
  }
  // A list the session could not read and may not write over (its set not
  // looked up as the host failed): it holds what the table does not.
  if (!MayWriteRelationList(costSide ? LinkSide::kCost : LinkSide::kAVA, file)) return problems;
  if (costSide) {
    // The reader fills costLinks itself, so the session's whole record is copied first and moved
    // back once the comparison and its message are done.
    LinkCostPropertiesRec kept = costLinks;
    const bool read = static_cast<bool>(ReadCostRelationList(file));
    // The sizes come first: std::equal steps through the second range for as long as the first
    // lasts and would run past a shorter one.
    const bool same = costLinks.relations.size() == kept.relations.size() &&
                      std::equal(kept.relations.begin(), kept.relations.end(), costLinks.relations.begin(), SameInFile);
    if (!read) problems.push_back(side + " does not read back");
    if (read && !same) {
      std::string first;
      // Runs to the longer table's end; a row one side lacks prints as "-". With 2 rows in the
      // file and 3 in the table, the first 2 alike, the difference is at row 2.
      for (std::size_t i = 0; i < std::max(kept.relations.size(), costLinks.relations.size()); ++i) {
        const bool inFile = i < costLinks.relations.size(), inTable = i < kept.relations.size();
        if (inFile && inTable && SameInFile(costLinks.relations[i], kept.relations[i])) continue;
        first = ", first difference at row " + std::to_string(i) + ": file " +
                (inFile ? Describe(costLinks.relations[i]) : "-") + ", table " +
                (inTable ? Describe(kept.relations[i]) : "-");
        break;
      }
      problems.push_back(side + " reads back as " + std::to_string(costLinks.relations.size()) +
                         " relations, the table holds " + std::to_string(kept.relations.size()) + first);
    }
    costLinks = std::move(kept);
  } else {
    // These four members are put back at the end. The items stay loaded, since the expected
    // relations are worked out from them.
    std::vector<AVARelationRec> relations = avaLinks.relations;
    std::vector<std::string> unmatched = avaLinks.unmatchedLines;
    std::vector<std::string> refusedNames = avaLinks.refusedNameLines;
    const int32_t set = avaLinks.listDataSet;
    // A kept line whose item is there by now comes back as a relation.
    MatchUnmatchedAVALines();
    // The tables as they are once kept lines have met their items, which is what reading the list
    // should give. The session's own relations and kept lines go back before the read.
    const std::vector<AVARelationRec> basis = avaLinks.relations;
    const std::vector<std::string> keptBasis = avaLinks.unmatchedLines;
    avaLinks.relations = relations;
    avaLinks.unmatchedLines = unmatched;
    // What the list can carry: a relation comes back linked to the last item
    // of its file with its display text; one whose display text holds a ';'
    // splits wrongly and comes back as a kept line, never matched.
    std::vector<AVARelationRec> expected;
    std::size_t cannotCarry = 0;
    for (const AVARelationRec& r : basis) {
      const UniString text = GetAVAItemText(r.fileName, r.itemOccurrence);
      // A relation without its item is written with an empty text and comes
      // back as a kept line too.
      if (!FindAVAItem(r.fileName, r.itemOccurrence) || text.ToUtf8().find(';') != std::string::npos) {
        // Each such relation must add one kept line to those already there; the count is checked
        // below.
        ++cannotCarry;
        continue;
      }
      AVARelationRec back = r;
      // The list names an item by its text, not its occurrence. If items 3 and 7 of a file share a
      // text, a relation to 3 is expected back at 7.
      FindLastAVAItemOccurrence(r.fileName, text, back.itemOccurrence);
      expected.push_back(back);
    }
    // The new occurrences can upset the order: links to items 3 and 5, with 3 turned into 7, stand
    // as 7, 5 and must become 5, 7 to be compared row by row.
    SortAVARelations(expected);
    if (cannotCarry && semicolonItems) *semicolonItems += cannotCarry;
    const bool read = static_cast<bool>(ReadAVARelationList(file));
    // The kept lines come back, with those of the relations the list cannot carry.
    std::vector<std::string> keptBefore = keptBasis, keptAfter = avaLinks.unmatchedLines;
    // std::includes needs both ranges sorted; the order of the kept lines in the list is thereby
    // left out of the check.
    std::sort(keptBefore.begin(), keptBefore.end());
    std::sort(keptAfter.begin(), keptAfter.end());
    // With 2 kept lines and 1 relation the list cannot carry, 3 kept lines must come back, the 2
    // among them. The third is checked by number, not by its text.
    const bool same = avaLinks.relations.size() == expected.size() &&
                      std::equal(expected.begin(), expected.end(), avaLinks.relations.begin(),
                                 [](const AVARelationRec& a, const AVARelationRec& b) {
                                   // Neither before the other means equal in all the keys the
                                   // order uses.
                                   return !AVARelationLess(a, b) && !AVARelationLess(b, a);
                                 }) &&
                      keptAfter.size() == keptBefore.size() + cannotCarry &&
                      std::includes(keptAfter.begin(), keptAfter.end(), keptBefore.begin(), keptBefore.end());
    if (!read) problems.push_back(side + " does not read back");
    if (read && !same) {
      std::string table;
      for (const AVARelationRec& r : relations) {
        table += "; " + Describe(r) + " '" + GetAVAItemText(r.fileName, r.itemOccurrence).ToUtf8() + "'";
      }
      problems.push_back(side + " reads back as " + std::to_string(avaLinks.relations.size()) + " relations and " +
                         std::to_string(avaLinks.unmatchedLines.size()) + " kept lines, the table holds " +
                         std::to_string(relations.size()) + " and " + std::to_string(unmatched.size()) + table +
                         "; the file: " + Escaped(Bytes(fs::u8path(file.NativePath()))));
    }
    // After the message, which still reads `relations` and `unmatched`; the moves empty them.
    avaLinks.relations = std::move(relations);
    avaLinks.unmatchedLines = std::move(unmatched);
    avaLinks.refusedNameLines = std::move(refusedNames);
    avaLinks.listDataSet = set;
  }
  return problems;
}

// Sorted, so that two results can be compared whatever the order of the tables. Kept lines stand
// among the relations' lines, so a link counts whichever of the two holds it.
std::vector<std::string> AVALinkLines() {
  std::vector<std::string> lines = avaLinks.unmatchedLines;
  for (const AVARelationRec& r : avaLinks.relations) {
    // Its row would index past quantityFields below; TableProblems reports such a relation.
    if (r.quantityField >= quantityFields.size()) continue;
    const UniString text = GetAVAItemText(r.fileName, r.itemOccurrence);
    // The line carries the field's number, not its row. The string needs a name because Printf is
    // given a pointer into it.
    const std::string number = std::to_string(quantityFields[r.quantityField].number);
    lines.push_back(UniString::Printf("%T;%s;%T;%T", &r.objectName, number.c_str(), &text, &r.fileName).ToCodePage());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

namespace {

// False when the list has no usable path or no file; the outputs count only when the answer is
// true.
bool SideListBytes(bool costSide, Location& file, std::string& bytes) {
  const Location& folder = costSide ? costLinks.dataFolder : avaLinks.dataFolder;
  if (!ListFile(folder, costSide ? kCostRelationFileItem : kAvaRelationFileItem, file) || !file.IsFile()) return false;
  bytes = Bytes(fs::u8path(file.NativePath()));
  return true;
}

}  // namespace

// Answers the line written, or an empty string when none was. The list on disk must equal the
// session's baseline, so a second foreign line cannot be added before the session has caught up
// with the first.
std::string WriteForeignLine(bool costSide, const std::string& name, Location& file) {
  std::string bytes;
  const RelationListBaseline& baseline = costSide ? costLinks.listBaseline : avaLinks.listBaseline;
  if (!SideListBytes(costSide, file, bytes) || !(baseline.file == file) || baseline.bytes != bytes ||
      quantityFields.empty())
    return "";
  // A list of a set the project lacks is set aside whole when saved over;
  // the other workstation's line goes with it.
  if (FindListDataSet(bytes.substr(0, bytes.find_first_of("\r\n"))) == -1) return "";
  const std::string number = std::to_string(quantityFields[0].number);
  std::string line;
  if (costSide) {
    // For the name "Wall" and a first field numbered 4: "Wall;1;4;2.00".
    line = name + ";1;" + number + ";2.00";
  } else {
    if (avaLinks.items.empty()) return "";
    const AVAItemRec& item = avaLinks.items.front();
    const std::string text = AVAItemDisplayText(item).ToCodePage();
    // A ';' in the text would split the line in the wrong places, so no line is written for such
    // an item.
    if (text.find(';') != std::string::npos) return "";
    line = name + ";" + number + ";" + text + ";" + avaLinks.items.FileName(0).ToCodePage();
  }
  // Without a line end the new line would be glued to the last one, and the whole-line searches
  // would not find it.
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  bytes += line + "\r\n";
  // As another host saves: a new file renamed over the list.
  const fs::path path = fs::u8path(file.NativePath()), temporary = path.string() + ".other-host";
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // the rename.
  std::ofstream(temporary, std::ios::binary) << bytes;
  std::error_code ec;
  fs::rename(temporary, path, ec);
  return ec ? "" : line;
}

// `current` tells whether the list on disk is the one the session's baseline describes, `settled`
// whether the line needs no more following. If the list itself is gone, both stay false and that
// is the finding.
std::vector<std::string> ForeignLineProblems(bool costSide, const Location& file, const std::string& name,
                                             const std::string& line, bool& current, bool& settled) {
  std::vector<std::string> problems;
  current = settled = false;
  const std::string what = "another workstation's line [" + line + "]";
  if (!file.IsFile()) {
    problems.push_back(what + ": its list is gone");
    return problems;
  }
  const std::string bytes = Bytes(fs::u8path(file.NativePath()));
  const RelationListBaseline& baseline = costSide ? costLinks.listBaseline : avaLinks.listBaseline;
  Location sideFile;
  std::string sideBytes;
  const bool here = SideListBytes(costSide, sideFile, sideBytes) && sideFile == file;
  current = here && baseline.file == file && baseline.bytes == bytes;
  const bool onDisk = bytes.find("\n" + line + "\r\n") != std::string::npos;
  // The disk differs from the baseline, or the side now uses another list: the session has not
  // dealt with the line, so it must still be there unchanged.
  if (!current) {
    if (!onDisk) problems.push_back(what + " is gone from the list, which the session has not read since");
    // A session that moved to another folder leaves the line where it is.
    settled = !here;
    return problems;
  }
  settled = true;
  const UniString wanted = UniString::FromCodePage(name);
  // Judged by name, not by the whole line, since the session may have changed the relation after
  // taking it in.
  bool held = false;
  if (costSide) {
    for (const CostRelationRec& r : costLinks.relations) held = held || r.objectName == wanted;
  } else {
    for (const AVARelationRec& r : avaLinks.relations) held = held || r.objectName == wanted;
    // The ';' ends the name, so "Wall" does not match a kept line of "Wall 2".
    for (const std::string& kept : avaLinks.unmatchedLines) held = held || kept.rfind(name + ";", 0) == 0;
  }
  bool deleted = false;
  // The side must agree: deleting a name's cost links does not explain a lost AVA line.
  for (const DeletedPORec& d : deletedObjects) deleted = deleted || (d.name == wanted && d.costSide == costSide);
  // A save that could not take the line into the list (the session's list
  // names another set) keeps it in a copy beside the list and says so.
  if (!held && !deleted && !onDisk && !KeptInConflictCopy(file, line))
    problems.push_back(what + " was lost: the session neither holds nor deleted it");
  return problems;
}

// Unlike ForeignLineProblems it reports no loss and does not look at deletions: false merely says
// that the name is not held now.
bool ForeignNameTakenIn(bool costSide, const Location& file, const std::string& name) {
  const RelationListBaseline& baseline = costSide ? costLinks.listBaseline : avaLinks.listBaseline;
  // While the disk differs from the baseline, a name found in the table may be the session's own
  // and proves nothing about the foreign line.
  if (!file.IsFile() || !(baseline.file == file) || baseline.bytes != Bytes(fs::u8path(file.NativePath())))
    return false;
  const UniString wanted = UniString::FromCodePage(name);
  if (costSide) {
    for (const CostRelationRec& r : costLinks.relations)
      if (r.objectName == wanted) return true;
    return false;
  }
  for (const AVARelationRec& r : avaLinks.relations)
    if (r.objectName == wanted) return true;
  // A line whose item was not found is kept as text and still counts as taken in.
  for (const std::string& kept : avaLinks.unmatchedLines)
    if (kept.rfind(name + ";", 0) == 0) return true;
  return false;
}

std::vector<std::string> CostScriptProblems(const std::u16string& name, const std::string& script) {
  std::vector<std::string> problems;
  LinkCostPropertiesRec kept = costLinks;
  std::vector<CostRelationRec> expected;
  for (const CostRelationRec& r : kept.relations) {
    if (UnitsOf(r.objectName) == name) expected.push_back(r);
  }
  // Emptied first, so that whatever the table holds afterwards came from the script.
  costLinks.relations.clear();
  ReadCostRelationsFromScript(script, name);
  // Copied out before the session's record replaces it in the next step.
  std::vector<CostRelationRec> read = costLinks.relations;
  costLinks = std::move(kept);
  // Compared row by row, so the relations must come back in the table's order too. A name without
  // relations expects a script that yields none.
  const bool same =
      read.size() == expected.size() && std::equal(expected.begin(), expected.end(), read.begin(), SameInFile);
  if (!same) {
    std::string table, back;
    for (const CostRelationRec& r : expected) table += " " + Describe(r);
    for (const CostRelationRec& r : read) back += " " + Describe(r);
    problems.push_back("the property script of '" + UniString(name).ToUtf8() + "' reads back as" +
                       (back.empty() ? " nothing" : back) + ", the table holds" + (table.empty() ? " nothing" : table) +
                       "; the script: " + Escaped(script));
  }
  return problems;
}

}  // namespace mv::check
