// The steps every composition repeats around the editor: the edit text,
// the save question, the writing's stage file and header, the subject
// line, the body with its signature, and reading the article lines a
// writing quotes or re-edits.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "compose/editor.h"
#include "compose/outbox.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "core/text.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"
#include "store/store.h"

// Lines are read as the host's files are: at most 511 bytes a time.
constexpr int READ_BUFFER = 512;

/* One pass of the editor over the edit text.  The editor's own status
 * is not looked at: whatever it left in the edit text is used. */
EditRound edit_round(int page, bool ask_save, DosFile** edit) {
  *edit = nullptr;
  if (run_editor(edit_text_path(), " ", page) == -1) return EditRound::ABANDONED;
  DosFile* f = dos_open(edit_text_path(), "r");
  if (!f) return EditRound::ABANDONED;
  if (ask_save && ask_yes_no(Question::SAVE_WRITING) != Answer::YES) {
    finish_edit_text(f);
    return EditRound::DECLINED;
  }
  *edit = f;
  return EditRound::READY;
}

/* The subject line.  Only its first SUBJECT_MAX bytes are ever kept, so
 * the pieces of an overlong line after the first are skipped instead of
 * turning into body lines. */
bool read_subject_line(DosFile* edit, char* buf, int size) {
  if (!dos_gets(buf, size, edit)) return false;
  size_t n = std::strlen(buf);
  if (n > 0 && buf[n - 1] == '\n') return true;
  char rest[READ_BUFFER];
  while (dos_gets(rest, sizeof rest, edit)) {
    size_t m = std::strlen(rest);
    if (m > 0 && rest[m - 1] == '\n') break;
  }
  return true;
}

/* The stored subject: bytes up to the line feed, at most SUBJECT_MAX.
 * A double-byte character that would cross the limit is left out whole;
 * a lead byte without its trail byte becomes a blank. */
std::string take_subject(const char* line) {
  std::string s;
  size_t i = 0;
  while (line[i] && line[i] != '\n' && s.size() < SUBJECT_MAX) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (sjis_is_lead(c)) {
      unsigned char d = static_cast<unsigned char>(line[i + 1]);
      if (d != 0 && d != '\n' && sjis_is_trail(d)) {
        if (s.size() + 2 > static_cast<size_t>(SUBJECT_MAX)) break;
        s += static_cast<char>(c);
        s += static_cast<char>(d);
        i += 2;
        continue;
      }
      s += ' ';
      i++;
      continue;
    }
    s += static_cast<char>(c);
    i++;
  }
  return s;
}

namespace {

/* Writes a piece of a long line that continues in the next read: BEL
 * bytes left out and no line feed added, so the line stays whole. */
void write_line_piece(DosFile* out, const char* piece) {
  std::string s;
  for (const char* p = piece; *p; p++)
    if (*p != '\a') s += *p;
  dos_puts(s.c_str(), out);
}

}  // namespace

/* The body of a writing from the edited text.  Only a whole line equal
 * to SIGMARK (its line feed included) is the signature marker, so a
 * marker typed as the last line without a line feed stays text.  The
 * line under the subject ends the header and is normally empty; text
 * typed there gets an empty line in front, so that it stays body text
 * (the header line is never sent). */
int edited_body_text_lines = 0;

int copy_edited_body(DosFile* edit, DosFile* out, const NetDefinition* net) {
  char buf[READ_BUFFER];
  int lines = 0;
  bool line_start = true;
  edited_body_text_lines = 0;
  while (dos_gets(buf, sizeof buf, edit)) {
    size_t n = std::strlen(buf);
    bool whole = n > 0 && buf[n - 1] == '\n';
    if (lines == 0 && std::strcmp(buf, "\n") != 0) dos_puts("\n", out);
    if (line_start && std::strcmp(buf, "\n") != 0) edited_body_text_lines++;
    if (line_start) lines++;
    if (line_start && settings.SIGMARK[0] &&
        std::strcmp(buf, settings.SIGMARK) == 0) {
      expand_template(out, net ? net->SIGNAME : "", 0, 0, nullptr, nullptr,
                      1);
    } else if (whole) {
      write_article_line(out, buf);
    } else {
      write_line_piece(out, buf);
    }
    line_start = whole;
  }
  if (!line_start) dos_puts("\n", out);
  return lines;
}

namespace {

/* The stage file a writing is written to before it takes its name. */
const char* writing_stage_path() {
  static char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, "%srukowrt.rkd", temp_directory);
  return path;
}

}  // namespace

DosFile* open_writing_stage() {
  DosFile* f = dos_open(writing_stage_path(), "w");
  if (!f) report_temp_unwritable();
  return f;
}

/* A complete writing takes its name (replacing the old file of an
 * edit in one step); a write that failed on the way, a full disk for
 * instance, is reported and the old file stays as it was. */
