// ruko: an offline reader and writer for capture logs.
#include "reader/netmenu.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  start_up(argc, argv);
  select_net(argc, argv);
  show_closing_screen();
  final_exit(0);
}
