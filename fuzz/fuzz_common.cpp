#include "fuzz_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "startup/config.h"
#include "startup/startup.h"

#include <type_traits>

// The program's ways to end, put in place of the real ones by the
// linker (--wrap, see CMakeLists.txt).  The ends have C names, so the
// wrap finds them by name; the wrappers must keep their signatures.
extern "C" {
[[noreturn]] void __wrap_final_exit(int code) { throw FuzzExit{code}; }
[[noreturn]] void __wrap_fatal_exit() { throw FuzzExit{1}; }
[[noreturn]] void __wrap_out_of_memory() { throw FuzzExit{1}; }
}
static_assert(std::is_same_v<decltype(final_exit), decltype(__wrap_final_exit)>);
static_assert(std::is_same_v<decltype(fatal_exit), decltype(__wrap_fatal_exit)>);
static_assert(std::is_same_v<decltype(out_of_memory), decltype(__wrap_out_of_memory)>);

const std::string& fuzz_dir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/ruko_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = std::string(tmpl) + "/";
  }
  return dir;
}

std::string fuzz_write(const char* name, const uint8_t* data, size_t size) {
  std::string path = fuzz_dir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  return path;
}

void fuzz_setup_paths() {
  snprintf(temp_directory, sizeof temp_directory, "%s", fuzz_dir().c_str());
  snprintf(start_directory, sizeof start_directory, "%s", fuzz_dir().c_str());
  snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp_directory);
}

NetDefinition& fuzz_net() {
  static NetDefinition net;
  memset(&net, 0, sizeof net);
  set_net_defaults(&net);
  return net;
}
