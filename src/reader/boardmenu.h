// Board selection.
#pragma once

struct RecordNode;
struct NetDefinition;

void select_board(NetDefinition* net, RecordNode** current,
                  RecordNode* lines, int mode);

// Writes a board number into the two-digit field that follows "BOARD<"
// in a board writing's title text (bytes 7 and 8): tens digit or a blank
// below 10, then the units digit.
void set_title_board_digits(char* title_text, int board);

// The board number stored in line 2 of a board writing file (the number
// after its last "#"), or -1 when the file or the field cannot be read.
int writing_file_board(const char* file_name);
