// The log parser and the board list it learns.
#pragma once
#include <cstdint>

#include "store/store.h"

struct NetDefinition;
struct DosFile;

struct BoardRecord {
  int16_t number;
  char name[36];  // begins with a separator blank
};
static_assert(sizeof(BoardRecord) == BOARD_RECORD_SIZE, "board nodes hold one BoardRecord");

inline BoardRecord* board_of(RecordNode* n) { return static_cast<BoardRecord*>(n->record); }

extern RecordNode* board_list_head;
extern RecordNode* board_list_tail;

// Reads every marked log of the log list into the work files.
void parse_logs(NetDefinition* net, char* name_buffer);
// One log into fresh work files in directory, asking nothing.
bool parse_log_quietly(const char* log_path, const char* mailsec, const char* directory);
void sort_board_list();
void free_board_list();
