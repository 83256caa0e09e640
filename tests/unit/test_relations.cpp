// Sort order and replacement rules of the relation tables, and the
// deleted-object list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "case_names.h"
#include "model/records.h"
#include "model/relations.h"

namespace mv {
namespace {

// Checks the relation tables, which are plain vectors of rows: their sort order, the replacement
// of one object's rows, lookup by name and the merging of spellings, and then the deleted-object
// list. Short builders turn literals into rows, and field-by-field comparers behind ExpectTable
// hold a result against the expected rows, position by position. Most checks are data: a case
// carries its input and expected output and a parameterized test runs it. The deleted-object list
// is state shared with the code under test, so its test empties it before and after use.
CostRelationRec Cost(const char16_t* name, uint32_t field, int32_t entry, double factor) {
  CostRelationRec r;
  r.objectName = UniString(name);
  r.quantityField = field;
  r.costEntry = entry;
  r.factor = factor;
  return r;
}

AVARelationRec Ava(const char16_t* name, const char16_t* file, uint32_t field, uint32_t occurrence) {
  AVARelationRec r;
  r.objectName = UniString(name);
  r.fileName = UniString(file);
  r.quantityField = field;
  r.itemOccurrence = occurrence;
  return r;
}

bool Same(const CostRelationRec& a, const CostRelationRec& b) {
  // NaN never equals itself, so without the second half the rows with a NaN factor could not match
  // their own expected rows.
  bool factors = a.factor == b.factor || (std::isnan(a.factor) && std::isnan(b.factor));
  return a.objectName == b.objectName && a.quantityField == b.quantityField && a.costEntry == b.costEntry && factors;
}

bool Same(const AVARelationRec& a, const AVARelationRec& b) {
  return a.objectName == b.objectName && a.fileName == b.fileName && a.quantityField == b.quantityField &&
         a.itemOccurrence == b.itemOccurrence;
}

template <typename Rec>
void ExpectTable(const std::vector<Rec>& actual, const std::vector<Rec>& expected) {
  // The assertion returns from this helper only. That is enough to keep the loop from indexing
  // past the shorter vector, while the calling test runs on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_TRUE(Same(actual[i], expected[i])) << "row " << i;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CostSortCase {
  const char* what;
  std::vector<CostRelationRec> input;
  std::vector<CostRelationRec> sorted;
};
// gtest finds this overload by argument-dependent lookup and prints the description where it would
// otherwise dump the bytes of the case.
void PrintTo(const CostSortCase& c, std::ostream* os) { *os << c.what; }

class CostSort : public ::testing::TestWithParam<CostSortCase> {};

TEST_P(CostSort, SortsByNameFieldEntryFactor) {
  std::vector<CostRelationRec> direct = GetParam().input;
  std::sort(direct.begin(), direct.end(), CostRelationLess);
  ExpectTable(direct, GetParam().sorted);
}

// Each case makes a later key disagree with an earlier one. A/2/9 precedes A/7/1 because the field
// decides before the entry. Entry -1 comes first despite its larger factor, where an unsigned
// comparison would read it as 4294967295 and put it last. Letters go by code unit: 'B' is 0x42,
// 'a' is 0x61.
INSTANTIATE_TEST_SUITE_P(
    Cases, CostSort,
    ::testing::Values(
        CostSortCase{"names first, then quantity field",
                     {Cost(u"B", 2, 5, 1.0), Cost(u"A", 7, 1, 2.0), Cost(u"A", 2, 9, 1.0)},
                     {Cost(u"A", 2, 9, 1.0), Cost(u"A", 7, 1, 2.0), Cost(u"B", 2, 5, 1.0)}},
        CostSortCase{"cost entry is signed, factor last",
                     {Cost(u"A", 1, 3, 2.0), Cost(u"A", 1, -1, 5.0), Cost(u"A", 1, 3, 1.5)},
                     {Cost(u"A", 1, -1, 5.0), Cost(u"A", 1, 3, 1.5), Cost(u"A", 1, 3, 2.0)}},
        CostSortCase{"a factor that is not a number sorts after every number",
                     {Cost(u"A", 1, 1, kNaN), Cost(u"A", 1, 1, 1e300), Cost(u"A", 1, 1, kNaN),
                      Cost(u"A", 1, 1, -1e300)},
                     {Cost(u"A", 1, 1, -1e300), Cost(u"A", 1, 1, 1e300), Cost(u"A", 1, 1, kNaN),
                      Cost(u"A", 1, 1, kNaN)}},
        CostSortCase{"upper case sorts before lower case",
                     {Cost(u"a", 1, 1, 1), Cost(u"B", 1, 1, 1), Cost(u"A", 1, 1, 1)},
                     {Cost(u"A", 1, 1, 1), Cost(u"B", 1, 1, 1), Cost(u"a", 1, 1, 1)}}),
    testing::NamedByWhat());

TEST(AvaSort, SortsByNameFileFieldOccurrence) {
  std::vector<AVARelationRec> table = {Ava(u"B", u"x", 1, 0), Ava(u"A", u"y", 0, 4), Ava(u"A", u"x", 2, 1),
                                       Ava(u"A", u"x", 2, 0), Ava(u"A", u"x", 1, 9)};
  // The file name decides before the field, so file y with field 0 lands behind file x with field
  // 2. Field 1 with occurrence 9 likewise precedes field 2 with occurrence 0.
  std::sort(table.begin(), table.end(), AVARelationLess);
  ExpectTable(table, {Ava(u"A", u"x", 1, 9), Ava(u"A", u"x", 2, 0), Ava(u"A", u"x", 2, 1), Ava(u"A", u"y", 0, 4),
                      Ava(u"B", u"x", 1, 0)});
}

TEST(NaNOrdering, IsStrictWeak) {
  // Irreflexive and asymmetric with NaN on either side.
  CostRelationRec n = Cost(u"A", 1, 1, kNaN), one = Cost(u"A", 1, 1, 1.0);
  // With a plain < on the factors, NaN would tie with both 1.0 and 2.0 although those two differ.
  // Ties would then not be transitive, which breaks what std::sort requires of its comparison.
  EXPECT_FALSE(CostRelationLess(n, n));
  EXPECT_TRUE(CostRelationLess(one, n));
  EXPECT_FALSE(CostRelationLess(n, one));
}

struct ReplaceCase {
  const char* what;
  std::vector<CostRelationRec> table;
  std::vector<CostRelationRec> newRelations;
  const char16_t* oldName;
  const char16_t* newName;
  std::vector<CostRelationRec> expected;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.what; }

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, ReplacesOneObjectAndSorts) {
  // The replacement edits its first argument in place and the case is const, hence the copy.
  std::vector<CostRelationRec> table = GetParam().table;
  ReplaceCostRelations(table, GetParam().newRelations, UniString(GetParam().oldName), UniString(GetParam().newName));
  ExpectTable(table, GetParam().expected);
}

// Two rows of A, then one each of B and C, in sorted order. The lookup cases below also use it as
// their sorted table, and pick its rows by index to build one that is out of order.
const std::vector<CostRelationRec> kAB = {Cost(u"A", 1, 1, 1), Cost(u"A", 2, 1, 1), Cost(u"B", 1, 1, 1),
                                          Cost(u"C", 3, 1, 1)};

// Moving A to B leaves B/1 twice, since equal rows are not merged. In the third case the names x
// and y carried by the new rows are dropped for AA, and C's old row goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replace,
    ::testing::Values(
        ReplaceCase{"an empty list removes all relations of A", kAB, {}, u"A", u"A",
                    {Cost(u"B", 1, 1, 1), Cost(u"C", 3, 1, 1)}},
        ReplaceCase{"A moves to B and B keeps its own", kAB, {Cost(u"A", 1, 1, 1), Cost(u"A", 2, 1, 1)}, u"A", u"B",
                    {Cost(u"B", 1, 1, 1), Cost(u"B", 1, 1, 1), Cost(u"B", 2, 1, 1), Cost(u"C", 3, 1, 1)}},
        ReplaceCase{"new relations get the new name and are sorted in", kAB, {Cost(u"x", 9, 9, 9), Cost(u"y", 0, 0, 0)},
                    u"C", u"AA",
                    {Cost(u"A", 1, 1, 1), Cost(u"A", 2, 1, 1), Cost(u"AA", 0, 0, 0), Cost(u"AA", 9, 9, 9),
                     Cost(u"B", 1, 1, 1)}},
        ReplaceCase{"an empty old name changes nothing", kAB, {Cost(u"x", 9, 9, 9)}, u"", u"A", kAB},
        ReplaceCase{"an empty new name changes nothing", kAB, {}, u"A", u"", kAB}),
    testing::NamedByWhat());

