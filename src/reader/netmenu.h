// Net and log selection: the top of the main loop.
#pragma once
#include <cstdint>

#include "console/widgets.h"

struct NetDefinition;
struct RecordNode;

void select_net(int argc, char** argv);
// Applies a capture log named on the command line (the first argument
// that is not an option); when there is one, exactly one net is in
// play afterwards.
void apply_command_line_log(int argc, char** argv);
MenuResult open_net(RecordNode* net);
// The cursor keys of the net and log menus (columns of 11 entries):
// moves the highlighted entry at among count entries; false for any
// other key.
bool move_menu_highlight(uint16_t key, int& at, int count);
// Draws the whole log menu (net name, box, title, the first count
// logs).  The import's screens are drawn into its box.
void draw_log_menu(NetDefinition* net, int count);
