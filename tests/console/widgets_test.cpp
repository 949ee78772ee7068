// Status lines, bars, boxes, the yes/no dialog and the key prompt, read
// back from the cell grid.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"

namespace {

// Draws status lines, bars, boxes and prompts and compares the cells, reverse marks and cursor
// position they leave. use_kind prepares settings, texts and a fresh screen for one machine kind,
// and SetUp picks PC98. Tests that need an answer queue their keys with term_script_keys before
// they call the dialog, which then reads them as if typed. The helpers cells, reverse_map and
// row_blank turn the grid into strings that can be compared whole.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { use_kind(PC98); }
  void TearDown() override {
    // Keys that a test left unread, as the key prompt test does, must not answer a dialog in the
    // next one, so get_key is called until none is pending.
    term_script_keys({});
    while (term_script_pending() > 0) get_key(0);
    reset_configuration();
    screen_reset();
  }
  // A fresh screen for one machine kind with 25 rows.
  void use_kind(MachineType kind) {
    // The defaults come first, because the kind and line count set below would otherwise be
    // overwritten.
    reset_configuration();
    settings.MACHINE = kind;
    settings.LINE = 25;
    if (kind != PC98) use_text_set(false);
    // The sequence holds the row above the last as a number, row 24 for 25 lines. It is plain
    // text, so it has to be built again whenever LINE changes.
    snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", settings.LINE - 1);
    screen_reset();
  }
};

// The text of columns first..last of row y.
std::string cells(int y, int first, int last) {
  std::string row = screen_row_text(y);
  // A row outside the grid comes back empty, and substr would throw on it for any column after the
  // first. Padding to 80 makes such a row read as blanks.
  row.resize(80, ' ');
  return row.substr(first - 1, last - first + 1);
}

// One character for each column, so a failed comparison shows at which column the reverse area
// starts or ends wrongly.
std::string reverse_map(int y) {
  std::string map;
  for (int x = 1; x <= 80; x++) map += screen_cell_reverse(x, y) ? 'R' : '.';
  return map;
}

bool row_blank(int y) { return cells(y, 1, 80) == std::string(80, ' '); }

TEST_F(WidgetsTest, StatusLines) {
  draw_status_lines();
  EXPECT_EQ(cells(1, 1, 50), BANNER);
  EXPECT_EQ(cells(24, 1, 18), " ヘルプ : [SPACE] ");
  EXPECT_EQ(reverse_map(1), std::string(50, 'R') + std::string(30, '.'));
  EXPECT_EQ(reverse_map(24), std::string(18, 'R') + std::string(62, '.'));
}

TEST_F(WidgetsTest, BarCoversItsWidthOnEveryKind) {
  struct Case {
    MachineType kind;
    int width;
    const char* text;
    int reversed;  // columns reversed from column 10
  };
  // A bar is one blank cell followed by its text. At width 4 the blank and "abc" fill it exactly,
  // and at width 20 the cells after the text must be reversed too.
  const Case cases[] = {
      {PC98, 20, "abc", 20}, {DOSV, 20, "ネット", 20}, {FM, 20, "abc", 20},
      {OTHER, 20, "ネット", 20}, {OTHER, 4, "abc", 4},  {FM, 4, "abc", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " width " + std::to_string(c.width));
    use_kind(c.kind);
    show_bar(10, 5, c.width, c.text, ATTR_REVERSE);
    std::string expected = std::string(9, '.') + std::string(c.reversed, 'R');
    expected.resize(80, '.');
    EXPECT_EQ(reverse_map(5), expected);
    // The text starts one column into the bar. Its byte count equals its column count, so the six
    // bytes of ネット are read from columns 11 to 16.
    EXPECT_EQ(cells(5, 11, 10 + static_cast<int>(strlen(c.text))), c.text);
    EXPECT_EQ(cells(5, 10, 10), " ");
    // Drawing the same bar in normal text must take the reverse off its full width, not only from
    // the cells under the text.
    show_bar(10, 5, c.width, c.text, ATTR_NORMAL);
    EXPECT_EQ(reverse_map(5), std::string(80, '.'));
    EXPECT_EQ(cells(5, 11, 10 + static_cast<int>(strlen(c.text))), c.text);
  }
}

TEST_F(WidgetsTest, BarsParkTheCursorOnTheStatusRow) {
  for (MachineType kind : {PC98, DOSV, FM, OTHER}) {
    for (int lines : {25, 30}) {
      use_kind(kind);
      settings.LINE = static_cast<int16_t>(lines);
      // use_kind built the sequence for 25 lines. With 30 lines the cursor has to be parked on row
      // 29.
      snprintf(park_sequence, sizeof park_sequence, "\x1b[%d;80H", static_cast<int16_t>(lines - 1));
      show_bar(10, 5, 20, "abc", ATTR_REVERSE);
      EXPECT_EQ(screen_cursor_x(), 80) << kind;
      EXPECT_EQ(screen_cursor_y(), lines - 1) << kind;
    }
  }
}

TEST_F(WidgetsTest, BoxFramesColumnsEightToSeventyOne) {
  for (MachineType kind : {PC98, OTHER}) {
    use_kind(kind);
    put_text(1, 5, std::string(80, 'x').c_str(), ATTR_NORMAL);
    // The arguments are the top and bottom rows: the frame's edges go on rows 4 and 7, and its
    // middle line on rows 5 and 6.
    draw_box(4, 7);
    EXPECT_EQ(cells(4, 8, 71), frame_top);
    EXPECT_EQ(cells(5, 8, 71), frame_middle);
    EXPECT_EQ(cells(6, 8, 71), frame_middle);
    EXPECT_EQ(cells(7, 8, 71), frame_bottom);
    EXPECT_EQ(cells(5, 1, 6), "xxxxxx");
    // The frame starts in column 8, yet the x in column 7 is gone as well: the box blanks one
    // column to its left.
    EXPECT_EQ(cells(5, 7, 7), " ");
    EXPECT_EQ(cells(5, 72, 72), kind == PC98 ? "x" : " ");  // escape consoles erase to the end
  }
}

