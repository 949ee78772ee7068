// Board selection.
#pragma once

struct RecordNode;
struct NetDefinition;

void select_board(NetDefinition* net, RecordNode** current,
                  RecordNode* lines, int mode);
