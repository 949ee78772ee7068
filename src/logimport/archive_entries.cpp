// The archive index's entry file: writing it, reading it back and
// checking that it can be trusted, and an entry's display lines.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "logimport/archive_format.h"
#include "logimport/titlefile.h"

namespace {

// A text field: TABs, CRs and LFs become blanks.
void put_text_field(std::string& out, std::string_view text) {
  // Working byte by byte is sound for Shift_JIS, because trail bytes start at 0x40 and so can't be
  // a TAB, CR or LF. A separator left inside a text would shift the fields after it or split the
  // entry's line.
  for (char c : text) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

void put_number_field(std::string& out, int64_t v) {
  // The longest int64_t takes 20 characters with its sign, so 24 bytes hold it and the terminating
  // null.
  char b[24];
  std::snprintf(b, sizeof b, "%" PRId64, v);
  out += b;
}

// archive_parse_entry maps these letters back and refuses any other, so a new kind needs a letter
// in both places.
char kind_letter(ArchiveKind k) {
  return k == ArchiveKind::BOARD_ARTICLE ? 'B' : k == ArchiveKind::MAIL ? 'M' : 'L';
}

// Splits a line at TABs into at most `most` fields (the last one keeps
// whatever follows).
int split_fields(std::string_view line, std::string_view* fields, int most) {
  int n = 0;
  // Stops one short of `most` so that the last field takes the rest, TABs included: "B\t1\t5" with
  // most 2 gives "B" and "1\t5". An empty line still counts as one empty field. `fields` must have
  // room for `most` views.
  while (n + 1 < most) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields[n++] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[n++] = line;
  return n;
}

// Takes decimal digits with an optional leading minus and nothing else: no blanks, no plus sign,
// no lone "-". `v` is set only on success.
bool read_number(std::string_view text, int64_t& v) {
  if (text.empty() || text.size() > 19) return false;
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  int64_t r = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
  }
  v = negative ? -r : r;
  return true;
}

// Sixteen digits fill 64 bits exactly. Only lower-case letters are taken, which is what PRIx64
// writes in format_archive_tail.
bool read_hex(std::string_view text, uint64_t& v) {
  if (text.empty() || text.size() > 16) return false;
  uint64_t r = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    r = r << 4 | static_cast<unsigned>(d);
  }
  v = r;
  return true;
}

// Returns -1 when the text is too short or either character is no digit, so callers can probe
// positions past the end of a date that was cut short.
int two_digits(std::string_view t, size_t at) {
  if (at + 2 > t.size() || t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9')
    return -1;
  return (t[at] - '0') * 10 + (t[at + 1] - '0');
}

std::string date_field(const ArchiveDate& d) {
  // Year 0 marks an undated entry; the empty field it gives is read back by read_date_field as a
  // success with year 0.
  if (d.year == 0) return "";
  char b[24];
  std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return b;
}

// Reads back what date_field writes: "19980305142209" gives year 1998, then the pairs 03, 05, 14,
// 22 and 09 from positions 4, 6, 8, 10 and 12. Only the digits are checked here, not the ranges of
// month or hour.
bool read_date_field(std::string_view t, ArchiveDate& d) {
  d = ArchiveDate{};
  if (t.empty()) return true;
  if (t.size() != 14) return false;
  int64_t y;
  if (!read_number(t.substr(0, 4), y)) return false;
  int v[5];
  for (int i = 0; i < 5; i++)
    if ((v[i] = two_digits(t, 4 + 2 * static_cast<size_t>(i))) < 0) return false;
  d.year = static_cast<int16_t>(y);
  d.month = static_cast<int8_t>(v[0]);
  d.day = static_cast<int8_t>(v[1]);
  d.hour = static_cast<int8_t>(v[2]);
  d.minute = static_cast<int8_t>(v[3]);
  d.second = static_cast<int8_t>(v[4]);
  return true;
}

}  // namespace

// 64 bits over the bytes as stored, eight at a time: enough to catch a
// damaged file, and cheap beside the scan that follows.
uint64_t archive_checksum(std::string_view bytes) {
  // The length goes into the start value, so texts that differ only in null bytes at the end,
  // which the zero-filled last word would hide, still start differently.
  uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    // Copied because the bytes need not be aligned for a uint64_t. The word has the machine's byte
    // order, so the checksum depends on it too.
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    // A multiplication carries changes only towards the higher bits; the shift brings them back
    // down before the next word.
    h ^= h >> 29;
  }
  // The remaining 0 to 7 bytes, filled up with zeros. This step also runs when nothing remains.
  uint64_t last = 0;
  std::memcpy(&last, bytes.data() + i, bytes.size() - i);
  h = (h ^ last) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

