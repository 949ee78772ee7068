// The member-data menu, the shell escape and the child program.
#pragma once

struct RecordNode;
struct NetDefinition;

void member_data_menu(RecordNode** current);
void run_shell(int page);
void run_child_program(NetDefinition* net, const char* log_name);
// Builds the child command line from CHILD_P ("$L", "$U" expanded and
// shell-quoted) into out (size bytes).
void expand_child_command(const NetDefinition* net, const char* log_name,
                          char* out, int size);

// The child command buffer.
constexpr int CHILD_COMMAND_SIZE = 512;

// As expand_child_command, but tells whether the whole command fitted
// into size bytes; when it did not, out is left empty.
bool build_child_command(const NetDefinition* net, const char* log_name,
                         char* out, int size);
