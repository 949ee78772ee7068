// Reading DOS text files: lines through the 64 KB buffer, a CR directly
// before an LF dropped, a Ctrl-Z ending the file, positions counting
// the bytes as stored.
#include <cerrno>
#include <cstring>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/sjis.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

namespace {

constexpr unsigned char CTRL_Z = 0x1A;

}  // namespace

/* Reads one line (or the next piece of a long one) of at most `room`
 * bytes and returns its length.  The buffered bytes (cut at a Ctrl-Z
 * when the buffer was filled) are scanned with memchr for the line feed
 * and copied in one go; a CR directly before the LF is dropped, also
 * when the two arrive in different fills of the buffer.  Unless the last
 * byte taken is a CR, it is the byte just before f->pos in the buffer.
 * Always inlined: it is the inner loop of every reader of dos_gets. */
[[gnu::always_inline]] static inline size_t read_piece(char* out, size_t room, DosFile* f) {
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

/* Which of the bytes dos_getline reports the first n bytes at p hold. */
unsigned holds_of(const unsigned char* p, size_t n) {
  unsigned holds = 0;
  for (size_t i = 0; i < n; i++) {
    if (p[i] == 0) holds |= LINE_HOLDS_ZERO;
    if (p[i] == 0x1b) holds |= LINE_HOLDS_ESC;
    if (p[i] == 0x07) holds |= LINE_HOLDS_BEL;
  }
  return holds;
}

/* The marks of 64 bytes a word: bit i set when byte i is a line feed,
 * a zero, an ESC or a BEL.  A byte at a time (every architecture), and
 * with SSE2 vectors where the build has them. */
void make_marks_bytes(DosFile* f, size_t words) {
  for (size_t w = 0; w < words; w++) {
    uint64_t marks = 0;
    for (int k = 0; k < 64; k++) {
      unsigned char c = f->buf[w * 64 + k];
      marks |= (uint64_t)(c == '\n' || c == 0 || c == 0x1b || c == 0x07) << k;
    }
    f->marks[w] = marks;
  }
}

#ifdef __SSE2__
void make_marks_sse2(DosFile* f, size_t words) {
  const __m128i lf_v = _mm_set1_epi8('\n'), zero_v = _mm_setzero_si128();
  const __m128i esc_v = _mm_set1_epi8(0x1b), bel_v = _mm_set1_epi8(0x07);
  for (size_t w = 0; w < words; w++) {
    uint64_t marks = 0;
    for (int k = 0; k < 4; k++) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->buf + 64 * w + 16 * k));
      __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf_v), _mm_cmpeq_epi8(v, zero_v)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, esc_v), _mm_cmpeq_epi8(v, bel_v)));
      marks |= (uint64_t)(unsigned)_mm_movemask_epi8(m) << (16 * k);
    }
    f->marks[w] = marks;
  }
}
#endif

/* The widest the build has. */
constexpr int widest_marks() {
#ifdef __SSE2__
  return DOS_MARKS_SSE2;
#else
  return DOS_MARKS_BYTES;
#endif
}

}  // namespace

int dos_marks_width = widest_marks();
const int dos_marks_widest = dos_marks_width;

/* Marks the line feeds and the zero, ESC and BEL bytes of the buffered
 * bytes.  The byte after them is made a marked Ctrl-Z (which the buffer
 * never holds: it ends the file), so that a walk through the marks
 * always ends. */
static void make_marks(DosFile* f) {
  size_t length = f->len;
  size_t words = (length + 63) / 64;
  switch (dos_marks_width) {
#ifdef __SSE2__
    case DOS_MARKS_SSE2: make_marks_sse2(f, words); break;
#endif
    default: make_marks_bytes(f, words); break;
  }
  if (length % 64) f->marks[words - 1] &= (1ull << (length % 64)) - 1;
  if (length % 64 == 0) f->marks[words] = 0;
  f->marks[length / 64] |= 1ull << (length % 64);
  f->buf[length] = CTRL_Z;
  f->marked_end = length;
  lend_lines(f);
}

namespace {

/* A line dos_getline cannot hand out where it lies: read through
 * dos_gets into the side buffer, so both give exactly the same lines. */
[[gnu::noinline]] DosLine line_on_the_side(DosFile* f) {
  size_t n = read_piece(f->side, DOS_LINE_BUFFER - 1, f);
  if (n == 0) return DosLine{};
  f->side[n] = 0;
  // The line feed, if any, is the last byte: the report covers all.
  unsigned holds = holds_of(reinterpret_cast<const unsigned char*>(f->side),
                            n > 0 && f->side[n - 1] == '\n' ? n - 1 : n);
  return DosLine{f->side, (int)n, holds};
}

/* What a marked byte other than the line feed reports. */
inline unsigned holds_bit(unsigned char c) {
  return c == 0 ? LINE_HOLDS_ZERO : c == 0x1b ? LINE_HOLDS_ESC : LINE_HOLDS_BEL;
}

/* A line the marks do not find: none of a file written; at the end of
 * the buffered bytes one through the side buffer; in a buffer filled
 * anew the marks are made first. */
[[gnu::noinline]] DosLine line_off_the_marks(DosFile* f) {
  if (f->writing) return DosLine{};
  if (f->pos >= f->len) return line_on_the_side(f);
  make_marks(f);
  return dos_next_line(f);
}

}  // namespace

