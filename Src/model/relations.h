// Table operations shared by the readers, the generators and the dialogs.
#pragma once

#include <vector>

#include "records.h"

namespace mv {

// Strict orderings over every field, object name first. Texts compare in
// mode 0; a factor that is not a number sorts after every number.
bool CostRelationLess(const CostRelationRec& a, const CostRelationRec& b);
bool AVARelationLess(const AVARelationRec& a, const AVARelationRec& b);

// Replaces all relations of `oldName` with `newRelations` under `newName` and
// re-sorts the table. Does nothing when either name is empty.
void ReplaceCostRelations(std::vector<CostRelationRec>& table, const std::vector<CostRelationRec>& newRelations,
                          const UniString& oldName, const UniString& newName);
void ReplaceAVARelations(std::vector<AVARelationRec>& table, const std::vector<AVARelationRec>& newRelations,
                         const UniString& oldName, const UniString& newName);

// Appends an entry without looking for an existing one.
void AddDeletedObject(const UniString& name, bool costSide);
// Removes the first entry with that name and side, if any.
void RemoveDeletedObject(const UniString& name, bool costSide);

}  // namespace mv
