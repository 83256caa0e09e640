/*
 * Defines the model's global objects and class identities, and registers the identities while
 * static initialisation runs. Objects in one source file are initialised from top to bottom, so
 * the registering object stands last, after the identities it passes on. Code elsewhere reaches
 * the globals through extern declarations in the headers.
 */
#include "class_identities.h"
#include "records.h"
#include "resource_texts.h"

namespace mv {

LinkCostPropertiesRec costLinks;
LinkAVAPropertiesRec avaLinks;
std::vector<MengenfeldRec> quantityFields;
std::vector<DeletedPORec> deletedObjects;
MVPrefsHandler prefsHandler;
ResourceTexts resourceTexts;

// A const at namespace scope is local to its source file by default; the extern declarations in
// class_identities.h, included above, give these external linkage.
const ClassIdentity kCostRelationRecClass = {
    "CostRelationRec", {0xD802B193u, 0x1B00, 0x4E4F, {0x84, 0x67, 0x4E, 0xEA, 0xEA, 0xEE, 0xBF, 0x95}}, 1, 0};
const ClassIdentity kAVAItemRecClass = {
    "AVAItemRec", {0x8F148801u, 0xF05C, 0x48B8, {0x8B, 0xC3, 0xC5, 0x2C, 0x47, 0x92, 0xC2, 0xE8}}, 1, 0};
const ClassIdentity kAVARelationRecClass = {
    "AVARelationRec", {0xEF7A10AFu, 0xF3C2, 0x4D9B, {0xA6, 0xA6, 0xC5, 0xD5, 0x56, 0x37, 0xBD, 0x9B}}, 1, 0};
const ClassIdentity kAVADefFileRecClass = {
    "AVADefFileRec", {0xC542B586u, 0x5BB0, 0x44A7, {0xA2, 0x2C, 0x66, 0xA5, 0x6C, 0x33, 0xE7, 0xB9}}, 1, 0};
const ClassIdentity kLinkCostPropertiesRecClass = {
    "LinkCostPropertiesRec", {0x896FC5E7u, 0x860F, 0x4B3D, {0xB7, 0xBA, 0xC8, 0x4B, 0xF9, 0x26, 0x90, 0x96}}, 1, 0};
const ClassIdentity kLinkAVAPropertiesRecClass = {
    "LinkAVAPropertiesRec", {0xC012D015u, 0x0AD2, 0x42FF, {0xAE, 0x75, 0x7B, 0x80, 0xFE, 0xA9, 0x0C, 0xB8}}, 1, 0};
const ClassIdentity kMVPrefsHandlerClass = {
    "MVPrefsHandler", {0xFC32AF1Cu, 0x128C, 0x481B, {0x9F, 0xA1, 0x18, 0x40, 0xD1, 0x04, 0xF8, 0x8B}}, 1, 0};

namespace {

// Registers the identities when the module is loaded, before any entry point.
struct RegisterIdentities {
  RegisterIdentities() {
    // An identity added above must be listed here too, or this loop passes it over.
    for (const ClassIdentity* c : {&kCostRelationRecClass, &kAVAItemRecClass, &kAVARelationRecClass,
                                   &kAVADefFileRecClass, &kLinkCostPropertiesRecClass,
                                   &kLinkAVAPropertiesRecClass, &kMVPrefsHandlerClass})
      RegisterClassIdentity(*c);
    RegisterClassIdentity(kArrayClassIdentity);
  }
} registerIdentities;

}  // namespace
}  // namespace mv
