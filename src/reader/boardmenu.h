// Board selection.
#pragma once

struct RecordNode;
struct NetDefinition;

// What the board chosen in the menu is for.
enum class BoardMenuMode {
  NEW_POST = 0,         // B: a new post (mail board: a new mail)
  REPLY_ELSEWHERE = 1,  // M: a post quoting the article (mail: to its author)
  BULK_REPLY = 2,       // I: a post quoting every marked article (mail: about them)
  MOVE = 3,             // N: moves an own board writing
  OWN_BOARD = 4,        // W on a board article: a new post on its board, no menu
};

void select_board(NetDefinition* net, RecordNode** current,
                  RecordNode* lines, BoardMenuMode mode);

// Writes a board number into the two-digit field that follows "BOARD<"
// in a board writing's title text (bytes 7 and 8): tens digit or a blank
// below 10, then the units digit.
void set_title_board_digits(char* title_text, int board);

// The board number stored in line 2 of a board writing file (the number
// after its last "#"), or -1 when the file or the field cannot be read.
int writing_file_board(const char* file_name);
