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
extern char park_sequence[24];
extern bool no_expanded_memory;
extern RecordNode* net_list_head;
extern RecordNode* net_list_tail;

extern const char BANNER[];
extern const char HELP_HINT[];  // the status row's " ヘルプ : [SPACE] "

void start_up(int argc, char** argv);
// The steps of start_up, callable one by one.
void derive_config_path(const char* argv0);
void set_config_path_from(const char* program);
void derive_directories();
bool scan_no_ems_switch(int argc, char** argv);
void start_console();
// The checks before anything is touched (each ends the program with a
// message on standard error): a usable terminal, a temporary directory
// others cannot plant files in, and the temporary-directory lock.
void refuse_unusable_terminal();
void refuse_shared_temp_directory();
void take_temp_lock();
// More than two arguments end the program after the banner.
void refuse_extra_arguments(int argc);
void show_closing_screen();
[[noreturn]] void fatal_exit();
[[noreturn]] void final_exit(int code);
[[noreturn]] void out_of_memory();

// Sends an escape sequence to the console (FM and OTHER kinds).
void console_out(const char* text);
// Writes a Shift_JIS message line to standard error in the terminal's
// own encoding, for ends before the console has been taken over.
void report_on_stderr(const char* sjis_text);
// true once start-up has taken over the console.
extern bool console_started;
