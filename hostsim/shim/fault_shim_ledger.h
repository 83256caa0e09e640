/* What the wrappers of the file fault shim share (fault_shim_ledger.c): the
 * real calls, the plan and the count of operations, the files the process
 * created and those a fault damaged, and the journal of renamed files. All
 * of it stays inside the shim; only SHIM_API names leave it. */
#ifndef MERIVO_HOSTSIM_FAULT_SHIM_LEDGER_H
#define MERIVO_HOSTSIM_FAULT_SHIM_LEDGER_H

#include <sys/types.h>
#include <sys/uio.h>

#include "fault_shim.h"

#define SHIM_API __attribute__((visibility("default")))

/* ---- The real calls ----------------------------------------------------------- */

typedef int (*OpenFn)(const char*, int, ...);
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

/* The C library's own function of that name; the process stops without it. */
void* Real(const char* name);
#define REAL(type, name) ((type)Real(name))

int RealOpen(const char* path, int flags, mode_t mode);
ssize_t RealWrite(int fd, const void* buf, size_t n);
ssize_t RealRead(int fd, void* buf, size_t n);
int RealClose(int fd);

/* ---- The plan and the counts ------------------------------------------------------ */

extern unsigned long long keepBytes; /* of the write that fails */
extern int diskFull;
extern const char* journal; /* folder, or null */
extern unsigned long long operations;

/* One line to the host's reporter, or to stderr until the host attached. */
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* Counts one operation; 1 when it is the one the plan fails. */
int Strikes(void);

/* ---- Files the process created ------------------------------------------------------ */

enum { kMaxDescriptors = 4096, kMaxDamaged = 256 };

struct Created {
  char* path; /* null: not a file the process created */
  int full;   /* takes no more bytes */
};

/* The created file open on fd; null for any other descriptor. */
struct Created* CreatedFile(int fd);
/* The full path of `path` taken from folder `dirfd`; the caller frees it. */
char* FullPath(int dirfd, const char* path);
/* The path of the file open on fd, for a report. */
const char* Describe(int fd);
void Track(int fd, int dirfd, const char* path);
void Untrack(int fd);

/* Files that had a write, flush or close fail, by full path, with why. */
extern const char* damagedWhy[kMaxDamaged];
/* The index of the damaged file at that full path; -1 when it is not one. */
int DamagedIndex(const char* path);
void MarkDamaged(const char* path, const char* why);
void ForgetDamaged(const char* path);

/* ---- The journal of renamed files -------------------------------------------------------- */

void JournalLine(const char* line);
/* A copy of the file now at `path` and its line in the index. */
void JournalVersion(const char* path);

#endif
