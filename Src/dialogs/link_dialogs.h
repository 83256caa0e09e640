// The link dialogs by side: where a caller chooses which one runs.
#pragma once

#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

// Runs the side's link dialog for the caller's name `text`: true when the
// user confirmed with OK, with the chosen name in `text`.
bool OpenLinkDialog(LinkSide side, UniString& text);

}  // namespace mv
