// Finding a net's capture logs.
//
// The directory search (find-first / find-next) does the wildcard
// matching; this file turns what it finds into the log list the log
// menu shows: oldest first, at most MAX_LOGS entries, the newest kept.
#include "logimport/logfind.h"

#include <cstring>

RecordList log_list;
DosFindRecord log_search = {};

// Starts a new directory search with the pattern when count is 0,
// otherwise continues the current one.  The found entry stays in
// log_search.  Returns true when a file was found.
bool find_next_log(const char* pattern, int count) {
  if (count == 0) {
    dos_find_close(&log_search);
    if (pattern == nullptr) return false;
    return dos_find_first(pattern, &log_search);
  }
  return dos_find_next(&log_search);
}

// Frees the whole log list, head first.
void free_log_list() {
  RecordNode* n = log_list.head;
  while (n != nullptr) n = drop_log_node(n);
  log_list.head = nullptr;
  log_list.tail = nullptr;
}

namespace {

// Exchanges the contents (mark, name, stamp) of two log records.
void swap_log_records(RecordNode* a, RecordNode* b) {
  LogRecord t = *log_of(a);
  *log_of(a) = *log_of(b);
  *log_of(b) = t;
}

// Orders the list by stamp, oldest first, by insertion: each record
// moves toward the head while the one before it is strictly newer, so
// logs with equal stamps keep the order the search returned them in.
void sort_logs_by_stamp() {
  if (log_list.head == nullptr) return;
  for (RecordNode* n = log_list.head->next; n != nullptr; n = n->next) {
    RecordNode* cur = n;
    while (cur->prev != nullptr && log_of(cur->prev)->stamp > log_of(cur)->stamp) {
      swap_log_records(cur->prev, cur);
      cur = cur->prev;
    }
  }
}

}  // namespace

RecordNode* append_log(const char* name, char mark) {
  RecordNode* n = new_log_node(log_list.tail);
  if (log_list.head == nullptr) log_list.head = n;
  log_list.tail = n;
  LogRecord* r = log_of(n);
  r->mark = mark;
  size_t len = strnlen(name, DOS_NAME_MAX);
  memcpy(r->name, name, len);
  r->name[len] = '\0';
  return n;
}

// Builds the log list from every ordinary file that matches pattern.
// count must be 0 on entry (it is forced to 0 anyway) and holds the
// number of records (0 to MAX_LOGS) on return.
void collect_logs(const char* pattern, int& count) {
  free_log_list();
  count = 0;
  while (find_next_log(pattern, count)) {
    LogRecord* r = log_of(append_log(log_search.name, ' '));
    r->stamp = (static_cast<uint32_t>(log_search.date) << 16) | log_search.time;
    ++count;
  }
  dos_find_close(&log_search);
  sort_logs_by_stamp();
  while (count > MAX_LOGS) {
    RecordNode* next = drop_log_node(log_list.head);
    log_list.head = next;
    if (next == nullptr) log_list.tail = nullptr;
    --count;
  }
}
