// The import: reads every marked capture log of the net line by line
// into the title index rukottl.rkd and the article files rukoart.rkd and
// rukohdl.rkd, learning the board list and the member changes on the way.
#include "logimport/parser.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser_state.h"
#include "logimport/reload.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

// The net settings the import needs, copied out once: the net record may
// live in a window of expanded memory that other tables share.
struct ImportSettings {
  char log_directory[sizeof NetDefinition::log_directory + 1];
  char mailsec[sizeof NetDefinition::MAILSEC + 1];
};

namespace {

void copy_field(char* out, size_t size, const char* field, size_t width) {
  size_t n = strnlen(field, width);
  if (n >= size) n = size - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

ImportSettings read_settings(NetDefinition* net) {
  ImportSettings s{};
  if (!net) return s;
  copy_field(s.log_directory, sizeof s.log_directory, net->log_directory,
             sizeof net->log_directory);
  copy_field(s.mailsec, sizeof s.mailsec, net->MAILSEC, sizeof net->MAILSEC);
  return s;
}

// Reads one log to its end (or its Ctrl-Z): each line is cleaned of
// colour sequences, the paging prompt is dropped, the dispatch rules
// decide what block it starts or ends, and the copy step files it.  A
// line without a zero, ESC or BEL byte (nearly every line) is used as it
// was read, and the plain lines of an article's body after it go on
// into rukoart.rkd in one step.  The progress is looked at every few
// dozen lines (or at the line after such a step): the screen
// draws it at most every 40 ms anyway, and at the end of the log.
void read_log(DosFile* log) {
  static_assert(LINE_BUFFER == DOS_LINE_BUFFER, "one line buffer size");
  constexpr int PROGRESS_LINES = 32;
  char clean[LINE_BUFFER];
  uint16_t seen_sequence = sequence_counter;
  int seen_changes = parser.change_count;
  int until_progress = PROGRESS_LINES;
  for (;;) {
    if (parser.facts) parser.line_start = dos_tell(log);
    DosLine raw = dos_next_line_here(log);
    if (!raw.text) break;
    const char* line = raw.text;
    int length = raw.length;
    if (raw.holds == 0)
      parser.line_bell = false;
    else
      line = cleaned_line(raw.text, raw.length, raw.holds, clean, length, parser.line_bell);
    if (--until_progress == 0) {
      until_progress = PROGRESS_LINES;
      // The screen is asked only when there is something new to show.
      if (sequence_counter != seen_sequence || parser.change_count != seen_changes) {
        seen_sequence = sequence_counter;
        seen_changes = parser.change_count;
        show_progress(false);
      }
    }
    handle_line(line, length);
    // Most lines of an article's body are taken in one go after it.
    until_progress -= copy_body_lines(log);
    if (until_progress <= 0) until_progress = 1;
  }
}

// Every log of the log list marked "*", in list order: the mark is
// cleared, the name goes to the caller's buffer and the screen, and a
// log that cannot be opened is passed over.
void read_marked_logs(const ImportSettings& settings, char* name_buffer) {
  for (RecordNode* node = log_list.head; node; node = node->next) {
    LogRecord* log = log_of(node);
    if (log->mark != '*') continue;
    log->mark = ' ';
    size_t n = strnlen(log->name, sizeof log->name - 1);
    if (name_buffer) {
      std::memcpy(name_buffer, log->name, n);
      name_buffer[n] = '\0';
    }
    char name[sizeof log->name];
    std::memcpy(name, log->name, n);
    name[n] = '\0';
    show_log_name(name);
    char path[sizeof settings.log_directory + sizeof log->name];
    std::snprintf(path, sizeof path, "%s%s", settings.log_directory, name);
    DosFile* file = dos_open_log(path);
    if (!file) continue;
    DosFileGuard guard(file);
    read_log(file);
    show_progress(true);
  }
}

// The handle-change list is always the first entry: its title line and
// the header block of rukohdl.rkd.
void write_change_list_head() {
  sequence_counter = 1;
  write_title_head(parser.title_index, TITLE_HOST_LISTING, sequence_counter, BOARD_MAIL,
                   "rukohdl.rkd", 0);
  dos_puts(" ハンドル変更者及び新規会員一覧\n", parser.title_index);
  dos_puts("ｾｸｼｮﾝ名 : ハンドル変更 (#@@@)\n"
           "送信者  : Host     [Ｈｏｓｔ]\n"
           "Date    : @@/@@/@@ @@:@@:@@\n"
           "Subject : ハンドル変更者及び新規会員一覧です\n\n",
           parser.change_file);
}

// After the logs: the Common Plaza board closes a learned board list,
// and the member changes are listed or offered for saving.
void finish_members(NetDefinition* net, ImportFrom from) {
  if (board_list.head) append_board(BOARD_PLAZA, " Ｃommon Ｐlaza");
  Answer first = from == ImportFrom::HIT_LIST ? Answer::NO : Answer::YES;
  if (parser.change_count == 0 && !change_list.head) {
    dos_puts("ハンドル変更者及び新規会員はいませんでした\n", parser.change_file);
  } else if (ask_yes_no(Question::SAVE_MEMBERS, first) == Answer::YES) {
    save_member_table(net);
  }
  free_change_list();
}

// A write to a work file failed (the disk is full, say): the entries
// would be incomplete, so the member is told.  The logs are untouched
// and can be read again.
void check_write_errors(bool failed) {
  if (!failed) return;
  put_text(17, 18, "テンポラリファイルへの書き込みに失敗しました", ATTR_NORMAL);
  wait_any_key();
}

}  // namespace

// Reads every marked log into the work files in the temporary directory
// and leaves the learned board list; at the end offers to save the
// member changes and reloads a pending upload file.
void parse_logs(NetDefinition* net, char* name_buffer, ImportFrom from) {
  sequence_counter = 0;
  // Numbers held by writings that wait for another net's upload file
  // are never handed out again.
  writing_counter = static_cast<uint16_t>(first_free_writing_number(1));
  free_board_list();
  free_change_list();
  reset_parser_state();
  ImportSettings settings = read_settings(net);
  set_mail_section(settings.mailsec);

  char path[PATH_BUFFER + 16];
  std::snprintf(path, sizeof path, "%srukottl.rkd", temp_directory);
  parser.title_index = dos_open(path, "w");
  std::snprintf(path, sizeof path, "%srukoart.rkd", temp_directory);
  parser.article_file = parser.title_index ? dos_open(path, "w") : nullptr;
  bool write_failed = false;
  if (!parser.title_index || !parser.article_file) {
    show_open_failure();
    wait_any_key();
    if (parser.article_file) dos_close(parser.article_file);
    if (parser.title_index) dos_close(parser.title_index);
    parser = ParserState{};
    return;
  }

  show_import_frame();
  std::snprintf(path, sizeof path, "%srukohdl.rkd", temp_directory);
  parser.change_file = dos_open(path, "w");
  if (!parser.change_file) {
    show_open_failure();
    wait_any_key();
  } else {
    write_change_list_head();
    read_marked_logs(settings, name_buffer);
    end_open_title();
    finish_members(net, from);
    write_failed |= dos_error(parser.change_file);
    write_failed |= dos_close(parser.change_file) != 0;
  }
  write_failed |= dos_error(parser.article_file);
  write_failed |= dos_close(parser.article_file) != 0;
  parser.change_file = nullptr;
  parser.article_file = nullptr;

  reload_upload_file(net, parser.title_index);
  if (board_list.head) sort_board_list();
  write_failed |= dos_error(parser.title_index);
  write_failed |= dos_close(parser.title_index) != 0;
  parser.title_index = nullptr;
  check_write_errors(write_failed);
}

void parse_log_for_archive(DosFile* log, DosFile* article_file, const char* mailsec,
                           std::vector<ArchiveEntryFacts>& facts) {
  ParserState saved = parser;
  uint16_t saved_sequence = sequence_counter, saved_writing = writing_counter;
  RecordNode* saved_head = board_list.head;
  RecordNode* saved_tail = board_list.tail;
  board_list.head = board_list.tail = nullptr;
  sequence_counter = 0;
  reset_parser_state();
  set_mail_section(mailsec);
  parser.title_index = nullptr;
  parser.article_file = article_file;
  parser.facts = &facts;
  read_log(log);
  end_open_title();
  free_board_list();
  board_list.head = saved_head;
  board_list.tail = saved_tail;
  parser = saved;
  sequence_counter = saved_sequence;
  writing_counter = saved_writing;
}
