// Screen pieces every menu shares: the status lines, the highlighted
// bar, the framed box, the yes/no dialog, the press-any-key prompt and
// the cursor parking.  Only show_bar and park_cursor look at the machine
// kind: the escape-driven consoles draw bars with sequences of their own.
#include "console/widgets.h"
#include <cstdio>
#include <cstring>
#include "console/keyboard.h"
#include "console/screen.h"
#include "core/settings.h"

const char HELP_HINT[] = " ヘルプ : [SPACE] ";
char park_sequence[24];

namespace {

constexpr int MAX_PAD = 80;

const char YES_TEXT[] = "[Y]は  い";
const char NO_TEXT[] = "[N]いいえ";
constexpr int YES_COLUMN = 25;
constexpr int NO_COLUMN = 42;
constexpr int ANSWER_ROW = 22;
constexpr int ANSWER_WIDTH = 11;

struct QuestionText {
  int column;
  const char* text;
  int preselected;  // 0 = yes, 1 = no
};

// In the order of Question.
const QuestionText QUESTIONS[6] = {
    {19, "アップファイルが存在します。削除しますか？", 1},
    {13, "このアーティクルを削除対象とします。よろしいですか？", 1},
    {15, "登録されている子プロセスコマンドを実行しますか？", 1},
    {11, "新規ＩＤ取得者、ハンドル変更者が存在します。保存しますか？", 0},
    {21, "書き込みを保存します。よろしいですか？", 0},
    {21, "ＲＵＫＯを終了します。よろしいですか？", 0},
};

bool escape_console() { return settings.MACHINE == FM || settings.MACHINE == OTHER; }

}  // namespace

// The banner on the top row and the help hint on the status row.
void draw_status_lines() {
  put_text(1, 1, BANNER, ATTR_REVERSE);
  put_text(1, settings.LINE - 1, HELP_HINT, ATTR_REVERSE);
}

// A bar of `width` columns from column x with the text one column in.
// Menus draw the old entry plain and the new one reversed, so a bar
// always covers its plain form exactly.
void show_bar(int x, int y, int width, const char* text, int attr) {
  if (escape_console()) {
    char head[96];
    snprintf(head, sizeof head, "\x1b[%u;%uH%s ", static_cast<unsigned>(y), static_cast<unsigned>(x),
             attr == ATTR_REVERSE ? "\x1b[37;7m" : "");
    console_out(head);
    console_out(text);
    int pad = width - 1 - static_cast<int>(strlen(text));
    char blanks[MAX_PAD + 1];
    if (pad > MAX_PAD) pad = MAX_PAD;
    if (pad > 0) {
      memset(blanks, ' ', pad);
      blanks[pad] = '\0';
      console_out(blanks);
    }
    console_out("\x1b[m\x1b[1m");
  } else {
    for (int i = 0; i < width; i++) put_text(x + i, y, " ", attr);
    put_text(x + 1, y, text, attr);
  }
  park_cursor();
}

// A 64-column frame over columns 8-71 from row top to row bottom, the
// columns around it cleared first.
void draw_box(int top, int bottom) {
  for (int row = top; row <= bottom; row++) {
    clear_span(7, 70, row);
    const char* frame = row == top ? frame_top : row == bottom ? frame_bottom : frame_middle;
    put_text(8, row, frame, ATTR_NORMAL);
  }
}

// Moves the console cursor out of the way, to column 80 of the status
// row, so that it never rests on a text just drawn.
void park_cursor() { console_out(park_sequence); }

// "Press any key" on the status row; the key is thrown away.
void wait_any_key() {
  put_text(26, settings.LINE - 1, "《何かキーを押してください》", ATTR_NORMAL);
  park_cursor();
  get_key(0);
  clear_span(26, 53, settings.LINE - 1);
}

namespace {

// The dialog itself: a question in the box, yes and no with one of
// them preselected (0 yes, 1 no); the answer the same way.
int ask_in_box(const char* text, int column, int preselected) {
  int answer = preselected;
  draw_box(19, 23);
  put_text(column, 20, text, ATTR_NORMAL);
  if (answer == 0) {
    put_text(NO_COLUMN + 1, ANSWER_ROW, NO_TEXT, ATTR_NORMAL);
  } else {
    put_text(YES_COLUMN + 1, ANSWER_ROW, YES_TEXT, ATTR_NORMAL);
  }
  for (;;) {
    int column_now = answer == 0 ? YES_COLUMN : NO_COLUMN;
    const char* shown = answer == 0 ? YES_TEXT : NO_TEXT;
    show_bar(column_now, ANSWER_ROW, ANSWER_WIDTH, shown, ATTR_REVERSE);
    uint16_t key = get_key(0);
    show_bar(column_now, ANSWER_ROW, ANSWER_WIDTH, shown, ATTR_NORMAL);
    if (key == '6' || key == '4' || key == KEY_RIGHT || key == KEY_LEFT) {
      answer = 1 - answer;
    } else if (key == 'y') {
      answer = 0;
      break;
    } else if (key == 'n' || key == '5' || key == KEY_ESC || key == KEY_BS) {
      answer = 1;
      break;
    } else if (key == KEY_RETURN) {
      break;
    }
  }
  return answer;
}

}  // namespace

// The yes/no dialog for one of the six questions.  The exit question
// clears its rows again; the others leave the box for the caller to
// redraw over.
Answer ask_yes_no(Question question) {
  int index = static_cast<int>(question);
  if (index < 0 || index > 5) return Answer::NO;
  return ask_yes_no(question, QUESTIONS[index].preselected == 0 ? Answer::YES : Answer::NO);
}

// The same with the cursor first on the given answer.
Answer ask_yes_no(Question question, Answer preselected) {
  int index = static_cast<int>(question);
  if (index < 0 || index > 5) return Answer::NO;
  const QuestionText& q = QUESTIONS[index];
  int answer = ask_in_box(q.text, q.column, preselected == Answer::YES ? 0 : 1);
  if (question == Question::EXIT) {
    for (int row = 19; row <= 23; row++) clear_span(1, 80, row);
  }
  return answer == 0 ? Answer::YES : Answer::NO;
}

// A question of the program's own in the same dialog, centred.
Answer ask_yes_no_text(const char* text, Answer preselected) {
  int width = static_cast<int>(strlen(text));
  int column = width >= 78 ? 1 : 1 + (80 - width) / 2;
  int answer = ask_in_box(text, column, preselected == Answer::YES ? 0 : 1);
  return answer == 0 ? Answer::YES : Answer::NO;
}
