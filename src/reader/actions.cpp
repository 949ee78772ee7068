// The member-data menu: which submission to write (handle change, memo
// or profile), chosen on a bar of four entries inside a box.
#include "reader/actions.h"

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "reader/starts.h"

namespace {

// One entry of the bar and the submission it starts (none: cancel).
struct DataChoice {
  int column;
  char label[14];
  Target target;
};

constexpr int CHOICE_HANDLE = 0;
constexpr int CHOICE_COUNT = 4;  // the last one cancels

const DataChoice data_choices[CHOICE_COUNT] = {
    {11, "ハンドル変更", to(HandleMemoMode::NEW_HANDLE)},
    {26, "  メモ登録  ", to(HandleMemoMode::NEW_MEMO)},
    {41, " プロフ登録 ", to(ProfileMode::NEW)},
    {56, " キャンセル ", NO_TARGET},
};

constexpr int CHOICE_ROW = 22;

void draw_choice(int choice, int attr) {
  const DataChoice& c = data_choices[choice];
  show_bar(c.column, CHOICE_ROW, 14, c.label, attr);
}

}  // namespace

/* Asks which member-data submission to write and runs it.  The callers
 * redraw their whole screen afterwards. */
std::vector<ChoiceStart> data_menu_starts() {
  std::vector<ChoiceStart> starts;
  for (int i = 0; i < CHOICE_COUNT; i++)
    if (data_choices[i].target.callee != Callee::NONE) starts.push_back({-1, -1, -1, i, data_choices[i].target});
  return starts;
}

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
        if (data_choices[choice].target.callee != Callee::NONE)
          start(data_choices[choice].target, {nullptr, current, nullptr, -1, nullptr});
        return;
      case KEY_BS:
      case '5':
        return;
      default:
        break;
    }
  }
}
