// Board articles and private mail: opening an entry, the title line
// built from the section, sender and subject lines, and the copy of the
// article's text.
#include <cstring>

#include "logimport/parser_state.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

// Starts a new entry: the sequence grows by one and the article begins
// at the current end of rukoart.rkd.  A title line still waiting for its
// subject is ended first.  Returns false (and makes no entry) once the
// title index is full; the caller then leaves the block inactive so that
// none of its text lands in the entry before.
bool open_article() {
  end_open_title();
  if (parser.index_full) return false;
  long position = dos_tell(parser.article_file);
  if (sequence_counter >= IMPORT_ENTRY_LIMIT || position < 0 ||
      position > IMPORT_OFFSET_LIMIT) {
    parser.index_full = true;
    report_index_full();
    return false;
  }
  ++sequence_counter;
  parser.article_start = static_cast<int32_t>(position);
  if (parser.facts) {
    ArchiveEntryFacts f{};
    f.sequence = sequence_counter;
    f.text_offset = parser.article_start;
    f.log_offset = parser.line_start;
    parser.facts->push_back(f);
  }
  return true;
}

// Ends the title line laid in parser.title with its line feed and
// writes it: after its subject, or, when the block was cut off before
// its subject, before the next title line or at the end of the logs, so
// that every entry stays one line.
void end_open_title() {
  if (!parser.title_open) return;
  parser.title[parser.title_length++] = '\n';
  put_title_line(parser.title, parser.title_length);
  parser.title_open = false;
}

void note_title_line(const char* text, int length) {
  if (parser.facts->empty()) return;
  ArchiveEntryFacts& f = parser.facts->back();
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  int n = length < static_cast<int>(sizeof f.title_line) ? length : static_cast<int>(sizeof f.title_line);
  std::memcpy(f.title_line, text, static_cast<size_t>(n));
  f.title_length = n;
}

// Notes the member a line names (a sender line: ID at byte 10, handle
// at byte 20; the listings have other columns).  The line is
// zero-terminated at its length and the candidate's fields end at its
// line feed, so the line is passed as it stands.
MemberRecord* note_member_at(const char* line, int length, int id_column, int handle_column) {
  if (parser.facts) {
    // The archive index keeps the log's own form and touches no table.
    static MemberRecord seen;
    seen = make_candidate(line, static_cast<size_t>(length), id_column, handle_column);
    return &seen;
  }
  return note_member_line(line, static_cast<size_t>(length), id_column, handle_column,
                          parser.change_file, &parser.change_count, parser.rows);
}

