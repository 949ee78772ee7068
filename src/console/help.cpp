// The seven help pages, opened with SPACE from the menus and the
// cut-file name input.  Each page is a reversed frame near the bottom of
// the screen with a title, a list of keys and a press-any-key line.
#include <cstddef>
#include "console/help.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"

namespace {

// One line of a page: its row counted up from LINE (LINE - up), or an
// absolute row when the page is absolute.
struct HelpLine {
  int up;
  const char* text;
};

struct PageLayout {
  const char* title;
  bool absolute;  // rows are screen rows, not LINE - n
  int top;        // LINE - top, or the row itself
  int bottom;
  int column;
  const HelpLine* lines;
  int line_count;
  const HelpLine* second;  // a second screen over the same rows, or none
  int second_count;
  bool blank_after;  // its rows are blanked again once it is closed
  bool mend_menu;    // the net or log menu's box and status line are mended
};

const HelpLine PAGE0[] = {
    {6, "カーソル   上 / 下     : [８][↑] / [２][↓]"},
    {5, "カーソル   左 / 右     : [４][←] / [６][→]"},
    {4, "  選  択  確  定       : [RETURN]"},
    {3, "    終      了         : [ESC][BS][５][Ｑ]"},
};

const HelpLine PAGE1[] = {
    {8, "カーソル     上 / 下   : [８][↑] / [２][↓]"},
    {7, "カーソル     左 / 右   : [４][←] / [６][→]"},
    {6, "ファイル   選択 / 解除 : [TAB]"},
    {5, "  選  択  確  定       : [RETURN]"},
    {4, " 前メニューへ戻る      : [ESC][BS][５]"},
    {3, "    終      了         : [Ｑ]"},
};

const HelpLine PAGE2[] = {
    {15, "    カーソル     上 / 下    : [８][↑]  /  [２][↓]"},
    {14, "メニュー移動     前 / 次    : [９][SHIFT+↑] /"},
    {13, "                                     [３][SHIFT+↓]"},
    {12, "メニュー移動   先頭 / 末尾  : [７][ROLLUP] /"},
    {11, "                                     [１][ROLLDOWN]"},
    {10, "   ボード番号順にソート     : [Ｓ]"},
    {9, "       新規書き込み         : [Ｗ]"},
    {8, "   ボード選択新規書き込み   : [Ｂ]"},
    {7, "ﾊﾝﾄﾞﾙ変更、ﾒﾓ登録、ﾌﾟﾛﾌ登録 : [Ｈ]"},
    {6, "子プロセス起動(ｺﾏﾝﾄﾞ入力)   : [Ｘ]"},
    {5, "      選  択  確  定        : [RETURN]"},
    {4, "     前メニューへ戻る       : [ESC][BS][５]"},
    {3, "        終      了          : [Ｑ]"},
};

const HelpLine PAGE3_FIRST[] = {
    {13, "書き込み           新規 / レス : [Ｗ]     / [０][Ｒ]"},
    {12, "ボード選択書き込み 新規 / レス : [Ｂ]     / [Ｍ]"},
    {11, "アーティクル              削除 : [Ｋ]"},
    {10, "アーティクル       選択 / 解除 : [TAB]"},
    {9, "アーティクル          一括レス : [Ｉ]"},
    {8, "アーティクル            カット : [Ｃ]"},
    {7, "作成したメールのＩＤ      確認 : [Ｕ]"},
    {6, "作成した書き込み          編集 : [Ｅ]"},
    {5, "作成した書き込み    ボード移動 : [Ｎ]"},
    {4, "作成した書き込み   削除 / 解除 : [Ｄ]"},
};

const HelpLine PAGE3_SECOND[] = {
    {13, "１行スクロール       上 / 下   : [８][↑] / [２][↓]"},
    {12, "スムーススクロール   上 / 下   : [９][SHIFT+↑] /"},
    {11, "                                      [３][SHIFT+↓]"},
    {10, "アーティクル内     先頭 / 末尾 : [７][ROLLUP] /"},
    {9, "                                      [１][ROLLDOWN]"},
    {8, "アーティクル移動     前 / 次   : [４][←] / [６][→]"},
    {7, "                                            [RETURN]"},
    {6, "ﾊﾝﾄﾞﾙ変更、ﾒﾓ登録、ﾌﾟﾛﾌ登録    : [Ｈ]"},
    {5, "子プロセス起動(ｺﾏﾝﾄﾞ入力)      : [Ｘ]"},
    {4, "前メニューへ戻る               : [ESC][BS][５]"},
    {3, "終      了                     : [Ｑ]"},
};

const HelpLine PAGE4[] = {
    {9, "  カーソル     上 / 下   : [８][↑]   /   [２][↓]"},
    {8, "メニュー移動   前 / 次   : [９][SHIFT+↑] /"},
    {7, "                                    [３][SHIFT+↓]"},
    {6, "メニュー移動 先頭 / 末尾 : [７][ROLLUP] /"},
    {5, "                                    [１][ROLLDOWN]"},
    {4, "    選  択  確  定       : [RETURN]"},
    {3, "    キ ャ ン セ ル       : [ESC][BS][５]"},
};

const HelpLine PAGE5[] = {
    {9, " カーソル     上 / 下   : [８][↑]  /  [２][↓]"},
    {8, " カーソル     左 / 右   : [４][←]  /  [６][→]"},
    {7, "メニュー移動  左 / 右   : [SHIFT+←] /"},
    {6, "                                     [SHIFT+→]"},
    {5, "  会  員    選択 / 解除 : [TAB]"},
    {4, "   選  択  確  定       : [RETURN]"},
    {3, "   キ ャ ン セ ル       : [ESC][BS][５]"},
};

// Page 6 sits at fixed rows (the cut-file name input is not a list).
const HelpLine PAGE6[] = {
    {19, " カーソル    左 / 右   : [←]       / [→]"},
    {20, " カーソル  左端 / 右端 : [SHIFT+←] / [SHIFT+→]"},
    {21, "    １ 文 字 削 除     : [BS]"},
    {22, " 選択確定 / キャンセル : [RETURN]   / [ESC]"},
};

template <size_t N>
constexpr int count_of(const HelpLine (&)[N]) {
  return static_cast<int>(N);
}

// In the order of HelpPage.
const PageLayout PAGES[7] = {
    {" ネット選択メニューヘルプ", false, 7, 2, 20, PAGE0, count_of(PAGE0), nullptr, 0, true, true},
    {"  ログ選択メニューヘルプ", false, 9, 2, 20, PAGE1, count_of(PAGE1), nullptr, 0, true, true},
    {"    タイトル一覧ヘルプ", false, 16, 2, 15, PAGE2, count_of(PAGE2), nullptr, 0, true, false},
    {"  アーティクル表示ヘルプ", false, 14, 2, 14, PAGE3_FIRST, count_of(PAGE3_FIRST), PAGE3_SECOND,
     count_of(PAGE3_SECOND), true, false},
    {" ボード選択メニューヘルプ", false, 10, 2, 16, PAGE4, count_of(PAGE4), nullptr, 0, true, false},
    {"  会員選択メニューヘルプ", false, 10, 2, 17, PAGE5, count_of(PAGE5), nullptr, 0, true, false},
    {"カットファイル名入力ヘルプ", true, 18, 23, 17, PAGE6, count_of(PAGE6), nullptr, 0, false,
     false},
};

const PageLayout* layout_of(HelpPage page) {
  auto i = static_cast<size_t>(page);
  return i < sizeof PAGES / sizeof PAGES[0] ? &PAGES[i] : nullptr;
}

int page_row(const PageLayout& page, int value) {
  return page.absolute ? value : settings.LINE - value;
}

void draw_lines(const PageLayout& page, const HelpLine* lines, int count) {
  for (int i = 0; i < count; i++) put_text(page.column, page_row(page, lines[i].up), lines[i].text, ATTR_NORMAL);
}

}  // namespace

