// Reloading an upload file of any content.
#include <cstring>

#include "fuzz_common.h"
#include "console/screen.h"
#include "logimport/reload.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"

// Gives the input to reload_upload_file as the net's UPFILE, with a freshly truncated title index
// open to receive output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_paths();
  screen_reset();
  NetDefinition& net = fuzz_net();
  std::string up = fuzz_write("UP.TXT", data, size);
  snprintf(net.UPFILE, sizeof net.UPFILE, "%s", up.c_str());
  // Both counters outlive the call; starting them at 1 keeps one input's result independent of the
  // inputs before it.
  sequence_counter = 1;
  writing_counter = 1;
  term_script_keys(std::vector<uint16_t>(8, 'n'));  // keep it: reload
  DosFile* index = dos_open(title_index_path, "w");
  if (!index) abort();
  try {
    reload_upload_file(&net, index);
  } catch (const FuzzExit&) {
  }
  // Outside the try, so the index is closed after a FuzzExit as well.
  dos_close(index);
  term_script_keys({});
  return 0;
}
