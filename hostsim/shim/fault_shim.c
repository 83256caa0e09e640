/* The file fault shim (see fault_shim.h): wrappers of the C library's calls
 * that change files, which count them and fail the one the plan names; what
 * they keep is in fault_shim_ledger.c. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "fault_shim_ledger.h"

/* ---- Creating ------------------------------------------------------------------------ */

static int CreatesFile(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0 && (flags & O_ACCMODE) != O_RDONLY; }

/* Answers for a create that the plan fails. The C library's open is not called, so the file is
   neither made nor emptied. errno is set after Report, whose own calls may change it. */
static int RefusedCreate(const char* path) {
  Report("fault: file write operation %llu: creating '%s' fails (no space left on the device)", operations, path);
  errno = ENOSPC;
  return -1;
}

/* The common path of the open wrappers. Exactly one of `at` and `plain` is non-null, and it
   decides whether dirfd matters. An open that creates nothing passes through uncounted and
   untracked, so later writes to its descriptor are not counted either. */
static int Open(OpenatFn at, OpenFn plain, int dirfd, const char* path, int flags, mode_t mode) {
  if (!CreatesFile(flags)) return at ? at(dirfd, path, flags, mode) : plain(path, flags, mode);
  if (Strikes()) return RefusedCreate(path);
  int fd = at ? at(dirfd, path, flags, mode) : plain(path, flags, mode);
  /* Tracks only once the open has succeeded, when the path exists and can be resolved in full. A
     create that the system itself refuses has still used up its operation number. */
  if (fd >= 0) Track(fd, at ? dirfd : AT_FDCWD, path);
  return fd;
}

/* Declares `mode` and reads it only when the flags say that the caller passed one; reading an
   absent variable argument is undefined. It has to be a macro, because va_start must stand in the
   variadic function itself. */
#define MODE_ARGUMENT(flags, mode)             \
  mode_t mode = 0;                             \
  if ((flags) & (O_CREAT | __O_TMPFILE)) {     \
    va_list args;                              \
    va_start(args, flags);                     \
    mode = (mode_t)va_arg(args, unsigned int); \
    va_end(args);                              \
  }

/* The C library's function is looked up on the first call and kept. Each of the open wrappers has
   its own fn, so each forwards to its namesake. */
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
/* Goes through the open wrapper with the flags creat stands for, so it is counted and tracked
   there, once. */
SHIM_API int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
SHIM_API int creat64(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

/* ---- Writing ------------------------------------------------------------------------- */

/* How many of n bytes a write to a created file may write: n, fewer (the
 * fault that keeps K bytes), or -1 for none (errno ENOSPC). */
static long long Allowed(struct Created* file, size_t n) {
  /* Asked first, so that every write to a created file takes a number, even one that fails because
     the file is already full. */
  const int strike = Strikes();
  if (file->full || diskFull) {
    /* Reports only the first failure: MarkDamaged below makes DamagedIndex find the file next
       time, so a caller that keeps retrying does not repeat the line. */
    if (DamagedIndex(file->path) < 0) {
      Report("fault: file write operation %llu: writing %zu bytes to '%s' fails (no space left on the device%s)",
             operations, n, file->path, diskFull ? ": the disk is full" : "");
    }
    file->full = 1;
    MarkDamaged(file->path, "a write failed");
    /* Set last, because the calls above may change errno. */
    errno = ENOSPC;
    return -1;
  }
  if (!strike) return (long long)n;
  /* With K = 10, a write of 100 bytes keeps 10 and a write of 6 keeps all 6. The comparison comes
     before the cast, so a K too large for size_t is never cut down. */
  const size_t keep = keepBytes < n ? (size_t)keepBytes : n;
  file->full = 1;
  Report(
      "fault: file write operation %llu: a write of %zu bytes to '%s' writes %zu of them, and the disk is full "
      "from then on",
      operations, n, file->path, keep);
  /* A write that fits within K loses nothing and leaves the file unmarked; it is the next write
     that fails and marks it. */
  if (keep < n) MarkDamaged(file->path, keep ? "a write was cut short" : "a write failed");
  if (keep == 0) {
    errno = ENOSPC;
    return -1;
  }
  return (long long)keep;
}

/* Descriptors that are not tracked, such as pipes, go straight through and take no number. When
   fewer bytes are allowed, the caller sees an ordinary short write and no error. */
SHIM_API ssize_t write(int fd, const void* buf, size_t n) {
  struct Created* file = CreatedFile(fd);
  if (!file) return RealWrite(fd, buf, n);
  long long allowed = Allowed(file, n);
  if (allowed < 0) return -1;
  return RealWrite(fd, buf, (size_t)allowed);
}

/* Shares the count and the full mark with write, so a file filled up through one is full for the
   other as well. */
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
  /* With a count of 0 or less there is nothing to add up; the C library gives the answer and no
     operation is counted. */
  if (!file || count <= 0) return fn(fd, iov, count);
  /* The whole vector is one operation, so its lengths are summed before Allowed is asked. */
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  long long allowed = Allowed(file, total);
  if (allowed < 0) return -1;
  if ((size_t)allowed == total) return fn(fd, iov, count);
  /* The first `allowed` bytes of the vector. */
  struct iovec cut[64];
  int parts = 0;
  size_t left = (size_t)allowed;
  /* The caller's vector is const, so its entries are copied and the last one is shortened. With
     lengths 4 and 10 and 7 bytes allowed, cut holds 4 and 3. */
  for (int i = 0; i < count && left > 0 && parts < 64; ++i, ++parts) {
    cut[parts] = iov[i];
    if (cut[parts].iov_len > left) cut[parts].iov_len = left;
    left -= cut[parts].iov_len;
  }
  return fn(fd, cut, parts);
}

