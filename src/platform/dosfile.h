// DOS text files.
//
// Every data file is shared with the terminal program and the host, so
// it stays as DOS keeps it: a line feed is stored as CR LF, a Ctrl-Z ends
// reading, and offsets count the bytes as stored.  Reads and writes go
// through a large buffer of our own.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct DosFile;

// mode: "r" read, "w" create or truncate, "a" append.  Returns nullptr
// when the file cannot be opened.  A file read must be a regular file
// (a directory, a device or a FIFO is refused at once, never waited
// for).  Files created are private (0600); existing files keep their
// mode.  The work files (names beginning with "ruko" or "cp_tmp" in the
// directory given to dos_set_work_directory) are never reached through
// a symlink, must be regular files of our own, and "w" always creates a
// fresh file in place of whatever had the name.
DosFile* dos_open(const char* path, const char* mode);
// A capture log for reading (dos_open "r"): a log whose non-ASCII
// bytes in its first 64 KB, escape sequences aside, are all UTF-8 (a log
// converted by the member) is read as its Shift_JIS equivalent, each
// character without a Shift_JIS form read as the geta mark; any other
// log byte for byte.  Its positions count the Shift_JIS bytes.
DosFile* dos_open_log(const char* path);
// The same rules for a plain descriptor (close-on-exec, blocking): for
// code that reads or writes a file whole.  -1 when it cannot be opened.
int dos_open_descriptor(const char* path, const char* mode);
// The directory (ending in '/') whose files are the program's own work
// files; empty (the default) for none.
void dos_set_work_directory(const char* dir);
// Flushes and closes; -1 when a write or the close failed.
int dos_close(DosFile* f);
// Reads one line like fgets: at most size - 1 bytes, CR LF arrives as
// LF, a longer line arrives in pieces.  nullptr at the end or at Ctrl-Z.
char* dos_gets(char* buf, int size, DosFile* f);
// The lines dos_gets(buf, DOS_LINE_BUFFER, f) would give, handed out
// without a copy: a zero-terminated line and its length (bytes up to
// and including its line feed, if any).  The text stays valid until the
// next read, seek or close of the file; the caller may not write to it.
// The 15 bytes after its end may be read (their values mean nothing).
// nullptr at the end or at Ctrl-Z.  When holds is given, it tells which
// of these bytes the line holds, found in the same pass that looks for
// its end: a zero byte, an ESC, a BEL.
constexpr int DOS_LINE_BUFFER = 512;
enum : unsigned { LINE_HOLDS_ZERO = 1, LINE_HOLDS_ESC = 2, LINE_HOLDS_BEL = 4 };
// dos_next_line gives the same as one record, returned in registers:
// text nullptr at the end or at Ctrl-Z.
struct DosLine {
  const char* text;
  int length;
  unsigned holds;
};
DosLine dos_next_line(DosFile* f);
inline const char* dos_getline(DosFile* f, int* length, unsigned* holds = nullptr) {
  DosLine line = dos_next_line(f);
  if (line.text) {
    *length = line.length;
    if (holds) *holds = line.holds;
  }
  return line.text;
}
// Reads one line of text that is copied on line by line: at most size - 2
// bytes of text, and the line feed when the line ends there (so a line
// of size - 2 bytes arrives whole, not followed by an empty piece).  A
// piece of a longer line never ends between the two bytes of a Shift_JIS
// character: such a lead byte begins the next piece instead.
char* dos_gets_text(char* buf, int size, DosFile* f);
// The same, giving the number of bytes read (0 at the end or at
// Ctrl-Z), so that a line holding a zero byte arrives whole.
int dos_gets_text_length(char* buf, int size, DosFile* f);
// Writes text, turning every LF into CR LF.  -1 on a write failure.
int dos_puts(const char* s, DosFile* f);
int dos_write(const char* s, int length, DosFile* f);
// Writes one line that holds no line feed but perhaps a last one, as
// text and CR LF: the fast path for lines read with dos_gets and
// dos_getline.  A line dos_getline handed out in place goes out the
// cheapest way (see DosLineRun).
inline int dos_write_line(const char* s, int length, DosFile* f);
int dos_printf(DosFile* f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Position as stored bytes (CR counted).
long dos_tell(DosFile* f);
int dos_seek(DosFile* f, long offset);
// true once any read or write on the file has failed.
bool dos_error(DosFile* f);

// Hands everything written so far to the system and flushes it to the
// disk (data and size), the file staying open; -1 on any failure.
int dos_flush_to_disk(DosFile* f);

int dos_remove(const char* path);

// Reads `size` bytes at offset `at` of a descriptor, through short reads
// and interruptions; false on an error or when the file ends first
// (errno is 0 then).
bool dos_read_at(int fd, void* data, size_t size, int64_t at);

// Closes the file when it goes out of scope.
struct DosFileGuard {
  DosFile* f;
  explicit DosFileGuard(DosFile* file) : f(file) {}
  ~DosFileGuard() {
    if (f) dos_close(f);
  }
  DosFileGuard(const DosFileGuard&) = delete;
  DosFileGuard& operator=(const DosFileGuard&) = delete;
  int close() {
    int r = f ? dos_close(f) : 0;
    f = nullptr;
    return r;
  }
};

// Lines written exactly as dos_getline handed them out in place (most
// lines an import copies) go out in runs: while such lines follow one
// another in the read buffer, the bytes to write are the bytes stored
// there, so the writer only notes where the run ends, and copies the
// whole run in one go before anything else touches the file written or
// the read buffer.  The CR LF of a line is put back into the read
// buffer when the next line joins the run (that line was read after it,
// so nobody uses it any more); the last line's is written with the run.
// One run at a time in the program.  Positions, the bytes of every file
// and the order in which they reach the system stay exactly as if each
// line were written alone; a failure the run meets when it is copied
// shows where every write failure shows: in dos_error, at dos_close and
// in the result of the next write to that file (the write of a line
// that joins a run returns 0).
struct DosLineRun {
  // The read buffer of the file that lends its lines (the one whose
  // buffer dos_getline took up last; nullptr for none) and its read
  // position: the line handed out last ends just before that position.
  const char* lent_buffer;
  const size_t* lent_position;
  DosFile* out;  // the file the pending run goes to; nullptr when none
  char* end;     // just past the run's last byte in the read buffer
};
extern DosLineRun dos_line_run;
int dos_write_line_apart(const char* s, int length, DosFile* f);
int dos_start_run(const char* s, int length, DosFile* f);

// The line read last, whole, right after the run: it joins the run.  The
// line read last otherwise (or its end) starts a run; any other text
// goes the long way.  (A run never spans a failed file: nothing else is
// written to its file while it is pending.)
inline int dos_write_line(const char* s, int length, DosFile* f) {
  DosLineRun& run = dos_line_run;
  if (s + length + 1 != run.lent_buffer + *run.lent_position) return dos_write_line_apart(s, length, f);
  if (f != run.out || s != run.end) return dos_start_run(s, length, f);
  char* tail = run.end - 2;
  // The pointer comes from the read buffer, not from s: the optimiser
  // must not take it for the caller's text (it then warns of a write
  // before the start of a caller's buffer).
  __asm__("" : "+r"(tail));
  tail[0] = '\r';
  tail[1] = '\n';
  run.end = tail + 2 + length + 1;
  return 0;
}

// The lines from the read position of `in` on that would only be
// written on to `out` as they stand go into a run where they lie,
// without being handed out: each whole CR LF line of the read buffer
// with nothing to report whose first byte (an empty line's is its line
// feed) `stops` does not name, at most `most`.  They join the run
// pending into `out` when it ends with the line read last, and start
// one otherwise.  Returns how many were taken (0 when `out` cannot take
// a run); the read position is past them.  The same as dos_next_line
// and dos_write_line of each line in turn.
int dos_run_on(DosFile* in, DosFile* out, const uint8_t stops[256], int most);

// Test seam for faults: after `bytes` more bytes have been handed to the
// system by any file, every further write fails as on a full disk.
// A negative value (the default) turns the fault off.
void dos_fail_writes_after(long bytes);

// The seam of the calls that put data on the disk and move names (as
// SQLite's OS layer has one): every write of a file, every flush of a
// file or directory to the disk and every rename of the file layer asks
// the hook first.  It is given the descriptor (-1 for a rename) and the
// name where one is known (the directory flushed, the rename's new
// name).  A nonzero answer fails the call (EIO) without making it.
// Tests count and order the flushes with it and fail any step.
enum class DosOp { WRITE, SYNC_FILE, SYNC_DIRECTORY, RENAME };
using DosOpHook = int (*)(DosOp op, int fd, const char* path);
void dos_set_op_hook(DosOpHook hook);  // nullptr: none (the default)