bool commit_writing_stage(DosFile* out, const char* path) {
  // On the disk before its name, and so before the outbox's manifest,
  // names it: a power cut never leaves a named writing empty.
  bool ok = dos_replace_file(out, writing_stage_path(), path, LinkRule::REPLACE_NAME) ==
            REPLACE_DONE;
  if (!ok) report_temp_unwritable();
  if (ok) outbox_note_saved_edit_text();
  return ok;
}

void discard_writing_stage(DosFile* out) {
  if (out) dos_close(out);
  dos_remove(writing_stage_path());
}

/* Header lines 1 to 4 of a writing, the last one open for its subject.
 * The clock is read here: it is the moment the writing was saved. */
void write_writing_header(DosFile* out, std::string_view section_line,
                          int number, int board) {
  DateTime& dt = compose_time();
  read_date_time(dt);
  dos_write(section_line.data(), static_cast<int>(section_line.size()), out);
  write_writing_header_rest(out, number, board, &dt);
}

/* temp_directory + "ruko%03d.rkd" (kind 0) or "ruko%03d.id" (kind 2). */
std::string writing_path(int number, int kind) {
  char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, kind == 2 ? "%sruko%03d.id" : "%sruko%03d.rkd",
                temp_directory, number);
  return path;
}

/* An edit that left a writing without its body is no deletion (D
 * withdraws a writing): the old version stays, and the member is told. */
void tell_edit_kept() {
  put_text(16, 22, "本文が空なので、元の書き込みをそのまま残しました",
           ATTR_NORMAL);
  wait_any_key();
}

void tell_empty_subject() {
  put_text(17, 22, "タイトルが無記入です。再度エディタを起動します",
           ATTR_NORMAL);
  wait_any_key();
}

/* One display piece of an article, always zero-terminated. */
const char* piece_text(RecordNode* node) {
  ArticleLine* line = line_of(node);
  line->text[sizeof line->text - 1] = '\0';
  return line->text;
}

namespace {

/* The display pieces of one text line: a piece without a line feed
 * continues on the next one (the article screen splits long lines). */
RecordNode* next_text_line(RecordNode* node) {
  while (node) {
    const char* text = piece_text(node);
    size_t n = std::strlen(text);
    node = node->next;
    if (n > 0 && text[n - 1] == '\n') break;
  }
  return node;
}

RecordNode* text_line_node(RecordNode* lines, int n) {
  RecordNode* node = lines;
  for (int i = 1; node && i < n; i++) node = next_text_line(node);
  return node;
}

}  // namespace

std::string article_line(RecordNode* lines, int n) {
  std::string line;
  RecordNode* node = text_line_node(lines, n);
  RecordNode* end = next_text_line(node);
  for (; node && node != end; node = node->next) line += piece_text(node);
  return line;
}

RecordNode* body_start(RecordNode* lines) { return text_line_node(lines, 6); }

int number_at(const std::string& text, int column) {
  return static_cast<int>(read_decimal(text_field(text, column), 99999, true));
}

int writing_number_of(RecordNode* lines) {
  return number_at(article_line(lines, 2), 32);
}

std::string section_line_of(RecordNode* lines) {
  std::string line = article_line(lines, 1);
  size_t close = line.find(')');
  if (close != std::string::npos) return line.substr(0, close + 1);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

void write_quoted_body(DosFile* edit, RecordNode* lines) {
  for (RecordNode* node = body_start(lines); node; node = node->next) {
    const char* text = piece_text(node);
    if (text[0] == '\n' || text[0] == '\0') continue;
    dos_printf(edit, "%s%s", settings.RES, text);
    size_t n = std::strlen(text);
    if (text[n - 1] != '\n') dos_puts("\n", edit);
  }
}

void write_copied_body(DosFile* edit, RecordNode* lines) {
  for (RecordNode* node = body_start(lines); node; node = node->next)
    dos_puts(piece_text(node), edit);
}

void write_signature_block(DosFile* edit) {
  if (!settings.SIGMARK[0]) return;
  dos_puts("\n\n\n", edit);
  dos_puts(settings.SIGMARK, edit);
}

/* The sender's record is copied out at once: it may lie in the
 * expanded-memory window that the next mapping replaces.  A lookup that
 * found no member leaves a stand-alone record behind, released here. */
void find_sender(RecordNode* lines, std::string& id, std::string& handle) {
  id.clear();
  handle.clear();
  RecordNode* before = change_list.tail;
  std::string sender = article_line(lines, 2);
  MemberRecord* m = parse_member_line(sender.c_str(), 10, 20, nullptr,
                                      nullptr, nullptr, MemberLine::FIND);
  if (m) {
    id.assign(m->id, strnlen(m->id, sizeof m->id));
    handle.assign(m->handle, strnlen(m->handle, sizeof m->handle));
  }
  if (change_list.tail && change_list.tail != before) {
    change_list.tail = drop_member_node(change_list.tail);
    if (!change_list.tail) change_list.head = nullptr;
  }
}
