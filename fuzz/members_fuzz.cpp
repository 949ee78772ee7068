// The member data file loader on any file content.
#include <cstring>

#include "fuzz_common.h"
#include "console/screen.h"
#include "logimport/members.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "store/store.h"

// Loads the input as the member file named by MEMBER, then traps if an id or handle in
// member_table has no zero byte inside its field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup_paths();
  screen_reset();
  NetDefinition& net = fuzz_net();
  std::string path = fuzz_write("ID.DAT", data, size);
  snprintf(net.MEMBER, sizeof net.MEMBER, "%s", path.c_str());
  try {
    load_member_table(&net);
  } catch (const FuzzExit&) {
  }
  // This walk also runs after a FuzzExit, so records stored before a fatal end are checked too.
  for (RecordNode* n = member_table.head; n; n = n->next) {
    MemberRecord* m = member_of(n);
    if (memchr(m->id, 0, sizeof m->id) == nullptr) __builtin_trap();
    if (memchr(m->handle, 0, sizeof m->handle) == nullptr) __builtin_trap();
  }
  free_member_table();
  return 0;
}
