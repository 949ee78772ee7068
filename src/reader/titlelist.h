// The title list.
#pragma once
#include <cstdint>
#include "store/store.h"

struct NetDefinition;

struct TitleCursor {
  RecordNode* current;
  RecordNode* page_top;
  int16_t row;           // 2 .. LINE - 2
  uint16_t index;        // from 1
  int16_t marked_count;
};

extern RecordNode* title_list_head;
extern RecordNode* title_list_tail;

int browse_titles(NetDefinition* net, char* log_name, int found_logs);
void load_titles();
void sort_titles(int order);
void clear_title_marks();
void free_title_list();
