// The base library's debug print: diagnostics for the developer, on stderr
// and, on Windows, also through OutputDebugString, where a host without a
// console and a debugger see it.
#pragma once

#include <string_view>

namespace mv {

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace native {
// Hands one formatted debug text (UTF-8) to the system's debug output.
void WriteDebugText(std::string_view text);
}  // namespace native

}  // namespace mv