/* ---- Flushing and closing ---------------------------------------------------------------- */

static int Flush(const char* name, int fd) {
  static FdFn fsyncFn, fdatasyncFn;
  /* Each of the two names has its own slot, so that fdatasync is never forwarded to fsync. */
  FdFn* slot = strcmp(name, "fsync") == 0 ? &fsyncFn : &fdatasyncFn;
  if (!*slot) *slot = REAL(FdFn, name);
  /* Unlike a write or a close, a flush takes a number for any descriptor, created here or not. One
     that is struck never reaches the system. */
  if (Strikes()) {
    Report("fault: file write operation %llu: flushing '%s' to the disk fails (I/O error)", operations, Describe(fd));
    struct Created* file = CreatedFile(fd);
    if (file) MarkDamaged(file->path, "its flush failed");
    errno = EIO;
    return -1;
  }
  return (*slot)(fd);
}
SHIM_API int fsync(int fd) { return Flush("fsync", fd); }
SHIM_API int fdatasync(int fd) { return Flush("fdatasync", fd); }

/* A struck close still closes the descriptor and only answers failure, so the fault leaks no
   descriptor. */
SHIM_API int close(int fd) {
  struct Created* file = CreatedFile(fd);
  if (!file) return RealClose(fd);
  const int strike = Strikes();
  if (strike) {
    Report("fault: file write operation %llu: closing '%s' fails (I/O error: data may be lost)", operations,
           file->path);
    MarkDamaged(file->path, "its close failed");
  }
  /* Must come before the real close: once the number is free, another thread may get it from open
     and track it, and Untrack would then drop that new entry. It also frees file->path, which is
     therefore used only above. */
  Untrack(fd);
  int result = RealClose(fd);
  if (strike) {
    errno = EIO;
    return -1;
  }
  return result;
}

/* ---- Renaming and removing ------------------------------------------------------------------ */

static int Renamed(int result, char* from, int todirfd, const char* to) {
  /* A failed rename moved nothing, so the marks and the journal stay as they are. */
  if (result == 0) {
    char* target = FullPath(todirfd, to);
    /* Without a resolved source path no mark can be looked up, and the file counts as undamaged. */
    int damaged = from ? DamagedIndex(from) : -1;
    if (damaged >= 0 && target) {
      Report("fault: a damaged file was put in place: '%s' (%s)", target, damagedWhy[damaged]);
      if (journal) {
        char line[PATH_MAX + 128];
        snprintf(line, sizeof line, "damaged\t%s\t%s\n", target, damagedWhy[damaged]);
        JournalLine(line);
      }
      /* The old name no longer holds the file, so its mark goes. This comes after damagedWhy was
         read, since a forgotten slot may be filled again. */
      ForgetDamaged(from);
    }
    /* A damaged file is no version of it. */
    if (target && damaged < 0) JournalVersion(target);
    free(target);
  }
  /* The callers hand over what FullPath allocated, so it is freed here whether the rename worked
     or not. */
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
  /* A statement of its own, because it must run before the rename: the order in which arguments
     are evaluated is not fixed, and afterwards `from` no longer names the file. */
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

/* Takes over `full` and frees it. Dropping the mark keeps a later file of the same name from
   inheriting the damage. */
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

/* unlink and remove: the call `name` of the C library, kept in *fn. */
static int RemovePath(PathFn* fn, const char* name, const char* path) {
  /* fn points at the calling wrapper's own static, so unlink and remove share this code but each
     keeps its own function. */
  if (!*fn) *fn = REAL(PathFn, name);
  if (Strikes()) return RefusedRemove(path);
  /* Resolved before the call, while the path still leads to the file. */
  char* full = FullPath(AT_FDCWD, path);
  return Removed((*fn)(path), full);
}

SHIM_API int unlink(const char* path) {
  static PathFn fn;
  return RemovePath(&fn, "unlink", path);
}

/* flags pass through unread, so removing a directory with AT_REMOVEDIR is counted and journalled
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
  return RemovePath(&fn, "remove", path);
}
