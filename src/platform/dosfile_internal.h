// The inside of a DOS text file, shared by the sources of the file
// layer (opening and writing, reading lines, the helper thread).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/dosfile.h"

constexpr size_t DOS_BUFFER_SIZE = 65536;
constexpr size_t DOS_MARK_WORDS = DOS_BUFFER_SIZE / 64 + 1;

// One buffer of a file.  For reading it also carries, one bit a byte,
// where its line feeds and the bytes dos_getline reports (zero, ESC,
// BEL) lie, made in one pass after the buffer was filled; a line then
// finds its end with a few word operations.
struct DosBlock {
  // 64 bytes of slack: a line handed out may be read 15 bytes past its
  // end, and the marks are made 64 bytes a step.
  unsigned char bytes[DOS_BUFFER_SIZE + 64];
  uint64_t marks[DOS_MARK_WORDS];
  bool marks_valid;
  // What one read into the buffer gave (see read_block).
  size_t length;  // bytes to hand out (cut at a Ctrl-Z)
  size_t raw;     // bytes the system gave
  bool end;       // the end, a Ctrl-Z or a failure was reached
  bool failed;
};

// The helper thread's side of a file: one request at a time on its
// spare block.
enum : int { IO_IDLE = 0, IO_BUSY = 1, IO_DONE = 2 };
enum : int { IO_READ = 1, IO_WRITE = 2 };

struct DosFile {
  int fd;
  bool writing;
  bool error;
  bool at_end;        // end of file or Ctrl-Z reached
  long buffer_start;  // stored offset of buf[0]
  size_t pos;         // next byte in buf (reading)
  size_t len;         // bytes in buf
  unsigned char* buf;  // cur->bytes
  DosBlock* cur;       // the block being read or filled
  // A line that dos_getline cannot hand out where it lies (it crosses
  // the end of the buffer, is a piece of a long line, or ends in a bare
  // LF) is put together here.
  char side[DOS_LINE_BUFFER];
  // Every line handed out may be read (not used) up to 15 bytes past
  // its end, so that a scan can take it sixteen bytes at a time.
  char slack[16];

  // Overlapped I/O (dos_overlap): the helper thread reads the next
  // block ahead into `spare`, or writes the last full one from it.
  DosBlock* spare;           // nullptr unless the file takes part
  std::atomic<int> io_state;  // IO_IDLE, IO_BUSY (queued or running), IO_DONE
  int io_kind;                // IO_READ or IO_WRITE of the request
  size_t io_length;           // bytes to write
  int io_errno;               // errno of a failed request
  long ahead_offset;          // stored offset where the read ahead starts
  // Set by the helper thread when a write failed, so that the next
  // write call already reports it.
  std::atomic<bool> late_error;

  DosBlock first;
};

// Reads one buffer from fd (EINTR retried), cut at a Ctrl-Z.
void read_block(int fd, DosBlock* b);
// Writes n bytes (EINTR retried, short writes continued); 0 or -1 with errno.
int write_all(int fd, const unsigned char* p, size_t n);
// Marks the line feeds and reported bytes of a filled block.
void make_marks(DosBlock* b, size_t length);
// Refills the read buffer (false at the end); hands a full write buffer
// on (-1 on a failure); ends a read ahead (see dosfile.cpp).
bool fill_buffer(DosFile* f);
int flush_buffer(DosFile* f);
void drop_read_ahead(DosFile* f, bool rewind);

// The helper thread (dosfile_overlap.cpp).  overlap_usable: the file
// takes part and this is the process that runs the helper (a forked
// child reads and writes for itself).  overlap_submit hands the spare
// block's request over; overlap_wait waits until it is done;
// overlap_settle ends whatever request the file has (waited for in the
// helper's process, forgotten in a forked child) and says false when a
// write among it failed.
bool overlap_usable(DosFile* f);
void overlap_submit(DosFile* f, int kind);
void overlap_wait(DosFile* f);
bool overlap_settle(DosFile* f);
// Waits until no request of any file is left (before a file is opened,
// removed or renamed).
void overlap_drain_all();
