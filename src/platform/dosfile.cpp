// DOS text files on a POSIX file system: opening, writing, positions.
//
// Reading and writing work through 64 KB buffers of our own: a CR
// directly before an LF is dropped, a Ctrl-Z ends the file, and the
// position counts the bytes as stored.  Writing turns every LF into
// CR LF on the way into the buffer; lines written as they were read go
// in as runs (see DosLineRun).  Every failure is remembered on the
// file, so that a caller can check once at the close whether everything
// reached the disk.
#include "platform/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfile_internal.h"

namespace {

constexpr unsigned char CTRL_Z = 0x1A;

long fail_countdown = -1;
std::string work_directory;  // ends in '/', empty until start-up sets it

// No run pending: the end points at bytes of our own, which no text a
// caller passes can begin with, and the position at a zero.
char idle_bytes[2];
const size_t idle_position = 0;

}  // namespace

DosLineRun dos_line_run = {nullptr, &idle_position, nullptr, idle_bytes + 2};
DosFile* dos_lender;
DosFile* dos_run_source;
char* dos_run_start;

/* The lines dos_getline hands out of f's buffer may start runs. */
void lend_lines(DosFile* f) {
  dos_lender = f;
  dos_line_run.lent_buffer = reinterpret_cast<const char*>(f->buf);
  dos_line_run.lent_position = &f->pos;
}

/* release_read_buffer when f holds the pending run or lends lines. */
void release_lines(DosFile* f) {
  if (dos_line_run.out && dos_run_source == f) end_run();
  if (dos_lender == f) {
    dos_lender = nullptr;
    dos_line_run.lent_buffer = nullptr;
    dos_line_run.lent_position = &idle_position;
  }
}

void dos_fail_writes_after(long bytes) { fail_countdown = bytes; }

namespace {
DosOpHook op_hook = nullptr;
}  // namespace

void dos_set_op_hook(DosOpHook hook) { op_hook = hook; }

// Every call below asks the hook first; a refusal fails the call as a
// failing disk would (EIO), without making it.
ssize_t dos_sys_write(int fd, const void* data, size_t size) {
  if (op_hook && op_hook(DosOp::WRITE, fd, nullptr) != 0) {
    errno = EIO;
    return -1;
  }
  return ::write(fd, data, size);
}

int dos_sys_sync(int fd, DosOp op, const char* path) {
  if (op_hook && op_hook(op, fd, path) != 0) {
    errno = EIO;
    return -1;
  }
  for (;;) {
    int r = ::fsync(fd);
    if (r == 0 || errno != EINTR) return r;
  }
}

int dos_sys_rename(const char* from, const char* to) {
  if (op_hook && op_hook(DosOp::RENAME, -1, to) != 0) {
    errno = EIO;
    return -1;
  }
  return ::rename(from, to);
}

void dos_set_work_directory(const char* dir) { work_directory = dir ? dir : ""; }

/* Refills the read buffer; false at the end of the file.  A Ctrl-Z
 * ends the file: nothing from it on is ever handed out. */
bool fill_buffer(DosFile* f) {
  if (f->at_end) return false;
  release_read_buffer(f);
  f->buffer_start += (long)f->len;
  f->pos = 0;
  f->len = 0;
  f->marked_end = 0;
  for (;;) {
    ssize_t n = read_file_bytes(f, f->buf, DOS_BUFFER_SIZE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) f->error = true;
    if (n <= 0) {
      f->at_end = true;
      return false;
    }
    f->len = (size_t)n;
    if (const void* z = memchr(f->buf, CTRL_Z, f->len)) {
      f->len = (size_t)(static_cast<const unsigned char*>(z) - f->buf);
      f->at_end = true;
      return f->len > 0;
    }
    return true;
  }
}

