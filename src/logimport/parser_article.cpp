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
  return true;
}

// Ends a title line that was begun from a sender line but never got its
// subject (the block was cut off), so that every entry stays one line.
void end_open_title() {
  if (!parser.title_open) return;
  dos_puts("\n", parser.title_index);
  parser.title_open = false;
}

// The handle to show for a member record: the record's handle as it
// stands, at most 8 bytes.  An unknown record (none returned) shows
// blanks.
void write_title_handle(const MemberRecord* member, char* out, size_t size) {
  size_t n = 0;
  if (member) {
    while (n + 1 < size && n < 8 && member->handle[n] != '\0') {
      out[n] = member->handle[n];
      ++n;
    }
  }
  out[n] = '\0';
}

namespace {

// Notes the member of a sender line (ID at byte 10, handle at byte 20).
// The line is zero-terminated and the candidate's fields end at its
// line feed, so the line is passed as it stands.
MemberRecord* note_sender(const char* line, int id_column, int handle_column) {
  return parse_member_line(line, id_column, handle_column, parser.change_file,
                           &parser.change_count, parser.rows, NOTE_MEMBER);
}

}  // namespace

// Exposed for the listings, which note members the same way.
MemberRecord* note_member_at(const char* line, int id_column, int handle_column) {
  return note_sender(line, id_column, handle_column);
}

namespace {

// The text of a line from byte `from` on, or an empty text when the
// line is shorter.
const char* text_from(const char* line, int length, int from) {
  return length > from ? line + from : "";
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
  const char* rest = text_from(line, length, 10 + n);
  const char* hash = std::strchr(rest, '#');
  if (hash) parser.board_number = static_cast<int16_t>(read_decimal(hash + 1, 999));
}

char* put_bytes(char* out, const char* text, size_t n) {
  std::memcpy(out, text, n);
  return out + n;
}

#define PUT(out, s) put_bytes(out, s, sizeof(s) - 1)

// The handle column: the handle and blanks up to 14 bytes.
char* put_handle(char* out, const char* handle) {
  size_t n = std::strlen(handle);
  out = put_bytes(out, handle, n);
  for (; n < 14; ++n) *out++ = ' ';
  return out;
}


// Title line of a board article, begun at its sender line; the subject
// completes it.  Laid out column by column, as
// " 1 %5d %3d rukoart.rkd %010ld  %4d %-14s " and the board name.
void begin_board_title(const char* line, int length) {
  parser.article_number = static_cast<int16_t>(read_decimal(text_from(line, length, 43), 32767));
  MemberRecord* member = note_sender(line, 10, 20);
  char handle[10];
  write_title_handle(member, handle, sizeof handle);
  end_open_title();
  char text[96];
  char* out = put_title_head(text, TITLE_BOARD_ARTICLE, sequence_counter, parser.board_number,
                             "rukoart.rkd", parser.article_start);
  *out++ = ' ';
  out = put_number(out, static_cast<unsigned long>(parser.article_number), 4, ' ');
  *out++ = ' ';
  out = put_handle(out, handle);
  *out++ = ' ';
  dos_write(text, static_cast<int>(out - text), parser.title_index);
  int used = write_clipped(parser.title_index, 20, parser.section_name, 0);
  char pad[24];
  int blanks = 20 - used + 1;
  std::memset(pad, ' ', blanks);
  dos_write(pad, blanks, parser.title_index);
  parser.title_open = true;
}

// Subject line (line 6): from byte 10, at most 36 bytes; ends the title.
void finish_title(const char* line, int length) {
  if (!parser.title_open) return;
  write_clipped(parser.title_index, 36, text_from(line, length, 10), '\n');
  dos_write("\n", 1, parser.title_index);
  parser.title_open = false;
}

}  // namespace

// Line n of a board article block.  Lines 1 and 2 are the host's
// framing; line 3 is the section, 4 the sender, 6 the subject; line 7
// (the host's rule under the header) is left out.
void board_article_line(const char* line, int length) {
  int n = parser.board_line;
  if (n <= 2 || n == 7) return;
  if (n == 3) read_section_line(line, length);
  if (n == 4) begin_board_title(line, length);
  if (n == 6) finish_title(line, length);
  copy_to_article(line, length);
}

// Line n of a mail block: as a board article, but the section line
// gives nothing and the title names no board.
void mail_line_step(const char* line, int length) {
  int n = parser.mail_line;
  if (n <= 2 || n == 7) return;
  if (n == 4) {
    MemberRecord* member = note_sender(line, 10, 20);
    char handle[10];
    write_title_handle(member, handle, sizeof handle);
    end_open_title();
    // " 2 %5d   0 rukoart.rkd %010ld       %-14s メール               "
    char text[96];
    char* out = put_title_head(text, TITLE_MAIL, sequence_counter, BOARD_MAIL, "rukoart.rkd",
                               parser.article_start);
    out = PUT(out, "      ");
    out = put_handle(out, handle);
    out = PUT(out, " メール               ");
    dos_write(text, static_cast<int>(out - text), parser.title_index);
    parser.title_open = true;
  }
  if (n == 6) finish_title(line, length);
  copy_to_article(line, length);
}
