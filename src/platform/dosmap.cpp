#include "platform/dosmap.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

// The file is read as every DOS text file is (CR LF arrives as LF, a
// Ctrl-Z ends it, a line longer than 511 bytes arrives in pieces of 511:
// the lines dos_gets with a 512-byte buffer gives), but in place: the
// file is mapped, not copied, and each line is handed out where it lies
// as the bytes of its text (the line feed, and a CR before it, left
// out).  The search for a line's end looks only for the line feed, a
// zero byte and Ctrl-Z.  Reading the lines of a title index of 64,000
// lines so costs about twice what reading the file into a buffer does.
//
// The file must not shrink while it is mapped (reading a page that is
// gone ends the program): only the program's own work files, in its
// locked work directory, are read this way.

constexpr size_t PIECE = DOS_LINE_BUFFER - 1;  // bytes of one line piece
constexpr char CTRL_Z = 0x1A;
// The last bytes of the file are copied out, so that every scan may read
// 64 bytes past a piece and the byte after it.
constexpr size_t TAIL = 1024;
// The pages already read are given back a megabyte at a time (pages
// come in as they are read), so that about that much of the file is
// held in memory at once.
constexpr size_t GIVE_BACK = 1 << 20;

struct DosMappedText {
  const char* data = nullptr;  // the bytes being read: the mapping, then the tail
  size_t size = 0;             // bytes of data that belong to the file
  size_t pos = 0;              // next byte
  char* map = nullptr;         // the mapping, from its first page still held
  size_t map_size = 0;
  size_t give_back_at = GIVE_BACK;  // the next position to give pages back at
  bool in_tail = false;
  alignas(64) char tail[TAIL + 64];
  std::unique_ptr<char[]> copy;  // the file read whole, where it cannot be mapped
  ~DosMappedText() {
    if (map) munmap(map, map_size);
  }
};

namespace {

// The file read whole into memory of our own, with zeros behind it to
// scan past; for a file system that cannot map it.  false when nothing
// could be read.
bool read_whole(DosMappedText& v, int fd, size_t size) {
  v.copy.reset(new (std::nothrow) char[size + 64]());
  if (!v.copy) return false;
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, v.copy.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  v.data = v.copy.get();
  v.size = got;
  v.in_tail = true;  // all of it has room behind it
  return got > 0;
}

// Maps the open file (or reads it whole), at most `most` bytes of it
// (all when `most` is 0); false when it is empty or cannot be read.
bool map_file(DosMappedText& v, int fd, long most) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  off_t limit = most > 0 ? static_cast<off_t>(most) : st.st_size;
  size_t size = static_cast<size_t>(st.st_size < limit ? st.st_size : limit);
  void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) return read_whole(v, fd, size);
  v.map = static_cast<char*>(m);
  v.map_size = size;
  v.data = v.map;
  v.size = v.map_size;
  return true;
}

// Near the file's end: the rest goes to the tail buffer (with zeros
// behind it) and the mapping is given back.  Far from it: the pages
// already read are given back.
void keep_ahead(DosMappedText& v) {
  if (v.in_tail) return;
  if (v.size - v.pos < TAIL) {
    size_t rest = v.size - v.pos;
    std::memset(v.tail, 0, sizeof v.tail);
    std::memcpy(v.tail, v.data + v.pos, rest);
    if (v.map) munmap(v.map, v.map_size);
    v.map = nullptr;
    v.data = v.tail;
    v.size = rest;
    v.pos = 0;
    v.in_tail = true;
    return;
  }
  if (!v.map || v.pos < v.give_back_at) return;
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t done = static_cast<size_t>(v.data + v.pos - v.map) / page * page;
  munmap(v.map, done);
  v.map += done;
  v.map_size -= done;
  v.give_back_at = v.pos + GIVE_BACK;
}

