// Finding a net's capture logs.
#pragma once
#include <cstdint>
#include "platform/dosfind.h"
#include "store/store.h"

// One found log.  Mark and name are contiguous, so they read as one
// string: the mark followed by the name.
struct LogRecord {
  char mark;                     // ' ' or '*'
  char name[DOS_NAME_MAX + 1];   // without directory
  uint32_t stamp;                // DOS date word << 16 | time word
};
static_assert(sizeof(LogRecord) == LOG_RECORD_SIZE, "log nodes hold one LogRecord");

// Appends a log to the net's log list: its name (without directory)
// cut to what a record holds, its mark ' ' or '*'.  The new node.
RecordNode* append_log(const char* name, char mark);

constexpr int MAX_LOGS = 33;
// Holds the name of the log read last (names may be longer than 8.3).
constexpr int LOG_NAME_BUFFER = DOS_NAME_MAX + 1;

extern RecordList log_list;
extern DosFindRecord log_search;

inline LogRecord* log_of(RecordNode* n) { return static_cast<LogRecord*>(n->record); }

void collect_logs(const char* pattern, int& count);
bool find_next_log(const char* pattern, int count);
// Frees the whole log list.
void free_log_list();
