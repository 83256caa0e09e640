/* The file fault shim (see fault_shim.h): wrappers of the C library's calls
 * that change files, which count them and fail the one the plan names. */
#define _GNU_SOURCE
#include "fault_shim.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* The dynamic linker can bind the process's calls to a wrapper here only if its name is exported,
   so each wrapper carries this mark. The helpers are static and stay private to the library. */
#define SHIM_API __attribute__((visibility("default")))

/* ---- The real calls ----------------------------------------------------------- */

typedef int (*OpenFn)(const char*, int, ...);
/* Variadic like the function it stands for, so the mode is passed the way the real variadic
   function reads it. */
typedef int (*OpenatFn)(int, const char*, int, ...);
typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef ssize_t (*WritevFn)(int, const struct iovec*, int);
typedef int (*FdFn)(int);
typedef int (*RenameFn)(const char*, const char*);
typedef int (*RenameatFn)(int, const char*, int, const char*);
typedef int (*Renameat2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*PathFn)(const char*);
typedef int (*UnlinkatFn)(int, const char*, int);
typedef ssize_t (*ReadFn)(int, void*, size_t);

/* RTLD_NEXT looks the name up in the libraries after this one, which finds the C library's
   function instead of the wrapper of the same name here. */
static void* Real(const char* name) {
  void* fn = dlsym(RTLD_NEXT, name);
  if (!fn) {
    static const char text[] = "fault shim: a C library call is missing\n";
    /* A direct system call, because RealWrite would itself come back to Real, without end if
       "write" were the missing name. */
    ssize_t ignored = syscall(SYS_write, 2, text, sizeof text - 1);
    (void)ignored;
    abort();
  }
  return fn;
}
#define REAL(type, name) ((type)Real(name))

/* The Real... helpers reach the C library directly, so the shim's own journal and stderr output is
   neither counted, tracked nor failed. Each looks its function up once and keeps the pointer. */
static int RealOpen(const char* path, int flags, mode_t mode) {
  static OpenFn fn;
  if (!fn) fn = REAL(OpenFn, "open");
  return fn(path, flags, mode);
}
static ssize_t RealWrite(int fd, const void* buf, size_t n) {
  static WriteFn fn;
  if (!fn) fn = REAL(WriteFn, "write");
  return fn(fd, buf, n);
}
static ssize_t RealRead(int fd, void* buf, size_t n) {
  static ReadFn fn;
  if (!fn) fn = REAL(ReadFn, "read");
  return fn(fd, buf, n);
}
static int RealClose(int fd) {
  static FdFn fn;
  if (!fn) fn = REAL(FdFn, "close");
  return fn(fd);
}

/* ---- The plan and the counts ------------------------------------------------------ */

static unsigned long long failAt;    /* 0: no operation fails */
static unsigned long long keepBytes; /* of the write that fails */
/* Fails writes to created files without waiting for a strike, and does not raise struck by itself. */
static int diskFull;
/* Points into the environment's own storage; nothing here copies or frees it. */
static const char* journal; /* folder, or null */
/* Also the operation number printed in the fault lines, so a number from a report can be put back
   into MERIVO_FAULT_WRITE. */
static unsigned long long operations;
static unsigned long long struck;
static unsigned long long versions;
static MerivoFaultReportFn reporter;

/* Runs when the library is loaded, so the plan is set before the program's main starts. */
__attribute__((constructor)) static void ReadPlan(void) {
  const char* write = getenv("MERIVO_FAULT_WRITE");
  if (write && *write) {
    char* end = NULL;
    /* strtoull stops at the first character that is no digit: "7:100" gives failAt 7 and leaves
       end at the colon, so keepBytes becomes 100. Text without a leading number gives 0, which
       means no planned failure. */
    failAt = strtoull(write, &end, 10);
    if (end && *end == ':') keepBytes = strtoull(end + 1, NULL, 10);
  }
  const char* full = getenv("MERIVO_FAULT_DISK_FULL");
  /* Unset, empty and "0" mean off; any other text means on. */
  diskFull = full && *full && strcmp(full, "0") != 0;
  const char* folder = getenv("MERIVO_FAULT_JOURNAL");
  if (folder && *folder) journal = folder;
}

