/* What the file fault shim keeps (see fault_shim_ledger.h): the plan and the
 * count of operations, the files the process created and those a fault
 * damaged, and the journal of renamed files. */
#define _GNU_SOURCE
#include "fault_shim_ledger.h"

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

/* Holds the state behind the wrappers and reaches the C library's own functions past them. The
   plan is read from the environment at load; from then on each counted operation asks Strikes for
   its number and whether it fails. Created files are kept by descriptor but damaged ones by full
   path, because the damage has to outlast the close and be found again at the rename. Journal and
   report output goes through the Real calls, so it is neither counted nor made to fail. A C
   library function that cannot be found ends the process. */
void* Real(const char* name) {
  void* fn = dlsym(RTLD_NEXT, name);
  if (!fn) {
    static const char text[] = "fault shim: a C library call is missing\n";
    /* The bare system call, because RealWrite would come back here if write itself were the
       missing function. */
    ssize_t ignored = syscall(SYS_write, 2, text, sizeof text - 1);
    (void)ignored;
    abort();
  }
  return fn;
}
int RealOpen(const char* path, int flags, mode_t mode) {
  static OpenFn fn;
  if (!fn) fn = REAL(OpenFn, "open");
  return fn(path, flags, mode);
}
ssize_t RealWrite(int fd, const void* buf, size_t n) {
  static WriteFn fn;
  if (!fn) fn = REAL(WriteFn, "write");
  return fn(fd, buf, n);
}
ssize_t RealRead(int fd, void* buf, size_t n) {
  static ReadFn fn;
  if (!fn) fn = REAL(ReadFn, "read");
  return fn(fd, buf, n);
}
int RealClose(int fd) {
  static FdFn fn;
  if (!fn) fn = REAL(FdFn, "close");
  return fn(fd);
}

/* ---- The plan and the counts ------------------------------------------------------ */

static unsigned long long failAt; /* 0: no operation fails */
unsigned long long keepBytes;     /* of the write that fails */
int diskFull;
const char* journal; /* folder, or null */
unsigned long long operations;
/* Counts the planned fault alone; writes refused because the disk is full are not included. */
static unsigned long long struck;
static unsigned long long versions;
static MerivoFaultReportFn reporter;

/* Runs when the library is loaded, before main. "5:100" gives failAt 5 and keepBytes 100, "5"
   leaves keepBytes at 0, and a text that starts with no number gives 0, which plans no fault. */
__attribute__((constructor)) static void ReadPlan(void) {
  const char* write = getenv("MERIVO_FAULT_WRITE");
  if (write && *write) {
    char* end = NULL;
    failAt = strtoull(write, &end, 10);
    if (end && *end == ':') keepBytes = strtoull(end + 1, NULL, 10);
  }
  const char* full = getenv("MERIVO_FAULT_DISK_FULL");
  diskFull = full && *full && strcmp(full, "0") != 0;
  const char* folder = getenv("MERIVO_FAULT_JOURNAL");
  /* Points into the environment and not at a copy, so it must not be freed. */
  if (folder && *folder) journal = folder;
}

SHIM_API void merivo_fault_shim_attach(MerivoFaultReportFn report) { reporter = report; }
SHIM_API unsigned long long merivo_fault_shim_operations(void) { return operations; }
SHIM_API unsigned long long merivo_fault_shim_struck(void) { return struck; }

