// The member table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/store.h"

struct NetDefinition;
struct DosFile;

struct MemberRecord {
  char mark;        // ' ' or '*'
  char id[7];
  char handle[10];  // at most 8 bytes of text
};
static_assert(sizeof(MemberRecord) == MEMBER_RECORD_SIZE, "member nodes hold one MemberRecord");

struct ChangeRow {
  char id[8];
  char old_handle[10];
  char new_handle[10];
};
constexpr int MAX_CHANGE_ROWS = 11;

// Maps the record's window in first.
inline MemberRecord* member_of(RecordNode* n) {
  ems_map(n->page);
  return static_cast<MemberRecord*>(n->record);
}

extern RecordList member_table;
extern RecordList change_list;

// What parse_member_line does with the member a line names.
enum class MemberLine { APPEND, FIND, NOTE };

void load_member_table(NetDefinition* net);
void save_member_table(NetDefinition* net);
MemberRecord* parse_member_line(const char* line, int id_column,
                                int handle_column, DosFile* change_file,
                                int* change_count, ChangeRow* rows,
                                MemberLine operation);
// parse_member_line with MemberLine::NOTE for a line whose length (up to its
// terminating zero) the caller knows: the import's sender lines.
MemberRecord* note_member_line(const char* line, size_t length, int id_column,
                               int handle_column, DosFile* change_file, int* change_count,
                               ChangeRow* rows);
void free_member_table();
void free_change_list();

// Text rules shared by the lookups (members_text.cpp).
// The candidate a line gives: 6 bytes of ID at id_column and 8 bytes of
// handle at handle_column (fewer where the line ends sooner), trailing
// blanks removed, never half a double-byte character.
MemberRecord make_candidate(const char* line, int id_column, int handle_column);
// The same for a line of known length (its terminating zero at length).
MemberRecord make_candidate(const char* line, size_t length, int id_column, int handle_column);
// Equal length and equal text, ASCII letters taken as equal whatever
// their case; the second byte of a double-byte character is compared
// exactly (it is no letter, even when its value is one).
bool same_member_text(const char* a, const char* b);
// The line starts with "SYSOP", letter case ignored.
bool starts_with_sysop(const char* line);
