// merivo-host: loads an add-on module as the host application does and
// drives it through a session script or a person at the keyboard.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults.h"
#include "project.h"
#include "session.h"
#include "text_codec.h"
#ifdef MERIVO_WEB_SERVER
#include "web_main.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#define MERIVO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MERIVO_ISATTY(fd) isatty(fd)
#endif

namespace {

constexpr const char* kUsage =
    "usage: merivo-host --module PATH --project DIR [--script FILE | --interactive | --serve [PORT]] "
    "[--language en|de] "
    "[--no-unload] [--no-table]\n"
    "       [--fail-call N[:SERVICE][:CODE]] [--fail-write N[:K]] [--disk-full] [--fail-alloc N] [--census] "
    "[--keep-going]\n";

// The arguments as UTF-8 (the paths among them as given): Windows hands the
// narrow ones over in the ANSI code page, which cannot hold every name.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  // If the wide command line cannot be split, control falls through to the narrow arguments below.
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
      // wchar_t holds one UTF-16 unit on Windows, so the units can be copied one by one into a
      // u16string.
      std::wstring_view w(wide[i]);
      args.push_back(merivo::platform::Utf16ToUtf8(std::u16string(w.begin(), w.end())));
    }
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

// On Windows the argument is UTF-8 by now, and building a path from it directly would read it in
// the ANSI code page.
std::filesystem::path PathArgument(const std::string& arg) {
#ifdef _WIN32
  return merivo::host::Utf8ToPath(arg);
#else
  return std::filesystem::path(arg);
#endif
}

#ifdef _WIN32
// A crash of the host or of the module shows as one: abort() would exit 3, an
// exit code the host gives a session whose add-on broke the host's rules.
constexpr int kExitAbort = 134;
constexpr int kExitUnhandledException = 139;

