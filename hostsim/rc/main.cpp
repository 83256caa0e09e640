// merivo-rc: compiles resource source files into one binary resource file,
// or into a C++ source that defines it as a byte array.
//
//   merivo-rc -o OUT.rsrc IN...
//   merivo-rc --emit-cpp NAME -o OUT.cpp IN...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rc_output.h"
#include "rc_source.h"

namespace {

// 1 stands for a failed read, parse or write, 2 for a wrong command line.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Returns the exit code so that callers can end with `return Usage(...)`. The help option passes
// no problem text and ignores the code.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "merivo-rc: " << problem << "\n";
  std::cerr << "usage: merivo-rc [--emit-cpp NAME] -o OUTPUT INPUT...\n";
  return kExitUsage;
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // For an empty file the insertion above sets failbit on `ss`, not on `in`, so the file still
  // reads as empty text.
  if (in.bad()) return false;
  text = ss.str();
  return true;
}

// Writes next to the target and renames, so a failed run leaves no half file.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, since some systems refuse to rename an
    // open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only now, so a write error can first show here.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string cppName;
  bool emitCpp = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" || arg == "--emit-cpp") {
      // The next argument is taken as the value even if it starts with a dash. When an option is
      // repeated, the last value wins.
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      (arg == "-o" ? output : cppName) = argv[++i];
      if (arg == "--emit-cpp") emitCpp = true;
    } else if (arg == "-h" || arg == "--help") {
      Usage("");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty()) return Usage("no output file (-o)");
  if (inputs.empty()) return Usage("no input files");
  if (emitCpp && !merivo::rc::IsCppIdentifier(cppName)) return Usage("'" + cppName + "' is not a C++ identifier");

  // One table collects all inputs, so an id defined twice is caught across files too. The output
  // is touched only after every input has parsed.
  merivo::rc::ResourceTable table;
  std::vector<std::string> sourceNames;
  for (const auto& input : inputs) {
    std::string text;
    if (!ReadWhole(input, text)) {
      std::cerr << input << ": error: cannot read file\n";
      return kExitError;
    }
    try {
      merivo::rc::ParseSource(input, text, table);
    } catch (const merivo::rc::SourceError& e) {
      std::cerr << e.file() << ":" << e.line() << ": error: " << e.what() << "\n";
      return kExitError;
    }
    // Only the file name is kept, so the build directory does not reach EmitCpp.
    sourceNames.push_back(std::filesystem::path(input).filename().string());
  }

  std::vector<unsigned char> binary = merivo::rc::AssembleBinary(table);
  std::string bytes = emitCpp ? merivo::rc::EmitCpp(cppName, binary, sourceNames)
                              : std::string(binary.begin(), binary.end());
  if (!WriteWhole(output, bytes)) {
    std::cerr << "merivo-rc: cannot write " << output << "\n";
    return kExitError;
  }
  return 0;
}
