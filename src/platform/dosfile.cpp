// DOS text files on a POSIX file system.
//
// Reading works through a 64 KB buffer of our own: a CR directly before
// an LF is dropped, a Ctrl-Z ends the file, and the position counts the
// bytes as stored.  Writing turns every LF into CR LF on the way into
// the buffer.  Every failure is remembered on the file, so that a caller
// can check once at the close whether everything reached the disk.
#include "core/sjis.h"
#include "platform/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t BUFFER_SIZE = 65536;
constexpr unsigned char CTRL_Z = 0x1A;

long fail_countdown = -1;
std::string work_directory;  // ends in '/', empty until start-up sets it

}  // namespace

struct DosFile {
  int fd;
  bool writing;
  bool error;
  bool at_end;        // end of file or Ctrl-Z reached
  long buffer_start;  // stored offset of buf[0]
  size_t pos;         // next byte in buf (reading)
  size_t len;         // bytes in buf
  unsigned char buf[BUFFER_SIZE];
  // Where the read buffer holds line feeds and the bytes dos_getline
  // reports (zero, ESC, BEL), one bit a byte, made in one pass when
  // dos_getline first needs them after the buffer was filled; a line
  // then finds its end with a few word operations.  One word more than
  // the buffer needs, always zero, for windows that start near its end.
  bool marks_valid;
  uint64_t lf_marks[BUFFER_SIZE / 64 + 2];
  uint64_t special_marks[BUFFER_SIZE / 64 + 2];
  // A line that dos_getline cannot hand out where it lies (it crosses
  // the end of the buffer, is a piece of a long line, or ends in a bare
  // LF) is put together here.
  char side[DOS_LINE_BUFFER];
  // Every line handed out may be read (not used) up to 15 bytes past
  // its end, so that a scan can take it sixteen bytes at a time.
  char slack[16];
};

void dos_fail_writes_after(long bytes) { fail_countdown = bytes; }

void dos_set_work_directory(const char* dir) { work_directory = dir ? dir : ""; }

/* Hands the write buffer to the system.  A short or failed write marks
 * the file as failed; the injected fault behaves like a full disk. */
