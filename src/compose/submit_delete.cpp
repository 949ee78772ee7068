// Deletion requests: the member asks the host to delete one of the
// member's own board articles.  No editor is involved.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/widgets.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"

namespace {

// Bytes 43 to 46 of the article's sender line hold its number as the
// host shows it.
constexpr size_t ARTICLE_NUMBER_COLUMN = 43;
constexpr int ARTICLE_NUMBER_WIDTH = 4;

}  // namespace

// The request copies the article's section line through its first ")"
// (or, lacking one, up to its end) and names the article by board and
// number.
void request_article_deletion(RecordNode* lines, int board) {
  if (ask_yes_no(1) != 0) return;
  if (!writing_number_available()) return;
  int number = writing_counter;

  std::string section = section_line_of(lines);
  std::string sender = article_line(lines, 2);
  char shown[ARTICLE_NUMBER_WIDTH];
  for (int i = 0; i < ARTICLE_NUMBER_WIDTH; ++i) {
    size_t at = ARTICLE_NUMBER_COLUMN + i;
    shown[i] = at < sender.size() && sender[at] != '\n' ? sender[at] : ' ';
  }
  int article = number_at(sender, ARTICLE_NUMBER_COLUMN);

  WritingDraft draft;
  if (!open_writing_draft(draft, number)) return;
  DateTime& t = compose_time();
  read_date_time(t);
  dos_write(section.data(), (int)section.size(), draft.file);
  dos_printf(draft.file,
             "\n送信者  : Written by Myself  No.%4d  #%03d\n"
             "Date    : %02u/%02u/%02u %2u:%02u:%02u\n"
             "Subject : アーティクル削除\n\n"
             "削除アーティクルＮo:%4d\n",
             number, board, t.year, t.month, t.day, t.hour, t.minute,
             t.second, article);
  if (!commit_writing_draft(draft)) return;
  char title[80];
  snprintf(title, sizeof title, " BOARD<%2d> #%c%c%c%c アーティクル削除", board,
           shown[0], shown[1], shown[2], shown[3]);
  append_writing_title(TITLE_DELETE_REQUEST, title, number);
}
