#include "list_save.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file.h"
#include "kept_lists.h"
#include "list_history.h"
#include "list_merge.h"
#include "model/records.h"
#include "model/relations.h"
#include "relation_lists.h"
#include "text_lines.h"

namespace mv {
namespace {

// A list that keeps changing while it is merged is merged this many times at
// most; the last merge is then written.
constexpr int kMergeRounds = 3;

template <typename Rec>
void AppendLines(const std::vector<Rec>& relations, bool (*lineOf)(const Rec&, std::string&),
                 std::vector<std::string>& lines) {
  std::string line;
  for (const Rec& r : relations)
    if (lineOf(r, line)) lines.push_back(line);
}

// Whether the merge takes a name's version from the disk. A table holds the
// records of a name together, so the last answer is kept.
class TakenFromDisk {
 public:
  explicit TakenFromDisk(const NameMerge& merge) : merge_(merge) {}
  bool operator()(const UniString& name) {
    if (!known_ || !(name == last_)) {
      last_ = name;
      answer_ = merge_.fromDisk.contains(name.ToCodePage());
      known_ = true;
    }
    return answer_;
  }

 private:
  const NameMerge& merge_;
  UniString last_;
  bool answer_ = false;
  bool known_ = false;
};

// The relations of the names the merge leaves to the session and those of the
// names it takes from the disk (in the order of the disk's lines), in the
// table's order, which the session's table is in.
template <typename Rec>
std::vector<Rec> MergedRelations(const NameMerge& merge, const std::vector<Rec>& session, std::vector<Rec>& disk,
                                 bool (*less)(const Rec&, const Rec&)) {
  std::vector<Rec> kept, taken;
  TakenFromDisk sessionTakes(merge), diskTakes(merge);
  for (const Rec& r : session)
    if (!sessionTakes(r.objectName)) kept.push_back(r);
  for (Rec& r : disk)
    if (diskTakes(r.objectName)) taken.push_back(std::move(r));
  std::sort(taken.begin(), taken.end(), less);
  std::vector<Rec> merged;
  merged.reserve(kept.size() + taken.size());
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()), std::back_inserter(merged),
             less);
  return merged;
}

// Lines of names that cannot be file names are no session's to change: those
// of both versions are kept, each once.
void TakeRefusedNameLines(std::vector<std::string>& here, const std::vector<std::string>& there) {
  for (const std::string& line : there)
    if (std::find(here.begin(), here.end(), line) == here.end()) here.push_back(line);
}

// What the merge needs of each side.
struct CostSide {
  using Content = CostListContent;
  static RelationListBaseline& Baseline() { return costLinks.listBaseline; }
  static ListRead Parse(std::string_view bytes, Content& content) { return ParseCostRelationList(bytes, content); }
  static std::vector<std::string> Lines(const std::vector<CostRelationRec>& relations) {
    std::vector<std::string> lines;
    AppendLines(relations, &CostRelationListLine, lines);
    return lines;
  }
  static std::vector<std::string> Lines(const Content& content) { return Lines(content.relations); }
  static std::vector<std::string> SessionLines() { return Lines(costLinks.relations); }
  static void Take(const NameMerge& merge, Content& disk) {
    std::vector<CostRelationRec> merged = MergedRelations(merge, costLinks.relations, disk.relations, &CostRelationLess);
    TakeRefusedNameLines(costLinks.refusedNameLines, disk.refusedNameLines);
    costLinks.relations.swap(merged);
  }
  static constexpr LinkSide kSide = LinkSide::kCost;
};

// A name's version on the AVA side holds its kept lines too.
struct AVASide {
  using Content = AVAListContent;
  static RelationListBaseline& Baseline() { return avaLinks.listBaseline; }
  static ListRead Parse(std::string_view bytes, Content& content) { return ParseAVARelationList(bytes, content); }
  static std::vector<std::string> Lines(const std::vector<AVARelationRec>& relations,
                                        const std::vector<std::string>& kept) {
    std::vector<std::string> lines;
    AppendLines(relations, &AVARelationListLine, lines);
    lines.insert(lines.end(), kept.begin(), kept.end());
    return lines;
  }
  static std::vector<std::string> Lines(const Content& content) {
    return Lines(content.relations, content.unmatchedLines);
  }
  static std::vector<std::string> SessionLines() { return Lines(avaLinks.relations, avaLinks.unmatchedLines); }
  static void Take(const NameMerge& merge, Content& disk) {
    std::vector<AVARelationRec> merged = MergedRelations(merge, avaLinks.relations, disk.relations, &AVARelationLess);
    std::vector<std::string> kept;
    auto fromDisk = [&merge](const std::string& line) {
      return merge.fromDisk.contains(std::string(ListLineName(line)));
    };
    for (const std::string& line : avaLinks.unmatchedLines)
      if (!fromDisk(line)) kept.push_back(line);
    for (std::string& line : disk.unmatchedLines)
      if (fromDisk(line)) kept.push_back(std::move(line));
    TakeRefusedNameLines(avaLinks.refusedNameLines, disk.refusedNameLines);
    avaLinks.relations.swap(merged);
    avaLinks.unmatchedLines.swap(kept);
  }
  static constexpr LinkSide kSide = LinkSide::kAVA;
};