TEST(Replace, AcceptsRowsTakenFromTheTableItself) {
  std::vector<AVARelationRec> table = {Ava(u"A", u"f", 1, 0), Ava(u"B", u"f", 1, 1)};
  // The table is target and source at once, so its rows must be read before any are erased. Both
  // rows come back as C, A's own row goes and B's stays, which makes three.
  ReplaceAVARelations(table, table, u"A", u"C");
  ExpectTable(table, {Ava(u"B", u"f", 1, 1), Ava(u"C", u"f", 1, 0), Ava(u"C", u"f", 1, 1)});
}

// The relations of a name must be exactly those a walk over the table finds,
// in table order, whatever order the table is in.
struct LookupCase {
  const char* what;
  std::vector<CostRelationRec> table;
  const char16_t* name;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class RelationsOfAName : public ::testing::TestWithParam<LookupCase> {};

TEST_P(RelationsOfAName, AreThoseAWalkFinds) {
  const std::vector<CostRelationRec>& table = GetParam().table;
  UniString name(GetParam().name);
  // The plain scan gives the reference answer, using only equality and no assumption about order.
  std::vector<CostRelationRec> walked, found;
  for (const CostRelationRec& r : table)
    if (r.objectName == name) walked.push_back(r);
  // Twice: the second lookup may use what the first learnt of the table.
  for (int pass = 0; pass < 2; ++pass) {
    // Without this the second pass would append to the rows of the first and fail on the count.
    found.clear();
    for (const CostRelationRec& r : RelationsOf(table, name)) found.push_back(r);
    ExpectTable(found, walked);
  }
}

// The rows of b and of A alternate, so neither name forms one run, and a lookup that stopped after
// the first run would return one row instead of two.
const std::vector<CostRelationRec> kOutOfOrder = {Cost(u"b", 1, 1, 1), Cost(u"A", 2, 1, 1), Cost(u"b", 3, 1, 1),
                                                  Cost(u"A", 4, 1, 1), Cost(u"C", 5, 1, 1)};

// The descriptions serve as test names unchanged, so they keep to letters, digits and underscores,
// which is what gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Tables, RelationsOfAName,
    ::testing::Values(LookupCase{"sorted_first_name", kAB, u"A"}, LookupCase{"sorted_last_name", kAB, u"C"},
                      LookupCase{"sorted_absent_name_between", kAB, u"AB"},
                      LookupCase{"sorted_absent_name_after_all", kAB, u"D"}, LookupCase{"empty_table", {}, u"A"},
                      LookupCase{"lower_case_before_upper_case", kOutOfOrder, u"b"},
                      LookupCase{"a_name_split_by_another", kOutOfOrder, u"A"},
                      LookupCase{"one_name_out_of_place_at_the_end", {kAB[2], kAB[3], kAB[0], kAB[1]}, u"A"}),
    [](const auto& info) { return std::string(info.param.what); });

