// The configuration reader on any file content.
#include <cstring>

#include "fuzz_common.h"
#include "console/screen.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"

// Runs one input through read_configuration as a file on disk, then walks net_list and settings
// and traps on a text field with no zero byte. Both are global and outlive the call, so the
// configuration is reset before the read and the net list is emptied after the checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_paths();
  screen_reset();
  reset_configuration();
  std::string path = fuzz_write("ruko.cfg", data, size);
  try {
    read_configuration(path.c_str());
  } catch (const FuzzExit&) {
  }
  // Every stored text must still end inside its field.
  for (RecordNode* n = net_list.head; n; n = n->next) {
    NetDefinition* net = net_of(n);
    if (memchr(net->NETNAME, 0, sizeof net->NETNAME) == nullptr) __builtin_trap();
    if (memchr(net->SIGNAME, 0, sizeof net->SIGNAME) == nullptr) __builtin_trap();
    if (memchr(net->LOGFILE, 0, sizeof net->LOGFILE) == nullptr) __builtin_trap();
  }
  if (memchr(settings.EDITOR, 0, sizeof settings.EDITOR) == nullptr) __builtin_trap();
  if (memchr(settings.SIGMARK, 0, sizeof settings.SIGMARK) == nullptr) __builtin_trap();
  while (net_list.tail) net_list.tail = drop_last_net_node(net_list.tail);
  // The loop assigns only tail; head is cleared here so both ends agree that the list is empty.
  net_list.head = nullptr;
  return 0;
}
