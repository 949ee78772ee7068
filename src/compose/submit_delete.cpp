// Deletion requests: the member asks the host to delete one of the
// member's own board articles.  No editor is involved.
#include <cstdio>
#include <cstring>

#include "compose/compose.h"
#include "console/keyboard.h"
#include "console/widgets.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "reader/article.h"

namespace {

// Bytes 43 to 46 of the article's sender line hold its number as the
// host shows it.
constexpr int ARTICLE_NUMBER_COLUMN = 43;
constexpr int ARTICLE_NUMBER_WIDTH = 4;

// The text of article line n, or an empty text.
const char* line_text(RecordNode* lines, int n, size_t* length) {
  RecordNode* node = article_line_at(lines, n);
  if (!node) {
    *length = 0;
    return "";
  }
  *length = strnlen(line_of(node)->text, sizeof line_of(node)->text);
  return line_of(node)->text;
}

}  // namespace

// The request copies the article's section line through its first ")"
// (or, lacking one, up to its end) and names the article by board and
// number.
void request_article_deletion(RecordNode* lines, int board) {
  if (ask_yes_no(1) != 0) return;
  if (!writing_number_available()) return;
  int number = writing_counter;

  size_t section_length, sender_length;
  const char* section = line_text(lines, 1, &section_length);
  const char* sender = line_text(lines, 2, &sender_length);
  size_t cut = 0;
  while (cut < section_length && section[cut] != '\n') {
    if (section[cut++] == ')') break;
  }
  char shown[ARTICLE_NUMBER_WIDTH];
  int article = 0;
  bool digits = true;
  for (int i = 0; i < ARTICLE_NUMBER_WIDTH; ++i) {
    size_t at = ARTICLE_NUMBER_COLUMN + i;
    char c = at < sender_length && sender[at] != '\n' ? sender[at] : ' ';
    shown[i] = c;
    if (c == ' ') {
      if (article != 0) digits = false;
    } else if (c >= '0' && c <= '9' && digits) {
      article = article * 10 + (c - '0');
    } else {
      digits = false;
    }
  }

  WritingDraft draft;
  if (!open_writing_draft(draft, number)) return;
  DateTime& t = compose_time();
  read_date_time(t);
  dos_write(section, (int)cut, draft.file);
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