// One vector is looked up, sorted and looked up again, so whatever a lookup remembers about the
// table's order must not outlive the sort.
TEST(RelationsOfAName, OnTheAvaSideBeforeAndAfterSorting) {
  std::vector<AVARelationRec> table = {Ava(u"b", u"f", 2, 0), Ava(u"A", u"f", 1, 1), Ava(u"b", u"f", 1, 0)};
  auto fieldsOfB = [&] {
    std::vector<uint32_t> fields;
    for (const AVARelationRec& r : RelationsOf(table, UniString(u"b"))) fields.push_back(r.quantityField);
    return fields;
  };
  EXPECT_EQ(fieldsOfB(), (std::vector<uint32_t>{2, 1}));
  SortAVARelations(table);
  EXPECT_EQ(fieldsOfB(), (std::vector<uint32_t>{1, 2}));
}

// Names equal but for letter case are one name: the first spelling in the
// table becomes every record's, and the sorted table holds the name as one run.
TEST(NameSpellings, TheFirstSpellingWinsAndANameStaysOneRun) {
  // Sorted without merging, these would come out as Dach, WAND, Wand, dach, wAnD, with dach
  // splitting the wand rows.
  std::vector<CostRelationRec> cost = {Cost(u"WAND", 1, 1, 1), Cost(u"Dach", 1, 2, 1), Cost(u"Wand", 2, 1, 1),
                                       Cost(u"dach", 3, 2, 1), Cost(u"wAnD", 3, 1, 1)};
  MergeNameSpellings(cost);
  SortCostRelations(cost);
  ExpectTable(cost, {Cost(u"Dach", 1, 2, 1), Cost(u"Dach", 3, 2, 1), Cost(u"WAND", 1, 1, 1), Cost(u"WAND", 2, 1, 1),
                     Cost(u"WAND", 3, 1, 1)});
  size_t found = 0;
  for (const CostRelationRec& r : RelationsOf(cost, UniString(u"WAND"))) found += r.objectName == UniString(u"WAND");
  EXPECT_EQ(found, 3u);

  // The lower-case spelling wins here because it stands first, and the match has to fold a letter
  // outside ASCII.
  std::vector<AVARelationRec> ava = {Ava(u"t\u00fcr", u"f", 1, 0), Ava(u"T\u00dcR", u"f", 2, 0)};
  MergeNameSpellings(ava);
  EXPECT_EQ(ava[1].objectName, UniString(u"t\u00fcr"));
}