namespace {

// The decimal number at byte `from` of the line, 0 when the line is
// shorter.
[[gnu::always_inline]] inline long number_at(const char* line, int length, int from, long limit) {
  if (length <= from) return 0;
  return decimal_in(line + from, static_cast<size_t>(length - from), limit);
}

// Section line of a board article: the board name runs from byte 10 to
// the first blank (or the end of the line), at most 20 bytes; the board
// number follows the first "#" after it (0 when there is none).
void read_section_line(const char* line, int length) {
  int n = 0;
  for (int i = 10; i < length && n < 20; ++i) {
    char c = line[i];
    if (c == ' ' || c == '\n') break;
    parser.section_name[n++] = c;
  }
  parser.section_name[n] = '\0';
  parser.board_number = 0;
  // The host puts the number right after the name, " (#03)": a walk of
  // a byte or two, cheaper than a call to memchr.
  int at = 10 + n;
  while (at < length && line[at] != '#') ++at;
  if (at < length) parser.board_number = static_cast<int16_t>(number_at(line, length, at + 1, 999));
}

char* put_bytes(char* out, const char* text, size_t n) {
  std::memcpy(out, text, n);
  return out + n;
}

#define PUT(out, s) put_bytes(out, s, sizeof(s) - 1)

char* put_blanks(char* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = ' ';
  return out + (n > 0 ? n : 0);
}

// The handle column: the member record's handle (at most 8 bytes, up to
// its first zero; none for no record) and blanks up to 14 bytes.
char* put_handle(char* out, const MemberRecord* member) {
  static_assert(sizeof member->handle >= 8, "a handle has room for eight bytes");
  int n = 0;
  if (member)
    while (n < 8 && member->handle[n]) n++;
  if (n > 0) std::memcpy(out, member->handle, static_cast<size_t>(n));
  std::memset(out + n, ' ', static_cast<size_t>(14 - n));
  return out + 14;
}

// The board name's column of a board article's title: the section name
// clipped to 20 bytes, blanks up to 20 and one more.  Most articles of a
// tour follow each other on one board, so the column is laid again only
// when the name differs from the one it was laid for.
constexpr int SECTION_COLUMN = 21;
struct SectionColumn {
  bool laid = false;
  char name[sizeof ParserState::section_name];  // the name it was laid for
  char text[SECTION_COLUMN];
};
SectionColumn section_column_cache;

const char* section_column() {
  SectionColumn& c = section_column_cache;
  if (!c.laid || std::memcmp(c.name, parser.section_name, sizeof c.name) != 0) {
    std::memcpy(c.name, parser.section_name, sizeof c.name);
    int used = clip_text(c.text, 20, parser.section_name, 0);
    put_blanks(c.text + used, SECTION_COLUMN - used);
    c.laid = true;
  }
  return c.text;
}

// Starts the title line of the entry in parser.title; the title is open
// from here until its subject or the end of its block.
void open_title(char* end) {
  parser.title_length = static_cast<int>(end - parser.title);
  parser.title_open = true;
}

// Title line of a board article, begun at its sender line; the subject
// completes it.  Laid out column by column, as
// " 1 %5d %3d rukoart.rkd %010ld  %4d %-14s " and the board name.
void begin_board_title(const char* line, int length) {
  parser.article_number = static_cast<int16_t>(number_at(line, length, 43, 32767));
  MemberRecord* member = note_member_at(line, length, 10, 20);
  end_open_title();
  char* out = put_article_title_head(parser.title, TITLE_BOARD_ARTICLE, sequence_counter,
                                     parser.board_number, parser.article_start);
  *out++ = ' ';
  out = put_number(out, static_cast<unsigned long>(parser.article_number), 4, ' ');
  *out++ = ' ';
  out = put_handle(out, member);
  *out++ = ' ';
  std::memcpy(out, section_column(), SECTION_COLUMN);
  open_title(out + SECTION_COLUMN);
}

// Title line of a mail, begun at its sender line:
// " 2 %5d   0 rukoart.rkd %010ld       %-14s メール               ".
void begin_mail_title(const char* line, int length) {
  MemberRecord* member = note_member_at(line, length, 10, 20);
  end_open_title();
  char* out = put_article_title_head(parser.title, TITLE_MAIL, sequence_counter, BOARD_MAIL,
                                     parser.article_start);
  out = PUT(out, "      ");
  out = put_handle(out, member);
  out = PUT(out, " メール               ");
  open_title(out);
}

// The archive index's facts of the entry being read: the sender line's
// ID and handle, the board's name, the date line's text, the subject.
ArchiveEntryFacts* current_facts() {
  return parser.facts && !parser.facts->empty() ? &parser.facts->back() : nullptr;
}

void note_sender_facts(const char* line, int length, bool board) {
  ArchiveEntryFacts* f = current_facts();
  if (!f) return;
  MemberRecord m = make_candidate(line, static_cast<size_t>(length), 10, 20);
  std::memcpy(f->member_id, m.id, sizeof m.id);
  std::memcpy(f->handle, m.handle, sizeof m.handle);
  f->article_number = static_cast<int>(number_at(line, length, 43, 99999999));
  if (board) std::memcpy(f->board_name, parser.section_name, sizeof f->board_name);
}

void note_line_text(char* out, int width, const char* line, int length, int from) {
  int n = length > from ? clip_text(out, width, line + from, '\n') : 0;
  while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\r')) --n;
  out[n] = '\0';
}

void note_date_facts(const char* line, int length) {
  if (ArchiveEntryFacts* f = current_facts())
    note_line_text(f->date, static_cast<int>(sizeof f->date) - 1, line, length, 10);
}

void note_subject_facts(const char* line, int length) {
  if (ArchiveEntryFacts* f = current_facts()) note_line_text(f->subject, 36, line, length, 10);
}

// Subject line (line 6): from byte 10, at most 36 bytes; ends the title.
void finish_title(const char* line, int length) {
  if (parser.facts && parser.title_open) note_subject_facts(line, length);
  if (!parser.title_open) return;
  if (length > 10)
    parser.title_length += clip_text(parser.title + parser.title_length, 36, line + 10, '\n');
  end_open_title();
}

}  // namespace

// Line n of a board article block.  Lines 1 and 2 are the host's
// framing; line 3 is the section, 4 the sender, 6 the subject; line 7
// (the host's rule under the header) is left out.
void board_article_line(const char* line, int length) {
  switch (parser.board_line) {
    case 1:
    case 2:
    case 7:
      return;
    case 3:
      read_section_line(line, length);
      break;
    case 4:
      begin_board_title(line, length);
      if (parser.facts) note_sender_facts(line, length, true);
      break;
    case 5:
      if (parser.facts) note_date_facts(line, length);
      break;
    case 6:
      finish_title(line, length);
      break;
    default:
      break;
  }
  copy_to_article(line, length);
}

// Line n of a mail block: as a board article, but the section line
// gives nothing and the title names no board.
void mail_line_step(const char* line, int length) {
  int n = parser.mail_line;
  if (n <= 2 || n == 7) return;
  if (n == 4) {
    begin_mail_title(line, length);
    if (parser.facts) note_sender_facts(line, length, false);
  }
  if (n == 5 && parser.facts) note_date_facts(line, length);
  if (n == 6) finish_title(line, length);
  copy_to_article(line, length);
}
