// Shared pieces of the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Thrown instead of ending the process, so that a fatal path of the
// program counts as an ordinary (handled) outcome of one input.
struct FuzzExit {
  int code;
};

// A scratch directory of this process, ending in '/'; made once.
const std::string& fuzz_dir();
// Writes bytes to a file in the scratch directory; returns its path.
std::string fuzz_write(const char* name, const uint8_t* data, size_t size);
struct NetDefinition;
// A net record with the defaults of a new net block, fresh for each input.
NetDefinition& fuzz_net();
// Points temp_directory and the start-up paths at the scratch directory.
void fuzz_setup_paths();
