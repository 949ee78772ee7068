// Board writings: new posts, replies, quoting posts on another board,
// bulk posts over the marked titles, and the editing and moving of the
// member's own board writings that still wait for upload.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "compose/editor.h"
#include "core/settings.h"
#include "logimport/titlefile.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"
#include "store/store.h"

namespace {

constexpr int SAVE_DONE = 0;
constexpr int SAVE_AGAIN = 1;  // subject missing: the editor runs again

const NetDefinition& net_or_empty(const NetDefinition* net) {
  static NetDefinition empty{};
  return net ? *net : empty;
}

// The new writings, numbered with writing_counter; the edits and moves
// keep the number of the own writing they rewrite.
bool is_new_writing(BoardWritingMode mode) {
  switch (mode) {
    case BoardWritingMode::NEW_POST:
    case BoardWritingMode::POST_FROM_ARTICLE:
    case BoardWritingMode::QUOTING_POST:
    case BoardWritingMode::REPLY:
    case BoardWritingMode::BULK_POST:
      return true;
    case BoardWritingMode::EDIT_POST:
    case BoardWritingMode::EDIT_PLAIN_REPLY:
    case BoardWritingMode::EDIT_REPLY:
    case BoardWritingMode::MOVE_POST:
    case BoardWritingMode::MOVE_PLAIN_REPLY:
    case BoardWritingMode::MOVE_REPLY:
      return false;
  }
  return false;
}

/* Modes whose section line names the chosen board; the others copy the
 * section line of the article or writing on screen. */
bool names_chosen_board(BoardWritingMode mode) {
  return mode == BoardWritingMode::NEW_POST || mode == BoardWritingMode::QUOTING_POST ||
         mode == BoardWritingMode::BULK_POST || mode >= BoardWritingMode::MOVE_POST;
}

/* The stored subject of a title: title_text from byte 17. */
std::string stored_subject(RecordNode* title) {
  if (!title) return "";
  TitleRecord* t = title_of(title);
  size_t n = strnlen(t->title_text, sizeof t->title_text);
  return n > 17 ? std::string(t->title_text + 17, n - 17) : "";
}

/* The article number as the host printed it, four columns for the
 * title; blanks where the sender line has none. */
std::string article_number_text(RecordNode* lines) {
  return sender_article_text(article_line(lines, 2));
}

/* The article number of the sender line. */
int article_number_of(RecordNode* lines) {
  return sender_article_number(article_line(lines, 2));
}

/* A text line from byte `from`, ending in exactly one line feed. */
std::string line_from(const std::string& line, size_t from) {
  std::string s = from < line.size() ? line.substr(from) : "";
  if (s.empty() || s.back() != '\n') s += '\n';
  return s;
}

/* The subject a reply without its own subject repeats: the article's
 * subject, without an earlier "Res [#n]:" prefix. */
std::string replied_subject(RecordNode* lines) {
  std::string line = article_line(lines, 4);
  size_t from = 10;
  if (line.size() >= 16 && line.compare(10, 6, "Res [#") == 0) {
    size_t colon = line.find(':', 10);
    if (colon != std::string::npos) from = colon + 1;
  }
  return line_from(line, from);
}

/* The board number after the first "#" at or after byte 9 of a host
 * section line. */
int section_board(const std::string& line) {
  size_t hash = line.size() > 9 ? line.find('#', 9) : std::string::npos;
  if (hash == std::string::npos) return 0;
  return number_at(line, static_cast<int>(hash) + 1);
}

/* The header line above a quote: the template expanded for the article's
 * sender, then an empty line.  Nothing for an empty template. */
void write_quote_header(DosFile* edit, const char* tmpl, int board,
                        RecordNode* lines) {
  if (!tmpl[0]) return;
  std::string id, handle;
  find_sender(lines, id, handle);
  expand_template(edit, tmpl, board, article_number_of(lines),
                  id.c_str(), handle.c_str(), 0);
  dos_puts("\n", edit);
}

/* The text the editor starts on: the subject line (kept for edits), an
 * empty line, then the quote or the old body, and for a new writing the
 * signature marker. */
void prepare_board_text(DosFile* edit, const NetDefinition& net,
                        RecordNode* current, RecordNode* lines, int board,
                        BoardWritingMode mode) {
  if (mode == BoardWritingMode::EDIT_POST || mode == BoardWritingMode::EDIT_REPLY ||
      mode == BoardWritingMode::MOVE_POST || mode == BoardWritingMode::MOVE_REPLY)
    dos_puts(stored_subject(current).c_str(), edit);
  if (mode == BoardWritingMode::NEW_POST || mode == BoardWritingMode::POST_FROM_ARTICLE) {
    dos_puts("\n\n", edit);
  } else if (mode == BoardWritingMode::BULK_POST) {
    write_bulk_quotes(edit, const_cast<NetDefinition*>(&net));
  } else {
    dos_puts("\n\n", edit);
    if (mode == BoardWritingMode::QUOTING_POST) {
      write_quote_header(edit, net.MOVHEAD, current ? current->board : 0,
                         lines);
      write_quoted_body(edit, lines);
    } else if (mode == BoardWritingMode::REPLY) {
      write_quote_header(edit, net.RESHEAD, board, lines);
      write_quoted_body(edit, lines);
    } else {
      write_copied_body(edit, lines);
    }
  }
  if (is_new_writing(mode)) write_signature_block(edit);
}

/* Saves a new post, reply, quoting or bulk post from the edited text.
 * The title record is appended only once the writing file is complete;
 * a text of at most one line is dropped without a word. */
int save_new_board_writing(DosFile* edit, DosFile* out, const NetDefinition& net,
                           RecordNode* lines, int board, BoardWritingMode mode, int number) {
  char first[512];
  if (!read_subject_line(edit, first, sizeof first)) {
    discard_writing_stage(out);
    return SAVE_DONE;
  }
  std::string title;
  int type;
  int article = article_number_of(lines);
  if (first[0] == '\n') {
    if (mode != BoardWritingMode::REPLY) {
      discard_writing_stage(out);
      tell_empty_subject();
      return SAVE_AGAIN;
    }
    type = TITLE_PLAIN_REPLY;
    title = plain_reply_title(board, article_number_text(lines));
    dos_puts(reply_subject_head(article).c_str(), out);
    dos_puts(replied_subject(lines).c_str(), out);
  } else {
    std::string subject = take_subject(first);
    if (mode == BoardWritingMode::REPLY) {
      type = TITLE_REPLY;
      title = reply_title(board, article_number_text(lines), subject);
      dos_printf(out, "%s%s\n", reply_subject_head(article).c_str(), subject.c_str());
    } else {
      type = TITLE_NEW_POST;
      title = post_title(board, subject);
      dos_printf(out, "%s\n", subject.c_str());
    }
  }
  int lines_read = 1 + copy_edited_body(edit, out, &net);
  if (lines_read <= 1) {
    discard_writing_stage(out);
    return SAVE_DONE;
  }
  if (commit_writing_stage(out, writing_path(number, 0).c_str()))
    append_writing_title(type, title.c_str(), number);
  return SAVE_DONE;
}

/* Rewrites an own writing from the edited text.  An empty first line
 * keeps the old subject, except when a reply without subject is moved:
 * on another board it becomes a new post and needs one.  The title
 * record changes only once the new file is in place. */
int save_board_edit(DosFile* edit, DosFile* out, const NetDefinition& net,
                    RecordNode* current, RecordNode* lines, BoardWritingMode mode,
                    int number) {
  char first[512];
  bool has_first = read_subject_line(edit, first, sizeof first);
  bool empty = !has_first || first[0] == '\n';
  TitleRecord* t = title_of(current);
  char text[sizeof t->title_text];
  std::memcpy(text, t->title_text, sizeof text);
  text[sizeof text - 1] = '\0';
  int type = t->type_code;
  bool changed = false;
  if (empty) {
    if (mode == BoardWritingMode::MOVE_PLAIN_REPLY) {
      discard_writing_stage(out);
      tell_empty_subject();
      return SAVE_AGAIN;
    }
    dos_puts(line_from(article_line(lines, 4), 10).c_str(), out);
  } else {
    std::string subject = take_subject(first);
    if (mode == BoardWritingMode::EDIT_PLAIN_REPLY) type = TITLE_REPLY;
    if (mode == BoardWritingMode::MOVE_PLAIN_REPLY || mode == BoardWritingMode::MOVE_REPLY) {
      type = TITLE_NEW_POST;
      std::memset(text + 11, ' ', 5);
    }
    std::snprintf(text + 17, sizeof text - 17, "%s", subject.c_str());
    if (type == TITLE_REPLY)
      dos_printf(out, "%s%s\n", reply_subject_head(number_at(text, 12)).c_str(), subject.c_str());
    else
      dos_printf(out, "%s\n", subject.c_str());
    changed = true;
  }
  // Only empty lines under the subject leave the writing without a
  // body: the old version stays.
  bool emptied = !has_first;
  if (!emptied) {
    copy_edited_body(edit, out, &net);
    emptied = edited_body_text_lines == 0;
  }
  if (emptied) {
    discard_writing_stage(out);
    tell_edit_kept();
    return SAVE_DONE;
  }
  if (!commit_writing_stage(out, writing_path(number, 0).c_str()))
    return SAVE_DONE;
  if (changed) {
    t = title_of(current);
    std::memcpy(t->title_text, text, sizeof text);
    t->type_code = static_cast<int16_t>(type);
  }
  return SAVE_DONE;
}

}  // namespace