namespace {

/* Takes the first `done` bytes of the write buffer, which the system
 * has, out of it. */
void drop_written(DosFile* f, size_t done) {
  if (done == 0) return;
  memmove(f->out, f->out + done, f->len - done);
  f->len -= done;
  f->buffer_start += (long)done;
}

/* Hands the write buffer to the system.  A short or failed write marks
 * the file as failed; the injected fault behaves like a full disk.  The
 * bytes the system took before it failed leave the buffer, so that a
 * later try (the close, when the disk has room again) writes only the
 * rest: no byte reaches the file twice. */
int flush_buffer(DosFile* f) {
  // A run pending for another file goes into its buffer first, so that
  // the files reach the system in the order their lines were written.
  if (dos_line_run.out && dos_line_run.out != f) end_run();
  size_t done = 0;
  while (done < f->len) {
    size_t want = f->len - done;
    if (fail_countdown >= 0) {
      if (fail_countdown == 0) {
        f->error = true;
        drop_written(f, done);
        errno = ENOSPC;
        return -1;
      }
      if ((long)want > fail_countdown) want = (size_t)fail_countdown;
    }
    ssize_t n = dos_sys_write(f->fd, f->out + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      f->error = true;
      drop_written(f, done);
      return -1;
    }
    if (fail_countdown >= 0) fail_countdown -= n;
    done += (size_t)n;
  }
  f->buffer_start += (long)f->len;
  f->len = 0;
  return 0;
}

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
  return open_descriptor(path, mode);
}

DosFile* dos_open(const char* path, const char* mode) {
  if (!path || !mode || !*path) return nullptr;
  int fd = open_descriptor(path, mode);
  if (fd < 0) return nullptr;
  DosFile* f = dos_file_of_descriptor(fd, strcmp(mode, "r") != 0);
  if (f && strcmp(mode, "a") == 0) {
    off_t end = lseek(fd, 0, SEEK_END);
    f->buffer_start = end < 0 ? 0 : (long)end;
  }
  return f;
}

DosFile* dos_file_of_descriptor(int fd, bool writing) {
  auto* f = static_cast<DosFile*>(malloc(sizeof(DosFile)));
  unsigned char* out = writing ? static_cast<unsigned char*>(malloc(DOS_WRITE_BUFFER_SIZE)) : nullptr;
  if (!f || (writing && !out)) {
    free(f);
    free(out);
    ::close(fd);
    return nullptr;
  }
  f->out = out;
  f->fd = fd;
  f->converter = nullptr;
  f->writing = writing;
  f->error = false;
  f->at_end = false;
  f->buffer_start = 0;
  f->pos = 0;
  f->len = 0;
  f->marked_end = 0;
  return f;
}

int dos_flush_to_disk(DosFile* f) {
  if (!f || !f->writing) return -1;
  end_run_of(f);
  if (flush_buffer(f) < 0 || f->error) return -1;
  if (dos_sys_sync(f->fd, DosOp::SYNC_FILE, nullptr) != 0) {
    f->error = true;
    return -1;
  }
  return 0;
}

int dos_close(DosFile* f) {
  if (!f) return -1;
  end_run_of(f);
  release_read_buffer(f);
  int result = 0;
  if (f->writing && flush_buffer(f) < 0) result = -1;
  if (::close(f->fd) < 0) result = -1;
  if (f->error) result = -1;
  free_converter(f);
  free(f->out);
  free(f);
  return result;
}

namespace {

/* Puts bytes into the write buffer, flushing when it is full.  A file
 * that failed takes no more: what it holds stays the bytes written
 * before the failure, in order and without a gap. */
int put_raw(DosFile* f, const char* s, size_t n) {
  if (f->error) return -1;
  while (n > 0) {
    if (f->len == DOS_WRITE_BUFFER_SIZE && flush_buffer(f) < 0) return -1;
    size_t room = DOS_WRITE_BUFFER_SIZE - f->len;
    size_t take = n < room ? n : room;
    memcpy(f->out + f->len, s, take);
    f->len += take;
    s += take;
    n -= take;
  }
  return 0;
}

}  // namespace

namespace {

/* dos_write for text that may not fit the room left in the buffer. */
[[gnu::noinline]] int write_in_pieces(const char* s, const char* end, DosFile* f) {
  while (s < end) {
    const char* lf = static_cast<const char*>(memchr(s, '\n', (size_t)(end - s)));
    const char* stop = lf ? lf : end;
    if (put_raw(f, s, (size_t)(stop - s)) < 0) return -1;
    if (!lf) break;
    if (put_raw(f, "\r\n", 2) < 0) return -1;
    s = lf + 1;
  }
  return f->error ? -1 : 0;
}

}  // namespace

/* Text that fits the buffer even when every byte is a line feed goes
 * straight in; anything longer in pieces through put_raw. */