// The first line of a list's bytes: the name of its set.
std::string_view FirstLine(std::string_view bytes) { return bytes.substr(0, bytes.find_first_of("\r\n")); }

// The disk's lines of the conflicting names beside the list, after the disk
// list's own set name line, so that the copy reads as a relation list.
bool KeepConflicts(const Location& file, std::string_view disk, const std::vector<std::string>& lines) {
  std::string text(disk.substr(0, disk.find_first_of("\r\n")));
  text += "\r\n";
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return KeepBesideList(file, "conflict", text);
}

// Keeps the version the save replaces, writes the new bytes, and takes the
// kept version back when the write fails.
void ReplaceList(LinkSide side, const Location& file, int32_t listDataSet, const std::optional<TextBuffer>& replaced,
                 ListSave& result) {
  std::string bytes;
  if (!RelationListBytes(side, listDataSet, bytes)) return;
  Location kept;
  if (replaced && replaced->View() != bytes) {
    kept = KeepListVersion(file, replaced->View(), LocalTimeNow());
    result.versionNotKept = !kept.IsUsable();
  }
  result.written = WriteRelationListBytes(side, file, std::move(bytes));
  if (!result.written) {
    result.versionNotKept = false;
    if (kept.IsUsable()) (void)File::Delete(kept);
  }
}

template <typename Side>
void SaveList(const Location& file, int32_t listDataSet, ListSave& result) {
  const RelationListBaseline& baseline = Side::Baseline();
  // The bytes the table stands on: the baseline when it is this file's, then
  // the list each merge took in.
  std::string mergedWith;
  std::optional<std::string_view> against;
  if (baseline.file.IsUsable() && baseline.file == file) against = baseline.bytes;
  // The list on disk that the write replaces, when it reads as one.
  std::optional<TextBuffer> replaced;
  for (int round = 0; round < kMergeRounds; ++round) {
    replaced.reset();
    std::optional<TextBuffer> disk = ReadWholeFile(file);
    if (!disk) {
      // What it holds cannot be told, so it is not written over.
      if (file.Exists()) return;
      break;
    }
    if (against && disk->View() == *against) {
      replaced = std::move(disk);
      break;
    }
    typename Side::Content there;
    if (const ListRead parsed = Side::Parse(disk->View(), there); !parsed) {
      // A list whose set the host failed to look up, or that names the set of
      // the list this session stands on, which reads as one, is a relation
      // list that cannot be read just now: it is neither set aside nor
      // written over, and the save fails.
      if (parsed.failure == ListReadFailure::kSetNotLookedUp) return;
      typename Side::Content was;
      if (against && FirstLine(disk->View()) == FirstLine(*against) && Side::Parse(*against, was)) return;
      if (!KeepBesideList(file, "unreadable", disk->View())) return;
      break;
    }
    // Without a baseline every name counts as new on both sides.
    typename Side::Content was;
    if (against && !Side::Parse(*against, was)) was = typename Side::Content();
    const std::vector<std::string> wasLines = Side::Lines(was), hereLines = Side::SessionLines(),
                                   thereLines = Side::Lines(there);
    NameMerge merge = MergeListNames(wasLines, hereLines, thereLines, there.listDataSet == listDataSet);
    if (!merge.conflicts.empty() && !KeepConflicts(file, disk->View(), ConflictingDiskLines(merge, thereLines)))
      return;
    Side::Take(merge, there);
    result.merged = true;
    for (const std::string& name : merge.conflicts) {
      UniString text = UniString::FromCodePage(name);
      if (std::find(result.conflicts.begin(), result.conflicts.end(), text) == result.conflicts.end())
        result.conflicts.push_back(std::move(text));
    }
    mergedWith.assign(disk->View());
    against = mergedWith;
    replaced = std::move(disk);
  }
  ReplaceList(Side::kSide, file, listDataSet, replaced, result);
}

// Memory running out ends the save unwritten; each merge takes the side's
// table whole or not at all.
template <typename Side>
ListSave SaveListGuarded(const Location& file, int32_t listDataSet) {
  ListSave result;
  try {
    SaveList<Side>(file, listDataSet, result);
  } catch (const std::bad_alloc&) {
    result.written = false;
  }
  return result;
}

}  // namespace

ListSave SaveCostRelationList(const Location& file, int32_t listDataSet) {
  return SaveListGuarded<CostSide>(file, listDataSet);
}

ListSave SaveAVARelationList(const Location& file, int32_t listDataSet) {
  return SaveListGuarded<AVASide>(file, listDataSet);
}

}  // namespace mv
