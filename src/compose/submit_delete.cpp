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
#include "logimport/writing_format.h"
#include "platform/dosfile.h"

// The request copies the article's section line through its first ")"
// (or, lacking one, up to its end) and names the article by board and
// number.
void request_article_deletion(RecordNode* lines, int board) {
  if (ask_yes_no(Question::DELETE_ARTICLE) != Answer::YES) return;
  if (!writing_number_available()) return;
  int number = writing_counter;

  std::string section = section_line_of(lines);
  // The number as the host shows it, and its value.
  std::string sender = article_line(lines, 2);
  std::string shown = sender_article_text(sender);
  int article = sender_article_number(sender);

  WritingDraft draft;
  if (!open_writing_draft(draft, number)) return;
  DateTime& t = compose_time();
  read_date_time(t);
  dos_write(section.data(), (int)section.size(), draft.file);
  write_delete_request_rest(draft.file, number, board, article, &t);
  if (!commit_writing_draft(draft)) return;
  append_writing_title(TITLE_DELETE_REQUEST, delete_request_title(board, shown).c_str(), number);
}