int dos_write(const char* s, int length, DosFile* f) {
  if (!f || !f->writing || length < 0) return -1;
  end_run_of(f);
  if (f->error) return -1;  // a failed file takes no more (see put_raw)
  const char* end = s + length;
  if (f->len + 2 * (size_t)length > DOS_WRITE_BUFFER_SIZE) return write_in_pieces(s, end, f);
  unsigned char* out = f->out + f->len;
  while (s < end) {
    const char* lf = static_cast<const char*>(memchr(s, '\n', (size_t)(end - s)));
    size_t n = (size_t)((lf ? lf : end) - s);
    memcpy(out, s, n);
    out += n;
    if (!lf) break;
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
    s = lf + 1;
  }
  f->len = (size_t)(out - f->out);
  return f->error ? -1 : 0;
}

/* Puts n bytes of text and CR LF into the write buffer: in one go when
 * they fit, otherwise through put_raw (which flushes as it fills). */
static inline int put_line(DosFile* f, const char* s, size_t n) {
  if (f->len + n + 2 <= DOS_WRITE_BUFFER_SIZE && !f->error) {
    size_t at = f->len;
    memcpy(f->out + at, s, n);
    f->out[at + n] = '\r';
    f->out[at + n + 1] = '\n';
    f->len = at + n + 2;
    return 0;
  }
  return put_raw(f, s, n) < 0 || put_raw(f, "\r\n", 2) < 0 ? -1 : 0;
}

/* Copies the pending run: its bytes as stored but the last two, which
 * are still the last line's line feed and zero as handed out, then
 * CR LF.  It goes through the buffer exactly as its lines one by one
 * would, so a failure strikes at the same byte. */
void end_run() {
  DosFile* f = dos_line_run.out;
  const char* start = dos_run_start;
  size_t n = (size_t)(dos_line_run.end - start) - 2;
  dos_line_run.out = nullptr;
  dos_line_run.end = idle_bytes + 2;
  put_line(f, start, n);
}

/* The line dos_getline handed out last, or the end of it (dos_write_line
 * saw that it ends where the next line begins): unless the file failed,
 * its bytes with CR LF for the line feed are the bytes stored there, and
 * it starts a run, after the pending one, whatever file that goes to,
 * is copied out.  (Its line feed and zero are checked, so that nothing
 * but a line handed out in place can pass.) */
int dos_start_run(const char* s, int length, DosFile* f) {
  const char* buffer = dos_line_run.lent_buffer;
  if (!f || !f->writing || f->error || length <= 0 ||
      reinterpret_cast<uintptr_t>(s) < reinterpret_cast<uintptr_t>(buffer) || s[length] != 0 ||
      s[length - 1] != '\n')
    return dos_write_line_apart(s, length, f);
  begin_run(f, const_cast<char*>(s), const_cast<char*>(s) + length + 1);
  return 0;
}

/* A run into f of the lent bytes from start to end; the run pending
 * before it, whatever file it goes to, is copied out first. */
void begin_run(DosFile* f, char* start, char* end) {
  if (dos_line_run.out) end_run();
  dos_line_run.out = f;
  dos_line_run.end = end;
  dos_run_start = start;
  dos_run_source = dos_lender;
}

/* dos_write_line for text that is not a line read in place: the file's
 * run goes first, the text behind it. */
int dos_write_line_apart(const char* s, int length, DosFile* f) {
  if (!f || !f->writing || length < 0) return -1;
  end_run_of(f);
  size_t n = (size_t)length;
  if (n > 0 && s[n - 1] == '\n') n--;
  if (put_line(f, s, n) < 0) return -1;
  return f->error ? -1 : 0;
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

long dos_tell(DosFile* f) {
  if (!f) return -1;
  end_run_of(f);
  if (f->writing) return f->buffer_start + (long)f->len;
  return f->buffer_start + (long)f->pos;
}

int dos_seek(DosFile* f, long offset) {
  if (!f || offset < 0) return -1;
  end_run_of(f);
  release_read_buffer(f);
  if (f->writing && flush_buffer(f) < 0) return -1;
  off_t r = lseek(f->fd, offset, SEEK_SET);
  if (r < 0) return -1;
  f->buffer_start = offset;
  f->pos = 0;
  f->len = 0;
  f->marked_end = 0;
  f->at_end = false;
  return 0;
}

bool dos_error(DosFile* f) {
  end_run_of(f);
  return !f || f->error;
}

int dos_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

bool dos_read_at(int fd, void* data, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, static_cast<char*>(data) + done, size - done,
                        static_cast<off_t>(at) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

