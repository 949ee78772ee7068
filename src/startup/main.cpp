// ruko: an offline reader and writer for capture logs.
#include <cstdlib>

#include "compose/editor.h"
#include "compose/outbox.h"
#include "platform/terminal.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "startup/options.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  // --help, --version, --init and --check answer without the screen.
  int code = run_command_line_word(argc, argv);
  if (code >= 0) return code;
  start_up(argc, argv);
  // A closed terminal window must not lose the writings of an open
  // title list.
  term_set_hangup_hook(save_writings_on_hangup);
  // The import asks the outbox which writing numbers are still held.
  outbox_wire_numbering();
  // Writings that an earlier run could not put into their upload files
  // (it crashed, or the file could not be written) are delivered first:
  // those of this temporary directory, then those kept in the state
  // directory (a TMP that forgot them, a start from another directory).
  outbox_deliver_all(nullptr);
  outbox_deliver_state();
  tell_edit_text_left();
  select_net(argc, argv);
  show_closing_screen();
  final_exit(0);
}