int flush_buffer(DosFile* f) {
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

/* Refills the read buffer; false at the end of the file. */
bool fill_buffer(DosFile* f) {
  if (f->at_end) return false;
  f->buffer_start += (long)f->len;
  f->pos = 0;
  f->len = 0;
  f->marks_valid = false;
  for (;;) {
    ssize_t n = ::read(f->fd, f->buf, BUFFER_SIZE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) f->error = true;
    if (n <= 0) {
      f->at_end = true;
      return false;
    }
    f->len = (size_t)n;
    // A Ctrl-Z ends the file: nothing from it on is ever handed out.
    if (const void* z = memchr(f->buf, CTRL_Z, f->len)) {
      f->len = (size_t)(static_cast<const unsigned char*>(z) - f->buf);
      f->at_end = true;
      return f->len > 0;
    }
    return true;
  }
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
  return open_descriptor(path, mode);
}

DosFile* dos_open(const char* path, const char* mode) {
  if (!path || !mode || !*path) return nullptr;
  bool writing = strcmp(mode, "r") != 0;
  int fd = open_descriptor(path, mode);
  if (fd < 0) return nullptr;
  auto* f = static_cast<DosFile*>(malloc(sizeof(DosFile)));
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
  f->marks_valid = false;
  if (strcmp(mode, "a") == 0) {
    off_t end = lseek(fd, 0, SEEK_END);
    f->buffer_start = end < 0 ? 0 : (long)end;
  }
  return f;
}

int dos_close(DosFile* f) {
  if (!f) return -1;
  int result = 0;
  if (f->writing && flush_buffer(f) < 0) result = -1;
  if (::close(f->fd) < 0) result = -1;
  if (f->error) result = -1;
  free(f);
  return result;
}

/* Reads one line (or the next piece of a long one) of at most `room`
 * bytes and returns its length.  The buffered bytes (cut at a Ctrl-Z
 * when the buffer was filled) are scanned with memchr for the line feed
 * and copied in one go; a CR directly before the LF is dropped, also
 * when the two arrive in different fills of the buffer.  Unless the last
 * byte taken is a CR, it is the byte just before f->pos in the buffer.
 * Always inlined: it is the inner loop of every import. */
[[gnu::always_inline]] static inline size_t read_piece(char* out, size_t room,
                                                      DosFile* f) {
  size_t n = 0;
  while (n < room) {
    if (f->pos >= f->len && !fill_buffer(f)) break;
    const unsigned char* seg = f->buf + f->pos;
    size_t want = f->len - f->pos;
    if (want > room - n) want = room - n;
    const void* lf = memchr(seg, '\n', want);
    size_t take = lf ? (size_t)(static_cast<const unsigned char*>(lf) - seg) + 1 : want;
    memcpy(out + n, seg, take);
    n += take;
    f->pos += take;
    if (lf) {
      if (n >= 2 && out[n - 2] == '\r') {
        out[n - 2] = '\n';
        n--;
      }
      break;
    }
    if (out[n - 1] == '\r') {
      // A CR at the end of what was taken: an LF right after it makes
      // the pair one line feed.
      if (f->pos >= f->len) fill_buffer(f);
      if (f->pos < f->len && f->buf[f->pos] == '\n') {
        f->pos++;
        out[n - 1] = '\n';
        break;
      }
    }
  }
  return n;
}

char* dos_gets(char* out, int size, DosFile* f) {
  if (!f || f->writing || size < 2) return nullptr;
  size_t n = read_piece(out, (size_t)size - 1, f);
  if (n == 0) return nullptr;
  out[n] = 0;
  return out;
}

namespace {

/* Looks through the first n bytes at p (readable up to 15 bytes past
 * n) sixteen at a time for the line feed and, before it, for the bytes
 * dos_getline reports.  Returns the index of the line feed, or -1; the
 * report covers the bytes before it (all n when there is none). */
long scan_for_line_end(const unsigned char* p, size_t n, unsigned* holds) {
  unsigned zero = 0, esc = 0, bel = 0;
  long found = -1;
#ifdef __SSE2__
  const __m128i lf_v = _mm_set1_epi8('\n'), zero_v = _mm_setzero_si128();
  const __m128i esc_v = _mm_set1_epi8(0x1b), bel_v = _mm_set1_epi8(0x07);
  // All four bytes are below 0x1C: a block without such a byte (most of
  // them) costs one comparison.
  const __m128i control_v = _mm_set1_epi8(0x1b);
  for (size_t i = 0; i < n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned live = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, control_v), v);
    if (!((unsigned)_mm_movemask_epi8(control) & live)) continue;
    unsigned lf = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf_v)) & live;
    if (lf) live = (lf & -lf) - 1;  // the bytes before the line feed
    zero |= (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero_v)) & live;
    esc |= (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, esc_v)) & live;
    bel |= (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, bel_v)) & live;
    if (lf) {
      found = (long)(i + (size_t)__builtin_ctz(lf));
      break;
    }
  }
#else
  for (size_t i = 0; i < n; i++) {
    if (p[i] == '\n') {
      found = (long)i;
      break;
    }
    zero |= p[i] == 0;
    esc |= p[i] == 0x1b;
    bel |= p[i] == 0x07;
  }
#endif
  *holds = (zero ? LINE_HOLDS_ZERO : 0u) | (esc ? LINE_HOLDS_ESC : 0u) |
           (bel ? LINE_HOLDS_BEL : 0u);
  return found;
}

/* Marks the line feeds and the zero, ESC and BEL bytes of the buffered
 * bytes, 64 bytes a step; bits past the buffered bytes stay clear. */
static void make_marks(DosFile* f) {
  size_t words = (f->len + 63) / 64;
#ifdef __SSE2__
  const __m128i lf_v = _mm_set1_epi8('\n'), zero_v = _mm_setzero_si128();
  const __m128i esc_v = _mm_set1_epi8(0x1b), bel_v = _mm_set1_epi8(0x07);
  for (size_t w = 0; w < words; w++) {
    uint64_t lf = 0, special = 0;
    for (int k = 0; k < 4; k++) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->buf + w * 64 + 16 * k));
      lf |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf_v)) << (16 * k);
      __m128i sp = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero_v), _mm_cmpeq_epi8(v, esc_v)),
                                _mm_cmpeq_epi8(v, bel_v));
      special |= (uint64_t)(unsigned)_mm_movemask_epi8(sp) << (16 * k);
    }
    f->lf_marks[w] = lf;
    f->special_marks[w] = special;
  }
