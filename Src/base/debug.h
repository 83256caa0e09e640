// The base library's debug print: diagnostics for the developer, on stderr.
#pragma once

namespace mv {

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mv