/* Every writing for a host board, in the eleven modes the article
 * screen and the board menu call it with.  The new ones are numbered
 * with writing_counter; the edits and moves rewrite the own writing on
 * screen under its own number. */
void compose_board_writing(NetDefinition* net_ptr, RecordNode* current,
                           RecordNode* lines, int board,
                           const char* board_name, BoardWritingMode mode) {
  // Every mode but the plain and bulk new posts works from lines.
  if (!lines && mode != BoardWritingMode::NEW_POST && mode != BoardWritingMode::BULK_POST) return;
  const NetDefinition& net = net_or_empty(net_ptr);
  bool fresh = is_new_writing(mode);
  int own_number = 0;
  if (fresh) {
    if (!writing_number_available()) return;
  } else {
    own_number = writing_number_of(lines);
    if (!current || own_number < 1 || own_number > 999) return;
  }
  int page = current ? current->page : -1;

  DosFile* edit = create_edit_text();
  if (!edit) return;
  prepare_board_text(edit, net, current, lines, board, mode);
  if (dos_close(edit) != 0) {
    report_temp_unwritable();
    finish_edit_text(nullptr);
    return;
  }

  std::string section;
  if (names_chosen_board(mode)) {
    section = board_section_line(board_name, board);
  } else {
    section = section_line_of(lines);
  }

  for (;;) {
    EditRound r = edit_round(page, fresh, &edit);
    if (r != EditRound::READY) return;
    int number = fresh ? writing_counter : own_number;
    DosFile* out = open_writing_stage();
    if (!out) break;
    write_writing_header(out, section, number, board);
    int result = fresh ? save_new_board_writing(edit, out, net, lines, board,
                                                mode, number)
                       : save_board_edit(edit, out, net, current, lines, mode,
                                         number);
    if (result != SAVE_AGAIN) break;
    dos_close(edit);
  }
  finish_edit_text(edit);
}

