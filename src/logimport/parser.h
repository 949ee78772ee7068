// The log parser and the board list it learns.
#pragma once
#include <cstdint>
#include <vector>

#include "store/store.h"

struct NetDefinition;
struct DosFile;

struct BoardRecord {
  int16_t number;
  char name[36];  // begins with a separator blank
};
static_assert(sizeof(BoardRecord) == BOARD_RECORD_SIZE, "board nodes hold one BoardRecord");

inline BoardRecord* board_of(RecordNode* n) { return static_cast<BoardRecord*>(n->record); }

extern RecordList board_list;

// Where the member asked for the import: the log menu, or the archive
// search's hit list (its log may be years old, so the question to save
// its new members and handle changes starts on "no").
enum class ImportFrom { LOG_MENU, HIT_LIST };
// Reads every marked log of the log list into the work files.
void parse_logs(NetDefinition* net, char* name_buffer, ImportFrom from = ImportFrom::LOG_MENU);
void sort_board_list();
void free_board_list();

// What the archive index keeps of an entry beyond its title line.
struct ArchiveEntryFacts {
  int sequence;           // the entry's sequence in its title index
  int32_t text_offset;    // where its text begins in the article file
  int64_t log_offset;     // where its block begins in the log
  int article_number;     // the sender line's number (board article or mail)
  char member_id[8];      // the sender line's ID and handle (empty for a listing)
  char handle[10];
  char date[24];          // the text after "Date    : ", as the log gives it
  char board_name[21];    // a board article's section name
  char subject[40];       // the subject line's text (at most 36 bytes)
  char title_line[128];   // its title line (cut), without the line feed
  int title_length;
};
// Reads one log as the import reads it into the given article file, for
// the archive index: no screen output, no member noted, no board
// learned, nothing of an import in progress touched (counters, parser
// state and board list are as they were afterwards).  Each entry's
// facts, its title line among them, go to `facts`, in sequence order.
void parse_log_for_archive(DosFile* log, DosFile* article_file, const char* mailsec,
                           std::vector<ArchiveEntryFacts>& facts);
