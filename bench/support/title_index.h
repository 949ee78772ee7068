// Writing large title indexes for the title list benchmarks.
#pragma once
#include <cstdint>
#include <string>

// Writes a title index of `count` lines at path: the handle-change
// list's line, then count - 1 board article lines in the index's own
// line format, over 24 boards with article numbers in random order
// (seeded), so that a board sort has real work to do.  Returns false
// when the file could not be written.
bool write_title_index(const std::string& path, int count, uint64_t seed);
