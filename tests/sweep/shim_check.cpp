// merivo-shim-check: the file fault shim on a writer that does not check its
// calls (it creates a temporary, writes, flushes, closes and renames it over
// the file whatever they answer). The sweep trusts the shim's journal to
// tell a damaged file put in place from a whole one; each case fails one
// operation of that writer and checks what the journal and the disk say.
//
// usage: merivo-shim-check SHIM WORKDIR
//        merivo-shim-check --write FILE TEXT   (the careless writer itself)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// Operations 1 to 5: create, write, flush, close, rename.
int CarelessWrite(const std::string& file, const std::string& text) {
  const std::string temporary = file + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ssize_t written = ::write(fd, text.data(), text.size());
  int flushed = ::fsync(fd);
  int closed = ::close(fd);
  int renamed = std::rename(temporary.c_str(), file.c_str());
  (void)written, (void)flushed, (void)closed, (void)renamed;
  return 0;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
  const char* name;
  const char* fault;  // MERIVO_FAULT_WRITE
  bool damaged;       // the journal notes a damaged file put in place
  bool replaced;      // the file holds the new text
};

const Case kCases[] = {
    {"no fault: the new text is put in place whole", "", false, true},
    {"the create fails: nothing is put in place", "1", false, false},
    {"the write fails: the empty file put in place is damaged", "2:0", true, false},
    {"the write is cut short: the file put in place is damaged", "2:3", true, false},
    {"the flush fails: the file put in place is damaged", "3", true, true},
    {"the close fails: the file put in place is damaged", "4", true, true},
    {"the rename fails: the old file stays", "5", false, false},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write") return CarelessWrite(argv[2], argv[3]);
  if (argc != 3) {
    std::cerr << "usage: merivo-shim-check SHIM WORKDIR\n";
    return 2;
  }
  const fs::path shim = fs::absolute(argv[1]);
  const fs::path work = fs::absolute(argv[2]);
  const std::string oldText = "old text\n", newText = "the new text of the file\n";
  int failures = 0;
  for (const Case& c : kCases) {
    fs::remove_all(work);
    fs::create_directories(work / "journal");
    const fs::path file = work / "list.txt";
    std::ofstream(file, std::ios::binary) << oldText;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "MERIVO_FAULT_", 13) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
          std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) {
        env.emplace_back(*e);
      }
    }
    env.push_back("LD_PRELOAD=" + shim.string());
#if defined(__SANITIZE_ADDRESS__)
    // The preloaded shim comes before the sanitizer's runtime.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    env.push_back(std::string("MERIVO_FAULT_WRITE=") + c.fault);
    env.push_back("MERIVO_FAULT_JOURNAL=" + (work / "journal").string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string(), write = "--write", path = file.string();
    std::string text = newText;
    char* args[] = {self.data(), write.data(), path.data(), text.data(), nullptr};
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, envp.data()) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status)) {
      std::cout << "FAILED " << c.name << ": the writer did not run\n";
      ++failures;
      continue;
    }
    const std::string index = Read(work / "journal" / "index");
    const bool damaged = index.find("damaged\t" + fs::canonical(file).string()) != std::string::npos;
    // A whole version is journaled exactly when the new text went in place undamaged.
    const bool versioned = index.find("1\t" + fs::canonical(file).string()) != std::string::npos;
    const std::string now = Read(file);
    const bool replaced = now == newText;
    std::vector<std::string> wrong;
    if (damaged != c.damaged) wrong.push_back(damaged ? "the journal notes damage" : "the journal notes no damage");
    if (replaced != c.replaced)
      wrong.push_back(replaced ? "the file holds the new text" : "the file lacks the new text");
    if (versioned != (c.replaced && !c.damaged)) wrong.push_back(versioned ? "a version is journaled" : "no version");
    if (!c.replaced && !c.damaged && now != oldText) wrong.push_back("the old text is gone");
    if (versioned && Read(work / "journal" / "1.version") != newText) wrong.push_back("the journaled version differs");
    std::cout << (wrong.empty() ? "ok     " : "FAILED ") << c.name;
    for (const std::string& w : wrong) std::cout << "; " << w;
    std::cout << '\n';
    failures += wrong.empty() ? 0 : 1;
  }
  fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