/* The quotes of every marked board article (type 21) and mail (22), in
 * list order: two empty lines, the MOVHEAD line for the article's
 * sender, an empty line and the quoted body.  An empty MOVHEAD quotes
 * nothing at all.  Each article is loaded and released in turn. */
void write_bulk_quotes(DosFile* edit, NetDefinition* net_ptr) {
  const NetDefinition& net = net_or_empty(net_ptr);
  for (RecordNode* node = title_list.head; node; node = node->next) {
    int type = title_of(node)->type_code;
    if (!title_is_selected(type) ||
        (title_kind(type) != TITLE_BOARD_ARTICLE && title_kind(type) != TITLE_MAIL))
      continue;
    dos_puts("\n\n", edit);
    RecordNode* lines = load_article(node);
    if (!net.MOVHEAD[0]) {
      free_article_lines(lines);
      return;
    }
    std::string id, handle;
    find_sender(lines, id, handle);
    int board = 0, article = 0;
    if (title_kind(type) == TITLE_BOARD_ARTICLE) {
      board = section_board(article_line(lines, 1));
      article = article_number_of(lines);
    }
    expand_template(edit, net.MOVHEAD, board, article, id.c_str(),
                    handle.c_str(), 0);
    dos_puts("\n", edit);
    write_quoted_body(edit, lines);
    free_article_lines(lines);
  }
}
