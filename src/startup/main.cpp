// ruko: an offline reader and writer for capture logs.
#include "platform/terminal.h"
#include "reader/netmenu.h"
#include "reader/titlelist.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  start_up(argc, argv);
  // A closed terminal window must not lose the writings of an open
  // title list.
  term_set_hangup_hook(save_writings_on_hangup);
  select_net(argc, argv);
  show_closing_screen();
  final_exit(0);
}
