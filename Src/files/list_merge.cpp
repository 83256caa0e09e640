/*
 * Decides name by name whether a three-way merge takes the disk's lines, and reports conflicts
 * without building the merged list. Each input is grouped by name, and the groups are compared as
 * wholes. The groups are views into the callers' strings; the result owns its names.
 * ConflictingDiskLines then uses that result to pick lines.
 */
#include "list_merge.h"

#include <algorithm>
#include <unordered_map>

namespace mv {
namespace {

// The lines of each name, sorted, so that two versions compare equal
// whatever the order of their lines.
using Versions = std::unordered_map<std::string_view, std::vector<std::string_view>>;

Versions ByName(std::span<const std::string> lines) {
  Versions versions;
  for (const std::string& line : lines) versions[ListLineName(line)].push_back(line);
  // Repeated lines stay, so a line held twice differs from the same line held once.
  for (auto& [name, version] : versions) std::sort(version.begin(), version.end());
  return versions;
}

// A name's version; empty when the list does not have the name.
const std::vector<std::string_view>& VersionOf(const Versions& versions, std::string_view name) {
  // Static, because callers keep the returned reference.
  static const std::vector<std::string_view> kNone;
  auto found = versions.find(name);
  return found == versions.end() ? kNone : found->second;
}

}  // namespace

// Without a ';' find gives npos, so the whole line is the name.
std::string_view ListLineName(std::string_view line) { return line.substr(0, line.find(';')); }

NameMerge MergeListNames(std::span<const std::string> baseline, std::span<const std::string> session,
                         std::span<const std::string> disk, bool sameListDataSet) {
  const Versions base = ByName(baseline), here = ByName(session), there = ByName(disk);
  std::unordered_set<std::string_view> names;
  for (const Versions* versions : {&base, &here, &there})
    for (const auto& entry : *versions) names.insert(entry.first);

  NameMerge merge;
  for (std::string_view name : names) {
    const auto& was = VersionOf(base, name);
    const auto& mine = VersionOf(here, name);
    const auto& theirs = VersionOf(there, name);
    if (mine == theirs) continue;
    const bool changedHere = mine != was, changedThere = theirs != was;
    // Baseline "A;1", session "A;1" and no A on disk puts A in fromDisk, which drops it; with
    // session "A;2" it is a conflict.
    if (!sameListDataSet || (changedHere && changedThere))
      merge.conflicts.emplace_back(name);
    else if (changedThere)
      merge.fromDisk.emplace(name);
  }
  // The set's order is arbitrary, and the binary search in ConflictingDiskLines needs sorted
  // names.
  std::sort(merge.conflicts.begin(), merge.conflicts.end());
  return merge;
}

std::vector<std::string> ConflictingDiskLines(const NameMerge& merge, std::span<const std::string> disk) {
  std::vector<std::string> lines;
  for (const std::string& line : disk)
    if (std::binary_search(merge.conflicts.begin(), merge.conflicts.end(), ListLineName(line))) lines.push_back(line);
  return lines;
}

}  // namespace mv
