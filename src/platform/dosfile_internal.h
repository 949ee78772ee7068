// The inside of a DOS text file, shared by the two sources of the file
// layer (opening, writing and positions; reading lines), and the line
// reader's common path, which the import's read loop takes without a
// call.
#pragma once
#include <cstddef>
#include <cstdint>

#include <unistd.h>
#include <sys/types.h>

#include "platform/dosfile.h"

constexpr size_t DOS_BUFFER_SIZE = 65536;
// Written files gather more before each write: a file system does work
// for every write call (the times of the file, its journal), which a
// quarter of a megabyte makes small against the copy.
constexpr size_t DOS_WRITE_BUFFER_SIZE = 262144;
constexpr size_t DOS_MARK_WORDS = DOS_BUFFER_SIZE / 64 + 1;

struct LogConverter;

struct DosFile {
  int fd;
  // A capture log saved as UTF-8 is read through this (nullptr for every
  // other file): the bytes the buffer receives are its Shift_JIS form.
  LogConverter* converter;
  bool writing;
  bool error;
  bool at_end;        // end of file or Ctrl-Z reached
  long buffer_start;  // stored offset of buf[0]
  size_t pos;         // next byte in buf (reading)
  size_t len;         // bytes in buf (reading) or out (writing)
  unsigned char* out;  // the write buffer (DOS_WRITE_BUFFER_SIZE), a file written only
  // 64 bytes of slack: a line handed out may be read 15 bytes past its
  // end, and the marks are made 64 bytes a step.
  unsigned char buf[DOS_BUFFER_SIZE + 64];
  // Where the read buffer holds line feeds and the bytes dos_getline
  // reports (zero, ESC, BEL), one bit a byte, made in one pass when
  // dos_getline first needs them after the buffer was filled; a line
  // then finds its end with a few word operations.  One word more than
  // the buffer needs, for the mark after the buffered bytes.
  // marked_end is len while the marks are made, else 0 (always 0 for a
  // file written): a line starting below it is found by the marks.
  size_t marked_end;
  uint64_t marks[DOS_MARK_WORDS];
  // A line that dos_getline cannot hand out where it lies (it crosses
  // the end of the buffer, is a piece of a long line, or ends in a bare
  // LF) is put together here.
  char side[DOS_LINE_BUFFER];
  // Every line handed out may be read (not used) up to 15 bytes past
  // its end, so that a scan can take it sixteen bytes at a time.
  char slack[16];
};

// Refills the read buffer; false at the end of the file.
bool fill_buffer(DosFile* f);
// Reads the next bytes of the file into dst as read() does: through the
// converter when the file has one.
ssize_t converted_read(DosFile* f, unsigned char* dst, size_t cap);
void free_converter(DosFile* f);
inline ssize_t read_file_bytes(DosFile* f, unsigned char* dst, size_t cap) {
  return f->converter ? converted_read(f, dst, cap) : ::read(f->fd, dst, cap);
}

// A DosFile over an open descriptor (which it closes); nullptr, with the
// descriptor closed, when there is no memory.
DosFile* dos_file_of_descriptor(int fd, bool writing);

// The system calls of the fault seam (see dos_set_op_hook).
ssize_t dos_sys_write(int fd, const void* data, size_t size);
int dos_sys_sync(int fd, DosOp op, const char* path);
int dos_sys_rename(const char* from, const char* to);

// The file that lends its lines (see DosLineRun), the file whose read
// buffer holds the pending run, and the run's first byte.
extern DosFile* dos_lender;
extern DosFile* dos_run_source;
extern char* dos_run_start;

// The file's read buffer lends the lines dos_getline hands out of it.
void lend_lines(DosFile* f);
// Copies the pending run into its file's write buffer.
void end_run();
// Starts a run into f of the lent bytes from start to end, after
// copying out the run pending.
void begin_run(DosFile* f, char* start, char* end);
// Before anything else goes into file f, or its position or state is
// asked: its pending run goes in first.
inline void end_run_of(DosFile* f) {
  if (dos_line_run.out == f && f) end_run();
}
// Before the read buffer of f changes or goes away: a run still lying
// in it is copied out, and it lends no more lines.
void release_lines(DosFile* f);
inline void release_read_buffer(DosFile* f) {
  if ((dos_line_run.out && dos_run_source == f) || dos_lender == f) release_lines(f);
}

// How the read buffer's marks are made: a byte at a time, or with
// vectors of 16 bytes where the build has SSE2.  dos_marks_width starts
// as the widest the build has (dos_marks_widest); tests set it narrower
// to check every way against the others.
enum : int { DOS_MARKS_BYTES = 0, DOS_MARKS_SSE2 = 1 };
extern int dos_marks_width;
extern const int dos_marks_widest;

// ---- walking the marks of the read buffer ---------------------------------

// Where a walk through the marks is: the word and its marks not yet passed.
struct DosMarkWalk {
  size_t word;
  uint64_t bits;
};

// A walk from byte pos (below marked_end) on.
inline DosMarkWalk dos_marks_from(const DosFile* f, size_t pos) {
  return DosMarkWalk{pos / 64, f->marks[pos / 64] & (~0ull << (pos % 64))};
}

// The index of the next mark; the marked Ctrl-Z after the buffered bytes
// ends every walk.  The mark stays in walk.bits until the caller passes it.
inline size_t dos_next_mark(const DosFile* f, DosMarkWalk& walk) {
  // Most marks lie in the word being walked or in the next one: the step
  // to the next word is taken without a branch (whether it is needed
  // depends on the line's length, which a branch could only guess), and
  // only a longer gap goes round the loop.
  uint64_t empty = walk.bits == 0;
  walk.word += empty;
  walk.bits |= f->marks[walk.word] & (0 - empty);
  while (walk.bits == 0) walk.bits = f->marks[++walk.word];
  return walk.word * 64 + (size_t)__builtin_ctzll(walk.bits);
}

// Whether the line of k bytes whose LF is at index at can be handed out
// where it lies: at most 511 bytes (510, CR, LF at index 511) and a CR
// before its LF.
inline bool dos_in_place(const DosFile* f, size_t k, size_t at) {
  return k - 1 < DOS_LINE_BUFFER - 1 && f->buf[at - 1] == '\r';
}

// The line from pos to its LF at index at handed out in place, its CR
// made the line feed and its LF the terminating zero; no text when it
// cannot be (see dos_in_place).
[[gnu::always_inline]] inline DosLine dos_line_in_place(DosFile* f, size_t pos, size_t at,
                                                      unsigned found) {
  size_t k = at - pos;
  if (!dos_in_place(f, k, at)) return DosLine{};
  f->buf[at - 1] = '\n';
  f->buf[at] = 0;
  f->pos = at + 1;
  return DosLine{reinterpret_cast<const char*>(f->buf + pos), (int)k, found};
}

// dos_next_line without a call for the line whose first mark is its
// line feed (nearly every line of a log): for the loops that read a
// whole file line by line.  Every other line is dos_next_line's.
[[gnu::always_inline]] inline DosLine dos_next_line_here(DosFile* f) {
  size_t pos = f->pos;
  if (pos < f->marked_end) {
    DosMarkWalk walk = dos_marks_from(f, pos);
    size_t at = dos_next_mark(f, walk);
    if (f->buf[at] == '\n')
      if (DosLine line = dos_line_in_place(f, pos, at, 0); line.text) return line;
  }
  return dos_next_line(f);
}
