/*
 * Answers every request as cancelled, leaving the caller's text untouched.
 */
#include "ava_link_placeholder.h"

namespace mv {

bool OpenAvaLinkDialog(UniString&) { return false; }

}  // namespace mv
