// The title index, the article files and the writing files.
#pragma once
#include <cstdint>

#include "store/store.h"

struct DosFile;

constexpr int TITLE_HOST_LISTING = 0;
constexpr int TITLE_BOARD_ARTICLE = 1;
constexpr int TITLE_MAIL = 2;
constexpr int TITLE_PLAZA_LISTING = 3;
constexpr int TITLE_NEW_POST = 4;
constexpr int TITLE_PLAIN_REPLY = 5;
constexpr int TITLE_OUTGOING_MAIL = 6;
constexpr int TITLE_REPLY = 7;
constexpr int TITLE_PROFILE_ENTRY = 8;
constexpr int TITLE_HANDLE_ENTRY = 16;
constexpr int TITLE_MEMO_ENTRY = 17;
constexpr int TITLE_PLAZA_ENTRY = 18;
constexpr int TITLE_DELETE_REQUEST = 19;
constexpr int TYPE_SELECTED_OFFSET = 20;
constexpr int TYPE_WITHDRAWN_OFFSET = 40;

constexpr int BOARD_MAIL = 0;
constexpr int BOARD_PLAZA = 100;
constexpr int BOARD_ACCESS = 150;
constexpr int BOARD_FILE_BASE = 200;
constexpr int BOARD_PROFILE = 400;
constexpr int BOARD_CHAT = 450;
constexpr int BOARD_WRITING = 500;

// The payload of a title node (the node keeps sequence, article number
// and board).  Packed: records lie at 102-byte steps in the page frame.
#pragma pack(push, 1)
struct TitleRecord {
  char file_name[12];
  int32_t offset;
  int32_t end_offset;  // 0: to the end of the file
  char title_text[80];
  int16_t type_code;
};
#pragma pack(pop)
static_assert(sizeof(TitleRecord) == TITLE_RECORD_SIZE, "title nodes hold one TitleRecord");

// A title's code in memory is its kind (0 to 19), raised by
// TYPE_SELECTED_OFFSET while it is TAB-selected (20 to 39) or by
// TYPE_WITHDRAWN_OFFSET while an own writing is withdrawn (40 and up).
// The index file holds kinds only.  -1 stands for "no title".
constexpr bool title_is_selected(int type_code) {
  return type_code >= TYPE_SELECTED_OFFSET && type_code < TYPE_WITHDRAWN_OFFSET;
}
constexpr bool title_is_withdrawn(int type_code) { return type_code >= TYPE_WITHDRAWN_OFFSET; }
// Neither selected nor withdrawn.
constexpr bool title_is_plain(int type_code) {
  return type_code >= 0 && type_code < TYPE_SELECTED_OFFSET;
}
// The kind without either mark.
constexpr int title_kind(int type_code) {
  if (title_is_withdrawn(type_code)) return type_code - TYPE_WITHDRAWN_OFFSET;
  if (title_is_selected(type_code)) return type_code - TYPE_SELECTED_OFFSET;
  return type_code;
}
// The code without its selection; a withdrawal stays.
constexpr int title_unselected(int type_code) {
  return title_is_selected(type_code) ? type_code - TYPE_SELECTED_OFFSET : type_code;
}
// The kinds of the member's own writings (each in a writing file).
constexpr bool title_is_own_writing(int kind) {
  return (kind >= TITLE_NEW_POST && kind <= TITLE_PROFILE_ENTRY) ||
         (kind >= TITLE_HANDLE_ENTRY && kind <= TITLE_DELETE_REQUEST);
}
// Selects a plain title or unselects a selected one; any other code
// stays.  The mark column is the caller's.  True when the code changed.
inline bool set_title_selected(TitleRecord& t, bool selected) {
  if (selected ? !title_is_plain(t.type_code) : !title_is_selected(t.type_code)) return false;
  t.type_code = static_cast<int16_t>(t.type_code +
                                     (selected ? TYPE_SELECTED_OFFSET : -TYPE_SELECTED_OFFSET));
  return true;
}
// Withdraws a plain title or restores a withdrawn one; any other code
// stays.  The mark column is the caller's.  True when the code changed.
inline bool set_title_withdrawn(TitleRecord& t, bool withdrawn) {
  if (withdrawn ? !title_is_plain(t.type_code) : !title_is_withdrawn(t.type_code)) return false;
  t.type_code = static_cast<int16_t>(t.type_code + (withdrawn ? TYPE_WITHDRAWN_OFFSET
                                                              : -TYPE_WITHDRAWN_OFFSET));
  return true;
}

