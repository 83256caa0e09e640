#include "relations.h"

#include <algorithm>
#include <cmath>

namespace mv {
namespace {

// -1, 0, 1 with NaN after every number and equal to itself.
int CompareFactor(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T>
int CompareNumber(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename Rec, typename Less>
void Replace(std::vector<Rec>& table, const std::vector<Rec>& newRelations, const UniString& oldName,
             const UniString& newName, Less less) {
  if (oldName.IsEmpty() || newName.IsEmpty()) return;
  // Copy first: newRelations may be a view of table's own records.
  std::vector<Rec> added = newRelations;
  table.erase(std::remove_if(table.begin(), table.end(), [&](const Rec& r) { return r.objectName == oldName; }),
              table.end());
  for (Rec& r : added) {
    r.objectName = newName;
    table.push_back(std::move(r));
  }
  std::sort(table.begin(), table.end(), less);
}

}  // namespace

bool CostRelationLess(const CostRelationRec& a, const CostRelationRec& b) {
  int c = a.objectName.Compare(b.objectName, CompareMode::Ordinal);
  if (c == 0) c = CompareNumber(a.quantityField, b.quantityField);
  if (c == 0) c = CompareNumber(a.costEntry, b.costEntry);
  if (c == 0) c = CompareFactor(a.factor, b.factor);
  return c < 0;
}

bool AVARelationLess(const AVARelationRec& a, const AVARelationRec& b) {
  int c = a.objectName.Compare(b.objectName, CompareMode::Ordinal);
  if (c == 0) c = a.fileName.Compare(b.fileName, CompareMode::Ordinal);
  if (c == 0) c = CompareNumber(a.quantityField, b.quantityField);
  if (c == 0) c = CompareNumber(a.itemOccurrence, b.itemOccurrence);
  return c < 0;
}

void ReplaceCostRelations(std::vector<CostRelationRec>& table, const std::vector<CostRelationRec>& newRelations,
                          const UniString& oldName, const UniString& newName) {
  Replace(table, newRelations, oldName, newName, CostRelationLess);
}

void ReplaceAVARelations(std::vector<AVARelationRec>& table, const std::vector<AVARelationRec>& newRelations,
                         const UniString& oldName, const UniString& newName) {
  Replace(table, newRelations, oldName, newName, AVARelationLess);
}

void AddDeletedObject(const UniString& name, bool costSide) { deletedObjects.push_back({name, costSide}); }

void RemoveDeletedObject(const UniString& name, bool costSide) {
  for (auto it = deletedObjects.begin(); it != deletedObjects.end(); ++it) {
    if (it->name == name && it->costSide == costSide) {
      deletedObjects.erase(it);
      return;
    }
  }
}

}  // namespace mv
