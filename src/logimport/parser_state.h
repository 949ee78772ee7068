// State shared by the pieces of the log parser (one import at a time).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text.h"
#include "logimport/parser.h"
#include "logimport/members.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

struct DosFile;
struct NetDefinition;

// A cleaned line: at most 511 bytes of text and its terminating zero.
constexpr int LINE_BUFFER = 512;
// A title line of a board article or mail: 36 fixed columns, the
// article number and handle (22), the board name (21), the subject (36)
// and the line feed, with room to spare.
constexpr int TITLE_LINE_ROOM = 128;

// Entries the import may make; the rest of what the 16-bit counter and
// the 5-column field can carry stays free for the member's own writings
// (at most 999 of them, numbered ruko001 to ruko999).
constexpr int IMPORT_ENTRY_LIMIT = 65535 - 1000;
// Largest offset the 10-digit, 32-bit offset column may carry.
constexpr long IMPORT_OFFSET_LIMIT = 0x7FFFFFFFL;

struct ParserState {
  // Line numbers within the block being read (0 = inactive).
  int16_t board_line;
  int16_t mail_line;
  int16_t access_line;
  int16_t roster_line;
  int16_t plaza_line;
  int16_t profile_line;
  int16_t chat_line;
  int16_t files_line;
  bool news_listing;  // inside the unread-tour board listing
  bool file_listing;  // inside the new-files library listing

  int32_t article_start;  // where the current article began in rukoart.rkd
  int16_t board_number;
  int16_t article_number;
  char section_name[21];

  // The title line of the board article or mail being read, laid here
  // from its sender line and written whole once its subject (or the end
  // of the block) completes it: one write per title.
  char title[TITLE_LINE_ROOM];
  int title_length;

  bool line_bell;        // the line being read may hold a BEL
  bool title_open;       // a title line is begun and waits for its subject
  bool index_full;       // no more entries fit the title index
  bool full_reported;

  DosFile* title_index;
  DosFile* article_file;
  DosFile* change_file;

  int change_count;
  ChangeRow rows[MAX_CHANGE_ROWS];

  // What the import screen shows now.
  uint16_t shown_sequence;
  int shown_changes;

  // "ｾｸｼｮﾝ名 : " followed by the net's MAILSEC, or empty.
  char mail_section[64];
  size_t mail_section_length;

  // Set while one log is read for the archive index: what each entry
  // holds beyond its title line is noted here, nothing is shown, and no
  // member is noted.  line_start is where the line being handled begins
  // in the log.
  std::vector<ArchiveEntryFacts>* facts;
  int64_t line_start;
};

extern ParserState parser;

// Copies a line of the current block to rukoart.rkd.  A line without a
// BEL (the reader's scan said so) goes out as it stands.  Every copied
// line passes here.
inline void copy_to_article(const char* line, int length) {
  if (parser.line_bell)
    write_article_text(parser.article_file, line, length);
  else
    dos_write_line(line, length, parser.article_file);
}

// A title line for the title index (its text, perhaps ending in its line
// feed); while a log is read for the archive index it is kept with the
// entry's facts instead.
void note_title_line(const char* text, int length);
inline void put_title_line(const char* text, int length) {
  if (parser.facts)
    note_title_line(text, length);
  else
    dos_write_line(text, length, parser.title_index);
}
// The same for a title line that dos_write must write (a text that
// may hold the line feed anywhere).
inline void put_title_text(const char* text, int length) {
  if (parser.facts)
    note_title_line(text, length);
  else
    dos_write(text, length, parser.title_index);
}

// Bits naming the line counters, for the resets of the dispatch rules.
enum : unsigned {
  KEEP_NONE = 0,
  KEEP_BOARD = 1u << 0,
  KEEP_MAIL = 1u << 1,
  KEEP_ACCESS = 1u << 2,
  KEEP_ROSTER = 1u << 3,
  KEEP_PLAZA = 1u << 4,
  KEEP_PROFILE = 1u << 5,
  KEEP_CHAT = 1u << 6,
  KEEP_FILES = 1u << 7,
};

// parser_line.cpp
int clean_line(const char* raw, char* clean);
const char* cleaned_line(const char* raw, int raw_length, unsigned holds, char* clean,
                         int& length, bool& bell);
const char* drop_more_prompt(const char* line, int& length);
bool starts_with(const char* line, int length, const char* text, int text_length);
int16_t raise_line(int16_t n);

// parser_dispatch.cpp
void reset_parser_state();
void set_mail_section(const char* mailsec);
void dispatch_line(const char* line, int length);
void copy_line(const char* line, int length);
void handle_line(const char* line, int length);
int copy_body_lines(DosFile* log);

// parser_article.cpp
bool open_article();
void end_open_title();
void board_article_line(const char* line, int length);
void mail_line_step(const char* line, int length);
MemberRecord* note_member_at(const char* line, int length, int id_column, int handle_column);

// parser_boards.cpp
void learn_board(const char* line, int length);
void append_board(int number, const char* name);

// listing_headings.cpp
void start_files_listing(const char* line);
void start_access_listing();
void start_plaza_listing();
void start_profile(const char* line, int length);
void start_chat_log();

// listing_copy.cpp
void access_line_step(const char* line, int length);
void roster_line_step(const char* line, int length);
void plaza_line_step(const char* line, int length);
void profile_line_step(const char* line, int length);
void chat_line_step(const char* line, int length);
void files_line_step(const char* line, int length);

// parser_screen.cpp
void show_import_frame();
void show_log_name(const char* name);
void show_progress(bool force);
void show_open_failure();
void report_index_full();
