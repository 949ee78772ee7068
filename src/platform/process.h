// Child processes.  The terminal is handed over before the child runs
// and taken back (and redrawn) after it, whatever the child did.
#pragma once

#include <string>

// The program file a name starts, found as the program runner finds it:
// a name with a slash as it stands, a bare name along PATH (an empty
// entry is the current directory).  It must be an executable regular
// file; "" when there is none.
std::string find_program(const char* name);

// Runs a program without a shell, looked up along PATH, and waits.
// Returns its exit status, or -1 when it could not be started.
int run_program(const char* const* argv);
// The same with "NAME=value" entries (nullptr-terminated) added to the
// program's environment.
int run_program_with(const char* const* argv, const char* const* environment);
// Runs a command line through the command processor ("-c") and waits,
// with "NAME=value" entries (nullptr-terminated) added to the command's
// environment: values reach it without passing through the command
// line.
int run_command_line_with(const char* shell, const char* command,
                          const char* const* environment);
// Runs the command processor interactively and waits.
int run_interactive(const char* shell);
// Makes the start-up directory current again.
void restore_start_directory();
