// Start-up state, the closing screen and the ways to end.
#pragma once
#include <cstdint>

struct RecordNode;

constexpr int PATH_BUFFER = 256;

extern char config_path[PATH_BUFFER];
extern int16_t start_drive;
extern char start_directory[PATH_BUFFER];
extern char temp_directory[PATH_BUFFER];   // always ends in '/'
extern const char* command_processor;      // COMSPEC, SHELL, /bin/sh
extern char title_index_path[PATH_BUFFER];
extern char park_sequence[16];
extern bool no_expanded_memory;
extern RecordNode* net_list_head;
extern RecordNode* net_list_tail;

extern const char BANNER[];

void start_up(int argc, char** argv);
void show_closing_screen();
[[noreturn]] void fatal_exit();
[[noreturn]] void final_exit(int code);
[[noreturn]] void out_of_memory();
