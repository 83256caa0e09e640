// Rebuilding the cost relations from the property scripts of the library
// parts in the cost data folder.
#pragma once

#include <cstdint>
#include <string_view>

namespace mv {

// Replaces costLinks.relations with the relations read from the scripts of
// every library part whose file lies in costLinks.dataFolder, sorted, and
// sets costLinks.listDataSet to the set of the last script a relation came
// from. Parts whose names differ in letter case only give one name, spelt as
// the first of them. Answers false when the host failed to answer where that
// can be told apart from a part that gives nothing (the number of parts, the
// look-up of a script's set): the table then lacks what those parts hold.
bool ReadCostRelationsFromObjects();

// Reads the relations of one script (an 8-bit text) for `objectName` into
// costLinks.relations and sorts the table; answers whether one was taken. A
// name that IsUsableObjectName refuses gives none. A relation whose quantity
// field number (read as unsigned 32-bit) no row has is left out; an entry
// code the set lacks, or a factor that does not begin with a number of the
// range of a double, ends the script.
bool ReadCostRelationsFromScript(std::string_view script, const std::u16string& objectName);

}  // namespace mv