/* Passing null sends the lines to stderr again. */
SHIM_API void merivo_fault_shim_attach(MerivoFaultReportFn report) { reporter = report; }
SHIM_API unsigned long long merivo_fault_shim_operations(void) { return operations; }
SHIM_API unsigned long long merivo_fault_shim_struck(void) { return struck; }

static void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Report(const char* format, ...) {
  /* Room for one long path and the words around it; vsnprintf cuts a longer line short. */
  char line[PATH_MAX + 512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (reporter) {
    reporter(line);
  } else {
    size_t n = strlen(line);
    /* The line end replaces the terminating zero, which is why n + 1 bytes are written and why the
       text is no longer a C string afterwards. A reporter gets the line before this, without a
       line end. */
    line[n] = '\n';
    ssize_t ignored = RealWrite(2, line, n + 1);
    (void)ignored;
  }
}

/* Counts one operation; 1 when it is the one the plan fails. */
static int Strikes(void) {
  /* Counted before the comparison, so the first operation is number 1. With failAt 3, the first
     two calls answer 0, the third answers 1, and later ones answer 0 again because the count has
     moved past it. */
  ++operations;
  if (failAt == 0 || operations != failAt) return 0;
  ++struck;
  return 1;
}

/* ---- Files the process created ------------------------------------------------------ */

enum { kMaxDescriptors = 4096, kMaxDamaged = 256 };

/* One slot per descriptor number. The slot owns path, and a null path marks it as unused. */
struct Created {
  char* path; /* null: not a file the process created */
  int full;   /* takes no more bytes */
};
static struct Created created[kMaxDescriptors];

/* Files that had a write, flush or close fail, by full path, with why. */
static char* damagedPath[kMaxDamaged];
/* Holds pointers to string literals, so it is never freed. An entry means something only while
   damagedPath has a path at the same index. */
static const char* damagedWhy[kMaxDamaged];

/* Null for descriptors that were not opened through a creating call, and for numbers outside the
   table; the wrappers for writing and closing then pass the call on uncounted. The pointer refers
   to the table slot, whose path is gone after Untrack. */
static struct Created* CreatedFile(int fd) {
  return fd >= 0 && fd < kMaxDescriptors && created[fd].path ? &created[fd] : NULL;
}

/* The full path of `path` taken from folder `dirfd`; the caller frees it. */
static char* FullPath(int dirfd, const char* path) {
  char joined[2 * PATH_MAX + 2];
  if (path[0] != '/' && dirfd != AT_FDCWD) {
    char link[64], folder[PATH_MAX];
    /* The kernel shows an open folder's path as the target of this link, which turns a name
       relative to dirfd into a full one. readlink adds no terminating zero, hence the byte kept
       free and the zero set by hand. */
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, folder, sizeof folder - 1);
    if (n > 0) {
      folder[n] = 0;
      snprintf(joined, sizeof joined, "%s/%s", folder, path);
      path = joined;
    }
  }
  /* With a null buffer realpath allocates its answer. It needs the file to exist, and it resolves
     links and "..", so different spellings of one path compare equal in the damaged list. */
  char* full = realpath(path, NULL);
  if (full) return full;
  /* Gone or not yet there: its folder's full path and its name. */
  const char* slash = strrchr(path, '/');
  char folder[PATH_MAX];
  if (!slash) return strdup(path);
  snprintf(folder, sizeof folder, "%.*s", (int)(slash - path), path);
  /* For a path such as "/new" the part before the slash is empty, so the root is named outright.
     Otherwise "/data/x/../new" with no such file resolves its folder to "/data" and gets "/new"
     appended. */
  char* base = realpath(slash == path ? "/" : folder, NULL);
  if (!base) return strdup(path);
  char* result = malloc(strlen(base) + strlen(slash) + 1);
  if (result) {
    strcpy(result, base);
    strcat(result, slash);
  }
  free(base);
  return result ? result : strdup(path);
}

