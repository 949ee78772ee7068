// ruko --search: the archive search on the command line.
#pragma once
#include <cstddef>
#include <string>

struct ArchiveIndex;
struct ArchiveEntry;

// The arguments after "--search" ([--subject|--sender] TEXT [NETNAME]);
// the configuration has been looked for.  Returns the exit code (0
// hits, 1 none, 2 an error).
int run_search_command(int argc, char** argv);
// One hit as the command writes it (UTF-8, tab-separated, a line feed).
std::string hit_line(const ArchiveIndex& index, size_t log, const ArchiveEntry& entry);
