// merivo-host --serve: the session driven from a page in a browser.
#pragma once

#include "session.h"

namespace merivo::host::web {

// Serves the page on 127.0.0.1:port (0: a free port, printed as a URL) and
// runs the session with the page as its user, until the page ends it or the
// process is interrupted (Ctrl-C); answers the session's exit code.
int RunServed(SessionOptions options, int port);

}  // namespace merivo::host::web