/* Needed for flushes, which are counted on any descriptor, tracked or not. The answer is the
   table's path or a static buffer that the next call overwrites, so use it at once and do not free
   it. */
static const char* Describe(int fd) {
  static char text[PATH_MAX];
  struct Created* file = CreatedFile(fd);
  if (file) return file->path;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, text, sizeof text - 1);
  if (n <= 0) return "(a descriptor)";
  text[n] = 0;
  return text;
}

static int DamagedIndex(const char* path) {
  for (int i = 0; i < kMaxDamaged; ++i) {
    if (damagedPath[i] && strcmp(damagedPath[i], path) == 0) return i;
  }
  return -1;
}

/* The first reason for a path is kept; later failures do not replace it. The path is copied, so it
   outlives the descriptor's slot, while `why` must be a string that lives on. If all slots are
   taken, the path is not recorded. */
static void MarkDamaged(const char* path, const char* why) {
  if (DamagedIndex(path) >= 0) return;
  for (int i = 0; i < kMaxDamaged; ++i) {
    if (!damagedPath[i]) {
      damagedPath[i] = strdup(path);
      damagedWhy[i] = why;
      return;
    }
  }
}

static void ForgetDamaged(const char* path) {
  int i = DamagedIndex(path);
  if (i < 0) return;
  free(damagedPath[i]);
  damagedPath[i] = NULL;
}

/* Called after the file has been opened, so FullPath can resolve it. Creating a path again clears
   its earlier damage, since that belonged to the previous contents. */
static void Track(int fd, int dirfd, const char* path) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  free(created[fd].path);
  created[fd].path = FullPath(dirfd, path);
  created[fd].full = 0;
  if (created[fd].path) ForgetDamaged(created[fd].path);
}

static void Untrack(int fd) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  free(created[fd].path);
  created[fd].path = NULL;
}

/* ---- The journal of renamed files -------------------------------------------------------- */

static void JournalLine(const char* line) {
  char index[PATH_MAX];
  snprintf(index, sizeof index, "%s/index", journal);
  int fd = RealOpen(index, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = RealWrite(fd, line, strlen(line));
  (void)ignored;
  RealClose(fd);
}

/* A copy of the file now at `path` and its line in the index. */
static void JournalVersion(const char* path) {
  if (!journal) return;
  char name[PATH_MAX];
  /* The number is taken before the copy is tried. The third version goes to "3.version" and its
     index line starts with 3; if the source cannot be opened, that number is used up without an
     index line. */
  snprintf(name, sizeof name, "%s/%llu.version", journal, ++versions);
  int in = RealOpen(path, O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return;
  int out = RealOpen(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out >= 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = RealRead(in, buffer, sizeof buffer)) > 0) {
      if (RealWrite(out, buffer, (size_t)n) != n) break;
    }
    RealClose(out);
  }
  RealClose(in);
  char line[PATH_MAX + 64];
  snprintf(line, sizeof line, "%llu\t%s\n", versions, path);
  JournalLine(line);
}

/* ---- Creating ------------------------------------------------------------------------ */

static int CreatesFile(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 && (flags & O_ACCMODE) != O_RDONLY; }

/* errno is set after Report, because the calls made while reporting may change it. The other
   refusals keep the same order. */
static int RefusedCreate(const char* path) {
  Report("fault: file write operation %llu: creating '%s' fails (no space left on the device)", operations, path);
  errno = ENOSPC;
  return -1;
}

/* Exactly one of `at` and `plain` is given, and it decides whether dirfd counts. The strike is
   tested before the real call, so a refused create neither makes a file nor empties an existing
   one. */
