// The AVA link dialog's door, until the dialog itself is part of the add-on.
#pragma once

#include "base/uni_string.h"

namespace mv {

// Ends as cancelled at once: shows nothing, changes nothing (neither the text
// nor any table) and answers false.
bool OpenAvaLinkDialog(UniString& text);

}  // namespace mv
