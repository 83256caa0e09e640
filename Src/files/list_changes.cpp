#include "list_changes.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <string_view>

#include "csv_text.h"
#include "host/resources.h"
#include "list_history.h"
#include "model/item_index.h"
#include "model/resource_ids.h"
#include "model/resource_texts.h"
#include "relation_lists.h"
#include "whole_file.h"

namespace mv {
namespace {

// A link of one version: its line's fields, and whether a change took it.
struct Link {
  std::string line;
  ListChange fields;
  bool taken = false;
};

// The four fields of a list line, split at the first three ';'.
std::optional<Link> LinkOf(LinkSide side, std::string_view line) {
  std::string_view rest = line;
  std::string_view field[4];
  for (int i = 0; i < 3; ++i) {
    const size_t sep = rest.find(';');
    if (sep == std::string_view::npos) return std::nullopt;
    field[i] = rest.substr(0, sep);
    rest.remove_prefix(sep + 1);
  }
  field[3] = rest;
  Link link;
  link.line = std::string(line);
  ListChange& c = link.fields;
  c.name = field[0];
  if (side == LinkSide::kCost) {
    c.entryOrItem = field[1];
    c.quantityField = field[2];
    c.factor = field[3];
  } else {
    c.quantityField = field[1];
    c.entryOrItem = field[2];
    c.definitionFile = field[3];
  }
  return link;
}

// A version's lines of four fields by name, as views of its lines: most
// names of two versions hold the same lines, and only those that do not are
// split into links. The lines go by name in byte order, each name's in the
// version's order.
struct NamedLine {
  std::string_view name, line;
};
using Lines = std::span<const NamedLine>;

std::vector<NamedLine> ByName(std::span<const std::string> lines) {
  std::vector<NamedLine> version;
  version.reserve(lines.size());
  for (const std::string& line : lines) {
    const size_t first = line.find(';');
    if (first == std::string::npos) continue;
    const size_t second = line.find(';', first + 1);
    if (second == std::string::npos || line.find(';', second + 1) == std::string::npos) continue;
    version.push_back({std::string_view(line).substr(0, first), line});
  }
  // A list as a save writes it is in name order already.
  auto byName = [](const NamedLine& a, const NamedLine& b) { return a.name < b.name; };
  if (!std::is_sorted(version.begin(), version.end(), byName))
    std::stable_sort(version.begin(), version.end(), byName);
  return version;
}

// The run of one name that starts at `at`.
Lines RunAt(const std::vector<NamedLine>& version, size_t at) {
  size_t end = at + 1;
  while (end < version.size() && version[end].name == version[at].name) ++end;
  return Lines(version).subspan(at, end - at);
}

std::vector<Link> LinksOf(LinkSide side, Lines lines) {
  std::vector<Link> links;
  links.reserve(lines.size());
  for (const NamedLine& line : lines)
    if (std::optional<Link> link = LinkOf(side, line.line)) links.push_back(std::move(*link));
  return links;
}

// Whether two versions of a name hold the same lines, in whatever order.
bool SameLines(Lines a, Lines b) {
  if (a.size() != b.size()) return false;
  auto sameLine = [](const NamedLine& x, const NamedLine& y) { return x.line == y.line; };
  if (std::equal(a.begin(), a.end(), b.begin(), sameLine)) return true;
  std::vector<std::string_view> sortedA, sortedB;
  for (const NamedLine& l : a) sortedA.push_back(l.line);
  for (const NamedLine& l : b) sortedB.push_back(l.line);
  std::sort(sortedA.begin(), sortedA.end());
  std::sort(sortedB.begin(), sortedB.end());
  return sortedA == sortedB;
}

// What a link may differ in alone to count as changed, in the order the
// pairs are sought: what is most often edited first.
struct Aspect {
  ListChangeKind kind;
  bool (*same)(const ListChange& a, const ListChange& b);
};

bool SameEntry(const ListChange& a, const ListChange& b) {
  return a.entryOrItem == b.entryOrItem && a.definitionFile == b.definitionFile;
}
bool SameField(const ListChange& a, const ListChange& b) { return a.quantityField == b.quantityField; }
bool SameFactor(const ListChange& a, const ListChange& b) { return a.factor == b.factor; }

constexpr Aspect kAspects[] = {
    {ListChangeKind::kFactorChanged, &SameFactor},
    {ListChangeKind::kFieldChanged, &SameField},
    {ListChangeKind::kEntryChanged, &SameEntry},
};

bool DiffersOnlyIn(const Aspect& aspect, const ListChange& a, const ListChange& b) {
  if (aspect.same(a, b)) return false;
  for (const Aspect& other : kAspects)
    if (&other != &aspect && !other.same(a, b)) return false;
  return true;
}

std::string BeforeText(ListChangeKind kind, const ListChange& older, const ListChange& newer) {
  switch (kind) {
    case ListChangeKind::kFactorChanged:
      return older.factor;
    case ListChangeKind::kFieldChanged:
      return older.quantityField;
    default:
      if (older.definitionFile == newer.definitionFile) return older.entryOrItem;
      return older.entryOrItem + " (" + older.definitionFile + ")";
  }
}

ListChange As(ListChangeKind kind, ListChange change) {
  change.kind = kind;
  return change;
}

// The links of a name both versions have: equal lines pair off unseen; the
// rest pair as changes where they differ in one aspect, else are removed or
// added.
void NameChanges(std::vector<Link>& older, std::vector<Link>& newer, std::vector<ListChange>& changes) {
  for (Link& o : older)
    for (Link& n : newer)
      if (!n.taken && n.line == o.line) {
        o.taken = n.taken = true;
        break;
      }
  std::vector<ListChange> changed;
  for (const Aspect& aspect : kAspects)
    for (Link& o : older) {
      if (o.taken) continue;
      for (Link& n : newer)
        if (!n.taken && DiffersOnlyIn(aspect, o.fields, n.fields)) {
          o.taken = n.taken = true;
          ListChange change = As(aspect.kind, n.fields);
          change.before = BeforeText(aspect.kind, o.fields, n.fields);
          changed.push_back(std::move(change));
          break;
        }
    }
  for (const Link& o : older)
    if (!o.taken) changes.push_back(As(ListChangeKind::kLinkRemoved, o.fields));
  changes.insert(changes.end(), changed.begin(), changed.end());
  for (const Link& n : newer)
    if (!n.taken) changes.push_back(As(ListChangeKind::kLinkAdded, n.fields));
}

void WholeName(ListChangeKind nameKind, ListChangeKind linkKind, const std::string& name,
               const std::vector<Link>& links, std::vector<ListChange>& changes) {
  ListChange line;
  line.kind = nameKind;
  line.name = name;
  changes.push_back(std::move(line));
  for (const Link& link : links) changes.push_back(As(linkKind, link.fields));
}

// The lines a save writes for the list's bytes (without the set name line);
// false when they do not read as a relation list.
bool ListLines(LinkSide side, std::string_view bytes, std::vector<std::string>& lines) {
  std::string line;
  if (side == LinkSide::kCost) {
    CostListContent content;
    if (!ParseCostRelationList(bytes, content)) return false;
    lines.reserve(content.relations.size() + content.refusedNameLines.size());
    for (const CostRelationRec& r : content.relations)
      if (CostRelationListLine(r, line)) lines.push_back(line);
    lines.insert(lines.end(), content.refusedNameLines.begin(), content.refusedNameLines.end());
    return true;
  }
  AVAListContent content;
  if (!ParseAVARelationList(bytes, content)) return false;
  lines.reserve(content.relations.size() + content.unmatchedLines.size() + content.refusedNameLines.size());
  for (const AVARelationRec& r : content.relations)
    if (AVARelationListLine(r, line)) lines.push_back(line);
  lines.insert(lines.end(), content.unmatchedLines.begin(), content.unmatchedLines.end());
  lines.insert(lines.end(), content.refusedNameLines.begin(), content.refusedNameLines.end());
  return true;
}

// The side's changes since its newest kept version; false when a version
// that is there does not read.
bool SideChanges(const SideListPlace& place, std::vector<ListChange>& changes) {
  const std::vector<Location> versions = ListVersions(place.listFile);
  if (versions.empty()) return true;
  std::optional<TextBuffer> kept = ReadWholeFile(versions.back());
  std::vector<std::string> older, newer;
  if (!kept || !ListLines(place.side, kept->View(), older)) return false;
  kept.reset();
  if (std::optional<TextBuffer> now = ReadWholeFile(place.listFile)) {
    if (!ListLines(place.side, now->View(), newer)) return false;
  } else if (place.listFile.Exists()) {
    return false;
  }
  changes = ListChanges(place.side, older, newer);
  return true;
}

// Items of list kChangesTextListId.
constexpr int32_t kHeadings = 8;
constexpr int32_t kFirstSideText = 9;
constexpr int32_t kFirstKindText = 11;
constexpr int32_t kTexts = 18;

// The item of a kind's text: 11-14 the names and links added and removed,
// 15 a cost entry changed, 16 an AVA item changed, 17 a quantity field, 18 a
// factor.
int32_t KindTextItem(ListChangeKind kind, LinkSide side) {
  const int32_t item = kFirstKindText + static_cast<int32_t>(kind);
  if (kind == ListChangeKind::kEntryChanged) return side == LinkSide::kCost ? item : item + 1;
  return kind > ListChangeKind::kEntryChanged ? item + 1 : item;
}

// A factor as the list holds it ("0.50") with the dialog language's decimal
// mark (the add-on's texts, as first use loads them), as the report shows
// numbers.
std::string WithDecimalMark(std::string factor, char mark) {
  for (char& c : factor)
    if (c == '.') c = mark;
  return factor;
}

// A number as the list holds it; false for anything else.
bool ListNumber(const std::string& text, uint32_t& number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  number = static_cast<uint32_t>(std::stoul(text));
  return true;
}

// A quantity field as the user knows it: its name; its number where the
// add-on has no field of that number.
UniString FieldText(const std::string& number) {
  uint32_t n = 0, row = 0;
  if (ListNumber(number, n) && FindQuantityField(row, n) && !quantityFields[row].name.IsEmpty())
    return quantityFields[row].name;
  return UniString::FromCodePage(number);
}

// A cost entry as the user knows it: the code the caller finds for its
// number; the number where it finds none.
UniString EntryText(const std::string& number, const CostEntryCodes& codes) {
  uint32_t n = 0;
  if (codes && ListNumber(number, n) && n <= INT32_MAX) {
    UniString code = codes(static_cast<int32_t>(n));
    if (!code.IsEmpty()) return code;
  }
  return UniString::FromCodePage(number);
}

bool CsvOfFolder(const std::vector<const SideListPlace*>& places, const std::vector<UniString>& texts, char mark,
                 const CostEntryCodes& codes, CsvText& csv) {
  for (int32_t i = 0; i < kHeadings; ++i) csv.Field(texts[i]);
  csv.EndLine();
  for (const SideListPlace* place : places) {
    std::vector<ListChange> changes;
    if (!SideChanges(*place, changes)) return false;
    const bool cost = place->side == LinkSide::kCost;
    const UniString& sideText = texts[kFirstSideText - 1 + (cost ? 0 : 1)];
    for (const ListChange& c : changes) {
      csv.Field(sideText);
      csv.Field(texts[KindTextItem(c.kind, place->side) - 1]);
      const bool nameLine = c.kind == ListChangeKind::kNameAdded || c.kind == ListChangeKind::kNameRemoved;
      csv.Field(UniString::FromCodePage(c.name));
      csv.Field(nameLine || !cost ? UniString::FromCodePage(c.entryOrItem) : EntryText(c.entryOrItem, codes));
      csv.Field(UniString::FromCodePage(c.definitionFile));
      csv.Field(nameLine ? UniString() : FieldText(c.quantityField));
      csv.Field(UniString::FromCodePage(WithDecimalMark(c.factor, mark)));
      switch (c.kind) {
        case ListChangeKind::kFactorChanged:
          csv.Field(UniString::FromCodePage(WithDecimalMark(c.before, mark)));
          break;
        case ListChangeKind::kFieldChanged:
          csv.Field(FieldText(c.before));
          break;
        case ListChangeKind::kEntryChanged:
          csv.Field(cost ? EntryText(c.before, codes) : UniString::FromCodePage(c.before));
          break;
        default:
          csv.Field(UniString::FromCodePage(c.before));
      }
      csv.EndLine();
    }
  }
  return true;
}

bool WriteChangesCsvUnguarded(const std::vector<SideListPlace>& sides, std::vector<CsvFileWritten>& written,
                              const CostEntryCodes& codes) {
  std::vector<UniString> texts(kTexts);
  for (int32_t i = 0; i < kTexts; ++i)
    if (!GetResourceString(kChangesTextListId, i + 1, texts[i])) return false;
  const char mark = resourceTexts.decimalMark == u',' ? ',' : '.';
  bool all = true;
  std::vector<bool> done(sides.size(), false);
  for (size_t i = 0; i < sides.size(); ++i) {
    if (done[i]) continue;
    std::vector<const SideListPlace*> places;
    for (size_t j = i; j < sides.size(); ++j)
      if (!done[j] && sides[j].dataFolder == sides[i].dataFolder) {
        done[j] = true;
        places.push_back(&sides[j]);
      }
    Location file = sides[i].dataFolder;
    CsvText csv;
    if (!file.IsUsable() || !file.AppendToLocal(Name(UniString(u"Changes.csv"))) || !CsvOfFolder(places, texts, mark, codes, csv) ||
        !WriteCsvFile(file, csv)) {
      all = false;
      continue;
    }
    written.push_back(CsvFileWritten{file, csv.Lines() - 1});
  }
  return all;
}

}  // namespace

std::vector<ListChange> ListChanges(LinkSide side, std::span<const std::string> older,
                                    std::span<const std::string> newer) {
  const std::vector<NamedLine> was = ByName(older), is = ByName(newer);
  std::vector<ListChange> changes;
  size_t o = 0, n = 0;
  while (o < was.size() || n < is.size()) {
    if (n == is.size() || (o < was.size() && was[o].name < is[n].name)) {
      const Lines run = RunAt(was, o);
      std::vector<Link> links = LinksOf(side, run);
      WholeName(ListChangeKind::kNameRemoved, ListChangeKind::kLinkRemoved, std::string(was[o].name), links, changes);
      o += run.size();
    } else if (o == was.size() || is[n].name < was[o].name) {
      const Lines run = RunAt(is, n);
      std::vector<Link> links = LinksOf(side, run);
      WholeName(ListChangeKind::kNameAdded, ListChangeKind::kLinkAdded, std::string(is[n].name), links, changes);
      n += run.size();
    } else {
      const Lines before = RunAt(was, o), after = RunAt(is, n);
      if (!SameLines(before, after)) {
        std::vector<Link> older = LinksOf(side, before), newer = LinksOf(side, after);
        NameChanges(older, newer, changes);
      }
      o += before.size();
      n += after.size();
    }
  }
  return changes;
}

bool WriteChangesCsv(const std::vector<SideListPlace>& sides, std::vector<CsvFileWritten>& written,
                     const CostEntryCodes& codes) {
  try {
    return WriteChangesCsvUnguarded(sides, written, codes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv
