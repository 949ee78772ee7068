// DOS text files on a POSIX file system: opening, writing, positions.
//
// Reading and writing work through 64 KB buffers of our own: a CR
// directly before an LF is dropped, a Ctrl-Z ends the file, and the
// position counts the bytes as stored.  Writing turns every LF into
// CR LF on the way into the buffer.  Every failure is remembered on the
// file, so that a caller can check once at the close whether everything
// reached the disk.  A file may let a helper thread read ahead or write
// behind (dos_overlap); what the caller sees stays the same.
#include "platform/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfile_internal.h"

namespace {

constexpr unsigned char CTRL_Z = 0x1A;

long fail_countdown = -1;
std::string work_directory;  // ends in '/', empty until start-up sets it

}  // namespace

void dos_fail_writes_after(long bytes) { fail_countdown = bytes; }

void dos_set_work_directory(const char* dir) { work_directory = dir ? dir : ""; }

/* Reads one buffer's worth from fd.  A Ctrl-Z ends the file: nothing
 * from it on is ever handed out.  A failed read counts as the end. */
void read_block(int fd, DosBlock* b) {
  b->length = 0;
  b->raw = 0;
  b->end = false;
  b->failed = false;
  b->marks_valid = false;
  for (;;) {
    ssize_t n = ::read(fd, b->bytes, DOS_BUFFER_SIZE);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      b->failed = n < 0;
      b->end = true;
      return;
    }
    b->raw = (size_t)n;
    b->length = (size_t)n;
    if (const void* z = memchr(b->bytes, CTRL_Z, b->length)) {
      b->length = (size_t)(static_cast<const unsigned char*>(z) - b->bytes);
      b->end = true;
    }
    return;
  }
}

/* Writes all n bytes: an interrupted or short write goes on; -1 (with
 * errno) when the system refuses the rest. */
int write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (w == 0) {
      errno = ENOSPC;
      return -1;
    }
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

namespace {

/* Hands the write buffer to the system and waits for it.  A short or
 * failed write marks the file as failed; the injected fault behaves
 * like a full disk. */
int flush_now(DosFile* f) {
  size_t done = 0;
  while (done < f->len) {
    size_t want = f->len - done;
    if (fail_countdown >= 0) {
      if (fail_countdown == 0) {
        f->error = true;
        errno = ENOSPC;
        return -1;
      }
      if ((long)want > fail_countdown) want = (size_t)fail_countdown;
    }
    ssize_t n = ::write(f->fd, f->buf + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      f->error = true;
      return -1;
    }
    if (fail_countdown >= 0) fail_countdown -= n;
    done += (size_t)n;
  }
  f->buffer_start += (long)f->len;
  f->len = 0;
  return 0;
}

/* Ends the file's write in flight, if any; -1 (and the file failed)
 * when it did not reach the disk. */
int settle_write(DosFile* f) {
  if (f->io_state.load(std::memory_order_relaxed) == IO_IDLE) return 0;
  if (!overlap_settle(f)) {
    f->error = true;
    return -1;
  }
  return 0;
}

}  // namespace

/* Hands the full write buffer on.  A file that writes behind gives it
 * to the helper thread, once the write before it is done, and goes on
 * filling its other buffer; its failure shows at the latest at the
 * next hand-over or the close.  The injected fault always writes here
 * and now, so that it counts the bytes in order. */
int flush_buffer(DosFile* f) {
  if (settle_write(f) < 0) return -1;
  if (f->len == 0) return 0;
  if (fail_countdown >= 0 || !overlap_usable(f)) return flush_now(f);
  DosBlock* full = f->cur;
  f->cur = f->spare;
  f->spare = full;
  f->buf = f->cur->bytes;
  f->io_length = f->len;
  overlap_submit(f, IO_WRITE);
  f->buffer_start += (long)f->len;
  f->len = 0;
  return 0;
}

/* Ends the file's read ahead, if any, and forgets what it read.  With
 * rewind the file's position goes back to where that read began, so
 * that reading on without the helper gets the same bytes. */
void drop_read_ahead(DosFile* f, bool rewind) {
  if (f->io_state.load(std::memory_order_relaxed) == IO_IDLE) return;
  overlap_settle(f);
  if (rewind) lseek(f->fd, f->ahead_offset, SEEK_SET);
}

namespace {

/* true when path names one of the program's work files: a name that
 * begins with "ruko" or "cp_tmp" directly inside the work directory.
 * The member's own files there (an upload file, logs, when the work
 * directory is the start-up directory) are opened as anywhere else. */
bool in_work_directory(const char* path) {
  if (work_directory.empty()) return false;
  if (strncmp(path, work_directory.c_str(), work_directory.size()) != 0) return false;
  const char* name = path + work_directory.size();
  if (strchr(name, '/')) return false;
  return strncmp(name, "ruko", 4) == 0 || strncmp(name, "cp_tmp", 6) == 0;
}

/* A file read, and every work file, must be a regular file: a
 * directory, a device or a FIFO is refused (opened without blocking, so
 * a FIFO without a writer cannot hang the program).  Work files must
 * also be our own.  A file written outside the work directory may be a
 * device (a cut sent to a printer). */
bool acceptable_file(int fd, bool reading, bool work_file) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && (reading || work_file))) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (work_file && st.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  return true;
}

/* Opens the file descriptor for a mode.  Files the program creates are
 * private to the member (0600; an existing file keeps its mode).  In
 * the work directory, which may be shared like /tmp, a name is never
 * followed through a symlink, and a file written anew is always a fresh
 * one: whatever had the name (an old work file, a planted link) is
 * removed and the file created exclusively, so that no other user's
 * file or link can be written through. */
int open_descriptor(const char* path, const char* mode) {
  bool work_file = in_work_directory(path);
  int flags = O_CLOEXEC | O_NONBLOCK | (work_file ? O_NOFOLLOW : 0);
  if (strcmp(mode, "r") == 0) {
    flags |= O_RDONLY;
  } else if (strcmp(mode, "w") == 0) {
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
    if (work_file) {
      if (::unlink(path) != 0 && errno != ENOENT) return -1;
      flags |= O_EXCL;
    }
  } else if (strcmp(mode, "a") == 0) {
    flags |= O_WRONLY | O_CREAT | O_APPEND;
  } else {
    errno = EINVAL;
    return -1;
  }
  int fd = ::open(path, flags, 0600);
  if (fd < 0) return -1;
  if (!acceptable_file(fd, strcmp(mode, "r") == 0, work_file)) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  // Regular files never block; the flag only guarded the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int dos_open_descriptor(const char* path, const char* mode) {
  if (!path || !mode || !*path) return -1;
  overlap_drain_all();
  return open_descriptor(path, mode);
}

DosFile* dos_open(const char* path, const char* mode) {
  if (!path || !mode || !*path) return nullptr;
  overlap_drain_all();
  bool writing = strcmp(mode, "r") != 0;
  int fd = open_descriptor(path, mode);
  if (fd < 0) return nullptr;
  auto* f = new (std::nothrow) DosFile;
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  f->fd = fd;
  f->writing = writing;
  f->error = false;
  f->at_end = false;
  f->buffer_start = 0;
  f->pos = 0;
  f->len = 0;
  f->cur = &f->first;
  f->buf = f->first.bytes;
  f->first.marks_valid = false;
  f->first.raw = 0;
  f->spare = nullptr;
  f->io_state.store(IO_IDLE, std::memory_order_relaxed);
  f->io_kind = 0;
  f->io_length = 0;
  f->io_errno = 0;
  f->ahead_offset = 0;
  f->late_error.store(false, std::memory_order_relaxed);
  if (strcmp(mode, "a") == 0) {
    off_t end = lseek(fd, 0, SEEK_END);
    f->buffer_start = end < 0 ? 0 : (long)end;
  }
  return f;
}

/* The file gets its second buffer; a file being read starts reading
 * ahead at once. */
void dos_overlap(DosFile* f) {
  if (!f || f->spare) return;
  f->spare = static_cast<DosBlock*>(malloc(sizeof(DosBlock)));
  if (!f->spare) return;
  f->spare->marks_valid = false;
  if (f->writing || f->at_end || !overlap_usable(f)) return;
  off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return;
  f->ahead_offset = (long)at;
  overlap_submit(f, IO_READ);
}

int dos_close(DosFile* f) {
  if (!f) return -1;
  int result = 0;
  if (f->writing) {
    if (settle_write(f) < 0) result = -1;
    if (flush_now(f) < 0) result = -1;
  } else {
    drop_read_ahead(f, false);
  }
  if (::close(f->fd) < 0) result = -1;
  if (f->error || f->late_error.load(std::memory_order_relaxed)) result = -1;
  // The buffer of its own may be either of the two by now.
  free(f->cur != &f->first ? f->cur : f->spare);
  delete f;
  return result;
}

namespace {

/* Puts bytes into the write buffer, handing it on when it is full. */
int put_raw(DosFile* f, const char* s, size_t n) {
  while (n > 0) {
    if (f->len == DOS_BUFFER_SIZE && flush_buffer(f) < 0) return -1;
    size_t room = DOS_BUFFER_SIZE - f->len;
    size_t take = n < room ? n : room;
    memcpy(f->buf + f->len, s, take);
    f->len += take;
    s += take;
    n -= take;
  }
  return 0;
}

/* The result of a write call: -1 once a write of the file failed,
 * also one the helper thread found. */
inline int write_result(const DosFile* f) {
  return f->error || f->late_error.load(std::memory_order_relaxed) ? -1 : 0;
}

}  // namespace

int dos_write(const char* s, int length, DosFile* f) {
  if (!f || !f->writing || length < 0) return -1;
  const char* end = s + length;
  while (s < end) {
    const char* lf = static_cast<const char*>(memchr(s, '\n', (size_t)(end - s)));
    const char* stop = lf ? lf : end;
    if (put_raw(f, s, (size_t)(stop - s)) < 0) return -1;
    if (!lf) break;
    if (put_raw(f, "\r\n", 2) < 0) return -1;
    s = lf + 1;
  }
  return write_result(f);
}

int dos_write_line(const char* s, int length, DosFile* f) {
  if (!f || !f->writing || length < 0) return -1;
  if (length > 0 && s[length - 1] == '\n') length--;
  if (f->len + (size_t)length + 2 <= DOS_BUFFER_SIZE) {
    memcpy(f->buf + f->len, s, (size_t)length);
    f->buf[f->len + length] = '\r';
    f->buf[f->len + length + 1] = '\n';
    f->len += (size_t)length + 2;
    return write_result(f);
  }
  if (put_raw(f, s, (size_t)length) < 0 || put_raw(f, "\r\n", 2) < 0) return -1;
  return write_result(f);
}

int dos_puts(const char* s, DosFile* f) {
  if (!s) return -1;
  return dos_write(s, (int)strlen(s), f);
}

int dos_putc(int c, DosFile* f) {
  char ch = (char)c;
  return dos_write(&ch, 1, f) < 0 ? -1 : (unsigned char)ch;
}

int dos_printf(DosFile* f, const char* format, ...) {
  char small[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  if ((size_t)n < sizeof small) return dos_write(small, n, f) < 0 ? -1 : n;
  char* big = static_cast<char*>(malloc((size_t)n + 1));
  if (!big) return -1;
  va_start(ap, format);
  vsnprintf(big, (size_t)n + 1, format, ap);
  va_end(ap);
  int r = dos_write(big, n, f);
  free(big);
  return r < 0 ? -1 : n;
}

/* The position needs no wait for a write behind: the bytes handed on
 * are counted when they are handed on. */
long dos_tell(DosFile* f) {
  if (!f) return -1;
  if (f->writing) return f->buffer_start + (long)f->len;
  return f->buffer_start + (long)f->pos;
}

int dos_seek(DosFile* f, long offset) {
  if (!f || offset < 0) return -1;
  if (f->writing) {
    if (settle_write(f) < 0 || flush_now(f) < 0) return -1;
  } else {
    drop_read_ahead(f, false);
  }
  off_t r = lseek(f->fd, offset, SEEK_SET);
  if (r < 0) return -1;
  f->buffer_start = offset;
  f->pos = 0;
  f->len = 0;
  f->cur->marks_valid = false;
  f->at_end = false;
  return 0;
}

bool dos_error(DosFile* f) {
  return !f || f->error || f->late_error.load(std::memory_order_relaxed);
}

int dos_remove(const char* path) {
  overlap_drain_all();
  return ::unlink(path) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
  overlap_drain_all();
  return ::rename(from, to) == 0 ? 0 : -1;
}