ArchiveDate parse_archive_date(std::string_view t) {
  ArchiveDate d{};
  int yy = two_digits(t, 0), mm = two_digits(t, 3), dd = two_digits(t, 6);
  // The order matters: a valid day proves that the text has at least 8 bytes, so t[2] and t[5] can
  // be read. A text that fails here returns with year 0.
  if (yy < 0 || mm < 1 || mm > 12 || dd < 1 || dd > 31 || t[2] != '/' || t[5] != '/') return d;
  int h = two_digits(t, 9), mi = two_digits(t, 12), s = two_digits(t, 15);
  // 85 becomes 1985 and 04 becomes 2004.
  d.year = static_cast<int16_t>(yy >= 80 ? 1900 + yy : 2000 + yy);
  d.month = static_cast<int8_t>(mm);
  d.day = static_cast<int8_t>(dd);
  // A missing or impossible time part becomes 0 and the date still counts: "98/03/05 14:2" gives
  // 14:00:00. Seconds up to 61 leave room for leap seconds.
  d.hour = static_cast<int8_t>(h >= 0 && h < 24 ? h : 0);
  d.minute = static_cast<int8_t>(mi >= 0 && mi < 60 ? mi : 0);
  d.second = static_cast<int8_t>(s >= 0 && s < 62 ? s : 0);
  return d;
}

// The caller fills in the log's size, time and name and the article size beforehand; the count,
// list bytes and checksum are set here, before the trailer that carries them is printed.
std::string format_archive_tail(ArchiveHeader& header, const std::vector<ArchiveEntry>& entries) {
  std::string body;
  body.reserve(entries.size() * 160);
  for (const ArchiveEntry& e : entries) {
    body += kind_letter(e.kind);
    body += '\t';
    put_number_field(body, e.type_code);
    body += '\t';
    put_number_field(body, e.board_number);
    body += '\t';
    put_number_field(body, e.article_number);
    body += '\t';
    body += date_field(e.date);
    body += '\t';
    put_number_field(body, e.log_offset);
    body += '\t';
    put_number_field(body, e.text_offset);
    body += '\t';
    put_number_field(body, e.text_end);
    // The order of these five is the file format: archive_parse_entry and archive_entry_fields
    // pick them out by position, 8 to 12.
    for (const std::string* t : {&e.member_id, &e.handle, &e.board_name, &e.subject,
                                 &e.title_text}) {
      body += '\t';
      put_text_field(body, *t);
    }
    body += '\n';
  }
  header.count = static_cast<int64_t>(entries.size());
  // The list as it is stored, with CR LF, is what the checksum covers.
  std::string stored;
  stored.reserve(body.size() + entries.size());
  for (char c : body) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  // Counts the CRs too: a line of 100 bytes and its line feed counts 102, though it takes 101 in
  // the returned text. Whoever writes that text must turn each LF into CR LF, or size and checksum
  // won't match on reading.
  header.body_bytes = static_cast<int64_t>(stored.size());
  header.checksum = archive_checksum(stored);
  char head[160];
  std::snprintf(head, sizeof head, "%s\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64
                "\t%016" PRIx64 "\t",
                ARCHIVE_MAGIC, header.log_size, header.log_mtime_ns, header.article_size,
                header.count, header.body_bytes, header.checksum);
  body += head;
  put_text_field(body, header.log_name);
  body += '\n';
  return body;
}

bool parse_archive_trailer(std::string_view tail, int64_t file_size, ArchiveHeader& h) {
  if (tail.size() < 2 || tail.substr(tail.size() - 2) != "\r\n") return false;
  // The last match is the trailer's own, because a log name can't contain the magic followed by a
  // TAB: put_text_field made its TABs blanks. The magic must also begin a line.
  size_t at = tail.rfind(std::string(ARCHIVE_MAGIC) + "\t");
  if (at == std::string_view::npos || (at > 0 && tail[at - 1] != '\n')) return false;
  std::string_view line = tail.substr(at, tail.size() - 2 - at);
  std::string_view f[8];
  if (split_fields(line, f, 8) != 8) return false;
  if (!read_number(f[1], h.log_size) || !read_number(f[2], h.log_mtime_ns) ||
      !read_number(f[3], h.article_size) || !read_number(f[4], h.count) ||
      !read_number(f[5], h.body_bytes) || !read_hex(f[6], h.checksum))
    return false;
  if (h.log_size < 0 || h.article_size < 0 || h.count < 0 || h.body_bytes < 0) return false;
  h.log_name = std::string(f[7]);
  h.trailer_bytes = static_cast<int64_t>(tail.size() - at);
  // For example, an article text of 5000 bytes, a list of 340 and a trailer of 90 are accepted
  // only in a file of 5430 bytes.
  return h.article_size + h.body_bytes + h.trailer_bytes == file_size;
}

