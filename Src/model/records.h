// The record classes of both sides and the global objects that hold them for
// as long as the add-on is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/location.h"
#include "base/memory_blocks.h"
#include "base/uni_string.h"
#include "item_table.h"

namespace mv {

// One link of the cost side.
struct CostRelationRec {
  int32_t costEntry = 0;        // kind-1 list-data entry index, from 1
  uint32_t quantityField = 0;   // row of quantityFields, from 0
  double factor = 0.0;
  UniString objectName;
};

// One link of the AVA side.
struct AVARelationRec {
  UniString fileName;           // definition file the item comes from
  uint32_t itemOccurrence = 0;  // position among the items of that file, from 0
  uint32_t quantityField = 0;
  UniString objectName;
};

// What the last reading of a definition file gave: how many items, or why
// none. It lives as long as the add-on and is not stored with the settings.
enum class DefFileOutcome : uint8_t {
  kNotRead,           // not read since it was added
  kSettingsChanged,   // its settings changed since it was read
  kItems,             // it gave `items` items
  kCannotOpen,        // it cannot be found, opened or read
  kUnwritableName,    // its name has characters a relation list cannot hold
  kMemoryShort,       // memory ran short while it was read
  kNoLines,           // no line is left between the lines skipped
  kColumnNotSet,      // the column of `text` is below 1
  kColumnShared,      // the column of `text` fills `otherText` instead
  kSeparatorNotFound, // no line holds the separator
  kColumnBeyond,      // the column of `text` lies beyond the `fields` of every line
  kNoCompleteLine,    // no line has a text in every column it reads
};

// The texts a line must fill, in the order the columns are given to them.
enum class DefFileText : uint8_t { kKey, kText1, kText2, kFactor, kText3 };

struct DefFileReading {
  DefFileOutcome outcome = DefFileOutcome::kNotRead;
  size_t items = 0;
  DefFileText text = DefFileText::kKey;
  DefFileText otherText = DefFileText::kKey;
  int16_t column = 0;
  size_t fields = 0;  // the most fields a line had
  bool GaveItems() const { return outcome == DefFileOutcome::kItems; }
};

// Settings of one AVA definition file. The member defaults are the defaults
// of a record added while the settings are read.
struct AVADefFileRec {
  Location fileLocation;
  bool hasKeyColumn = false;
  int16_t keyColumn = 0;
  int16_t text1Column = 0;
  int16_t text2Column = 0;
  int16_t text3Column = 0;
  int16_t factorColumn = 0;
  char separator = ';';
  bool tabSeparated = true;
  int16_t skipLinesAtStart = 0;
  int16_t skipLinesAtEnd = 0;
  bool loaded = false;
  DefFileReading reading;
};

// One quantity field, built from the resources.
struct MengenfeldRec {
  UniString name;
  UniString secondText;
  UniString expression;
  uint16_t elementIcon = 0;
  uint32_t number = 0;
};

// A property object deleted since the add-on was loaded.
struct DeletedPORec {
  UniString name;
  bool costSide = false;
  // The side's data folder when the name was deleted: its file goes from
  // there, even when the side has moved to another folder since.
  Location folder;
};

// The two kinds of link, each with its relation table, data folder and list.
enum class LinkSide : uint8_t { kCost, kAVA };

// Why a relation list was not read.
enum class ListReadFailure : uint8_t {
  kNone = 0,
  kNotFound,          // no file at its place
  kCannotOpen,        // there, but it cannot be opened or read whole
  kHeldOpen,          // another program holds it open
  kNotARelationList,  // its first line names no list-data set of the project
  kOutOfMemory,       // too large to be read here
  kSetNotLookedUp,    // the host failed to answer while its first line's set was looked up: not read now
};

// What became of a side's relation list at its last reading. A list that was
// not read and of which no copy could be kept is never written over: every
// save of the side refuses while `refused` names the file it would write.
struct ListReadNote {
  Location file;  // the list that was not read; empty when the last one was
  ListReadFailure why = ListReadFailure::kNone;
  bool refused = false;  // no copy of its bytes was kept
  bool toTell = false;   // the side's dialog tells the user when it opens
  // The list read held lines of names that cannot be file names, which the
  // dialog tells once.
  bool refusedNamesToTell = false;
};

// A relation list as this session last read or wrote it. Other workstations
// may save into a shared data folder meanwhile: a save first compares the
// file with these bytes.
struct RelationListBaseline {
  Location file;  // not usable until a list was read or written
  std::string bytes;
};

struct LinkCostPropertiesRec {
  std::vector<CostRelationRec> relations;
  int32_t listDataSet = 0;
  Location dataFolder;
  int32_t firstListedEntry = 0;
  // Lines of the list read last whose object name cannot be a file name
  // ("Wand.", "CON"): 8-bit text as read, written back with every save.
  std::vector<std::string> refusedNameLines;
  ListReadNote listNote;
  RelationListBaseline listBaseline;
};

struct LinkAVAPropertiesRec {
  AVAItemTable items;
  std::vector<AVARelationRec> relations;
  int32_t listDataSet = 0;
  Location dataFolder;
  std::vector<AVADefFileRec> defFiles;
  // Lines of the relation list read last whose item no definition file holds
  // (yet): 8-bit text as read, written back unchanged with every save of the
  // list until their item is found again.
  std::vector<std::string> unmatchedLines;
  // As costLinks.refusedNameLines.
  std::vector<std::string> refusedNameLines;
  ListReadNote listNote;
  // Set when a reading of the list left lines unmatched that the user has not
  // been told of yet (alert 32505 at the dialog's next opening).
  bool unmatchedToTell = false;
  RelationListBaseline listBaseline;
};

// Loads and stores the settings of costLinks and avaLinks; holds no data.
struct MVPrefsHandler {
  // Stores the settings block under the settings version (main, minor).
  bool StoreSettings(uint8_t mainVersion, uint8_t minorVersion) const;
  bool LoadSettings() const;
};

extern LinkCostPropertiesRec costLinks;
extern LinkAVAPropertiesRec avaLinks;
extern std::vector<MengenfeldRec> quantityFields;
extern std::vector<DeletedPORec> deletedObjects;
extern MVPrefsHandler prefsHandler;

}  // namespace mv
