// Start-up state, the closing screen and the ways to end.
#pragma once
#include "core/ends.h"
#include "core/settings.h"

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
void refuse_missing_temp_directory();
void refuse_shared_temp_directory();
void take_temp_lock();
// More than two arguments end the program after the banner.
void refuse_extra_arguments(int argc);
void show_closing_screen();
// Writes a Shift_JIS message line to standard error in the terminal's
// own encoding, for ends before the console has been taken over.
void report_on_stderr(const char* sjis_text);
