// Key sequences into the cut-file name editor.
#include <cstring>
#include <vector>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "fuzz_common.h"
#include "console/screen.h"
#include "platform/terminal.h"

// Plays the input as scripted key presses to edit_cut_file_name and traps if the name comes back
// unterminated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  screen_reset();
  std::vector<uint16_t> keys;
  // Two bytes make one key: 41 05 gives 0x0041, 48 F3 gives 0xF048. An odd last byte is ignored.
  for (size_t i = 0; i + 1 < size && keys.size() < 200; i += 2) {
    // Mostly plain bytes, sometimes the special keys.
    uint16_t k = data[i + 1] < 0xF0 ? data[i] : (uint16_t)(0xF000 | data[i]);
    keys.push_back(k);
  }
  keys.push_back(KEY_RETURN);
  keys.push_back(KEY_ESC);
  term_script_keys(keys);
  char name[14];
  // With no zero in the buffer beforehand, a terminator found below must have been written during
  // the edit.
  memset(name, 0x55, sizeof name);
  try {
    edit_cut_file_name(name);
  } catch (const FuzzExit&) {
  }
  if (memchr(name, 0, sizeof name) == nullptr) __builtin_trap();
  term_script_keys({});
  return 0;
}
