// The member-data menu, the shell escape and the child program.
#pragma once
#include <string>

struct RecordNode;
struct NetDefinition;

void member_data_menu(RecordNode** current);
void run_shell(int page);
void run_child_program(NetDefinition* net, const char* log_name);
// Builds the child command line from CHILD_P into out (size bytes).
// "$L" and "$U" become references to the environment variables RUKO_L
// and RUKO_U, written to fit the quoting around them, so that the
// command processor hands the child the exact paths and no file name
// can change the command.
void expand_child_command(const NetDefinition* net, const char* log_name,
                          char* out, int size);

// The child command buffer.
constexpr int CHILD_COMMAND_SIZE = 512;

// As expand_child_command, but tells whether the whole command fitted
// into size bytes; when it did not, out is left empty.
bool build_child_command(const NetDefinition* net, const char* log_name,
                         char* out, int size);
// The values the child command's references stand for: "RUKO_L=" the
// log directory and the log name, "RUKO_U=" the net's UPFILE.
void child_command_environment(const NetDefinition* net, const char* log_name,
                               std::string& log_entry, std::string& upload_entry);