void Report(const char* format, ...) {
  char line[PATH_MAX + 512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (reporter) {
    reporter(line);
  } else {
    size_t n = strlen(line);
    /* The line end replaces the terminating zero, so even a line cut to the buffer's size still
       fits. A reporter gets the line with its zero and no line end. */
    line[n] = '\n';
    ssize_t ignored = RealWrite(2, line, n + 1);
    (void)ignored;
  }
}

/* To be called exactly once for each counted operation, before the real call; afterwards
   `operations` is this operation's number, which the reports print. Numbers start at 1, so with
   failAt 3 the third call answers 1. */
int Strikes(void) {
  ++operations;
  if (failAt == 0 || operations != failAt) return 0;
  ++struck;
  return 1;
}

/* ---- Files the process created ------------------------------------------------------ */

static struct Created created[kMaxDescriptors];

/* Files that had a write, flush or close fail, by full path, with why. */
static char* damagedPath[kMaxDamaged];
const char* damagedWhy[kMaxDamaged];

/* A non-null path marks a slot as in use. The answer points into the table, and its path lasts
   only until the descriptor is tracked anew or untracked. */
struct Created* CreatedFile(int fd) {
  return fd >= 0 && fd < kMaxDescriptors && created[fd].path ? &created[fd] : NULL;
}

/* The answer is allocated and belongs to the caller. Resolving to a full path lets a file created
   under one relative name be recognised when it is renamed under another. */
char* FullPath(int dirfd, const char* path) {
  char joined[2 * PATH_MAX + 2];
  if (path[0] != '/' && dirfd != AT_FDCWD) {
    char link[64], folder[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    /* readlink adds no zero, so one byte is left free for it. */
    ssize_t n = readlink(link, folder, sizeof folder - 1);
    if (n > 0) {
      folder[n] = 0;
      snprintf(joined, sizeof joined, "%s/%s", folder, path);
      path = joined;
    }
  }
  char* full = realpath(path, NULL);
  if (full) return full;
  /* Gone or not yet there: its folder's full path and its name. */
  const char* slash = strrchr(path, '/');
  char folder[PATH_MAX];
  if (!slash) return strdup(path);
  /* For out/new.bin in /work, folder becomes "out", realpath turns it into /work/out, and the name
     is appended with its slash: /work/out/new.bin. */
  snprintf(folder, sizeof folder, "%.*s", (int)(slash - path), path);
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

const char* Describe(int fd) {
  /* One buffer serves all calls, so the answer must be used before the next call and never freed. */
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

int DamagedIndex(const char* path) {
  for (int i = 0; i < kMaxDamaged; ++i) {
    if (damagedPath[i] && strcmp(damagedPath[i], path) == 0) return i;
  }
  return -1;
}

/* The first reason stays: a write cut short and then followed by failing ones is still noted as
   cut short. `why` is kept as a pointer, so it must outlive the mark, as a string literal does. */
void MarkDamaged(const char* path, const char* why) {
  if (DamagedIndex(path) >= 0) return;
  for (int i = 0; i < kMaxDamaged; ++i) {
    if (!damagedPath[i]) {
      damagedPath[i] = strdup(path);
      damagedWhy[i] = why;
      return;
    }
  }
}

void ForgetDamaged(const char* path) {
  int i = DamagedIndex(path);
  if (i < 0) return;
  free(damagedPath[i]);
  damagedPath[i] = NULL;
}

void Track(int fd, int dirfd, const char* path) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  /* Drops a path left over from an earlier use of the same descriptor number. */
  free(created[fd].path);
  created[fd].path = FullPath(dirfd, path);
  created[fd].full = 0;
  /* A file created again at this path starts without the damage noted for the earlier one. */
  if (created[fd].path) ForgetDamaged(created[fd].path);
}

void Untrack(int fd) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  free(created[fd].path);
  created[fd].path = NULL;
}

/* ---- The journal of renamed files -------------------------------------------------------- */

void JournalLine(const char* line) {
  char index[PATH_MAX];
  /* Callers make sure that journal is not null. */
  snprintf(index, sizeof index, "%s/index", journal);
  int fd = RealOpen(index, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = RealWrite(fd, line, strlen(line));
  (void)ignored;
  RealClose(fd);
}

void JournalVersion(const char* path) {
  if (!journal) return;
  char name[PATH_MAX];
  /* The number is taken before the file is opened, so a file that cannot be read still uses one
     up. The index line below carries the same number. */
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
