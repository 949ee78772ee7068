// The terminal went away (window closed, SIGHUP or SIGTERM) while a
// title list was open: its pending writings go into the upload file as
// when the member leaves the list.  When that fails, they stay listed in
// the outbox and the next start delivers them.
#include "compose/compose.h"
#include "reader/threads.h"
#include "reader/titlelist.h"

NetDefinition* title_list_net = nullptr;

void save_writings_on_hangup() {
  static bool saving = false;
  if (saving || !title_list_net) return;  // once; a dialog may wait again
  saving = true;
  NetDefinition* net = title_list_net;
  title_list_net = nullptr;
  leave_thread_view();  // writings go out in index order
  write_upload_file(net);
}