// Where the first byte that stops a line's scan (a line feed, a zero
// byte, a Ctrl-Z) of the n bytes at p is, or n when there is none; the
// 63 bytes after them may be read.  Sixty-four bytes a step, so that a
// title line (about a hundred bytes) always takes two steps and the
// loop's end is foreseen.  All three bytes lie at or below Ctrl-Z: the
// step marks every such byte with one comparison, and a line's CR (the
// only other one a sound line holds) is passed over among the marks.
// One version for each vector width the file layer knows (the one its
// read buffers are marked with): the wider the vectors, the fewer
// instructions a step takes.
//
// The first stop among the marks of the 64 bytes from i, n when it lies
// at or past n, SIZE_MAX when they hold none.
inline size_t first_stop(const char* p, size_t i, size_t n, uint64_t marks) {
  for (; marks; marks &= marks - 1) {
    size_t k = i + static_cast<size_t>(__builtin_ctzll(marks));
    if (k >= n) return n;
    if (p[k] == '\n' || p[k] == 0 || p[k] == CTRL_Z) return k;
  }
  return SIZE_MAX;
}

size_t stop_at_bytes(const char* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i] == '\n' || p[i] == 0 || p[i] == CTRL_Z) return i;
  return n;
}

#ifdef __SSE2__
size_t stop_at_sse2(const char* p, size_t n) {
  const __m128i top = _mm_set1_epi8(CTRL_Z);
  auto low = [&](size_t at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v))));
  };
  for (size_t i = 0; i < n; i += 64) {
    uint64_t marks = low(i) | low(i + 16) << 16 | low(i + 32) << 32 | low(i + 48) << 48;
    size_t k = first_stop(p, i, n, marks);
    if (k != SIZE_MAX) return k;
  }
  return n;
}
#endif

size_t stop_at(const char* p, size_t n) {
  switch (dos_marks_width) {
#ifdef __SSE2__
    case DOS_MARKS_SSE2: return stop_at_sse2(p, n);
#endif
    default: return stop_at_bytes(p, n);
  }
}

// The next line of the index, or nullptr at its end: *text bytes at the
// result, the line's text up to its line feed (and a CR before it).  A
// zero byte ends the text, as in a string, while the piece is still
// taken whole from the file.  A Ctrl-Z ends the file.
const char* next_line(DosMappedText& v, int* text) {
  keep_ahead(v);
  for (;;) {
    size_t held = v.size - v.pos;
    if (held == 0) return nullptr;
    const char* p = v.data + v.pos;
    size_t room = held < PIECE ? held : PIECE;
    size_t k = stop_at(p, room);
    size_t zero_at = room;
    bool zero = false;
    while (k < room && p[k] != '\n' && p[k] != CTRL_Z) {  // a zero byte
      if (!zero) zero_at = k;
      zero = true;
      k = k + 1 + stop_at(p + k + 1, room - k - 1);
    }
    if (k < room && p[k] == CTRL_Z) {
      v.size = v.pos + k;  // nothing from here on belongs to the file
      continue;
    }
    size_t end;
    if (k < room) {  // a line feed ends the piece
      v.pos += k + 1;
      end = k >= 1 && p[k - 1] == '\r' ? k - 1 : k;
    } else {  // 511 bytes without a line feed, or the file's last bytes
      v.pos += room;
      end = room;
      // A CR ending the piece, with the line feed just after it.
      if (p[room - 1] == '\r' && v.pos < v.size && v.data[v.pos] == '\n') {
        v.pos++;
        end = room - 1;
      }
    }
    *text = static_cast<int>(zero ? zero_at : end);
    return p;
  }
}

}  // namespace

DosMappedText* dos_map_text(const char* path, long most) {
  int fd = dos_open_descriptor(path, "r");
  if (fd < 0) return nullptr;
  auto* v = new (std::nothrow) DosMappedText;
  bool ok = v && map_file(*v, fd, most);
  ::close(fd);  // the mapping stays
  if (!ok) {
    delete v;
    return nullptr;
  }
  return v;
}

const char* dos_mapped_line(DosMappedText* v, int* text) { return v ? next_line(*v, text) : nullptr; }

void dos_unmap_text(DosMappedText* v) { delete v; }