#else
  for (size_t w = 0; w < words; w++) {
    uint64_t lf = 0, special = 0;
    for (int k = 0; k < 64; k++) {
      unsigned char c = f->buf[w * 64 + k];
      lf |= (uint64_t)(c == '\n') << k;
      special |= (uint64_t)(c == 0 || c == 0x1b || c == 0x07) << k;
    }
    f->lf_marks[w] = lf;
    f->special_marks[w] = special;
  }
#endif
  if (f->len % 64) {
    uint64_t keep = (1ull << (f->len % 64)) - 1;
    f->lf_marks[words - 1] &= keep;
    f->special_marks[words - 1] &= keep;
  }
  for (size_t w = words; w < BUFFER_SIZE / 64 + 2; w++) {
    f->lf_marks[w] = 0;
    f->special_marks[w] = 0;
  }
  f->marks_valid = true;
}

/* The 64 marks from buffer position pos on. */
static inline uint64_t marks_at(const uint64_t* marks, size_t pos) {
  size_t w = pos / 64, b = pos % 64;
  // Two shifts, so that b = 0 needs no branch of its own.
  return (marks[w] >> b) | ((marks[w + 1] << 1) << (63 - b));
}

}  // namespace

/* dos_gets through a 512-byte buffer, without the copy.  A line that
 * ends in CR LF inside the buffered bytes (nearly every line of a DOS
 * file) is handed out where it lies: its CR becomes the line feed and
 * its LF the terminating zero.  The reader owns those bytes, and the
 * position still counts them as stored.  Every other line goes through
 * dos_gets into the side buffer, so both hand out exactly the same
 * lines.  The one pass that finds the line feed also notes the bytes
 * the caller asked about. */
const char* dos_getline(DosFile* f, int* length, unsigned* holds) {
  if (!f || f->writing) return nullptr;
  unsigned found = 0;
  size_t avail = f->len - f->pos;
  if (avail > 0) {
    unsigned char* p = f->buf + f->pos;
    // A line of at most 511 bytes: 510 bytes, CR, LF at index 511.
    size_t scan = avail < DOS_LINE_BUFFER ? avail : DOS_LINE_BUFFER;
    long k;
    // Most lines end within 128 bytes: the marks tell where, and
    // whether a byte to report lies before the end.
    if (!f->marks_valid) make_marks(f);
    uint64_t lf = marks_at(f->lf_marks, f->pos);
    uint64_t special = marks_at(f->special_marks, f->pos);
    k = -1;
    if (lf) {
      k = (long)__builtin_ctzll(lf);
      special &= (1ull << k) - 1;
    } else if ((lf = marks_at(f->lf_marks, f->pos + 64)) != 0) {
      k = 64 + (long)__builtin_ctzll(lf);
      special |= marks_at(f->special_marks, f->pos + 64) & ((1ull << (k - 64)) - 1);
    }
    if (k >= 0 && (size_t)k < scan) {
      if (special) scan_for_line_end(p, (size_t)k, &found);  // rare: which ones
    } else {
      k = scan_for_line_end(p, scan, &found);
    }
    if (k >= 1 && p[k - 1] == '\r') {
      p[k - 1] = '\n';
      p[k] = 0;
      f->pos += (size_t)k + 1;
      *length = (int)k;
      if (holds) *holds = found;
      return reinterpret_cast<const char*>(p);
    }
  }
  size_t n = read_piece(f->side, DOS_LINE_BUFFER - 1, f);
  if (n == 0) return nullptr;
  f->side[n] = 0;
  *length = (int)n;
  if (holds) {
    // The line feed, if any, is the last byte: the report covers all.
    scan_for_line_end(reinterpret_cast<const unsigned char*>(f->side), n, &found);
    *holds = found;
  }
  return f->side;
}

