/* The file fault shim: a small library preloaded into the host's process
 * (LD_PRELOAD, Linux) that stands between every piece of code in the process,
 * the add-on's module included, and the C library's calls that change files.
 *
 * It counts the file write operations of the process, in the order they
 * happen: creating a file (open with O_CREAT), writing to a file the process
 * created, flushing (fsync, fdatasync), closing a created file, renaming and
 * removing. Its plan comes from the environment:
 *   MERIVO_FAULT_WRITE=N[:K]   operation N (from 1) fails; when it is a write,
 *                              at most K of its bytes (default 0) reach the
 *                              file first, and the file takes no more bytes
 *                              (ENOSPC) from then on
 *   MERIVO_FAULT_DISK_FULL=1   every write to a created file fails (ENOSPC)
 *   MERIVO_FAULT_JOURNAL=DIR   after each rename that succeeds, a copy of the
 *                              renamed file's bytes goes to DIR/N.version and
 *                              a line "N<TAB>PATH" to DIR/index; a file that
 *                              had a failed write, flush or close and is then
 *                              renamed into place is noted as
 *                              "damaged<TAB>PATH<TAB>why"; a removal that
 *                              succeeds is noted as "removed<TAB>PATH"
 * A failed operation answers -1 with errno set as the system would: ENOSPC
 * for a create or a write, EIO for a flush, a close, a rename or a remove. */
#ifndef MERIVO_HOSTSIM_FAULT_SHIM_H
#define MERIVO_HOSTSIM_FAULT_SHIM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one line (no line end) for each fault that strikes and each
 * damaged file put in place. */
typedef void (*MerivoFaultReportFn)(const char* line);

/* The host hands over where the lines go; until then they go to stderr. */
typedef void (*MerivoFaultShimAttachFn)(MerivoFaultReportFn report);
#define MERIVO_FAULT_SHIM_ATTACH "merivo_fault_shim_attach"

/* File write operations counted so far, and faults struck so far. */
typedef unsigned long long (*MerivoFaultShimCountFn)(void);
#define MERIVO_FAULT_SHIM_OPERATIONS "merivo_fault_shim_operations"
#define MERIVO_FAULT_SHIM_STRUCK "merivo_fault_shim_struck"

#ifdef __cplusplus
}
#endif
#endif