static int Open(OpenatFn at, OpenFn plain, int dirfd, const char* path, int flags, mode_t mode) {
  if (!CreatesFile(flags)) return at ? at(dirfd, path, flags, mode) : plain(path, flags, mode);
  if (Strikes()) return RefusedCreate(path);
  int fd = at ? at(dirfd, path, flags, mode) : plain(path, flags, mode);
  if (fd >= 0) Track(fd, at ? dirfd : AT_FDCWD, path);
  return fd;
}

/* The mode may be read only when the caller passed one. The test uses the __O_TMPFILE bit because
   O_TMPFILE also contains O_DIRECTORY, and a plain folder open would then match. `flags` must be
   the wrapper's last named parameter for va_start. */
#define MODE_ARGUMENT(flags, mode)             \
  mode_t mode = 0;                             \
  if ((flags) & (O_CREAT | __O_TMPFILE)) {     \
    va_list args;                              \
    va_start(args, flags);                     \
    mode = (mode_t)va_arg(args, unsigned int); \
    va_end(args);                              \
  }

SHIM_API int open(const char* path, int flags, ...) {
  static OpenFn fn;
  if (!fn) fn = REAL(OpenFn, "open");
  MODE_ARGUMENT(flags, mode)
  return Open(NULL, fn, AT_FDCWD, path, flags, mode);
}
SHIM_API int open64(const char* path, int flags, ...) {
  static OpenFn fn;
  if (!fn) fn = REAL(OpenFn, "open64");
  MODE_ARGUMENT(flags, mode)
  return Open(NULL, fn, AT_FDCWD, path, flags, mode);
}
SHIM_API int openat(int dirfd, const char* path, int flags, ...) {
  static OpenatFn fn;
  if (!fn) fn = REAL(OpenatFn, "openat");
  MODE_ARGUMENT(flags, mode)
  return Open(fn, NULL, dirfd, path, flags, mode);
}
SHIM_API int openat64(int dirfd, const char* path, int flags, ...) {
  static OpenatFn fn;
  if (!fn) fn = REAL(OpenatFn, "openat64");
  MODE_ARGUMENT(flags, mode)
  return Open(fn, NULL, dirfd, path, flags, mode);
}
/* Goes through the open wrapper, which does the counting and tracking, so a creat is one
   operation. */
SHIM_API int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
SHIM_API int creat64(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

/* ---- Writing ------------------------------------------------------------------------- */

/* How many of n bytes a write to a created file may write: n, fewer (the
 * fault that keeps K bytes), or -1 for none (errno ENOSPC). */
static long long Allowed(struct Created* file, size_t n) {
  /* Taken before the checks below, so a write to a file that is already full still counts and
     later operations keep their numbers. */
  const int strike = Strikes();
  if (file->full || diskFull) {
    /* Programs often retry or go on writing; only the first refusal for a file not yet marked as
       damaged is reported. */
    if (DamagedIndex(file->path) < 0) {
      Report("fault: file write operation %llu: writing %zu bytes to '%s' fails (no space left on the device%s)",
             operations, n, file->path, diskFull ? ": the disk is full" : "");
    }
    file->full = 1;
    MarkDamaged(file->path, "a write failed");
    errno = ENOSPC;
    return -1;
  }
  if (!strike) return (long long)n;
  /* With K = 10, a write of 25 bytes keeps 10 and is marked as cut short, and the caller sees a
     short count of 10. A write of 8 bytes goes through whole and leaves no damage mark, but the
     next write to the file fails because full is set. */
  const size_t keep = keepBytes < n ? (size_t)keepBytes : n;
  file->full = 1;
  Report(
      "fault: file write operation %llu: a write of %zu bytes to '%s' writes %zu of them, and the disk is full "
      "from then on",
      operations, n, file->path, keep);
  if (keep < n) MarkDamaged(file->path, keep ? "a write was cut short" : "a write failed");
  if (keep == 0) {
    errno = ENOSPC;
    return -1;
  }
  return (long long)keep;
}

SHIM_API ssize_t write(int fd, const void* buf, size_t n) {
  struct Created* file = CreatedFile(fd);
  if (!file) return RealWrite(fd, buf, n);
  long long allowed = Allowed(file, n);
  if (allowed < 0) return -1;
  /* A cut write answers the smaller count with no error, as a real disk running full does; the
     caller meets ENOSPC when it writes the rest. */
  return RealWrite(fd, buf, (size_t)allowed);
}

SHIM_API ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static PwriteFn fn;
  if (!fn) fn = REAL(PwriteFn, "pwrite");
  struct Created* file = CreatedFile(fd);
  if (!file) return fn(fd, buf, n, offset);
  long long allowed = Allowed(file, n);
  if (allowed < 0) return -1;
  return fn(fd, buf, (size_t)allowed, offset);
}
SHIM_API ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) { return pwrite(fd, buf, n, offset); }

