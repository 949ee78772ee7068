// DOS-style directory search: find-first / find-next over a pattern
// holding a directory part and a name with * and ?, letters compared
// without case.  Only ordinary, readable files are found (no
// directories, no hidden dot-files).
#pragma once
#include <cstdint>

constexpr int DOS_NAME_MAX = 255;

struct DosFindRecord {
  char name[DOS_NAME_MAX + 1];  // file name without its directory
  uint16_t date;                // DOS packed last-write date
  uint16_t time;                // DOS packed last-write time
  long size;
  void* state;                  // search in progress (owned by dosfind)
};

bool dos_find_first(const char* pattern, DosFindRecord* r);
bool dos_find_next(DosFindRecord* r);
void dos_find_close(DosFindRecord* r);
// DOS wildcard match of one name against one pattern (case-blind).
bool dos_name_matches(const char* pattern, const char* name);