bool parse_archive_list(std::string&& list, const ArchiveHeader& h, ArchiveEntryList& out) {
  // A caller may pass out.bytes itself as the list; moving a string onto itself could lose its
  // contents.
  if (&list != &out.bytes) out.bytes = std::move(list);
  out.spans.clear();
  std::string_view body = out.bytes;
  // Size and checksum are compared before any line is split. On a false return `out` may already
  // hold the new bytes and some spans.
  if (static_cast<int64_t>(body.size()) != h.body_bytes) return false;
  if (archive_checksum(body) != h.checksum) return false;
  out.spans.reserve(static_cast<size_t>(h.count));
  int64_t previous_start = 0;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    // Fields 6 and 7: where the entry's text lies.
    std::string_view f[9];
    // Eight leading fields are split off and the ninth keeps all the texts unsplit, since only the
    // offsets are needed here.
    if (split_fields(body.substr(at, end - at), f, 9) != 9) return false;
    ArchiveEntrySpan span{};
    if (!read_number(f[6], span.text_offset) || !read_number(f[7], span.text_end)) return false;
    // The texts follow each other in the article text.
    if (span.text_offset < previous_start || span.text_end < span.text_offset ||
        span.text_end > h.article_size)
      return false;
    // Only starts are compared: after [0, 500) an entry may begin at 500, but after one that
    // begins at 500 none may begin at 450.
    previous_start = span.text_offset;
    span.line_begin = static_cast<uint32_t>(at);
    span.line_end = static_cast<uint32_t>(end);
    out.spans.push_back(span);
    at = end + 2;
  }
  return static_cast<int64_t>(out.spans.size()) == h.count;
}

bool archive_parse_entry(const ArchiveEntryList& list, size_t k, ArchiveEntry& e) {
  if (k >= list.spans.size()) return false;
  const ArchiveEntrySpan& span = list.spans[k];
  std::string_view line(list.bytes.data() + span.line_begin, span.line_end - span.line_begin);
  std::string_view f[13];
  if (split_fields(line, f, 13) != 13) return false;
  e = ArchiveEntry{};
  if (f[0] == "B")
    e.kind = ArchiveKind::BOARD_ARTICLE;
  else if (f[0] == "M")
    e.kind = ArchiveKind::MAIL;
  else if (f[0] == "L")
    e.kind = ArchiveKind::HOST_LISTING;
  else
    return false;
  int64_t type, board, article;
  if (!read_number(f[1], type) || !read_number(f[2], board) || !read_number(f[3], article) ||
      !read_date_field(f[4], e.date) || !read_number(f[5], e.log_offset))
    return false;
  // The offsets come from the span, where parse_archive_list has already checked them against the
  // article size.
  e.text_offset = span.text_offset;
  e.text_end = span.text_end;
  e.type_code = static_cast<int>(type);
  e.board_number = static_cast<int>(board);
  e.article_number = static_cast<int>(article);
  e.member_id = std::string(f[8]);
  e.handle = std::string(f[9]);
  e.board_name = std::string(f[10]);
  e.subject = std::string(f[11]);
  e.title_text = std::string(f[12]);
  return true;
}

bool archive_entry_fields(const ArchiveEntryList& list, size_t k, std::string_view& member_id,
                          std::string_view& handle, std::string_view& subject) {
  if (k >= list.spans.size()) return false;
  const ArchiveEntrySpan& span = list.spans[k];
  std::string_view line(list.bytes.data() + span.line_begin, span.line_end - span.line_begin);
  std::string_view f[13];
  if (split_fields(line, f, 13) != 13) return false;
  // These views point into list.bytes and hold only while the list lives unchanged. Field 10, the
  // board name, is passed over.
  member_id = f[8];
  handle = f[9];
  subject = f[11];
  return true;
}

bool archive_entry_lines(const ArchiveIndex& index, size_t log, const ArchiveEntry& entry,
                         std::vector<std::string>& lines) {
  lines.clear();
  if (log >= index.logs.size()) return false;
  std::string path = archive_article_path(index, log);
  // An empty text is a success without lines. It must not reach load_article_text, which reads on
  // to the end of the file when the end is not past the start.
  if (entry.text_end <= entry.text_offset) return true;
  RecordNode* head = load_article_text(path.c_str(), static_cast<long>(entry.text_offset),
                                       static_cast<long>(entry.text_end));
  if (!head) return false;
  for (RecordNode* n = head; n; n = n->next) {
    // The length is bounded by the array, so a text that fills it without a terminating null is
    // not read past its end.
    std::string text(line_of(n)->text, strnlen(line_of(n)->text, sizeof(ArticleLine::text)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(std::move(text));
  }
  // The strings are copies, so the nodes can go.
  free_article_lines(head);
  return true;
}