// Draws the frame of a help page and the lines of one of its screens
// (screen 1 exists for the article page only), without waiting.
void draw_help_page(HelpPage which, int screen) {
  const PageLayout* layout = layout_of(which);
  if (!layout) return;
  const PageLayout& page = *layout;
  if (screen == 1) {
    if (page.second) draw_lines(page, page.second, page.second_count);
    return;
  }
  int top = page_row(page, page.top);
  int bottom = page_row(page, page.bottom);
  clear_span(11, 67, top);
  clear_span(11, 67, bottom);
  put_text(12, top, "                                                        ", ATTR_REVERSE);
  put_text(27, top, page.title, ATTR_REVERSE);
  put_text(12, bottom, "              《何かキーを押してください》              ", ATTR_REVERSE);
  for (int row = top + 1; row < bottom; row++) {
    clear_span(11, 67, row);
    put_text(12, row, " ", ATTR_REVERSE);
    put_text(67, row, " ", ATTR_REVERSE);
  }
  draw_lines(page, page.lines, page.line_count);
}

// Shows a help page and waits for a key, which is consumed.  The menu
// pages blank their rows again afterwards; the net and log menu pages
// also mend the box and status line they cover.  The cut-file name page
// is left for its caller to redraw.
void show_help(HelpPage which) {
  const PageLayout* page = layout_of(which);
  if (!page) return;
  draw_help_page(which, 0);
  if (page->second) {
    park_cursor();
    get_key(0);
    draw_help_page(which, 1);
  }
  park_cursor();
  get_key(0);

  if (page->blank_after) {
    for (int row = settings.LINE - 9; row <= settings.LINE - 2; row++) clear_span(12, 80, row);
  }
  if (page->mend_menu) {
    put_text(8, 16, frame_bottom, ATTR_NORMAL);
    put_text(1, settings.LINE - 1, HELP_HINT, ATTR_REVERSE);
  }
}