SHIM_API ssize_t writev(int fd, const struct iovec* iov, int count) {
  static WritevFn fn;
  if (!fn) fn = REAL(WritevFn, "writev");
  struct Created* file = CreatedFile(fd);
  /* An empty or negative count is left to the real call to judge and is not counted. */
  if (!file || count <= 0) return fn(fd, iov, count);
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  long long allowed = Allowed(file, total);
  if (allowed < 0) return -1;
  if ((size_t)allowed == total) return fn(fd, iov, count);
  /* The first `allowed` bytes of the vector. */
  struct iovec cut[64];
  int parts = 0;
  size_t left = (size_t)allowed;
  for (int i = 0; i < count && left > 0 && parts < 64; ++i, ++parts) {
    /* Works on copies, so the caller's vector stays unchanged. With parts of 10, 20 and 30 bytes
       and 25 allowed, the cut vector has parts of 10 and 15. */
    cut[parts] = iov[i];
    if (cut[parts].iov_len > left) cut[parts].iov_len = left;
    left -= cut[parts].iov_len;
  }
  return fn(fd, cut, parts);
}

/* ---- Flushing and closing ---------------------------------------------------------------- */

static int Flush(const char* name, int fd) {
  static FdFn fsyncFn, fdatasyncFn;
  /* Each of the two functions has its own cached pointer; a name other than "fsync" takes the
     fdatasync one. */
  FdFn* slot = strcmp(name, "fsync") == 0 ? &fsyncFn : &fdatasyncFn;
  if (!*slot) *slot = REAL(FdFn, name);
  if (Strikes()) {
    Report("fault: file write operation %llu: flushing '%s' to the disk fails (I/O error)", operations, Describe(fd));
    struct Created* file = CreatedFile(fd);
    /* Only a created file can be marked. On a strike the real flush is not made at all. */
    if (file) MarkDamaged(file->path, "its flush failed");
    errno = EIO;
    return -1;
  }
  return (*slot)(fd);
}
SHIM_API int fsync(int fd) { return Flush("fsync", fd); }
SHIM_API int fdatasync(int fd) { return Flush("fdatasync", fd); }

SHIM_API int close(int fd) {
  struct Created* file = CreatedFile(fd);
  if (!file) return RealClose(fd);
  const int strike = Strikes();
  if (strike) {
    Report("fault: file write operation %llu: closing '%s' fails (I/O error: data may be lost)", operations,
           file->path);
    MarkDamaged(file->path, "its close failed");
  }
  /* The path is freed here, so reporting and marking come first. It also has to precede the real
     close: once that releases the number, another open may take it, and clearing the slot
     afterwards would drop the new file. */
  Untrack(fd);
  /* The descriptor is really closed even when the fault strikes, so the failure leaves none open. */
  int result = RealClose(fd);
  if (strike) {
    errno = EIO;
    return -1;
  }
  return result;
}

/* ---- Renaming and removing ------------------------------------------------------------------ */

