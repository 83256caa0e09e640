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

namespace merivo::host {
namespace {

constexpr const char* kUsage =
    "usage: merivo-host --module PATH --project DIR [--script FILE | --interactive | --serve [PORT]] "
    "[--language en|de] "
    "[--no-unload] [--no-table]\n"
    "       [--fail-call N[:SERVICE][:CODE]] [--fail-write N[:K]] [--disk-full] [--fail-alloc N] [--census] "
    "[--keep-going] [--brief]\n";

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

std::filesystem::path PathArgument(const std::string& arg) {
#ifdef _WIN32
  return Utf8ToPath(arg);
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

// How the process reports a crash, and its output's line ends.
void PrepareProcess() {
#ifdef _WIN32
  std::signal(SIGABRT, OnAbort);
  SetUnhandledExceptionFilter(OnUnhandledException);
  // The transcript's lines end in "\n" on every system, not "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// What the command line asks for.
struct CommandLine {
  SessionOptions options;
  FaultPlan faults;
  bool haveModule = false;
  bool haveProject = false;
  std::optional<int> servePort;  // --serve: the page's port, 0 for a free one
};

// The options without a value.
struct FlagOption {
  std::string_view name;
  void (*set)(CommandLine& line);
};
const FlagOption kFlagOptions[] = {
    {"--interactive", [](CommandLine& c) { c.options.interactive = true; }},
    {"--no-unload", [](CommandLine& c) { c.options.noUnload = true; }},
    {"--no-table", [](CommandLine& c) { c.options.noTable = true; }},
    {"--disk-full", [](CommandLine& c) { c.faults.diskFull = true; }},
    {"--census", [](CommandLine& c) { c.faults.census = true; }},
    {"--keep-going", [](CommandLine& c) { c.options.keepGoing = true; }},
    {"--brief", [](CommandLine& c) { c.options.brief = true; }},
};

// The options with a value: each takes it, or answers why it does not.
struct ValueOption {
  std::string_view name;
  std::string (*set)(CommandLine& line, const std::string& value);  // "" or what is wrong
};
const ValueOption kValueOptions[] = {
    {"--module",
     [](CommandLine& c, const std::string& v) {
       c.options.module = PathArgument(v);
       c.haveModule = true;
       return std::string();
     }},
    {"--project",
     [](CommandLine& c, const std::string& v) {
       c.options.project = PathArgument(v);
       c.haveProject = true;
       return std::string();
     }},
    {"--script",
     [](CommandLine& c, const std::string& v) {
       c.options.script = PathArgument(v);
       return std::string();
     }},
    {"--language",
     [](CommandLine& c, const std::string& v) {
       c.options.language = v;
       return std::string();
     }},
    {"--fail-call",
     [](CommandLine& c, const std::string& v) {
       std::string error;
       c.faults.call = ParseCallFault(v, &error);
       return c.faults.call ? std::string() : error;
     }},
    {"--fail-write",
     [](CommandLine& c, const std::string& v) {
       std::string error;
       c.faults.write = ParseWriteFault(v, &error);
       return c.faults.write ? std::string() : error;
     }},
    {"--fail-alloc",
     [](CommandLine& c, const std::string& v) {
       std::string error;
       c.faults.allocation = ParseFaultNumber(v, &error);
       return c.faults.allocation ? std::string() : error;
     }},
};

template <typename Option, std::size_t N>
const Option* Find(const Option (&options)[N], std::string_view name) {
  for (const Option& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Says what is wrong with the command line, with the usage.
int Refuse(const std::string& why) {
  std::cerr << "error: " << why << '\n' << kUsage;
  return kExitError;
}

// Reads the options; answers an exit code when the host ends here (--help,
// or a bad option, said on the error stream).
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, CommandLine& line) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const FlagOption* flag = Find(kFlagOptions, arg)) {
      flag->set(line);
    } else if (const ValueOption* option = Find(kValueOptions, arg)) {
      if (i + 1 >= args.size()) return Refuse(arg + " needs a value");
      if (std::string error = option->set(line, args[++i]); !error.empty()) return Refuse(arg + ": " + error);
    } else if (arg == "--serve") {
      line.servePort = 0;
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        auto port = ParseInteger(args[++i]);
        if (!port || *port < 0 || *port > 65535) return Refuse("--serve takes a port from 0 to 65535, not " + args[i]);
        line.servePort = static_cast<int>(*port);
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else {
      return Refuse("unknown option " + arg);
    }
  }
  return std::nullopt;
}

// The options that are missing or exclude each other; answers an exit code
// when the host ends here.
std::optional<int> CheckCommandLine(const CommandLine& line) {
  const SessionOptions& options = line.options;
  if (!line.haveModule || !line.haveProject) return Refuse("--module and --project are required");
  if (options.interactive && options.script) return Refuse("--script and --interactive exclude each other");
  if (options.brief && !options.script) return Refuse("--brief is for a session script (--script)");
  if (line.servePort && (options.interactive || options.script)) {
    return Refuse("--serve excludes --script and --interactive");
  }
#ifndef MERIVO_WEB_SERVER
  if (line.servePort) {
    std::cerr << "error: this merivo-host was built without --serve (cpp-httplib or nlohmann-json was missing when it "
                 "was configured)\n";
    return kExitError;
  }
#endif
  return std::nullopt;
}

// The planned faults of the command line and of the project's faults.ini,
// installed; answers an exit code when the host ends here.
std::optional<int> PrepareFaults(char** argv, FaultPlan& faults, const std::filesystem::path& project) {
  if (std::string error; !LoadProjectFaults(project, faults, &error)) {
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
  InstallFaults(faults, &std::cout);
  AttachFileShim();
  if (!faults.Empty()) std::cout << "faults: " << faults.Describe() << '\n';
  return std::nullopt;
}

// The session with the keyboard or a script, or with --serve from a page.
int RunSession(const CommandLine& line) {
#ifdef MERIVO_WEB_SERVER
  if (line.servePort) return web::RunServed(line.options, *line.servePort);
#endif
  Session session(line.options, std::cout, std::cerr, &std::cin);
  return session.Run();
}

}  // namespace
}  // namespace merivo::host

int main(int argc, char** argv) {
  using namespace merivo::host;
  PrepareProcess();
  CommandLine line;
  if (auto exit = ParseCommandLine(Arguments(argc, argv), line)) return *exit;
  if (auto exit = CheckCommandLine(line)) return *exit;
  if (auto exit = PrepareFaults(argv, line.faults, line.options.project)) return *exit;
  line.options.echoInput = !MERIVO_ISATTY(0);
  const int exitCode = RunSession(line);
  if (line.faults.census) std::cout << CensusText();
  return exitCode;
}