// _exit runs no atexit handlers or static destructors, which could fail again in a broken process;
// it flushes no streams either, hence the fflush before it.
void OnAbort(int) {
  std::fputs("merivo-host: abort() called; the process stops\n", stderr);
  std::fflush(stderr);
  _exit(kExitAbort);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "merivo-host: unhandled exception 0x%08lX; the process stops\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  _exit(kExitUnhandledException);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Installed before anything else, so that a crash while the arguments are read is reported as
  // well.
  std::signal(SIGABRT, OnAbort);
  SetUnhandledExceptionFilter(OnUnhandledException);
  // The transcript's lines end in "\n" on every system, not "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  using namespace merivo::host;
  SessionOptions options;
  FaultPlan faults;
  bool haveModule = false, haveProject = false;
  std::optional<int> servePort;  // --serve: the page's port, 0 for a free one
  const std::vector<std::string> args = Arguments(argc, argv);
  // From here on argc counts the converted list, which the loop and the value lambda index.
  argc = static_cast<int>(args.size());
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = args[i];
    // Takes the argument after the option as it stands, even one that starts with '-', and moves i
    // onto it so that the loop does not read it as an option. The pointer stays valid because args
    // is not changed.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "error: " << name << " needs a value\n" << kUsage;
        return nullptr;
      }
      return args[++i].c_str();
    };
    if (arg == "--module" || arg == "--project" || arg == "--script" || arg == "--language") {
      const char* v = value(args[i].c_str());
      if (!v) return kExitError;
      if (arg == "--module") {
        options.module = PathArgument(v);
        haveModule = true;
      } else if (arg == "--project") {
        options.project = PathArgument(v);
        haveProject = true;
      } else if (arg == "--script") {
        options.script = PathArgument(v);
      } else {
        options.language = v;
      }
    } else if (arg == "--interactive") {
      options.interactive = true;
    } else if (arg == "--no-unload") {
      options.noUnload = true;
    } else if (arg == "--no-table") {
      options.noTable = true;
    } else if (arg == "--fail-call" || arg == "--fail-write" || arg == "--fail-alloc") {
      // `arg` still views the option's own text after i has moved to the value, so the message
      // below names the option.
      const char* v = value(args[i].c_str());
      if (!v) return kExitError;
      std::string error;
      bool ok = false;
      if (arg == "--fail-call") {
        faults.call = ParseCallFault(v, &error);
        ok = faults.call.has_value();
      } else if (arg == "--fail-write") {
        faults.write = ParseWriteFault(v, &error);
        ok = faults.write.has_value();
      } else {
        faults.allocation = ParseFaultNumber(v, &error);
        ok = faults.allocation.has_value();
      }
      if (!ok) {
        std::cerr << "error: " << arg << ": " << error << '\n' << kUsage;
        return kExitError;
      }
    } else if (arg == "--disk-full") {
      faults.diskFull = true;
    } else if (arg == "--census") {
      faults.census = true;
    } else if (arg == "--keep-going") {
      options.keepGoing = true;
    } else if (arg == "--serve") {
      servePort = 0;
      // The port is optional: "--serve 8080" gives 8080, while "--serve --census" keeps 0 and
      // leaves --census to the next round. A value such as "-1" is therefore refused as an unknown
      // option, not as a bad port.
      if (i + 1 < argc && !args[i + 1].empty() && args[i + 1][0] != '-') {
        auto port = ParseInteger(args[++i]);
        if (!port || *port < 0 || *port > 65535) {
          std::cerr << "error: --serve takes a port from 0 to 65535, not " << args[i] << '\n' << kUsage;
          return kExitError;
        }
        servePort = static_cast<int>(*port);
      }
    } else if (arg == "--help" || arg == "-h") {
      // Answers at once, so help needs neither --module nor --project; a bad option before it
      // still ends the run first.
      std::cout << kUsage;
      return kExitOk;
    } else {
      std::cerr << "error: unknown option " << arg << '\n' << kUsage;
      return kExitError;
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (!haveModule || !haveProject) {
    std::cerr << "error: --module and --project are required\n" << kUsage;
    return kExitError;
  }
  if (options.interactive && options.script) {
    std::cerr << "error: --script and --interactive exclude each other\n" << kUsage;
    return kExitError;
  }
  // Tests whether a port was given, not its value: port 0 counts as --serve too.
  if (servePort && (options.interactive || options.script)) {
    std::cerr << "error: --serve excludes --script and --interactive\n" << kUsage;
    return kExitError;
  }
#ifndef MERIVO_WEB_SERVER
  // The option is parsed in every build, so that this one can say why it cannot serve instead of
  // calling the option unknown.
  if (servePort) {
    std::cerr << "error: this merivo-host was built without --serve (cpp-httplib or nlohmann-json was missing when it "
                 "was configured)\n";
    return kExitError;
  }
#endif
  // Comes after the command line, because the file fills only what is still unset, and before the
  // shim is considered, because the file may itself ask for a write fault or a full disk.
  if (std::string error; !LoadProjectFaults(options.project, faults, &error)) {
    std::cerr << "error: " << error << '\n';
    return kExitError;
  }
  // File faults strike in the C library, below the module: the host runs
  // itself again with the file fault shim preloaded.
  if (faults.NeedsFileShim() && !FileShimReady()) {
    std::string error;
    RestartWithFileShim(argv, faults, &error);
    // Without the shim the census counts no file write operations.
    if (faults.write || faults.diskFull) {
      std::cerr << "error: " << error << '\n';
      return kExitError;
    }
  }
  // The log has to be installed first, since AttachFileShim routes the shim's lines into it. Both
  // come before the session starts, so its first host call is already counted.
  InstallFaults(faults, &std::cout);
  AttachFileShim();
  if (!faults.Empty()) std::cout << "faults: " << faults.Describe() << '\n';
  // Input from a file or a pipe leaves no trace on the screen, while a terminal shows what is
  // typed.
  options.echoInput = !MERIVO_ISATTY(0);
#ifdef MERIVO_WEB_SERVER
  if (servePort) {
    // The exit code is kept while the census is printed, so the counts cover the whole served run.
    const int exitCode = web::RunServed(options, *servePort);
    if (faults.census) std::cout << CensusText();
    return exitCode;
  }
#endif
  Session session(options, std::cout, std::cerr, &std::cin);
  const int exitCode = session.Run();
  // Printed while `session` still exists; its destructor runs only when main returns.
  if (faults.census) std::cout << CensusText();
  return exitCode;
}
