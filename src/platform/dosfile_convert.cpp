// Capture logs saved as UTF-8.  A member who converted a log (or whose
// terminal program writes UTF-8) still gets the list and the articles:
// the log is read as its Shift_JIS equivalent, converted while it is
// read, so the parser sees the bytes the host sent.  What has no
// Shift_JIS form is read as the geta mark; nothing garbled reaches the
// member table.
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/codeset.h"
#include "platform/dosfile_internal.h"

namespace {

constexpr size_t SNIFF_BYTES = 65536;
constexpr size_t RAW_SIZE = 65536;
constexpr size_t OUT_SIZE = 2 * RAW_SIZE + 16;
constexpr char ESC = 0x1B;

// The length of an escape sequence at the start of text (ESC [ ... a
// final byte, or ESC and one byte), so that its bytes are left out of
// the test for UTF-8.
size_t escape_length(std::string_view text) {
  if (text.size() < 2) return text.size();
  if (text[1] != '[') return 2;
  size_t i = 2;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c >= 0x40 && c <= 0x7E) break;
  }
  return i;
}

// The log's first bytes hold non-ASCII text, all of it UTF-8 (a
// sequence cut by the end of what was read counts as UTF-8).
bool head_is_utf8(std::string_view head) {
  bool wide = false;
  for (size_t i = 0; i < head.size();) {
    if (head[i] == ESC) {
      i += escape_length(head.substr(i));
      continue;
    }
    int n = utf8_sequence_length(head.substr(i));
    if (n < 0) break;
    if (n == 0) return false;
    if (n > 1) wide = true;
    i += static_cast<size_t>(n);
  }
  return wide;
}

}  // namespace

struct LogConverter {
  iconv_t cd;
  bool raw_at_end;      // the file gave all it holds
  size_t raw_len;       // undecoded bytes at the front of raw
  size_t out_pos, out_len;
  char raw[RAW_SIZE];
  char out[OUT_SIZE];
};

namespace {

// Converts what raw holds into out; a sequence cut by the end of raw
// waits for the next read unless the file has ended.
void convert_raw(LogConverter* c) {
  static const char GETA[] = "\x81\xAC";
  char* in = c->raw;
  size_t in_left = c->raw_len;
  char* o = c->out;
  size_t o_left = OUT_SIZE;
  while (in_left > 0) {
    size_t r = iconv(c->cd, &in, &in_left, &o, &o_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // out is twice raw: never while a byte is left
    int n = utf8_sequence_length(std::string_view(in, in_left));
    if (errno == EINVAL || n < 0) {
      if (!c->raw_at_end) break;  // the rest of the character comes next
      n = static_cast<int>(in_left);
    }
    // A character without a Shift_JIS form, or a byte that is no UTF-8.
    size_t skip = n > 0 ? static_cast<size_t>(n) : 1;
    in += skip;
    in_left -= skip;
    memcpy(o, GETA, 2);
    o += 2;
    o_left -= 2;
    iconv(c->cd, nullptr, nullptr, nullptr, nullptr);
  }
  memmove(c->raw, in, in_left);
  c->raw_len = in_left;
  c->out_pos = 0;
  c->out_len = static_cast<size_t>(o - c->out);
}

}  // namespace

ssize_t converted_read(DosFile* f, unsigned char* dst, size_t cap) {
  LogConverter* c = f->converter;
  while (c->out_pos == c->out_len) {
    if (c->raw_at_end && c->raw_len == 0) return 0;
    if (!c->raw_at_end) {
      ssize_t n = ::read(f->fd, c->raw + c->raw_len, RAW_SIZE - c->raw_len);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) c->raw_at_end = true;
      c->raw_len += static_cast<size_t>(n);
    }
    convert_raw(c);
  }
  size_t take = c->out_len - c->out_pos;
  if (take > cap) take = cap;
  memcpy(dst, c->out + c->out_pos, take);
  c->out_pos += take;
  return static_cast<ssize_t>(take);
}

void free_converter(DosFile* f) {
  if (!f->converter) return;
  iconv_close(f->converter->cd);
  free(f->converter);
  f->converter = nullptr;
}

DosFile* dos_open_log(const char* path) {
  DosFile* f = dos_open(path, "r");
  if (!f) return nullptr;
  char* head = static_cast<char*>(malloc(SNIFF_BYTES));
  if (!head) return f;
  ssize_t n;
  do {
    n = pread(f->fd, head, SNIFF_BYTES, 0);
  } while (n < 0 && errno == EINTR);
  bool utf8 = n > 0 && head_is_utf8(std::string_view(head, static_cast<size_t>(n)));
  // A byte-order mark in front is no text of the log.
  bool mark = utf8 && n >= 3 && memcmp(head, "\xEF\xBB\xBF", 3) == 0;
  free(head);
  if (!utf8) return f;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return f;
  auto* c = static_cast<LogConverter*>(malloc(sizeof(LogConverter)));
  if (!c) {
    iconv_close(cd);
    return f;
  }
  c->cd = cd;
  c->raw_at_end = false;
  c->raw_len = 0;
  c->out_pos = c->out_len = 0;
  f->converter = c;
  if (mark && lseek(f->fd, 3, SEEK_SET) != 3) f->error = true;
  return f;
}