namespace {

/* Makes `want` unread bytes available in the read buffer, as far as the
 * file holds them: the unread rest, and the one byte read before it,
 * move to the front and more is read behind them. */
void keep_ahead(DosFile* f, size_t want) {
  if (f->len - f->pos >= want || f->at_end) return;
  size_t keep_from = f->pos > 0 ? f->pos - 1 : 0;
  memmove(f->buf, f->buf + keep_from, f->len - keep_from);
  f->marks_valid = false;
  f->buffer_start += (long)keep_from;
  f->len -= keep_from;
  f->pos -= keep_from;
  while (f->len - f->pos < want && !f->at_end && f->len < BUFFER_SIZE) {
    ssize_t n = ::read(f->fd, f->buf + f->len, BUFFER_SIZE - f->len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) f->error = true;
    if (n <= 0) {
      f->at_end = true;
      break;
    }
    const unsigned char* fresh = f->buf + f->len;
    f->len += (size_t)n;
    if (const void* z = memchr(fresh, CTRL_Z, (size_t)n)) {
      f->len = (size_t)(static_cast<const unsigned char*>(z) - f->buf);
      f->at_end = true;
    }
  }
}

/* true when the text ends with the lead byte of a double-byte character
 * whose trail byte it does not hold (the text begins on a character). */
bool ends_inside_character(const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    if (!sjis_is_lead((unsigned char)text[i])) {
      i++;
    } else {
      if (i + 1 == length) return true;
      i += 2;
    }
  }
  return false;
}

}  // namespace

char* dos_gets_text(char* out, int size, DosFile* f) {
  if (!f || f->writing || size < 3) return nullptr;
  const size_t room = (size_t)size - 2;
  size_t n = read_piece(out, room, f);
  if (n == 0) return nullptr;
  if (n == room && out[n - 1] != '\n') {
    keep_ahead(f, 2);
    const unsigned char* next = f->buf + f->pos;
    size_t ahead = f->len - f->pos;
    if (ahead >= 1 && next[0] == '\n') {
      f->pos += 1;
      out[n++] = '\n';
    } else if (ahead >= 2 && next[0] == '\r' && next[1] == '\n') {
      f->pos += 2;
      out[n++] = '\n';
    } else if (ahead > 0 && n > 1 && ends_inside_character(out, n)) {
      // The lead byte starts the next piece; it lies just before pos.
      f->pos--;
      n--;
    }
  }
  out[n] = 0;
  return out;
}

namespace {

/* Puts bytes into the write buffer, flushing when it is full. */
int put_raw(DosFile* f, const char* s, size_t n) {
  while (n > 0) {
    if (f->len == BUFFER_SIZE && flush_buffer(f) < 0) return -1;
    size_t room = BUFFER_SIZE - f->len;
    size_t take = n < room ? n : room;
    memcpy(f->buf + f->len, s, take);
    f->len += take;
    s += take;
    n -= take;
  }
  return 0;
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
  return f->error ? -1 : 0;
}

int dos_write_line(const char* s, int length, DosFile* f) {
  if (!f || !f->writing || length < 0) return -1;
  if (length > 0 && s[length - 1] == '\n') length--;
  if (f->len + (size_t)length + 2 <= BUFFER_SIZE) {
    memcpy(f->buf + f->len, s, (size_t)length);
    f->buf[f->len + length] = '\r';
    f->buf[f->len + length + 1] = '\n';
    f->len += (size_t)length + 2;
    return f->error ? -1 : 0;
  }
  if (put_raw(f, s, (size_t)length) < 0 || put_raw(f, "\r\n", 2) < 0) return -1;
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
  if (f->writing) return f->buffer_start + (long)f->len;
  return f->buffer_start + (long)f->pos;
}

int dos_seek(DosFile* f, long offset) {
  if (!f || offset < 0) return -1;
  if (f->writing && flush_buffer(f) < 0) return -1;
  off_t r = lseek(f->fd, offset, SEEK_SET);
  if (r < 0) return -1;
  f->buffer_start = offset;
  f->pos = 0;
  f->len = 0;
  f->marks_valid = false;
  f->at_end = false;
  return 0;
}

bool dos_error(DosFile* f) { return !f || f->error; }

int dos_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

int dos_rename(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : -1;
}
