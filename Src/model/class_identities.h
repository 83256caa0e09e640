// Class identities of the record classes, registered at module load; the
// settings block frames records with them.
#pragma once

#include "base/channel.h"

namespace mv {

extern const ClassIdentity kCostRelationRecClass;
extern const ClassIdentity kAVAItemRecClass;
extern const ClassIdentity kAVARelationRecClass;
extern const ClassIdentity kAVADefFileRecClass;
extern const ClassIdentity kLinkCostPropertiesRecClass;
extern const ClassIdentity kLinkAVAPropertiesRecClass;
extern const ClassIdentity kMVPrefsHandlerClass;

}  // namespace mv
