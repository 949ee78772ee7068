// Screen pieces every menu shares, and the help pages.
#pragma once

void draw_status_lines();
void show_bar(int x, int y, int width, const char* text, int attr);
void draw_box(int top, int bottom);
// The six questions of the yes/no dialog.
enum class Question {
  DELETE_UPLOAD_FILE = 0,  // an upload file is left over
  DELETE_ARTICLE = 1,      // the deletion request
  RUN_CHILD = 2,           // the net's child command
  SAVE_MEMBERS = 3,        // new members and handle changes
  SAVE_WRITING = 4,        // keep what the editor left
  EXIT = 5,                // end the program
};
enum class Answer { YES = 0, NO = 1 };
Answer ask_yes_no(Question question);
// The same question with the cursor first on `preselected`.
Answer ask_yes_no(Question question, Answer preselected);

// What a menu tells its caller when it returns: nothing happened, the
// caller's screen must be drawn again, the member went back, or the
// program is to end (passed up through every level).
enum class MenuResult { NONE = 0, REDRAW = 0x0D, BACK = 0x1B, QUIT = 0x71 };
// The same dialog for a question of the program's own (Shift_JIS text,
// centred) with yes or no preselected.
Answer ask_yes_no_text(const char* text, Answer preselected);
void wait_any_key();
// The sequence that parks the cursor at the end of the status row (set
// by start-up once LINE is known).
extern char park_sequence[24];
void park_cursor();
// The status row's " ヘルプ : [SPACE] ".
extern const char HELP_HINT[];
// The seven help pages, one for each screen that opens one with SPACE.
enum class HelpPage {
  NET_MENU,
  LOG_MENU,
  TITLE_LIST,
  ARTICLE,
  BOARD_MENU,
  MEMBER_MENU,
  CUT_FILE_NAME,
};
void show_help(HelpPage page);