static int Renamed(int result, char* from, int todirfd, const char* to) {
  if (result == 0) {
    char* target = FullPath(todirfd, to);
    int damaged = from ? DamagedIndex(from) : -1;
    if (damaged >= 0 && target) {
      Report("fault: a damaged file was put in place: '%s' (%s)", target, damagedWhy[damaged]);
      if (journal) {
        char line[PATH_MAX + 128];
        snprintf(line, sizeof line, "damaged\t%s\t%s\n", target, damagedWhy[damaged]);
        JournalLine(line);
      }
      /* The old name no longer holds the damaged file, so a new file of that name must not inherit
         the mark. */
      ForgetDamaged(from);
    }
    /* A damaged file is no version of it. */
    if (target && damaged < 0) JournalVersion(target);
    free(target);
  }
  free(from);
  return result;
}

static int RefusedRename(const char* from, const char* to) {
  Report("fault: file write operation %llu: renaming '%s' over '%s' fails (I/O error)", operations, from, to);
  errno = EIO;
  return -1;
}

SHIM_API int rename(const char* from, const char* to) {
  static RenameFn fn;
  if (!fn) fn = REAL(RenameFn, "rename");
  if (Strikes()) return RefusedRename(from, to);
  /* Resolved before the rename, while the source still exists under this name. The strike came
     earlier, so a refused rename has nothing to free. */
  char* full = FullPath(AT_FDCWD, from);
  return Renamed(fn(from, to), full, AT_FDCWD, to);
}

SHIM_API int renameat(int fromdirfd, const char* from, int todirfd, const char* to) {
  static RenameatFn fn;
  if (!fn) fn = REAL(RenameatFn, "renameat");
  if (Strikes()) return RefusedRename(from, to);
  char* full = FullPath(fromdirfd, from);
  return Renamed(fn(fromdirfd, from, todirfd, to), full, todirfd, to);
}

SHIM_API int renameat2(int fromdirfd, const char* from, int todirfd, const char* to, unsigned int flags) {
  static Renameat2Fn fn;
  if (!fn) fn = REAL(Renameat2Fn, "renameat2");
  if (Strikes()) return RefusedRename(from, to);
  char* full = FullPath(fromdirfd, from);
  return Renamed(fn(fromdirfd, from, todirfd, to, flags), full, todirfd, to);
}

/* Takes ownership of `full` and frees it on success and failure alike. Dropping the damage mark
   keeps a later file of the same name from being reported for its predecessor's faults. */
static int Removed(int result, char* full) {
  if (result == 0 && full) {
    ForgetDamaged(full);
    if (journal) {
      char line[PATH_MAX + 16];
      snprintf(line, sizeof line, "removed\t%s\n", full);
      JournalLine(line);
    }
  }
  free(full);
  return result;
}

static int RefusedRemove(const char* path) {
  Report("fault: file write operation %llu: removing '%s' fails (I/O error)", operations, path);
  errno = EIO;
  return -1;
}

SHIM_API int unlink(const char* path) {
  static PathFn fn;
  if (!fn) fn = REAL(PathFn, "unlink");
  if (Strikes()) return RefusedRemove(path);
  /* Resolved while the file is still there, to match the form in which damaged paths are stored. */
  char* full = FullPath(AT_FDCWD, path);
  return Removed(fn(path), full);
}

/* The flags go through unchanged, so removing a folder with AT_REMOVEDIR counts and is journalled
   like removing a file. */
SHIM_API int unlinkat(int dirfd, const char* path, int flags) {
  static UnlinkatFn fn;
  if (!fn) fn = REAL(UnlinkatFn, "unlinkat");
  if (Strikes()) return RefusedRemove(path);
  char* full = FullPath(dirfd, path);
  return Removed(fn(dirfd, path, flags), full);
}

SHIM_API int remove(const char* path) {
  static PathFn fn;
  if (!fn) fn = REAL(PathFn, "remove");
  /* As in the other wrappers, the operation is counted before the real call, so a removal that
     then fails by itself still uses up a number. */
  if (Strikes()) return RefusedRemove(path);
  char* full = FullPath(AT_FDCWD, path);
  return Removed(fn(path), full);
}
