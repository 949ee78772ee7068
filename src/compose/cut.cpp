// Article cutting: the selected articles are saved as plain text in the
// cut file, appended or replacing what it held.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "core/text.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"

namespace {

enum CutChoiceIndex { CUT_APPEND = 0, CUT_OVERWRITE, CUT_RENAME, CUT_CANCEL };

struct CutChoice {
  int16_t column;
  char label[9];
};
constexpr CutChoice CUT_CHOICES[4] = {
    {15, "追  加"}, {29, "上  書"}, {43, "再入力"}, {57, "ｷｬﾝｾﾙ "}};

constexpr int LINE_BUFFER = 512;
constexpr int HEADER_LINES = 5;

bool plain_file_exists(const char* path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Shows the dialog for `path` and returns the choice made.
int ask_cut_choice(const char* path) {
  int choice = CUT_APPEND;
  char shown[CUT_PATH_MAX + 8];
  snprintf(shown, sizeof shown, "『%s』", path);
  draw_box(18, 23);
  put_text(18, 20, shown, ATTR_NORMAL);
  put_text(19, 19,
           plain_file_exists(path) ? "カットファイルが存在します。"
                                   : "アーティクルを保存します。  ",
           ATTR_NORMAL);
  put_text(47, 19, "どうしますか？", ATTR_NORMAL);
  put_text(30, 22, "上  書        再入力        ｷｬﾝｾﾙ", ATTR_NORMAL);
  for (;;) {
    const CutChoice& c = CUT_CHOICES[choice];
    show_bar(c.column, 22, 8, c.label, ATTR_REVERSE);
    uint16_t key = get_key(0);
    show_bar(c.column, 22, 8, c.label, ATTR_NORMAL);
    switch (key) {
      case '5': case KEY_BS: case KEY_ESC:
        return CUT_CANCEL;
      case '4': case KEY_LEFT:
        choice = choice == 0 ? 3 : choice - 1;
        break;
      case '6': case KEY_RIGHT:
        choice = choice == 3 ? 0 : choice + 1;
        break;
      case KEY_RETURN:
        return choice;
      default:
        break;
    }
  }
}

// The path becomes the directory of CUTFILE and the typed name; false
// (and the path unchanged) when that would not fit the path buffer.
bool rename_cut_path(char* path, const char* cutfile, const char* name) {
  size_t dir = path_directory_length(cutfile);
  size_t length = strlen(name);
  if (dir + length > CUT_PATH_MAX) return false;
  memmove(path, cutfile, dir);
  memcpy(path + dir, name, length);
  path[dir + length] = '\0';
  return true;
}

void report_path_too_long() {
  draw_box(18, 23);
  put_text(23, 20, "カットファイルのパスが長すぎます", ATTR_NORMAL);
  wait_any_key();
}

void report_cut_unwritable() {
  put_text(23, 22, "ファイルが書き込み禁止になってます", ATTR_NORMAL);
  wait_any_key();
}

// Copies one article: its lines as stored, an extra empty line after
// the header's fifth line, and two empty lines after its end.
void cut_one_article(DosFile* out, const TitleRecord* t) {
  char name[sizeof t->file_name + 1] = {};
  memcpy(name, t->file_name, sizeof t->file_name);
  char path[PATH_BUFFER];
  int n = snprintf(path, sizeof path, "%s%s", temp_directory, name);
  if (n < 0 || n >= (int)sizeof path) return;
  DosFile* article = dos_open(path, "r");
  if (!article) return;
  DosFileGuard guard(article);
  if (dos_seek(article, t->offset) != 0) return;
  char line[LINE_BUFFER];
  int count = 0;
  while (dos_gets(line, sizeof line, article)) {
    long position = dos_tell(article);
    dos_puts(line, out);
    if (++count == HEADER_LINES) dos_puts("\n", out);
    if (position == t->end_offset) break;
  }
  guard.close();
  dos_puts("\n\n", out);
}

// Cuts every selected title, in list order, and removes its selection.
void cut_selected_articles(DosFile* out) {
  for (RecordNode* node = title_list.head; node; node = node->next) {
    TitleRecord* t = title_of(node);
    if (!set_title_selected(*t, false)) continue;
    t->title_text[0] = ' ';
    TitleRecord copy = *t;  // the article's pages may map other windows
    cut_one_article(out, &copy);
  }
}

// How a cut ended.
enum class CutResult { WRITTEN, FAILED, NOT_A_FILE };

// Writes the cut.  Appending writes in place (a printer's device or
// FIFO takes it so too) and, on a failed write, cuts the file back to
// its old length; overwriting writes a side file that replaces the old
// one only when complete.  Either way the old content survives a full
// disk.  A special file is never replaced: nothing is cut then.
CutResult write_cut_file(const char* path, bool append) {
  if (!append && dos_special_file(path, LinkRule::FOLLOW_LINK)) return CutResult::NOT_A_FILE;
  std::error_code ec;
  bool existed = plain_file_exists(path);
  std::uintmax_t old_size = existed ? std::filesystem::file_size(path, ec) : 0;
  if (ec) return CutResult::FAILED;
  if (!append) {
    // The side file goes beside the real file (a link's target), and
    // the new version takes the old one's permission bits.
    std::string side;
    DosFile* out = dos_open_side(path, LinkRule::FOLLOW_LINK, side);
    if (!out) return CutResult::FAILED;
    cut_selected_articles(out);
    int r = dos_replace_file(out, side, path, LinkRule::FOLLOW_LINK);
    if (r == REPLACE_NOT_A_FILE) return CutResult::NOT_A_FILE;
    return r == REPLACE_DONE ? CutResult::WRITTEN : CutResult::FAILED;
  }
  DosFile* out = dos_open(path, "a");
  if (!out) return CutResult::FAILED;
  cut_selected_articles(out);
  bool failed = dos_error(out);
  if (dos_close(out) != 0) failed = true;
  if (failed) {
    if (existed)
      std::filesystem::resize_file(path, old_size, ec);
    else
      dos_remove(path);
  }
  return failed ? CutResult::FAILED : CutResult::WRITTEN;
}

}  // namespace

// The dialog offers append, overwrite, another name, and cancel; every
// way out leaves no title selected.
void cut_articles(NetDefinition* net) {
  char cutfile[CUT_PATH_MAX + 1];
  snprintf(cutfile, sizeof cutfile, "%.*s", (int)sizeof net->CUTFILE,
           net->CUTFILE);
  char path[CUT_PATH_MAX + 1];
  memcpy(path, cutfile, sizeof path);
  for (;;) {
    int choice = ask_cut_choice(path);
    if (choice == CUT_RENAME) {
      char name[CUT_NAME_BUFFER] = {};
      edit_cut_file_name(name);
      if (name[0] && !rename_cut_path(path, cutfile, name))
        report_path_too_long();
      continue;
    }
    if (choice == CUT_CANCEL) break;
    CutResult result = write_cut_file(path, choice == CUT_APPEND);
    if (result == CutResult::NOT_A_FILE) {
      // Nothing was cut: the marks stay for another name.
      report_cut_unwritable();
      return;
    }
    if (result == CutResult::FAILED) report_cut_unwritable();
    break;
  }
  clear_title_marks();
}