TEST_F(WidgetsTest, AskYesNoAnswers) {
  struct Case {
    Question question;
    std::vector<uint16_t> keys;
    Answer answer;
  };
  // RETURN alone shows which answer is preselected: NO for the two deletions and the child
  // process, YES for the rest. Y and N answer at once, while 5, ESC and BS mean NO. A cursor key
  // or 4 and 6 moves the choice and wraps round: LEFT from YES gives NO, and RIGHT from NO gives
  // YES. Other keys change nothing, so the RETURN after them still takes the preselected answer.
  const std::vector<Case> cases = {
      {Question::DELETE_UPLOAD_FILE, {KEY_RETURN}, Answer::NO},
      {Question::DELETE_ARTICLE, {KEY_RETURN}, Answer::NO},
      {Question::RUN_CHILD, {KEY_RETURN}, Answer::NO},
      {Question::SAVE_MEMBERS, {KEY_RETURN}, Answer::YES},
      {Question::SAVE_WRITING, {KEY_RETURN}, Answer::YES},
      {Question::EXIT, {KEY_RETURN}, Answer::YES},
      {Question::DELETE_UPLOAD_FILE, {'y'}, Answer::YES},
      {Question::EXIT, {'n'}, Answer::NO},
      {Question::EXIT, {'5'}, Answer::NO},
      {Question::EXIT, {KEY_ESC}, Answer::NO},
      {Question::EXIT, {KEY_BS}, Answer::NO},
      {Question::DELETE_UPLOAD_FILE, {KEY_RIGHT, KEY_RETURN}, Answer::YES},
      {Question::EXIT, {KEY_LEFT, KEY_RETURN}, Answer::NO},
      {Question::EXIT, {'6', '4', KEY_RETURN}, Answer::YES},
      {Question::DELETE_UPLOAD_FILE, {'6', 'n'}, Answer::NO},
      {Question::EXIT, {'q', 'x', KEY_SPACE, KEY_UP, KEY_RETURN}, Answer::YES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("question " + std::to_string(static_cast<int>(c.question)) + ", " + std::to_string(c.keys.size()) + " keys");
    use_kind(PC98);
    term_script_keys(c.keys);
    EXPECT_EQ(ask_yes_no(c.question), c.answer);
    // The dialog must read each scripted key and must not return before the last one.
    EXPECT_EQ(term_script_pending(), 0);
  }
}

TEST_F(WidgetsTest, ExitQuestionClearsItsRows) {
  term_script_keys({KEY_RETURN});
  EXPECT_EQ(ask_yes_no(Question::EXIT), Answer::YES);
  for (int y = 19; y <= 23; y++) EXPECT_TRUE(row_blank(y)) << "row " << y;
}

TEST_F(WidgetsTest, OtherQuestionsLeaveTheBox) {
  term_script_keys({KEY_RETURN});
  EXPECT_EQ(ask_yes_no(Question::DELETE_UPLOAD_FILE), Answer::NO);
  EXPECT_EQ(cells(19, 8, 71), frame_top);
  EXPECT_EQ(cells(23, 8, 71), frame_bottom);
  EXPECT_EQ(cells(20, 19, 60), "アップファイルが存在します。削除しますか？");
  EXPECT_EQ(cells(22, 26, 34), "[Y]は  い");
  EXPECT_EQ(cells(22, 43, 51), "[N]いいえ");
  // The choice is no longer reversed on the answer row once the question has been answered.
  EXPECT_EQ(reverse_map(22), std::string(80, '.'));
}

TEST_F(WidgetsTest, QuestionTextsAndColumns) {
  struct Case {
    Question question;
    int column;
    const char* text;
  };
  const Case cases[] = {
      {Question::DELETE_ARTICLE, 13, "このアーティクルを削除対象とします。よろしいですか？"},
      {Question::RUN_CHILD, 15, "登録されている子プロセスコマンドを実行しますか？"},
      {Question::SAVE_MEMBERS, 11, "新規ＩＤ取得者、ハンドル変更者が存在します。保存しますか？"},
      {Question::SAVE_WRITING, 21, "書き込みを保存します。よろしいですか？"},
  };
  for (const Case& c : cases) {
    use_kind(PC98);
    term_script_keys({KEY_RETURN});
    ask_yes_no(c.question);
    int length = static_cast<int>(strlen(c.text));
    EXPECT_EQ(cells(20, c.column, c.column + length - 1), c.text);
    // A blank just before the text pins down its first column.
    EXPECT_EQ(cells(20, c.column - 1, c.column - 1), " ");
  }
}

TEST_F(WidgetsTest, WaitAnyKeyTakesOneKeyAndClearsThePrompt) {
  // The filled row shows the exact extent of the prompt: columns 26 to 53 are cleared and the x
  // cells on both sides survive.
  put_text(1, 24, std::string(80, 'x').c_str(), ATTR_NORMAL);
  term_script_keys({'a', 'b'});
  wait_any_key();
  // Two keys were queued and only the first may be used, so the b is still waiting.
  EXPECT_EQ(term_script_pending(), 1);
  EXPECT_EQ(cells(24, 26, 53), std::string(28, ' '));
  EXPECT_EQ(cells(24, 1, 25), std::string(25, 'x'));
  EXPECT_EQ(cells(24, 54, 80), std::string(27, 'x'));
}

}  // namespace