TEST(NameSpellings, ANameIsFoundInAnySpellingPassingOverTheRenamedOne) {
  const std::vector<CostRelationRec> table = {Cost(u"Dach", 1, 1, 1), Cost(u"Wand", 1, 1, 1)};
  struct Case {
    const char16_t* name;
    const char16_t* renamed;
    const char16_t* spelling;  // null: none
  };
  // WAND finds nothing once Wand is the renamed name, as that was its only match. Wanne shares
  // just a prefix with Wand, so it finds nothing either.
  for (Case c : {Case{u"WAND", u"", u"Wand"}, Case{u"Wand", u"", u"Wand"}, Case{u"WAND", u"Wand", nullptr},
                 Case{u"DACH", u"Wand", u"Dach"}, Case{u"Wanne", u"", nullptr}}) {
    const UniString* found = SpellingOf(table, UniString(c.name), UniString(c.renamed));
    // Both sides must agree on null before the found name is dereferenced and a UniString is built
    // from the expected spelling.
    ASSERT_EQ(found != nullptr, c.spelling != nullptr) << UniString(c.name).ToUtf8();
    if (found) {
      EXPECT_EQ(*found, UniString(c.spelling));
    }
  }
}

TEST(DeletedObjects, SidesAreKeptApartAndOnlyTheFirstMatchGoes) {
  deletedObjects.clear();
  AddDeletedObject(u"A", true);
  AddDeletedObject(u"A", false);
  AddDeletedObject(u"A", true);
  RemoveDeletedObject(u"A", true);
  // After the removal the AVA entry stands before the later cost entry. Had the last match gone
  // instead, the two flags would be the other way round.
  ASSERT_EQ(deletedObjects.size(), 2u);
  EXPECT_FALSE(deletedObjects[0].costSide);
  EXPECT_TRUE(deletedObjects[1].costSide);
  // No entry has this name, so the list must stay as it is.
  RemoveDeletedObject(u"B", false);
  RemoveDeletedObject(u"A", false);
  ASSERT_EQ(deletedObjects.size(), 1u);
  EXPECT_TRUE(deletedObjects[0].costSide);
  EXPECT_EQ(deletedObjects[0].name, UniString(u"A"));
  deletedObjects.clear();
}

}  // namespace
}  // namespace mv