// Maps the record's window in first.
inline TitleRecord* title_of(RecordNode* n) {
  ems_map(n->page);
  return static_cast<TitleRecord*>(n->record);
}

// One title index line: the type code, the sequence, the board, the
// file name and the offset in fixed columns, then the title text (whose
// first byte is a blank).
constexpr int TITLE_TYPE_COLUMN = 0, TITLE_TYPE_WIDTH = 2;
constexpr int TITLE_SEQUENCE_COLUMN = 3, TITLE_SEQUENCE_WIDTH = 5;
constexpr int TITLE_BOARD_COLUMN = 9, TITLE_BOARD_WIDTH = 3;
constexpr int TITLE_NAME_COLUMN = 13, TITLE_NAME_WIDTH = 11;
constexpr int TITLE_OFFSET_COLUMN = 25, TITLE_OFFSET_WIDTH = 10;
constexpr int TITLE_TEXT_COLUMN = 36;
// Writes the fixed columns of a title line, up to the title text.  The
// numbers are not negative; a file name is at most 11 bytes.
void write_title_head(DosFile* index, int type_code, int sequence, int board,
                      const char* file_name, long offset);
// The same laid into out (room for TITLE_TEXT_COLUMN bytes, more when a
// number outgrows its column); returns the end of what was laid.
char* put_title_head(char* out, int type_code, int sequence, int board, const char* file_name,
                     long offset);
// The import's article file, which most title lines name.
constexpr char ARTICLE_FILE_NAME[] = "rukoart.rkd";
// put_title_head for a title line that names ARTICLE_FILE_NAME.
char* put_article_title_head(char* out, int type_code, int sequence, int board, long offset);
// v right-aligned in width columns, filled with `fill` (as printf's
// "%5d" or "%010ld" do for a value that is not negative); a value with
// more digits than the width takes the room it needs.  Returns the end.
char* put_number(char* out, unsigned long v, int width, char fill);
// The file name of writing `number`, "ruko%03d.rkd" (name holds 16 bytes).
void writing_file_name(char* name, int number);

// ---- the title list and an article's lines ----------------------------

// The title list: one TitleRecord node per title index entry, in index
// order; writings append to it.  Built when the title list is entered.
extern RecordList title_list;
// Builds the title list from the title index.
void load_titles();
void free_title_list();
// Removes every TAB mark from the title list.
void clear_title_marks();

// One display line of an article: at most 80 columns of text.
struct ArticleLine {
  char text[84];
};
static_assert(sizeof(ArticleLine) == LINE_RECORD_SIZE, "line nodes hold one ArticleLine");

inline ArticleLine* line_of(RecordNode* n) {
  return static_cast<ArticleLine*>(n->record);
}

// Returns the head of the article's display lines (none when the file
// cannot be opened).
RecordNode* load_article(RecordNode* title);
// The same for the text of path from start up to end (0: the file's end).
RecordNode* load_article_text(const char* path, long start, long end);
void free_article_lines(RecordNode* head);

// ---- counters and writers -----------------------------------------------

extern uint16_t sequence_counter;
extern uint16_t writing_counter;

// The first writing number from `from` on that no writing still waiting
// for delivery holds.  The outbox (compose/outbox.cpp, a layer above)
// knows those writings and puts its answer here when the program starts;
// unset, every number is free.
extern int (*writing_number_taken_check)(int from);
int first_free_writing_number(int from);

// Largest sequence the index can carry (5 columns, 16-bit counter).
constexpr int MAX_TITLE_ENTRIES = 65535;

void make_outbox_names(char* data_path, char* id_path, int number, int kind);
// Appends one line, BEL bytes dropped, a line feed added when missing.
void write_article_line(DosFile* f, const char* text);
// The same for a text of known length (its terminating zero at length).
void write_article_text(DosFile* f, const char* text, int length);
// Writes at most width bytes of text, stopping before stop (0: end of
// text), never splitting a double-byte character; returns bytes consumed.
int write_clipped(DosFile* f, int width, const char* text, int stop);
// The same laid into out (room for width bytes, no terminating zero):
// every byte consumed lays one byte, so the count returned is also the
// count laid.
int clip_text(char* out, int width, const char* text, int stop);