/* dos_gets through a 512-byte buffer, without the copy.  A line that
 * ends in CR LF inside the buffered bytes (nearly every line of a DOS
 * file) is handed out where it lies: its CR becomes the line feed and
 * its LF the terminating zero.  The reader owns those bytes, and the
 * position still counts them as stored.  The marks lead from the
 * line's start to its line feed, passing the reported bytes on the way
 * (the marked Ctrl-Z after the buffered bytes stops the walk); every
 * other line goes through line_on_the_side.  The common path calls
 * nothing and returns in registers, so that it costs a few dozen
 * instructions a line. */
DosLine dos_next_line(DosFile* f) {
  if (!f) return DosLine{};
  size_t pos = f->pos;
  if (pos >= f->marked_end) return line_off_the_marks(f);
  DosMarkWalk walk = dos_marks_from(f, pos);
  unsigned found = 0;
  for (;;) {
    size_t at = dos_next_mark(f, walk);
    unsigned char c = f->buf[at];
    if (c == '\n') {
      DosLine line = dos_line_in_place(f, pos, at, found);
      if (!line.text) break;
      return line;
    }
    if (c == CTRL_Z) break;
    found |= holds_bit(c);
    walk.bits &= walk.bits - 1;
  }
  return line_on_the_side(f);
}

/* The lines from the read position on go into a run into `out` where
 * they lie, without being handed out: the caller knows it would only
 * write each of them on as it stands.  A line is taken while it is one
 * dos_next_line would hand out in place with nothing reported (a CR LF
 * line of at most 511 bytes inside the marked bytes, no zero, ESC or
 * BEL) and its first byte, as dos_next_line would hand it out (an empty
 * line's is its line feed), is not one `stops` names.  When the run
 * pending into `out` ends with the line read last, the lines join it
 * (that line gets its CR LF back, as when the next line joins by
 * dos_write_line); otherwise they start a run, as the first of them
 * would by dos_write_line, which ends the run pending.  The lines taken
 * keep their CR LF.  So the run, the position and every byte written
 * are those of reading and writing each line in turn. */
int dos_run_on(DosFile* in, DosFile* out, const uint8_t stops[256], int most) {
  DosLineRun& run = dos_line_run;
  if (!in || !out || !out->writing || out->error || dos_lender != in) return 0;
  size_t first = in->pos;
  if (first >= in->marked_end) return 0;
  size_t pos = first;
  DosMarkWalk walk = dos_marks_from(in, pos);
  int taken = 0;
  while (taken < most) {
    size_t at = dos_next_mark(in, walk);
    if (in->buf[at] != '\n') break;
    size_t k = at - pos;
    if (!dos_in_place(in, k, at)) break;
    if (stops[k == 1 ? '\n' : in->buf[pos]]) break;
    walk.bits &= walk.bits - 1;
    pos = at + 1;
    taken++;
  }
  if (taken == 0) return 0;
  char* start = reinterpret_cast<char*>(in->buf + first);
  char* end = reinterpret_cast<char*>(in->buf + pos);
  if (run.out == out && dos_run_source == in && run.end == start) {
    run.end[-2] = '\r';
    run.end[-1] = '\n';
    run.end = end;
  } else {
    begin_run(out, start, end);  // in is the lender
  }
  in->pos = pos;
  return taken;
}

namespace {

/* Makes `want` unread bytes available in the read buffer, as far as the
 * file holds them: the unread rest, and the one byte read before it,
 * move to the front and more is read behind them. */
void keep_ahead(DosFile* f, size_t want) {
  if (f->len - f->pos >= want || f->at_end) return;
  release_read_buffer(f);
  size_t keep_from = f->pos > 0 ? f->pos - 1 : 0;
  memmove(f->buf, f->buf + keep_from, f->len - keep_from);
  f->marked_end = 0;
  f->buffer_start += (long)keep_from;
  f->len -= keep_from;
  f->pos -= keep_from;
  while (f->len - f->pos < want && !f->at_end && f->len < DOS_BUFFER_SIZE) {
    ssize_t n = read_file_bytes(f, f->buf + f->len, DOS_BUFFER_SIZE - f->len);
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
  return dos_gets_text_length(out, size, f) > 0 ? out : nullptr;
}

int dos_gets_text_length(char* out, int size, DosFile* f) {
  if (!f || f->writing || size < 3) return 0;
  const size_t room = (size_t)size - 2;
  size_t n = read_piece(out, room, f);
  if (n == 0) return 0;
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
  return (int)n;
}
