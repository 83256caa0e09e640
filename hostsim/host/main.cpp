// merivo-host: loads an add-on module as the host application does and
// drives it through a session script or a person at the keyboard.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "session.h"

#ifdef _WIN32
#include <io.h>
#define MERIVO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MERIVO_ISATTY(fd) isatty(fd)
#endif

namespace {

constexpr const char* kUsage =
    "usage: merivo-host --module PATH --project DIR [--script FILE | --interactive] [--language en|de] "
    "[--no-unload] [--no-table]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace merivo::host;
  SessionOptions options;
  bool haveModule = false, haveProject = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "error: " << name << " needs a value\n" << kUsage;
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--module" || arg == "--project" || arg == "--script" || arg == "--language") {
      const char* v = value(argv[i]);
      if (!v) return kExitError;
      if (arg == "--module") {
        options.module = v;
        haveModule = true;
      } else if (arg == "--project") {
        options.project = v;
        haveProject = true;
      } else if (arg == "--script") {
        options.script = v;
      } else {
        options.language = v;
      }
    } else if (arg == "--interactive") {
      options.interactive = true;
    } else if (arg == "--no-unload") {
      options.noUnload = true;
    } else if (arg == "--no-table") {
      options.noTable = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else {
      std::cerr << "error: unknown option " << arg << '\n' << kUsage;
      return kExitError;
    }
  }
  if (!haveModule || !haveProject) {
    std::cerr << "error: --module and --project are required\n" << kUsage;
    return kExitError;
  }
  if (options.interactive && options.script) {
    std::cerr << "error: --script and --interactive exclude each other\n" << kUsage;
    return kExitError;
  }
  options.echoInput = !MERIVO_ISATTY(0);
  Session session(options, std::cout, std::cerr, &std::cin);
  return session.Run();
}
