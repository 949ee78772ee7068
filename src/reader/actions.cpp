// The member-data menu: which submission to write (handle change, memo
// or profile), chosen on a bar of four entries inside a box.
#include "reader/actions.h"

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"

namespace {

struct DataChoice {
  int column;
  char label[14];
};

constexpr int CHOICE_HANDLE = 0;
constexpr int CHOICE_MEMO = 1;
constexpr int CHOICE_PROFILE = 2;
constexpr int CHOICE_COUNT = 4;  // the last one cancels

const DataChoice data_choices[CHOICE_COUNT] = {
    {11, "ハンドル変更"},
    {26, "  メモ登録  "},
    {41, " プロフ登録 "},
    {56, " キャンセル "},
};

constexpr int CHOICE_ROW = 22;

void draw_choice(int choice, int attr) {
  const DataChoice& c = data_choices[choice];
  show_bar(c.column, CHOICE_ROW, 14, c.label, attr);
}

}  // namespace

/* Asks which member-data submission to write and runs it.  The callers
 * redraw their whole screen afterwards. */
void member_data_menu(RecordNode** current) {
  draw_box(19, 23);
  put_text(27, 20, "どれを行うか選択して下さい", ATTR_NORMAL);
  for (int i = 1; i < CHOICE_COUNT; ++i)
    put_text(data_choices[i].column + 1, CHOICE_ROW, data_choices[i].label,
             ATTR_NORMAL);

  int choice = CHOICE_HANDLE;
  for (;;) {
    draw_choice(choice, ATTR_REVERSE);
    uint16_t key = get_key(0);
    draw_choice(choice, ATTR_NORMAL);
    switch (key) {
      case KEY_RIGHT:
      case '6':
        choice = (choice + 1) % CHOICE_COUNT;
        break;
      case KEY_LEFT:
      case '4':
        choice = (choice + CHOICE_COUNT - 1) % CHOICE_COUNT;
        break;
      case KEY_RETURN:
        if (choice == CHOICE_HANDLE)
          submit_handle_or_memo(*current, nullptr, HandleMemoMode::NEW_HANDLE);
        else if (choice == CHOICE_MEMO)
          submit_handle_or_memo(*current, nullptr, HandleMemoMode::NEW_MEMO);
        else if (choice == CHOICE_PROFILE)
          submit_profile(*current, nullptr, ProfileMode::NEW);
        return;
      case KEY_BS:
      case '5':
        return;
      default:
        break;
    }
  }
}
