// The fixture of the property object tests: a project with three list-data
// sets (the second with a quote in its name, the third with codes that cannot
// stand in a script), quantity fields of
// several element types, and the scripts of both sides as built or stored.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "files/relation_lists.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "host_project.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_texts.h"
#include "propertyobjects/list_data_entries.h"
#include "propertyobjects/property_objects.h"
#include "propertyobjects/script_reader.h"

namespace mv {

// SetUp copies these by index into resourceTexts.elementParameterNames, so their order counts and
// there must be at least kElementParameterCount of them.
inline const char16_t* const kParameterNames[] = {
    u"funcred",          u"konstr_oben",     u"konstr_unten",      u"ROOM_AREA",   u"ROOM_PERIM",
    u"ROOM_WALLS_SURF",  u"ROOM_DOORS_SURF", u"ROOM_WINDS_SURF",   u"ROOM_HEIGHT", u"ROOM_REDUCED_AREA",
    u"ROOM_AREA_FACTOR", u"ROOM_VOLUME",     u"ROOM_BOUNDARY_SURF"};

// All rows share the name "field"; tests tell them apart by number, expression or icon.
inline MengenfeldRec Field(const char16_t* expression, uint16_t icon, uint32_t number) {
  MengenfeldRec f;
  f.name = UniString(u"field");
  f.expression = UniString(expression);
  f.elementIcon = icon;
  f.number = number;
  return f;
}

// The factor stays text, so a test can also pass one that is not a number.
inline NamedAVAItem Item(const char16_t* file, const char16_t* key, const char16_t* text1, const char16_t* factor) {
  NamedAVAItem named;
  named.fileName = UniString(file);
  AVAItemRec& i = named.item;
  i.keyText = UniString(key);
  i.text1 = UniString(text1);
  i.text2 = UniString(u"t2");
  i.text3 = UniString(u"t3");
  i.factorText = UniString(factor);
  return named;
}

// The link tables, quantity fields and resource texts are globals that outlive a test. SetUp sets
// them anew each time, and TearDown leaves them as the test left them.
class PropertyObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"cost", "ava", "elsewhere"}) project_.MakeFolder(folder);
    // A "3" row ends with the code of the "1" row it belongs to: "3 310.10 310" is a component of
    // "1 310 Baugrube". The file is in place before the host starts on the folder.
    project_.Write("listdata.txt",
                   "set DIN 276\n"
                   "1 310 Baugrube\n1 320 Gruendung\n1 330 Waende\n"
                   "3 310.10 310\n3 330.10 330\n"
                   "set Quote\"Set\n1 9\"x Odd\n3 9\"y 9\"x\n"
                   // Codes that cannot stand in a string literal: of a cost
                   // entry, of a component, with a tab; then one that can.
                   "set Codes\n1 7\"x Quote\n3 7.10 7\"x\n1 8 Plain\n3 8\"y 8\n1 \"6\tt\" Tab\n3 6.10 \"6\tt\"\n"
                   "1 9 Fine\n3 9.10 9\n");
    project_.Start();

    for (size_t i = 0; i < kElementParameterCount; ++i)
      resourceTexts.elementParameterNames[i] = UniString(kParameterNames[i]);
    resourceTexts.builtInPartIdText = "{A}-{B}";
    // The numbers differ from the row positions, so a mix-up of the two shows: number 3 is the
    // first row. ROOM_VOLUME stands under two icons, as 20 and 23. The last number is above
    // 2147483647, so passing it through a signed 32-bit value would give -1294967296.
    quantityFields = {Field(u"WALL_SURFACE_A", 32603, 3),
                      Field(u"ROOM_AREA_FACTOR * 2", 32608, 17),
                      Field(u"ROOM_AREA_FACTOR + ROOM_AREA", 32608, 18),
                      Field(u"2 * ROOM_AREA", 32608, 19),
                      Field(u"ROOM_VOLUME", 32608, 20),
                      Field(u"ROOM_VOLUME - ROOM_HEIGHT", 32608, 21),
                      Field(u"(A+B)*2", 32603, 22),
                      Field(u"ROOM_VOLUME", 32603, 23),
                      Field(u"SLAB_AREA", 32607, 3000000000u)};
    // Fresh records drop the relations and items of the test before; the set and folder must be
    // filled in after this.
    costLinks = LinkCostPropertiesRec();
    avaLinks = LinkAVAPropertiesRec();
    costLinks.listDataSet = 1;
    avaLinks.listDataSet = 1;
    costLinks.dataFolder = project_.At("cost");
    avaLinks.dataFolder = project_.At("ava");
    deletedObjects.clear();
    nameCounter = 0;
    AVAItemsChanged();
  }

  void TearDown() override {
    // Checked here because project_, and the host with it, is destroyed only after TearDown.
    EXPECT_EQ(merivo::host::HostServices::LiveLocationObjects(), 0u) << "a host location object leaked";
  }

  // Relations added earlier are not adjusted: their file name and occurrence then refer to the new
  // items.
  void SetItems(AVAItemTable items) {
    avaLinks.items = std::move(items);
    AVAItemsChanged();
  }

  void AddAva(const char16_t* name, const char16_t* file, uint32_t occurrence, uint32_t field) {
    AVARelationRec r;
    r.fileName = UniString(file);
    r.itemOccurrence = occurrence;
    r.quantityField = field;
    r.objectName = UniString(name);
    avaLinks.relations.push_back(r);
    // Sorting after each addition lets tests add relations in any order. Rows that compare equal
    // may change places.
    std::sort(avaLinks.relations.begin(), avaLinks.relations.end(), AVARelationLess);
  }

  void AddCost(const char16_t* name, int32_t entry, uint32_t field, double factor) {
    CostRelationRec r;
    r.objectName = UniString(name);
    r.costEntry = entry;
    r.quantityField = field;
    r.factor = factor;
    costLinks.relations.push_back(r);
    std::sort(costLinks.relations.begin(), costLinks.relations.end(), CostRelationLess);
  }

  std::string Script(bool cost, const char16_t* name) {
    UniString script;
    // A failed build is reported but does not end the test; the caller gets whatever text the
    // script then holds.
    bool ok = cost ? BuildCostPropertyScript(UniString(name), script) : BuildAVAPropertyScript(UniString(name), script);
    EXPECT_TRUE(ok);
    return script.ToUtf8();
  }

  // The script the host holds for a part, as the host's 8-bit text.
  std::string StoredScript(const char16_t* name) {
    // The zeroed record supplies the terminator that the copy loop leaves out, so the name must be
    // shorter than the field.
    MvLibPartRecord record{};
    for (size_t i = 0; name[i]; ++i) record.name[i] = name[i];
    if (SearchLibPart(record) != 0) return "<no part>";
    // Released before the section is read, so that the early return below cannot leave a location
    // object for TearDown to count.
    DestroyHostLocation(record, nullptr);
    MvLibPartSectionHeader header{};
    header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
    char* text = nullptr;
    if (GetLibPartSection(record.index, header, text) != 0) return "<no section>";
    // Copied before the handle is disposed of, since the text lives in it.
    std::string s(text);
    DisposeHandle(text);
    return s;
  }

  test::HostProject project_;
};

// Written out in full, this equals Request("ROOM_AREA").
inline const std::string kRequestArea =
    "rrr = REQUEST (\"ASSOCLP_PARVALUE\", \"ROOM_AREA\", notused_nameorindex,\\\n"
    "notused_type, notused_flags, notused_dim1, notused_dim2, ROOM_AREA)\n";
// The name goes in twice: quoted as the parameter asked for, and bare as the last argument.
inline std::string Request(const std::string& p) {
  return "rrr = REQUEST (\"ASSOCLP_PARVALUE\", \"" + p + "\", notused_nameorindex,\\\n" +
         "notused_type, notused_flags, notused_dim1, notused_dim2, " + p + ")\n";
}

}  // namespace mv
